// SPDX-License-Identifier: GPL-3.0-or-later
// The Data Converter window's CSV export against the same export without a window (the path of
// `tarnwick-cli export-csv`), on one MetaStock folder: both times, their ratio, and whether the
// files are identical.
#include "convert/ConverterDialog.h"
#include "convert/CsvFormat.h"
#include "convert/FolderExport.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QMap<QString, QByteArray> files(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // FOLDER [ROUNDS] [--show]: --show puts the progress window up from the start, as a long
    // export does.
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--show")
            ConverterDialog::progressDelayMs = 0;
        else
            args << QString::fromLocal8Bit(argv[i]);
    }
    if (args.isEmpty()) {
        out << "usage: bench_convertwindow FOLDER [ROUNDS] [--show]\n";
        return 2;
    }
    const QString src = args[0];
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QString shown;
    setMessageBoxHandler([&](const MessageRequest& r) {
        shown = r.text;
        return MsgResult::Ok;
    });
    QTemporaryDir tmp;
    const QString plain = tmp.filePath("plain"), window = tmp.filePath("window");
    QDir().mkpath(plain);
    QDir().mkpath(window);
    double bestPlain = 1e18, bestWindow = 1e18;
    int written = 0;
    ConverterDialog w;
    w.show();
    w.findChild<QLineEdit*>("sourceFolderEdit")->setText(src);
    w.findChild<QLineEdit*>("destinationFolderEdit")->setText(window);
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        t.start();
        written = exportFolder(src, plain, CsvFormat()).done;
        bestPlain = std::min(bestPlain, double(t.nsecsElapsed()) / 1e6);
        t.start();
        w.exportFiles();
        bestWindow = std::min(bestWindow, double(t.nsecsElapsed()) / 1e6);
    }
    const bool same = files(plain) == files(window);
    out << "files " << written << ", best of " << rounds << " rounds\n"
        << "export without window: " << bestPlain << " ms\n"
        << "export in the window:  " << bestWindow << " ms\n"
        << "ratio:                 " << bestWindow / bestPlain << "\n"
        << "identical files:       " << (same ? "yes" : "NO") << "\n"
        << "window said:           " << shown.section(u'\n', 0, 0) << "\n";
    return same ? 0 : 1;
}
