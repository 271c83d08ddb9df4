// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LocaleDates.h"
#include "common/SafeSave.h"
#include "convert/ConverterDialog.h"
#include "convert/CsvFormat.h"
#include "convert/FolderConverter.h"
#include "convert/FolderExport.h"
#include "convert/MetaStockAsciiFormat.h"
#include "convert/NumberText.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "support/Controls.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"

#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

const QString kRealFolders = QStringLiteral("/work/shared/msdata");

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Progress of a run over 30 files that asks to stop once three are done.
ExportProgress cancelAfterThree()
{
    auto reported = std::make_shared<int>(0);
    ExportProgress progress;
    progress.progress = [reported](int done, int total) {
        QCOMPARE(total, 30);
        *reported = done;
    };
    progress.cancelled = [reported] { return *reported == 3; };
    return progress;
}

// symbol, name and every record of a folder, for comparing two folders.
// Every security with its records as stored, bit for bit: "symbol|name|periodicity" and then
// "date time open high low close volume openinterest" per record, values as hex floats.
QStringList exactRecords(const QString& dir)
{
    QStringList out;
    ms::MetaStockReader listing;
    listing.OpenDirectory(dir.toStdString());
    while (listing.MoreSecurities() > 0) {
        listing.NextSecurity();
        ms::MetaStockReader r;
        r.OpenDirectory(dir.toStdString());
        r.OpenSecurityByFileName(listing.SecurityFileName());
        r.SetReadMode(2);
        QString text = QString::fromStdString(listing.SecuritySymbol()) + "|" +
                       QString::fromStdString(listing.SecurityName()) + "|" +
                       QChar(listing.CurrentSecurity().periodicity);
        while (r.MoreRecords() > 0) {
            r.NextRecord();
            const ms::Record& c = r.CurrentRecord();
            text += QStringLiteral(";%1 %2").arg(c.date).arg(c.time);
            for (const float v : {c.open, c.high, c.low, c.close, c.volume, c.openInterest}) {
                char hex[40];
                std::snprintf(hex, sizeof hex, " %a", double(v));
                text += QLatin1String(hex);
            }
        }
        out << text;
    }
    out.sort();
    return out;
}

QStringList folderText(const QString& dir)
{
    QStringList out;
    ms::MetaStockReader listing;
    listing.OpenDirectory(dir.toStdString());
    while (listing.MoreSecurities() > 0) {
        listing.NextSecurity();
        ms::MetaStockReader r;
        r.OpenDirectory(dir.toStdString());
        r.OpenSecurityByFileName(listing.SecurityFileName());
        QString text = QString::fromStdString(listing.SecuritySymbol()) + "|" +
                       QString::fromStdString(listing.SecurityName()).left(10);
        while (r.MoreRecords() > 0) {
            r.NextRecord();
            text += QStringLiteral(";%1 %2 %3 %4 %5 %6")
                        .arg(r.RecordDate())
                        .arg(r.RecordOpen())
                        .arg(r.RecordHigh())
                        .arg(r.RecordLow())
                        .arg(r.RecordClose())
                        .arg(r.RecordVolume());
        }
        out << text;
    }
    out.sort();
    return out;
}

} // namespace

