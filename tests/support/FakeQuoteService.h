// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

// A small HTTP/1.1 quote service on 127.0.0.1 for tests: serves /table.csv and /d/quotes.csv
// from tables the test fills (or a handler of its own), can delay, drop or fail answers, and
// records every request line it got.
class FakeQuoteService : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/csv";
        int delayMs = 0;
        bool drop = false;     // close the connection without an answer
        QByteArray location;   // for redirects
        QByteArray retryAfter; // a Retry-After header, when not empty
        QByteArray setCookie;  // a Set-Cookie header, when not empty
        qint64 chunkedBytes =
            0; // > 0: instead of the body, this many bytes sent chunked (no length)
    };
    // Answers every request gets, whatever it asks, until cleared (None).
    enum class Fault
    {
        None,
        NotFound,
        ServerError,
        RateLimitedForever,
        Slow,
        ChunkedHuge,
        HtmlPage,
        GarbageJson
    };
    struct DailyRow
    {
        QDate date;
        double open, high, low, close;
        qint64 volume;
    };

    FakeQuoteService();
    ~FakeQuoteService() override;

    // http://127.0.0.1:PORT
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    // History answers: the rows of a symbol, served newest first between the requested dates.
    void setHistory(const QString& symbol, const QList<DailyRow>& rows);
    // Current quote: the line served for a symbol.
    void setQuote(const QString& symbol, const QByteArray& line);
    // Replaces the built-in routing; return a Response for any request.
    void setHandler(std::function<Response(const QString& path, const QUrlQuery& query)> handler);
    // Applied to every answer of the built-in routing.
    void setDelayMs(int ms) { m_delayMs = ms; }
    // Slow: the answer comes after `slowMs` (by default never, within a test); ChunkedHuge:
    // 200 MiB, chunked.
    void setFault(Fault fault, int slowMs = 600000)
    {
        m_fault = fault;
        m_slowMs = slowMs;
    }
    static Response faultResponse(Fault fault, int slowMs = 600000);

    // Request lines received ("GET /table.csv?s=... HTTP/1.1"), in order.
    QStringList requests() const { return m_requests; }
    // When each request arrived (ms since the epoch) and the User-Agent it sent, in the same order.
    QList<qint64> requestTimes() const { return m_requestTimes; }
    // The most requests that were in at once with their answers still held back (delayMs).
    int mostUnanswered() const { return m_mostUnanswered; }
    QList<QByteArray> userAgents() const { return m_userAgents; }
    // The whole head of each request (request line and headers), in the same order.
    QList<QByteArray> heads() const { return m_heads; }
    // The head of the request being answered: for handlers that look at its headers.
    QByteArray currentHead() const { return m_heads.value(m_heads.size() - 1); }
    // A header of a request head ("" when absent).
    static QByteArray header(const QByteArray& head, const QByteArray& name);
    void clearRequests()
    {
        m_requests.clear();
        m_requestTimes.clear();
        m_mostUnanswered = 0;
        m_userAgents.clear();
        m_heads.clear();
    }

    // The answer the service gives for rows, as the classic service wrote it.
    static QByteArray historyCsv(const QList<DailyRow>& rows, bool crlf = false,
                                 bool finalNewline = true);
    // Realistic rows for a symbol: trading days (no weekends) from first to last.
    static QList<DailyRow> generateDays(const QDate& first, const QDate& last,
                                        double start = 100.0);

private:
    Response route(const QString& path, const QUrlQuery& query) const;
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, QList<DailyRow>> m_history;
    QHash<QString, QByteArray> m_quotes;
    std::function<Response(const QString&, const QUrlQuery&)> m_handler;
    QStringList m_requests;
    QList<qint64> m_requestTimes;
    int m_unanswered = 0, m_mostUnanswered = 0;
    QList<QByteArray> m_userAgents;
    QList<QByteArray> m_heads;
    int m_delayMs = 0;
    Fault m_fault = Fault::None;
    int m_slowMs = 600000;
};
