#include "FirstStart.h"
#include "Form2.h"

#include "common/SettingsStore.h"
#include "store/FolderLock.h"

#include <QApplication>
#include <QIcon>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarnwick.png")));
    // The main window ends the program; the splash closing first must not.
    QApplication::setQuitOnLastWindowClosed(false);

    // Start-up problems are not fatal: the windows that need a missing piece report it.
    for (const QString& problem : PrepareInstallation())
        QTextStream(stderr) << "tarnwick: " << problem << '\n';

    ms::setLockWait(std::chrono::seconds(Config::StoreLockWaitSeconds()));

    auto* splash = new Form2;
    splash->show();
    return app.exec();
}
