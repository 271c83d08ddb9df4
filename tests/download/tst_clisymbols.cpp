// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RunProgram.h"
#include "support/TestHome.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

using Run = ProgramRun;

Run cli(const QStringList& args)
{
    return runProgram(QStringLiteral(TARNWICK_CLI), args);
}

QString fixture(const QString& name)
{
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/symboldb/directories/") + name;
}

} // namespace

// tarnwick-cli symbols import FILE and symbols list, in the test's installation folder.
class TestCliSymbols : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;

private Q_SLOTS:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void importThenList_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("line"); // one line of the list
        QTest::newRow("nasdaqlisted")
            << "nasdaqlisted.txt"
            << "nasdaqlisted.txt: 4 added, 0 kept, 0 delisted, 1 skipped\n"
            << "QQQ\tInvesco QQQ Trust, Series 1\tNASDAQ\tGlobal Market\tETF\tUSD\t\tQQQ\t"
               "nasdaqlisted.txt\t";
        QTest::newRow("otherlisted")
            << "otherlisted.txt"
            << "otherlisted.txt: 6 added, 0 kept, 0 delisted, 2 skipped\n"
            << "BRK-B\tBerkshire Hathaway Inc. New Common Stock\tNYSE\t\tstock\tUSD\t\tBRK.B\t"
               "otherlisted.txt\t";
        QTest::newRow("ASX") << "ASXListedCompanies.csv"
                             << "ASX listed companies: 4 added, 0 kept, 0 delisted, 0 skipped\n"
                             << "BHP.AX\tBHP GROUP LIMITED\tASX\t\tstock\tAUD\t\tBHP\tASX listed "
                                "companies\t";
        QTest::newRow("Xetra")
            << "allTradableInstruments.csv"
            << "Xetra all tradable instruments: 4 added, 0 kept, 0 delisted, 1 skipped\n"
            << "SAP.DE\tSAP SE\tXetra\tXetra\tstock\tEUR\tDE0007164600\tSAP\tXetra all tradable "
               "instruments\t";
        QTest::newRow("Euronext")
            << "Euronext_Equities.csv"
            << "Euronext: 8 added, 0 kept, 0 delisted, 4 skipped\n"
            << "RYA.IR\tRYANAIR HOLDINGS PLC\tEuronext\tEuronext Dublin\tstock\tEUR\tIE00BYTBXV33\t"
               "RYA\tEuronext\t";
    }
    void importThenList()
    {
        QFETCH(QString, file);
        QFETCH(QString, said);
        QFETCH(QString, line);
        // A machine that only runs the tool gets its symbol database made.
        QVERIFY(!QFile::exists(m_home->file("symbols.mdb")));
        Run r = cli({"symbols", "import", fixture(file)});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, said);
        r = cli({"symbols", "list"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.split(u'\n').contains(line), qPrintable(r.out));
    }

    void refreshMarksDelisted()
    {
        QCOMPARE(cli({"symbols", "import", fixture("otherlisted.txt")}).status, 0);
        QCOMPARE(cli({"symbols", "import", fixture("nasdaqlisted.txt")}).status, 0);
        QFile in(fixture("otherlisted.txt"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray content = in.readAll();
        content.replace("SPY|SPDR S&P 500 ETF Trust|P|SPY|Y|100|N|SPY\r\n", "");
        const QString next = m_home->file("otherlisted.txt");
        QFile out(next);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        Run r = cli({"symbols", "import", next});
        QCOMPARE(r.out,
                 QStringLiteral("otherlisted.txt: 0 added, 5 kept, 1 delisted, 2 skipped\n"));
        r = cli({"symbols", "list", "--exchange", "nyse arca"});
        QCOMPARE(r.status, 0);
        static const QRegularExpression spy(
            QStringLiteral("^SPY\tSPDR S&P 500 ETF Trust\tNYSE Arca\t\tETF\tUSD\t\tSPY\t"
                           "otherlisted.txt\t\\d{4}-\\d\\d-\\d\\d\n$"));
        QVERIFY2(spy.match(r.out).hasMatch(), qPrintable(r.out));
        QCOMPARE(cli({"symbols", "list"}).out.count(u'\n'), 6 + 4);
    }

    void refusedFileChangesNothing()
    {
        QCOMPARE(cli({"symbols", "import", fixture("ASXListedCompanies.csv")}).status, 0);
        const QString before = cli({"symbols", "list"}).out;
        QFile in(fixture("ASXListedCompanies.csv"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray content = in.readAll();
        content.replace("\"CBA\",", "\"CBA\",\"extra\",");
        const QString bad = m_home->file("asx.csv");
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        const Run r = cli({"symbols", "import", bad});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err,
                 QStringLiteral("tarnwick-cli: asx.csv line 5: 4 fields where the header has 3\n"));
        QCOMPARE(cli({"symbols", "list"}).out, before);
    }

    // search and create --from find the catalogue's securities: by symbol, name word and ISIN,
    // ranked, beside the symbol list's.
    void searchAndCreateUseTheCatalogue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first"); // the first line
        QTest::newRow("symbol") << "brk-b"
                                << "BRK-B\tBerkshire Hathaway Inc. New Common Stock\tNYSE\tstock\t"
                                   "local";
        QTest::newRow("name words") << "aberdeen warr"
                                    << "ACP-WT\tAberdeen Acquisition Corp Warrants\tNYSE\tstock\t"
                                       "local";
        QTest::newRow("ISIN") << "DE0007164600"
                              << "SAP.DE\tSAP SE\tXetra\tstock\tlocal";
        QTest::newRow("symbol list") << "Barclays"
                                     << "BARC.L\tBarclays\tLondon\t\tlocal";
    }
    void searchAndCreateUseTheCatalogue()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(cli({"symbols", "import", fixture("otherlisted.txt")}).status, 0);
        QCOMPARE(cli({"symbols", "import", fixture("allTradableInstruments.csv")}).status, 0);
        const Run r = cli({"search", "--offline", text});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.section(u'\n', 0, 0), first);

        const QString list = m_home->file("list.txt");
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SAP.DE\nEXS1.DE\nACP-UN\nNOPE.XX\n");
        f.close();
        const Run made = cli({"create", m_home->file("data"), "--from", list, "--offline"});
        QCOMPARE(made.status, 3);
        // The symbol list names what it holds; the catalogue the rest.
        QVERIFY2(made.out.contains("SAP.DE\tcreated\tSAP\n"), qPrintable(made.out));
        QVERIFY2(made.out.contains("EXS1.DE\tcreated\tISHS CORE DAX UCITS ETF\n"),
                 qPrintable(made.out));
        QVERIFY2(made.out.contains("ACP-UN\tcreated\tAberdeen Acquisition Corp Units\n"),
                 qPrintable(made.out));
        QVERIFY2(made.out.contains("NOPE.XX\tnot found\n"), qPrintable(made.out));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no subcommand") << QStringList{"symbols"} << "";
        QTest::newRow("unknown") << QStringList{"symbols", "show"}
                                 << "tarnwick-cli symbols: expects import or list, not 'show'\n";
        QTest::newRow("import without FILE")
            << QStringList{"symbols", "import"} << "tarnwick-cli symbols: import expects FILE\n";
        QTest::newRow("list with FILE") << QStringList{"symbols", "list", "x"}
                                        << "tarnwick-cli symbols: list expects no FILE\n";
        QTest::newRow("empty exchange") << QStringList{"symbols", "list", "--exchange", " "}
                                        << "tarnwick-cli symbols: --exchange expects a NAME\n";
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = cli(args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(m_home->file("symbols.mdb")));
    }

    void emptyCatalogueIsNoFailure()
    {
        const Run r = cli({"symbols", "list", "--exchange", "ASX"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QStringLiteral("tarnwick-cli: the catalogue has no securities of ASX; "
                                       "read a directory with 'tarnwick-cli symbols import "
                                       "FILE'\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliSymbols)
#include "tst_clisymbols.moc"
