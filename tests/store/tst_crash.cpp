// SPDX-License-Identifier: GPL-3.0-or-later
// A write cut off at each of its file-system calls, by a crash or an error: after the next open the
// folder is in its old state or its new one, never a mix, with no temporary file left, and the
// exit status tells which.
#include "CliRuns.h"
#include "support/FakeChartService.h"
#include "support/IndependentReader.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace cliruns;

namespace {

using State = QMap<QString, QByteArray>;

// The calls to cut at: all of them, or the first and last five and an even spread between.
QList<int> spread(int calls, int wanted)
{
    QList<int> ks;
    for (int k = 1; k <= calls; ++k)
        if (calls <= wanted || k <= 5 || k > calls - 5 ||
            (k - 5) % std::max(1, (calls - 10) / (wanted - 10)) == 0)
            ks << k;
    return ks;
}

struct IndexFile
{
    const char* name;
    int size;
};
const IndexFile kIndexes[] = {{"MASTER", 53}, {"EMASTER", 192}, {"XMASTER", 150}};

QString upperKey(const State& s, const char* name)
{
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.key();
    return {};
}

// One security's bytes: its data file and its records in the index files (found by file number).
QByteArray securityBytes(const State& s, int fileNumber)
{
    QByteArray out;
    for (const IndexFile& ix : kIndexes) {
        const QByteArray file = s.value(upperKey(s, ix.name));
        for (qsizetype at = ix.size; at + ix.size <= file.size(); at += ix.size) {
            const int number = ix.size == 150 ? quint8(file[at + 65]) | quint8(file[at + 66]) << 8
                                              : quint8(file[at + (ix.size == 53 ? 0 : 2)]);
            if (number == fileNumber)
                out += QByteArray(ix.name) + ':' + file.mid(at, ix.size);
        }
    }
    const QString data =
        QStringLiteral("F%1.%2").arg(fileNumber).arg(fileNumber > 255 ? "MWD" : "DAT");
    return out + "data:" + s.value(upperKey(s, data.toLatin1().constData()));
}

QString errnoText(const QString& action)
{
    return QString::fromLocal8Bit(std::strerror(action == u"ENOSPC" ? ENOSPC
                                                : action == u"EIO"  ? EIO
                                                                    : EACCES));
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    Home m_home{QStringLiteral("5")};
    std::unique_ptr<FakeChartService> m_service;
    int m_serial = 0;

    QString base(const QString& name)
    {
        const QString dir = m_tmp.filePath(QStringLiteral("base-%1").arg(name));
        if (QDir(dir).exists())
            return dir;
        if (name == u"download") {
            // Four securities a month behind, and a service with the month.
            const QDate today = QDate::currentDate();
            m_service = std::make_unique<FakeChartService>();
            for (const char* symbol : {"DLA", "DLB", "DLC", "DLD"}) {
                const QByteArray csv = csvRows(today.addDays(-90), 60, 20);
                if (cli(m_home, {"import", dir, symbol, QString::fromLatin1(symbol) + " Ltd"}, csv)
                        .status != 0)
                    return {};
                FakeChartService::Security s;
                s.bars = FakeChartService::barsFrom(
                    FakeQuoteService::generateDays(today.addDays(-40), today.addDays(-1)));
                m_service->setSecurity(QString::fromLatin1(symbol), s);
            }
            return dir;
        }
        return copyRealFolder(name, dir) ? dir : QString();
    }

    QString freshCopy(const QString& from)
    {
        const QString dir = m_tmp.filePath(QStringLiteral("case-%1").arg(++m_serial));
        copyFolder(from, dir);
        return dir;
    }

    QStringList withDir(QStringList args, const QString& dir)
    {
        for (QString& a : args)
            a.replace(QStringLiteral("@dir"), dir);
        if (args.first() == u"download")
            args << "--source"
                 << "chart"
                 << "--chart-url" << m_service->baseUrl();
        return args;
    }

    // What is wrong with a folder after a cut-off run and the next list, or "" when nothing is.
    // `securities` set: judged security by security (a download), else as a whole.
    static QString check(const Run& run, const Run& list, const QString& action, const QString& dir,
                         const State& old, const State& fresh,
                         const IndependentReader::Folder* securities)
    {
        if (list.status != 0)
            return "list after it failed: " + list.err;
        if (!leftovers(dir).isEmpty())
            return "left " + leftovers(dir).join(' ');
        const State all = folderSnapshot(dir);
        if (!all.value(".tarnwick-journal").isEmpty())
            return "journal left pending";
        State s = all;
        s.remove(".tarnwick-lock");
        s.remove(".tarnwick-journal");
        const bool crash = action == u"crash";
        if (crash && run.status != 137)
            return QStringLiteral("ran on to exit %1").arg(run.status);
        if (!crash && run.status != 0 && !(run.err + run.out).contains(errnoText(action)))
            return "the failure does not say " + errnoText(action) + ": " + run.err + run.out;

        if (!securities) {
            const bool isOld = s == old, isNew = s == fresh;
            if (!isOld && !isNew)
                return "mixed: against old: " + snapshotDifference(old, s) +
                       "; against new: " + snapshotDifference(fresh, s) + "; " +
                       IndependentReader::read(dir, false).problems.join("; ");
            if (!crash && run.status == 0 && !isNew)
                return "exit 0, the change is missing";
            if (!crash && run.status != 0 && !isOld)
                return "failure reported, the change was made: " + run.err;
            return {};
        }
        // Each security old or new as a whole; "OK" only for one that is new.
        for (const IndependentReader::Security& sec : securities->securities) {
            const QByteArray bytes = securityBytes(s, sec.fileNumber);
            const bool isOld = bytes == securityBytes(old, sec.fileNumber);
            const bool isNew = bytes == securityBytes(fresh, sec.fileNumber);
            if (!isOld && !isNew)
                return sec.symbol + " is mixed";
            // OK, maybe with a note of what the check of the stored day found.
            const bool ok =
                run.out.contains(sec.symbol + "\tOK\n") || run.out.contains(sec.symbol + "\tOK\t");
            if (ok && !isNew)
                return sec.symbol + " reported OK, not stored: " + run.out;
            if (!crash && !ok && run.out.contains(sec.symbol + '\t') && !isOld)
                return sec.symbol + " reported failed, stored: " + run.out;
        }
        for (const IndexFile& ix : kIndexes) {
            const QByteArray header = s.value(upperKey(s, ix.name)).left(ix.size);
            if (header != old.value(upperKey(old, ix.name)).left(ix.size) &&
                header != fresh.value(upperKey(fresh, ix.name)).left(ix.size))
                return QString::fromLatin1(ix.name) + " header is mixed";
        }
        if (!crash && (run.status == 0) != (s == fresh))
            return QStringLiteral("exit %1: ").arg(run.status) + run.out + run.err;
        const IndependentReader::Folder f = IndependentReader::read(dir, false);
        if (!f.clean())
            return f.problems.join("; ");
        return {};
    }

private Q_SLOTS:
    void cutAtEveryCall_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("wanted"); // how many calls to cut at, at most
        QTest::newRow("import 60,000 rows as a new security")
            << "asx" << QStringList{"import", "@dir", "BIG", "Sixty thousand days"}
            << csvRows(QDate(1900, 1, 2), 60000) << 40;
        QTest::newRow("import 100 rows into a security")
            << "asx" << QStringList{"import", "@dir", "ABC", "Adelaide Brighton"}
            << csvRows(QDate(2012, 3, 16), 100) << 15;
        QTest::newRow("import into an XMASTER security")
            << "italy_xmaster" << QStringList{"import", "@dir", "IS-PU", "x"}
            << csvRows(QDate(2010, 2, 8), 100) << 15;
        QByteArray list = "Symbol,Name\n";
        for (int i = 1; i <= 300; ++i)
            list += "L" + QByteArray::number(i) + ",Listed " + QByteArray::number(i) + '\n';
        QTest::newRow("create 300 securities from a list")
            << "asx" << QStringList{"create", "@dir", "--from", "-", "--offline"} << list << 20;
        QTest::newRow("download four securities")
            << "download" << QStringList{"download", "@dir"} << QByteArray() << 15;
    }
    void cutAtEveryCall()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, wanted);
        const QString original = base(folder);
        if (original.isEmpty())
            QSKIP("the real folders are not on this machine");
        const bool download = args.first() == u"download";
        const State old = state(original);
        const IndependentReader::Folder oldRead = IndependentReader::read(original, false);
        QVERIFY2(oldRead.clean(), qPrintable(oldRead.problems.join('\n')));

        // The run without faults: the new state, and how many calls it makes.
        const QString reference = freshCopy(original);
        Run r = cli(m_home, withDir(args, reference), input, {{"TARNWICK_TEST_FAULT", "count"}});
        QVERIFY2(r.status == 0 || download, qPrintable(r.err));
        const QRegularExpressionMatch m =
            QRegularExpression("tarnwick-store: (\\d+) calls").match(r.err);
        QVERIFY2(m.hasMatch(),
                 qPrintable("TARNWICK_TEST_FAULT=count printed no count: " + r.err.left(300)));
        const int calls = m.captured(1).toInt();
        QVERIFY(calls > 0);
        if (download)
            QVERIFY2(r.out.count("\tOK") == 4, qPrintable(r.out)); // OK, maybe with a note
        QCOMPARE(cli(m_home, {"list", reference}).status, 0);
        const State fresh = state(reference);
        const IndependentReader::Folder newRead = IndependentReader::read(reference, false);
        QVERIFY2(newRead.clean(), qPrintable(newRead.problems.join('\n')));
        QVERIFY(fresh != old);
        QDir(reference).removeRecursively();

        struct Case
        {
            int k;
            QString action;
            QString dir;
            Run run;
            std::unique_ptr<Process> process;
        };
        std::vector<Case> cases;
        for (int k : spread(calls, wanted))
            for (const char* action : {"crash", "ENOSPC", "EIO"})
                cases.push_back({k, QString::fromLatin1(action), {}, {}, nullptr});

        QStringList gotPast;
        const std::size_t batch = 8;
        for (std::size_t from = 0; from < cases.size(); from += batch) {
            const std::size_t to = std::min(cases.size(), from + batch);
            for (std::size_t i = from; i < to; ++i) {
                Case& c = cases[i];
                c.dir = freshCopy(original);
                c.process = std::make_unique<Process>(
                    m_home, withDir(args, c.dir), input,
                    QMap<QString, QString>{
                        {"TARNWICK_TEST_FAULT", QStringLiteral("%1:%2").arg(c.k).arg(c.action)}});
            }
            for (std::size_t i = from; i < to; ++i)
                cases[i].run = cases[i].process->finish();
            // The next open puts the folder right.
            for (std::size_t i = from; i < to; ++i)
                cases[i].process =
                    std::make_unique<Process>(m_home, QStringList{"list", cases[i].dir});
            for (std::size_t i = from; i < to; ++i) {
                Case& c = cases[i];
                const Run list = c.process->finish();
                c.process.reset();
                const QString what =
                    QStringLiteral("call %1 of %2, %3: ").arg(c.k).arg(calls).arg(c.action);
                const QString failure =
                    check(c.run, list, c.action, c.dir, old, fresh, download ? &oldRead : nullptr);
                if (!failure.isEmpty())
                    QFAIL(qPrintable(what + failure));
                if (c.action != u"crash" && c.run.status == 0)
                    gotPast << QString::number(c.k);
                QDir(c.dir).removeRecursively();
            }
        }
        if (!gotPast.isEmpty())
            qInfo("failed calls the store got past (change made, exit 0): %s",
                  qPrintable(gotPast.join(' ')));
    }

    // An append cut off at any of its calls is no damage: check, the first to open the folder
    // after it, finishes or drops the change and finds the folder sound, as list does after it.
    void checkAfterACut()
    {
        const QString original = base("asx");
        if (original.isEmpty())
            QSKIP("the real folders are not on this machine");
        const QStringList args{"import", "@dir", "ABC", "Adelaide Brighton"};
        const QByteArray input = csvRows(QDate(2012, 3, 16), 100);
        const QString reference = freshCopy(original);
        const Run counted =
            cli(m_home, withDir(args, reference), input, {{"TARNWICK_TEST_FAULT", "count"}});
        const QRegularExpressionMatch m =
            QRegularExpression("tarnwick-store: (\\d+) calls").match(counted.err);
        QVERIFY2(m.hasMatch(), qPrintable(counted.err));
        QDir(reference).removeRecursively();
        const int calls = m.captured(1).toInt();
        for (int k = 1; k <= calls; ++k) {
            const QString dir = freshCopy(original);
            const Run cut = cli(m_home, withDir(args, dir), input,
                                {{"TARNWICK_TEST_FAULT", QStringLiteral("%1:crash").arg(k)}});
            const Run check = cli(m_home, {"check", dir});
            QVERIFY2(check.status == 0 && check.out == dir + ": no damage found\n",
                     qPrintable(QStringLiteral("cut at call %1 of %2 (exit %3): ")
                                    .arg(k)
                                    .arg(calls)
                                    .arg(cut.status) +
                                check.out + check.err));
            QCOMPARE(cli(m_home, {"list", dir}).status, 0);
            QDir(dir).removeRecursively();
        }
    }

    // An export killed while it writes leaves only complete files under their own names; where
    // the file system has unnamed files it leaves nothing else either, and the next export into
    // the folder gives every file.
    void exportKilled()
    {
        const QString original = base("asx");
        if (original.isEmpty())
            QSKIP("the real folders are not on this machine");
        const QString reference = m_tmp.filePath("export-reference");
        QDir().mkpath(reference);
        QCOMPARE(cli(m_home, {"export-csv", original, reference}).status, 0);
        const State whole = state(reference);
        QVERIFY(whole.size() > 100);
        const QString dest = m_tmp.filePath("export-killed");
        QDir().mkpath(dest);
        const int probe =
            ::open(QFile::encodeName(dest).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        const bool unnamed = probe >= 0;
        if (unnamed)
            ::close(probe);
        {
            Process p(m_home, {"export-csv", original, dest});
            // Killed as soon as the first file is there: mid-export, the texts ahead unnamed.
            while (p.running() && QDir(dest).isEmpty(QDir::Files | QDir::Hidden))
                ;
            ::kill(pid_t(p.pid()), SIGKILL);
            p.finish();
        }
        const State left = state(dest);
        QVERIFY(!left.isEmpty());
        qInfo("%d of %d files there when killed", int(left.size()), int(whole.size()));
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            if (it.key().startsWith(u'.') && !unnamed)
                continue; // a passing name, removed by the next export
            QVERIFY2(whole.contains(it.key()), qPrintable(it.key() + " is not an export file"));
            QVERIFY2(it.value() == whole.value(it.key()),
                     qPrintable(it.key() + " is not complete"));
        }
        QCOMPARE(cli(m_home, {"export-csv", original, dest}).status, 0);
        QCOMPARE(state(dest), whole);
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
