#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

class QNetworkReply;
class QTimer;

// A failed request; what() is the text a user reads ("Connection refused (http://host/...)").
// status() is the HTTP status of an answer that was refused (429, 404...), 0 when there was none.
class HttpError : public std::runtime_error
{
public:
    explicit HttpError(const QString& description, int status = 0)
        : std::runtime_error(description.toStdString()), m_description(description), m_status(status)
    {}
    QString description() const { return m_description; }
    int status() const { return m_status; }

private:
    QString m_description;
    int m_status;
};

// One GET, started when created and running in the event loop. Requests to one host start at
// most Network/RequestsPerSecondPerHost times a second (with a little jitter, in the order they
// were made). An answer 429 or 503 is asked again after its Retry-After (seconds or a date), else
// after 2, 4 and 8 seconds, at most three times; a Retry-After beyond two minutes is not waited
// for. Each attempt is bounded by Network/TimeoutSeconds and Network/MaxAnswerMiB.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    explicit HttpRequest(const QUrl& url, QObject* parent = nullptr);
    ~HttpRequest() override;

    QUrl url() const { return m_url; }
    bool isFinished() const { return m_finished; }
    int attempts() const { return m_attempts; }
    // The final answer's HTTP status (0 before it, or without an answer).
    int status() const { return m_status; }
    // Some attempt was refused with 429 or 503 (whether or not a retry then got through).
    bool refused() const { return m_refused; }

    // Waits (in a local event loop, so windows keep working) until the request is done and returns
    // the body as text (UTF-8), or throws HttpError. `stop`, when given, is asked every 100 ms
    // while a retry is waited for; true abandons the request with HttpError "Cancelled".
    QString wait(const std::function<bool()>& stop = {});

    // The seconds a Retry-After value asks for (delta-seconds or an HTTP date); -1 when absent
    // or unreadable.
    static int retryAfterSeconds(const QByteArray& value, const QDateTime& now);

    // Tests: scales every wait of pacing and retrying (1 = real seconds).
    static void setDelayScaleForTests(double scale);

Q_SIGNALS:
    void finished();

private:
    void schedule(int delayMs);
    void start();
    void onReplyFinished();
    void finish(int status, const QString& error, const QByteArray& body = {});

    QUrl m_url;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_timer = nullptr;
    int m_attempts = 0;
    bool m_finished = false;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    bool m_retryPending = false;
    bool m_refused = false;
    int m_status = 0;
    QString m_error;
    QByteArray m_body;
};

// A plain GET through HttpRequest that returns the whole body as text (UTF-8). Throws HttpError
// for connection failures, time-outs, answers with status >= 400 (after the retries above) and
// answers larger than Network/MaxAnswerMiB. Follows redirects within http and https.
QString HttpGet(const QUrl& url);

// The User-Agent every request sends (Network/UserAgent).
QByteArray HttpUserAgent();
