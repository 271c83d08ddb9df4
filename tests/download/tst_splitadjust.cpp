// SPDX-License-Identifier: GPL-3.0-or-later
// The overlap check: when stored prices are adjusted for a split, and when they are left alone.
#include "download/SplitAdjust.h"
#include "store/MetaStockReader.h"
#include "support/TestFolders.h"

#include <QTemporaryDir>
#include <QTest>

using SplitAdjust::Outcome;

namespace {

// Five stored days, 3 to 7 June 2024, each close given; open = close + 1, high = close + 2,
// low = close - 1, volume 1000, open interest 10.
std::vector<ms::Record> days(const QList<double>& closes)
{
    std::vector<ms::Record> out;
    for (int i = 0; i < closes.size(); ++i) {
        const float c = float(closes[i]);
        out.push_back({20240603 + i, 0, c + 1, c + 2, c - 1, c, 1000, 10});
    }
    return out;
}

// "4:1@2024-06-10 3:1@2024-06-12"
QList<ChartQuotes::Split> splits(const QString& text)
{
    QList<ChartQuotes::Split> out;
    for (const QString& s : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList ratioDay = s.split(u'@');
        const QStringList ratio = ratioDay[0].split(u':');
        out.append({QDate::fromString(ratioDay[1], Qt::ISODate), ratio[0].toDouble(),
                    ratio[1].toDouble()});
    }
    return out;
}

QList<double> closes(const std::vector<ms::Record>& records)
{
    QList<double> out;
    for (const ms::Record& r : records)
        out << r.close;
    return out;
}

} // namespace

