// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads across a split: the stored history is adjusted to join the served one, once.
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/QuoteRecord.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "download/DownloadSelection.h"
#include "quotes/ChartQuotes.h"
#include "support/FakeChartService.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "support/WindowRun.h"

#include <QTest>
#include <QTimeZone>

using Row = FakeQuoteService::DailyRow;

namespace {

struct QuietProgress : DownloadProgress
{
    void securityStarting(int, int, const QString&, int, int, int) override {}
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override {}
    void status(const QString&) override {}
    bool cancelRequested() override { return false; }
};

// "4:1@2024-06-10 3:1@2024-06-11"
QList<FakeChartService::Split> splitList(const QString& text)
{
    QList<FakeChartService::Split> out;
    for (const QString& s : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList ratioDay = s.split(u'@');
        const QStringList ratio = ratioDay[0].split(u':');
        out.append({QDate::fromString(ratioDay[1], Qt::ISODate), ratio[0].toDouble(),
                    ratio[1].toDouble()});
    }
    return out;
}

// The records of a security as text, one day a line, up to `last` (invalid: all).
QStringList records(const QString& dir, const QString& symbol, const QDate& last = {})
{
    return storedRecords(dir, symbol, last.isValid() ? dateToDateNumber(last) : 0);
}

} // namespace

