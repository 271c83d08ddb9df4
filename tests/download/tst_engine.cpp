// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "store/FileIo.h"
#include "store/FolderLock.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "support/FakeQuoteService.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "support/WindowRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Row = FakeQuoteService::DailyRow;

namespace {

// Records what the engine shows; can ask to stop after a given security.
struct ProgressLog : DownloadProgress
{
    QStringList events;
    QString lastCaption, lastStatus;
    int stopAfter = 0;
    int current = 0;
    void securityStarting(int i, int n, const QString& symbol, int c, int u, int d) override
    {
        current = i;
        events << QStringLiteral("start %1/%2 %3 [%4 %5 %6]")
                      .arg(i)
                      .arg(n)
                      .arg(symbol)
                      .arg(c)
                      .arg(u)
                      .arg(d);
    }
    void downloading(const QString& symbol) override { events << "downloading " + symbol; }
    void records(int, int) override {}
    void caption(const QString& t) override { lastCaption = t; }
    void status(const QString& t) override { lastStatus = t; }
    bool cancelRequested() override { return stopAfter && current >= stopAfter; }
};

struct Stored
{
    QList<qint32> dates;
    QList<double> closes;
    qint32 first = 0, last = 0;
};

Stored stored(const QString& dir, const QString& symbol)
{
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    Stored s{{}, {}, r.SecurityFirstDate(), r.SecurityLastDate()};
    while (r.MoreRecords() > 0) {
        r.NextRecord();
        s.dates << r.RecordDate();
        s.closes << r.RecordClose();
    }
    return s;
}

QList<qint32> numbers(const QList<Row>& rows)
{
    QList<qint32> out;
    for (const Row& r : rows)
        out << dateToDateNumber(r.date);
    return out;
}

QList<Row> between(const QList<Row>& rows, const QDate& from, const QDate& to)
{
    QList<Row> out;
    for (const Row& r : rows)
        if (r.date >= from && r.date <= to)
            out << r;
    return out;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeQuoteService> m_service;
    QString m_dir;
    // Wednesday 10 January 2024.
    const QDate m_today{2024, 1, 10};
    QList<Row> m_days;

    // What the download window chose for the next run.
    DownloadRun m_selection;
    RunResult m_result;

    void run(ProgressLog& log)
    {
        // The classic service chosen for the run, over the settings' chart default: history and
        // current quote both follow it.
        QuoteSourceOptions sources;
        sources.source = "classic";
        sources.addresses["HistoricalQuoteUrl"] = m_service->baseUrl();
        sources.addresses["CurrentQuoteUrl"] = m_service->baseUrl();
        m_result = runAsTheWindow(log, m_selection, sources);
    }
    QStringList results() const { return resultTexts(m_result); }
    // A run of the classic service on the test's own, unpaced.
    DownloadRun classicRun() const
    {
        DownloadRun run;
        run.services.sources = {"classic"};
        run.services.settings["HistoricalQuoteUrl"] = m_service->baseUrl();
        run.services.settings["CurrentQuoteUrl"] = m_service->baseUrl();
        run.services.http.requestsPerSecondPerHost = 0;
        return run;
    }
    RunItem item(const QString& symbol, const QString& start) const
    {
        return {symbol, {}, parseLocaleDate(start), m_dir};
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_service = std::make_unique<FakeQuoteService>();
        m_selection = {};
        m_result = {};
        m_dir = m_home->file("data");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::setTodayForTests(m_today);
        m_days = FakeQuoteService::generateDays(QDate(2023, 12, 1), m_today);
    }
    void cleanup()
    {
        ms::setWriteFaultHook(nullptr);
        Clock::setTodayForTests({});
        m_service.reset();
        m_home.reset();
    }

    void decisionTable_data()
    {
        QTest::addColumn<bool>("correction");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("weekend");
        QTest::addColumn<bool>("download");
        const QDate sat(2024, 1, 6), sun(2024, 1, 7), mon(2024, 1, 8);
        QTest::newRow("tomorrow") << false << mon.addDays(1) << mon << false << false;
        QTest::newRow("tomorrow, correction") << true << mon.addDays(1) << mon << false << true;
        QTest::newRow("today") << false << mon << mon << false << true;
        QTest::newRow("Saturday today") << false << sat << sat << false << false;
        QTest::newRow("Sunday yesterday, Monday") << false << sun << mon << false << false;
        QTest::newRow("Sunday today") << false << sun << sun << false << true;
        QTest::newRow("Saturday yesterday") << false << sat << sun << false << true;
        QTest::newRow("Saturday today, weekend on") << false << sat << sat << true << true;
        QTest::newRow("Sunday yesterday, weekend on") << false << sun << mon << true << true;
        QTest::newRow("tomorrow, weekend on") << false << mon.addDays(1) << mon << true << false;
    }
    void decisionTable()
    {
        QFETCH(bool, correction);
        QFETCH(QDate, start);
        QFETCH(QDate, today);
        QFETCH(bool, weekend);
        QFETCH(bool, download);
        QCOMPARE(decideDownload(correction, start, today, weekend) == DownloadDecision::Download,
                 download);
    }

    void proposedStart_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("start");
        QTest::newRow("two months back") << 20240331 << QDate(2024, 5, 10) << "3/31/2024";
        QTest::newRow("last month") << 20240331 << QDate(2024, 4, 10) << "4/1/2024";
        QTest::newRow("yesterday") << 20240109 << QDate(2024, 1, 10) << "1/10/2024";
        QTest::newRow("December, in January") << 20231115 << QDate(2024, 1, 10) << "11/16/2023";
        QTest::newRow("no records") << 0 << QDate(2024, 1, 10) << "";
    }
    void proposedStart()
    {
        QFETCH(int, last);
        QFETCH(QDate, today);
        QFETCH(QString, start);
        QCOMPARE(proposedStartDate(last, today), start);
    }

