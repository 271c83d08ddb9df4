// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpClient.h"

#include "BrowserProfile.h"

#include "common/Clock.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MaxRetries = 3;
constexpr int MaxRedirects = 10;
constexpr int LongestRetryWaitSeconds = 120;
// How much of an answer Qt may hold before we have taken it: the size limit is checked as it
// grows, so a huge answer never sits in memory whole.
constexpr qint64 ReadBufferBytes = 1024 * 1024;
// How much of a refused answer is kept for its reason.
constexpr qsizetype RefusedAnswerBytes = 4096;

QNetworkAccessManager& manager()
{
    // One manager for the program: every request is made on the main thread, where the manager
    // lives. Not thread_local: this code also runs in a module that is loaded at run time, and
    // the leak checker of the sanitizer build can crash reading such a module's thread storage.
    static QNetworkAccessManager m;
    return m;
}

QString shown(const QUrl& url)
{
    // A crumb is a secret of the session like a token: it is never shown.
    QUrl u = url;
    QUrlQuery query(u);
    if (query.hasQueryItem(QStringLiteral("crumb"))) {
        query.removeAllQueryItems(QStringLiteral("crumb"));
        u.setQuery(query);
    }
    return u.toString(QUrl::RemoveUserInfo);
}

// When the next request to each host may start; requests book their slot in the order they are
// ready, so prefetching never jumps the queue of a paced host. Returns the slot on
// Clock::monotonicMs(), 0 when the host is not paced.
qint64 bookSlot(const QUrl& url, double perSecond)
{
    if (perSecond <= 0)
        return 0;
    static QHash<QString, qint64> nextStart; // the main thread's, as the manager
    const QString host =
        url.host() + u':' + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
    const qint64 now = Clock::monotonicMs();
    const qint64 interval = qint64(std::ceil(1000.0 / perSecond * Clock::timeScale()));
    qint64& next = nextStart[host];
    const qint64 start = std::max(now, next);
    // Up to a fifth of an interval more, so many clients do not fall into step.
    next = start + interval + QRandomGenerator::global()->bounded(interval / 5 + 1);
    return start;
}

std::function<void(const HttpRequest::Start&)>& startObserver()
{
    static std::function<void(const HttpRequest::Start&)> observer;
    return observer;
}

// The domain a host belongs to: the host without its first label, when at least two remain.
QString domainOf(const QString& host)
{
    const QStringList labels = host.toLower().split(u'.');
    return labels.size() > 2 ? labels.mid(1).join(u'.') : labels.join(u'.');
}

QString secondsText(int ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'g', 3);
}

} // namespace

void HttpRequest::setDelayScaleForTests(double scale)
{
    Clock::setTimeScaleForTests(scale);
}

void HttpRequest::setStartObserverForTests(std::function<void(const Start&)> observer)
{
    startObserver() = std::move(observer);
}

bool HttpRequest::redirectAllowed(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && from.scheme().toLower() == u"http"))
        return false; // never away from https, never to anything but http(s)
    const QString fromHost = from.host().toLower();
    const QString toHost = to.host().toLower();
    if (fromHost == toHost)
        return true;
    if (scheme != u"https" || !QHostAddress(fromHost).isNull() || !QHostAddress(toHost).isNull())
        return false;
    const QString domain = domainOf(fromHost);
    return toHost == domain || toHost.endsWith(u'.' + domain);
}

int HttpRequest::retryAfterSeconds(const QByteArray& value, const QDateTime& now)
{
    const QString text = QString::fromLatin1(value).trimmed();
    if (text.isEmpty())
        return -1;
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? -1 : int(std::min<qint64>(seconds, 86400));
    QDateTime when =
        QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    when.setTimeZone(QTimeZone::utc());
    return int(std::clamp<qint64>(now.secsTo(when), 0, 86400));
}

HttpRequest::HttpRequest(const QUrl& url, const HttpOptions& options, const HttpHeaders& headers,
                         HttpProfile profile, QObject* parent)
    : QObject(parent), m_url(url), m_options(options), m_headers(headers), m_profile(profile),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire before Retry-After is over
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        fail(HttpError::NotHttp,
             QStringLiteral("Not an http or https address: %1").arg(shown(m_url)));
        return;
    }
    schedule(0);
}

