#pragma once

#include <QString>
#include <QUrl>

#include <stdexcept>

// A failed request; what() is the text a user reads ("Connection refused (http://host/...)").
class HttpError : public std::runtime_error
{
public:
    explicit HttpError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}
    QString description() const { return m_description; }

private:
    QString m_description;
};

// A plain GET that returns the whole body as text (UTF-8). Waits in a local event loop, so
// windows stay responsive and their buttons (Cancel) keep working meanwhile. Throws HttpError
// for connection failures, time-outs (Network/TimeoutSeconds), answers with status >= 400 and
// answers larger than Network/MaxAnswerMiB. Follows redirects within http and https.
QString HttpGet(const QUrl& url);

// The User-Agent every request sends.
QByteArray HttpUserAgent();
