#include "clsDailyQuotes.h"

#include "ChartQuotes.h"
#include "HttpClient.h"

#include "common/SettingsStore.h"

#include <QUrl>

namespace {

QByteArray encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

QString stripSlash(QString base)
{
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace

clsDailyQuotes::clsDailyQuotes()
    : baseUrl(Config::HistoricalQuoteUrl()), useChart(Config::QuoteSource() == u"chart"),
      chartUrl(Config::ChartQuoteUrl())
{
}

QUrl clsDailyQuotes::requestUrl(const QString& symbol, const QDate& first, const QDate& last) const
{
    // Months are zero-based; the end of the range comes before its start.
    const QByteArray query = "?s=" + encoded(symbol.trimmed()) +
                             "&d=" + QByteArray::number(last.month() - 1) +
                             "&e=" + QByteArray::number(last.day()) +
                             "&f=" + QByteArray::number(last.year()) +
                             "&a=" + QByteArray::number(first.month() - 1) +
                             "&b=" + QByteArray::number(first.day()) +
                             "&c=" + QByteArray::number(first.year()) + "&ignore=.csv";
    return QUrl::fromEncoded(stripSlash(baseUrl).toUtf8() + "/table.csv" + query, QUrl::StrictMode);
}

QUrl clsDailyQuotes::historyRequestUrl(const QString& symbol, const QDate& first, const QDate& last) const
{
    return useChart ? ChartQuotes::RequestUrl(chartUrl, symbol, first, last) : requestUrl(symbol, first, last);
}

bool clsDailyQuotes::parseAnswer(const QString& body, QuoteRecordList& records)
{
    records.clear();
    const QStringList lines = body.split(u'\n');
    bool header = true;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (header) {
            header = false; // the column names, not looked at
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(u',');
        if (f.size() != 7)
            return false;
        QuoteRecord r;
        bool ok[5] = {};
        r.Date = f[0];
        r.Open = f[1].trimmed().toDouble(&ok[0]);
        r.High = f[2].trimmed().toDouble(&ok[1]);
        r.Low = f[3].trimmed().toDouble(&ok[2]);
        r.Close = f[4].trimmed().toDouble(&ok[3]);
        r.Volume = f[5].trimmed().toLongLong(&ok[4]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]))
            return false;
        records.append(r);
    }
    return !records.isEmpty();
}

void clsDailyQuotes::DownloadDailyQuotes(const QString& Symbol, const QDate& FirstDate,
                                         const QDate& LastDate)
{
    QuoteRecordList& records = Shared().QuoteRecords;
    records.clear();
    ChartAnswer.clear();
    HttpStatus = 0;
    DownloadStatus = 2;
    if (!FirstDate.isValid() || !LastDate.isValid())
        return;
    QString body;
    try {
        const QUrl url = historyRequestUrl(Symbol, FirstDate, LastDate);
        body = fetch ? fetch(url) : HttpGet(url);
    } catch (const HttpError& e) {
        HttpStatus = e.status();
        return; // a failed request (a 404 for an unknown symbol too) reads like an answer without rows
    }
    if (useChart) {
        ChartAnswer = body.toUtf8();
        if (ChartQuotes::ParseAnswer(ChartAnswer, FirstDate, LastDate, records))
            DownloadStatus = 0;
        return;
    }
    if (parseAnswer(body, records))
        DownloadStatus = 0;
    else
        records.clear();
}
