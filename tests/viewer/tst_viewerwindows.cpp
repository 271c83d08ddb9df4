// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "securities/NewSecurityDialog.h"
#include "shell/MainWindow.h"
#include "store/FolderLock.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "support/ControlNames.h"
#include "support/Controls.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"
#include "ui/ProgressWindow.h"
#include "viewer/ChangeRecordDialog.h"
#include "viewer/DatasheetModel.h"
#include "viewer/DatasheetWindow.h"
#include "viewer/OpenSecurityDialog.h"

#include "ui/DateBox.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using Row = FakeQuoteService::DailyRow;

namespace {

struct StoredRecord
{
    qint32 date;
    double open, close, volume, openInterest;
};

QList<StoredRecord> stored(const QString& dir, const QString& symbol)
{
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    QList<StoredRecord> out;
    while (r.MoreRecords() > 0) {
        r.NextRecord();
        out.append({r.RecordDate(), r.RecordOpen(), r.RecordClose(), r.RecordVolume(),
                    r.RecordOpenInterest()});
    }
    return out;
}

QStringList shownRow(const DatasheetModel* m, int row)
{
    QStringList cells;
    for (int c = 0; c < 6; ++c)
        cells << m->index(row, c).data().toString();
    return cells;
}

} // namespace

class TestViewerWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    QString m_dir;
    std::function<int(ChangeRecordDialog&)> m_change;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::setTodayForTests(QDate(2024, 1, 10));
        m_dir = m_home->file("data");
        addSecurity(m_dir, "IBM",
                    {{QDate(2024, 1, 2), 10.5, 11, 10, 10.75, 1500},
                     {QDate(2024, 1, 4), 11, 12.25, 10.5, 12, 2500},
                     {QDate(2024, 1, 8), 12, 13, 11.5, 12.5, 3500}});
        addSecurity(m_dir, "EMPTY", {}, 20240101);
        m_change = nullptr;
        setModalHandler([this](QDialog& d) {
            if (auto* c = qobject_cast<ChangeRecordDialog*>(&d); c && m_change)
                return m_change(*c);
            return int(QDialog::Rejected);
        });
    }
    void cleanup()
    {
        setModalHandler({});
        Clock::setTodayForTests({});
        m_home.reset();
    }

    void changeRecordWindow()
    {
        MessageRecorder messages;
        ChangeRecordDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Change Record"));
        QCOMPARE(child<DateBox>(&w, "recordDatePicker")->date(), QDate(2024, 1, 10));
        w.setRecord({}, {"1", "2", "   ", "4", "5"}, false);
        QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"Please Complete All Fields."});
        QVERIFY(!w.applied);
        w.setRecord({}, {"1", "2", "three", "4", "5"}, false);
        QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Please enter a number."));
        QVERIFY(!w.applied);
        w.setRecord(QDate(2024, 2, 1), {"1.5", "2000", "0.5", "1,234.25", "1000000"}, true);
        QVERIFY(!child<DateBox>(&w, "recordDatePicker")->isEnabled());
        QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
        QVERIFY(w.applied);
        QCOMPARE(w.date, QDate(2024, 2, 1));
        QCOMPARE(w.close, 1234.25);
        QCOMPARE(w.volume, 1000000.0);

        ChangeRecordDialog closed;
        QTest::mouseClick(child<QPushButton>(&closed, "closeButton"), Qt::LeftButton);
        QVERIFY(!closed.applied);
    }

    void loadShowsTheRecords_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("en_US") << "en_US" << QStringList{"1/2/2024", "10.50", "11.00",
                                                         "10.00",    "10.75", "1500"};
        QTest::newRow("de_DE") << "de_DE" << QStringList{"02.01.2024", "10,50", "11,00",
                                                         "10,00",      "10,75", "1500"};
    }
    void loadShowsTheRecords()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, first);
        QLocale::setDefault(QLocale(locale));
        DatasheetWindow w(m_dir, "Name of IBM", " IBM ");
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Open View"));
        QVERIFY(w.load());
        QCOMPARE(w.model()->rowCount(), 3);
        QCOMPARE(shownRow(w.model(), 0), first);
        QCOMPARE(child<QLineEdit>(&w, "periodicityEdit")->text(), QStringLiteral("Daily"));
        QCOMPARE(child<QLineEdit>(&w, "firstDateEdit")->text(), formatLocaleDate(20240102));
        QCOMPARE(child<QLineEdit>(&w, "lastDateEdit")->text(), formatLocaleDate(20240108));
        auto* table = child<QTableView>(&w, "recordList");
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().first().row(), 2); // the newest
        // Every date fits its column; the volume column takes no spare width from it.
        QVERIFY(!table->horizontalHeader()->stretchLastSection());
        for (int m = 1; m <= 12; ++m)
            QVERIFY(table->columnWidth(0) >
                    table->fontMetrics().horizontalAdvance(formatLocaleDate(20240028 + m * 100)));
    }

    // Cancel in the progress window: the rows read so far stay, Last Date keeps the first date.
    void cancelledLoadKeepsTheRowsRead()
    {
        {
            ms::MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.CreateSecurity("LONG", "Long history", 1);
            QDate d(1900, 1, 1);
            for (int i = 0; i < 65000; ++i, d = d.addDays(1))
                w.AddRecord(dateToDateNumber(d), 0, 1, 2, 0.5, 1.5, 100, 0);
            w.CloseFolder();
        }
        DatasheetWindow w(m_dir, "Long history", "LONG");
        w.show();
        QTimer::singleShot(0, &w, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<ProgressWindow*>(top);
                    progress && progress->isVisible())
                    child<QPushButton>(progress, "cancelButton")->click();
        });
        QVERIFY(w.load());
        QVERIFY(w.model()->rowCount() > 0);
        QVERIFY2(w.model()->rowCount() < 65000, qPrintable(QString::number(w.model()->rowCount())));
        QCOMPARE(child<QLineEdit>(&w, "lastDateEdit")->text(), formatLocaleDate(19000101));
    }

    void noRecordsOrNoSecurity()
    {
        MessageRecorder messages;
        DatasheetWindow empty(m_dir, "Name of EMPTY", "EMPTY");
        QVERIFY(!empty.load());
        QCOMPARE(messages.texts(), QStringList{"No Data Found."});
        QCOMPARE(messages.shown().first().icon, MsgIcon::Exclamation);
        QCOMPARE(child<QLineEdit>(&empty, "firstDateEdit")->text(), formatLocaleDate(20240101));
        DatasheetWindow gone(m_dir, "Gone", "GONE");
        QVERIFY(!gone.load());
        QCOMPARE(messages.texts().size(), 2);
    }

    void insertChangeDelete()
    {
        MessageRecorder messages;
        DatasheetWindow w(m_dir, "Name of IBM", "IBM");
        w.show();
        QVERIFY(w.load());

        // Insert a day between two stored ones: the table is rebuilt in the store's order.
        m_change = [](ChangeRecordDialog& c) {
            c.applied = true;
            c.date = QDate(2024, 1, 3);
            c.open = 10.8;
            c.high = 11.2;
            c.low = 10.6;
            c.close = 11;
            c.volume = 1800;
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(&w, "insertButton"), Qt::LeftButton);
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(shownRow(w.model(), 1).first(), QStringLiteral("1/3/2024"));
        QCOMPARE(stored(m_dir, "IBM").size(), 4); // Insert persists without an explicit save
        QTest::mouseClick(child<QPushButton>(&w, "insertButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"Date Already Exist."});
        QCOMPARE(stored(m_dir, "IBM").size(), 4);

        // Change the selected (newest) row: plain numbers in that row only, open interest kept.
        m_change = [](ChangeRecordDialog& c) {
            c.applied = true;
            c.open = 12.5;
            c.high = 13.5;
            c.low = 12;
            c.close = 13.25;
            c.volume = 4000;
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QCOMPARE(shownRow(w.model(), 3),
                 QStringList({"1/8/2024", "12.5", "13.5", "12", "13.25", "4000"}));
        QCOMPARE(shownRow(w.model(), 2)[1], QStringLiteral("11.00"));
        QCOMPARE(stored(m_dir, "IBM").last().close, 13.25);
        QCOMPARE(stored(m_dir, "IBM").last().date, 20240108);

        // Delete asks first; No keeps the row.
        child<QTableView>(&w, "recordList")->selectRow(0);
        messages.answerNext(MsgResult::No);
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Are you sure to delete date : 1/2/2024"));
        QCOMPARE(w.model()->rowCount(), 4);
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Record Deleted."));
        QCOMPARE(w.model()->rowCount(), 3);
        QCOMPARE(stored(m_dir, "IBM").first().date, 20240103);

        // The change window opened for Change holds the row, with the date fixed.
        bool checked = false;
        m_change = [&](ChangeRecordDialog& c) {
            checked = !child<DateBox>(&c, "recordDatePicker")->isEnabled() &&
                      child<QLineEdit>(&c, "openEdit")->text() == "10.8"; // in full, as stored
            return int(QDialog::Rejected);
        };
        child<QTableView>(&w, "recordList")->selectRow(0);
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QVERIFY(checked);
    }

    // Prices refused before anything is written, with the field named.
    void changeWindowRefusesImpossibleBars_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");
        QTest::newRow("high below low")
            << QStringList{"10", "9", "9.5", "9.5", "1"} << "High is below Low.";
        QTest::newRow("open above high")
            << QStringList{"12", "11", "9", "10", "1"} << "Open lies outside Low to High.";
        QTest::newRow("open below low")
            << QStringList{"8.99", "11", "9", "10", "1"} << "Open lies outside Low to High.";
        QTest::newRow("close below low")
            << QStringList{"10", "11", "9", "8", "1"} << "Close lies outside Low to High.";
        QTest::newRow("close above high")
            << QStringList{"10", "11", "9", "11.5", "1"} << "Close lies outside Low to High.";
        QTest::newRow("sound") << QStringList{"10", "11", "9", "11", "1"} << "";
        QTest::newRow("no open") << QStringList{"0", "11", "9", "10", "1"} << "";
        QTest::newRow("flat") << QStringList{"-2.5", "-2.5", "-2.5", "-2.5", "0"} << "";
    }
    void changeWindowRefusesImpossibleBars()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        MessageRecorder messages;
        ChangeRecordDialog w;
        w.setRecord(QDate(2024, 2, 1), values, false);
        QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
        QCOMPARE(w.applied, message.isEmpty());
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    // Typed dates in the record window: what is typed is the date written; a wrong text is refused.
    void changeWindowTakesTypedDates()
    {
        MessageRecorder messages;
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        ChangeRecordDialog w;
        w.setRecord({}, {"1", "2", "1", "2", "5"}, false);
        child<DateBox>(&w, "recordDatePicker")->setText("5/1/05");
        QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
        QVERIFY(w.applied);
        QCOMPARE(w.date, QDate(2005, 1, 5));
        ChangeRecordDialog bad;
        bad.setRecord({}, {"1", "2", "1", "2", "5"}, false);
        child<DateBox>(&bad, "recordDatePicker")->setText("31/02/2005");
        QTest::mouseClick(child<QPushButton>(&bad, "applyButton"), Qt::LeftButton);
        QVERIFY(!bad.applied);
        QVERIFY2(messages.texts().value(0).startsWith("\"31/02/2005\" is not a date."),
                 qPrintable(messages.texts().value(0)));
    }

    // Changing one value writes that value only: the others keep their stored bytes, full
    // precision.
    void changeOfOpenOnlyKeepsTheOtherBytes()
    {
        const QString dir = m_home->file("precise");
        addSecurity(dir, "ABC",
                    {{QDate(2024, 1, 2), 2.91, 2.935, 2.8850001, 2.92345678, 12345678}});
        const QString file = QDir(dir).filePath("F1.DAT");
        const QByteArray before = folderBytes(dir).value("F1.DAT");
        DatasheetWindow w(dir, "Name of ABC", "ABC");
        w.show();
        QVERIFY(w.load());
        QCOMPARE(shownRow(w.model(), 0).last(), QStringLiteral("12345678"));
        QString shownHigh;
        m_change = [&](ChangeRecordDialog& c) {
            shownHigh = child<QLineEdit>(&c, "highEdit")->text();
            child<QLineEdit>(&c, "openEdit")->setText("2.9");
            c.apply();
            return c.applied ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QCOMPARE(shownHigh, QStringLiteral("2.935"));
        const QByteArray after = folderBytes(dir).value("F1.DAT");
        QCOMPARE(after.size(), before.size());
        const int row = 28; // the first record, after the header record; 7 fields of 4 bytes
        QVERIFY(after.mid(row + 4, 4) != before.mid(row + 4, 4)); // open
        QCOMPARE(after.mid(row + 8), before.mid(row + 8)); // high, low, close, volume, interest
        QCOMPARE(stored(dir, "ABC").first().open, 2.9);
    }

    // Intraday files: a Time column, the periodicity letter, and writes on exactly the selected
    // bar.
    void intradayBarsAreWrittenOneByOne()
    {
        MessageRecorder messages;
        const QString dir = m_home->file("intraday");
        addIntradaySecurity(dir, "FIB30",
                            {{20030102, 91600, 10, 12, 9, 11, 100},
                             {20030102, 91700, 11, 13, 10, 12, 200},
                             {20030102, 91800, 12, 14, 11, 13, 300},
                             {20030103, 91600, 13, 15, 12, 14, 400}});
        auto dump = [&] { return storedRecords(dir, "FIB30"); };
        DatasheetWindow w(dir, "Name of FIB30", "FIB30");
        w.show();
        QVERIFY(w.load());
        QCOMPARE(child<QLineEdit>(&w, "periodicityEdit")->text(), QStringLiteral("I"));
        QCOMPARE(w.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Time"));
        QCOMPARE(shownRow(w.model(), 1).mid(0, 3), QStringList({"1/2/2003", "09:17", "11.00"}));
        auto* table = child<QTableView>(&w, "recordList");

        // Change the second bar of the day: only that line of the store changes.
        QStringList before = dump();
        table->selectRow(1);
        m_change = [](ChangeRecordDialog& c) {
            child<QLineEdit>(&c, "closeEdit")->setText("12.5");
            c.apply();
            return c.applied ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QStringList after = dump();
        QCOMPARE(after.size(), before.size());
        before[1] = "20030102 91700 11 13 10 12.5 200";
        QCOMPARE(after, before);
        QCOMPARE(shownRow(w.model(), 1)[5], QStringLiteral("12.5"));

        // Delete the third bar: one record goes, the table shows what the store holds.
        table->selectRow(2);
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().first(),
                 QStringLiteral("Are you sure to delete date : 1/2/2003 09:18"));
        before.removeAt(2);
        QCOMPARE(dump(), before);
        QCOMPARE(w.model()->rowCount(), 3);
        QCOMPARE(shownRow(w.model(), 2).mid(0, 2), QStringList({"1/3/2003", "09:16"}));

        // Insert a bar with its time; the same date and time again is refused.
        m_change = [](ChangeRecordDialog& c) {
            child<DateBox>(&c, "recordDatePicker")->setText("1/2/2003");
            child<QLineEdit>(&c, "timeEdit")->setText("9:30");
            for (const char* box : {"openEdit", "highEdit", "lowEdit", "closeEdit", "volumeEdit"})
                child<QLineEdit>(&c, box)->setText("20");
            c.apply();
            return c.applied ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QTest::mouseClick(child<QPushButton>(&w, "insertButton"), Qt::LeftButton);
        QCOMPARE(dump().value(2), QStringLiteral("20030102 93000 20 20 20 20 20"));
        QCOMPARE(dump().size(), 4);
        QTest::mouseClick(child<QPushButton>(&w, "insertButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Date Already Exist."));
        QCOMPARE(w.model()->rowCount(), 4);
    }

    // A folder another writer holds: the write is refused with the store's reason, nothing changes.
    void busyFolderIsReported()
    {
        MessageRecorder messages;
        DatasheetWindow w(m_dir, "Name of IBM", "IBM");
        w.show();
        QVERIFY(w.load());
        ms::setLockWait(std::chrono::milliseconds(0));
        ms::MetaStockWriter other;
        other.OpenFolder(m_dir.toStdString());
        m_change = [](ChangeRecordDialog& c) {
            child<QLineEdit>(&c, "openEdit")->setText("12.25");
            c.apply();
            return c.applied ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        other.CloseFolder();
        ms::setLockWait(std::chrono::seconds(5));
        QCOMPARE(messages.shown().size(), 3); // change refused; delete asked, then refused
        QVERIFY2(messages.texts()[0].contains("in use by another Tarnwick"),
                 qPrintable(messages.texts()[0]));
        QVERIFY(messages.texts()[2].contains("in use by another Tarnwick"));
        QCOMPARE(stored(m_dir, "IBM").size(), 3);
        QCOMPARE(stored(m_dir, "IBM").last().open, 12.0);
    }

    // Messages are shown with the folder closed again: no writer holds it while the user reads.
    void noFolderHeldDuringMessages()
    {
        ms::setLockWait(std::chrono::milliseconds(0));
        QStringList held, shown;
        setMessageBoxHandler([&](const MessageRequest& r) {
            shown << r.text;
            try {
                ms::MetaStockWriter w;
                w.OpenFolder(m_dir.toStdString());
                w.CloseFolder();
            } catch (const ms::StoreError&) {
                held << r.text;
            }
            return r.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
        DatasheetWindow w(m_dir, "Name of IBM", "IBM");
        w.show();
        QVERIFY(w.load());
        m_change = [](ChangeRecordDialog& c) {
            c.applied = true;
            c.date = QDate(2024, 1, 4); // stored already
            c.open = c.high = c.low = c.close = c.volume = 1;
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(&w, "insertButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        NewSecurityDialog create;
        child<QLineEdit>(&create, "folderEdit")->setText(m_dir);
        child<QLineEdit>(&create, "nameEdit")->setText("again");
        child<QLineEdit>(&create, "symbolEdit")->setText("IBM");
        QTest::mouseClick(child<QPushButton>(&create, "createButton"), Qt::LeftButton);
        setMessageBoxHandler({});
        ms::setLockWait(std::chrono::seconds(5));
        QCOMPARE(shown,
                 QStringList({"Date Already Exist.", "Are you sure to delete date : 1/8/2024",
                              "Record Deleted.", "Already Exists."}));
        QVERIFY2(held.isEmpty(), qPrintable(held.join(" | ")));
    }

    // Each control's name says the role the user sees it in: its caption, placeholder, tip or
    // title, and the box beside its label.
    void controlsAreNamedForTheirRole_data()
    {
        // Per window: control, what it shows, the box it labels (beside it; its buddy if any).
        QTest::addColumn<QList<QStringList>>("controls");
        QTest::newRow("ChangeRecordDialog")
            << QList<QStringList>{{"recordDatePicker", "Date", ""}, {"timeEdit", "Time", ""},
                                  {"openEdit", "Open", ""},         {"highEdit", "High", ""},
                                  {"lowEdit", "Low", ""},           {"closeEdit", "Close", ""},
                                  {"volumeEdit", "Volume", ""},     {"applyButton", "&Apply", ""},
                                  {"closeButton", "&Close", ""}};
        QTest::newRow("OpenSecurityDialog")
            << QList<QStringList>{{"folderLabel", "Directory", "folderEdit"},
                                  {"browseButton", "Browse For Folder", ""},
                                  {"securityLabel", "Security", "securityEdit"},
                                  {"securitiesGroup", "Available Securities", ""},
                                  {"openButton", "&Open", ""},
                                  {"cancelButton", "&Cancel", ""}};
        QTest::newRow("DatasheetWindow")
            << QList<QStringList>{{"folderLabel", "Folder", "folderEdit"},
                                  {"securityLabel", "Security", "securityEdit"},
                                  {"symbolLabel", "Symbol", "symbolEdit"},
                                  {"firstDateLabel", "First Date", "firstDateEdit"},
                                  {"lastDateLabel", "Last Date", "lastDateEdit"},
                                  {"periodicityLabel", "Periodicity", "periodicityEdit"},
                                  {"insertButton", "Insert", ""},
                                  {"changeButton", "Change", ""},
                                  {"deleteButton", "Delete", ""},
                                  {"intradayChartButton", "Show Intraday Chart", ""},
                                  {"closeButton", "Close", ""}};
    }
    void controlsAreNamedForTheirRole()
    {
        QFETCH(QList<QStringList>, controls);
        const QString window = QString::fromLatin1(QTest::currentDataTag());
        std::unique_ptr<QWidget> w;
        if (window == u"ChangeRecordDialog")
            w = std::make_unique<ChangeRecordDialog>();
        else if (window == u"OpenSecurityDialog")
            w = std::make_unique<OpenSecurityDialog>(OpenSecurityDialog::Opener());
        else
            w = std::make_unique<DatasheetWindow>(m_dir, "Name of IBM", "IBM");
        QCOMPARE(w->objectName(), window);
        QCOMPARE(controlNames(w.get()).misnamed, QStringList());
        QCOMPARE(controlLayoutProblem(w.get(), controls), QString());
    }

    void openSecurityWindow()
    {
        MessageRecorder messages;
        QStringList captions; // what the window told of: "name|folder|listed name"
        QStringList opened;
        auto opener = [&](const QString& folder, const QString& name, const QString& symbol,
                          bool chart) {
            opened << QStringList{folder, name, symbol, chart ? "chart" : "sheet"}.join('|');
        };
        const auto tell = [&](OpenSecurityDialog& d) {
            connect(&d, &OpenSecurityDialog::securityOpened, this,
                    [&](const QString& name, const QString& folder, const QString& listed) {
                        captions << QStringList{name, folder, listed}.join('|');
                    });
        };
        QString lastFolder;
        {
            OpenSecurityDialog w(opener, "  " + m_dir + " ");
            tell(w);
            QCOMPARE(w.windowTitle(), QStringLiteral("Open Security"));
            auto* list = child<QTreeWidget>(&w, "securityList");
            QCOMPARE(list->topLevelItemCount(), 2);
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("IBM"));
            QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("F1.DAT"));
            QCOMPARE(list->topLevelItem(0)->text(3), formatLocaleDate(20240108));
            QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("N/A"));
            QCOMPARE(child<QLineEdit>(&w, "securityEdit")->text(),
                     QStringLiteral("Name of IBM")); // the first row

            // Enter in the Directory box lists another folder; a failure is reported.
            child<QLineEdit>(&w, "folderEdit")->setText(m_home->file("nowhere"));
            QTest::keyClick(child<QLineEdit>(&w, "folderEdit"), Qt::Key_Return);
            QCOMPARE(messages.shown().size(), 1);
            QCOMPARE(list->topLevelItemCount(), 2); // kept
            // The name kept from the previous folder is not in this one: nothing opens, no recent
            // entry.
            QTest::mouseClick(child<QPushButton>(&w, "openButton"), Qt::LeftButton);
            QCOMPARE(messages.shown().size(), 2);
            QVERIFY(opened.isEmpty());
            QVERIFY(captions.isEmpty());

            child<QLineEdit>(&w, "folderEdit")->setText(m_dir);
            QTest::keyClick(child<QLineEdit>(&w, "folderEdit"), Qt::Key_Return);
            QTest::mouseClick(child<QPushButton>(&w, "openButton"), Qt::LeftButton);
            QCOMPARE(opened, QStringList{m_dir + "|Name of IBM|IBM|sheet"});
            QCOMPARE(captions, QStringList{"Name of IBM|" + m_dir + "|Name of IBM"});
            QCOMPARE(w.openedFolder(), m_dir);
            lastFolder = w.dataFolder();
        }
        QCOMPARE(lastFolder, m_dir);
        {
            OpenSecurityDialog again(opener, lastFolder);
            tell(again);
            QTest::mouseClick(child<QPushButton>(&again, "openButton"), Qt::LeftButton);
            QCOMPARE(captions.size(), 2); // told again: the main window lists a name once
            QCOMPARE(opened.size(), 2);
        }
        {
            OpenSecurityDialog empty(opener, m_home->file("nothing-here"));
            QCOMPARE(child<QTreeWidget>(&empty, "securityList")->topLevelItemCount(), 0);
            QTest::mouseClick(child<QPushButton>(&empty, "openButton"), Qt::LeftButton);
            QCOMPARE(messages.texts().last(), QStringLiteral("No Security Selected."));
            QVERIFY(empty.openedFolder().isEmpty());
        }
    }

    // Listing another folder takes its first security into the Security box, or empties it.
    void openWindowFollowsTheFolder()
    {
        const QString other = m_home->file("other");
        addSecurity(other, "OTH", {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        QDir().mkpath(m_home->file("empty-folder"));
        QStringList opened;
        OpenSecurityDialog w(
            [&](const QString&, const QString& name, const QString&, bool) { opened << name; },
            m_dir);
        QCOMPARE(child<QLineEdit>(&w, "securityEdit")->text(), QStringLiteral("Name of IBM"));
        child<QLineEdit>(&w, "folderEdit")->setText(other);
        QTest::keyClick(child<QLineEdit>(&w, "folderEdit"), Qt::Key_Return);
        QCOMPARE(child<QLineEdit>(&w, "securityEdit")->text(), QStringLiteral("Name of OTH"));
        child<QLineEdit>(&w, "folderEdit")->setText(m_home->file("empty-folder"));
        QTest::keyClick(child<QLineEdit>(&w, "folderEdit"), Qt::Key_Return);
        QCOMPARE(child<QLineEdit>(&w, "securityEdit")->text(), QString());
        child<QLineEdit>(&w, "folderEdit")->setText(other);
        QTest::keyClick(child<QLineEdit>(&w, "folderEdit"), Qt::Key_Return);
        QTest::mouseClick(child<QPushButton>(&w, "openButton"), Qt::LeftButton);
        QCOMPARE(opened, QStringList{"Name of OTH"});
    }

    // File > Open through the main window: the opened security enters the recent menu once,
    // and the next Open window lists the folder the last one closed with.
    void openingFromTheMainWindow()
    {
        MainWindow main;
        QStringList listedFirst;
        setModalHandler([&](QDialog& d) {
            auto* open = qobject_cast<OpenSecurityDialog*>(&d);
            if (!open)
                return int(QDialog::Rejected);
            auto* folder = child<QLineEdit>(open, "folderEdit");
            listedFirst << folder->text();
            folder->setText(m_dir);
            QTest::keyClick(folder, Qt::Key_Return);
            QTest::mouseClick(child<QPushButton>(open, "openButton"), Qt::LeftButton);
            return open->result();
        });
        main.findChild<QAction*>("openAction")->trigger();
        main.findChild<QAction*>("openAction")->trigger();
        setModalHandler({});
        QStringList captions;
        for (QAction* a : main.findChildren<QAction*>("recentAction"))
            captions << a->text();
        QCOMPARE(captions, QStringList{"&1 Name of IBM"});
        QCOMPARE(listedFirst, QStringList({AppPaths::installDir(), m_dir}));
        QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
    }

    // The main window's recent entries and copy command on real datasheets.
    void recentEntriesAndCopy()
    {
        MessageRecorder messages;
        MainWindow main;
        main.show();
        main.addRecentOpened("Name of IBM", "  " + m_dir + "  ", "Name of IBM");
        main.addRecentOpened("Vanished", m_dir, "Vanished");
        main.addRecentOpened("Name of IBM", m_dir, "Name of IBM"); // listed once
        QList<QAction*> recent;
        for (QAction* a : main.findChildren<QAction*>("recentAction"))
            recent << a;
        QCOMPARE(recent.size(), 2);
        recent[1]->trigger();
        QCOMPARE(messages.texts(), QStringList{"This security does not exist."});
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());

        recent[0]->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QMdiSubWindow* sub = main.mdiArea()->subWindowList().first();
        QCOMPARE(sub->windowTitle(), QStringLiteral("Open View"));
        auto* table = child<QTableView>(sub, "recordList");
        QCOMPARE(table->model()->rowCount(), 3);
        main.mdiArea()->setActiveSubWindow(sub);
        table->clearSelection();
        table->selectionModel()->select(table->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(table->model()->index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        main.rowCopy();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("1/2/2024,10.50,11.00,10.00,10.75,1500\r\n1/8/"
                                "2024,12.00,13.00,11.50,12.50,3500\r\n"));
    }
};

QTEST_MAIN(TestViewerWindows)
#include "tst_viewerwindows.moc"
