// SPDX-License-Identifier: GPL-3.0-or-later
#include "DailyQuotes.h"

#include "ChartQuotes.h"
#include "HttpClient.h"
#include "TiingoQuotes.h"

#include <QHash>
#include <QLocale>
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

// The service writes ISO dates; older answers "5-Jan-24".
QDate rowDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    for (const char* format : {"d-MMM-yy", "d-MMM-yyyy"}) {
        d = QLocale::c().toDate(t, QString::fromLatin1(format));
        if (d.isValid()) {
            if (QString::fromLatin1(format).endsWith(QStringLiteral("-yy")) && d.year() < 1950)
                d = d.addYears(100); // two-digit years: 50..99 are the 1900s, 00..49 the 2000s
            return d;
        }
    }
    return {};
}

} // namespace

DailyQuotes::DailyQuotes(const QuoteServices& services, const QString& sourceName)
    : source(sourceName.isEmpty() ? services.sources.value(0, QStringLiteral("chart"))
                                  : sourceName),
      baseUrl(services.historyUrl), chartUrl(services.chartUrl), tiingoUrl(services.tiingoUrl),
      tiingoToken(services.tiingoToken), http(services.http)
{
}

QStringList DailyQuotes::chartBases() const
{
    QStringList bases = ChartQuotes::bases(chartUrl);
    // The host that answered last is asked first.
    const qsizetype at = bases.indexOf(m_chartBase);
    if (at > 0)
        bases.move(at, 0);
    return bases.isEmpty() ? QStringList{chartUrl} : bases;
}

HttpHeaders DailyQuotes::requestHeaders() const
{
    return useTiingo() && !tiingoToken.trimmed().isEmpty()
               ? TiingoQuotes::requestHeaders(tiingoToken)
               : HttpHeaders{};
}

QString DailyQuotes::get(const QUrl& url)
{
    return fetch ? fetch(url, requestHeaders()) : httpGet(url, http, requestHeaders());
}

QUrl DailyQuotes::requestUrl(const QString& symbol, const QDate& first, const QDate& last) const
{
    // Months are zero-based; the end of the range comes before its start.
    const QByteArray query =
        "?s=" + encoded(symbol.trimmed()) + "&d=" + QByteArray::number(last.month() - 1) +
        "&e=" + QByteArray::number(last.day()) + "&f=" + QByteArray::number(last.year()) +
        "&a=" + QByteArray::number(first.month() - 1) + "&b=" + QByteArray::number(first.day()) +
        "&c=" + QByteArray::number(first.year()) + "&ignore=.csv";
    return QUrl::fromEncoded(stripSlash(baseUrl).toUtf8() + "/table.csv" + query, QUrl::StrictMode);
}

QUrl DailyQuotes::historyRequestUrl(const QString& symbol, const QDate& first,
                                    const QDate& last) const
{
    if (useChart())
        return ChartQuotes::requestUrl(chartBases().first(), symbol, first, last);
    if (useTiingo())
        return TiingoQuotes::requestUrl(tiingoUrl, symbol, first, last);
    return requestUrl(symbol, first, last);
}

