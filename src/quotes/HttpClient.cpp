#include "HttpClient.h"

#include "common/SettingsStore.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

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

} // namespace

QByteArray HttpUserAgent()
{
    return QByteArrayLiteral("Tarnwick/" TARNWICK_VERSION);
}

QString HttpGet(const QUrl& url)
{
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        throw HttpError(QStringLiteral("Not an http or https address: %1").arg(shown(url)));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpUserAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    const int timeoutMs = Config::HttpTimeoutSeconds() * 1000;
    request.setTransferTimeout(timeoutMs);

    const qint64 maxBytes = Config::HttpMaxAnswerBytes();
    QNetworkReply* reply = manager().get(request);
    QEventLoop loop;
    bool tooLarge = false;
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The transfer time-out only counts silence; this one bounds the whole request.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    overall.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    overall.stop();

    const QByteArray body = tooLarge || timedOut ? QByteArray() : reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    if (tooLarge)
        throw HttpError(QStringLiteral("The answer is larger than %1 MiB (%2)")
                            .arg(maxBytes / (1024 * 1024))
                            .arg(shown(url)));
    if (timedOut || error == QNetworkReply::TimeoutError ||
        error == QNetworkReply::OperationCanceledError)
        throw HttpError(QStringLiteral("No answer within %1 seconds (%2)")
                            .arg(timeoutMs / 1000)
                            .arg(shown(url)));
    if (status >= 400)
        throw HttpError(QStringLiteral("HTTP %1 %2 (%3)").arg(status).arg(reason, shown(url)).simplified());
    if (error != QNetworkReply::NoError)
        throw HttpError(QStringLiteral("%1 (%2)").arg(errorText, shown(url)));
    return QString::fromUtf8(body);
}
