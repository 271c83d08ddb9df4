// SPDX-License-Identifier: GPL-3.0-or-later
#include "TiingoSource.h"

#include "TiingoQuotes.h"

QUrl TiingoSource::historyRequest(const QString& symbol, const QDate& first,
                                  const QDate& last) const
{
    return TiingoQuotes::requestUrl(baseUrl(), symbol, first, last);
}

HttpHeaders TiingoSource::requestHeaders() const
{
    return token().isEmpty() ? HttpHeaders{} : TiingoQuotes::requestHeaders(token());
}

QuoteHistory TiingoSource::askHistory(const QString& symbol, const QDate& first, const QDate& last)
{
    QuoteHistory h;
    if (token().isEmpty()) {
        h.failure.kind = FetchFailure::KeyRefused;
        h.failure.host = QUrl(baseUrl()).host();
        h.failure.message =
            QStringLiteral("no token is set (Services/%1)").arg(description().accountKey.key);
        return h;
    }
    h = ask(historyRequest(symbol, first, last), [&](const QByteArray& body, QuoteHistory& got) {
        return TiingoQuotes::parseAnswer(body, first, last, got.records, got.events, &got.failure);
    });
    if (h.failure.kind == FetchFailure::HttpStatus &&
        (h.failure.status == 401 || h.failure.status == 403)) {
        h.failure.kind = FetchFailure::KeyRefused;
        h.failure.message = QStringLiteral("the token was refused (%1)").arg(h.failure.message);
    }
    return h;
}

CurrentQuoteAnswer TiingoSource::currentQuote(const QString&, const QDate&)
{
    return {}; // end-of-day prices only
}
