// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartSession.h"

namespace {

HttpError sessionError(const QString& message, const QUrl& url, const HttpError* cause = nullptr)
{
    const QString shown = url.toString(QUrl::RemoveUserInfo);
    return HttpError(QStringLiteral("%1 (%2)").arg(message, shown), cause ? cause->status() : 0,
                     cause ? cause->kind() : HttpError::NotHttp, message, url.host());
}

} // namespace

bool ChartSession::asksForCrumb(const HttpError& e)
{
    return e.status() == 401 &&
           (e.answer().contains("Invalid Crumb") || e.answer().contains("Invalid Cookie"));
}

bool ChartSession::plausibleCrumb(const QByteArray& answer)
{
    const QByteArray crumb = answer.trimmed();
    if (crumb.isEmpty() || crumb.size() > MaxCrumbLength)
        return false;
    for (const char c : crumb)
        if (c <= ' ' || c > '~' || c == '<' || c == '>' || c == '{' || c == '"')
            return false;
    return true;
}

QUrl ChartSession::withCrumb(const QUrl& url) const
{
    if (m_crumb.isEmpty())
        return url;
    QUrl with = url;
    const QString query = url.query(QUrl::FullyEncoded);
    with.setQuery((query.isEmpty() ? QString() : query + u'&') + QStringLiteral("crumb=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(m_crumb)),
                  QUrl::StrictMode);
    return with;
}

HttpHeaders ChartSession::cookieHeaders() const
{
    if (m_cookie.isEmpty())
        return {};
    return {{QByteArrayLiteral("Cookie"), m_cookie}};
}

void ChartSession::open(const QUrl& cookieUrl, const QUrl& crumbUrl, const HttpOptions& options)
{
    if (m_opened) {
        if (m_failure)
            throw *m_failure;
        return;
    }
    m_opened = true;
    try {
        // The cookie comes with the answer whatever its status (the service's cookie host
        // answers 404); only no answer at all is a failure.
        HttpRequest cookie(cookieUrl, options, {}, HttpProfile::Browser);
        try {
            cookie.wait();
        } catch (const HttpError& e) {
            if (e.kind() != HttpError::Status)
                throw sessionError(
                    QStringLiteral("the chart service's cookie could not be fetched: %1")
                        .arg(e.message()),
                    cookieUrl, &e);
        }
        const QList<QByteArray> pairs = cookie.cookies();
        if (pairs.isEmpty())
            throw sessionError(QStringLiteral("the chart service's cookie address set no cookie"),
                               cookieUrl);
        m_cookie = pairs.join("; ");

        QByteArray answer;
        try {
            answer = httpGet(crumbUrl, options, cookieHeaders(), HttpProfile::Browser).toUtf8();
        } catch (const HttpError& e) {
            throw sessionError(QStringLiteral("the chart service's crumb could not be fetched: %1")
                                   .arg(e.message()),
                               crumbUrl, &e);
        }
        if (!plausibleCrumb(answer))
            throw sessionError(
                answer.trimmed().isEmpty()
                    ? QStringLiteral("the chart service's crumb answer is empty")
                    : QStringLiteral("the chart service's crumb answer is not a crumb (%1)")
                          .arg(answer.trimmed().startsWith('<')
                                   ? QStringLiteral("a web page")
                                   : QStringLiteral("%1 characters of text")
                                         .arg(answer.trimmed().size())),
                crumbUrl);
        m_crumb = QString::fromLatin1(answer.trimmed());
    } catch (const HttpError& e) {
        m_cookie.clear();
        m_failure = e;
        throw;
    }
}
