// SPDX-License-Identifier: GPL-3.0-or-later
// A source's request budget: room for one more request, the minute, hour, day and month turning
// in UTC, symbols counted once a month, the texts, and what the settings keep (also when they
// hold nonsense).
#include "common/SettingsStore.h"
#include "quotes/RequestBudget.h"
#include "support/TestHome.h"

#include <QTest>
#include <QTimeZone>

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

RequestLimits limits(int minute, int hour, int day, int month)
{
    RequestLimits l;
    l.perMinute = minute;
    l.perHour = hour;
    l.perDay = day;
    l.symbolsPerMonth = month;
    return l;
}

// `n` requests for `symbol` at `at`, each checked to have had room.
void spend(RequestBudget& budget, int n, const QDateTime& at, const QString& symbol = "S")
{
    for (int i = 0; i < n; ++i) {
        QVERIFY2(!budget.spentSpan(symbol, at), qPrintable(QString::number(i)));
        budget.record(symbol, at);
    }
}

} // namespace

class TestRequestBudget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Exactly the limit fits, one past it does not; the longest spent window is named.
    void limitAndOnePast_data()
    {
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("span");
        QTest::newRow("minute") << 5 << 0 << 0 << 5 << int(RequestBudget::Minute);
        QTest::newRow("hour") << 0 << 50 << 1000 << 50 << int(RequestBudget::Hour);
        QTest::newRow("day") << 0 << 0 << 3 << 3 << int(RequestBudget::Day);
        QTest::newRow("day and minute alike") << 2 << 0 << 2 << 2 << int(RequestBudget::Day);
        QTest::newRow("one a day") << 0 << 0 << 1 << 1 << int(RequestBudget::Day);
    }
    void limitAndOnePast()
    {
        QFETCH(int, minute);
        QFETCH(int, hour);
        QFETCH(int, day);
        QFETCH(int, limit);
        QFETCH(int, span);
        RequestBudget budget("tiingo", limits(minute, hour, day, 0));
        const QDateTime at = utc(2026, 12, 19, 14, 5, 30);
        spend(budget, limit - 1, at);
        QVERIFY(!budget.spentSpan("S", at)); // the last one fits
        budget.record("S", at);
        QCOMPARE(budget.spentSpan("S", at), std::optional(RequestBudget::Span(span)));
        QCOMPARE(budget.spentSpan("", at), std::optional(RequestBudget::Span(span)));
        QCOMPARE(budget.used(RequestBudget::Span(span), at), limit);
    }

    // A window is refilled the moment the next one starts, not a second earlier.
    void windowTurns_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QDateTime>("refill");
        QTest::addColumn<QString>("text");
        QTest::newRow("minute") << int(RequestBudget::Minute) << utc(2026, 12, 19, 14, 5, 59)
                                << utc(2026, 12, 19, 14, 6)
                                << "tiingo 2 a minute used, refills 2026-12-19 14:06 UTC";
        QTest::newRow("hour") << int(RequestBudget::Hour) << utc(2026, 12, 19, 23, 0)
                              << utc(2026, 12, 20)
                              << "tiingo 2 an hour used, refills "
                                 "2026-12-20 00:00 UTC";
        QTest::newRow("day") << int(RequestBudget::Day) << utc(2026, 12, 19, 23, 59, 59)
                             << utc(2026, 12, 20)
                             << "tiingo 2 a day used, refills 2026-12-20 00:00 UTC";
        QTest::newRow("day, from a local time")
            << int(RequestBudget::Day)
            << QDateTime(QDate(2026, 12, 20), QTime(0, 30), QTimeZone(3600)) // 23:30 UTC
            << utc(2026, 12, 20) << "tiingo 2 a day used, refills 2026-12-20 00:00 UTC";
        QTest::newRow("month, December")
            << int(RequestBudget::Month) << utc(2026, 12, 31, 23, 59) << utc(2027, 1, 1)
            << "tiingo 2 symbols a month used, refills 2027-01-01 "
               "00:00 UTC";
        QTest::newRow("month, February")
            << int(RequestBudget::Month) << utc(2028, 2, 29, 12) << utc(2028, 3, 1)
            << "tiingo 2 symbols a month used, refills 2028-03-01 "
               "00:00 UTC";
    }
    void windowTurns()
    {
        QFETCH(int, span);
        QFETCH(QDateTime, at);
        QFETCH(QDateTime, refill);
        QFETCH(QString, text);
        const auto s = RequestBudget::Span(span);
        RequestLimits l;
        (s == RequestBudget::Minute ? l.perMinute
         : s == RequestBudget::Hour ? l.perHour
         : s == RequestBudget::Day  ? l.perDay
                                    : l.symbolsPerMonth) = 2;
        RequestBudget budget("tiingo", l);
        budget.record("A", at);
        budget.record("B", at);
        QCOMPARE(budget.spentSpan("C", at), std::optional(s));
        QCOMPARE(budget.refills(s, at), refill);
        QCOMPARE(budget.spentText(s, at), text);
        // The last second of the window still has no room; its end has it all.
        QCOMPARE(budget.spentSpan("C", refill.addSecs(-1)), std::optional(s));
        QVERIFY(!budget.spentSpan("C", refill));
        QCOMPARE(budget.used(s, refill), 0);
        budget.record("C", refill);
        QCOMPARE(budget.used(s, refill), 1);
    }

    // A symbol already asked this month costs none of the month's symbols; a request for no
    // symbol (a whole market day) costs none either; the month turning forgets them.
    void symbolsOfTheMonth()
    {
        RequestBudget budget("tiingo", limits(0, 0, 0, 2));
        const QDateTime at = utc(2026, 12, 10);
        budget.record("A", at);
        budget.record("A", at);
        budget.record("B", at);
        QCOMPARE(budget.used(RequestBudget::Month, at), 2);
        QVERIFY(!budget.spentSpan("A", at));
        QVERIFY(!budget.spentSpan("B", at));
        QVERIFY(!budget.spentSpan("", at));
        QCOMPARE(budget.spentSpan("C", at), std::optional(RequestBudget::Month));
        const QDateTime next = utc(2027, 1, 1);
        QVERIFY(!budget.spentSpan("C", next));
        budget.record("C", next);
        QCOMPARE(budget.spent().monthSymbols, QStringList{"C"});
        QCOMPARE(budget.spent().monthStart, next);
    }

    // Stored counts that are nonsense, negative or dated ahead: never a crash, never a negative
    // budget. A window just ahead (a clock a little behind the one that wrote it) still counts;
    // one further ahead is not trusted.
    void storedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("used");
        QTest::newRow("this day") << "2026-12-19T00:00:00Z 7" << 7;
        QTest::newRow("this day, not at its start") << "2026-12-19T13:12:11Z 7" << 7;
        QTest::newRow("yesterday") << "2026-12-18T00:00:00Z 7" << 0;
        QTest::newRow("tomorrow: a clock behind") << "2026-12-20T00:00:00Z 7" << 7;
        QTest::newRow("far ahead") << "2099-01-01T00:00:00Z 7" << 0;
        QTest::newRow("negative") << "2026-12-19T00:00:00Z -5" << 0;
        QTest::newRow("no count") << "2026-12-19T00:00:00Z" << 0;
        QTest::newRow("not a number") << "2026-12-19T00:00:00Z many" << 0;
        QTest::newRow("not a time") << "yesterday 7" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("more than the limit") << "2026-12-19T00:00:00Z 5000" << 5000;
    }
    void storedValues()
    {
        QFETCH(QString, stored);
        QFETCH(int, used);
        TestHome home;
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/Day", stored);
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/Month", stored.section(u' ', 0, 0));
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/MonthSymbols", " A,,A, B ,");
        QuoteSourceInfo info;
        info.name = "tiingo";
        info.limits = limits(0, 0, 1000, 500);
        RequestBudget budget = Config::requestBudget(info);
        const QDateTime at = utc(2026, 12, 19, 12);
        QCOMPARE(budget.used(RequestBudget::Day, at), used);
        QCOMPARE(budget.spentSpan("S", at).has_value(), used >= 1000);
        QVERIFY(budget.fitText(1, {}, at).startsWith(used >= 1000 ? "does not fit" : "fits"));
        budget.record("S", at);
        QCOMPARE(budget.used(RequestBudget::Day, at), used + 1);
        QVERIFY(budget.used(RequestBudget::Month, at) >= 1);
        QVERIFY(budget.used(RequestBudget::Month, at) <= 3);
    }

    // What the settings keep reads back as it was left; a source without any limit leaves
    // nothing in the file, and limits set for a source replace the declared ones.
    void keptInTheSettings()
    {
        TestHome home;
        QuoteSourceInfo info;
        info.name = "tiingo";
        info.limits = limits(0, 50, 1000, 500);
        const QDateTime at = utc(2026, 12, 19, 14, 5);
        RequestBudget budget = Config::requestBudget(info);
        QCOMPARE(budget.limits().perDay, 1000);
        spend(budget, 3, at, "A");
        spend(budget, 1, at, "B");
        Config::saveRequestBudget(budget);
        QCOMPARE(SettingsStore::get("Tarnwick", "Budgets", "tiingo/Day"),
                 QStringLiteral("2026-12-19T00:00:00Z 4"));
        QCOMPARE(SettingsStore::get("Tarnwick", "Budgets", "tiingo/Hour"),
                 QStringLiteral("2026-12-19T14:00:00Z 4"));
        QCOMPARE(SettingsStore::get("Tarnwick", "Budgets", "tiingo/MonthSymbols"),
                 QStringLiteral("A,B"));
        const RequestBudget back = Config::requestBudget(info);
        for (auto span :
             {RequestBudget::Minute, RequestBudget::Hour, RequestBudget::Day, RequestBudget::Month})
            QCOMPARE(back.used(span, at), budget.used(span, at));

        SettingsStore::save("Tarnwick", "Budgets", "tiingo/RequestsPerDay", "10");
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/RequestsPerHour", "0");
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/SymbolsPerMonth", "lots");
        const RequestLimits set = Config::requestBudget(info).limits();
        QCOMPARE(set.perDay, 10);
        QCOMPARE(set.perHour, 0);
        QCOMPARE(set.symbolsPerMonth, 500);

        QuoteSourceInfo chart;
        chart.name = "chart";
        RequestBudget none = Config::requestBudget(chart);
        QVERIFY(!none.limits().any());
        none.record("A", at);
        Config::saveRequestBudget(none);
        QCOMPARE(SettingsStore::get("Tarnwick", "Budgets", "chart/Day", "absent"),
                 QStringLiteral("absent"));
    }

    // The dry run's verdict: the minute's limit is a pace and always fits; the others fit up to
    // exactly their room.
    void fitText_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0
                                 << "fits (5 a minute: 0 used; 1000 a day: 300 used; "
                                    "500 symbols a month: 2 used)";
        QTest::newRow("exactly the room") << 700
                                          << "fits (5 a minute: 0 used; 1000 a day: 300 used; "
                                             "500 symbols a month: 2 used)";
        QTest::newRow("one past") << 701
                                  << "does not fit (1000 a day: 300 used, refills 2026-12-20 "
                                     "00:00 UTC)";
    }
    void fitText()
    {
        QFETCH(int, requests);
        QFETCH(QString, text);
        RequestBudget::Spent spent;
        spent.day = {utc(2026, 12, 19), 300};
        spent.monthStart = utc(2026, 12, 1);
        spent.monthSymbols = {"A", "B"};
        const RequestBudget budget("tiingo", limits(5, 0, 1000, 500), spent);
        QCOMPARE(budget.fitText(requests, {"A"}, utc(2026, 12, 19, 14, 5)), text);
    }
    void fitTextSymbols()
    {
        RequestBudget::Spent spent;
        spent.monthStart = utc(2026, 12, 1);
        spent.monthSymbols = {"A", "B"};
        const RequestBudget budget("tiingo", limits(0, 0, 0, 3), spent);
        const QDateTime at = utc(2026, 12, 19);
        QCOMPARE(budget.fitText(10, {"A", "B", "C"}, at),
                 QStringLiteral("fits (3 symbols a month: 2 used)"));
        QCOMPARE(budget.fitText(1, {"C", "D"}, at),
                 QStringLiteral("does not fit (3 symbols a month: 2 used, refills 2027-01-01 "
                                "00:00 UTC)"));
    }
};

QTEST_GUILESS_MAIN(TestRequestBudget)
#include "tst_requestbudget.moc"
