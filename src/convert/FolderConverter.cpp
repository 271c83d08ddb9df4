#include "FolderConverter.h"

#include "CsvExport.h"

#include "common/LocaleDates.h"
#include "store/Codec.h"
#include "store/DataFile.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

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

// The first line is a header when it names columns (Date, Open, Close ...), whatever else it holds.
bool isHeader(const QStringList& fields)
{
    static const QStringList words{
        QStringLiteral("date"),   QStringLiteral("time"),   QStringLiteral("open"),
        QStringLiteral("high"),   QStringLiteral("low"),    QStringLiteral("close"),
        QStringLiteral("volume"), QStringLiteral("vol"),    QStringLiteral("openint"),
        QStringLiteral("oi"),     QStringLiteral("ticker"), QStringLiteral("symbol")};
    for (const QString& f : fields) {
        QString t = unquoted(f).toLower();
        t.remove(u'<');
        t.remove(u'>');
        for (const QString& part :
             t.split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts))
            if (words.contains(part))
                return true;
    }
    return false;
}

// The dates a MetaStock file holds exactly: (year - 1900) * 10000 + month * 100 + day in a float
// of 24 significant bits.
constexpr qint32 FirstStorableDate = 19000101;
constexpr qint32 LastStorableDate = 35771231;

QList<Row> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QTextStream in(&file);
    QList<Row> rows;
    const bool decimalComma = QLocale().decimalPoint() == u',';
    bool first = true;
    for (int lineNumber = 1; !in.atEnd(); ++lineNumber) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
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
        const bool header = first && isHeader(f);
        first = false;
        if (header)
            continue;
        auto refuse = [&](const QString& why) {
            return ConvertError(
                QStringLiteral("%1 line %2: %3").arg(path).arg(lineNumber).arg(why));
        };
        Row r;
        r.date = f.isEmpty() ? QDate() : dateOf(f[0]);
        bool ok = r.date.isValid() && (f.size() == 6 || f.size() == 7);
        for (int i = 1; ok && i < f.size(); ++i)
            ok = number(f[i], r.values[i - 1], userFormat);
        if (!ok)
            throw refuse(QStringLiteral("expected Date,Open,High,Low,Close,Volume[,OpenInterest]"));
        const qint32 date = DateToDateNumber(r.date);
        if (date < FirstStorableDate || date > LastStorableDate)
            throw refuse(
                QStringLiteral(
                    "the date %1 cannot be stored in a MetaStock file (1900-01-01 to 3577-12-31)")
                    .arg(r.date.toString(Qt::ISODate)));
        for (int i = 1; i < f.size(); ++i)
            if (!std::isfinite(r.values[i - 1]) || !ms::fitsMbf(r.values[i - 1]))
                throw refuse(QStringLiteral("the value %1 cannot be stored in a MetaStock file")
                                 .arg(unquoted(f[i])));
        rows.append(r);
        if (rows.size() > qsizetype(ms::MaxRecordsPerFile))
            throw refuse(QStringLiteral("a MetaStock security holds at most %1 records")
                             .arg(qulonglong(ms::MaxRecordsPerFile)));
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

ConvertSummary FolderConverter::ConvertFolder(const QString& source, const QString& destination,
                                              const QString& format, const ExportProgress& progress)
{
    if (format.compare(QStringLiteral("CSV"), Qt::CaseInsensitive) != 0)
        throw ConvertError(
            QStringLiteral("Only CSV folders can be converted, not %1.").arg(format));
    const QDir dir(source);
    if (!dir.exists())
        throw ConvertError(QStringLiteral("The source folder %1 does not exist.").arg(source));
    // Everything named like a CSV file, so a folder or pipe of that name is reported, not passed
    // over.
    QFileInfoList files;
    for (const QFileInfo& e : dir.entryInfoList(
             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (e.fileName().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            files << e;
    if (files.isEmpty())
        throw ConvertError(QStringLiteral("No CSV files found in %1.").arg(source));
    ConvertSummary summary;
    summary.total = int(files.size());
    try {
        ms::MetaStockWriter writer;
        writer.CreateFolder(destination.toStdString());
        writer.OpenFolder(destination.toStdString());
        int n = 0;
        for (const QFileInfo& entry : files) {
            if (progress.cancelled && progress.cancelled()) {
                summary.cancelled = true;
                break;
            }
            ++n;
            const QString path = entry.filePath();
            QList<Row> rows;
            try {
                if (!entry.isFile())
                    throw ConvertError(QStringLiteral("%1: not a regular file").arg(path));
                rows = readFile(path); // the whole file is checked before anything is created
            } catch (const ConvertError& e) {
                summary.skipped << e.description();
                if (progress.progress)
                    progress.progress(n, summary.total);
                continue;
            }
            QString name, symbol;
            NameAndSymbol(entry.fileName(), name, symbol);
            try {
                if (writer.SecurityExists(symbol.trimmed().toStdString()))
                    writer.OpenSecurityBySymbol(symbol.trimmed().toStdString());
                else // written with its rows in one change: a failure leaves no empty security
                    writer.StageSecurity(symbol.trimmed().toStdString(),
                                         name.trimmed().toStdString(), 1);
            } catch (const ms::StoreError& e) {
                // A name or symbol the format cannot hold: this file only.
                summary.skipped << QStringLiteral("%1: %2").arg(path,
                                                                QString::fromStdString(e.what()));
                if (progress.progress)
                    progress.progress(n, summary.total);
                continue;
            }
            try {
                for (const Row& r : rows)
                    writer.AddRecord(DateToDateNumber(r.date), 0, r.values[0], r.values[1],
                                     r.values[2], r.values[3], r.values[4], r.values[5]);
                writer.SaveSecurity();
                writer.CloseSecurity();
            } catch (const ms::StoreError& e) {
                throw ConvertError(
                    QStringLiteral("%1: %2").arg(path, QString::fromStdString(e.what())));
            }
            ++summary.done;
            if (progress.progress)
                progress.progress(n, summary.total);
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        throw ConvertError(QString::fromStdString(e.what()));
    }
    return summary;
}
