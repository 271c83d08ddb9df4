// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartQuotes.h"
#include "FetchFailure.h"
#include "HttpClient.h"
#include "QuoteServices.h"
#include "QuoteSourceInfo.h"
#include "StockQuote.h"

#include "common/QuoteRecord.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One security's daily history as a source answered it: the records newest first, rows dated
// outside the range asked dropped; the splits and dividends it lists; why there are no records.
// A sound answer without a day in the range has no records and failure NoRows.
struct QuoteHistory
{
    QuoteRecordList records;
    ChartQuotes::Events events;
    FetchFailure failure;
};

// Every bar of one market day a source serves whole, by symbol in the chart service's form.
// failure NoRows: the answer holds no bars (the market was shut, or the day is not out yet).
struct MarketDay
{
    QDate date;
    QHash<QString, QuoteRecord> bars;
    FetchFailure failure;
};

// The current quote, when the source gave one; failure when its request failed (Cancelled when
// the run was stopped while it was asked), with the request's own account of it in
// `description` ("Connection refused (http://...)"). No quote and no failure: the source has
// none for the day in progress. Whether the answer held a price is the quote's own Failure.
struct CurrentQuoteAnswer
{
    std::optional<StockQuote> quote;
    FetchFailure failure;
    QString description;

    static CurrentQuoteAnswer failed(const HttpError& e);
};

// A request a source will make, for asking it ahead.
struct QuoteRequest
{
    QUrl url;
    HttpHeaders headers;
};

// A web service that serves daily quotes. Each source is its own class, listed in
// QuoteSourceList.h; the download engine asks them in the run's order and knows none by name.
// No exception leaves history() or currentQuote().
class QuoteSource
{
public:
    using Fetch = std::function<QString(const QUrl&, const HttpHeaders&)>;

    explicit QuoteSource(const QuoteServices& services) : m_services(services) {}
    virtual ~QuoteSource() = default;
    QuoteSource(const QuoteSource&) = delete;
    QuoteSource& operator=(const QuoteSource&) = delete;

    virtual const QuoteSourceInfo& info() const = 0;
    QString name() const { return info().name; }

    // The history of `symbol` (in the chart service's form) from `first` to `last`; without a
    // valid range, BadAnswer and no request.
    QuoteHistory history(const QString& symbol, const QDate& first, const QDate& last);
    // Today's quote of `symbol`. After history() of the same symbol a source may read it from
    // that answer; a source asked for a quote alone makes a request of its own.
    virtual CurrentQuoteAnswer currentQuote(const QString& symbol, const QDate& today) = 0;
    // The request history() makes first, and the one currentQuote() makes after it when it
    // makes one.
    virtual QUrl historyRequest(const QString& symbol, const QDate& first,
                                const QDate& last) const = 0;
    virtual std::optional<QUrl> quoteRequest(const QString& symbol) const;
    // Whether the source asks for `symbol` at all: one that serves only some markets answers
    // the others' securities NotFound (unserved) without a request.
    virtual bool serves(const QString& symbol) const;
    // The headers every request of this source goes with, and how it presents itself.
    virtual HttpHeaders requestHeaders() const { return {}; }
    virtual HttpProfile requestProfile() const { return HttpProfile::Plain; }

    // Whole market days, for a source whose description says it serves them: whether a
    // security's bars are among them, the request for one day, and that day's bars (without
    // such a source, BadAnswer and no request).
    virtual bool servesMarketDayOf(const QString& symbol) const;
    virtual std::optional<QUrl> marketDayRequest(const QDate& day) const;
    virtual MarketDay marketDay(const QDate& day);

    // How requests are made: httpGet unless the caller keeps its own (the download's pool), with
    // this source's headers and profile.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    const Fetch& fetch() const { return m_fetch; }

protected:
    // One request with this source's headers and profile, through fetch(); throws HttpError.
    virtual QString send(const QUrl& url);
    // history() for a valid range.
    virtual QuoteHistory askHistory(const QString& symbol, const QDate& first,
                                    const QDate& last) = 0;
    // The answer to one request, read by `parse`; HTTP failures become the history's failure,
    // whose host is the one asked.
    QuoteHistory ask(const QUrl& url,
                     const std::function<bool(const QByteArray&, QuoteHistory&)>& parse);
    // The body of one request, or the failure of it (host set to the one asked).
    std::optional<QByteArray> get(const QUrl& url, FetchFailure& failure);
    QString setting(const QString& key) const { return m_services.setting(key); }
    const QuoteServices& services() const { return m_services; }

private:
    QuoteServices m_services;
    Fetch m_fetch;
};
