// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeQuoteService.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

FakeQuoteService::FakeQuoteService()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeQuoteService: cannot listen on 127.0.0.1");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeQuoteService::~FakeQuoteService() = default;

QString FakeQuoteService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeQuoteService::setHistory(const QString& symbol, const QList<DailyRow>& rows)
{
    m_history.insert(symbol, rows);
}

void FakeQuoteService::setQuote(const QString& symbol, const QByteArray& line)
{
    m_quotes.insert(symbol, line);
}

void FakeQuoteService::setHandler(std::function<Response(const QString&, const QUrlQuery&)> handler)
{
    m_handler = std::move(handler);
}

QByteArray FakeQuoteService::historyCsv(const QList<DailyRow>& rows, bool crlf, bool finalNewline)
{
    const QByteArray eol = crlf ? "\r\n" : "\n";
    QByteArray out = "Date,Open,High,Low,Close,Volume,Adj Close";
    QList<DailyRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const DailyRow& a, const DailyRow& b) { return a.date > b.date; });
    for (const DailyRow& r : sorted) {
        out += eol;
        out += r.date.toString(Qt::ISODate).toLatin1() + ',' + QByteArray::number(r.open, 'g', 10) +
               ',' + QByteArray::number(r.high, 'g', 10) + ',' +
               QByteArray::number(r.low, 'g', 10) + ',' + QByteArray::number(r.close, 'g', 10) +
               ',' + QByteArray::number(r.volume) + ',' + QByteArray::number(r.close, 'g', 10);
    }
    if (finalNewline)
        out += eol;
    return out;
}

QList<FakeQuoteService::DailyRow> FakeQuoteService::generateDays(const QDate& first,
                                                                 const QDate& last, double start)
{
    QList<DailyRow> rows;
    double price = start;
    int n = 0;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        if (d.dayOfWeek() >= 6)
            continue;
        const double open = price;
        price = std::max(1.0, price + ((n * 7919) % 11 - 5) * 0.25);
        rows.append({d, open, std::max(open, price) + 0.5, std::min(open, price) - 0.5, price,
                     100000 + (n * 104729) % 900000});
        ++n;
    }
    return rows;
}

FakeQuoteService::Response FakeQuoteService::route(const QString& path,
                                                   const QUrlQuery& query) const
{
    Response r;
    r.delayMs = m_delayMs;
    const QString symbol = query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
    const QByteArray notFound = "<html><head><title>404 Not Found</title></head>"
                                "<body><h1>Not Found</h1><p>No such symbol.</p></body></html>\n";
    if (path == u"/table.csv") {
        auto it = m_history.constFind(symbol);
        if (it == m_history.constEnd()) {
            r.status = 404;
            r.body = notFound;
            r.contentType = "text/html";
            return r;
        }
        auto number = [&](const char* key) {
            return query.queryItemValue(QString::fromLatin1(key)).toInt();
        };
        const QDate first(number("c"), number("a") + 1, number("b"));
        const QDate last(number("f"), number("d") + 1, number("e"));
        QList<DailyRow> rows;
        for (const DailyRow& row : *it)
            if (row.date >= first && row.date <= last)
                rows.append(row);
        r.body = historyCsv(rows);
        return r;
    }
    if (path == u"/d/quotes.csv") {
        r.body = m_quotes.value(symbol,
                                "\"" + symbol.toLatin1() +
                                    "\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n");
        return r;
    }
    r.status = 404;
    r.body = notFound;
    r.contentType = "text/html";
    return r;
}

