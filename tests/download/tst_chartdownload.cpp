// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads from a chart-shaped service: exchange calendars, nulls, refusals, pacing, prefetching.
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "download/DownloadSelection.h"
#include "quotes/HttpClient.h"
#include "store/MetaStockReader.h"
#include "support/FakeChartService.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "support/WindowRun.h"

#include <QDir>
#include <QTest>
#include <QTimeZone>

using Row = FakeQuoteService::DailyRow;

namespace {

struct ProgressLog : DownloadProgress
{
    QStringList events;
    QStringList waits;
    bool cancelWhenWaiting = false;
    std::function<bool()> cancelWhen;
    QStringList* trace = nullptr; // the waits, in order with the requests' starts
    bool stop = false;
    void securityStarting(int i, int n, const QString& symbol, int c, int u, int d) override
    {
        events << QStringLiteral("start %1/%2 %3 [%4 %5 %6]")
                      .arg(i)
                      .arg(n)
                      .arg(symbol)
                      .arg(c)
                      .arg(u)
                      .arg(d);
    }
    void downloading(const QString& symbol) override { events << "downloading " + symbol; }
    void records(int value, int maximum) override
    {
        events << QStringLiteral("records %1/%2").arg(value).arg(maximum);
    }
    void caption(const QString& t) override { events << "caption " + t; }
    void status(const QString& t) override { events << "status " + t; }
    void waiting(const QString& t) override
    {
        waits << t;
        if (trace)
            *trace << "wait " + t;
        stop = stop || (cancelWhenWaiting && !t.isEmpty());
    }
    bool cancelRequested() override { return stop || (cancelWhen && cancelWhen()); }
};

// Every attempt's start, as the HTTP layer reports it, while it lives.
struct Starts
{
    QList<HttpRequest::Start> list;
    QStringList* trace = nullptr;
    Starts()
    {
        HttpRequest::setStartObserverForTests([this](const HttpRequest::Start& s) {
            list << s;
            if (trace)
                *trace << "start " + s.url.path();
        });
    }
    ~Starts() { HttpRequest::setStartObserverForTests({}); }
};

struct Stored
{
    QList<qint32> dates;
    QList<double> closes;
    QList<double> volumes;
};

Stored stored(const QString& dir, const QString& symbol)
{
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    Stored s;
    while (r.MoreRecords() > 0) {
        r.NextRecord();
        s.dates << r.RecordDate();
        s.closes << r.RecordClose();
        s.volumes << r.RecordVolume();
    }
    return s;
}

// Every security of a folder, as the download window lists and ticks them.
QList<RunItem> selectFolder(const QString& dir, const QDate& today)
{
    SelectionRows rows = listFolderRows(dir, today);
    for (SelectionRow& r : rows)
        r.checked = true;
    return buildDownloadList(rows, today);
}

} // namespace