class TestSplitDownload : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeChartService> m_chart;
    // What the download window chose for the next run.
    DownloadRun m_selection;
    const QDate m_first{2024, 5, 27}; // a Monday
    const QDate m_before{2024, 6, 7}; // Friday before the splits
    const QDate m_after{2024, 6, 12}; // Wednesday after them

    // Trading days from m_first to 14 June as the market traded them: a continuous series
    // divided by every split that had taken effect that day. Prices are multiples of 0.12, so
    // every split of these tests divides them exactly.
    QList<FakeChartService::Bar> traded(const QList<FakeChartService::Split>& splits) const
    {
        QList<FakeChartService::Bar> bars;
        int i = 0;
        for (QDate d = m_first; d <= QDate(2024, 6, 14); d = d.addDays(1)) {
            if (d.dayOfWeek() > 5)
                continue;
            double factor = 1;
            for (const auto& s : splits)
                if (s.date <= d)
                    factor *= s.numerator / s.denominator;
            const double c = 120 + 0.12 * i++;
            bars.append({d, (c - 0.12) / factor, (c + 0.24) / factor, (c - 0.36) / factor,
                         c / factor, qint64(std::llround((1200 + 12 * i) * factor))});
        }
        return bars;
    }

    // One run as the download window starts it: every security of the folder, proposed start dates.
    QStringList run(const QString& dir, const QDate& today, std::optional<bool> adjust = {},
                    const QString& start = {}, const QString& classicUrl = {}, int threads = 1)
    {
        Clock::setTodayForTests(today);
        m_chart->setToday(today);
        SelectionRows rows = listFolderRows(dir, today);
        for (SelectionRow& r : rows)
            r.checked = true;
        m_selection.items = buildDownloadList(rows, today);
        if (!start.isEmpty())
            m_selection.items[0].start = parseLocaleDate(start);
        if (adjust)
            SettingsStore::save("Tarnwick", "Download", "AdjustForSplits", *adjust ? "1" : "0");
        QuietProgress progress;
        QuoteSourceOptions sources;
        sources.source = classicUrl.isEmpty() ? "chart" : "classic";
        sources.addresses["ChartQuoteUrl"] = m_chart->baseUrl();
        sources.addresses["HistoricalQuoteUrl"] = classicUrl;
        const RunResult result = runAsTheWindow(progress, m_selection, sources, threads);
        QStringList out;
        for (const DownloadResult& r : resultRows(result))
            out << r.result + (r.reason.isEmpty() ? "" : ": " + r.reason);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_chart = std::make_unique<FakeChartService>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_selection = {};
    }
    void cleanup()
    {
        Clock::setTodayForTests({});
        m_chart.reset();
        m_home.reset();
    }

    // Downloaded before the splits and again after them.
    void acrossSplits_data()
    {
        QTest::addColumn<QString>("splits");
        QTest::addColumn<double>("priceScale"); // of the second run's answer
        QTest::addColumn<bool>("adjust");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("joined"); // the folder then holds exactly the served history
        QTest::newRow("4:1") << "4:1@2024-06-10" << 1.0 << true
                             << "OK: split 4:1 on 2024-06-10: 10 earlier records adjusted" << true;
        QTest::newRow("reverse 1:10")
            << "1:10@2024-06-10" << 1.0 << true
            << "OK: split 1:10 on 2024-06-10: 10 earlier records adjusted" << true;
        QTest::newRow("two splits")
            << "2:1@2024-06-10 3:1@2024-06-11" << 1.0 << true
            << "OK: splits 2:1 on 2024-06-10 and 3:1 on 2024-06-11: 10 earlier records adjusted"
            << true;
        QTest::newRow("adjusting off") << "4:1@2024-06-10" << 1.0 << false
                                       << "OK: split 4:1 on 2024-06-10: 10 earlier records not "
                                          "adjusted (adjusting for splits is off)"
                                       << false;
        // 121.08 served as 133.19 on 7 June: a service that changed its data, or another security.
        QTest::newRow("changed data")
            << "" << 1.1 << true
            << "OK: served prices differ from stored by 12.11 on 2024-06-07; not adjusted" << false;
    }
    void acrossSplits()
    {
        QFETCH(QString, splits);
        QFETCH(double, priceScale);
        QFETCH(bool, adjust);
        QFETCH(bool, joined);
        FakeChartService::Security x;
        x.splits = splitList(splits);
        x.bars = traded(x.splits);
        m_chart->setSecurity("X", x);
        const QString dir = m_home->file("data");
        addSecurity(dir, "X", {}, dateToDateNumber(m_first));

        QCOMPARE(run(dir, m_before, adjust), QStringList{"OK"});
        const QStringList first = records(dir, "X");
        QCOMPARE(first.size(), 10);

        x.priceScale = priceScale;
        m_chart->setSecurity("X", x);
        QFETCH(QString, result);
        QCOMPARE(run(dir, m_after, adjust), QStringList{result});

        // What a fresh download on the same day stores.
        const QString fresh = m_home->file("fresh");
        addSecurity(fresh, "X", {}, dateToDateNumber(m_first));
        QCOMPARE(run(fresh, m_after, adjust), QStringList{"OK"});
        const QStringList served = records(fresh, "X");
        QCOMPARE(served.size(), 13);
        if (joined) {
            QCOMPARE(records(dir, "X"), served);
            QCOMPARE(folderBytes(dir), folderBytes(fresh));
        } else {
            QCOMPARE(records(dir, "X", m_before), first);        // nothing stored was changed
            QCOMPARE(records(dir, "X").mid(10), served.mid(10)); // the new days were written
        }

        // Again on the same day, from the last stored day on: not a byte changes.
        const auto bytes = folderBytes(dir);
        QCOMPARE(run(dir, m_after, adjust, "6/12/2024"), QStringList{"OK"});
        QCOMPARE(folderBytes(dir), bytes);
    }

    // A correction run compares the stored day before its first day, so it adjusts too.
    void correctionAcrossASplit_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one request at a time") << 1;
        QTest::newRow("asked ahead") << 3; // the request worked out ahead is the one made
    }
    void correctionAcrossASplit()
    {
        QFETCH(int, threads);
        FakeChartService::Security x;
        x.splits = splitList("4:1@2024-06-10");
        x.bars = traded(x.splits);
        m_chart->setSecurity("X", x);
        const QString dir = m_home->file("data");
        const QString fresh = m_home->file("fresh");
        addSecurity(dir, "X", {}, dateToDateNumber(m_first));
        addSecurity(fresh, "X", {}, dateToDateNumber(m_first));
        QCOMPARE(run(dir, m_before), QStringList{"OK"});
        QCOMPARE(run(fresh, m_after), QStringList{"OK"});

        m_selection.correction = true;
        m_selection.correctFrom = QDate(2024, 6, 6);
        QCOMPARE(run(dir, m_after, {}, {}, {}, threads),
                 QStringList{"OK: split 4:1 on 2024-06-10: 8 earlier records adjusted"});
        QCOMPARE(records(dir, "X"), records(fresh, "X"));
        QCOMPARE(m_chart->service().requests().size(), 3);
        QVERIFY(m_chart->service().requests().last().contains(
            QString("period1=%1&")
                .arg(QDateTime(QDate(2024, 6, 4), QTime(0, 0), QTimeZone::utc())
                         .toSecsSinceEpoch())));
    }

    // The classic service lists no splits: a difference is reported and nothing stored changes.
    void classicSourceOnlyWarns()
    {
        const QList<FakeChartService::Split> splits = splitList("4:1@2024-06-10");
        QList<Row> before, after;
        for (const auto& b : traded(splits)) {
            if (b.date <= m_before)
                before.append({b.date, *b.open, *b.high, *b.low, *b.close, *b.volume});
        }
        FakeChartService::Security x;
        x.splits = splits;
        x.bars = traded(splits);
        // The classic rows as the chart service serves them after the split.
        QuoteRecordList served;
        QVERIFY(ChartQuotes::parseAnswer(FakeChartService::answer("X", x, 0, 2000000000, m_after),
                                         QDate(), m_after, served));
        for (const QuoteRecord& r : served)
            after.prepend({r.date, r.open, r.high, r.low, r.close, r.volume});

        FakeQuoteService classic;
        classic.setHistory("X", before);
        const QString dir = m_home->file("data");
        addSecurity(dir, "X", {}, dateToDateNumber(m_first));
        QCOMPARE(run(dir, m_before, true, {}, classic.baseUrl()), QStringList{"OK"});
        const QStringList first = records(dir, "X");

        classic.setHistory("X", after);
        QCOMPARE(run(dir, m_after, true, {}, classic.baseUrl()),
                 QStringList{
                     "OK: served prices differ from stored by 90.81 on 2024-06-07; not adjusted"});
        QCOMPARE(records(dir, "X", m_before), first);
        QCOMPARE(records(dir, "X").size(), 13);
    }

    // An answer that only repeats the stored day brings nothing new: "No Data", as before.
    void nothingNew()
    {
        FakeChartService::Security x;
        x.bars = traded({});
        m_chart->setSecurity("X", x);
        const QString dir = m_home->file("data");
        addSecurity(dir, "X", {}, dateToDateNumber(m_first));
        QCOMPARE(run(dir, m_before), QStringList{"OK"});
        const auto bytes = folderBytes(dir);
        x.bars = x.bars.mid(0, 10); // the service has nothing after Friday yet
        m_chart->setSecurity("X", x);
        QCOMPARE(run(dir, QDate(2024, 6, 10)).value(0), QStringLiteral("No Data"));
        QCOMPARE(folderBytes(dir), bytes);
    }
};

QTEST_GUILESS_MAIN(TestSplitDownload)
#include "tst_splitdownload.moc"
