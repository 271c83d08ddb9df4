// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

// The cookie and crumb the chart service may ask for, kept for one run. The service answers 401
// "Invalid Crumb" or "Invalid Cookie" to a client without them; then the cookie address is asked
// once (its answer sets the cookie, whatever its status), and the crumb address once with that
// cookie (its answer is the crumb, as text). Every later request sends the cookie and carries the
// crumb as its `crumb` parameter. Neither is ever shown, logged or stored.
class ChartSession
{
public:
    // The longest answer taken for a crumb; the service's are a dozen characters.
    static constexpr int MaxCrumbLength = 64;

    // Whether a refusal is the service asking for its cookie and crumb.
    static bool asksForCrumb(const HttpError& e);
    // Whether an answer can be a crumb: 1 to MaxCrumbLength printable ASCII characters without
    // spaces or markup (after trimming).
    static bool plausibleCrumb(const QByteArray& answer);

    // Whether the cookie and crumb were asked for in this run (whether or not that worked).
    bool opened() const { return m_opened; }
    // `url` with the crumb, once one is held.
    QUrl withCrumb(const QUrl& url) const;
    // The Cookie header, once a cookie is held.
    HttpHeaders cookieHeaders() const;

    // Asks for the cookie, then the crumb; throws HttpError with the reason when either fails,
    // now and on every later call: they are asked once a run.
    void open(const QUrl& cookieUrl, const QUrl& crumbUrl, const HttpOptions& options);

private:
    bool m_opened = false;
    std::optional<HttpError> m_failure;
    QByteArray m_cookie;
    QString m_crumb;
};