FakeQuoteService::Response FakeQuoteService::faultResponse(Fault fault, int slowMs)
{
    Response r;
    switch (fault) {
    case Fault::None:
        break;
    case Fault::NotFound:
        r.status = 404;
        r.contentType = "text/html";
        r.body = "<html><body><h1>Not Found</h1></body></html>\n";
        break;
    case Fault::ServerError:
        r.status = 500;
        r.contentType = "text/html";
        r.body = "<html><body><h1>Internal Server Error</h1></body></html>\n";
        break;
    case Fault::RateLimitedForever:
        r.status = 429;
        r.body = "Too Many Requests\n";
        break;
    case Fault::Slow:
        r.delayMs = slowMs;
        r.body = "Date,Open,High,Low,Close,Volume,Adj Close\n";
        break;
    case Fault::ChunkedHuge:
        r.chunkedBytes = 200LL * 1024 * 1024;
        break;
    case Fault::HtmlPage:
        r.contentType = "text/html";
        r.body = "<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head>"
                 "<body><p>Please accept the terms to continue.</p></body></html>\n";
        break;
    case Fault::GarbageJson:
        r.contentType = "application/json";
        r.body = "{\"chart\":{\"result\":[{\"meta\":{\"symbol\":\"X\"},\"timestamp\":[17043";
        break;
    }
    return r;
}

QByteArray FakeQuoteService::header(const QByteArray& head, const QByteArray& name)
{
    const QByteArray key = name.toLower() + ':';
    for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith(key))
            return line.mid(key.size()).trimmed();
    return {};
}

void FakeQuoteService::serve(QTcpSocket* socket)
{
    // Gather the request head; bodies are not expected (GET only).
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    m_requests.append(QString::fromLatin1(requestLine));
    m_requestTimes.append(QDateTime::currentMSecsSinceEpoch());
    m_userAgents.append(header(head, "User-Agent"));
    m_heads.append(head.left(head.indexOf("\r\n\r\n")));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QUrl target = QUrl::fromEncoded(parts.value(1));
    const QUrlQuery query(target);
    const Response r = m_fault != Fault::None ? faultResponse(m_fault, m_slowMs)
                       : m_handler            ? m_handler(target.path(), query)
                                              : route(target.path(), query);

    QTcpSocket* s = socket;
    auto answer = [s, r] {
        if (r.drop) {
            s->abort();
            return;
        }
        const QByteArray reason = r.status == 200   ? "OK"
                                  : r.status == 401 ? "Unauthorized"
                                  : r.status == 403 ? "Forbidden"
                                  : r.status == 404 ? "Not Found"
                                  : r.status == 429 ? "Too Many Requests"
                                  : r.status == 500 ? "Internal Server Error"
                                  : r.status == 503 ? "Service Unavailable"
                                                    : "Status";
        if (r.chunkedBytes > 0) {
            s->write("HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason +
                     "\r\nContent-Type: " + r.contentType +
                     "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
            // Made as it is sent: the service never holds the whole answer.
            auto left = std::make_shared<qint64>(r.chunkedBytes);
            auto more = [s, left] {
                static const QByteArray line = "2024-01-02,1,2,1,2,5,2\n";
                QByteArray piece;
                while (piece.size() < 64 * 1024)
                    piece += line;
                while (*left > 0 && s->bytesToWrite() < 1024 * 1024) {
                    const QByteArray chunk = piece.left(int(std::min<qint64>(*left, piece.size())));
                    s->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                    *left -= chunk.size();
                }
                if (*left == 0) {
                    *left = -1;
                    s->write("0\r\n\r\n");
                    s->disconnectFromHost();
                }
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
            return;
        }
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason + "\r\n" +
            "Content-Type: " + r.contentType + "\r\n" +
            "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n" +
            (r.location.isEmpty() ? QByteArray() : "Location: " + r.location + "\r\n") +
            (r.retryAfter.isEmpty() ? QByteArray() : "Retry-After: " + r.retryAfter + "\r\n") +
            (r.setCookie.isEmpty() ? QByteArray() : "Set-Cookie: " + r.setCookie + "\r\n") +
            "Connection: close\r\n\r\n" + r.body;
        s->write(out);
        s->disconnectFromHost();
    };
    if (r.delayMs > 0) {
        m_mostUnanswered = std::max(m_mostUnanswered, ++m_unanswered);
        QTimer::singleShot(r.delayMs, socket, [this, answer] {
            --m_unanswered;
            answer();
        });
    } else
        answer();
}
