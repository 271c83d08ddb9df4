#include "HttpClient.h"

#include "common/SettingsStore.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MaxRetries = 3;
constexpr int LongestRetryWaitSeconds = 120;

double delayScale = 1.0;

QNetworkAccessManager& manager()
{
    // One manager for the program (per thread: a manager belongs to the thread it was made in).
    thread_local QNetworkAccessManager m;
    return m;
}

QString shown(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

int scaled(qint64 ms)
{
    return int(std::clamp<double>(double(ms) * delayScale, 0.0, 24.0 * 3600 * 1000));
}

// When the next request to each host may start; requests book their slot in the order they are
// ready, so prefetching never jumps the queue of a paced host.
qint64 bookSlot(const QUrl& url)
{
    const double perSecond = Config::RequestsPerSecondPerHost();
    if (perSecond <= 0)
        return 0;
    thread_local QHash<QString, qint64> nextStart;
    const QString host = url.host() + u':' + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 interval = qint64(std::ceil(1000.0 / perSecond));
    qint64& next = nextStart[host];
    const qint64 start = std::max(now, next);
    // Up to a fifth of an interval more, so many clients do not fall into step.
    next = start + interval + QRandomGenerator::global()->bounded(interval / 5 + 1);
    return start - now;
}

} // namespace

QByteArray HttpUserAgent()
{
    return Config::HttpUserAgent();
}

void HttpRequest::setDelayScaleForTests(double scale)
{
    delayScale = scale;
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
    QDateTime when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    when.setTimeZone(QTimeZone::utc());
    return int(std::clamp<qint64>(now.secsTo(when), 0, 86400));
}

HttpRequest::HttpRequest(const QUrl& url, QObject* parent) : QObject(parent), m_url(url), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire before Retry-After is over
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        finish(0, QStringLiteral("Not an http or https address: %1").arg(shown(m_url)));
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
    m_timer->disconnect(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timer->disconnect(this);
        const qint64 wait = bookSlot(m_url);
        if (wait <= 0) {
            start();
            return;
        }
        connect(m_timer, &QTimer::timeout, this, &HttpRequest::start);
        m_timer->start(scaled(wait));
    });
    m_timer->start(scaled(delayMs));
}

void HttpRequest::start()
{
    m_timer->disconnect(this);
    m_retryPending = false;
    ++m_attempts;
    m_tooLarge = m_timedOut = false;

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpUserAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    const int timeoutMs = Config::HttpTimeoutSeconds() * 1000;
    request.setTransferTimeout(timeoutMs);

    const qint64 maxBytes = Config::HttpMaxAnswerBytes();
    m_reply = manager().get(request);
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::onReplyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this, maxBytes](qint64 received, qint64) {
        if (received > maxBytes && !m_tooLarge) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    // The transfer time-out only counts silence; this one bounds the whole attempt.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
    m_timer->start(timeoutMs);
}

void HttpRequest::onReplyFinished()
{
    m_timer->stop();
    m_timer->disconnect(this);
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();

    const QByteArray body = m_tooLarge || m_timedOut ? QByteArray() : reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();

    if (m_tooLarge) {
        finish(status, QStringLiteral("The answer is larger than %1 MiB (%2)")
                           .arg(Config::HttpMaxAnswerBytes() / (1024 * 1024))
                           .arg(shown(m_url)));
        return;
    }
    if (m_timedOut || error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        finish(0, QStringLiteral("No answer within %1 seconds (%2)").arg(Config::HttpTimeoutSeconds()).arg(shown(m_url)));
        return;
    }
    if (status == 429 || status == 503)
        m_refused = true;
    if ((status == 429 || status == 503) && m_attempts <= MaxRetries) {
        // The service is busy or asks us to slow down: wait as told, else 2, 4, 8 seconds.
        const int told = retryAfterSeconds(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        if (told <= LongestRetryWaitSeconds) {
            m_retryPending = true;
            schedule((told >= 0 ? told : 1 << m_attempts) * 1000);
            return;
        }
    }
    if (status >= 400) {
        finish(status, QStringLiteral("HTTP %1 %2 (%3)").arg(status).arg(reason, shown(m_url)).simplified());
        return;
    }
    if (error != QNetworkReply::NoError) {
        finish(status, QStringLiteral("%1 (%2)").arg(reply->errorString(), shown(m_url)));
        return;
    }
    finish(status, QString(), body);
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
    m_body = body;
    Q_EMIT finished();
}

QString HttpRequest::wait(const std::function<bool()>& stop)
{
    if (!m_finished) {
        QEventLoop loop;
        connect(this, &HttpRequest::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        if (stop) {
            connect(&poll, &QTimer::timeout, this, [&] {
                // A request on the wire finishes (it is bounded by the time-out); a wait for a
                // retry is given up.
                if (m_retryPending && stop())
                    finish(0, QStringLiteral("Cancelled (%1)").arg(shown(m_url)));
            });
            poll.start(100);
        }
        if (!m_finished)
            loop.exec();
    }
    if (!m_error.isEmpty())
        throw HttpError(m_error, m_status >= 400 ? m_status : 0);
    return QString::fromUtf8(m_body);
}

QString HttpGet(const QUrl& url)
{
    HttpRequest request(url);
    return request.wait();
}
