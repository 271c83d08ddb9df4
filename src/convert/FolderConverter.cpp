#include "FolderConverter.h"

#include "CsvExport.h"

#include "common/LocaleDates.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

namespace {

struct Row
{
    QDate date;
    double values[6] = {}; // open, high, low, close, volume, open interest
};

QString unquoted(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2).trimmed();
    return s;
}

// The export writes "date, 12,5 , 13 ,..." in a locale with a decimal comma: a piece starts after
// a comma that a blank or minus sign follows; a comma followed by a digit is a decimal comma.
QStringList splitExportLine(const QString& line)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u',')
            continue;
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (next == u' ' || next == u'-') {
            pieces << line.mid(start, i - start);
            start = i + 1;
        }
    }
    pieces << line.mid(start);
    return pieces;
}

// A plain number ("185.5") first, unless the line is in the user's own format (the export in a
// locale with a decimal comma); neither form accepts digit grouping.
bool number(const QString& text, double& out, bool userFormatFirst)
{
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    QLocale user;
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString t = unquoted(text);
    bool ok = false;
    out = (userFormatFirst ? user : plain).toDouble(t, &ok);
    if (!ok)
        out = (userFormatFirst ? plain : user).toDouble(t, &ok);
    return ok;
}

QDate dateOf(const QString& text)
{
    const QString t = unquoted(text);
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        d = ParseLocaleDate(t);
    return d;
}

QList<Row> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QTextStream in(&file);
    QList<Row> rows;
    const bool decimalComma = QLocale().decimalPoint() == u',';
    for (int lineNumber = 1; !in.atEnd(); ++lineNumber) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
        if (lineNumber == 1 && unquoted(line.section(QRegularExpression(QStringLiteral("[,;]")), 0, 0)).compare(
                                   QStringLiteral("Date"), Qt::CaseInsensitive) == 0)
            continue; // header
        QStringList f;
        bool userFormat = false;
        if (line.contains(u';')) {
            f = line.split(u';');
        } else if (decimalComma && line.contains(QStringLiteral(", "))) {
            f = splitExportLine(line);
            userFormat = true;
        } else {
            f = line.split(u',');
        }
        Row r;
        r.date = f.isEmpty() ? QDate() : dateOf(f[0]);
        bool ok = r.date.isValid() && (f.size() == 6 || f.size() == 7);
        for (int i = 1; ok && i < f.size(); ++i)
            ok = number(f[i], r.values[i - 1], userFormat);
        if (!ok)
            throw ConvertError(QStringLiteral("%1 line %2: expected Date,Open,High,Low,Close,Volume[,OpenInterest]")
                                   .arg(path)
                                   .arg(lineNumber));
        rows.append(r);
    }
    return rows;
}

} // namespace

void FolderConverter::NameAndSymbol(const QString& fileName, QString& name, QString& symbol)
{
    QString base = fileName;
    if (base.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        base.chop(4);
    // The export's names: the first 10 characters of the name, '.', the symbol. Names and symbols
    // may hold dots themselves; the likeliest split is taken: a full ten-character name, else a
    // name equal to its symbol, else the first dot (the last of a run of dots).
    QList<qsizetype> dots;
    for (qsizetype i = 0; i < base.size() && i <= 10; ++i)
        if (base[i] == u'.')
            dots << i;
    qsizetype split = -1;
    if (dots.contains(10) && base.size() > 11)
        split = 10;
    for (const qsizetype d : dots)
        if (split < 0 && base.left(d) == base.mid(d + 1))
            split = d;
    if (split < 0 && !dots.isEmpty()) {
        split = dots.first();
        // "IBM Corp..IBM": a name ending in a dot (Inc., Ltd.) is likelier than a symbol starting
        // with one.
        while (split + 1 <= 10 && split + 2 < base.size() && base[split + 1] == u'.')
            ++split;
    }
    if (split <= 0) {
        name = symbol = base;
        return;
    }
    name = base.left(split);
    symbol = base.mid(split + 1);
    if (symbol.trimmed().isEmpty())
        symbol = name; // a security without a symbol gets its name as one
}

int FolderConverter::ConvertFolder(const QString& source, const QString& destination, const QString& format)
{
    if (format.compare(QStringLiteral("CSV"), Qt::CaseInsensitive) != 0)
        throw ConvertError(QStringLiteral("Only CSV folders can be converted, not %1.").arg(format));
    const QDir dir(source);
    if (!dir.exists())
        throw ConvertError(QStringLiteral("The source folder %1 does not exist.").arg(source));
    const QStringList files = dir.entryList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")}, QDir::Files, QDir::Name);
    int imported = 0;
    try {
        ms::MetaStockWriter writer;
        writer.CreateFolder(destination.toStdString());
        writer.OpenFolder(destination.toStdString());
        for (const QString& fileName : files) {
            const QList<Row> rows = readFile(dir.filePath(fileName));
            QString name, symbol;
            NameAndSymbol(fileName, name, symbol);
            try {
                if (writer.SecurityExists(symbol.trimmed().toStdString()))
                    writer.OpenSecurityBySymbol(symbol.trimmed().toStdString());
                else
                    writer.CreateSecurity(symbol.trimmed().toStdString(), name.trimmed().toStdString(), 1);
                for (const Row& r : rows)
                    writer.AddRecord(DateToDateNumber(r.date), 0, r.values[0], r.values[1], r.values[2], r.values[3],
                                     r.values[4], r.values[5]);
                writer.SaveSecurity();
                writer.CloseSecurity();
            } catch (const ms::StoreError& e) {
                throw ConvertError(QStringLiteral("%1: %2").arg(dir.filePath(fileName), QString::fromStdString(e.what())));
            }
            ++imported;
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        throw ConvertError(QString::fromStdString(e.what()));
    }
    return imported;
}
