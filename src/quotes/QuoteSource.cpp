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

QString QuoteSource::get(const QUrl& url)
{
    return m_fetch ? m_fetch(url, requestHeaders())
                   : httpGet(url, m_services.http, requestHeaders(), requestProfile());
}

QuoteHistory QuoteSource::ask(const QUrl& url,
                              const std::function<bool(const QByteArray&, QuoteHistory&)>& parse)
{
    QuoteHistory h;
    try {
        const QString body = get(url);
        if (parse(body.toUtf8(), h))
            h.failure = {};
        else
            h.records.clear(), h.events = {};
        h.failure.host = h.failure.failed() ? url.host() : QString();
    } catch (const HttpError& e) {
        h = {};
        h.failure = FetchFailure::from(e);
        h.failure.host = url.host();
    }
    return h;
}
