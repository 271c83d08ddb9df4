#include "FirstStart.h"

#include "download/frmDownload.h"
#include "ui/MainStatus.h"
#include "ui/ModalDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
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

    // A plain frame until the full main window is in place: the download is reachable from it.
    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.setWindowTitle(QStringLiteral("Tarnwick 4.0.1"));
    window.setCentralWidget(new QMdiArea(&window));
    auto* panel = new QLabel(&window);
    window.statusBar()->addWidget(panel, 1);
    SetMainStatusHandler([panel](const QString& text) { panel->setText(text); });

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* download = file->addAction(QStringLiteral("&Download"));
    download->setObjectName(QStringLiteral("mnuDownload"));
    QObject::connect(download, &QAction::triggered, &window, [&window] {
        frmDownload dialog(&window);
        RunModal(dialog);
    });
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("&Exit"));
    QObject::connect(exit, &QAction::triggered, &app, &QApplication::quit);

    window.resize(1024, 720);
    window.show();
    const int status = app.exec();
    SetMainStatusHandler({});
    return status;
}
