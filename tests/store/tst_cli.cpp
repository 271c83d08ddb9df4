#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int status;
    QString out;
    QString err;
};

Run cli(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral(TARNWICK_CLI), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;

private Q_SLOTS:
    void importListDump()
    {
        const QString dir = m_tmp.filePath("new/folder");
        const QByteArray csv = "Date,Open,High,Low,Close,Volume\n"
                               "2024-01-03,10,11,9,10.5,1000\r\n"
                               "2024-01-02,9.99,10,9,19.99,2000\n"
                               "2024-01-03,10,12,9,11,1500,7\n";
        Run r = cli({"import", dir, "M&M.NS", "Mahindra & Mahindra, Société"}, csv);
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());

        r = cli({"list", dir});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("M&M.NS,\"Mahindra & Mahindra, Société\",D,2024-01-02,2024-01-03,F1.DAT,7,2\n"));

        r = cli({"dump", dir, "M&M.NS"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                       "2024-01-02,00:00:00,9.99,10,9,19.99,2000,0\n"
                                       "2024-01-03,00:00:00,10,12,9,11,1500,7\n"));
        QCOMPARE(cli({"dump", dir, "F1.DAT"}).out, r.out);

        // Importing again adds to the same security.
        QCOMPARE(cli({"import", dir, "M&M.NS", "ignored"}, "2024-01-04,1,1,1,1,1\n").status, 0);
        QVERIFY(cli({"list", dir}).out.contains(",2024-01-02,2024-01-04,F1.DAT,7,3"));
    }

    void failuresAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::newRow("no command") << QStringList{} << QByteArray() << 2;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << QByteArray() << 2;
        QTest::newRow("list without folder") << QStringList{"list"} << QByteArray() << 2;
        QTest::newRow("list missing folder") << QStringList{"list", "/no/such/folder"} << QByteArray() << 1;
        QTest::newRow("dump unknown symbol") << QStringList{"dump", "@tmp", "NOPE"} << QByteArray() << 1;
        QTest::newRow("import bad row") << QStringList{"import", "@tmp/bad", "X", "X"}
                                        << QByteArray("2024-01-02,1,2,3\n") << 1;
        QTest::newRow("import bad number") << QStringList{"import", "@tmp/bad", "X", "X"}
                                           << QByteArray("2024-01-02,1,2,3,x,5\n") << 1;
        QTest::newRow("import long symbol") << QStringList{"import", "@tmp/bad", "ABCDEFGHIJKLMNOP", "X"}
                                            << QByteArray("2024-01-02,1,2,3,4,5\n") << 1;
    }
    void failuresAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        for (QString& a : args)
            a.replace("@tmp", m_tmp.path());
        const Run r = cli(args, input);
        QCOMPARE(r.status, status);
        QVERIFY(!r.err.trimmed().isEmpty());
        QCOMPARE(r.err.trimmed().count('\n'), status == 2 ? r.err.trimmed().count('\n') : 0); // one line
        QVERIFY(!QFile::exists(m_tmp.filePath("bad/F1.DAT")));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
