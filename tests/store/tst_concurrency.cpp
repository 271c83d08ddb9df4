// SPDX-License-Identifier: GPL-3.0-or-later
// Two writers on one folder at the same time: each succeeds in turn or fails saying the folder is
// in use, and nothing another run reported as stored is lost.
#include "CliRuns.h"
#include "support/FakeChartService.h"
#include "support/IndependentReader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace cliruns;

namespace {

const QString kBusy = QStringLiteral("in use by another Tarnwick");

// What every run that reported success must have left: its symbol with exactly its rows.
QString missing(const IndependentReader::Folder& f, const QMap<QString, int>& stored)
{
    QStringList out;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const IndependentReader::Security* s = f.find(it.key());
        if (!s)
            out << it.key() + " is gone";
        else if (s->rows.size() != it.value())
            out << QStringLiteral("%1 holds %2 rows, not %3")
                       .arg(it.key())
                       .arg(s->rows.size())
                       .arg(it.value());
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

class TestConcurrency : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;

private Q_SLOTS:
    void simultaneousImports()
    {
        const QString dir = m_tmp.filePath("pairs");
        if (!copyRealFolder("equis_b", dir))
            QSKIP("the real folders are not on this machine");
        const Home home(QStringLiteral("1")); // a short wait: either outcome may happen
        QMap<QString, int> stored;
        for (const IndependentReader::Security& s : IndependentReader::read(dir).securities)
            stored.insert(s.symbol, int(s.rows.size()));
        int refused = 0;
        for (int pair = 1; pair <= 20; ++pair) {
            const QString a = QStringLiteral("P%1A").arg(pair),
                          b = QStringLiteral("P%1B").arg(pair);
            const int rowsA = 30 + pair, rowsB = 50 + pair;
            Process first(home, {"import", dir, a, "First of pair " + QString::number(pair)},
                          csvRows(QDate(2020, 1, 1), rowsA, pair));
            Process second(home, {"import", dir, b, "Second of pair " + QString::number(pair)},
                           csvRows(QDate(2021, 6, 1), rowsB, 2 * pair));
            const Run ra = first.finish(), rb = second.finish();

            const IndependentReader::Folder f = IndependentReader::read(dir);
            const QString where = QStringLiteral("pair %1: ").arg(pair);
            QVERIFY2(f.clean(), qPrintable(where + f.problems.join("; ")));
            QVERIFY2(leftovers(dir).isEmpty(), qPrintable(where + leftovers(dir).join(' ')));
            for (const auto& [symbol, run, rows] :
                 {std::tuple{a, ra, rowsA}, std::tuple{b, rb, rowsB}}) {
                if (run.status == 0) {
                    stored.insert(symbol, rows);
                } else {
                    ++refused;
                    QVERIFY2(run.err.contains(kBusy),
                             qPrintable(where + symbol + " failed: " + run.err));
                    QVERIFY2(!f.find(symbol),
                             qPrintable(where + symbol + " failed but was stored"));
                }
            }
            const QString lost = missing(f, stored);
            QVERIFY2(lost.isEmpty(), qPrintable(where + lost));
        }
        if (refused)
            qInfo("%d of 40 runs were refused while the other held the folder", refused);
    }

    // Another holder of the folder's lock (this test, as a window would hold it): a writer that
    // may not wait fails at once, names the holder and leaves the folder as it was.
    void heldFolder()
    {
        const QString dir = m_tmp.filePath("held");
        if (!copyRealFolder("equis_b", dir))
            QSKIP("the real folders are not on this machine");
        const auto before = state(dir);
        const int fd = ::open(QFile::encodeName(dir + "/.tarnwick-lock").constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        QCOMPARE(::write(fd, pid.constData(), size_t(pid.size())), ssize_t(pid.size()));

        const Home noWait(QStringLiteral("0"));
        Run r = cli(noWait, {"import", dir, "HELD", "Held"}, csvRows(QDate(2020, 1, 1), 10));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(kBusy + ", process " +
                                QString::number(QCoreApplication::applicationPid())),
                 qPrintable(r.err));
        QCOMPARE(r.err.trimmed().count(u'\n'), 0);
        QVERIFY2(state(dir) == before, qPrintable(snapshotDifference(before, state(dir))));
        r = cli(noWait, {"list", dir}); // readers do not wait for writers
        QCOMPARE(r.status, 0);

        ::close(fd); // released: the next writer goes ahead
        r = cli(noWait, {"import", dir, "HELD", "Held"}, csvRows(QDate(2020, 1, 1), 10));
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(IndependentReader::read(dir).find("HELD"));
    }

    // What another holder's lock file says, just either side of a process number: the message
    // names the process only when the file starts with its digits.
    void holderNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("named");
        QTest::newRow("number and line end") << QByteArray("4242\n") << ", process 4242";
        QTest::newRow("number alone") << QByteArray("4242") << ", process 4242";
        QTest::newRow("empty (the holder has not written yet)") << QByteArray() << QString();
        QTest::newRow("a letter before the number") << QByteArray("x4242\n") << QString();
        QTest::newRow("a blank before the number") << QByteArray(" 4242\n") << QString();
    }
    void holderNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, named);
        const QString dir =
            m_tmp.filePath("holder-" + QString::fromLatin1(QTest::currentDataTag()));
        const Home noWait(QStringLiteral("0"));
        QCOMPARE(cli(noWait, {"import", dir, "A", "A"}, csvRows(QDate(2020, 1, 1), 5)).status, 0);
        const auto before = state(dir);
        const int fd = ::open(QFile::encodeName(dir + "/.tarnwick-lock").constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        const Run r = cli(noWait, {"import", dir, "B", "B"}, csvRows(QDate(2020, 1, 1), 5));
        ::close(fd);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.trimmed().endsWith(kBusy + named), qPrintable(r.err));
        QVERIFY2(state(dir) == before, qPrintable(snapshotDifference(before, state(dir))));
    }

    // A lock file whose process died holds no lock: the next writer takes it at once, even one
    // that may not wait, and removes it when done; so does a reader.
    void staleLockIsTaken_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("import") << "import";
        QTest::newRow("list") << "list";
    }
    void staleLockIsTaken()
    {
        QFETCH(QString, command);
        const QString dir = m_tmp.filePath("stale-" + command);
        const Home noWait(QStringLiteral("0"));
        QCOMPARE(cli(noWait, {"import", dir, "A", "A"}, csvRows(QDate(2020, 1, 1), 5)).status, 0);
        QFile lock(dir + "/.tarnwick-lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("4242\n");
        lock.close();
        const Run r = command == u"import"
                          ? cli(noWait, {"import", dir, "B", "B"}, csvRows(QDate(2020, 1, 1), 5))
                          : cli(noWait, {"list", dir});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(!QFile::exists(dir + "/.tarnwick-lock"));
        QCOMPARE(IndependentReader::read(dir).securities.size(), command == u"import" ? 2 : 1);
    }

    // Six writers at once with time to wait: each gets the folder in turn, none is refused, and
    // every one's security is there whole.
    void writersTakeTurns()
    {
        const QString dir = m_tmp.filePath("turns");
        const Home patient(QStringLiteral("120"));
        QMap<QString, int> stored;
        for (int round = 1; round <= 4; ++round) {
            std::vector<std::unique_ptr<Process>> runs;
            QStringList symbols;
            for (int i = 0; i < 6; ++i) {
                const QString symbol = QStringLiteral("R%1W%2").arg(round).arg(i);
                symbols << symbol;
                runs.push_back(
                    std::make_unique<Process>(patient, QStringList{"import", dir, symbol, symbol},
                                              csvRows(QDate(2020, 1, 1), 10 + i, 5 + i)));
            }
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const Run r = runs[i]->finish();
                QVERIFY2(r.status == 0, qPrintable(symbols[int(i)] + ": " + r.err));
                stored.insert(symbols[int(i)], 10 + int(i));
            }
            const IndependentReader::Folder f = IndependentReader::read(dir);
            QVERIFY2(f.clean(), qPrintable(f.problems.join("; ")));
            const QString lost = missing(f, stored);
            QVERIFY2(lost.isEmpty(), qPrintable(lost));
            QVERIFY(!QFile::exists(dir + "/.tarnwick-lock"));
            QVERIFY(leftovers(dir).isEmpty());
        }
    }

    // An import while a download holds the folder: it waits its turn (or says the folder is in
    // use), and both results are complete.
    void importDuringDownload()
    {
        const QString dir = m_tmp.filePath("download");
        const Home home(QStringLiteral("30"));
        const QDate today = QDate::currentDate();
        FakeChartService service;
        QStringList symbols;
        for (int i = 0; i < 8; ++i) {
            const QString symbol = QStringLiteral("DL%1").arg(i);
            symbols << symbol;
            QCOMPARE(cli(home, {"import", dir, symbol, symbol + " Ltd"},
                         csvRows(today.addDays(-90), 60, 10 + i))
                         .status,
                     0);
            FakeChartService::Security s;
            s.bars = FakeChartService::barsFrom(
                FakeQuoteService::generateDays(today.addDays(-29), today.addDays(-1)));
            service.setSecurity(symbol, s);
        }
        const auto days = FakeQuoteService::generateDays(today.addDays(-29), today.addDays(-1));
        const qint32 lastDay = days.last().date.toString("yyyyMMdd").toInt();
        service.setDelayMs(5); // the run takes a while: imports come in the middle of it

        Process download(home,
                         {"download", dir, "--source", "chart", "--chart-url", service.baseUrl()});
        QVERIFY(QTest::qWaitFor(
            [&] { return !service.service().requests().isEmpty() || !download.running(); }, 30000));
        // One import after the other for as long as the download runs.
        QList<std::pair<QString, Run>> imports;
        while (download.running() && imports.size() < 20) {
            const QString symbol = QStringLiteral("LATE%1").arg(imports.size() + 1);
            imports.append(
                {symbol, Process(home, {"import", dir, symbol, "Came in during the download"},
                                 csvRows(QDate(2015, 1, 1), 25))
                             .finish()});
        }
        const Run rd = download.finish();
        QVERIFY(!imports.isEmpty());

        QVERIFY2(rd.out.count("\tOK\n") == 8, qPrintable(rd.out + rd.err));
        const IndependentReader::Folder f = IndependentReader::read(dir);
        QVERIFY2(f.clean(), qPrintable(f.problems.join("; ")));
        QVERIFY(leftovers(dir).isEmpty());
        for (const QString& symbol : symbols) {
            const IndependentReader::Security* s = f.find(symbol);
            QVERIFY2(s, qPrintable(symbol + " is gone"));
            QVERIFY2(s->rows.size() == 60 + days.size() && s->rows.last().date == lastDay &&
                         s->lastDate == lastDay,
                     qPrintable(QStringLiteral("%1: %2 rows to %3")
                                    .arg(symbol)
                                    .arg(s->rows.size())
                                    .arg(s->lastDate)));
        }
        for (const auto& [symbol, run] : imports) {
            if (run.status == 0) {
                QVERIFY2(f.find(symbol) && f.find(symbol)->rows.size() == 25,
                         qPrintable(symbol + " reported stored, its rows are not there"));
            } else {
                QVERIFY2(run.err.contains(kBusy), qPrintable(symbol + ": " + run.err));
                QVERIFY(!f.find(symbol));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
