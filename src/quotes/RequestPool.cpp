// SPDX-License-Identifier: GPL-3.0-or-later
#include "RequestPool.h"

#include <algorithm>

int RequestPool::running() const
{
    return int(std::count_if(m_held.begin(), m_held.end(),
                             [](const auto& r) { return !r->isFinished(); }));
}

bool RequestPool::holds(const QUrl& url) const
{
    return std::any_of(m_held.begin(), m_held.end(),
                       [&](const auto& r) { return r->url() == url; });
}

bool RequestPool::prefetch(const QUrl& url, const HttpHeaders& headers, HttpProfile profile)
{
    if (holds(url))
        return true;
    if (running() >= m_limit)
        return false;
    // A service that refuses is not asked ahead.
    if (std::any_of(m_held.begin(), m_held.end(), [](const auto& r) { return r->refused(); }))
        return false;
    m_held.push_back(std::make_unique<HttpRequest>(url, m_options, headers, profile));
    return true;
}

QString RequestPool::take(const QUrl& url, const HttpHeaders& headers, HttpProfile profile)
{
    std::unique_ptr<HttpRequest> request;
    const auto it =
        std::find_if(m_held.begin(), m_held.end(), [&](const auto& r) { return r->url() == url; });
    if (it != m_held.end()) {
        request = std::move(*it);
        m_held.erase(it);
    } else {
        request = std::make_unique<HttpRequest>(url, m_options, headers, profile);
    }
    // Counted once the request is done, whichever way it ends.
    struct CountRefusal
    {
        HttpRequest& request;
        int& count;
        ~CountRefusal() { count += request.refused() ? 1 : 0; }
    } counted{*request, m_refused};
    return request->wait(m_stop, m_abort);
}

void RequestPool::keepOnly(const QList<QUrl>& wanted)
{
    std::erase_if(m_held, [&](const auto& r) { return !wanted.contains(r->url()); });
}

void RequestPool::dropFinished()
{
    std::erase_if(m_held, [](const auto& r) { return r->isFinished(); });
}