HttpRequest::~HttpRequest()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HttpRequest::schedule(int delayMs)
{
    // First the wait asked for (a retry's), then the host's pacing slot, then the request.
    m_readyMs = Clock::monotonicMs();
    m_waitMs = Clock::scaledMs(delayMs);
    m_slotMs = 0;
    m_timer->disconnect(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_slotMs = bookSlot(m_url, m_options.requestsPerSecondPerHost);
        startAt(m_slotMs);
    });
    m_timer->start(int(m_waitMs));
}

void HttpRequest::startAt(qint64 earliestMs)
{
    // A timer may fire a little early against this clock; then it waits the rest, so no attempt
    // starts before its wait is over or before its slot.
    m_timer->disconnect(this);
    const qint64 left = std::max(earliestMs, m_readyMs + m_waitMs) - Clock::monotonicMs();
    if (left <= 0) {
        start();
        return;
    }
    connect(m_timer, &QTimer::timeout, this, [this, earliestMs] { startAt(earliestMs); });
    m_timer->start(int(left));
}

void HttpRequest::start()
{
    m_timer->disconnect(this);
    m_retryPending = false;
    ++m_attempts;
    if (const auto& observer = startObserver())
        observer({m_url, m_attempts, m_readyMs, m_waitMs, m_slotMs, Clock::monotonicMs()});
    m_tooLarge = m_timedOut = false;
    m_visited = {m_url.adjusted(QUrl::NormalizePathSegments)};
    m_redirects = 0;
    m_cookies.clear();
    send(m_url);
    // The transfer time-out only counts silence; this one bounds the whole attempt, its
    // redirects included.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
    m_timer->start(std::max(1, m_options.timeoutMs));
}

void HttpRequest::send(const QUrl& url)
{
    m_body.clear();
    QNetworkRequest request(url);
    if (m_profile == HttpProfile::Browser) {
        BrowserProfile::apply(request, m_options.userAgent);
        // Cookies are the caller's to keep: those of one run never go to another.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    } else {
        request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    }
    for (const auto& [name, value] : m_headers)
        request.setRawHeader(name, value);
    // Redirects are followed here, one request each: Qt's own following loses the answer of a
    // server that closes the connection after each redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(std::max(1, m_options.timeoutMs));

    const qint64 maxBytes = m_options.maxAnswerBytes;
    m_reply = manager().get(request);
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::onReplyFinished);
    auto tooLarge = [this] {
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort();
    };
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, maxBytes, tooLarge] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes && !m_tooLarge)
            tooLarge(); // said so before it is sent
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this, maxBytes, tooLarge] {
        if (m_tooLarge)
            return;
        // Taken as it comes: the limit counts every byte, whether or not a length was announced,
        // and is checked before the bytes are kept.
        if (m_body.size() + m_reply->bytesAvailable() > maxBytes) {
            tooLarge();
            return;
        }
        m_body += m_reply->readAll();
    });
}

QString HttpRequest::redirectRefusal(const QUrl& to) const
{
    // A request with a token follows no redirect to another host or port: the token goes with
    // the headers.
    auto port = [](const QUrl& u) { return u.port(u.scheme() == u"https" ? 443 : 80); };
    const bool sameOrigin =
        to.host().compare(m_url.host(), Qt::CaseInsensitive) == 0 && port(to) == port(m_url);
    if (!redirectAllowed(m_url, to) || (!m_headers.isEmpty() && !sameOrigin))
        return QStringLiteral("Redirected to %1, which is not followed").arg(shown(to));
    if (m_visited.contains(to.adjusted(QUrl::NormalizePathSegments)))
        return QStringLiteral("Redirected in a loop, back to %1").arg(shown(to));
    if (m_redirects >= MaxRedirects)
        return QStringLiteral("Redirected more than %1 times (the last to %2)")
            .arg(MaxRedirects)
            .arg(shown(to));
    return {};
}