class TestChartDownload : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeChartService> m_service;
    // Wednesday 10 January 2024.
    const QDate m_today{2024, 1, 10};
    QList<Row> m_days;

    // What the download window chose for the next run.
    DownloadRun m_selection;
    RunResult m_result;

    void run(ProgressLog& log, int threads = 1)
    {
        m_result = runAsTheWindow(log, m_selection, chartSource(), threads);
    }
    QuoteSourceOptions chartSource() const
    {
        QuoteSourceOptions sources;
        sources.source = "chart";
        sources.addresses["ChartQuoteUrl"] = m_service->baseUrl();
        return sources;
    }
    QStringList results() const { return resultTexts(m_result); }
    FakeChartService::Security security(const char* zone = "America/New_York",
                                        QTime opening = {9, 30}) const
    {
        FakeChartService::Security s;
        s.timeZone = QString::fromLatin1(zone);
        s.opening = opening;
        s.bars = FakeChartService::barsFrom(m_days);
        return s;
    }
    // R1, R2 and R3 refused with 429 on every try, then `others` served; all of them selected.
    QString refusingFolder(const QStringList& others)
    {
        const QString dir = m_home->file("data");
        for (const QString& s : QStringList{"R1", "R2", "R3"} + others) {
            addSecurity(dir, s, m_days.mid(0, 5));
            m_service->setSecurity(s, security());
            if (s.startsWith('R'))
                m_service->refuse(s, 4);
        }
        m_selection.items = selectFolder(dir, m_today);
        return dir;
    }
    void setPerSecond(const char* value)
    {
        SettingsStore::save("Tarnwick", "Network", "RequestsPerSecondPerHost", value);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_service = std::make_unique<FakeChartService>();
        m_selection = {};
        m_result = {};
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::setTodayForTests(m_today);
        m_days = FakeQuoteService::generateDays(QDate(2023, 12, 1), m_today);
        HttpRequest::setDelayScaleForTests(1);
    }
    void cleanup()
    {
        HttpRequest::setDelayScaleForTests(1);
        Clock::setTodayForTests({});
        m_service.reset();
        m_home.reset();
    }

    // Sydney's and New York's bars land on their own calendar days; days without trades, a second
    // bar for today and unknown symbols are handled as a user expects.
    void exchangeCalendarsAndAwkwardRows()
    {
        const QString dir = m_home->file("data");
        const QList<Row> known = m_days.mid(0, 5);
        addSecurity(dir, "BHP.AX", known);
        addSecurity(dir, "AAPL", known);
        addSecurity(dir, "NOPE", known);
        FakeChartService::Security bhp = security("Australia/Sydney", {10, 0});
        bhp.bars[7].open.reset(); // a day without trades comes as nulls
        bhp.bars[7].close.reset();
        m_service->setSecurity("BHP.AX", bhp);
        FakeChartService::Security aapl = security();
        aapl.liveLastBar = true;
        aapl.liveClose = 123.45;
        m_service->setSecurity("AAPL", aapl);
        m_selection.items = selectFolder(dir, m_today);
        m_selection.currentQuote = true;

        ProgressLog log;
        run(log);
        QCOMPARE(results(), QStringList({"BHP.AX=OK", "AAPL=OK", "NOPE=No Data"}));

        QList<qint32> expected;
        for (const Row& r : m_days)
            expected << dateToDateNumber(r.date);
        const Stored b = stored(dir, "BHP.AX");
        QList<qint32> withoutNull = expected;
        withoutNull.removeAt(7);
        QCOMPARE(b.dates, withoutNull); // 10:00 in Sydney is the day before in UTC; still that day
        QCOMPARE(b.closes.last(), m_days.last().close);

        const Stored a = stored(dir, "AAPL");
        QCOMPARE(a.dates, expected);       // today once
        QCOMPARE(a.closes.last(), 123.45); // the live bar, then the current quote, win
        QCOMPARE(a.volumes.last(), double(m_days.last().volume * 2));
        QCOMPARE(stored(dir, "NOPE").dates.size(), known.size());
        // The current quote came from the history's own answer: one request a security.
        QCOMPARE(m_service->service().requests().size(), 3);
    }

    // With Threads above 1 the next answers are fetched ahead, yet every file, result and
    // progress step is the same as with one.
    void threadsGiveTheSameFiles_data()
    {
        QTest::addColumn<bool>("currentQuote");
        QTest::addColumn<QString>("correctFrom");
        QTest::addColumn<bool>("refusals");
        QTest::newRow("plain") << false << QString() << false;
        QTest::newRow("current quote") << true << QString() << false;
        QTest::newRow("correction") << false << QStringLiteral("12/18/2023") << false;
        QTest::newRow("refusals") << false << QString() << true;
    }
    void threadsGiveTheSameFiles()
    {
        QFETCH(bool, currentQuote);
        QFETCH(QString, correctFrom);
        QFETCH(bool, refusals);
        const QString source = m_home->file("source");
        for (int i = 0; i < 10; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i);
            addSecurity(source, symbol, m_days.mid(0, 3 + i));
            m_service->setSecurity(symbol,
                                   security(i % 2 ? "Australia/Sydney" : "America/New_York"));
        }
        addSecurity(source, "NEW", {}, 20231220); // empty: from its first date
        m_service->setSecurity("NEW", security());
        addSecurity(source, "DONE", m_days); // up to date
        addSecurity(source, "NOPE", m_days.mid(0, 3));

        QMap<QString, QByteArray> files[2];
        QStringList outcome[2], events[2];
        for (int pass = 0; pass < 2; ++pass) {
            const QString dir = m_home->file(QStringLiteral("run%1").arg(pass));
            copyFolder(source, dir);
            m_selection.items = selectFolder(dir, m_today);
            m_selection.currentQuote = currentQuote;
            m_selection.correction = !correctFrom.isEmpty();
            m_selection.correctFrom = parseLocaleDate(correctFrom);
            if (refusals) {
                m_service->refuse("S3", 1, 429, "0");
                m_service->refuse("S4", 1, 503, "0");
            }
            m_service->service().clearRequests();
            // Slow answers show the prefetching; one at a time needs no wait to compare against.
            m_service->setDelayMs(pass == 0 ? 0 : 40);
            ProgressLog log;
            run(log, pass == 0 ? 1 : 5);
            files[pass] = folderBytes(dir);
            outcome[pass] = results();
            events[pass] = log.events;
            if (pass == 1 && !refusals) {
                // Prefetching really happened: requests were out while an answer was held back
                // (one at a time, the service never holds two).
                QVERIFY(m_service->service().requests().size() >= 5);
                QVERIFY2(m_service->service().mostUnanswered() >= 2,
                         qPrintable(QString::number(m_service->service().mostUnanswered())));
            }
        }
        QCOMPARE(outcome[0].size(), 13);
        QVERIFY(outcome[0].contains("NOPE=No Data"));
        // Correcting a security the service does not know fails, whatever its dates say.
        QVERIFY(outcome[0].contains(correctFrom.isEmpty() ? "DONE=Up to date" : "DONE=No Data"));
        QCOMPARE(outcome[1], outcome[0]);
        QCOMPARE(events[1], events[0]);
        QCOMPARE(files[1].keys(), files[0].keys());
        for (const QString& name : files[0].keys())
            QVERIFY2(files[1][name] == files[0][name], qPrintable(name));
    }

    void retryAfterValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds");
        QTest::newRow("seconds") << QByteArray("3") << 3;
        QTest::newRow("zero") << QByteArray(" 0 ") << 0;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("junk") << QByteArray("soon") << -1;
        QTest::newRow("absent") << QByteArray() << -1;
        QTest::newRow("date ahead") << QByteArray("Wed, 10 Jan 2024 12:00:10 GMT") << 10;
        QTest::newRow("date past") << QByteArray("Wed, 10 Jan 2024 11:00:00 GMT") << 0;
    }
    void retryAfterValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        const QDateTime now(QDate(2024, 1, 10), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(HttpRequest::retryAfterSeconds(value, now), seconds);
    }

    // A refused request is asked again after Retry-After, else after 2, 4, 8 s, three times at
    // most.
    void refusedRequests_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("leastGapsMs");
        QTest::addColumn<QString>("result");
        QTest::newRow("Retry-After honoured")
            << 429 << QByteArray("1") << 1 << 0.02 << QList<int>{20} << "OK";
        QTest::newRow("503 backs off 2 then 4 s")
            << 503 << QByteArray() << 2 << 0.02 << QList<int>{40, 80} << "OK";
        QTest::newRow("three retries, then No Data")
            << 429 << QByteArray() << 4 << 0.02 << QList<int>{40, 80, 160} << "No Data";
        QTest::newRow("Retry-After beyond two minutes")
            << 429 << QByteArray("3600") << 1 << 1.0 << QList<int>{} << "No Data";
    }
    void refusedRequests()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, refusals);
        QFETCH(double, scale);
        QFETCH(QList<int>, leastGapsMs);
        QFETCH(QString, result);
        HttpRequest::setDelayScaleForTests(scale);
        const QString dir = m_home->file("data");
        addSecurity(dir, "AAPL", m_days.mid(0, 5));
        m_service->setSecurity("AAPL", security());
        m_service->refuse("AAPL", refusals, status, retryAfter);
        m_selection.items = selectFolder(dir, m_today);
        ProgressLog log;
        Starts starts;
        run(log);
        QCOMPARE(results(), QStringList{"AAPL=" + result});
        // Each retry waits as asked, counted from the refusal, on the client's own clock: how
        // late the machine lets a timer fire changes nothing.
        QCOMPARE(m_service->service().requests().size(), leastGapsMs.size() + 1);
        QCOMPARE(starts.list.size(), leastGapsMs.size() + 1);
        for (int i = 0; i < leastGapsMs.size(); ++i) {
            const HttpRequest::Start& retry = starts.list[i + 1];
            QCOMPARE(retry.attempt, i + 2);
            QCOMPARE(retry.waitMs, qint64(leastGapsMs[i]));
            QVERIFY2(retry.startedMs - retry.readyMs >= retry.waitMs,
                     qPrintable(QString::number(retry.startedMs - retry.readyMs)));
        }
        QCOMPARE(stored(dir, "AAPL").dates.size(), result == u"OK" ? int(m_days.size()) : 5);
    }

    // At most so many requests a second to one host, and a browser's User-Agent unless set.
    void pacingAndUserAgent()
    {
        setPerSecond("5");
        HttpRequest::setDelayScaleForTests(0.25); // 50 ms apart instead of 200
        const QString dir = m_home->file("data");
        for (const char* s : {"A", "B", "C", "D"}) {
            addSecurity(dir, s, m_days.mid(0, 5));
            m_service->setSecurity(s, security());
        }
        m_selection.items = selectFolder(dir, m_today);
        ProgressLog log;
        Starts starts;
        run(log, 5);
        QCOMPARE(results(), QStringList({"A=OK", "B=OK", "C=OK", "D=OK"}));
        // Asked ahead, yet booked one slot after another in the order of the list, and none
        // started before its slot.
        QCOMPARE(m_service->service().requests().size(), 4);
        QCOMPARE(starts.list.size(), 4);
        std::sort(starts.list.begin(), starts.list.end(),
                  [](const auto& a, const auto& b) { return a.slotMs < b.slotMs; });
        for (int i = 0; i < 4; ++i) {
            const HttpRequest::Start& s = starts.list[i];
            QVERIFY2(s.url.path().endsWith(QString(QChar(u'A' + i))), qPrintable(s.url.path()));
            QVERIFY(s.slotMs > 0);
            QVERIFY(s.startedMs >= s.slotMs);
            if (i > 0)
                QVERIFY2(s.slotMs - starts.list[i - 1].slotMs >= 50,
                         qPrintable(QString::number(s.slotMs - starts.list[i - 1].slotMs)));
        }
        QVERIFY(m_service->service().userAgents().first().startsWith("Mozilla/5.0 ("));

        setPerSecond("0");
        SettingsStore::save("Tarnwick", "Network", "UserAgent", "Evening-Run/2");
        m_service->service().clearRequests();
        httpGet(QUrl(m_service->baseUrl() + "/v8/finance/chart/A?period1=0&period2=1&interval=1d"),
                NetworkSettings::fromSettings());
        QCOMPARE(m_service->service().userAgents(), QList<QByteArray>{"Evening-Run/2"});
    }

    // Three securities in a row refused: the run pauses before the next, says so, and goes on.
    void pauseAfterRepeatedRefusals()
    {
        SettingsStore::save("Tarnwick", "Download", "RateLimitPauseSeconds", "1");
        HttpRequest::setDelayScaleForTests(0.01);
        const QString dir = refusingFolder({"A", "B"});
        QStringList trace;
        ProgressLog log;
        log.trace = &trace;
        Starts starts;
        starts.trace = &trace;
        run(log, 3);
        QCOMPARE(results(),
                 QStringList({"R1=No Data", "R2=No Data", "R3=No Data", "A=OK", "B=OK"}));
        QCOMPARE(log.waits,
                 QStringList({"The quote service asks for a pause: going on in 1 seconds.", ""}));
        // A refusing service is not asked ahead, and nothing is asked during the pause: every
        // refused symbol's attempts come before it, the others' after it.
        QCOMPARE(m_service->service().requests().size(), 14);
        const qsizetype paused = trace.indexOf("wait " + log.waits[0]);
        const qsizetype resumed = trace.indexOf("wait ");
        QVERIFY2(paused > 0 && resumed == paused + 1, qPrintable(trace.join('\n')));
        for (qsizetype i = 0; i < trace.size(); ++i)
            if (trace[i].startsWith("start "))
                QVERIFY2(trace[i].contains("/R") == (i < paused), qPrintable(trace.join('\n')));
    }

    // Cancel works while the run pauses and while a retry is waited for.
    void cancelWhileWaiting()
    {
        SettingsStore::save("Tarnwick", "Download", "RateLimitPauseSeconds", "60");
        HttpRequest::setDelayScaleForTests(0.002);
        const QString dir = refusingFolder({"A"});
        {
            ProgressLog log;
            log.cancelWhenWaiting = true;
            m_result = runAsTheWindow(log, m_selection, chartSource());
            QVERIFY(m_result.cancelled);
            QCOMPARE(results().size(), 3); // A never started: the pause did not run out
        }

        // Refused once, asked to come back in 100 s: Cancel during that wait ends it (had the
        // wait run out, the second attempt would have been served).
        HttpRequest::setDelayScaleForTests(1);
        m_service->refuse("A", 1, 429, "100");
        m_selection.items = {{"A", {}, QDate(2023, 12, 7), dir}};
        m_service->service().clearRequests();
        ProgressLog log;
        log.cancelWhen = [this] { return !m_service->service().requests().isEmpty(); };
        run(log);
        QCOMPARE(results(), QStringList{"A=No Data"});
        QCOMPARE(m_service->service().requests().size(), 1);
    }
};

QTEST_MAIN(TestChartDownload)
#include "tst_chartdownload.moc"
