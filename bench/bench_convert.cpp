// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV export of a 2,000-security folder of 1,000 rows each, against writing the same bytes
// with plain buffered writes.
#include "common/LocaleDates.h"
#include "convert/CsvFormat.h"
#include "convert/FolderExport.h"
#include "store/FileIo.h"
#include "store/MetaStockWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // [N] securities (default 2,000); --folder DIR keeps the MetaStock folder there (made when
    // missing), so other converters can be run on the very same files.
    int securities = 2000;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == u"--folder" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (a.toInt() > 0)
            securities = a.toInt();
    }
    const int rows = 1000;
    QTemporaryDir tmp;
    const QString src = keep.isEmpty() ? tmp.filePath(QStringLiteral("src")) : keep;
    const QString dest = tmp.filePath(QStringLiteral("dest")),
                  plain = tmp.filePath(QStringLiteral("plain"));
    QDir().mkpath(dest);
    QDir().mkpath(plain);
    QTextStream out(stdout);
    if (!QFileInfo::exists(src + "/MASTER")) {
        // The folder is made by copying one data file: creating 2,000 securities record by record
        // would take longer than the measurement.
        ms::MetaStockWriter w;
        w.CreateFolder(src.toStdString());
        w.OpenFolder(src.toStdString());
        w.CreateSecurity("S0", "Security 0", 1);
        QDate d(2020, 1, 1);
        for (int i = 0; i < rows; ++i, d = d.addDays(1))
            w.AddRecord(dateToDateNumber(d), 0, 100 + i % 50 * 0.25, 101 + i % 50 * 0.25, 99.5,
                        100.75, 100000 + i, 0);
        w.CloseSecurity();
        const ms::Bytes data = ms::readFile((src + "/F1.DAT").toStdString(), 1 << 22);
        for (int i = 1; i < securities; ++i) {
            w.CreateSecurity(("S" + std::to_string(i)), "Security " + std::to_string(i), 1);
            w.CloseSecurity();
        }
        w.CloseFolder();
        // Every data file gets the same 1,000 records; the index dates stay those of an empty one.
        QDirIterator it(src, {QStringLiteral("F*.DAT"), QStringLiteral("F*.MWD")}, QDir::Files);
        while (it.hasNext())
            ms::replaceFiles({{it.next().toStdString(), data}});
    }

    QElapsedTimer t;
    t.start();
    const int files = exportFolder(src, dest, CsvFormat()).done;
    const double exportMs = double(t.nsecsElapsed()) / 1e6;

    // The same bytes, written file by file with plain buffered writes.
    qint64 bytes = 0;
    QList<QPair<QString, QByteArray>> contents;
    for (const QString& name : QDir(dest).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(QDir(dest).filePath(name));
        f.open(QIODevice::ReadOnly);
        contents.append({name, f.readAll()});
        bytes += contents.last().second.size();
    }
    t.restart();
    for (const auto& [name, content] : contents) {
        QFile f(QDir(plain).filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
    }
    const double plainMs = double(t.nsecsElapsed()) / 1e6;

    out << "files " << files << ", rows each " << rows << ", bytes " << bytes << '\n'
        << "export:       " << exportMs << " ms\n"
        << "plain writes: " << plainMs << " ms\n"
        << "ratio:        " << exportMs / plainMs << "\n";
    return files == securities ? 0 : 1;
}
