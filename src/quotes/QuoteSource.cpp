// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteSource.h"

#include "QuoteSourceList.h"
#include "QuoteSources.h"

namespace {

template <class... Source>
std::unique_ptr<QuoteSource> make(QuoteSourceTypes<Source...>, const QString& name,
                                  const QuoteServices& services)
{
    std::unique_ptr<QuoteSource> made;
    ((made = !made && Source::description().name == name
                 ? std::unique_ptr<QuoteSource>(std::make_unique<Source>(services))
                 : std::move(made)),
     ...);
    return made;
}

} // namespace

std::unique_ptr<QuoteSource> QuoteSources::create(const QString& name,
                                                  const QuoteServices& services)
{
    return make(RegisteredQuoteSources{}, name, services);
}

CurrentQuoteAnswer CurrentQuoteAnswer::failed(const HttpError& e)
{
    return {std::nullopt, FetchFailure::from(e), e.description()};
}

QuoteHistory QuoteSource::history(const QString& symbol, const QDate& first, const QDate& last)
{
    if (first.isValid() && last.isValid())
        return askHistory(symbol, first, last);
    QuoteHistory h;
    h.failure.kind = FetchFailure::BadAnswer;
    h.failure.message = QStringLiteral("no valid range of days");
    return h;
}

std::optional<QUrl> QuoteSource::quoteRequest(const QString&) const
{
    return std::nullopt;
}

QString QuoteSource::send(const QUrl& url)
{
    return m_fetch ? m_fetch(url, requestHeaders())
                   : httpGet(url, m_services.http, requestHeaders(), requestProfile());
}

bool QuoteSource::serves(const QString&) const
{
    return true;
}

bool QuoteSource::servesMarketDayOf(const QString&) const
{
    return false;
}

std::optional<QUrl> QuoteSource::marketDayRequest(const QDate&) const
{
    return std::nullopt;
}

MarketDay QuoteSource::marketDay(const QDate& day)
{
    MarketDay d;
    d.date = day;
    d.failure.kind = FetchFailure::BadAnswer;
    d.failure.message = QStringLiteral("%1 does not serve whole market days").arg(name());
    return d;
}

std::optional<QByteArray> QuoteSource::get(const QUrl& url, FetchFailure& failure)
{
    try {
        const QString body = send(url);
        failure = {};
        return body.toUtf8();
    } catch (const HttpError& e) {
        failure = FetchFailure::from(e);
        failure.host = url.host();
        return std::nullopt;
    }
}

QuoteHistory QuoteSource::ask(const QUrl& url,
                              const std::function<bool(const QByteArray&, QuoteHistory&)>& parse)
{
    QuoteHistory h;
    const std::optional<QByteArray> body = get(url, h.failure);
    if (!body)
        return h;
    if (parse(*body, h))
        h.failure = {};
    else
        h.records.clear(), h.events = {};
    h.failure.host = h.failure.failed() ? url.host() : QString();
    return h;
}
