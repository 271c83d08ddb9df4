#include "CsvExport.h"

#include "common/LocaleDates.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>

QString PrintedNumber(double value)
{
    const double magnitude = std::fabs(value);
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.15g", magnitude);
    QString digits = QString::fromLatin1(buffer);
    if (digits.contains(u'e')) {
        // Plain notation also for very large and very small values.
        const int exponent = int(std::floor(std::log10(magnitude)));
        const int decimals = std::clamp(14 - exponent, 0, 340);
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, magnitude);
        digits = QString::fromLatin1(buffer);
        if (digits.contains(u'.')) {
            while (digits.endsWith(u'0'))
                digits.chop(1);
            if (digits.endsWith(u'.'))
                digits.chop(1);
        }
    }
    digits.replace(u'.', QLocale().decimalPoint());
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + u' ';
}

QString CsvFileName(const QString& name, const QString& symbol)
{
    QString file = name.left(10) + u'.' + symbol + QStringLiteral(".csv");
    for (QChar& c : file)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c == QChar(0))
            c = u'_';
    if (file.startsWith(u'.'))
        file[0] = u'_'; // not a hidden file
    return file;
}

int ExportFolderToCsv(const QString& source, const QString& destination, const ExportProgress& progress)
{
    if (!QFileInfo(destination).isDir())
        throw ConvertError(QStringLiteral("The destination folder %1 does not exist.").arg(destination));
    int count = 0;
    try {
        ms::MetaStockReader listing, records;
        listing.OpenDirectory(source.toStdString());
        records.OpenDirectory(source.toStdString());
        while (listing.MoreSecurities() > 0) {
            ++count;
            listing.NextSecurity();
            if (progress.securityStarting)
                progress.securityStarting(count);
            const QString name = QString::fromStdString(listing.SecurityName());
            const QString symbol = QString::fromStdString(listing.SecuritySymbol());
            const QString path = QDir(destination).filePath(CsvFileName(name, symbol));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
            records.OpenSecurityByFileName(listing.SecurityFileName()); // also when symbols repeat or are blank
            if (progress.recordsStarting)
                progress.recordsStarting(records.RecordCount());
            QByteArray out = "Date,Open,High,Low,Close,Volume\r\n";
            while (records.MoreRecords() > 0) {
                records.NextRecord();
                const QString line = FormatLocaleDate(records.RecordDate()) + u',' + PrintedNumber(records.RecordOpen()) +
                                     u',' + PrintedNumber(records.RecordHigh()) + u',' +
                                     PrintedNumber(records.RecordLow()) + u',' + PrintedNumber(records.RecordClose()) +
                                     u',' + PrintedNumber(records.RecordVolume()) + QStringLiteral("\r\n");
                out += line.toUtf8();
                if (out.size() > (1 << 20)) {
                    if (file.write(out) != out.size())
                        throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
                    out.clear();
                }
                if (progress.recordWritten)
                    progress.recordWritten();
            }
            if (file.write(out) != out.size() || !file.flush())
                throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
            file.close();
            records.CloseCurrentSecurity();
        }
    } catch (const ms::StoreError& e) {
        throw ConvertError(QString::fromStdString(e.what()));
    }
    return count;
}
