// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartSource.h"

QStringList ChartSource::bases() const
{
    const QString setting = this->setting(description().addresses.first().key);
    QStringList list = ChartQuotes::bases(setting);
    const qsizetype at = list.indexOf(m_lastBase);
    if (at > 0)
        list.move(at, 0);
    return list.isEmpty() ? QStringList{setting} : list;
}

QUrl ChartSource::historyRequest(const QString& symbol, const QDate& first, const QDate& last) const
{
    return m_session.withCrumb(ChartQuotes::requestUrl(bases().first(), symbol, first, last));
}

void ChartSource::openSession()
{
    const auto& a = description().addresses;
    m_session.open(QUrl(setting(a.at(1).key)), QUrl(setting(a.at(2).key)), services().http);
}

QString ChartSource::send(const QUrl& url)
{
    // The crumb refused after the run fetched it: asked once, not again.
    auto refused = [&](const HttpError& e) {
        const QString why = e.answer().contains("Invalid Cookie") ? QStringLiteral("Invalid Cookie")
                                                                  : QStringLiteral("Invalid Crumb");
        const QString message =
            QStringLiteral("the chart service asked for a crumb and refused the one it gave "
                           "(HTTP 401 %1)")
                .arg(why);
        return HttpError(QStringLiteral("%1 (%2)").arg(message, url.toString(QUrl::RemoveUserInfo)),
                         e.status(), HttpError::Status, message, url.host());
    };
    try {
        return QuoteSource::send(m_session.withCrumb(url));
    } catch (const HttpError& e) {
        if (!ChartSession::asksForCrumb(e))
            throw;
        if (m_session.opened()) {
            openSession(); // throws why the run has no crumb, if it has none
            throw refused(e);
        }
    }
    openSession();
    try {
        return QuoteSource::send(m_session.withCrumb(url));
    } catch (const HttpError& e) {
        if (ChartSession::asksForCrumb(e))
            throw refused(e);
        throw;
    }
}

QuoteHistory ChartSource::askHistory(const QString& symbol, const QDate& first, const QDate& last)
{
    m_asked = symbol;
    m_answer.clear();
    QuoteHistory h;
    FetchFailure firstFailure;
    for (const QString& base : bases()) {
        QByteArray answer;
        h = ask(ChartQuotes::requestUrl(base, symbol, first, last),
                [&](const QByteArray& body, QuoteHistory& got) {
                    answer = body;
                    if (!ChartQuotes::parseAnswer(body, first, last, got.records, &got.failure))
                        return false;
                    got.events = ChartQuotes::parseEvents(body);
                    return true;
                });
        if (!h.failure.failed()) {
            m_lastBase = base;
            m_answer = answer;
            return h;
        }
        // A sound answer without a day in the range still holds today's quote. An unusable one
        // gives nothing, today's quote included.
        if (h.failure.kind == FetchFailure::NoRows)
            m_answer = answer;
        if (!firstFailure.failed())
            firstFailure = h.failure;
        if (!h.failure.worthAnotherSource() || h.failure.kind == FetchFailure::Cancelled)
            break;
    }
    // Every host failed: the first one's reason is the one the user needs.
    if (h.failure.worthAnotherSource())
        h.failure = firstFailure;
    return h;
}

CurrentQuoteAnswer ChartSource::currentQuote(const QString& symbol, const QDate& today)
{
    CurrentQuoteAnswer a;
    StockQuote quote(services());
    if (symbol != m_asked) {
        quote.useChart = true;
        quote.fetch = [this](const QUrl& url, const HttpHeaders&) { return send(url); };
        try {
            quote.setSymbol(symbol);
        } catch (const HttpError& e) {
            return CurrentQuoteAnswer::failed(e);
        }
        a.quote = quote;
        return a;
    }
    if (m_answer.isEmpty())
        return a;
    quote.readChartAnswer(symbol, m_answer, today);
    a.quote = quote;
    return a;
}
