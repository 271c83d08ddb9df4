#include "FirstStart.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));

    // Start-up problems are not fatal: the windows that need a missing piece report it.
    for (const QString& problem : PrepareInstallation())
        QTextStream(stderr) << "tarnwick: " << problem << '\n';
    LoadWeekendQuotesSetting();

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.setWindowTitle(QStringLiteral("Tarnwick 4.0.1"));
    window.setCentralWidget(new QMdiArea(&window));
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
