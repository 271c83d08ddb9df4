// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FetchFailure.h"
#include "HttpClient.h"
#include "QuoteServices.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>

// The current quote of one symbol from the current-quote CSV service
// (GET {base}/d/quotes.csv?s=SYMBOL&f=sl1d1t1c1p2ohgbav&e=.csv). Setting Symbol performs the
// request; the properties then hold the answer's fields as text without their double quotes.
// A failed request throws HttpError and leaves every property but Symbol as it was; an answer
// with fewer than twelve fields resets them ("0.00" for Quote, "N/A" for the rest).
// Unless the first source is "classic", the same properties come from the chart service's answer
// (Bid and Ask are never in it: "N/A"); Tiingo's end-of-day prices hold no current quote.
class StockQuote
{
public:
    explicit StockQuote(const QuoteServices& services = QuoteServices::fromSettings());

    QString symbol() const { return m_fields[0]; }
    void setSymbol(const QString& symbol);

    QString quote() const { return m_fields[1]; }
    QString lastTradeDate() const { return m_fields[2]; }
    QString lastTradeTime() const { return m_fields[3]; }
    QString change() const { return m_fields[4]; }
    QString percentageChange() const { return m_fields[5]; }
    QString opening() const { return m_fields[6]; }
    QString dayHigh() const { return m_fields[7]; }
    QString dayLow() const { return m_fields[8]; }
    QString bid() const { return m_fields[9]; }
    QString ask() const { return m_fields[10]; }
    // Digit-grouped in the user's locale ("1,000,000"); QLocale().toDouble reads it back.
    QString volume() const { return m_fields[11]; }

    // Base address (scheme, host, optional port); the setting Services/CurrentQuoteUrl.
    QString baseUrl;

    bool useChart = false;
    QString chartUrl;
    HttpOptions http;
    // How a request is made: HttpGet unless the caller has its own.
    std::function<QString(const QUrl&, const HttpHeaders&)> fetch;

    // Why the last answer held no quote, None when it held one: NoRows for a symbol without a
    // current price, BadAnswer (or the chart service's own failure) for an unusable answer.
    FetchFailure failure;

    QUrl requestUrl(const QString& symbol) const;
    // Fills the properties from an answer line, as FetchQuote does after the request.
    void readAnswer(const QString& body);
    // Fills the properties from a chart answer for `symbol` (the history's own answer does:
    // no second request). `today` decides whether the day's figures are today's.
    void readChartAnswer(const QString& symbol, const QByteArray& json, const QDate& today);

    static int countSeparators(const QString& text, const QString& separator);
    static QString stripQuotes(const QString& text);

private:
    void fetchQuote();
    void resetQuote();

    QString m_fields[12];
};
