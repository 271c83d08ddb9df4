// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/SettingsStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

class QNetworkReply;
class QTimer;

// What the HTTP layer is given: the settings a run read once.
using HttpOptions = NetworkSettings;

// Headers a request carries besides the usual ones (a service's token): never part of the
// address, so never in a message or a log that shows the address.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How a request presents itself on the wire: Qt's own handshake and headers, or a desktop
// browser's (BrowserProfile), for a service that turns away clients that do not look like one.
enum class HttpProfile
{
    Plain,
    Browser,
};

// A failed request; what() is the text a user reads ("Connection refused (http://host/...)").
// kind() says what went wrong, status() is the HTTP status of a refused answer (429, 404...; 0
// when there was none), message() the bare cause ("Connection refused") and host() whom it was
// asked of; answer() holds the start of a refused answer's body, for a caller that reads its
// reason.
class HttpError : public std::runtime_error
{
public:
    enum Kind
    {
        Unreachable, // no answer at all: refused, unknown host, connection lost, TLS failure
        TimedOut,
        TooLarge,
        Status,   // an answer with status >= 400
        Redirect, // a redirect that is not followed (another host, a downgrade, a loop)
        NotHttp,
        Cancelled,
    };

    explicit HttpError(const QString& description, int status = 0, Kind kind = Unreachable,
                       const QString& message = {}, const QString& host = {},
                       const QByteArray& answer = {})
        : std::runtime_error(description.toStdString()), m_description(description),
          m_status(status), m_kind(status >= 400 ? Status : kind),
          m_message(message.isEmpty() ? description : message), m_host(host), m_answer(answer)
    {
    }
    QString description() const { return m_description; }
    int status() const { return m_status; }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString host() const { return m_host; }
    QByteArray answer() const { return m_answer; }

private:
    QString m_description;
    int m_status;
    Kind m_kind;
    QString m_message;
    QString m_host;
    QByteArray m_answer;
};

// One GET, started when created and running in the event loop. Requests to one host start at
// most requestsPerSecondPerHost times a second (with a little jitter, in the order they were
// made). An answer 429 or 503 is asked again after its Retry-After (seconds or a date), else
// after 2, 4 and 8 seconds, at most three times; a Retry-After beyond two minutes is not waited
// for. Each attempt is bounded by the time-out, and the answer by maxAnswerBytes counted as the
// bytes arrive (chunked or not). Redirects are followed within the same host, or to https on
// the same domain, never to http from https; a request with headers of its own (a token) only
// within the same host and port; at most 10 of them, and never back to an address already asked.
// A request with the Browser profile keeps no cookies between requests: it sends those its
// headers hold, and cookies() tells what its answers set.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    explicit HttpRequest(const QUrl& url, const HttpOptions& options = {},
                         const HttpHeaders& headers = {}, HttpProfile profile = HttpProfile::Plain,
                         QObject* parent = nullptr);
    ~HttpRequest() override;

    QUrl url() const { return m_url; }
    bool isFinished() const { return m_finished; }
    int attempts() const { return m_attempts; }
    // The final answer's HTTP status (0 before it, or without an answer).
    int status() const { return m_status; }
    // Some attempt was refused with 429 or 503 (whether or not a retry then got through).
    bool refused() const { return m_refused; }
    // The cookies the answers of the last attempt set (its redirects' included), whether or not
    // it succeeded, each as "name=value".
    QList<QByteArray> cookies() const { return m_cookies; }

    // Waits (in a local event loop, so windows keep working) until the request is done and returns
    // the body as text (UTF-8), or throws HttpError. `stop`, when given, is asked every 50 ms
    // while a retry is waited for; true abandons the request (HttpError Cancelled). `abort` is
    // asked as often at any time; true abandons even a request on the wire.
    QString wait(const std::function<bool()>& stop = {}, const std::function<bool()>& abort = {});

    // The seconds a Retry-After value asks for (delta-seconds or an HTTP date); -1 when absent
    // or unreadable.
    static int retryAfterSeconds(const QByteArray& value, const QDateTime& now);

    // Whether a request to `from` may follow a redirect to `to`.
    static bool redirectAllowed(const QUrl& from, const QUrl& to);

    // Tests: scales every wait of pacing and retrying (1 = real seconds).
    static void setDelayScaleForTests(double scale);

    // When an attempt started and what it had to wait for, on Clock::monotonicMs(): the wait asked
    // (a retry's, scaled) counted from `readyMs`, and the host's pacing slot (0: not paced).
    struct Start
    {
        QUrl url;
        int attempt = 0;
        qint64 readyMs = 0;
        qint64 waitMs = 0;
        qint64 slotMs = 0;
        qint64 startedMs = 0;
    };
    // Tests: told of every attempt as it starts (empty: nobody).
    static void setStartObserverForTests(std::function<void(const Start&)> observer);

Q_SIGNALS:
    void finished();

private:
    void schedule(int delayMs);
    void start();
    void startAt(qint64 earliestMs);
    void send(const QUrl& url);
    // Why a redirect to `to` is not followed; "" when it is.
    QString redirectRefusal(const QUrl& to) const;
    void onReplyFinished();
    void fail(HttpError::Kind kind, const QString& message, int status = 0);
    void finish(int status, const QString& error, const QByteArray& body = {});

    QUrl m_url;
    HttpOptions m_options;
    HttpHeaders m_headers;
    HttpProfile m_profile;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_timer = nullptr;
    int m_attempts = 0;
    qint64 m_readyMs = 0, m_waitMs = 0, m_slotMs = 0; // see Start
    bool m_finished = false;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    bool m_retryPending = false;
    bool m_refused = false;
    QSet<QUrl> m_visited; // the addresses this attempt asked, the first one included
    int m_redirects = 0;  // followed in this attempt
    int m_status = 0;
    HttpError::Kind m_kind = HttpError::Unreachable;
    QString m_message;
    QString m_error;
    QByteArray m_body;
    QByteArray m_refusedAnswer; // the start of an answer with status >= 400
    QList<QByteArray> m_cookies;
};

// A plain GET through HttpRequest that returns the whole body as text (UTF-8). Throws HttpError
// for connection failures, time-outs, answers with status >= 400 (after the retries above),
// answers larger than the limit and redirects it does not follow.
QString httpGet(const QUrl& url, const HttpOptions& options, const HttpHeaders& headers = {},
                HttpProfile profile = HttpProfile::Plain);
