// SPDX-License-Identifier: GPL-3.0-or-later
#include "symboldb/SymbolCatalogue.h"
#include "symboldb/SymbolDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Password = QStringLiteral("806PLOVER270");
const QDate Day1(2025, 3, 18);
const QDate Day2(2025, 3, 19);
const QDate Day3(2025, 3, 20);

QString fixture(const QString& name)
{
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/symboldb/directories/") + name;
}

QByteArray fixtureBytes(const QString& name)
{
    QFile f(fixture(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// What another program sees of the file through the sqlcipher command line tool.
QString sqlcipher(const QString& path, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    if (!p.waitForStarted())
        return QStringLiteral("<sqlcipher not found>");
    p.write(QStringLiteral("PRAGMA key = '%1';\n%2\n").arg(Password, sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

QStringList symbolsOf(const QList<CatalogueEntry>& rows)
{
    QStringList out;
    for (const CatalogueEntry& e : rows)
        out << e.symbol;
    return out;
}

const QList<SymbolRow> SymbolList{{"Barclays", "BARC.L", "London"},
                                  {"Berkshire Hathaway Inc. Class B", "BRK-B", "NYSE"},
                                  {"My Own Holding", "MINE.X", "Elsewhere"}};

} // namespace

class TestSymbolCatalogue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<SymbolDatabase> open()
    {
        return std::make_unique<SymbolDatabase>(m_path, Password);
    }

private Q_SLOTS:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("symbols.mdb"));
        QFile::remove(m_path);
        SymbolDatabase::create(m_path, Password, SymbolList);
    }

    // Each directory's fixture, made from its published layout: the count, the rows left out and
    // a few entries with their symbols in the chart service's form.
    void importsEachDirectory_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("skipped");
        // listed-as|symbol|exchange|market|type|currency|isin
        QTest::addColumn<QStringList>("samples");
        QTest::newRow("nasdaqlisted")
            << "nasdaqlisted.txt"
            << "nasdaqlisted.txt" << 4 << 1
            << QStringList{"AAPL|AAPL|NASDAQ|Global Select Market|stock|USD|",
                           "QQQ|QQQ|NASDAQ|Global Market|ETF|USD|",
                           "ACHR|ACHR|NASDAQ|Capital Market|stock|USD|"};
        QTest::newRow("otherlisted")
            << "otherlisted.txt"
            << "otherlisted.txt" << 6 << 2
            << QStringList{"A|A|NYSE||stock|USD|",          "ABR$D|ABR-PD|NYSE||stock|USD|",
                           "ACP.U|ACP-UN|NYSE||stock|USD|", "ACP.WS|ACP-WT|NYSE||stock|USD|",
                           "BRK.B|BRK-B|NYSE||stock|USD|",  "SPY|SPY|NYSE Arca||ETF|USD|"};
        QTest::newRow("ASX") << "ASXListedCompanies.csv"
                             << "ASX listed companies" << 4 << 0
                             << QStringList{"BHP|BHP.AX|ASX||stock|AUD|",
                                            "VAS|VAS.AX|ASX||stock|AUD|"};
        QTest::newRow("Xetra") << "allTradableInstruments.csv"
                               << "Xetra all tradable instruments" << 4 << 1
                               << QStringList{"SAP|SAP.DE|Xetra|Xetra|stock|EUR|DE0007164600",
                                              "EXS1|EXS1.DE|Xetra|Xetra|ETF|EUR|DE0005933931",
                                              "MUV2|MUV2.DE|Xetra|Xetra|stock|EUR|DE0008430026"};
        QTest::newRow("Euronext")
            << "Euronext_Equities.csv"
            << "Euronext" << 8 << 4
            << QStringList{"ASML|ASML.AS|Euronext|Euronext Amsterdam|stock|EUR|NL0010273215",
                           "TTE|TTE.PA|Euronext|Euronext Paris|stock|EUR|FR0000120271",
                           "UCB|UCB.BR|Euronext|Euronext Brussels|stock|EUR|BE0003739530",
                           "GALP|GALP.LS|Euronext|Euronext Lisbon|stock|EUR|PTGAL0AM0009",
                           "ENEL|ENEL.MI|Euronext|Euronext Milan|stock|EUR|IT0003128367",
                           "EQNR|EQNR.OL|Euronext|Oslo Børs|stock|NOK|NO0010096985",
                           "RYA|RYA.IR|Euronext|Euronext Dublin|stock|EUR|IE00BYTBXV33",
                           "AI|AI.PA|Euronext|Euronext Paris, Brussels|stock|EUR|FR0000120073"};
    }
    void importsEachDirectory()
    {
        QFETCH(QString, file);
        QFETCH(QString, origin);
        QFETCH(int, count);
        QFETCH(int, skipped);
        QFETCH(QStringList, samples);
        auto db = open();
        SymbolCatalogue catalogue(*db);
        const CatalogueImport result = catalogue.importFile(fixture(file), {}, Day1);
        QCOMPARE(result.origin, origin);
        QCOMPARE(result.added, count);
        QCOMPARE(result.kept, 0);
        QCOMPARE(result.delisted, 0);
        QCOMPARE(result.skipped, skipped);
        const QList<CatalogueEntry> rows = catalogue.list();
        QCOMPARE(rows.size(), count);
        for (const QString& sample : samples) {
            const QStringList f = sample.split(u'|');
            const auto it = std::find_if(rows.begin(), rows.end(),
                                         [&](const CatalogueEntry& e) { return e.symbol == f[1]; });
            QVERIFY2(it != rows.end(), qPrintable(f[1]));
            QCOMPARE(it->listedAs, f[0]);
            QCOMPARE(it->exchange, f[2]);
            QCOMPARE(it->market, f[3]);
            QCOMPARE(it->type, f[4]);
            QCOMPARE(it->currency, f[5]);
            QCOMPARE(it->isin, f[6]);
            QCOMPARE(it->origin, origin);
            QCOMPARE(it->imported, Day1);
            QVERIFY(it->delisted.isNull());
        }
        // A test issue never enters the catalogue.
        QVERIFY(!symbolsOf(rows).contains("ZAZZT"));
        QVERIFY(!symbolsOf(rows).contains("ATEST"));
        // The symbol list is not touched.
        QCOMPARE(db->allSymbolsByExchange().size(), SymbolList.size());
    }

    void exchangeNamedOnTheCommandLine()
    {
        auto db = open();
        SymbolCatalogue catalogue(*db);
        catalogue.importFile(fixture("ASXListedCompanies.csv"), QStringLiteral(" Sydney "), Day1);
        QCOMPARE(catalogue.list(QStringLiteral("sydney")).size(), 4);
        QCOMPARE(catalogue.list(QStringLiteral("ASX")).size(), 0);
        QCOMPARE(catalogue.list().first().exchange, QStringLiteral("Sydney"));
    }

    void usSymbolForms_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("chart");
        QTest::newRow("plain") << "AAPL"
                               << "AAPL";
        QTest::newRow("class, ACT") << "BRK.B"
                                    << "BRK-B";
        QTest::newRow("class, NASDAQ") << "BRK=B"
                                       << "BRK-B";
        QTest::newRow("class A") << "BRK.A"
                                 << "BRK-A";
        QTest::newRow("preferred series, ACT") << "ABR$D"
                                               << "ABR-PD";
        QTest::newRow("preferred series, CQS") << "ABRpD"
                                               << "ABR-PD";
        QTest::newRow("preferred") << "ABR$"
                                   << "ABR-P";
        QTest::newRow("unit") << "ACP.U"
                              << "ACP-UN";
        QTest::newRow("warrant") << "ACP.WS"
                                 << "ACP-WT";
        // Just across the suffixes: a class U or W is a class, not a unit or warrant.
        QTest::newRow("class W") << "ACP.W"
                                 << "ACP-W";
        QTest::newRow("U without a dot") << "ACPU"
                                         << "ACPU";
        QTest::newRow("WS without a dot") << "ACPWS"
                                          << "ACPWS";
        QTest::newRow("a root ending in U") << "LU.B"
                                            << "LU-B";
    }
    void usSymbolForms()
    {
        QFETCH(QString, listed);
        QFETCH(QString, chart);
        QCOMPARE(chartSymbolOfUsListing(listed), chart);
    }

    // A malformed file is refused with its line number, and the catalogue stays as it was.
    void malformedFileChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QByteArray nasdaq = fixtureBytes("otherlisted.txt");
        QByteArray shortRow = nasdaq;
        shortRow.replace("BRK.B|Berkshire Hathaway Inc. New Common Stock|N|BRK.B|N|100|N|",
                         "BRK.B|Berkshire Hathaway Inc. New Common Stock|N|BRK.B|N|100|");
        QTest::newRow("a field short") << "otherlisted.txt" << shortRow
                                       << "otherlisted.txt line 6: 7 fields where the header has 8";
        QByteArray cut = nasdaq.left(nasdaq.indexOf("SPY|"));
        QTest::newRow("cut short") << "otherlisted.txt" << cut
                                   << "otherlisted.txt line 7: the file ends without its \"File "
                                      "Creation Time\" line: it is cut short";
        QByteArray twice = nasdaq;
        twice.replace("SPY|SPDR", "BRK=B|SPDR");
        QTest::newRow("a symbol twice") << "otherlisted.txt" << twice
                                        << "otherlisted.txt line 7: BRK-B is listed twice (first "
                                           "on line 6)";
        QByteArray noColumn = nasdaq;
        noColumn.replace("|Test Issue|", "|Test Issues|");
        QTest::newRow("a column missing") << "otherlisted.txt" << noColumn
                                          << "otherlisted.txt line 1: the header has no column "
                                             "\"Test Issue\"";
        QByteArray quote = fixtureBytes("ASXListedCompanies.csv");
        quote.replace("\"WES\"", "\"WES");
        QTest::newRow("quote not closed") << "ASXListedCompanies.csv" << quote
                                          << "ASXListedCompanies.csv line 6: a quoted field is "
                                             "not closed";
        QByteArray emptyCode = fixtureBytes("ASXListedCompanies.csv");
        emptyCode.replace("\"CBA\"", "\"\"");
        QTest::newRow("empty symbol") << "ASXListedCompanies.csv" << emptyCode
                                      << "ASXListedCompanies.csv line 5: the symbol is empty";
        QByteArray preamble = fixtureBytes("allTradableInstruments.csv");
        preamble.replace("Date Last Update:", "Last Update:");
        QTest::newRow("Xetra preamble")
            << "x.csv" << preamble << "x.csv line 2: expected the \"Date Last Update\" line";
        QByteArray longRow = fixtureBytes("Euronext_Equities.csv");
        longRow.replace("UCB;BE0003739530;", "UCB;BE0003739530;;");
        QTest::newRow("a field too many")
            << "e.csv" << longRow << "e.csv line 6: 14 fields where the header has 13";
        QTest::newRow("foreign") << "notes.txt" << QByteArray("Ticker,Name\nAAPL,Apple\n")
                                 << "notes.txt line 1: not a directory this program reads";
        QTest::newRow("empty") << "empty.txt" << QByteArray()
                               << "empty.txt line 1: the file is "
                                  "empty";
    }
    void malformedFileChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        auto db = open();
        SymbolCatalogue catalogue(*db);
        for (const char* f : {"otherlisted.txt", "ASXListedCompanies.csv",
                              "allTradableInstruments.csv", "Euronext_Equities.csv"})
            catalogue.importFile(fixture(f), {}, Day1);
        const QList<CatalogueEntry> before = catalogue.list();
        const QString path = m_dir.filePath(file);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        try {
            catalogue.importFile(path, {}, Day2);
            QFAIL("the file was accepted");
        } catch (const SymbolDbError& e) {
            QVERIFY2(e.description().startsWith(message), qPrintable(e.description()));
        }
        QCOMPARE(catalogue.list(), before);
    }

    // A refresh replaces what the directory listed before: what it no longer lists stays, marked
    // delisted on the day, and comes back when listed again. Other directories are not touched.
    void refreshKeepsDelisted()
    {
        auto db = open();
        SymbolCatalogue catalogue(*db);
        catalogue.importFile(fixture("otherlisted.txt"), {}, Day1);
        catalogue.importFile(fixture("nasdaqlisted.txt"), {}, Day1);
        QByteArray next = fixtureBytes("otherlisted.txt");
        next.replace("BRK.B|Berkshire Hathaway Inc. New Common Stock|N|BRK.B|N|100|N|BRK.B\r\n",
                     "");
        next.replace("Agilent Technologies, Inc.", "Agilent Labs Incorporated");
        next.replace("SPY|SPDR", "C|Citigroup Inc.|N|C|N|100|N|C\r\nSPY|SPDR");
        ExchangeDirectory directory = readExchangeDirectory("otherlisted.txt", next);
        CatalogueImport result = catalogue.importDirectory(directory, Day2);
        QCOMPARE(result.added, 1);
        QCOMPARE(result.kept, 5);
        QCOMPARE(result.delisted, 1);
        std::optional<CatalogueEntry> brk = catalogue.find("BRK-B");
        QVERIFY(brk);
        QCOMPARE(brk->origin, QStringLiteral("otherlisted.txt"));
        QCOMPARE(brk->delisted, Day2);
        QCOMPARE(brk->imported, Day1);
        QCOMPARE(catalogue.find("A")->name,
                 QStringLiteral("Agilent Labs Incorporated Common Stock"));
        QCOMPARE(catalogue.find("A")->imported, Day2);
        // The renamed one is found by its new name only.
        QCOMPARE(symbolsOf(catalogue.search("incorporated", 5)), QStringList{"A"});
        QVERIFY(symbolsOf(catalogue.search("inc.", 50)).contains("C"));
        QVERIFY(!symbolsOf(catalogue.search("agilent technologies", 5)).contains("A"));
        QCOMPARE(symbolsOf(catalogue.search("agilent labs", 5)), QStringList{"A"});
        QCOMPARE(catalogue.list().size(), 7 + 4);

        // The same file again: the delisted one keeps its date.
        result = catalogue.importDirectory(directory, Day3);
        QCOMPARE(result.delisted, 0);
        QCOMPARE(catalogue.find("BRK-B")->delisted, Day2);

        // Listed again.
        result = catalogue.importFile(fixture("otherlisted.txt"), {}, Day3);
        QCOMPARE(result.kept, 6);
        QCOMPARE(result.delisted, 1); // C
        QVERIFY(catalogue.find("BRK-B")->delisted.isNull());
        QCOMPARE(catalogue.find("C")->delisted, Day3);
        QCOMPARE(catalogue.list("NASDAQ").size(), 4);
        for (const CatalogueEntry& e : catalogue.list("NASDAQ"))
            QVERIFY(e.delisted.isNull());
    }

    // A file for one exchange of a directory refreshes that exchange alone.
    void refreshOfOneExchange()
    {
        auto db = open();
        SymbolCatalogue catalogue(*db);
        catalogue.importFile(fixture("ASXListedCompanies.csv"), "Sydney", Day1);
        QByteArray other = fixtureBytes("ASXListedCompanies.csv");
        other.replace("\"BHP GROUP LIMITED\",\"BHP\",\"Materials\"\r\n", "");
        catalogue.importDirectory(readExchangeDirectory("b.csv", other, "Perth"), Day2);
        for (const CatalogueEntry& e : catalogue.list("Sydney"))
            QVERIFY2(e.delisted.isNull(), qPrintable(e.symbol));
        // Within the exchange named, the refresh delists.
        catalogue.importDirectory(readExchangeDirectory("b.csv", other, "Sydney"), Day2);
        QCOMPARE(catalogue.list("Sydney").first().symbol, QStringLiteral("BHP.AX"));
        QCOMPARE(catalogue.list("Sydney").first().delisted, Day2);
    }

    // An existing database gains the catalogue's tables; nothing of the symbol list, the
    // settings or the folders is lost, and another program still reads the file.
    void migrationKeepsUserEntries()
    {
        {
            auto db = open();
            db->addSymbol({"Added By Hand", "HAND.AX", "ASX"});
            db->replaceFolders({"/data/us"});
            db->writeSettings({1, 4});
        }
        QCOMPARE(sqlcipher(m_path, "PRAGMA user_version;"), QStringLiteral("0"));
        {
            auto db = open();
            SymbolCatalogue catalogue(*db);
            catalogue.importFile(fixture("ASXListedCompanies.csv"), {}, Day1);
        }
        QCOMPARE(sqlcipher(m_path, "PRAGMA user_version;"), QStringLiteral("1"));
        QCOMPARE(sqlcipher(m_path, "SELECT count(*) FROM catalogue;"), QStringLiteral("4"));
        auto db = open();
        QCOMPARE(db->allSymbolsByExchange().size(), SymbolList.size() + 1);
        QCOMPARE(db->readFolders(), QStringList{"/data/us"});
        QCOMPARE(db->readSettings().s2, 4);
        // Opening it again changes nothing.
        SymbolCatalogue again(*db);
        QCOMPARE(again.list().size(), 4);
        QCOMPARE(again.find("hand.ax")->origin, QString::fromUtf16(SymbolListOrigin));
    }

    void migrationFailureChangesNothing()
    {
        // A table in the way fails the migration half way: it is undone whole.
        sqlcipher(m_path, "CREATE TABLE catalogue_words (x TEXT);");
        {
            auto db = open();
            QVERIFY_THROWS_EXCEPTION(SymbolDbError, SymbolCatalogue{*db});
        }
        QCOMPARE(sqlcipher(m_path, "PRAGMA user_version;"), QStringLiteral("0"));
        QCOMPARE(sqlcipher(m_path, "SELECT count(*) FROM sqlite_master WHERE name = 'catalogue';"),
                 QStringLiteral("0"));
        QCOMPARE(sqlcipher(m_path, "SELECT count(*) FROM symbols;"), QStringLiteral("3"));
    }

    void newerSchemaIsRefused()
    {
        sqlcipher(m_path, "PRAGMA user_version = 2;");
        auto db = open();
        try {
            SymbolCatalogue catalogue(*db);
            QFAIL("a newer database was opened");
        } catch (const SymbolDbError& e) {
            QVERIFY2(e.description().contains("made by a newer version of this program"),
                     qPrintable(e.description()));
        }
    }

    // Ranked: the exact symbol (or ISIN), symbols starting with the text, names with a word
    // starting with each word of the text; the symbol list's entries among them.
    void searchRanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("symbols");
        QTest::newRow("exact, then prefixes, then names")
            << "a" << 50 << QStringList{"A",     "AAPL",    "ABR-PD", "ACHR",   "ACP-UN", "ACP-WT",
                                        "AI.PA", "ASML.AS", "SIE.DE", "CBA.AX", "VAS.AX"};
        // A name's word "ag" sorts before "australia": the shorter word first.
        QTest::newRow("names alone") << "au" << 50 << QStringList{"CBA.AX", "VAS.AX"};
        QTest::newRow("limit just reached") << "a" << 1 << QStringList{"A"};
        QTest::newRow("symbol, any case") << "brk-b" << 50 << QStringList{"BRK-B"};
        QTest::newRow("symbol prefix with suffix")
            << "acp-" << 50 << QStringList{"ACP-UN", "ACP-WT"};
        QTest::newRow("ISIN") << "de0007164600" << 50 << QStringList{"SAP.DE"};
        QTest::newRow("ISIN one digit short") << "DE000716460" << 50 << QStringList{};
        QTest::newRow("name word start") << "hatha" << 50 << QStringList{"BRK-B"};
        QTest::newRow("not a word start") << "athaway" << 50 << QStringList{};
        QTest::newRow("words in any order") << "hathaway berk" << 50 << QStringList{"BRK-B"};
        QTest::newRow("every word must match") << "berkshire apple" << 50 << QStringList{};
        QTest::newRow("accents folded") << "munchener" << 50 << QStringList{"MUV2.DE"};
        QTest::newRow("symbol list") << "barc" << 50 << QStringList{"BARC.L"};
        QTest::newRow("symbol list by name") << "own hold" << 50 << QStringList{"MINE.X"};
        QTest::newRow("blank") << "  " << 50 << QStringList{};
    }
    void searchRanks()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QStringList, symbols);
        auto db = open();
        SymbolCatalogue catalogue(*db);
        for (const char* f : {"nasdaqlisted.txt", "otherlisted.txt", "ASXListedCompanies.csv",
                              "allTradableInstruments.csv", "Euronext_Equities.csv"})
            catalogue.importFile(fixture(f), {}, Day1);
        const QList<CatalogueEntry> found = catalogue.search(text, limit);
        QCOMPARE(symbolsOf(found).mid(0, symbols.size()), symbols);
        if (symbols.size() < 6)
            QCOMPARE(found.size(), symbols.size());
        QVERIFY(found.size() <= limit);
    }

    // One row per symbol: the catalogue's entry, not the symbol list's.
    void searchGivesEachSymbolOnce()
    {
        auto db = open();
        SymbolCatalogue catalogue(*db);
        catalogue.importFile(fixture("otherlisted.txt"), {}, Day1);
        const QList<CatalogueEntry> found = catalogue.search("berkshire", 50);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().origin, QStringLiteral("otherlisted.txt"));
        QCOMPARE(found.first().listedAs, QStringLiteral("BRK.B"));
        QVERIFY(!catalogue.find("NOPE"));
        QCOMPARE(catalogue.find(" barc.l ")->name, QStringLiteral("Barclays"));
    }
};

QTEST_GUILESS_MAIN(TestSymbolCatalogue)
#include "tst_symbolcatalogue.moc"
