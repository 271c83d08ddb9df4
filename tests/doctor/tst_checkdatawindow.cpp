// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Check Data...: the findings of a folder listed, sortable, and a folder that cannot be
// checked said so.
#include "doctor/CheckDataDialog.h"
#include "support/Controls.h"
#include "support/DoctorFixture.h"
#include "support/TestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class TestCheckDataWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The window lists exactly what the command prints, one row a finding.
    void listsTheFindings()
    {
        TestHome home;
        const QString dir = home.file("doctor");
        const QStringList expected = writeDoctorFixture(dir);
        CheckDataDialog w(dir);
        QCOMPARE(child<QLineEdit>(&w, "folderEdit")->text(), dir);
        QTest::mouseClick(child<QPushButton>(&w, "checkButton"), Qt::LeftButton);
        auto* list = child<QTableWidget>(&w, "findingList");
        QCOMPARE(list->rowCount(), int(expected.size()));
        for (int r = 1; r < list->rowCount(); ++r) // by symbol first
            QVERIFY(list->item(r - 1, 0)->text() <= list->item(r, 0)->text());
        QStringList shown;
        for (int r = 0; r < list->rowCount(); ++r) {
            QString line = list->item(r, 0)->text() + ',' +
                           list->item(r, 1)->data(Qt::DisplayRole).toDate().toString(Qt::ISODate);
            const QDate end = list->item(r, 2)->data(Qt::DisplayRole).toDate();
            if (end.isValid())
                line += ',' + end.toString(Qt::ISODate);
            shown << line + ',' + list->item(r, 3)->text() + ',' + list->item(r, 4)->text();
        }
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        shown.sort();
        QCOMPARE(shown, sortedExpected);
        QVERIFY2(child<QLabel>(&w, "summaryLabel")
                     ->text()
                     .contains(QStringLiteral("%1 findings").arg(expected.size())),
                 qPrintable(child<QLabel>(&w, "summaryLabel")->text()));

        // Sorted by kind, then by date as dates (not as text).
        list->sortItems(3);
        for (int r = 1; r < list->rowCount(); ++r)
            QVERIFY(list->item(r - 1, 3)->text() <= list->item(r, 3)->text());
        list->sortItems(1);
        for (int r = 1; r < list->rowCount(); ++r)
            QVERIFY(list->item(r - 1, 1)->data(Qt::DisplayRole).toDate() <=
                    list->item(r, 1)->data(Qt::DisplayRole).toDate());
    }

    void folderThatCannotBeChecked_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("says");
        QTest::newRow("none chosen") << ""
                                     << "Choose the folder to check.";
        QTest::newRow("no MetaStock index") << "/etc"
                                            << "/etc cannot be checked";
    }
    void folderThatCannotBeChecked()
    {
        QFETCH(QString, folder);
        QFETCH(QString, says);
        CheckDataDialog w(folder);
        QTest::mouseClick(child<QPushButton>(&w, "checkButton"), Qt::LeftButton);
        QCOMPARE(child<QTableWidget>(&w, "findingList")->rowCount(), 0);
        QVERIFY2(child<QLabel>(&w, "summaryLabel")->text().startsWith(says),
                 qPrintable(child<QLabel>(&w, "summaryLabel")->text()));
    }
};

QTEST_MAIN(TestCheckDataWindow)
#include "tst_checkdatawindow.moc"