class TestSplitAdjust : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QList<double>>("stored");
        QTest::addColumn<QDate>("overlap");
        QTest::addColumn<double>("served"); // < 0: the answer has no price that day
        QTest::addColumn<QString>("splits");
        QTest::addColumn<bool>("adjust");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QList<double>>("after");

        const QList<double> five{100.01, 101, 102.5, 103, 100};
        const QDate last(2024, 6, 7);
        const QDate third(2024, 6, 5);
        const int equal = int(Outcome::Equal), adjust = int(Outcome::Adjust),
                  mismatch = int(Outcome::Mismatch), notApplied = int(Outcome::NotApplied),
                  unchecked = int(Outcome::Unchecked);

        QTest::newRow("same close")
            << five << last << 100.0 << "" << true << 2 << equal << 1.0 << 0 << "" << five;
        // A split the stored prices already hold (adjusted by hand): nothing to do.
        QTest::newRow("split already applied") << five << last << 100.0 << "4:1@2024-06-10" << true
                                               << 2 << equal << 4.0 << 0 << "" << five;
        // Adjusted by hand without rounding: 25.0025 against a served 25.00 is the same price.
        QTest::newRow("within the served rounding")
            << QList<double>{25.0025} << QDate(2024, 6, 3) << 25.0 << "" << true << 2 << equal
            << 1.0 << 0 << "" << QList<double>{25.0025};
        // Large prices: a float holds 612345.67 as 612345.6875.
        QTest::newRow("within single precision")
            << QList<double>{612345.67} << QDate(2024, 6, 3) << 612345.67 << "" << true << 2
            << equal << 1.0 << 0 << "" << QList<double>{612345.67};
        // Half a unit of the served rounding is still the same price; a little more is not.
        QTest::newRow("half a cent off")
            << QList<double>{25.005} << QDate(2024, 6, 3) << 25.0 << "" << true << 2 << equal << 1.0
            << 0 << "" << QList<double>{25.005};
        QTest::newRow("just past half a cent off")
            << QList<double>{25.0056} << QDate(2024, 6, 3) << 25.0 << "" << true << 2 << mismatch
            << 1.0 << 0 << "served prices differ from stored by 0.01 on 2024-06-03; not adjusted"
            << QList<double>{25.0056};
        QTest::newRow("half a unit off, four places")
            << QList<double>{1.00005} << QDate(2024, 6, 3) << 1.0 << "" << true << 4 << equal << 1.0
            << 0 << "" << QList<double>{1.00005};
        QTest::newRow("just past half a unit, four places")
            << QList<double>{1.00006} << QDate(2024, 6, 3) << 1.0 << "" << true << 4 << mismatch
            << 1.0 << 0 << "served prices differ from stored by 0.0001 on 2024-06-03; not adjusted"
            << QList<double>{1.00006};
        QTest::newRow("4:1") << five << last << 25.0 << "4:1@2024-06-10" << true << 2 << adjust
                             << 4.0 << 5 << "split 4:1 on 2024-06-10: 5 earlier records adjusted"
                             << QList<double>{25.0, 25.25, 25.63, 25.75,
                                              25.0}; // 25.0025 and 25.625 rounded as served
        QTest::newRow("4:1 within tolerance")
            << five << last << 25.12 << "4:1@2024-06-10" << true << 2 << adjust << 4.0 << 5
            << "split 4:1 on 2024-06-10: 5 earlier records adjusted"
            << QList<double>{25.0, 25.25, 25.63, 25.75, 25.0};
        QTest::newRow("4:1 beyond tolerance")
            << five << last << 25.13 << "4:1@2024-06-10" << true << 2 << mismatch << 4.0 << 0
            << "served prices differ from stored by 74.87 on 2024-06-07; not adjusted" << five;
        QTest::newRow("4:1 within tolerance, served lower")
            << five << last << 24.88 << "4:1@2024-06-10" << true << 2 << adjust << 4.0 << 5
            << "split 4:1 on 2024-06-10: 5 earlier records adjusted"
            << QList<double>{25.0, 25.25, 25.63, 25.75, 25.0};
        QTest::newRow("4:1 beyond tolerance, served lower")
            << five << last << 24.87 << "4:1@2024-06-10" << true << 2 << mismatch << 4.0 << 0
            << "served prices differ from stored by 75.13 on 2024-06-07; not adjusted" << five;
        QTest::newRow("reverse 1:10")
            << five << last << 1000.0 << "1:10@2024-06-10" << true << 2 << adjust << 0.1 << 5
            << "split 1:10 on 2024-06-10: 5 earlier records adjusted"
            << QList<double>{1000.1, 1010, 1025, 1030, 1000};
        QTest::newRow("two splits")
            << five << last << 100.0 / 6 << "2:1@2024-06-10 3:1@2024-06-12" << true << 2 << adjust
            << 6.0 << 5
            << "splits 2:1 on 2024-06-10 and 3:1 on 2024-06-12: 5 earlier records adjusted"
            << QList<double>{16.67, 16.83, 17.08, 17.17, 16.67};
        QTest::newRow("two splits, one explains it")
            << five << last << 50.0 << "2:1@2024-06-10 3:1@2024-06-12" << true << 2 << mismatch
            << 6.0 << 0 << "served prices differ from stored by 50.00 on 2024-06-07; not adjusted"
            << five;
        // Only splits after the overlap day count: one on it is already in its stored price.
        QTest::newRow("split on the overlap day")
            << five << last << 25.0 << "4:1@2024-06-07" << true << 2 << mismatch << 1.0 << 0
            << "served prices differ from stored by 75.00 on 2024-06-07; not adjusted" << five;
        QTest::newRow("split the day after the overlap day")
            << five << last << 25.0 << "4:1@2024-06-08" << true << 2 << adjust << 4.0 << 5
            << "split 4:1 on 2024-06-08: 5 earlier records adjusted"
            << QList<double>{25.0, 25.25, 25.63, 25.75, 25.0};
        QTest::newRow("a split before the overlap day and one after")
            << five << last << 25.0 << "2:1@2024-06-06 4:1@2024-06-10" << true << 2 << adjust << 4.0
            << 5 << "split 4:1 on 2024-06-10: 5 earlier records adjusted"
            << QList<double>{25.0, 25.25, 25.63, 25.75, 25.0};
        QTest::newRow("changed data")
            << five << last << 101.37 << "" << true << 2 << mismatch << 1.0 << 0
            << "served prices differ from stored by 1.37 on 2024-06-07; not adjusted" << five;
        QTest::newRow("changed data, finer prices")
            << five << last << 100.0123 << "" << true << 4 << mismatch << 1.0 << 0
            << "served prices differ from stored by 0.0123 on 2024-06-07; not adjusted" << five;
        QTest::newRow("adjusting off")
            << five << last << 25.0 << "4:1@2024-06-10" << false << 2 << notApplied << 4.0 << 5
            << "split 4:1 on 2024-06-10: 5 earlier records not adjusted (adjusting for splits is "
               "off)"
            << five;
        // A correction run: the days after the overlap day are replaced by served ones anyway.
        QTest::newRow("correction from the middle")
            << five << third << 25.625 << "4:1@2024-06-06" << true << 2 << adjust << 4.0 << 3
            << "split 4:1 on 2024-06-06: 3 earlier records adjusted"
            << QList<double>{25.0, 25.25, 25.63, 103, 100};
        QTest::newRow("no served price")
            << five << last << -1.0 << "4:1@2024-06-10" << true << 2 << unchecked << 4.0 << 0
            << "split 4:1 on 2024-06-10: no price on 2024-06-07 to compare; not adjusted" << five;
        QTest::newRow("no served price, no split")
            << five << last << -1.0 << "" << true << 2 << unchecked << 1.0 << 0 << "" << five;
        QTest::newRow("overlap day not stored")
            << five << QDate(2024, 6, 8) << 25.0 << "4:1@2024-06-10" << true << 2 << unchecked
            << 4.0 << 0
            << "split 4:1 on 2024-06-10: no price on 2024-06-08 to compare; not adjusted" << five;
        QTest::newRow("stored close zero")
            << QList<double>{0} << QDate(2024, 6, 3) << 25.0 << "4:1@2024-06-10" << true << 2
            << mismatch << 4.0 << 0
            << "served prices differ from stored by 25.00 on 2024-06-03; not adjusted"
            << QList<double>{0};
    }
    void check()
    {
        QFETCH(QList<double>, stored);
        QFETCH(QDate, overlap);
        QFETCH(double, served);
        QFETCH(QString, splits);
        QFETCH(bool, adjust);
        QFETCH(int, decimals);
        SplitAdjust::Input in{days(stored),
                              overlap,
                              served < 0 ? std::nullopt : std::optional<double>(served),
                              ::splits(splits),
                              decimals,
                              adjust,
                              {}};
        const SplitAdjust::Result r = SplitAdjust::check(in);
        QTEST(int(r.outcome), "outcome");
        QTEST(r.factor, "factor");
        QTEST(r.adjustedCount, "count");
        QTEST(r.reason, "reason");
        QFETCH(QList<double>, after);
        QList<double> expected;
        for (double c : after)
            expected << double(float(c));
        QCOMPARE(closes(r.records), expected);

        // The rest of each record moves with its close: prices divided, volume multiplied.
        const bool adjusted = r.outcome == Outcome::Adjust;
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            const ms::Record& a = r.records[i];
            const ms::Record& b = in.stored[i];
            const bool moved = adjusted && b.date <= overlap.year() * 10000 +
                                                         overlap.month() * 100 + overlap.day();
            QCOMPARE(a.date, b.date);
            QCOMPARE(a.volume, moved ? float(std::round(1000 * r.factor)) : b.volume);
            QCOMPARE(a.openInterest, moved ? float(std::round(10 * r.factor)) : b.openInterest);
            if (moved) {
                QCOMPARE(a.high, SplitAdjust::adjusted(b, r.factor, decimals).high);
                QVERIFY(std::abs(a.high - (b.high / r.factor)) <= 0.005 + 1e-4);
                QVERIFY(std::abs(a.low - (b.low / r.factor)) <= 0.005 + 1e-4);
                QVERIFY(std::abs(a.open - (b.open / r.factor)) <= 0.005 + 1e-4);
            } else {
                QCOMPARE(a.open, b.open);
                QCOMPARE(a.high, b.high);
                QCOMPARE(a.low, b.low);
            }
        }

        // Idempotent: checked again against the same answer (whose day the download stored over
        // the adjusted one), the history is left alone.
        if (adjusted) {
            in.stored = r.records;
            for (ms::Record& rec : in.stored)
                if (rec.date == overlap.year() * 10000 + overlap.month() * 100 + overlap.day())
                    rec.close = float(served);
            const SplitAdjust::Result again = SplitAdjust::check(in);
            QCOMPARE(int(again.outcome), int(Outcome::Equal));
            QVERIFY(again.reason.isEmpty());
        }
    }

    // An intraday security's overlap day holds several bars: the day's last close is the one the
    // daily answer's close is compared with, and every bar of the day moves with the split.
    void intradayOverlapDay_data()
    {
        QTest::addColumn<double>("lastClose"); // the overlap day's last bar
        QTest::addColumn<int>("outcome");
        QTest::newRow("the last bar explains the split") << 100.0 << int(Outcome::Adjust);
        QTest::newRow("only the first bar would") << 90.0 << int(Outcome::Mismatch);
    }
    void intradayOverlapDay()
    {
        QFETCH(double, lastClose);
        const float last = float(lastClose);
        const std::vector<ms::Record> bars{{20240606, 160000, 95, 96, 94, 95, 10, 0},
                                           {20240607, 100000, 100, 101, 99, 100, 10, 0},
                                           {20240607, 160000, last, last, last, last, 10, 0}};
        const auto r = SplitAdjust::check(
            {bars, QDate(2024, 6, 7), 25.0, {{QDate(2024, 6, 10), 4, 1}}, 2, true, {}});
        QTEST(int(r.outcome), "outcome");
        if (r.outcome == Outcome::Adjust) {
            QCOMPARE(r.adjustedCount, 3);
            QCOMPARE(closes(r.records), QList<double>({23.75, 25.0, 25.0}));
        }
    }

    void overlapDay_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("expected");
        // Stored: 3, 4, 5 and 7 June 2024.
        QTest::newRow("after the last") << QDate(2024, 6, 10) << QDate(2024, 6, 7);
        QTest::newRow("the last") << QDate(2024, 6, 7) << QDate(2024, 6, 5);
        QTest::newRow("in a gap") << QDate(2024, 6, 6) << QDate(2024, 6, 5);
        QTest::newRow("the day after the first") << QDate(2024, 6, 4) << QDate(2024, 6, 3);
        QTest::newRow("the first") << QDate(2024, 6, 3) << QDate();
        QTest::newRow("before all") << QDate(2024, 1, 1) << QDate();
    }
    void overlapDay()
    {
        QFETCH(QDate, from);
        std::vector<ms::Record> stored = days({1, 2, 3, 4, 5});
        stored.erase(stored.begin() + 3); // 6 June is not stored
        QTEST(SplitAdjust::overlapDay(stored, from), "expected");
        QVERIFY(!SplitAdjust::overlapDay({}, from).isValid());
    }

    // The adjusted records go into the open security and reach the files with its next save.
    void applyToWriter_data()
    {
        QTest::addColumn<double>("served");
        QTest::addColumn<QList<double>>("closes");
        QTest::newRow("split") << 25.0 << QList<double>{25.25, 25.5, 25.0, 30.0};
        QTest::newRow("mismatch") << 27.0 << QList<double>{101.0, 102.0, 100.0, 30.0};
    }
    void applyToWriter()
    {
        QFETCH(double, served);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("data");
        addSecurity(dir, "X",
                    {{QDate(2024, 6, 3), 100, 102, 99, 101, 1000},
                     {QDate(2024, 6, 4), 101, 103, 100, 102, 1000},
                     {QDate(2024, 6, 5), 102, 104, 99, 100, 1000},
                     {QDate(2024, 6, 11), 29, 31, 28, 30, 4000}});
        {
            ms::MetaStockWriter w;
            w.OpenFolder(dir.toStdString());
            w.OpenSecurityBySymbol("X");
            const QDate overlap = SplitAdjust::overlapDay(w.records(), QDate(2024, 6, 6));
            QCOMPARE(overlap, QDate(2024, 6, 5));
            const auto r = SplitAdjust::check(
                {w.records(), overlap, served, {{QDate(2024, 6, 10), 4, 1}}, 2, true, {}});
            SplitAdjust::apply(w, overlap, r);
            w.SaveSecurity();
            w.CloseFolder();
        }
        ms::MetaStockReader reader;
        reader.OpenDirectory(dir.toStdString());
        reader.OpenSecurityBySymbol("X");
        QList<double> closes;
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            closes << reader.RecordClose();
        }
        QTEST(closes, "closes");
    }

    void manyRecordsGrouped()
    {
        std::vector<ms::Record> stored;
        QDate d(2019, 1, 1);
        for (int i = 0; i < 1234; ++i, d = d.addDays(1))
            stored.push_back(
                {d.year() * 10000 + d.month() * 100 + d.day(), 0, 10, 10, 10, 10, 100, 0});
        const QDate last = d.addDays(-1);
        const auto r =
            SplitAdjust::check({stored, last, 1.0, {{last.addDays(3), 10, 1}}, 2, true, {}});
        QCOMPARE(r.reason, QStringLiteral("split 10:1 on %1: 1,234 earlier records adjusted")
                               .arg(last.addDays(3).toString(Qt::ISODate)));
        QCOMPARE(r.records.back().volume, 1000.0f);
        QCOMPARE(r.records.front().close, 1.0f);
    }

    // A source that could not list its splits: said with the outcome, which stays as the prices
    // have it; nothing is adjusted.
    void splitsNotListed_data()
    {
        QTest::addColumn<double>("served");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");
        const QString why = QStringLiteral("host: HTTP 500 Internal Server Error");
        QTest::newRow("equal") << 100.0 << int(Outcome::Equal)
                               << "the splits could not be read (" + why +
                                      "); not checked for splits";
        QTest::newRow("just within the rounding")
            << 100.004 << int(Outcome::Equal)
            << "the splits could not be read (" + why + "); not checked for splits";
        QTest::newRow("differ") << 25.0 << int(Outcome::Mismatch)
                                << "served prices differ from stored by 75.00 on 2024-06-07; not "
                                   "adjusted; the splits could not be read (" +
                                       why + ")";
    }
    void splitsNotListed()
    {
        QFETCH(double, served);
        const std::vector<ms::Record> stored{{20240607, 0, 100, 101, 99, 100, 10, 0}};
        SplitAdjust::Input in{stored, QDate(2024, 6, 7), served, {}, 2, true, {}};
        in.splitsNotListed = QStringLiteral("host: HTTP 500 Internal Server Error");
        const SplitAdjust::Result r = SplitAdjust::check(in);
        QTEST(int(r.outcome), "outcome");
        QTEST(r.reason, "reason");
        QCOMPARE(closes(r.records), QList<double>{100});
        // Listed (none): as before, silent when equal.
        in.splitsNotListed.clear();
        if (r.outcome == Outcome::Equal)
            QVERIFY(SplitAdjust::check(in).reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSplitAdjust)
#include "tst_splitadjust.moc"