class TestConvert : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup() { m_home.reset(); }

    void printedNumbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("decimals") << "en_US" << 12.5 << " 12.5 ";
        QTest::newRow("whole") << "en_US" << 12.0 << " 12 ";
        QTest::newRow("negative") << "en_US" << -3.25 << "-3.25 ";
        QTest::newRow("zero") << "en_US" << 0.0 << " 0 ";
        QTest::newRow("below one") << "en_US" << 0.5 << " 0.5 ";
        QTest::newRow("stored float") << "en_US" << 19.99 << " 19.99 ";
        QTest::newRow("big volume") << "en_US" << 5123456789.0 << " 5123456789 ";
        QTest::newRow("huge") << "en_US" << 1e20 << " 100000000000000000000 ";
        QTest::newRow("tiny") << "en_US" << 0.000012 << " 0.000012 ";
        QTest::newRow("decimal comma") << "de_DE" << 12.5 << " 12,5 ";
    }
    void printedNumbers()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, printed);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(printedNumber(value), printed);
    }

    // The export's own digits for stored values are the shortest text that reads back, exactly
    // as the general algorithm writes it (checked over all of the range once; here a sample).
    void shortFloatDigits()
    {
        float lo = 0.001f, hi = 16777216.0f;
        quint32 from, to;
        std::memcpy(&from, &lo, 4);
        std::memcpy(&to, &hi, 4);
        int fast = 0;
        for (quint64 bits = from; bits < to; bits += 997) {
            float v;
            const quint32 b = quint32(bits);
            std::memcpy(&v, &b, 4);
            char mine[64], general[64];
            char* end = ::shortFloatDigits(mine, v);
            if (!end)
                continue;
            ++fast;
            const std::string_view expected(
                general, std::size_t(std::to_chars(general, general + 64, v).ptr - general));
            if (expected.find('e') == std::string_view::npos)
                QCOMPARE(std::string_view(mine, std::size_t(end - mine)), expected);
        }
        QVERIFY(fast > 200000);
        char out[64];
        for (const auto& [value, text] :
             std::initializer_list<std::pair<float, const char*>>{{12.25f, "12.25"},
                                                                  {0.001f, "0.001"},
                                                                  {1e6f, "1000000"},
                                                                  {16777215.0f, "16777215"},
                                                                  {0.1f, "0.1"}})
            QCOMPARE(std::string_view(out, std::size_t(::shortFloatDigits(out, value) - out)),
                     std::string_view(text));
        QVERIFY(!::shortFloatDigits(out, 0.0f));
        QVERIFY(!::shortFloatDigits(out, 16777216.0f));
        QVERIFY(!::shortFloatDigits(out, 0.0009f));
    }

    // The dump's text of a stored value is std::to_chars' own, over all floats (checked over
    // every one once; here a sample), zeros as "0".
    void shortestText()
    {
        int compared = 0;
        for (quint64 bits = 0; bits < (quint64(1) << 32); bits += 4099) {
            float v;
            const quint32 b = quint32(bits);
            std::memcpy(&v, &b, 4);
            if (!std::isfinite(v))
                continue;
            char mine[64], general[64];
            const char* end = ::shortestText(mine, v);
            const char* expected = v == 0 ? (general[0] = '0', general + 1)
                                          : std::to_chars(general, general + 64, v).ptr;
            QCOMPARE(std::string_view(mine, std::size_t(end - mine)),
                     std::string_view(general, std::size_t(expected - general)));
            ++compared;
        }
        QVERIFY(compared > 1000000);
        char out[64];
        for (const auto& [value, text] :
             std::initializer_list<std::pair<float, const char*>>{{1e6f, "1e+06"},
                                                                  {0.001f, "0.001"},
                                                                  {-0.0f, "0"},
                                                                  {12.25f, "12.25"},
                                                                  {1.5e7f, "1.5e+07"},
                                                                  {16777215.0f, "16777215"},
                                                                  {-3.5f, "-3.5"}})
            QCOMPARE(std::string_view(out, std::size_t(::shortestText(out, value) - out)),
                     std::string_view(text));
    }

    // A damaged data file that still holds rows is written with them and counted incomplete,
    // its damage named; a byte over a whole row is no damage, a byte under one is.
    void exportCountsIncomplete()
    {
        const QString src = m_home->file("src-incomplete"), dest = m_home->file("dest-incomplete");
        QDir().mkpath(dest);
        const QList<FakeQuoteService::DailyRow> rows{{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10},
                                                     {QDate(2024, 1, 3), 1, 2, 0.5, 1.5, 10}};
        for (const char* s : {"A", "B", "C"})
            addSecurity(src, s, rows);
        QVERIFY(QFile::resize(src + "/F2.DAT", 3 * 28 - 1));
        QVERIFY(QFile::resize(src + "/F3.DAT", 3 * 28 + 27));
        const ConvertSummary summary = exportFolder(src, dest, CsvFormat());
        QCOMPARE(summary.done, 3);
        QCOMPARE(summary.incomplete, 1);
        QVERIFY(summary.skipped.isEmpty());
        QCOMPARE(summary.damaged,
                 QStringList{src + ": F2.DAT: header counts 2 records, the file holds 1"});
        QCOMPARE(summary.counts("written"), QStringLiteral("3 files written (1 incomplete)"));
        QCOMPARE(QDir(dest).entryList(QDir::Files).size(), 3);
        QFile b(dest + "/Name of B.B.csv");
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll().count('\n'), 2); // the header and the row it holds
        ConvertSummary some;
        some.done = 4;
        QCOMPARE(some.counts("written"), QStringLiteral("4 files written"));
        some.incomplete = 2;
        some.skipped = QStringList{"x", "y"};
        QCOMPARE(some.counts("written"),
                 QStringLiteral("4 files written (2 incomplete), 2 skipped"));
    }

    // A security that cannot be read (missing data file, a folder or pipe under its name) is
    // named and skipped; the rest is written. A file that cannot be written stops the export.
    void exportSkipsBadEntries()
    {
        const QString src = m_home->file("src"), dest = m_home->file("dest");
        QDir().mkpath(dest);
        const QList<FakeQuoteService::DailyRow> rows{{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}};
        for (int i = 1; i <= 40; ++i)
            addSecurity(src, QStringLiteral("S%1").arg(i), rows);
        QVERIFY(QFile::remove(src + "/F20.DAT"));
        QVERIFY(QFile::remove(src + "/F21.DAT"));
        QVERIFY(QDir().mkpath(src + "/F21.DAT"));
        QVERIFY(QFile::remove(src + "/F22.DAT"));
        QCOMPARE(mkfifo(QFile::encodeName(src + "/F22.DAT").constData(), 0600), 0);
        const ConvertSummary summary = exportFolder(src, dest, CsvFormat());
        QCOMPARE(summary.total, 40);
        QCOMPARE(summary.done, 37);
        QCOMPARE(summary.skipped.size(), 3);
        for (int k = 0; k < 3; ++k)
            QVERIFY2(summary.skipped[k].contains(QStringLiteral("F%1.DAT").arg(20 + k)),
                     qPrintable(summary.skipped[k]));
        QCOMPARE(summary.counts("written"), QStringLiteral("37 files written, 3 skipped"));
        const QStringList written = QDir(dest).entryList(QDir::Files);
        QCOMPARE(written.size(), 37);
        QVERIFY(written.contains("Name of S4.S40.csv"));
        QVERIFY(!written.contains("Name of S2.S20.csv"));

        const QString blocked = m_home->file("blocked");
        QVERIFY(QDir().mkpath(blocked + "/Name of S1.S1.csv"));
        QVERIFY_THROWS_EXCEPTION(ConvertError, exportFolder(src, blocked, CsvFormat()));

        // Stopped at the fifth: the four before it written, nothing after it, no text written
        // ahead of it left behind.
        const QString fifth = m_home->file("fifth");
        QVERIFY(QDir().mkpath(fifth + "/Name of S5.S5.csv"));
        try {
            exportFolder(src, fifth, CsvFormat());
            QFAIL("the export went on past a file it could not write");
        } catch (const ConvertError& e) {
            QVERIFY2(e.description().contains("Name of S5.S5.csv: ") &&
                         e.description().contains(strerror(EISDIR)),
                     qPrintable(e.description()));
        }
        QCOMPARE(QDir(fifth).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                       QDir::Name),
                 (QStringList{"Name of S1.S1.csv", "Name of S2.S2.csv", "Name of S3.S3.csv",
                              "Name of S4.S4.csv", "Name of S5.S5.csv"}));
    }

    // Unreadable entries in a row, behind readable ones: the writing thread passes them without
    // waiting and may get there before any worker has taken them. That must not upset the count
    // of memory in flight (it once stopped every worker, and the export hung).
    void exportPassesUnreadableRuns()
    {
        const QString src = m_home->file("src");
        const QList<FakeQuoteService::DailyRow> rows{{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}};
        constexpr int Count = 150;
        for (int i = 1; i <= Count; ++i)
            addSecurity(src, QStringLiteral("S%1").arg(i), rows);
        for (int i = 1; i <= Count; ++i) {
            if (i % 3 == 0)
                continue;
            const QString data = src + QStringLiteral("/F%1.DAT").arg(i);
            QVERIFY(QFile::remove(data));
            if (i % 3 == 1)
                QVERIFY(QDir().mkpath(data));
            else
                QCOMPARE(mkfifo(QFile::encodeName(data).constData(), 0600), 0);
        }
        // On one processor the writing thread nearly always runs on before the woken worker.
        cpu_set_t allowed, one;
        QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        const auto restore =
            qScopeGuard([&] { (void)sched_setaffinity(0, sizeof allowed, &allowed); });
        for (int round = 0; round < 20; ++round) {
            const QString dest = m_home->file(QStringLiteral("dest%1").arg(round));
            QVERIFY(QDir().mkpath(dest));
            const ConvertSummary summary = exportFolder(src, dest, CsvFormat());
            QCOMPARE(summary.done, Count / 3);
            QCOMPARE(summary.skipped.size(), Count - Count / 3);
        }
    }

    // A killed export leaves its texts under passing names; the next export into the folder
    // removes those of a process that is gone, and nothing else: not another live export's,
    // not a name one character off, not what a link points to.
    void exportRemovesWhatAKilledOneLeft()
    {
        const QString src = m_home->file("src"), dest = m_home->file("dest");
        QDir().mkpath(dest);
        for (int i = 1; i <= 3; ++i)
            addSecurity(src, QStringLiteral("S%1").arg(i),
                        {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        // A process that has ended (its number not given out again yet), one that runs.
        qint64 dead = 0;
        for (int attempt = 0; attempt < 5 && !dead; ++attempt) {
            QProcess ended;
            ended.start(QStringLiteral("true"), {});
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                dead = pid;
        }
        QVERIFY(dead > 0);
        QProcess live;
        live.start(QStringLiteral("cat"), {});
        QVERIFY(live.waitForStarted());
        const QString d = QString::number(dead), l = QString::number(live.processId()),
                      own = QString::number(QCoreApplication::applicationPid());
        const QString victim = m_home->file("victim.txt");
        write(victim, "not the export's\n");

        const QStringList gone{".tarnwick-export-" + d + "-1.tmp",
                               ".tarnwick-export-" + d + "-27.tmp"};
        const QString link = ".tarnwick-export-" + d + "-3.tmp";
        const QStringList kept{
            ".tarnwick-export-" + l + "-1.tmp", ".tarnwick-export-" + own + "-999999.tmp",
            ".tarnwick-export-" + d + "-1.tmpx", ".tarnwick-export-" + d + "-1.TMP",
            ".tarnwick-export-" + d + "-0.tmp", ".tarnwick-export-0" + d + "-1.tmp",
            ".tarnwick-export-" + d + ".tmp", ".tarnwick-export--1.tmp", ".tarnwick-export-0-1.tmp",
            "tarnwick-export-" + d + "-1.tmp", ".Tarnwick-export-" + d + "-1.tmp",
            // no process number: the ended one's plus 2^32
            ".tarnwick-export-" + QString::number(dead + (qint64(1) << 32)) + "-1.tmp"};
        for (const QString& name : gone + kept)
            write(dest + u'/' + name, "a text left half written");
        QVERIFY(QFile::link(victim, dest + u'/' + link));
        const QString folder = ".tarnwick-export-" + d + "-2.tmp";
        QVERIFY(QDir().mkpath(dest + u'/' + folder));

        const ConvertSummary summary = exportFolder(src, dest, CsvFormat());
        live.closeWriteChannel();
        live.waitForFinished();
        QCOMPARE(summary.done, 3);
        QStringList expected = kept;
        expected << folder << "Name of S1.S1.csv"
                 << "Name of S2.S2.csv"
                 << "Name of S3.S3.csv";
        expected.sort();
        QStringList found = QDir(dest).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        found.sort();
        for (const QString& e : expected)
            QVERIFY2(found.contains(e), qPrintable(e + " is gone"));
        QCOMPARE(found, expected);
        QCOMPARE(contents(victim), QByteArray("not the export's\n"));
    }

    // Cancel stops between files: every file written is complete, none is started after it.
    void exportCancels()
    {
        const QString src = m_home->file("src"), dest = m_home->file("dest");
        QDir().mkpath(dest);
        for (int i = 1; i <= 30; ++i)
            addSecurity(src, QStringLiteral("S%1").arg(i),
                        {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        const ExportProgress progress = cancelAfterThree();
        const ConvertSummary summary = exportFolder(src, dest, CsvFormat(), progress);
        QVERIFY(summary.cancelled);
        QCOMPARE(summary.done, 3);
        const QStringList written = QDir(dest).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), 3);
        for (const QString& f : written)
            QCOMPARE(
                contents(dest + "/" + f),
                QByteArray(
                    "Date,Open,High,Low,Close,Volume\r\n1/2/2024, 1 , 2 , 0.5 , 1.5 , 10 \r\n"));
    }

    // Files are read ahead of the writing: a cancel stops both, with what was reported written.
    void importCancels()
    {
        const QString csv = m_home->file("csv"), dest = m_home->file("dest");
        QDir().mkpath(csv);
        for (int i = 1; i <= 30; ++i)
            write(csv + QStringLiteral("/S%1.csv").arg(i, 2, 10, QChar(u'0')),
                  "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,10\n");
        const ExportProgress progress = cancelAfterThree();
        const ConvertSummary summary = FolderConverter().convertFolder(csv, dest, "CSV", progress);
        QVERIFY(summary.cancelled);
        QCOMPARE(summary.done, 3);
        const QStringList made = folderText(dest);
        QCOMPARE(made.size(), 3);
        QVERIFY(made.first().startsWith("S01|S01;20240102 1 2 0.5 1.5 10"));
        QVERIFY(made.last().startsWith("S03|"));
    }

    // MetaStock ASCII: the header, then one line per record with the security's ticker and
    // period, the time of an intraday row, plain numbers with a '.' in any locale.
    void metaStockAsciiLines()
    {
        QLocale::setDefault(QLocale("de_DE"));
        const QString src = m_home->file("src"), dest = m_home->file("dest");
        QDir().mkpath(dest);
        addSecurity(src, "IBM",
                    {{QDate(2024, 1, 2), 12.5, 13, 12, 12.25, 900},
                     {QDate(2024, 1, 3), 0.0005, 16777216, -1.5, 1e6, 5123456789}});
        addIntradaySecurity(src, "ES", {{20240102, 93000, 1, 2, 0.5, 1.5, 10}});
        addSecurity(src, "A,B\"C", {});
        QCOMPARE(exportFolder(src, dest, MetaStockAsciiFormat()).done, 3);
        const QStringList files = QDir(dest).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 3);
        QVERIFY2(files.contains("Name of IB.IBM.csv"), qPrintable(files.join('|')));
        const QByteArray header =
            "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\r\n";
        QCOMPARE(contents(dest + "/Name of IB.IBM.csv"),
                 header + "IBM,D,20240102,000000,12.5,13,12,12.25,900,0\r\n"
                          "IBM,D,20240103,000000,0.0005,16777216,-1.5,1000000,5123457024,0\r\n");
        const QString es = QDir(dest).entryList({"*.ES.csv"}).value(0);
        QCOMPARE(contents(dest + "/" + es), header + "ES,I,20240102,093000,1,2,0.5,1.5,10,0\r\n");
        // A ticker holding a separator or a quote is quoted; its file name is made safe.
        const QString odd = QDir(dest).entryList({"*.A,B_C.csv"}).value(0);
        QVERIFY2(!odd.isEmpty(), qPrintable(files.join('|')));
        QCOMPARE(contents(dest + "/" + odd), header);
        QCOMPARE(
            MetaStockAsciiFormat().text({"x", "A,B\"C", 'W'}, {{20240102, 0, 1, 1, 1, 1, 0, 0}}),
            header + "\"A,B\"\"C\",W,20240102,000000,1,1,1,1,0,0\r\n");
    }

    // Exported as MetaStock ASCII and imported again: the same securities (symbols, names,
    // periods) and the same records, bit for bit, for rows at every edge the format holds.
    void metaStockAsciiRoundTrip_data()
    {
        QTest::addColumn<int>("periodicity");
        QTest::addColumn<qint32>("date");
        QTest::addColumn<QList<double>>("values"); // open, high, low, close, volume, open interest
        QTest::newRow("plain") << 1 << 20240102 << QList<double>{12.5, 13, 12, 12.25, 900, 0};
        QTest::newRow("first storable day") << 1 << 19000101 << QList<double>{1, 1, 1, 1, 1, 0};
        QTest::newRow("last storable day") << 1 << 28991231 << QList<double>{1, 1, 1, 1, 1, 0};
        QTest::newRow("largest volume")
            << 1 << 20240102 << QList<double>{1, 1, 1, 1, 1.7e38, 1.7e38};
        QTest::newRow("volume 2^24 + 2")
            << 1 << 20240102 << QList<double>{1, 1, 1, 1, 16777218, 16777215};
        QTest::newRow("fractional volume") << 1 << 20240102 << QList<double>{1, 1, 1, 1, 0.5, 2.25};
        QTest::newRow("fractional prices")
            << 1 << 20240102 << QList<double>{1.0 / 3, 123.456789, 0.001, 0.0009765625, 0, 0};
        QTest::newRow("tiny and huge prices")
            << 1 << 20240102 << QList<double>{1e-9, 3.5e20, 1e-30, 16777217, 0, 0};
        QTest::newRow("negative prices")
            << 1 << 20240102 << QList<double>{-1.5, -0.001, -2500.75, -1e7, 10, 0};
        QTest::newRow("weekly") << 2 << 20240105 << QList<double>{10, 11, 9, 10.5, 7000, 3};
        QTest::newRow("monthly") << 3 << 20240131 << QList<double>{10, 11, 9, 10.5, 7000, 3};
    }
    void metaStockAsciiRoundTrip()
    {
        QFETCH(int, periodicity);
        QFETCH(qint32, date);
        QFETCH(QList<double>, values);
        QLocale::setDefault(QLocale("de_DE")); // a decimal comma does not change the format
        const QString src = m_home->file("src"), out = m_home->file("out"),
                      back = m_home->file("back");
        QDir().mkpath(out);
        addSecurity(src, "TCS.NS",
                    {{QDate(2023, 12, 29), 3790.5, 3810.25, 3770, 3800.75, 1234567}});
        {
            ms::MetaStockWriter w;
            w.OpenFolder(src.toStdString());
            w.CreateSecurity("EDGE", "Edge Rows Limited", periodicity);
            w.AddRecord(date, 0, values[0], values[1], values[2], values[3], values[4], values[5]);
            w.CloseFolder();
        }
        QCOMPARE(exportFolder(src, out, MetaStockAsciiFormat()).done, 2);
        const ConvertSummary summary = FolderConverter().convertFolder(out, back, "CSV");
        QVERIFY2(summary.skipped.isEmpty(), qPrintable(summary.skipped.join('\n')));
        QCOMPARE(summary.done, 2);
        // Names are cut to the ten characters a file name keeps, and trimmed.
        QStringList expected = exactRecords(src);
        expected.replaceInStrings("Edge Rows Limited", "Edge Rows");
        expected.replaceInStrings("Name of TCS.NS", "Name of TC");
        QCOMPARE(exactRecords(back), expected);
    }

    // The import takes daily, weekly and monthly rows only: an exported intraday security is
    // named as skipped, with the reason, and the others come back.
    void metaStockAsciiIntradayNotImported()
    {
        const QString src = m_home->file("src"), out = m_home->file("out"),
                      back = m_home->file("back");
        QDir().mkpath(out);
        addSecurity(src, "IBM", {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        addIntradaySecurity(src, "ES", {{20240102, 93000, 1, 2, 0.5, 1.5, 10}});
        QCOMPARE(exportFolder(src, out, MetaStockAsciiFormat()).done, 2);
        const ConvertSummary summary = FolderConverter().convertFolder(out, back, "CSV");
        QCOMPARE(summary.done, 1);
        QCOMPARE(summary.skipped.size(), 1);
        QVERIFY2(summary.skipped.first().contains("ES.csv") &&
                     summary.skipped.first().contains("only daily prices are imported"),
                 qPrintable(summary.skipped.first()));
    }

    // The formats the CLI and the window offer, the default first; other names give none.
    void exportFormatRegistry()
    {
        QCOMPARE(exportFormatNames(), (QStringList{"csv", "metastock-ascii"}));
        for (const QString& name : exportFormatNames())
            QCOMPARE(makeExportFormat(name)->name(), name);
        QCOMPARE(makeExportFormat("CSV"), nullptr);
        QCOMPARE(makeExportFormat("metastock-ascii "), nullptr);
        QCOMPARE(makeExportFormat(""), nullptr);
    }

    // A save that fails anywhere leaves neither the file nor its temporary, and says why; the
    // file it would have replaced keeps what it held.
    void safeSaveFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("temporaryLink"); // a link at the temporary's name, or ""
        QTest::addColumn<QString>("reason");
        QTest::newRow("renamed onto a folder") << "folder"
                                               << "" << QString(strerror(EISDIR));
        QTest::newRow("a full disk") << "full.txt"
                                     << "/dev/full" << QString(strerror(ENOSPC));
        QTest::newRow("no such folder") << "gone/file.txt"
                                        << "" << QString(strerror(ENOENT));
    }
    void safeSaveFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, temporaryLink);
        QFETCH(QString, reason);
        const QString dir = m_home->file("save");
        QDir().mkpath(dir + "/folder");
        write(dir + "/full.txt", "old");
        const QString path = dir + "/" + target, temporary = dir + "/.temporary";
        if (!temporaryLink.isEmpty())
            QVERIFY(QFile::link(temporaryLink, temporary));
        {
            SafeSave file(path, temporary);
            const bool saved = file.open() && file.write(QByteArray(70000, 'x')) && file.commit();
            QVERIFY(!saved);
            QVERIFY2(file.errorString().startsWith(path + ": "), qPrintable(file.errorString()));
            QVERIFY2(file.reason().contains(reason, Qt::CaseInsensitive),
                     qPrintable(file.reason()));
            QVERIFY(!QFileInfo(temporary).exists() && !QFileInfo(temporary).isSymLink());
        }
        QVERIFY(QFileInfo::exists("/dev/full"));
        QCOMPARE(contents(dir + "/full.txt"), QByteArray("old"));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"folder", "full.txt"}));
        QVERIFY(
            QDir(dir + "/folder").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // The same helper, with its own temporary, replaces a file whole.
        QCOMPARE(SafeSave::writeFile(dir + "/full.txt", "new"), QString());
        QCOMPARE(contents(dir + "/full.txt"), QByteArray("new"));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"folder", "full.txt"}));
    }

    // A text opened unnamed is nowhere in the folder until commit() names it, a target already
    // there is replaced whole (keeping who may read it, a link there replaced, not followed),
    // and nothing else is left: no temporary, no passing name.
    void safeSaveUnnamed_data()
    {
        QTest::addColumn<QString>("before"); // "", "file", "link" or "folder" at the target
        QTest::addColumn<QString>("reason"); // why the commit fails, or "" when it does not
        QTest::newRow("a new file") << ""
                                    << "";
        QTest::newRow("a file replaced") << "file"
                                         << "";
        QTest::newRow("a link replaced") << "link"
                                         << "";
        QTest::newRow("onto a folder") << "folder" << QString(strerror(EISDIR));
    }
    void safeSaveUnnamed()
    {
        QFETCH(QString, before);
        QFETCH(QString, reason);
        const QString dir = m_home->file("unnamed"), path = dir + "/target.csv";
        const QString victim = m_home->file("victim.txt");
        QDir().mkpath(dir);
        write(victim, "not the save's");
        if (before == "file") {
            write(path, "old");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        } else if (before == "link") {
            QVERIFY(QFile::link(victim, path));
        } else if (before == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        const auto entries = [&] {
            return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
        };
        const QStringList found = entries();
        const QByteArray text(70000, 'x');
        {
            SafeSave file(path, dir + "/.passing");
            QVERIFY(file.openUnnamed());
            QVERIFY(file.write(text));
            QVERIFY(file.finish());
            QCOMPARE(entries(), found); // complete, and still nowhere to be seen
            QCOMPARE(file.commit(), reason.isEmpty());
            QVERIFY2(file.reason().contains(reason), qPrintable(file.reason()));
        }
        QCOMPARE(entries(), QStringList{"target.csv"});
        QCOMPARE(contents(victim), QByteArray("not the save's"));
        if (before == "folder") {
            QVERIFY(QFileInfo(path).isDir());
            return;
        }
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contents(path), text);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        if (before == "file")
            QCOMPARE(int(st.st_mode & 0777), 0640);
        // A cancelled unnamed text leaves the target as it was.
        {
            SafeSave file(path);
            QVERIFY(file.openUnnamed());
            QVERIFY(file.write("dropped"));
            QVERIFY(file.finish());
        }
        QCOMPARE(contents(path), text);
        QCOMPARE(entries(), QStringList{"target.csv"});
    }

    void fileNames()
    {
        QCOMPARE(csvFileName("International Business Machines", "IBM"),
                 QStringLiteral("Internatio.IBM.csv"));
        QCOMPARE(csvFileName("Wipro", "WIPRO.NS"), QStringLiteral("Wipro.WIPRO.NS.csv"));
        QCOMPARE(csvFileName("../../x", "X"), QStringLiteral("_._.._x.X.csv"));
        QCOMPARE(csvFileName("a:b*c?\"<>|\\", "S/T"), QStringLiteral("a_b_c_____.S_T.csv"));
    }

    void exportLines()
    {
        const QString src = m_home->file("src"), dest = m_home->file("dest");
        QDir().mkpath(dest);
        addSecurity(src, "IBM",
                    {{QDate(2024, 1, 2), 12.5, 13, 12, 12.25, 900},
                     {QDate(2024, 1, 3), 12, 12, 11, 11.5, 1000}});
        addSecurity(src, "EMPTY", {});
        {
            ms::MetaStockWriter w;
            w.OpenFolder(src.toStdString());
            w.CreateSecurity("X", "../../x", 1);
            w.CloseFolder();
        }
        QCOMPARE(exportFolder(src, dest, CsvFormat()).done, 3);
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"_._.._x.X.csv", "Name of EM.EMPTY.csv", "Name of IB.IBM.csv"}));
        QCOMPARE(contents(dest + "/Name of IB.IBM.csv"),
                 QByteArray("Date,Open,High,Low,Close,Volume\r\n"
                            "1/2/2024, 12.5 , 13 , 12 , 12.25 , 900 \r\n"
                            "1/3/2024, 12 , 12 , 11 , 11.5 , 1000 \r\n"));
        QCOMPARE(contents(dest + "/Name of EM.EMPTY.csv"),
                 QByteArray("Date,Open,High,Low,Close,Volume\r\n"));
        QVERIFY(!QFile::exists(m_home->file("x.X.csv")));

        QVERIFY_THROWS_EXCEPTION(ConvertError,
                                 exportFolder(src, m_home->file("missing"), CsvFormat()));
        QDir().mkpath(m_home->file("nothing"));
        QCOMPARE(exportFolder(m_home->file("nothing"), dest, CsvFormat()).done,
                 0); // no securities, no files
    }

    // An export imported again gives the same securities and records, in both number formats.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
    }
    void roundTrip()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const QString src = m_home->file("src"), csv = m_home->file("csv"),
                      back = m_home->file("back");
        QDir().mkpath(csv);
        addSecurity(src, "TCS.NS",
                    {{QDate(2023, 12, 29), 3790.5, 3810.25, 3770, 3800.75, 1234567},
                     {QDate(2024, 1, 1), 3800, 3825.5, -1.5, 3811.1, 5123456789}});
        addSecurity(src, "IBM", {{QDate(2024, 1, 2), 0.5, 0.75, 0.25, 0.625, 0}});
        exportFolder(src, csv, CsvFormat());
        QCOMPARE(FolderConverter().convertFolder(csv, back, "CSV").done, 2);
        QCOMPARE(folderText(back), folderText(src));
    }

    void importCommonFiles()
    {
        const QString csv = m_home->file("csv"), dest = m_home->file("dest");
        QDir().mkpath(csv);
        write(csv + "/AAPL.csv", "Date;Open;High;Low;Close;Volume;OpenInterest\n"
                                 "\"2024-01-02\";\"185.5\";187;183.25;185.64;82488700;0\n"
                                 "2024-01-03;184.22;185.88;183.43;184.25;58414500;0\n");
        write(csv + "/BAD.csv",
              "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,3,4,5\n2024-13-45,1,2,3,4,5\n");
        write(csv + "/ZZZ.csv", "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,3,4,5\n");
        QDir().mkpath(csv + "/DIR.csv");
        QCOMPARE(mkfifo(QFile::encodeName(csv + "/PIPE.csv").constData(), 0600), 0);
        const ConvertSummary summary = FolderConverter().convertFolder(csv, dest, "CSV");
        QCOMPARE(summary.total, 5);
        QCOMPARE(summary.done, 2);
        QCOMPARE(summary.skipped.size(), 3);
        QVERIFY2(summary.skipped[0].contains("BAD.csv line 3"), qPrintable(summary.skipped[0]));
        QVERIFY(summary.skipped[1].contains("DIR.csv: not a regular file"));
        QVERIFY(summary.skipped[2].contains("PIPE.csv: not a regular file"));
        const QStringList made = folderText(dest);
        QCOMPARE(made.size(), 2); // nothing of the bad file, the others whole
        QVERIFY(made.first().startsWith("AAPL|AAPL;20240102 185.5 187 183.25 185.64 8.24887e+07"));
        QVERIFY(made.last().startsWith("ZZZ|ZZZ;20240102"));
        QVERIFY_THROWS_EXCEPTION(ConvertError, FolderConverter().convertFolder(
                                                   m_home->file("dest"), m_home->file("x"), "CSV"));
        QVERIFY_THROWS_EXCEPTION(ConvertError, FolderConverter().convertFolder(csv, dest, "XLS"));

        QString name, symbol;
        FolderConverter::nameAndSymbol("AZM.L.AZM.L.csv", name, symbol);
        QCOMPARE(name + "|" + symbol, QStringLiteral("AZM.L|AZM.L"));
        FolderConverter::nameAndSymbol("Dr. Reddy'.RDY.csv", name, symbol);
        QCOMPARE(name + "|" + symbol, QStringLiteral("Dr. Reddy'|RDY"));
        FolderConverter::nameAndSymbol("APX..csv", name, symbol);
        QCOMPARE(name + "|" + symbol, QStringLiteral("APX|APX"));
        FolderConverter::nameAndSymbol("MITTEL..MIT.csv", name, symbol); // a name ending in a dot
        QCOMPARE(name + "|" + symbol, QStringLiteral("MITTEL.|MIT"));
        FolderConverter::nameAndSymbol("IBM Corp..IBM.csv", name, symbol);
        QCOMPARE(name + "|" + symbol, QStringLiteral("IBM Corp.|IBM"));
        FolderConverter::nameAndSymbol("Wipro.WIPRO.NS.csv", name, symbol);
        QCOMPARE(name + "|" + symbol, QStringLiteral("Wipro|WIPRO.NS"));
    }

    // A file with a value or date the format cannot hold is refused whole, with its line.
    void importRefusesUnstorableFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("why"); // empty: imported
        const QByteArray head = "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,10\n";
        QTest::newRow("NaN") << head + "2024-01-03,nan,2,1,1,1\n"
                             << "line 3: the value nan";
        QTest::newRow("inf") << head + "2024-01-03,1,inf,1,1,1\n"
                             << "line 3: the value inf";
        QTest::newRow("beyond single precision") << head + "2024-01-03,1,2,1,1,1e39\n"
                                                 << "line 3: the value 1e39";
        // The largest MBF is just under 2^127 (1.70141183e38); 1.7014118e38 rounds to 2^127.
        QTest::newRow("largest MBF") << head + "2024-01-03,1,2,1,1,1.7014117e38\n"
                                     << "";
        QTest::newRow("largest MBF, plain digits")
            << head + "2024-01-03,1,2,1,1,170141173319264429905852091742258462720\n"
            << "";
        QTest::newRow("just past the largest MBF") << head + "2024-01-03,1,2,1,1,1.7014118e38\n"
                                                   << "line 3: the value 1.7014118e38";
        QTest::newRow("just past the largest MBF, plain digits")
            << head + "2024-01-03,1,2,1,1,170141183460469231731687303715884105728\n"
            << "line 3: the value 170141183460469231731687303715884105728";
        QTest::newRow("just past the largest MBF, negative")
            << head + "2024-01-03,-1.7014118e38,2,1,1,1\n"
            << "line 3: the value -1.7014118e38";
        QTest::newRow("before 1900") << head + "1899-12-31,1,2,1,1,1\n"
                                     << "line 3: the date 1899-12-31";
        // The reader gives back dates up to 2899-12-31; a float holds later ones, read as none.
        QTest::newRow("after the last storable day") << head + "2900-01-01,1,2,1,1,1\n"
                                                     << "line 3: the date 2900-01-01 cannot be "
                                                        "stored in a MetaStock file (1900-01-01 "
                                                        "to 2899-12-31)";
        QTest::newRow("after the last storable day, yyyymmdd") << head + "29000101,1,2,1,1,1\n"
                                                               << "line 3: the date 2900-01-01";
        QTest::newRow("after the last storable day, no header")
            << QByteArray("2900-01-01,1,2,1,1,1\n") << "line 1: the date 2900-01-01";
        QTest::newRow("after the last storable day, by the header's names")
            << QByteArray("Close,Date,High,Low\n1,2900-01-01,2,1\n")
            << "line 2: the date 2900-01-01";
        QTest::newRow("3000-01-01") << head + "3000-01-01,1,2,1,1,1\n"
                                    << "line 3: the date 3000-01-01";
        QTest::newRow("3577-12-31") << head + "3577-12-31,1,2,1,1,1\n"
                                    << "line 3: the date 3577-12-31";
        QTest::newRow("last storable day") << head + "2899-12-31,1,2,1,1,1\n"
                                           << "";
        QTest::newRow("last storable day, yyyymmdd") << head + "28991231,1,2,1,1,1\n"
                                                     << "";
        QTest::newRow("first storable day") << QByteArray("1900-01-01,1,2,1,1,1\n") << "";
        QTest::newRow("first storable day, yyyymmdd") << head + "19000101,1,2,1,1,1\n"
                                                      << "";
        QTest::newRow("before 1900, yyyymmdd") << head + "18991231,1,2,1,1,1\n"
                                               << "line 3: the date 1899-12-31";
        QTest::newRow("no date") << head + "soon,1,2,1,1,1\n"
                                 << "line 3: expected";
        // A header is known by its words; a first line that does not parse is not passed over.
        QTest::newRow("header by its words")
            << QByteArray("\"<DATE>\",\"<OPEN>\",H,L,C,V\n2024-01-02,1,2,1,1,1\n") << "";
        QTest::newRow("first line broken")
            << QByteArray("2024-01-02,1,2\n2024-01-03,1,2,1,1,1\n") << "line 1: expected";
        QTest::newRow("header twice") << head + "Date,Open,High,Low,Close,Volume\n"
                                      << "line 3: expected";
        // Read as a text stream reads it: byte order marks, CR LF, quotes, blanks and the forms
        // only the general number reader knows.
        QTest::newRow("UTF-8 byte order mark") << "\xEF\xBB\xBF" + head << "";
        {
            const QString text = QString::fromLatin1(head);
            QByteArray utf16("\xFF\xFE");
            utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            QTest::newRow("UTF-16 with its mark") << utf16 << "";
        }
        QTest::newRow("CR LF, quotes, blanks, plus sign, exponent")
            << QByteArray("\"Date\",\"Open\",High,Low,Close,Volume\r\n"
                          " \"2024-01-02\" , +1.5 ,2E1, .5 ,5.,1e3\r\n")
            << "";
        QTest::newRow("junk bytes")
            << QByteArray("\x00\xff\x01,2,3\n\x7f\x80", 11) << "line 1: expected";
        QTest::newRow("non-ASCII blank around a number")
            << head + "2024-01-03,\xC2\xA0" + "1,2,1,1,1\n"
            << "";
        QTest::newRow("unknown header") << QByteArray("Date,Open,High,Low,Close,Dividends\n")
                                        << "line 1: unknown column name Dividends";
        QTest::newRow("header, a row short") << QByteArray("Date,Open,High,Low,Close,Adj Close,"
                                                           "Volume\n2024-01-02,1,2,1,1,1\n")
                                             << "line 2: expected 7 fields as the header names";
        QTest::newRow("a time of day") << QByteArray("Date,Time,Open,High,Low,Close\n"
                                                     "2024-01-02,09:30,1,2,1,1\n")
                                       << "line 2: the time 09:30";
        // No security is made, so none is counted as imported.
        QTest::newRow("a header alone")
            << QByteArray("Date,Open,High,Low,Close,Volume\r\n") << "holds no rows";
        QTest::newRow("a header and blank lines")
            << QByteArray("Date,Open,High,Low,Close,Volume\n\n\r\n") << "holds no rows";
        QTest::newRow("one row") << QByteArray("Date,Open,High,Low,Close,Volume\n"
                                               "2024-01-02,1,2,0.5,1.5,10\n")
                                 << "";
    }
    void importRefusesUnstorableFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, why);
        const QString csv = m_home->file("csv"), dest = m_home->file("dest");
        QDir().mkpath(csv);
        write(csv + "/T.csv", text);
        const ConvertSummary summary = FolderConverter().convertFolder(csv, dest, "CSV");
        if (why.isEmpty()) {
            QVERIFY2(summary.skipped.isEmpty(), qPrintable(summary.skipped.join(' ')));
            QCOMPARE(folderText(dest).size(), 1);
            return;
        }
        QCOMPARE(summary.skipped.size(), 1);
        QCOMPARE(summary.done, 0);
        QVERIFY2(summary.skipped.first().contains("T.csv " + why),
                 qPrintable(summary.skipped.first()));
        QCOMPARE(folderText(dest).size(), 0); // nothing was created for it
    }

    // Rows go into the store at once, stored byte for byte as adding them one at a time would
    // store them: out of order, repeated days, an open interest of -1 (stored as 0) and one that
    // only rounds to -1, a second import over the first.
    void importStoresAsRowByRow_data()
    {
        QTest::addColumn<QList<QByteArray>>("imports"); // rows (Date,Open,...,OpenInterest)
        using L = QList<QByteArray>;
        QTest::newRow("in order") << L{
            "2024-01-02,1,2,0.5,1.5,10,0\n2024-01-03,1.1,2,1,1.25,11,3\n"};
        QTest::newRow("out of order, a day twice")
            << L{"2024-01-04,1,2,0.5,1.5,10,0\n2024-01-02,1.1,2,1,1.25,11,3\n"
                 "2024-01-04,3,4,2,3.5,12,0\n"};
        QTest::newRow("open interest -1")
            << L{"2024-01-02,1,2,0.5,1.5,10,-1\n2024-01-03,1,2,0.5,1.5,10,-1.00000001\n"};
        QTest::newRow("second import over the first")
            << L{"2024-01-02,1,2,0.5,1.5,10,0\n2024-01-03,1,2,1,1,11,0\n",
                 "2024-01-03,5,6,4,5.5,20,0\n2024-01-04,5,6,4,5,21,0\n"};
    }
    void importStoresAsRowByRow()
    {
        QFETCH(QList<QByteArray>, imports);
        const QString csv = m_home->file("csv"), dest = m_home->file("dest"),
                      expected = m_home->file("expected");
        QDir().mkpath(csv);
        ms::MetaStockWriter w;
        w.CreateFolder(expected.toStdString());
        w.OpenFolder(expected.toStdString());
        for (const QByteArray& rows : imports) {
            write(csv + "/T.csv", rows);
            const ConvertSummary summary = FolderConverter().convertFolder(csv, dest, "CSV");
            QVERIFY2(summary.skipped.isEmpty(), qPrintable(summary.skipped.join(' ')));
            if (w.SecurityExists("T"))
                w.OpenSecurityBySymbol("T");
            else
                w.StageSecurity("T", "T", 1);
            for (const QByteArray& line : rows.split('\n')) {
                if (line.isEmpty())
                    continue;
                const QList<QByteArray> f = line.split(',');
                const QDate d = QDate::fromString(QString::fromLatin1(f[0]), Qt::ISODate);
                w.AddRecord(d.year() * 10000 + d.month() * 100 + d.day(), 0, f[1].toDouble(),
                            f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble(),
                            f[6].toDouble());
            }
            w.CloseSecurity();
        }
        w.CloseFolder();
        for (const QString& name : QDir(expected).entryList(QDir::Files))
            QVERIFY2(contents(dest + "/" + name) == contents(expected + "/" + name),
                     qPrintable(name));
        QCOMPARE(QDir(dest).entryList(QDir::Files), QDir(expected).entryList(QDir::Files));
    }

    // The export of every real folder, byte for byte as it was written when these digests were
    // taken (by folder and locale), and one file per security with a line per stored record.
    void realFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("digest");
        const QList<std::pair<const char*, std::pair<const char*, const char*>>> digests{
            {"asx", {"5d4e4b2ebcd2541a", "1cd22f1cb0326615"}},
            {"bbfinance", {"dbc3257805852ff9", "b75a7e5982702239"}},
            {"equis_b", {"915173a699b0d627", "b0799d5134e9ff50"}},
            {"italy_xmaster", {"736f4a3cfbe84e5e", "1d9a4fb641d9be81"}},
            {"italy_xmaster/Intraday", {"e5cc6a1b3c58fda2", "8a28294175241106"}},
            {"mininge_6field", {"bc61e453ce5af8b1", "080bd396c7f0a942"}},
            {"premium_heating_oil", {"d6f33341ed421a86", "bdb169a5ea60595f"}},
            {"stooq_intraday7", {"64acba1ad8b601f6", "0bc431e32df9d1f4"}},
        };
        for (const auto& [folder, d] : digests) {
            QTest::newRow(qPrintable(QStringLiteral("%1 en_US").arg(folder)))
                << folder << "en_US" << QByteArray(d.first);
            QTest::newRow(qPrintable(QStringLiteral("%1 de_DE").arg(folder)))
                << folder << "de_DE" << QByteArray(d.second);
        }
    }
    void realFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, locale);
        QFETCH(QByteArray, digest);
        const QString src = kRealFolders + u'/' + folder;
        if (!QDir(src).exists())
            QSKIP("the real folders are not on this machine");
        QLocale::setDefault(QLocale(locale));
        const QString dest = m_home->file("export");
        QDir().mkpath(dest);
        const ConvertSummary summary = exportFolder(src, dest, CsvFormat());
        QVERIFY2(summary.skipped.isEmpty(), qPrintable(summary.skipped.join(u'\n')));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qsizetype lines = 0, records = 0;
        for (const QString& name : QDir(dest).entryList(QDir::Files, QDir::Name)) {
            const QByteArray bytes = contents(dest + u'/' + name);
            hash.addData(name.toUtf8() + '\0' + bytes + '\0');
            lines += bytes.count('\n');
        }
        ms::MetaStockReader listing;
        listing.OpenDirectory(src.toStdString());
        QSet<QString> names;
        while (listing.MoreSecurities() > 0) {
            listing.NextSecurity();
            const QString file = csvFileName(QString::fromStdString(listing.SecurityName()),
                                             QString::fromStdString(listing.SecuritySymbol()));
            if (!names.contains(file)) // a later security of the same file name replaces it
                records += listing.SecurityRecordCount() + 1;
            names.insert(file);
        }
        QCOMPARE(QDir(dest).entryList(QDir::Files).size(), names.size());
        if (names.size() == summary.done)
            QCOMPARE(lines, records);
        QCOMPARE(hash.result().toHex().left(16), digest);
    }

    void converterWindow()
    {
        MessageRecorder messages;
        const QString src = m_home->file("src"), dest = m_home->file("dest");
        addSecurity(src, "IBM", {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        ConverterDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Data Converter"));
        QTest::mouseClick(child<QPushButton>(&w, "exportButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&w, "importButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(),
                 QStringList({"Please choose the directory.", "Please choose the directory."}));
        child<QLineEdit>(&w, "sourceFolderEdit")->setText(" " + src + " ");
        child<QLineEdit>(&w, "destinationFolderEdit")->setText(dest);
        QTest::mouseClick(child<QPushButton>(&w, "exportButton"),
                          Qt::LeftButton); // no such destination
        QCOMPARE(messages.shown().last().icon, MsgIcon::Exclamation);
        QDir().mkpath(dest);
        QTest::mouseClick(child<QPushButton>(&w, "exportButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Conversion Complete."));
        QVERIFY(QFile::exists(dest + "/Name of IB.IBM.csv"));
        QVERIFY(contents(dest + "/Name of IB.IBM.csv").startsWith("Date,Open,High,Low,Close"));
        // The format chosen in the window is the one written.
        auto* formats = child<QComboBox>(&w, "formatCombo");
        QCOMPARE(formats->count(), 2);
        QCOMPARE(formats->itemText(0), QStringLiteral("CSV"));
        formats->setCurrentIndex(formats->findText("MetaStock ASCII"));
        QVERIFY(formats->currentIndex() > 0);
        QTest::mouseClick(child<QPushButton>(&w, "exportButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Conversion Complete."));
        QCOMPARE(contents(dest + "/Name of IB.IBM.csv"),
                 QByteArray("<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,"
                            "<OPENINT>\r\nIBM,D,20240102,000000,1,2,0.5,1.5,10,0\r\n"));
        formats->setCurrentIndex(0);
        child<QLineEdit>(&w, "sourceFolderEdit")->setText(dest);
        child<QLineEdit>(&w, "destinationFolderEdit")->setText(m_home->file("again"));
        QTest::mouseClick(child<QPushButton>(&w, "importButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Conversion Complete."));
        QCOMPARE(folderText(m_home->file("again")).size(), 1);

        // A folder without CSV files is reported, not passed as a success.
        QDir().mkpath(m_home->file("no-csv"));
        child<QLineEdit>(&w, "sourceFolderEdit")->setText(m_home->file("no-csv"));
        QTest::mouseClick(child<QPushButton>(&w, "importButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), "No CSV files found in " + m_home->file("no-csv") + ".");
        QCOMPARE(messages.shown().last().icon, MsgIcon::Exclamation);

        // Skipped entries are named in the summary.
        QVERIFY(QFile::remove(src + "/F1.DAT"));
        addSecurity(src, "AAPL", {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        child<QLineEdit>(&w, "sourceFolderEdit")->setText(src);
        QTest::mouseClick(child<QPushButton>(&w, "exportButton"), Qt::LeftButton);
        QVERIFY2(messages.texts().last().startsWith(
                     "Conversion Complete.\n1 file written, 1 skipped:\n"),
                 qPrintable(messages.texts().last()));
        QVERIFY(messages.texts().last().contains("F1.DAT"));

        // Cancel in the progress window stops the export.
        ConverterDialog::progressDelayMs = 0;
        QTimer::singleShot(0, &w, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<ProgressWindow*>(top);
                    progress && progress->isVisible())
                    child<QPushButton>(progress, "cancelButton")->click();
        });
        QTest::mouseClick(child<QPushButton>(&w, "exportButton"), Qt::LeftButton);
        ConverterDialog::progressDelayMs = 300;
        QCOMPARE(messages.texts().last(),
                 QStringLiteral(
                     "Conversion Cancelled.\n0 files written, 1 skipped; stopped after 1 of 2."));
    }
};

QTEST_MAIN(TestConvert)
#include "tst_convert.moc"
