#include "TestFolders.h"

#include <QDir>
#include <QFile>

#include "common/LocaleDates.h"
#include "store/MetaStockWriter.h"

void AddSecurity(const QString& dir, const QString& symbol, const QList<FakeQuoteService::DailyRow>& rows,
                 qint32 createdFirst)
{
    ms::MetaStockWriter w;
    w.CreateFolder(dir.toStdString());
    w.OpenFolder(dir.toStdString());
    w.CreateSecurity(symbol.toStdString(), ("Name of " + symbol).toStdString(), 1);
    for (const FakeQuoteService::DailyRow& r : rows)
        w.AddRecord(DateToDateNumber(r.date), 0, r.open, r.high, r.low, r.close, double(r.volume), 0);
    if (createdFirst) {
        w.AddRecord(createdFirst, 0, 0, 0, 0, 0, 0, 0);
        w.DeleteRecord(std::to_string(createdFirst));
    }
    w.CloseFolder();
}

QMap<QString, QByteArray> FolderBytes(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

void CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}
