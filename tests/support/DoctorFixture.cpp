// SPDX-License-Identifier: GPL-3.0-or-later
#include "DoctorFixture.h"

#include "TestFolders.h"

#include "store/MetaStockWriter.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>

namespace {

using Row = FakeQuoteService::DailyRow;

// Weekdays from 2024-01-01 (a Monday).
QList<QDate> weekdays(int count)
{
    QList<QDate> days;
    for (QDate d(2024, 1, 1); days.size() < count; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days << d;
    return days;
}

// A repeatable walk: daily moves of up to `spread` either way (a fixed pseudo-random series).
QList<double> walk(int count, double start, double spread, unsigned seed)
{
    QList<double> closes;
    double c = start;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double u = double((seed >> 8) % 10001) / 10000.0; // 0..1
        if (i > 0)
            c *= 1 + spread * (2 * u - 1);
        closes << c;
    }
    return closes;
}

// A bar around a close, its range a little wider, volume as given.
Row bar(const QDate& d, double close, qint64 volume)
{
    return {d, close * 1.002, close * 1.01, close * 0.99, close, volume};
}

QList<Row> security(int count, double start, double spread, unsigned seed,
                    const std::function<qint64(int)>& volume = {})
{
    const QList<QDate> days = weekdays(count);
    const QList<double> closes = walk(count, start, spread, seed);
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows << bar(days[i], closes[i], volume ? volume(i) : 100000 + 1000 * (i % 7));
    return rows;
}

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

QStringList writeDoctorFixture(const QString& dir)
{
    constexpr int N = 60;
    const QList<QDate> days = weekdays(N);
    QStringList expected;

    // Clean, with big real moves.
    addSecurity(dir, QStringLiteral("QUIET"), security(N, 20, 0.01, 1));
    {
        QList<Row> rows = security(N, 30, 0.015, 2);
        // A 45 % fall on five times the volume, and the price stays down.
        for (int i = 40; i < N; ++i)
            rows[i] = bar(days[i], rows[i].close * 0.55, rows[i].volume * (i == 40 ? 5 : 2));
        addSecurity(dir, QStringLiteral("CRASH"), rows);
    }
    addSecurity(dir, QStringLiteral("PENNY"), security(N, 0.02, 0.3, 3));
    {
        // Trades one day in three; the price is quoted every day and moves a little.
        QList<Row> rows = security(N, 5, 0.02, 4, [](int i) { return i % 3 ? 0 : 500; });
        addSecurity(dir, QStringLiteral("THIN"), rows);
    }
    {
        // A 2-for-1 split the history was adjusted for: the prices join, the volume doubles.
        addSecurity(dir, QStringLiteral("ADJUSTED"),
                    security(N, 40, 0.01, 5, [](int i) { return i < 30 ? 50000 : 100000; }));
    }
    addSecurity(dir, QStringLiteral("LATE"), security(N, 12, 0.01, 6).mid(30));

    // One planted fault each.
    {
        QList<Row> rows = security(N, 10, 0.01, 7);
        rows[25] = {days[25], 10, 10.5, 9.5, 11, 1000};
        addSecurity(dir, QStringLiteral("IMPOSSIBLE"), rows);
        expected << QStringLiteral("IMPOSSIBLE,%1,impossible,close 11 above high 10.5")
                        .arg(iso(days[25]));
    }
    {
        QList<Row> rows = security(N, 10, 0.01, 8);
        Row& r = rows[33];
        r = {r.date, r.open * 100, r.high * 100, r.low * 100, r.close * 100, r.volume};
        addSecurity(dir, QStringLiteral("SPIKE"), rows);
        expected << QStringLiteral("SPIKE,%1,spike,close 100x the day before").arg(iso(days[33]));
    }
    {
        QList<Row> rows = security(N, 10, 0.01, 9);
        for (int i = 40; i < N; ++i) {
            Row& r = rows[i];
            r = {r.date, r.open * 100, r.high * 100, r.low * 100, r.close * 100, r.volume};
        }
        addSecurity(dir, QStringLiteral("UNIT"), rows);
        expected << QStringLiteral("UNIT,%1,%2,unit-change,closes 100x the rest, 20 bars")
                        .arg(iso(days[40]), iso(days[N - 1]));
    }
    {
        QList<Row> rows = security(N, 50, 0.01, 10);
        for (int i = 30; i < N; ++i) {
            Row& r = rows[i];
            r = {r.date, r.open / 2, r.high / 2, r.low / 2, r.close / 2, r.volume * 2};
        }
        addSecurity(dir, QStringLiteral("SPLIT"), rows);
        expected << QStringLiteral("SPLIT,%1,split,close 1/2 of the day before, volume 2x: a "
                                   "2-for-1 split not adjusted")
                        .arg(iso(days[30]));
    }
    {
        QList<Row> rows = security(N, 10, 0.01, 11);
        rows.remove(20, 3);
        addSecurity(dir, QStringLiteral("GAP"), rows);
        expected << QStringLiteral("GAP,%1,%2,gap,3 market days missing")
                        .arg(iso(days[20]), iso(days[22]));
    }
    {
        QList<Row> rows = security(N, 10, 0.01, 12);
        for (int i = 10; i < 16; ++i)
            rows[i] = {days[i], 0, 10, 10, 10, 0};
        addSecurity(dir, QStringLiteral("STALE"), rows);
        expected << QStringLiteral("STALE,%1,%2,stale,close 10 and no volume for 6 days")
                        .arg(iso(days[10]), iso(days[15]));
    }
    {
        addSecurity(dir, QStringLiteral("ORDER"), security(N, 10, 0.01, 13));
        // The writer keeps dates in order: two rows are swapped in the file (F13.DAT, the
        // thirteenth security, 28-byte rows after a header of one row).
        QFile f(QDir(dir).filePath(QStringLiteral("F13.DAT")));
        if (!f.open(QIODevice::ReadWrite))
            qFatal("cannot open F13.DAT");
        QByteArray bytes = f.readAll();
        const int a = 28 * (1 + 10), b = 28 * (1 + 11);
        const QByteArray first = bytes.mid(a, 28);
        bytes.replace(a, 28, bytes.mid(b, 28));
        bytes.replace(b, 28, first);
        f.seek(0);
        f.write(bytes);
        expected << QStringLiteral("ORDER,%1,order,after %2").arg(iso(days[10]), iso(days[11]));
    }
    return expected;
}

void writeQuietFolder(const QString& dir, int securities, int days)
{
    ms::MetaStockWriter w;
    w.CreateFolder(dir.toStdString());
    w.OpenFolder(dir.toStdString());
    for (int s = 0; s < securities; ++s) {
        const std::string symbol = "S" + std::to_string(s);
        w.StageSecurity(symbol, "Name of " + symbol, 1);
        std::vector<ms::Record> records;
        for (const Row& r : security(days, 10 + s % 50, 0.02, unsigned(s)))
            records.push_back({qint32(r.date.year() * 10000 + r.date.month() * 100 + r.date.day()),
                               0, float(r.open), float(r.high), float(r.low), float(r.close),
                               float(r.volume), 0});
        w.AddRecords(records);
        w.CloseSecurity();
    }
    w.CloseFolder();
}
