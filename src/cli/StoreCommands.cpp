#include "StoreCommands.h"

#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDate>
#include <QStringList>

#include <charconv>

namespace cli {

namespace {

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

int failed(QTextStream& err, const std::exception& e)
{
    err << "tarnwick-cli: " << e.what() << '\n';
    return 1;
}

} // namespace

QString number(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

QString isoDate(qint32 n)
{
    if (n == 0)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(n / 10000, 4, 10, QLatin1Char('0'))
        .arg((n / 100) % 100, 2, 10, QLatin1Char('0'))
        .arg(n % 100, 2, 10, QLatin1Char('0'));
}

int list(const QString& dir, QTextStream& out, QTextStream& err)
{
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(dir.toStdString());
        while (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            const std::string symbol = reader.SecuritySymbol();
            static const char* const periodicities[] = {"", "D", "W", "M", "I"};
            QStringList fields{csvField(fromStd(symbol)),
                               csvField(fromStd(reader.SecurityName())),
                               QString::fromLatin1(periodicities[reader.SecurityPeriodicity()]),
                               isoDate(reader.SecurityFirstDate()),
                               isoDate(reader.SecurityLastDate()),
                               csvField(fromStd(reader.SecurityFileName())),
                               QString::number(reader.SecurityFieldCount())};
            // The record count needs the data file; a missing or broken one shows as "?".
            QString count = QStringLiteral("?");
            try {
                ms::MetaStockReader records;
                records.OpenDirectory(dir.toStdString());
                records.OpenSecurityByFileName(reader.SecurityFileName());
                count = QString::number(records.RecordCount());
            } catch (const ms::StoreError&) {
            }
            fields << count;
            out << fields.join(u',') << '\n';
        }
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
    return 0;
}

int dump(const QString& dir, const QString& symbol, QTextStream& out, QTextStream& err)
{
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(dir.toStdString());
        try {
            reader.OpenSecurityBySymbol(symbol.toStdString());
        } catch (const ms::StoreError&) {
            reader.OpenSecurityByFileName(symbol.toStdString()); // "F12.DAT" also names one
        }
        reader.SetReadMode(2);
        out << "date,time,open,high,low,close,volume,openint\n";
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            const qint32 t = reader.RecordTime();
            out << isoDate(reader.RecordDate()) << ','
                << QStringLiteral("%1:%2:%3")
                       .arg(t / 10000, 2, 10, QLatin1Char('0'))
                       .arg((t / 100) % 100, 2, 10, QLatin1Char('0'))
                       .arg(t % 100, 2, 10, QLatin1Char('0'))
                << ',' << number(reader.RecordOpen()) << ',' << number(reader.RecordHigh()) << ','
                << number(reader.RecordLow()) << ',' << number(reader.RecordClose()) << ','
                << number(reader.RecordVolume()) << ',' << number(reader.RecordOpenInterest())
                << '\n';
        }
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
    return 0;
}

namespace {

struct ImportRow
{
    qint32 date;
    double values[6];
};

} // namespace

int import(const QString& dir, const QString& symbol, const QString& name, QTextStream& in,
           QTextStream& err)
{
    QList<ImportRow> rows;
    for (int lineNumber = 1; !in.atEnd(); ++lineNumber) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(u',');
        const QDate date = QDate::fromString(f.value(0).trimmed(), Qt::ISODate);
        if (!date.isValid() && lineNumber == 1)
            continue; // header
        bool ok = date.isValid() && (f.size() == 6 || f.size() == 7);
        ImportRow row{date.year() * 10000 + date.month() * 100 + date.day(), {0, 0, 0, 0, 0, 0}};
        for (int i = 1; ok && i < f.size(); ++i)
            row.values[i - 1] = f[i].trimmed().toDouble(&ok);
        if (!ok) {
            err << "tarnwick-cli: line " << lineNumber
                << ": expected Date,Open,High,Low,Close,Volume[,OpenInterest] with a yyyy-mm-dd date\n";
            return 1;
        }
        rows.append(row);
    }
    try {
        ms::MetaStockWriter writer;
        writer.CreateFolder(dir.toStdString());
        writer.OpenFolder(dir.toStdString());
        if (writer.SecurityExists(symbol.toStdString()))
            writer.OpenSecurityBySymbol(symbol.toStdString());
        else
            writer.CreateSecurity(symbol.toStdString(), name.toStdString(), 1);
        for (const ImportRow& r : rows)
            writer.AddRecord(r.date, 0, r.values[0], r.values[1], r.values[2], r.values[3],
                             r.values[4], r.values[5]);
        writer.SaveSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
    return 0;
}

} // namespace cli

namespace cli {

// Until the store can tell its damage.
int check(const QString& dir, QTextStream& out, QTextStream& err)
{
    Q_UNUSED(dir);
    Q_UNUSED(out);
    err << "check: not available\n";
    return 1;
}

} // namespace cli
