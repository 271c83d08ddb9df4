#include "clsStockQuote.h"

#include "HttpClient.h"

#include "common/SettingsStore.h"

#include <QLocale>
#include <QStringList>

clsStockQuote::clsStockQuote() : baseUrl(Config::CurrentQuoteUrl())
{
    ResetQuote();
}

void clsStockQuote::ResetQuote()
{
    m_fields[1] = QStringLiteral("0.00");
    for (int i = 2; i < 12; ++i)
        m_fields[i] = QStringLiteral("N/A");
}

int clsStockQuote::CountSeparators(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return -1;
    if (separator.isEmpty())
        return 0;
    return int(text.count(separator));
}

QString clsStockQuote::StripQuotes(const QString& text)
{
    QString t = text;
    t.remove(u'"');
    return t;
}

QUrl clsStockQuote::requestUrl(const QString& symbol) const
{
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl::fromEncoded(base.toUtf8() + "/d/quotes.csv?s=" + QUrl::toPercentEncoding(symbol) +
                                 "&f=sl1d1t1c1p2ohgbav&e=.csv",
                             QUrl::StrictMode);
}

void clsStockQuote::setSymbol(const QString& symbol)
{
    m_fields[0] = symbol;
    FetchQuote();
}

void clsStockQuote::FetchQuote()
{
    readAnswer(HttpGet(requestUrl(m_fields[0])));
}

void clsStockQuote::readAnswer(const QString& body)
{
    if (CountSeparators(body, QStringLiteral(",")) < 11) {
        ResetQuote();
        return;
    }
    const QStringList f = body.split(u',');
    for (int i = 0; i < 11; ++i)
        m_fields[i] = StripQuotes(f[i]);
    // The service writes plain numbers; volumes can pass 2^31 (indices).
    bool isNumber = false;
    const double volume = QLocale::c().toDouble(f[11].trimmed(), &isNumber);
    m_fields[11] = isNumber ? QLocale().toString(volume, 'f', 0) : StripQuotes(f[11]).trimmed();
}