void HttpRequest::onReplyFinished()
{
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();

    if (!m_tooLarge && !m_timedOut && reply->isOpen())
        m_body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    for (const QNetworkCookie& cookie :
         reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>())
        m_cookies << cookie.name() + '=' + cookie.value();

    if (!m_tooLarge && !m_timedOut && status >= 300 && status < 400) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isValid() || target.isEmpty()) {
            fail(HttpError::Redirect,
                 QStringLiteral("HTTP %1 %2 without an address to go to")
                     .arg(status)
                     .arg(reason)
                     .simplified(),
                 status);
            return;
        }
        const QUrl to = reply->url().resolved(target);
        const QString refused = redirectRefusal(to);
        if (!refused.isEmpty()) {
            fail(HttpError::Redirect, refused, status);
            return;
        }
        m_visited.insert(to.adjusted(QUrl::NormalizePathSegments));
        ++m_redirects;
        send(to);
        return;
    }
    m_timer->stop();
    m_timer->disconnect(this);

    if (m_tooLarge) {
        fail(HttpError::TooLarge,
             QStringLiteral("The answer is larger than %1 MiB")
                 .arg(double(m_options.maxAnswerBytes) / (1024 * 1024), 0, 'g', 4));
        return;
    }
    if (m_timedOut || error == QNetworkReply::TimeoutError ||
        error == QNetworkReply::OperationCanceledError) {
        fail(HttpError::TimedOut,
             QStringLiteral("No answer within %1 seconds").arg(secondsText(m_options.timeoutMs)));
        return;
    }
    if (status == 429 || status == 503)
        m_refused = true;
    if ((status == 429 || status == 503) && m_attempts <= MaxRetries) {
        // The service is busy or asks us to slow down: wait as told, else 2, 4, 8 seconds.
        const int told =
            retryAfterSeconds(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        if (told <= LongestRetryWaitSeconds) {
            m_retryPending = true;
            schedule((told >= 0 ? told : 1 << m_attempts) * 1000);
            return;
        }
    }
    if (status >= 400) {
        m_refusedAnswer = m_body.left(RefusedAnswerBytes);
        fail(HttpError::Status, QStringLiteral("HTTP %1 %2").arg(status).arg(reason).simplified(),
             status);
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(HttpError::Unreachable, reply->errorString(), status);
        return;
    }
    finish(status, QString(), m_body);
}

void HttpRequest::fail(HttpError::Kind kind, const QString& message, int status)
{
    m_kind = kind;
    m_message = message;
    finish(status, kind == HttpError::NotHttp
                       ? message
                       : QStringLiteral("%1 (%2)").arg(message, shown(m_url)));
}

void HttpRequest::finish(int status, const QString& error, const QByteArray& body)
{
    if (m_finished)
        return;
    m_timer->stop();
    m_timer->disconnect(this);
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        std::exchange(m_reply, nullptr)->deleteLater();
    }
    m_finished = true;
    m_status = status;
    m_error = error;
    m_body = error.isEmpty() ? body : QByteArray();
    Q_EMIT finished();
}

QString HttpRequest::wait(const std::function<bool()>& stop, const std::function<bool()>& abort)
{
    if (!m_finished) {
        QEventLoop loop;
        connect(this, &HttpRequest::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        if (stop || abort) {
            connect(&poll, &QTimer::timeout, this, [&] {
                // A request on the wire finishes (it is bounded by the time-out) unless the run
                // is being abandoned; a wait for a retry is given up.
                if ((abort && abort()) || (m_retryPending && stop && stop()))
                    fail(HttpError::Cancelled, QStringLiteral("Cancelled"));
            });
            poll.start(50);
        }
        if (!m_finished)
            loop.exec();
    }
    if (!m_error.isEmpty())
        throw HttpError(m_error, m_status >= 400 ? m_status : 0, m_kind, m_message, m_url.host(),
                        m_refusedAnswer);
    return QString::fromUtf8(m_body);
}

QString httpGet(const QUrl& url, const HttpOptions& options, const HttpHeaders& headers,
                HttpProfile profile)
{
    HttpRequest request(url, options, headers, profile);
    return request.wait();
}