    // A folder brought up to date: the securities as the service has them, in date order.
    void runOverAFolder()
    {
        addSecurity(m_dir, "OLD", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        addSecurity(m_dir, "CURRENT", between(m_days, QDate(2023, 12, 1), m_today));
        addSecurity(m_dir, "NEW", {}, 20240102);
        addSecurity(m_dir, "EMPTY", {});
        addSecurity(m_dir, "UNKNOWN", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        for (const char* s : {"OLD", "CURRENT", "NEW", "EMPTY"})
            m_service->setHistory(s, m_days);
        m_selection.items = {
            item("OLD", "1/6/2024"), item("CURRENT", "1/11/2024"), item("NEW", ""),
            item("EMPTY", ""),       item("UNKNOWN", "1/6/2024"),  item("GONE", "1/6/2024")};
        ProgressLog log;
        run(log);

        QCOMPARE(results(), QStringList({"OLD=OK", "CURRENT=Up to date", "NEW=OK", "EMPTY=OK",
                                         "UNKNOWN=No Data", "GONE=No Data"}));
        QCOMPARE(stored(m_dir, "OLD").dates, numbers(between(m_days, QDate(2023, 12, 1), m_today)));
        QCOMPARE(stored(m_dir, "NEW").dates, numbers(between(m_days, QDate(2024, 1, 2), m_today)));
        QCOMPARE(stored(m_dir, "EMPTY").dates, numbers(m_days)); // the whole history
        QCOMPARE(stored(m_dir, "UNKNOWN").last, 20240105);
        QCOMPARE(stored(m_dir, "OLD").closes.last(), m_days.last().close);

        // The up-to-date security was not asked for; the empty one from the history start.
        QStringList asked;
        for (const QString& r : m_service->requests())
            asked << r.section("s=", 1).section('&', 0, 0);
        QCOMPARE(asked, QStringList({"OLD", "NEW", "EMPTY", "UNKNOWN"}));
        QVERIFY(m_service->requests()[2].contains("&a=0&b=1&c=1900&"));
        QVERIFY(m_service->requests()[0].contains(
            "&d=0&e=10&f=2024&a=0&b=5&c=2024&")); // from the last stored day: the answer repeats it

        QVERIFY(!log.events.contains("downloading CURRENT"));
        QCOMPARE(log.events.first(), QStringLiteral("start 1/6 OLD [0 0 0]"));
        QVERIFY(log.events.contains(QStringLiteral("start 6/6 GONE [3 1 1]")));
        QCOMPARE(log.lastCaption, QStringLiteral("Download Completed. / "));
        QCOMPARE(log.lastStatus, QStringLiteral("Download Progress."));

        // A second run over the proposed start dates: nothing new.
        m_selection.items = {item("OLD", proposedStartDate(stored(m_dir, "OLD").last, m_today))};
        m_service->clearRequests();
        run(log);
        QCOMPARE(results(), QStringList({"OLD=Up to date"}));
        QVERIFY(m_service->requests().isEmpty());
    }

    void correctionReplacesStoredDays()
    {
        addSecurity(m_dir, "FIX", between(m_days, QDate(2023, 12, 1), m_today));
        addSecurity(m_dir, "AHEAD", between(m_days, QDate(2023, 12, 1), m_today));
        QList<Row> corrected = m_days;
        for (Row& r : corrected) {
            r.open += 1000;
            r.high += 1000;
            r.low += 1000;
            r.close += 1000;
        }
        m_service->setHistory("FIX", corrected);
        m_service->setHistory("AHEAD", corrected);
        m_selection.correction = true;
        m_selection.correctFrom = QDate(2024, 1, 8);
        m_selection.items = {item("FIX", "1/11/2024"), item("AHEAD", "1/12/2024")};
        ProgressLog log;
        run(log);
        QCOMPARE(results(), QStringList({"FIX=Up to date", "AHEAD=Up to date"}));
        const Stored s = stored(m_dir, "FIX");
        QCOMPARE(s.dates, numbers(between(m_days, QDate(2023, 12, 1), m_today))); // no day twice
        QCOMPARE(s.closes.last(), m_days.last().close + 1000);
        QCOMPARE(s.closes[s.dates.indexOf(20240105)],
                 between(m_days, QDate(2024, 1, 5), QDate(2024, 1, 5)).first().close);
        QVERIFY(m_service->requests()[0].contains("&a=0&b=5&c=2024&")); // the stored day before
    }

    void currentQuote_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("todayStored");
        const QByteArray good =
            "\"Q\",101.5,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",100.25,102,99.5,N/A,N/A,2500000\r\n";
        QTest::newRow("quote and history") << good << true << "OK" << true;
        QTest::newRow("quote without history") << good << false << "OK" << true;
        QTest::newRow("no quote")
            << QByteArray("\"Q\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n") << true
            << "OK" << false;
        QTest::newRow("no quote, no history")
            << QByteArray("\"Q\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n") << false
            << "No Data" << false;
        // An opening price but another figure missing: no record for today, the history is kept.
        QTest::newRow("volume N/A")
            << QByteArray("\"Q\",101.5,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",100.25,102,99.5,N/A,N/"
                          "A,N/A\r\n")
            << true << "OK" << false;
        QTest::newRow("high N/A") << QByteArray(
                                         "\"Q\",101.5,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",100.25,N/"
                                         "A,99.5,N/A,N/A,2500\r\n")
                                  << true << "OK" << false;
        // The day's bar as the windows would take it: the close on its high is one, a cent above
        // it is none.
        QTest::newRow("close on the day's high")
            << QByteArray("\"Q\",101.5,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",100.25,101.5,99.5,N/A,"
                          "N/A,2500\r\n")
            << true << "OK" << true;
        QTest::newRow("close above the day's high")
            << QByteArray("\"Q\",101.5,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",100.25,101.49,99.5,N/A,"
                          "N/A,2500\r\n")
            << true << "OK" << false;
        QTest::newRow("open below the day's low")
            << QByteArray("\"Q\",101.5,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",99.49,102,99.5,N/A,"
                          "N/A,2500\r\n")
            << true << "OK" << false;
        QTest::newRow("quote N/A")
            << QByteArray(
                   "\"Q\",N/A,\"1/10/2024\",\"4:00pm\",+1,\"+1%\",100.25,102,99.5,N/A,N/A,2500\r\n")
            << true << "OK" << false;
    }
    void currentQuote()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, history);
        QFETCH(QString, result);
        QFETCH(bool, todayStored);
        addSecurity(m_dir, "Q", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        if (history)
            m_service->setHistory("Q", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 9)));
        m_service->setQuote("Q", line);
        m_selection.currentQuote = true;
        m_selection.items = {item("Q", "1/6/2024")};
        ProgressLog log;
        run(log);
        QCOMPARE(results(), QStringList{"Q=" + result});
        const Stored s = stored(m_dir, "Q");
        QCOMPARE(s.dates.contains(20240110), todayStored);
        QCOMPARE(s.dates.contains(20240109), history); // the history is stored whatever the quote
        QCOMPARE(s.dates.contains(20240109), history); // the history is stored whatever the quote
        if (todayStored) {
            QCOMPARE(s.closes.last(), 101.5);
            QCOMPARE(s.dates.count(20240110), 1);
        }
    }

    // Every security gets an outcome and, when it was not downloaded, the reason.
    void outcomesAndReasons()
    {
        for (const char* s : {"GOOD", "NOPE", "ERR", "HTML", "BIG", "FUTURE", "VOLUME", "UP"})
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        const QByteArray header = "Date,Open,High,Low,Close,Volume,Adj Close\n";
        m_service->setHandler([&](const QString&, const QUrlQuery& q) {
            const QString symbol = q.queryItemValue("s");
            FakeQuoteService::Response r;
            if (symbol == "GOOD")
                r.body = FakeQuoteService::historyCsv(between(m_days, QDate(2024, 1, 6), m_today));
            else if (symbol == "NOPE")
                r = FakeQuoteService::faultResponse(FakeQuoteService::Fault::NotFound);
            else if (symbol == "ERR")
                r = FakeQuoteService::faultResponse(FakeQuoteService::Fault::ServerError);
            else if (symbol == "HTML")
                r = FakeQuoteService::faultResponse(FakeQuoteService::Fault::HtmlPage);
            else if (symbol == "BIG")
                r.chunkedBytes = 3 * 1024 * 1024;
            else if (symbol == "FUTURE")
                r.body = header + "2030-01-02,1,2,1,2,5,2\n"; // nothing in the days asked
            else if (symbol == "VOLUME")
                r.body = header + "2024-01-08,1,2,1,2,99999999999999999999,2\n";
            return r;
        });
        DownloadRun run = classicRun();
        run.services.http.maxAnswerBytes = 1024 * 1024;
        for (const char* s : {"GOOD", "NOPE", "ERR", "HTML", "BIG", "FUTURE", "VOLUME", "GONE"})
            run.items.append({s, s, QDate(2024, 1, 6), m_dir});
        run.items.append({"", "Blank", QDate(2024, 1, 6), m_dir});
        run.items.append({"UP", "UP", m_today.addDays(1), m_dir});
        const auto before = folderBytes(m_dir);
        ProgressLog log;
        DownloadEngine engine(log);
        const RunResult result = engine.run(run);
        QStringList got;
        for (const SecurityResult& r : result.results)
            got << r.label() + "=" + outcomeName(r.outcome) +
                       (r.reason.kind ? "/" + r.reason.code() : QString());
        QCOMPARE(got, QStringList({"GOOD=Ok", "NOPE=Failed/NotFound", "ERR=Failed/HttpStatus 500",
                                   "HTML=Failed/BadAnswer", "BIG=Failed/TooLarge", "FUTURE=NoData",
                                   "VOLUME=Failed/BadAnswer",
                                   "GONE=Failed/StoreRefused: Security GONE not found in " + m_dir,
                                   "(Blank)=Skipped/NoSymbol", "UP=UpToDate"}));
        QCOMPARE(result.results[0].records, 3);
        QCOMPARE(result.results[2].reason.text(),
                 QStringLiteral("127.0.0.1 answered HTTP 500 Internal Server Error"));
        QVERIFY(!result.cancelled);
        // Only GOOD changed; nothing from the refused answers reached the folder.
        const auto after = folderBytes(m_dir);
        QCOMPARE(stored(m_dir, "GOOD").last, 20240110);
        for (const char* s : {"NOPE", "ERR", "HTML", "BIG", "FUTURE", "VOLUME"})
            QCOMPARE(stored(m_dir, s).last, 20240105);
        QVERIFY(QDir(m_dir).entryList({"*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
        Q_UNUSED(before);
        Q_UNUSED(after);

        // The windows read the same results in their own words.
        const DownloadResultList rows = resultRows(result);
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows[1].result, QStringLiteral("No Data"));
        QCOMPARE(rows[1].reason, QStringLiteral("not found at 127.0.0.1"));
        QCOMPARE(rows[9].result, QStringLiteral("Up to date"));
        QCOMPARE(rows[9].reason, QString());
    }

    // An interrupt while a request waits: that security is left as it was, the rest not started.
    void abortLeavesTheSecurityUntouched()
    {
        struct Aborting : ProgressLog
        {
            FakeQuoteService* service = nullptr;
            bool abortRequested() override { return !service->requests().isEmpty(); }
        };
        for (const char* s : {"A", "B"}) {
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            m_service->setHistory(s, m_days);
        }
        m_service->setDelayMs(10000);
        const auto before = folderBytes(m_dir);
        DownloadRun run = classicRun();
        run.items = {{"A", "A", QDate(2024, 1, 6), m_dir}, {"B", "B", QDate(2024, 1, 6), m_dir}};
        Aborting log;
        log.service = m_service.get();
        // Abandoned on the wire: had it waited for the service's ten seconds, A would be OK.
        const RunResult result = DownloadEngine(log).run(run);
        QVERIFY(result.cancelled);
        QCOMPARE(result.notRun, 1);
        QCOMPARE(result.results.size(), 2);
        QCOMPARE(result.results[0].reason.code(), QStringLiteral("Cancelled"));
        QCOMPARE(folderBytes(m_dir), before);
    }

    // One writer per folder for the whole run: the folder stays locked from its first downloaded
    // security to its last, and is free again after the run.
    void oneWriterPerFolder()
    {
        struct LockWatch : ProgressLog
        {
            QString dir;
            QStringList seen;
            void securityStarting(int i, int n, const QString& symbol, int c, int u, int d) override
            {
                ProgressLog::securityStarting(i, n, symbol, c, u, d);
                seen << (ms::FolderLock::tryAcquire(dir.toStdString()) ? "free" : "held");
            }
        };
        for (const char* s : {"A", "B", "C"}) {
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            m_service->setHistory(s, m_days);
        }
        DownloadRun run = classicRun();
        for (const char* s : {"A", "B", "C"})
            run.items.append({s, s, QDate(2024, 1, 6), m_dir});
        LockWatch log;
        log.dir = m_dir;
        const RunResult result = DownloadEngine(log).run(run);
        QCOMPARE(result.count(Outcome::Ok), 3);
        QCOMPARE(log.seen, QStringList({"free", "held", "held"}));
        QVERIFY(ms::FolderLock::tryAcquire(m_dir.toStdString()).has_value());
    }

    // A folder another program holds: its securities are refused with the holder named, without
    // a request and without waiting for each of them.
    void busyFolder()
    {
        for (const char* s : {"A", "B"}) {
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            m_service->setHistory(s, m_days);
        }
        addSecurity(m_home->file("other"), "C", {});
        m_service->setHistory("C", m_days);
        ms::MetaStockWriter holder;
        holder.OpenFolder(m_dir.toStdString());
        const auto wait = ms::lockWait();
        ms::setLockWait(std::chrono::milliseconds(20));
        DownloadRun run = classicRun();
        run.items = {{"A", "A", QDate(2024, 1, 6), m_dir},
                     {"B", "B", QDate(2024, 1, 6), m_dir},
                     {"C", "C", QDate(2024, 1, 6), m_home->file("other")}};
        ProgressLog log;
        const RunResult result = DownloadEngine(log).run(run);
        ms::setLockWait(wait);
        const QString busy =
            QStringLiteral("StoreRefused: %1: in use by another Tarnwick, process %2")
                .arg(m_dir)
                .arg(QCoreApplication::applicationPid());
        QCOMPARE(result.results[0].reason.code(), busy);
        QCOMPARE(result.results[1].reason.code(), busy);
        QCOMPARE(result.results[2].outcome, Outcome::Ok);
        QCOMPARE(m_service->requests().size(), 1); // only C was asked for
    }

    // A damaged folder is not written: the first refusal stands for its other securities, which
    // are not fetched for nothing.
    void damagedFolder()
    {
        for (const char* s : {"A", "B", "C"}) {
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            m_service->setHistory(s, m_days);
        }
        QVERIFY(QFile::resize(m_dir + "/MASTER", 100));
        DownloadRun run = classicRun();
        for (const char* s : {"A", "B", "C"})
            run.items.append({s, s, QDate(2024, 1, 6), m_dir});
        ProgressLog log;
        const RunResult result = DownloadEngine(log).run(run);
        for (const SecurityResult& r : result.results) {
            QCOMPARE(r.outcome, Outcome::Failed);
            QVERIFY2(r.reason.code().startsWith("StoreRefused: " + m_dir + " is damaged"),
                     qPrintable(r.reason.code()));
        }
        QVERIFY(m_service->requests().size() <= 1);
    }

    // A damaged data file refuses only its own security: it is not asked for, its file stays as
    // it was, and the folder's other securities are brought up to date.
    void damagedSecurity()
    {
        for (const char* s : {"A", "B", "C"}) {
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            m_service->setHistory(s, m_days);
        }
        const QString data = m_dir + "/F2.DAT";
        const qint64 size = QFileInfo(data).size();
        QVERIFY(QFile::resize(data, size - 1)); // its last row a byte short
        const QByteArray before = folderBytes(m_dir).value("F2.DAT");
        const int rows = int(size / 28) - 1;
        DownloadRun run = classicRun();
        for (const char* s : {"A", "B", "C"})
            run.items.append({s, s, QDate(2024, 1, 6), m_dir});
        ProgressLog log;
        const RunResult result = DownloadEngine(log).run(run);
        QCOMPARE(result.results.size(), 3);
        QCOMPARE(result.results[0].outcome, Outcome::Ok);
        QCOMPARE(result.results[2].outcome, Outcome::Ok);
        QCOMPARE(result.results[1].outcome, Outcome::Failed);
        QCOMPARE(result.results[1].reason.code(),
                 QStringLiteral("StoreRefused: %1: B (F2.DAT) is damaged, nothing was written: "
                                "F2.DAT: header counts %2 records, the file holds %3")
                     .arg(m_dir)
                     .arg(rows)
                     .arg(rows - 1));
        QCOMPARE(folderBytes(m_dir).value("F2.DAT"), before);
        for (const QString& r : m_service->requests())
            QVERIFY2(!r.contains("s=B&"), qPrintable(r));
        QCOMPARE(m_service->requests().size(), 2);
    }

    // The settings are read once, when the run starts: a change during the run waits for the next.
    void settingsReadOncePerRun()
    {
        for (const char* s : {"A", "B"})
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        SettingsStore::save("Tarnwick", "Network", "UserAgent", "First/1");
        m_service->setHandler([this](const QString&, const QUrlQuery&) {
            SettingsStore::save("Tarnwick", "Network", "UserAgent", "Second/2");
            FakeQuoteService::Response r;
            r.body = FakeQuoteService::historyCsv(between(m_days, QDate(2024, 1, 6), m_today));
            return r;
        });
        m_selection.items = {item("A", "1/6/2024"), item("B", "1/6/2024")};
        ProgressLog log;
        run(log);
        QCOMPARE(results(), QStringList({"A=OK", "B=OK"}));
        QCOMPARE(m_service->userAgents(), QList<QByteArray>({"First/1", "First/1"}));
        m_service->clearRequests();
        m_selection.items = {item("A", "1/6/2024")};
        run(log);
        QCOMPARE(m_service->userAgents(), QList<QByteArray>({"Second/2"}));
    }

    void cancelStopsAfterTheCurrentSecurity()
    {
        for (const char* s : {"A", "B", "C", "D"}) {
            addSecurity(m_dir, s, {});
            m_service->setHistory(s, m_days);
        }
        m_selection.items = {item("A", "1/2/2024"), item("B", "1/2/2024"), item("C", "1/2/2024"),
                             item("D", "1/2/2024")};
        ProgressLog log;
        log.stopAfter = 2;
        run(log);
        QCOMPARE(results(), QStringList({"A=OK", "B=OK"}));
        QCOMPARE(log.lastCaption, QStringLiteral("2 of 4 Completed. / "));
        QCOMPARE(log.lastStatus, QStringLiteral("2 of 4 Completed. / "));
        QVERIFY(stored(m_dir, "C").dates.isEmpty());
    }

    // One security's failure: "No Data", its files as they were, the others go on.
    // A served bar 100x (or 1/100) the stored history, or one no market trades, is kept out:
    // the security fails with the reason and the run goes on. With the guard off it is stored,
    // with the same words as a note.
    void guardKeepsSuspectBarsOut_data()
    {
        QTest::addColumn<double>("factor"); // the served closes from 2024-01-08 on
        QTest::addColumn<QString>("guard"); // Download/GuardSuspectBars, "" unset
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("kept"); // the served days were stored
        const QString up = QStringLiteral("Suspect: close 100x the day before");
        QTest::newRow("100x") << 100.0 << QString() << up << false;
        QTest::newRow("1/100") << 0.01 << QStringLiteral("1")
                               << QStringLiteral("Suspect: close 1/100 of the day before") << false;
        QTest::newRow("89x is a move") << 89.0 << QString() << QString() << true;
        // The answer's own checks refuse other impossible bars (BadAnswer) before the guard.
        QTest::newRow("zero bar") << 0.0 << QString() << QStringLiteral("Suspect: zero close")
                                  << false;
        QTest::newRow("guard off") << 100.0 << QStringLiteral("0") << up << true;
    }
    void guardKeepsSuspectBarsOut()
    {
        QFETCH(double, factor);
        QFETCH(QString, guard);
        QFETCH(QString, reason);
        QFETCH(bool, kept);
        if (!guard.isEmpty())
            SettingsStore::save("Tarnwick", "Download", "GuardSuspectBars", guard);
        const QList<Row> held = between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5));
        addSecurity(m_dir, "ODD", held);
        addSecurity(m_dir, "FINE", held);
        QList<Row> served = m_days;
        for (Row& r : served)
            if (r.date >= QDate(2024, 1, 8)) {
                const double c = r.close * factor;
                r = {r.date, 0, factor ? c * 1.01 : 0, factor ? c * 0.99 : 0, c, r.volume};
            }
        m_service->setHistory("ODD", served);
        m_service->setHistory("FINE", m_days);
        m_selection.items = {item("ODD", "1/6/2024"), item("FINE", "1/6/2024")};
        ProgressLog log;
        run(log);
        QCOMPARE(m_result.results.size(), 2);
        const SecurityResult& odd = m_result.results[0];
        QCOMPARE(odd.outcome, kept ? Outcome::Ok : Outcome::Failed);
        QCOMPARE(odd.reason.code(), reason);
        QCOMPARE(stored(m_dir, "ODD").dates, numbers(kept ? m_days : held));
        QCOMPARE(m_result.results[1].outcome, Outcome::Ok);
        QCOMPARE(stored(m_dir, "FINE").dates, numbers(m_days));
    }

    void failureOfOneSecurity()
    {
        addSecurity(m_dir, "A", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        addSecurity(m_dir, "B", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        m_service->setHistory("A", m_days);
        m_service->setHistory("B", m_days);
        QDir().mkpath(m_home->file("other"));
        addSecurity(m_home->file("other"), "C", {});
        m_service->setHistory("C", m_days);
        const QByteArray aData = [&] {
            QFile f(m_dir + "/F1.DAT");
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // Writes into the data folder fail (a full disk); the other folder is fine.
        static QString full;
        full = m_dir;
        ms::setWriteFaultHook([](const std::filesystem::path& p, std::size_t) {
            return !QString::fromStdString(p.string()).startsWith(full);
        });
        m_selection.items = {
            item("A", "bad date"), item("A", "1/6/2024"), {"C", {}, {}, m_home->file("other")}};
        ProgressLog log;
        run(log);
        QCOMPARE(results(), QStringList({"A=No Data", "A=No Data", "C=OK"}));
        QFile f(m_dir + "/F1.DAT");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), aData);
        QVERIFY(QDir(m_dir).entryList({"*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(stored(m_home->file("other"), "C").dates, numbers(m_days));
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
