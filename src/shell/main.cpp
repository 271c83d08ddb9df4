// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstStart.h"
#include "SingleInstance.h"
#include "SplashScreen.h"

#include "common/SettingsStore.h"
#include "store/FolderLock.h"
#include "ui/Pictures.h"
#include "ui/WindowGeometry.h"

#include <QApplication>
#include <QByteArray>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // Answered before any window (or a display) is needed.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            QTextStream(stdout) << "tarnwick " << TARNWICK_VERSION << '\n';
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            QTextStream(stdout) << "Usage: tarnwick [--version] [--help]\n"
                                   "Keeps MetaStock folders up to date; tarnwick-cli does the same "
                                   "from a terminal.\n";
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QApplication::setWindowIcon(picture(QStringLiteral("tarnwick")));
    // The main window ends the program; the splash closing first must not.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.handOver()) {
        QTextStream(stderr) << "tarnwick: already running; brought it to the front\n";
        return 0;
    }
    if (!instance.error().isEmpty())
        QTextStream(stderr) << "tarnwick: " << instance.error() << '\n';
    QObject::connect(&instance, &SingleInstance::activationRequested, &bringMainWindowToFront);
    WindowGeometry geometry;

    const QString madePrivate = SettingsStore::makePrivate();
    if (!madePrivate.isEmpty())
        QTextStream(stderr) << "tarnwick: " << madePrivate << '\n';

    // Start-up problems are not fatal: the windows that need a missing piece report it.
    for (const QString& problem : prepareInstallation())
        QTextStream(stderr) << "tarnwick: " << problem << '\n';

    ms::setLockWait(std::chrono::seconds(Config::storeLockWaitSeconds()));

    auto* splash = new SplashScreen;
    splash->show();
    return app.exec();
}
