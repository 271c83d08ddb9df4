// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFolders.h"

#include <QDir>
#include <QFile>

#include "common/LocaleDates.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"

void addSecurity(const QString& dir, const QString& symbol,
                 const QList<FakeQuoteService::DailyRow>& rows, qint32 createdFirst)
{
    ms::MetaStockWriter w;
    w.CreateFolder(dir.toStdString());
    w.OpenFolder(dir.toStdString());
    w.CreateSecurity(symbol.toStdString(), ("Name of " + symbol).toStdString(), 1);
    for (const FakeQuoteService::DailyRow& r : rows)
        w.AddRecord(dateToDateNumber(r.date), 0, r.open, r.high, r.low, r.close, double(r.volume),
                    0);
    if (createdFirst) {
        w.AddRecord(createdFirst, 0, 0, 0, 0, 0, 0, 0);
        w.DeleteRecord(std::to_string(createdFirst));
    }
    w.CloseFolder();
}

namespace {

// Sets bytes of the index record whose file-number byte (at `numberAt`) is `fileNumber`.
void patchIndexRecord(const QString& path, int recordSize, int numberAt, int fileNumber,
                      const QList<QPair<int, char>>& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return;
    QByteArray data = f.readAll();
    for (qsizetype at = recordSize; at + recordSize <= data.size(); at += recordSize) {
        if (quint8(data[at + numberAt]) != fileNumber)
            continue;
        for (const auto& [offset, value] : bytes)
            data[at + offset] = value;
    }
    f.seek(0);
    f.write(data);
}

} // namespace

void addIntradaySecurity(const QString& dir, const QString& symbol, const QList<IntradayBar>& bars)
{
    addSecurity(dir, symbol, {});
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    const QString file = QString::fromStdString(r.SecurityFileName());
    r.CloseDirectory();
    // A new security has 7 fields; as intraday they are date, time, open, high, low, close, volume.
    const int number = file.mid(1, file.indexOf(u'.') - 1).toInt();
    patchIndexRecord(QDir(dir).filePath(QStringLiteral("MASTER")), 53, 0, number, {{33, 'I'}});
    patchIndexRecord(QDir(dir).filePath(QStringLiteral("EMASTER")), 192, 2, number,
                     {{60, 'I'}, {7, char(0xBF)}});
    ms::MetaStockWriter w;
    w.OpenFolder(dir.toStdString());
    w.OpenSecurityBySymbol(symbol.toStdString());
    for (const IntradayBar& b : bars)
        w.AddRecord(b.date, b.time, b.open, b.high, b.low, b.close, b.volume, -1);
    w.CloseFolder();
}

QStringList storedRecords(const QString& dir, const QString& symbol, qint32 last)
{
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    QStringList lines;
    while (r.MoreRecords() > 0) {
        r.NextRecord();
        if (last && r.RecordDate() > last)
            break;
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(r.RecordDate())
                     .arg(r.RecordTime())
                     .arg(r.RecordOpen())
                     .arg(r.RecordHigh())
                     .arg(r.RecordLow())
                     .arg(r.RecordClose())
                     .arg(r.RecordVolume());
    }
    return lines;
}

QMap<QString, QByteArray> folderBytes(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}
