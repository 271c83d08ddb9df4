// SPDX-License-Identifier: GPL-3.0-or-later
#include "securities/StarterFolder.h"
#include "store/MetaStockReader.h"
#include "support/IndependentReader.h"
#include "support/TestFolders.h"
#include "symboldb/SymbolSeed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <unistd.h>

namespace {

const QDate FixedToday{2024, 1, 10};

QStringList symbols(const QList<SymbolRow>& rows)
{
    QStringList out;
    for (const SymbolRow& r : rows)
        out << r.symbol;
    return out;
}

QList<SymbolRow> withoutExchange(QList<SymbolRow> seed, const QString& exchange)
{
    seed.removeIf([&](const SymbolRow& r) { return r.exchange == exchange; });
    return seed;
}

} // namespace

class TestStarterFolder : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QList<SymbolRow> m_seed;

    QList<SymbolRow> usStarter() const
    {
        return chooseStarterSecurities(m_seed, QLocale::UnitedStates).securities;
    }

private Q_SLOTS:
    void initTestCase() { m_seed = seedSymbols(); }

    void choice_data()
    {
        QTest::addColumn<int>("territory");
        QTest::addColumn<QString>("market");
        QTest::addColumn<QStringList>("expected");
        const QStringList newYork{"^GSPC", "AAPL", "MSFT", "JPM", "KO"};
        QTest::newRow("United States") << int(QLocale::UnitedStates) << "New York" << newYork;
        QTest::newRow("India") << int(QLocale::India) << "NSE"
                               << QStringList{"^NSEI", "RELIANCE.NS", "TCS.NS", "HDFCBANK.NS",
                                              "INFY.NS"};
        QTest::newRow("Austria") << int(QLocale::Austria) << "Xetra"
                                 << QStringList{"^GDAXI", "SAP.DE", "SIE.DE", "ALV.DE", "DTE.DE"};
        QTest::newRow("Liechtenstein")
            << int(QLocale::Liechtenstein) << "Zurich"
            << QStringList{"^SSMI", "NESN.SW", "NOVN.SW", "ROG.SW", "UBSG.SW"};
        QTest::newRow("Japan") << int(QLocale::Japan) << "Tokyo"
                               << QStringList{"^N225", "7203.T", "6758.T", "9984.T", "8306.T"};
        // The seed list has Spain's index but none of its shares.
        QTest::newRow("Spain: New York") << int(QLocale::Spain) << "New York" << newYork;
        QTest::newRow("no territory: New York")
            << int(QLocale::AnyTerritory) << "New York" << newYork;
    }
    void choice()
    {
        QFETCH(int, territory);
        QFETCH(QString, market);
        QFETCH(QStringList, expected);
        const StarterChoice c = chooseStarterSecurities(m_seed, QLocale::Territory(territory));
        QCOMPARE(c.market, market);
        QCOMPARE(symbols(c.securities), expected);
        for (const SymbolRow& r : c.securities)
            QVERIFY2(m_seed.contains(r), qPrintable(r.symbol)); // names as the seed list has them
    }

    void choiceWhenTheListLacksTheExchange()
    {
        const StarterChoice india =
            chooseStarterSecurities(withoutExchange(m_seed, "NSE"), QLocale::India);
        QCOMPARE(india.market, QStringLiteral("New York"));
        QCOMPARE(india.securities.first().symbol, QStringLiteral("^GSPC"));
        // Some of the shares are enough; the index alone is not.
        QList<SymbolRow> few = withoutExchange(m_seed, "NYSE");
        QCOMPARE(symbols(chooseStarterSecurities(few, QLocale::UnitedStates).securities),
                 QStringList({"^GSPC", "AAPL", "MSFT"}));
        // One share is enough too.
        QList<SymbolRow> one = withoutExchange(few, "NASDAQ");
        one.append(*std::find_if(m_seed.begin(), m_seed.end(),
                                 [](const SymbolRow& r) { return r.symbol == u"KO"; }));
        QCOMPARE(symbols(chooseStarterSecurities(one, QLocale::UnitedStates).securities),
                 QStringList({"^GSPC", "KO"}));
        few = withoutExchange(withoutExchange(few, "NASDAQ"), "NSE");
        QVERIFY(chooseStarterSecurities(few, QLocale::India).securities.isEmpty());
        QVERIFY(chooseStarterSecurities({}, QLocale::UnitedStates).securities.isEmpty());
    }

    // A new folder (and its parents), each security daily, empty, created ten years back; read
    // back by a decoding that shares nothing with the store.
    void buildsANewFolder()
    {
        const QString folder = m_dir.filePath("home/MetaStock/Tarnwick Starter");
        const StarterResult r = buildStarterFolder(folder, usStarter(), FixedToday);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.folder, folder);
        QCOMPARE(symbols(r.created), symbols(usStarter()));
        QVERIFY(r.present.isEmpty());

        const IndependentReader::Folder read = IndependentReader::read(folder);
        QVERIFY2(read.clean(), qPrintable(read.problems.join('\n')));
        QCOMPARE(read.securities.size(), 5);
        for (const SymbolRow& s : usStarter()) {
            const IndependentReader::Security* sec = read.find(s.symbol);
            QVERIFY2(sec, qPrintable(s.symbol));
            QCOMPARE(sec->name, s.security);
            QCOMPARE(sec->periodicity, 'D');
            QCOMPARE(sec->firstDate, 20140110);
            QCOMPARE(sec->fields, 7);
            QVERIFY(sec->rows.isEmpty());
        }
        ms::MetaStockReader store;
        store.OpenDirectory(folder.toStdString());
        store.OpenSecurityBySymbol("AAPL");
        QCOMPARE(store.SecurityFirstDate(), 20140110);
        QCOMPARE(store.SecurityLastDate(), 0);
        QCOMPARE(QString::fromStdString(store.SecurityName()), QStringLiteral("Apple Inc."));
    }

    // An existing MetaStock folder is used: what it holds stays byte for byte, only the missing
    // starter securities are added. A second build adds nothing.
    void usesAnExistingFolder()
    {
        const QString folder = m_dir.filePath("existing");
        addSecurity(folder, "AAPL", FakeQuoteService::generateDays({2023, 12, 1}, FixedToday));
        addSecurity(folder, "MINE", FakeQuoteService::generateDays({2023, 12, 1}, FixedToday));
        const QStringList aapl = storedRecords(folder, "AAPL");
        const QMap<QString, QByteArray> before = folderBytes(folder);

        StarterResult r = buildStarterFolder(folder + "/", usStarter(), FixedToday);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(symbols(r.present), QStringList{"AAPL"});
        QCOMPARE(symbols(r.created), QStringList({"^GSPC", "MSFT", "JPM", "KO"}));
        QCOMPARE(storedRecords(folder, "AAPL"), aapl);
        const QMap<QString, QByteArray> after = folderBytes(folder);
        for (const char* data : {"F1.DAT", "F2.DAT"})
            QCOMPARE(after.value(data), before.value(data));
        QVERIFY(IndependentReader::read(folder).clean());

        r = buildStarterFolder(folder, usStarter(), FixedToday);
        QVERIFY(r.ok());
        QVERIFY(r.created.isEmpty());
        QCOMPARE(r.present.size(), 5);
        QCOMPARE(folderBytes(folder), after);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("because");
        QTest::newRow("a file") << "file"
                                << "is a file, not a folder";
        QTest::newRow("a folder of other files") << "others"
                                                 << "holds other files";
        QTest::newRow("a folder of one hidden file") << "hidden"
                                                     << "holds other files";
        QTest::newRow("a folder of an index lookalike") << "lookalike"
                                                        << "holds other files";
        QTest::newRow("a folder of an empty subfolder") << "subfolder"
                                                        << "holds other files";
        QTest::newRow("below a file") << "below file"
                                      << "cannot create folder";
        QTest::newRow("a damaged MetaStock folder") << "damaged"
                                                    << "F1.DAT";
        QTest::newRow("a damaged security of its own") << "damaged other"
                                                       << "F2.DAT: missing";
        QTest::newRow("a read-only folder") << "read-only"
                                            << "";
        QTest::newRow("no name") << "empty"
                                 << "No folder";
    }
    // Nothing of the user's is changed; the reason is said.
    void refuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, because);
        const QString base = m_dir.filePath("refused-" + kind);
        QDir().mkpath(base);
        QString target = base + "/Starter";
        if (kind == "file" || kind == "below file") {
            QFile f(base + "/Starter");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
            if (kind == "below file")
                target += "/sub";
        } else if (kind == "others" || kind == "hidden" || kind == "lookalike") {
            QDir().mkpath(target);
            QFile f(target + (kind == "hidden"      ? "/.directory"
                              : kind == "lookalike" ? "/MASTER.txt"
                                                    : "/letter.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "subfolder") {
            QDir().mkpath(target + "/mine");
        } else if (kind == "damaged") {
            addSecurity(target, "AAPL", FakeQuoteService::generateDays({2023, 12, 1}, FixedToday));
            QFile f(target + "/F1.DAT");
            QVERIFY(f.resize(f.size() - 10)); // shorter than its record count
        } else if (kind == "damaged other") {
            addSecurity(target, "AAPL", FakeQuoteService::generateDays({2023, 12, 1}, FixedToday));
            addSecurity(target, "MINE", FakeQuoteService::generateDays({2023, 12, 1}, FixedToday));
            QVERIFY(QFile::remove(target + "/F2.DAT"));
        } else if (kind == "read-only") {
            if (::geteuid() == 0)
                QSKIP("the superuser writes read-only folders");
            QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner));
            because = base;
        } else if (kind == "empty") {
            target = "  ";
        }
        const QMap<QString, QByteArray> before = folderBytes(base);
        const StarterResult r = buildStarterFolder(target, usStarter(), FixedToday);
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(because), qPrintable(r.error));
        QCOMPARE(folderBytes(base), before);
        if (kind == "others" || kind.startsWith("damaged"))
            QCOMPARE(folderBytes(target).keys(), QDir(target).entryList(QDir::Files));
        if (kind == "others")
            QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{"letter.txt"});
        if (kind == "hidden" || kind == "lookalike" || kind == "subfolder")
            QCOMPARE(QDir(target)
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                         .size(),
                     1);
        QVERIFY(r.created.isEmpty());
    }

    // The index alone, in any letter case, makes a MetaStock folder: it is used as it is.
    void lowerCaseIndexIsAMetaStockFolder()
    {
        const QString folder = m_dir.filePath("lower-case");
        addSecurity(folder, "MINE", FakeQuoteService::generateDays({2023, 12, 1}, FixedToday));
        for (const char* name : {"MASTER", "EMASTER"})
            QVERIFY(QFile::rename(folder + '/' + name, folder + '/' + QByteArray(name).toLower()));
        const StarterResult r = buildStarterFolder(folder, usStarter(), FixedToday);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.created.size(), 5);
    }

    void emptyFolderIsUsed()
    {
        const QString folder = m_dir.filePath("empty-one");
        QDir().mkpath(folder);
        const StarterResult r = buildStarterFolder(folder, usStarter(), QDate(2024, 2, 29));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(IndependentReader::read(folder).find("KO")->firstDate, 20140228);
    }
};

QTEST_GUILESS_MAIN(TestStarterFolder)
#include "tst_starterfolder.moc"
