#include "CsvExport.h"

#include "common/LocaleDates.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Appends a printed number (see PrintedNumber) to `out`; the export's hot path.
void appendPrinted(QByteArray& out, double value, const QByteArray& decimalPoint)
{
    const double magnitude = std::fabs(value);
    char buffer[400];
    // The shortest text that reads back as the value; values from the store have at most nine
    // significant digits. Longer ones are cut to fifteen.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    std::string_view digits(buffer, std::size_t(end - buffer));
    int significant = 0;
    bool leading = true;
    for (const char c : digits) {
        if (c == 'e')
            break;
        if (c >= '1' && c <= '9')
            leading = false;
        if (!leading && c >= '0' && c <= '9')
            ++significant;
    }
    if (significant > 15) {
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::general, 15).ptr;
        digits = std::string_view(buffer, std::size_t(end - buffer));
    }
    std::string plainDigits;
    if (digits.find('e') != std::string_view::npos) {
        // Plain notation also for very large and very small values.
        const int exponent = int(std::floor(std::log10(magnitude)));
        const int decimals = std::clamp(14 - exponent, 0, 340);
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals).ptr;
        plainDigits.assign(buffer, end);
        if (plainDigits.find('.') != std::string::npos) {
            while (plainDigits.back() == '0')
                plainDigits.pop_back();
            if (plainDigits.back() == '.')
                plainDigits.pop_back();
        }
        digits = plainDigits;
    }
    out += value < 0 ? '-' : ' ';
    const std::size_t dot = digits.find('.');
    if (dot == std::string_view::npos || decimalPoint == ".") {
        out.append(digits.data(), qsizetype(digits.size()));
    } else {
        out.append(digits.data(), qsizetype(dot));
        out += decimalPoint;
        out.append(digits.data() + dot + 1, qsizetype(digits.size() - dot - 1));
    }
    out += ' ';
}

// The same for a value as the store holds it (a float), written at `p`: its shortest decimal
// text is the one the reader's double stands for, so both print alike.
char* printStored(char* p, float value, const QByteArray& decimalPoint)
{
    char digits[64];
    const float magnitude = std::fabs(value);
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    if (std::find(static_cast<const char*>(digits), end, 'e') != end) { // large or tiny: the general path
        QByteArray slow;
        appendPrinted(slow, double(value), decimalPoint);
        std::memcpy(p, slow.constData(), std::size_t(slow.size()));
        return p + slow.size();
    }
    *p++ = value < 0 ? '-' : ' ';
    for (const char* d = digits; d != end; ++d) {
        if (*d == '.') {
            std::memcpy(p, decimalPoint.constData(), std::size_t(decimalPoint.size()));
            p += decimalPoint.size();
        } else {
            *p++ = *d;
        }
    }
    *p++ = ' ';
    return p;
}

} // namespace

QString PrintedNumber(double value)
{
    QByteArray out;
    appendPrinted(out, value, QString(QLocale().decimalPoint()).toUtf8());
    return QString::fromUtf8(out);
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
    // The same days come back in every security: each date's text is made once.
    const QLocale locale;
    const QString datePattern = LocaleShortDatePattern();
    const QByteArray decimalPoint = QString(locale.decimalPoint()).toUtf8();
    QHash<qint32, QByteArray> dateTexts;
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
                const qint32 date = records.RecordDate();
                auto known = dateTexts.constFind(date);
                if (known == dateTexts.constEnd())
                    known = dateTexts.insert(date, FormatDateNumber(date, datePattern, locale).toUtf8());
                // One line is built in a small buffer and appended at once.
                char line[512];
                char* p = line;
                std::memcpy(p, known->constData(), std::size_t(std::min<qsizetype>(known->size(), 64)));
                p += std::min<qsizetype>(known->size(), 64);
                const ms::Record& r = records.CurrentRecord();
                for (const float v : {r.open, r.high, r.low, r.close, r.volume}) {
                    *p++ = ',';
                    p = printStored(p, v, decimalPoint);
                }
                *p++ = '\r';
                *p++ = '\n';
                out.append(line, p - line);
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
