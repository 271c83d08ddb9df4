// SPDX-License-Identifier: GPL-3.0-or-later
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Password = QStringLiteral("806PLOVER270");

// Runs SQL through the sqlcipher command line tool: what another program sees of our file.
QString sqlcipher(const QString& path, const QString& password, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    if (!p.waitForStarted())
        return QStringLiteral("<sqlcipher not found>");
    p.write(QStringLiteral("PRAGMA key = '%1';\n%2\n").arg(password, sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

class TestSymbolDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    QList<SymbolRow> sample() const
    {
        return {{"Tata Consultancy Services", "TCS.NS", "NSE"},
                {"  Infosys  ", " INFY.NS ", " NSE "},
                {"Apple Inc.", "AAPL", "NASDAQ"},
                {"Dr. Reddy's Laboratories", "RDY", "NYSE"},
                {"Barclays", "BARC.L", "London"},
                {"Bharti Airtel", "BHARTIARTL.BO", "Bombay's Exchange"},
                {"Reliance Industries", "RELIANCE.BO", "Bombay's Exchange"},
                {"alphabet lower", "GOOG", "NASDAQ"}};
    }

private Q_SLOTS:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("symbols.mdb"));
        QFile::remove(m_path);
        SymbolDatabase::create(m_path, Password, sample());
    }

    void fileIsEncryptedAndReadableByOtherTools()
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3")); // a plain SQLite reader sees noise
        QCOMPARE(sqlcipher(m_path, Password, "SELECT count(*) FROM symbols;"), QStringLiteral("8"));
        QCOMPARE(sqlcipher(m_path, Password, "SELECT s1, s2 FROM settings;"),
                 QStringLiteral("0|1"));
        QVERIFY(
            sqlcipher(m_path, "wrong", "SELECT count(*) FROM symbols;").contains("not a database"));
        QVERIFY(!QFile::exists(m_path + ".new"));
    }

    void openFailuresAreClear_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << QByteArray("keep") << "guess"
                                        << "the password is wrong";
        QTest::newRow("missing") << QByteArray() << Password << "does not exist";
        QTest::newRow("foreign") << QByteArray("a text file, not a database\n").repeated(200)
                                 << Password << "not a symbol database";
        QTest::newRow("truncated header")
            << QByteArray("SQLite format 3\0", 16) << Password << "symbol database";
    }
    void openFailuresAreClear()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QString path = m_path;
        if (content != "keep") {
            path = m_dir.filePath(QStringLiteral("other.mdb"));
            QFile::remove(path);
            if (!content.isEmpty()) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(content);
            }
        }
        try {
            SymbolDatabase db(path, password);
            QFAIL("opened");
        } catch (const SymbolDbError& e) {
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
            QVERIFY(e.description().contains(path));
        }
        if (content.isEmpty())
            QVERIFY(!QFile::exists(path)); // never created on the way
    }

    void createRefusesToOverwrite()
    {
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, SymbolDatabase::create(m_path, Password, {}));
        SymbolDatabase db(m_path, Password);
        QCOMPARE(db.allSymbolsByExchange().size(), 8);
        QVERIFY_THROWS_EXCEPTION(
            SymbolDbError,
            SymbolDatabase::create(m_dir.filePath("no/such/folder/symbols.mdb"), Password, {}));
    }

    void settingsFirstRow()
    {
        {
            SymbolDatabase db(m_path, Password);
            const DownloadSettings s = db.readSettings();
            QCOMPARE(s.s1, qint16(0));
            QCOMPARE(s.s2, 1);
            db.writeSettings({1, 4});
        }
        SymbolDatabase db(m_path, Password);
        QCOMPARE(db.readSettings().s1, qint16(1));
        QCOMPARE(db.readSettings().s2, 4);

        // Several rows: only the first is read and edited.
        sqlcipher(m_path, Password, "INSERT INTO settings VALUES (2, 3);");
        db.writeSettings({0, 5});
        QCOMPARE(sqlcipher(m_path, Password, "SELECT s1, s2 FROM settings ORDER BY rowid;"),
                 QStringLiteral("0|5\n2|3"));
        QCOMPARE(db.readSettings().s2, 5);

        // No row at all: a clear error, for reading and writing.
        sqlcipher(m_path, Password, "DELETE FROM settings;");
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, db.readSettings());
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, db.writeSettings({1, 1}));
    }

    void missingTableIsAnError()
    {
        sqlcipher(m_path, Password, "DROP TABLE settings; DROP TABLE sys;");
        SymbolDatabase db(m_path, Password);
        try {
            db.readSettings();
            QFAIL("read a missing table");
        } catch (const SymbolDbError& e) {
            QVERIFY2(e.description().contains("settings"), qPrintable(e.description()));
        }
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, db.readFolders());
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, db.replaceFolders({"/data"}));
        QCOMPARE(db.allSymbolsByExchange().size(), 8); // the rest still works
    }

    void folderList()
    {
        SymbolDatabase db(m_path, Password);
        QVERIFY(db.readFolders().isEmpty());
        db.replaceFolders({"  /data/us  ", "/data/india", "/data/with 'quote'"});
        QCOMPARE(db.readFolders(), QStringList({"/data/us", "/data/india", "/data/with 'quote'"}));
        db.replaceFolders({"/data/india"});
        QCOMPARE(db.readFolders(), QStringList({"/data/india"}));
        db.replaceFolders({});
        QVERIFY(db.readFolders().isEmpty());
    }

    // A failure half way through the rewrite leaves the old list whole.
    void folderListRewriteIsAllOrNothing()
    {
        SymbolDatabase db(m_path, Password);
        db.replaceFolders({"/a", "/b"});
        sqlcipher(m_path, Password,
                  "CREATE TRIGGER refuse BEFORE INSERT ON sys WHEN NEW.folder = '/bad' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, db.replaceFolders({"/c", "/bad", "/d"}));
        QCOMPARE(db.readFolders(), QStringList({"/a", "/b"}));
        // The connection is still usable afterwards.
        db.replaceFolders({"/e"});
        QCOMPARE(db.readFolders(), QStringList({"/e"}));
    }

    void symbolQueries()
    {
        SymbolDatabase db(m_path, Password);
        QStringList order;
        for (const SymbolRow& r : db.allSymbolsByExchange())
            order << r.exchange + "/" + r.security;
        QCOMPARE(order,
                 QStringList({"Bombay's Exchange/Bharti Airtel",
                              "Bombay's Exchange/Reliance Industries", "London/Barclays",
                              "NASDAQ/alphabet lower", "NASDAQ/Apple Inc.", "NSE/Infosys",
                              "NSE/Tata Consultancy Services", "NYSE/Dr. Reddy's Laboratories"}));

        // Stored trimmed.
        const SymbolRow infosys{"Infosys", "INFY.NS", "NSE"};
        QVERIFY(db.symbolsOfExchange("NSE").contains(infosys));

        // An apostrophe in the exchange is a value like any other.
        const QList<SymbolRow> bombay = db.symbolsOfExchange(" Bombay's Exchange ");
        QCOMPARE(bombay.size(), 2);
        QCOMPARE(bombay.at(0).symbol, QStringLiteral("BHARTIARTL.BO"));
        QVERIFY(db.symbolsOfExchange("x' OR '1'='1").isEmpty());

        QStringList exchanges;
        for (const SymbolRow& r : db.symbolsOrderedByExchange())
            exchanges << r.exchange;
        QCOMPARE(exchanges, QStringList({"Bombay's Exchange", "Bombay's Exchange", "London",
                                         "NASDAQ", "NASDAQ", "NSE", "NSE", "NYSE"}));

        db.addSymbol({"  Wipro ", " WIPRO.NS", "NSE  "});
        QCOMPARE(db.symbolsOfExchange("NSE").last(), SymbolRow({"Wipro", "WIPRO.NS", "NSE"}));
        QCOMPARE(
            sqlcipher(m_path, Password, "SELECT count(*) FROM symbols WHERE symbol = 'WIPRO.NS';"),
            QStringLiteral("1"));
    }

    void seedCsvParsing()
    {
        const QString csv = QStringLiteral("security,symbol,exchange\r\n"
                                           "\"Alphabet Inc., Class A\",GOOGL,NASDAQ\r\n"
                                           "\"Say \"\"hi\"\"\",HI,NYSE\n"
                                           "\n"
                                           " Nestlé ,NESN.SW, Zurich \n");
        const QList<SymbolRow> rows = parseSymbolCsv(csv);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], SymbolRow({"Alphabet Inc., Class A", "GOOGL", "NASDAQ"}));
        QCOMPARE(rows[1].security, QStringLiteral("Say \"hi\""));
        QCOMPARE(rows[2], SymbolRow({QStringLiteral("Nestlé"), "NESN.SW", "Zurich"}));

        try {
            parseSymbolCsv(QStringLiteral("security,symbol,exchange\nA,B\n"));
            QFAIL("accepted two fields");
        } catch (const SymbolDbError& e) {
            QVERIFY(e.description().contains("line 2"));
        }
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, parseSymbolCsv(QStringLiteral("\"open,A,B\n")));
    }

    // The shipped list: real securities across several exchanges, each complete, no symbol twice.
    void shippedSeedList()
    {
        const QString path = m_dir.filePath(QStringLiteral("seeded.mdb"));
        QFile::remove(path);
        QVERIFY(createSymbolDatabaseIfMissing(path, Password));
        QVERIFY(!createSymbolDatabaseIfMissing(path, Password));

        SymbolDatabase db(path, Password);
        const QList<SymbolRow> rows = db.allSymbolsByExchange();
        QVERIFY2(rows.size() >= 200, qPrintable(QString::number(rows.size())));
        QSet<QString> symbols, exchanges;
        for (const SymbolRow& r : rows) {
            QVERIFY(!r.security.isEmpty() && !r.symbol.isEmpty() && !r.exchange.isEmpty());
            QVERIFY2(!symbols.contains(r.symbol), qPrintable(r.symbol));
            QVERIFY(r.symbol.size() <= 14); // fits a MetaStock symbol field
            symbols.insert(r.symbol);
            exchanges.insert(r.exchange);
        }
        for (const char* s :
             {"RELIANCE.NS", "RELIANCE.BO", "AAPL", "VOD.L", "SAP.DE", "BHP.AX", "^GSPC", "^NSEI"})
            QVERIFY2(symbols.contains(QString::fromLatin1(s)), s);
        QVERIFY(exchanges.size() >= 6);
        QCOMPARE(sqlcipher(path, Password, "SELECT count(*) FROM symbols;"),
                 QString::number(rows.size()));
    }
};

QTEST_GUILESS_MAIN(TestSymbolDatabase)
#include "tst_symboldatabase.moc"
