// SPDX-License-Identifier: GPL-3.0-or-later
#include "doctor/DataDoctor.h"
#include "doctor/FolderDataCheck.h"
#include "support/DoctorFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

using Bars = std::vector<PriceBar>;

// `count` weekdays' bars from 2024-01-01 at `close`, a daily move of 1 % up and down in turn
// (the volatility the split threshold comes from), volume 1000.
Bars steady(int count, double close = 10)
{
    Bars bars;
    QDate d(2024, 1, 1);
    for (int i = 0; i < count; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        const double c = close * (i % 2 ? 1.01 : 1.0);
        bars.push_back(
            {d.year() * 10000 + d.month() * 100 + d.day(), c, c * 1.01, c * 0.99, c, 1000});
        ++i;
    }
    return bars;
}

// Prices of bars `from` to `to` (exclusive) times `factor`, volume times `volume`.
Bars scaled(Bars bars, std::size_t from, std::size_t to, double factor, double volume = 1)
{
    for (std::size_t i = from; i < to && i < bars.size(); ++i) {
        PriceBar& b = bars[i];
        b = {b.date,         b.open * factor,  b.high * factor,
             b.low * factor, b.close * factor, b.volume * volume};
    }
    return bars;
}

QStringList lines(const QList<Finding>& findings)
{
    QStringList out;
    for (const Finding& f : findings)
        out << f.line();
    return out;
}

} // namespace