bool DailyQuotes::parseAnswer(const QString& body, QuoteRecordList& records, const QDate& first,
                              const QDate& last, FetchFailure* failure)
{
    records.clear();
    auto fail = [&](FetchFailure::Kind kind, const QString& why) {
        records.clear();
        if (failure) {
            failure->kind = kind;
            failure->message = why;
        }
        return false;
    };
    if (body.trimmed().startsWith(u'<'))
        return fail(FetchFailure::BadAnswer, QStringLiteral("a web page, not quote data"));
    const QStringList lines = body.split(u'\n');
    bool header = true;
    int lineNumber = 0;
    QHash<QDate, qsizetype> rowOf; // where each day's row is in `records`
    for (QString line : lines) {
        ++lineNumber;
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
            return fail(FetchFailure::BadAnswer,
                        QStringLiteral("line %1 is not a quote row").arg(lineNumber));
        QuoteRecord r;
        bool ok[5] = {};
        r.Date = rowDate(f[0]);
        r.Open = f[1].trimmed().toDouble(&ok[0]);
        r.High = f[2].trimmed().toDouble(&ok[1]);
        r.Low = f[3].trimmed().toDouble(&ok[2]);
        r.Close = f[4].trimmed().toDouble(&ok[3]);
        r.Volume = f[5].trimmed().toLongLong(&ok[4]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || !r.Date.isValid())
            return fail(FetchFailure::BadAnswer,
                        QStringLiteral("line %1 does not read").arg(lineNumber));
        const QString problem = quoteRecordProblem(r);
        if (!problem.isEmpty())
            return fail(FetchFailure::BadAnswer, problem);
        // Rows outside the days asked for are not this answer's to store.
        if ((first.isValid() && r.Date < first) || (last.isValid() && r.Date > last))
            continue;
        // A day twice is kept once when both rows agree; otherwise neither can be trusted.
        const auto seen = rowOf.constFind(r.Date);
        if (seen != rowOf.cend()) {
            if (!sameRecord(records.at(*seen), r))
                return fail(FetchFailure::BadAnswer,
                            QStringLiteral("line %1: %2 comes twice, with different figures")
                                .arg(lineNumber)
                                .arg(r.Date.toString(Qt::ISODate)));
            continue;
        }
        rowOf.insert(r.Date, records.size());
        records.append(r);
    }
    if (records.isEmpty())
        return fail(FetchFailure::NoRows,
                    QStringLiteral("the answer holds no rows for the days asked"));
    return true;
}

QuoteRecordList DailyQuotes::downloadDailyQuotes(const QString& symbol, const QDate& FirstDate,
                                                 const QDate& LastDate)
{
    QuoteRecordList records;
    ChartAnswer.clear();
    Failure = {};
    DownloadStatus = 2;
    if (!FirstDate.isValid() || !LastDate.isValid()) {
        Failure.kind = FetchFailure::BadAnswer;
        Failure.message = QStringLiteral("no valid range of days");
        return records;
    }
    if (useTiingo() && tiingoToken.trimmed().isEmpty()) {
        Failure.kind = FetchFailure::KeyRefused;
        Failure.host = QUrl(tiingoUrl).host();
        Failure.message = QStringLiteral("no token is set (Services/TiingoToken)");
        return records;
    }
    // The chart service answers under more than one host: one that turns us away or cannot be
    // reached is followed by the next.
    const QStringList bases = useChart() ? chartBases() : QStringList{QString()};
    FetchFailure first;
    for (const QString& base : bases) {
        const QUrl url = useChart() ? ChartQuotes::requestUrl(base, symbol, FirstDate, LastDate)
                                    : historyRequestUrl(symbol, FirstDate, LastDate);
        records.clear();
        ChartAnswer.clear();
        Events = {};
        Failure = {};
        QString body;
        bool ok = false;
        try {
            body = get(url);
            if (useChart()) {
                ChartAnswer = body.toUtf8();
                ok = ChartQuotes::parseAnswer(ChartAnswer, FirstDate, LastDate, records, &Failure);
                if (ok)
                    Events = ChartQuotes::parseEvents(ChartAnswer);
            } else if (useTiingo()) {
                ok = TiingoQuotes::parseAnswer(body.toUtf8(), FirstDate, LastDate, records, Events,
                                               &Failure);
            } else {
                ok = parseAnswer(body, records, FirstDate, LastDate, &Failure);
            }
            Failure.host = url.host();
        } catch (const HttpError& e) {
            Failure = FetchFailure::from(e);
            Failure.host = url.host();
            if (useTiingo() && (e.status() == 401 || e.status() == 403)) {
                Failure.kind = FetchFailure::KeyRefused;
                Failure.message = QStringLiteral("the token was refused (%1)").arg(e.message());
            }
        }
        if (ok) {
            DownloadStatus = 0;
            Failure = {};
            if (useChart())
                m_chartBase = base;
            return records;
        }
        // A sound answer without a day in the range stays: it may still hold today's quote. An
        // unusable one gives nothing, today's quote included.
        records.clear();
        Events = {};
        if (Failure.kind != FetchFailure::NoRows)
            ChartAnswer.clear();
        if (!first.failed())
            first = Failure;
        if (!Failure.worthAnotherSource() || Failure.kind == FetchFailure::Cancelled)
            break;
    }
    // Every host failed: the first one's reason is the one the user needs.
    if (Failure.worthAnotherSource())
        Failure = first;
    return records;
}
