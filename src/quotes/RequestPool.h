// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

// Answers asked for ahead of their turn: at most `inFlight` requests running at once, each
// taken once by its address. Whoever takes an answer that was never asked for ahead gets a
// fresh request, so a wrong guess costs a request, never a wrong answer.
class RequestPool
{
public:
    explicit RequestPool(int inFlight, const HttpOptions& options = {})
        : m_options(options), m_limit(std::max(1, inFlight))
    {
    }

    // Asked while take() waits for a retry; true abandons it (HttpError "Cancelled"). `abort` is
    // asked at any time and abandons even a request on the wire.
    void setStop(std::function<bool()> stop, std::function<bool()> abort = {})
    {
        m_stop = std::move(stop);
        m_abort = std::move(abort);
    }

    // Starts a request for `url` unless one is held already; false when the pool is full or a
    // held request was refused (429, 503) at some attempt.
    bool prefetch(const QUrl& url, const HttpHeaders& headers = {},
                  HttpProfile profile = HttpProfile::Plain);
    // The answer for `url` (the one asked for ahead, else a new request), waited for; throws
    // HttpError like HttpGet.
    QString take(const QUrl& url, const HttpHeaders& headers = {},
                 HttpProfile profile = HttpProfile::Plain);
    // Forgets every held request whose address is not in `wanted` (running ones are abandoned).
    void keepOnly(const QList<QUrl>& wanted);
    // Forgets the finished requests, so their addresses are asked again (after a pause).
    void dropFinished();

    int running() const;
    bool holds(const QUrl& url) const;
    // Requests of this pool that were refused (429, 503) at some attempt, whether or not a retry
    // then got through.
    int refusedCount() const { return m_refused; }

private:
    HttpOptions m_options;
    std::function<bool()> m_stop;
    std::function<bool()> m_abort;
    std::vector<std::unique_ptr<HttpRequest>> m_held;
    int m_limit;
    int m_refused = 0;
};