class TestDataDoctor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void security_data()
    {
        QTest::addColumn<std::vector<PriceBar>>("bars");
        QTest::addColumn<QStringList>("expected");
        const Bars base = steady(30);
        QTest::newRow("clean") << base << QStringList();

        auto with = [&](std::size_t i, PriceBar b) {
            Bars bars = base;
            b.date = bars[i].date;
            bars[i] = b;
            return bars;
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("high below low")
            << with(5, {0, 10, 9, 10, 9.5, 1})
            << QStringList{"X,2024-01-08,impossible,high 9 below low 10"};
        QTest::newRow("close above high")
            << with(5, {0, 10, 10.5, 9.5, 10.75, 1})
            << QStringList{"X,2024-01-08,impossible,close 10.75 above high 10.5"};
        QTest::newRow("open below low")
            << with(5, {0, 9.25, 10.5, 9.5, 10, 1})
            << QStringList{"X,2024-01-08,impossible,open 9.25 below low 9.5"};
        QTest::newRow("open 0 is no open") << with(5, {0, 0, 10.5, 9.5, 10, 1}) << QStringList();
        QTest::newRow("zero close")
            << with(5, {0, 0, 0, 0, 0, 1}) << QStringList{"X,2024-01-08,impossible,zero close"};
        QTest::newRow("negative low") << with(5, {0, 0, 10, -1, 5, 1})
                                      << QStringList{"X,2024-01-08,impossible,negative low -1"};
        QTest::newRow("not a number")
            << with(5, {0, 10, 10, 10, nan, 1})
            << QStringList{"X,2024-01-08,impossible,close is not a number"};
        QTest::newRow("negative volume")
            << with(5, {0, 10, 10, 10, 10, -5}) << QStringList{"X,2024-01-08,impossible,volume -5"};
        QTest::newRow("zero volume is possible")
            << with(5, {0, 10, 10, 10, 10, 0}) << QStringList();

        QTest::newRow("spike 100x") << scaled(base, 10, 11, 100)
                                    << QStringList{"X,2024-01-15,spike,close 100x the day before"};
        QTest::newRow("spike 91x") << scaled(base, 10, 11, 91)
                                   << QStringList{"X,2024-01-15,spike,close 100x the day before"};
        QTest::newRow("89x is no spike") << scaled(base, 10, 11, 89) << QStringList();
        QTest::newRow("spike 1/1000")
            << scaled(base, 10, 11, 0.001)
            << QStringList{"X,2024-01-15,spike,close 1/1000 of the day before"};
        QTest::newRow("two-bar spike")
            << scaled(base, 10, 12, 100)
            << QStringList{"X,2024-01-15,2024-01-16,spike,close 100x the day before"};
        QTest::newRow("first bar")
            << scaled(base, 0, 1, 0.01)
            << QStringList{"X,2024-01-01,spike,close 1/100 of the day after"};
        QTest::newRow("three bars are a unit change")
            << scaled(base, 10, 13, 100)
            << QStringList{"X,2024-01-15,2024-01-17,unit-change,closes 100x the rest, 3 bars"};
        QTest::newRow("unit change to the end")
            << scaled(base, 20, 30, 0.01)
            << QStringList{"X,2024-01-29,2024-02-09,unit-change,closes 1/100 the rest, 10 bars"};

        QTest::newRow("split 2-for-1")
            << scaled(base, 15, 30, 0.5, 2)
            << QStringList{"X,2024-01-22,split,close 1/2 of the day before, volume 2x: a 2-for-1 "
                           "split not adjusted"};
        QTest::newRow("reverse split 1-for-10")
            << scaled(base, 15, 30, 10, 0.1)
            << QStringList{"X,2024-01-22,split,close 10x the day before, volume 0.1x: a 1-for-10 "
                           "split not adjusted"};
        // The day before the split closes 1 % lower than the split day's bar was.
        QTest::newRow("split ratio 4 % off") << scaled(base, 15, 30, 1 / 3.0 * 1.04 / 1.01, 3)
                                             << QStringList{"X,2024-01-22,split,close 1/3 of the "
                                                            "day before, volume 3x: a 3-for-1 "
                                                            "split not adjusted"};
        QTest::newRow("6 % off is no split")
            << scaled(base, 15, 30, 1 / 3.0 * 1.06 / 1.01, 3) << QStringList();
        QTest::newRow("volume the same way") << scaled(base, 15, 30, 0.5, 0.5) << QStringList();
        QTest::newRow("volume unchanged") << scaled(base, 15, 30, 0.5) << QStringList();
        {
            // A security that moves 40 % a day: halving is within its own moves.
            Bars wild = steady(30);
            for (std::size_t i = 0; i < wild.size(); ++i)
                wild = scaled(wild, i, i + 1, i % 2 ? 1.4 : 1);
            QTest::newRow("volatile") << scaled(wild, 15, 30, 0.5, 2) << QStringList();
        }

        {
            Bars stale = base;
            for (std::size_t i = 3; i < 8; ++i)
                stale[i] = {stale[i].date, 10, 10, 10, 10, 0};
            QTest::newRow("stale 5 days")
                << stale
                << QStringList{"X,2024-01-04,2024-01-10,stale,close 10 and no volume for "
                               "5 days"};
            stale[7].volume = 1;
            QTest::newRow("4 days is not stale") << stale << QStringList();
            stale[7] = {stale[7].date, 10.1, 10.1, 10.1, 10.1, 0};
            QTest::newRow("the close moved") << stale << QStringList();
        }

        {
            Bars twice = base;
            twice.insert(twice.begin() + 5, twice[5]);
            QTest::newRow("date twice")
                << twice << QStringList{"X,2024-01-08,order,the date comes twice"};
            Bars swapped = base;
            std::swap(swapped[5], swapped[6]);
            QTest::newRow("out of order")
                << swapped << QStringList{"X,2024-01-08,order,after 2024-01-09"};
        }
    }
    void security()
    {
        QFETCH(std::vector<PriceBar>, bars);
        QFETCH(QStringList, expected);
        QCOMPARE(lines(DataDoctor::checkSecurity(QStringLiteral("X"), bars)), expected);
        // Checked among others, a security's own findings are the same.
        DataDoctor doctor;
        doctor.addSecurity(QStringLiteral("X"), bars);
        doctor.addSecurity(QStringLiteral("Y"), steady(30));
        QCOMPARE(lines(doctor.findings()), expected);
    }

    // Gaps against the days most of a market's securities have, counting only those that
    // were trading by then.
    void gaps_data()
    {
        QTest::addColumn<int>("others");  // securities with every day
        QTest::addColumn<int>("lacking"); // securities besides X without days 10 to 12
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("alone") << 0 << 0 << QStringList();
        QTest::newRow("one of two") << 1 << 0 << QStringList();
        QTest::newRow("two of three")
            << 2 << 0 << QStringList{"X,2024-01-15,2024-01-17,gap,3 market days missing"};
        QTest::newRow("half lack them") << 2 << 1 << QStringList();
        QTest::newRow("most have them")
            << 4 << 1
            << QStringList{"X,2024-01-15,2024-01-17,gap,3 market days missing",
                           "L0,2024-01-15,2024-01-17,gap,3 market days missing"};
    }
    void gaps()
    {
        QFETCH(int, others);
        QFETCH(int, lacking);
        QFETCH(QStringList, expected);
        Bars gap = steady(30);
        gap.erase(gap.begin() + 10, gap.begin() + 13);
        DataDoctor doctor;
        doctor.addSecurity(QStringLiteral("X"), gap);
        for (int i = 0; i < lacking; ++i)
            doctor.addSecurity(QStringLiteral("L%1").arg(i), gap);
        for (int i = 0; i < others; ++i)
            doctor.addSecurity(QStringLiteral("O%1").arg(i), steady(30));
        // Another market's days do not count.
        for (int i = 0; i < 5; ++i)
            doctor.addSecurity(QStringLiteral("M%1.AX").arg(i), steady(30));
        QCOMPARE(lines(doctor.findings()), expected);
    }

    void startedLater()
    {
        // Newer and older securities miss nothing before their first or after their last bar.
        const Bars all = steady(30);
        DataDoctor doctor;
        doctor.addSecurity(QStringLiteral("LATE"), Bars(all.begin() + 20, all.end()));
        doctor.addSecurity(QStringLiteral("GONE"), Bars(all.begin(), all.begin() + 5));
        doctor.addSecurity(QStringLiteral("A"), all);
        const Bars one{all[12]};
        doctor.addSecurity(QStringLiteral("ONE"), one);
        QCOMPARE(lines(doctor.findings()), QStringList());
    }

    void guard_data()
    {
        QTest::addColumn<std::vector<PriceBar>>("fresh");
        QTest::addColumn<QString>("expected");
        const Bars all = steady(30);
        const Bars next(all.begin() + 20, all.end());
        QTest::newRow("sound") << next << QString();
        QTest::newRow("100x") << scaled(next, 0, 1, 100)
                              << QStringLiteral("close 100x the day before");
        QTest::newRow("later bar 1/100")
            << scaled(next, 3, 10, 0.01) << QStringLiteral("close 1/100 of the day before");
        QTest::newRow("89x") << scaled(next, 0, 10, 89) << QString();
        QTest::newRow("a split's halving") << scaled(next, 0, 10, 0.5, 2) << QString();
        Bars zero = next;
        zero[2].close = 0;
        QTest::newRow("impossible") << zero << QStringLiteral("zero close");
    }
    void guard()
    {
        QFETCH(std::vector<PriceBar>, fresh);
        QFETCH(QString, expected);
        const Bars all = steady(30);
        const Bars stored(all.begin(), all.begin() + 20);
        QCOMPARE(DataDoctor::suspectBars(stored, fresh), expected);
    }

    void guardJudgesAgainstTheUsualUnit()
    {
        // A spike already stored as the last day does not make the sound new days suspect.
        const Bars all = steady(30);
        const Bars stored = scaled(Bars(all.begin(), all.begin() + 20), 19, 20, 100);
        QCOMPARE(DataDoctor::suspectBars(stored, Bars(all.begin() + 20, all.end())), QString());
        // Nothing stored: nothing to judge a unit against.
        QCOMPARE(DataDoctor::suspectBars({}, scaled(all, 5, 6, 100)), QString());
    }

    // The acceptance folder: exactly the planted findings, none for the big real moves.
    void fixture()
    {
        QTemporaryDir dir;
        const QStringList expected = writeDoctorFixture(dir.path());
        const FolderDataCheck check = FolderDataCheck::run(dir.path());
        QCOMPARE(check.problems, QStringList());
        QCOMPARE(lines(check.findings), expected);
        QCOMPARE(check.checked, 13);

        const FolderDataCheck some =
            FolderDataCheck::run(dir.path(), {QStringLiteral("gap"), QStringLiteral("QUIET")});
        QCOMPARE(lines(some.findings), expected.filter(QStringLiteral("GAP,")));
        QCOMPARE(some.checked, 2);
        const FolderDataCheck missing = FolderDataCheck::run(dir.path(), {QStringLiteral("NONE")});
        QCOMPARE(missing.problems,
                 QStringList{QStringLiteral("Security NONE not found in %1").arg(dir.path())});
    }
};

QTEST_GUILESS_MAIN(TestDataDoctor)
#include "tst_datadoctor.moc"
