// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "support/TestFolders.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace ms;

namespace {

// date time open high low close volume, one line per stored record
QStringList dump(const QString& dir, const std::string& symbol)
{
    return storedRecords(dir, QString::fromStdString(symbol));
}

} // namespace

// Bars of one day differ only in their time: a write names the bar by date and time.
class TestIntradayRecords : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = m_tmp.filePath(QString::number(QRandomGenerator::global()->generate()));
        addIntradaySecurity(m_dir, "FIB",
                            {{20030102, 91600, 1, 2, 0.5, 1.5, 10},
                             {20030102, 91700, 2, 3, 1.5, 2.5, 20},
                             {20030102, 91800, 3, 4, 2.5, 3.5, 30},
                             {20030103, 91600, 4, 5, 3.5, 4.5, 40}});
    }

    void deleteNamesOneBar_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("middle bar")
            << "091700"
            << QStringList{"20030102 91600 1 2 0.5 1.5 10", "20030102 91800 3 4 2.5 3.5 30",
                           "20030103 91600 4 5 3.5 4.5 40"};
        QTest::newRow("absent time") << "91900" << QStringList{};
        QTest::newRow("whole day") << "-1" << QStringList{"20030103 91600 4 5 3.5 4.5 40"};
    }
    void deleteNamesOneBar()
    {
        QFETCH(QString, time);
        QFETCH(QStringList, left);
        const QStringList before = dump(m_dir, "FIB");
        QCOMPARE(before.size(), 4);
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.OpenSecurityBySymbol("FIB");
        w.DeleteRecord("20030102", time.toStdString());
        w.CloseFolder();
        QCOMPARE(dump(m_dir, "FIB"), left.isEmpty() ? before : left);
    }

    void changeNamesOneBar()
    {
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.OpenSecurityBySymbol("FIB");
        w.ChangeRecord("20030102", "91700", -1, 7, 8, 6, 7.5, 70, -1);
        w.CloseFolder();
        QStringList lines = dump(m_dir, "FIB");
        QCOMPARE(lines.value(0), QStringLiteral("20030102 91600 1 2 0.5 1.5 10"));
        QCOMPARE(lines.value(1), QStringLiteral("20030102 91700 7 8 6 7.5 70"));
    }

    void badTimeRefused()
    {
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.OpenSecurityBySymbol("FIB");
        QVERIFY_THROWS_EXCEPTION(StoreError, w.DeleteRecord("20030102", "9:16"));
        QVERIFY_THROWS_EXCEPTION(StoreError, w.DeleteRecord("20030102", "246000"));
    }
};

QTEST_GUILESS_MAIN(TestIntradayRecords)
#include "tst_intradayrecords.moc"
