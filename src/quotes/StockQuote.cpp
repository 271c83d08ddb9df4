// SPDX-License-Identifier: GPL-3.0-or-later
#include "StockQuote.h"

#include "ChartQuotes.h"
#include "ChartSource.h"
#include "ClassicSource.h"
#include "HttpClient.h"

#include "common/Clock.h"

#include <QLocale>
#include <QStringList>

StockQuote::StockQuote(const QuoteServices& services)
    : baseUrl(services.setting(ClassicSource::description().addresses.value(1).key)),
      useChart(services.sources.value(0) != ClassicSource::description().name),
      chartUrl(services.setting(ChartSource::description().addresses.value(0).key)),
      http(services.http)
{
    resetQuote();
}

void StockQuote::resetQuote()
{
    m_fields[1] = QStringLiteral("0.00");
    for (int i = 2; i < 12; ++i)
        m_fields[i] = QStringLiteral("N/A");
}

int StockQuote::countSeparators(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return -1;
    if (separator.isEmpty())
        return 0;
    return int(text.count(separator));
}

QString StockQuote::stripQuotes(const QString& text)
{
    QString t = text;
    t.remove(u'"');
    return t;
}

QUrl StockQuote::requestUrl(const QString& symbol) const
{
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl::fromEncoded(base.toUtf8() + "/d/quotes.csv?s=" + QUrl::toPercentEncoding(symbol) +
                                 "&f=sl1d1t1c1p2ohgbav&e=.csv",
                             QUrl::StrictMode);
}

void StockQuote::setSymbol(const QString& symbol)
{
    m_fields[0] = symbol;
    fetchQuote();
}

void StockQuote::fetchQuote()
{
    const QDate today = Clock::today();
    // Of several chart addresses, the first.
    const QString chart = ChartQuotes::bases(chartUrl).value(0, chartUrl);
    const QUrl url = useChart ? ChartQuotes::quoteRequestUrl(chart, m_fields[0], today)
                              : requestUrl(m_fields[0]);
    const QString body = fetch ? fetch(url, {}) : httpGet(url, http);
    if (useChart)
        readChartAnswer(m_fields[0], body.toUtf8(), today);
    else
        readAnswer(body);
    if (failure.failed())
        failure.host = url.host();
}

void StockQuote::readChartAnswer(const QString& symbol, const QByteArray& json, const QDate& today)
{
    m_fields[0] = symbol;
    resetQuote();
    const ChartQuotes::CurrentQuote q = ChartQuotes::parseCurrentQuote(json, today);
    failure = q.failure;
    if (!q.valid)
        return;
    const QLocale c = QLocale::c();
    auto price = [&](const std::optional<double>& v) {
        return v ? c.toString(*v, 'f', q.decimals) : QStringLiteral("N/A");
    };
    auto signedText = [&](double v, int decimals) {
        return (v >= 0 ? QStringLiteral("+") : QString()) + c.toString(v, 'f', decimals);
    };
    // Texts as the CSV service wrote them: "1/5/2024", "4:00pm", "+0.52", "+0.34%".
    m_fields[1] = price(q.price);
    m_fields[2] = c.toString(q.time.date(), QStringLiteral("M/d/yyyy"));
    m_fields[3] = c.toString(q.time.time(), QStringLiteral("h:mmap")).toLower();
    if (q.change) {
        m_fields[4] = signedText(*q.change, q.decimals);
        m_fields[5] = signedText(*q.changePercent, 2) + u'%';
    }
    m_fields[6] = price(q.open);
    m_fields[7] = price(q.high);
    m_fields[8] = price(q.low);
    if (q.volume)
        m_fields[11] = QLocale().toString(double(*q.volume), 'f', 0);
}

void StockQuote::readAnswer(const QString& body)
{
    failure = {};
    if (countSeparators(body, QStringLiteral(",")) < 11) {
        resetQuote();
        failure.kind = FetchFailure::BadAnswer;
        failure.message = QStringLiteral("not a quote line of 12 fields");
        return;
    }
    const QStringList f = body.split(u',');
    for (int i = 0; i < 11; ++i)
        m_fields[i] = stripQuotes(f[i]);
    // The service answers a symbol it has no price for with N/A where the date would be.
    bool priced = false;
    QLocale::c().toDouble(m_fields[1].trimmed(), &priced);
    if (!priced || m_fields[2].trimmed() == u"N/A") {
        failure.kind = FetchFailure::NoRows;
        failure.message = QStringLiteral("the answer holds no current price (no trades)");
    }
    // The service writes plain numbers; volumes can pass 2^31 (indices).
    bool isNumber = false;
    const double volume = QLocale::c().toDouble(f[11].trimmed(), &isNumber);
    m_fields[11] = isNumber ? QLocale().toString(volume, 'f', 0) : stripQuotes(f[11]).trimmed();
}
