// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "lookup/SymbolLookupDialog.h"
#include "securities/AdjustSecurityDialog.h"
#include "securities/CreateFromListDialog.h"
#include "securities/CreateMultipleDialog.h"
#include "securities/DeleteDataDialog.h"
#include "securities/FolderBrowser.h"
#include "securities/NewSecurityDialog.h"
#include "securities/SecurityFinder.h"
#include "securities/SecurityFinderDialog.h"
#include "store/FileIo.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "support/ControlNames.h"
#include "support/Controls.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/DateBox.h"
#include "ui/FolderDialog.h"
#include "ui/ModalDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

struct Listed
{
    QString symbol, name;
    int periodicity;
    qint32 first, last;
    int records;
};

QList<Listed> listFolder(const QString& dir)
{
    QList<Listed> out;
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    while (r.MoreSecurities() > 0) {
        r.NextSecurity();
        ms::MetaStockReader records;
        records.OpenDirectory(dir.toStdString());
        records.OpenSecurityByFileName(r.SecurityFileName());
        out.append({QString::fromStdString(r.SecuritySymbol()),
                    QString::fromStdString(r.SecurityName()), r.SecurityPeriodicity(),
                    r.SecurityFirstDate(), r.SecurityLastDate(), records.RecordCount()});
    }
    return out;
}

} // namespace

class TestSecuritiesWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    // What the create window told of: "name|folder" per security.
    QStringList m_created;
    // What the scripted lookup delivers next: single selection, or the multi lists.
    QString m_pickName, m_pickSymbol;
    QStringList m_pickNames, m_pickSymbols;
    int m_lookups = 0;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        SymbolDatabase::create(m_home->file("symbols.mdb"), "806PLOVER270", {});
        Clock::setTodayForTests(QDate(2024, 3, 15));
        m_created.clear();
        m_pickName.clear();
        m_pickNames.clear();
        m_lookups = 0;
        setModalHandler([this](QDialog& d) {
            auto* lookup = qobject_cast<SymbolLookupDialog*>(&d);
            if (!lookup)
                return int(QDialog::Rejected);
            ++m_lookups;
            if (lookup->multiSelect()) {
                QList<SymbolLookupDialog::Pick> picks;
                for (qsizetype i = 0; i < m_pickNames.size(); ++i)
                    picks.append({m_pickNames[i], m_pickSymbols.value(i)});
                lookup->setSelection(picks);
            } else {
                lookup->selectedName = m_pickName;
                lookup->selectedSymbol = m_pickSymbol;
            }
            return int(QDialog::Accepted);
        });
    }
    void cleanup()
    {
        setModalHandler({});
        setFolderDialogHandler({});
        Clock::setTodayForTests({});
        m_home.reset();
    }

    void createSecurity()
    {
        MessageRecorder messages;
        const QString folder = m_home->file("new/us");
        NewSecurityDialog w;
        connect(&w, &NewSecurityDialog::securityCreated, this,
                [this](const QString& name, const QString& folder) {
                    m_created << name + '|' + folder;
                });
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Create New Security"));
        QCOMPARE(child<QLineEdit>(&w, "folderEdit")->text(), AppPaths::installDir());
        QCOMPARE(child<DateBox>(&w, "firstDatePicker")->date(), QDate(2024, 3, 15));
        auto* periodicity = child<QComboBox>(&w, "periodicityCombo");
        QCOMPARE(periodicity->currentText(), QStringLiteral("Daily"));
        QCOMPARE(periodicity->count(), 3);

        child<QLineEdit>(&w, "folderEdit")->setText("  " + folder + "  ");
        child<QLineEdit>(&w, "nameEdit")->setText("   ");
        QTest::keyClicks(child<QLineEdit>(&w, "symbolEdit"), "ibm");
        QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(), QStringLiteral("IBM"));
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"All Fields Are Neccessary."});

        // The folder question: No creates nothing and keeps the boxes.
        child<QLineEdit>(&w, "nameEdit")->setText("International Business Machines");
        messages.answerNext(MsgResult::No);
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(),
                 QStringLiteral("Directory Not Found.\nDo You Want Create It?"));
        QCOMPARE(messages.shown().last().buttons, MsgButtons::YesNo);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(child<QLineEdit>(&w, "nameEdit")->text(),
                 QStringLiteral("International Business Machines"));

        // Yes: the folder and the empty security with its first date, Enter in the symbol box.
        child<DateBox>(&w, "firstDatePicker")->setDate(QDate(2020, 6, 1));
        periodicity->setCurrentIndex(1);
        QTest::keyClick(child<QLineEdit>(&w, "symbolEdit"), Qt::Key_Return);
        QList<Listed> listed = listFolder(folder);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].symbol, QStringLiteral("IBM"));
        QCOMPARE(listed[0].name, QStringLiteral("International Business Machines"));
        QCOMPARE(listed[0].periodicity, 2);
        QCOMPARE(listed[0].first, 20200601);
        QCOMPARE(listed[0].records, 0);
        QCOMPARE(m_created, QStringList{"International Business Machines|" + folder});
        QVERIFY(child<QLineEdit>(&w, "nameEdit")->text().isEmpty());
        QVERIFY(child<QLineEdit>(&w, "symbolEdit")->text().isEmpty());

        // The same symbol again: "Already Exists.", nothing created, no recent entry.
        child<QLineEdit>(&w, "nameEdit")->setText("Other name");
        child<QLineEdit>(&w, "symbolEdit")->setText("IBM");
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Already Exists."));
        QCOMPARE(listFolder(folder).size(), 1);
        QCOMPARE(m_created.size(), 1);
        QVERIFY(child<QLineEdit>(&w, "nameEdit")->text().isEmpty());

        // OK creates and closes; the folder is remembered.
        child<QLineEdit>(&w, "nameEdit")->setText("Apple");
        child<QLineEdit>(&w, "symbolEdit")->setText("AAPL");
        QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(listFolder(folder).size(), 2);
        QCOMPARE(w.dataFolder(), folder);
        NewSecurityDialog next(w.dataFolder());
        QCOMPARE(child<QLineEdit>(&next, "folderEdit")->text(), folder);
    }

    void lookupHandOverAndBrowse()
    {
        NewSecurityDialog w;
        child<QLineEdit>(&w, "nameEdit")->setText("kept");
        QTest::mouseClick(child<QPushButton>(&w, "symbolLookupButton"),
                          Qt::LeftButton); // nothing chosen
        QCOMPARE(child<QLineEdit>(&w, "nameEdit")->text(), QStringLiteral("kept"));
        m_pickName = "  Infosys  ";
        m_pickSymbol = " infy.ns ";
        QTest::mouseClick(child<QPushButton>(&w, "symbolLookupButton"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&w, "nameEdit")->text(), QStringLiteral("Infosys"));
        QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(),
                 QStringLiteral("infy.ns")); // as delivered

        // A cancelled chooser keeps the folder.
        QStringList asked;
        setFolderDialogHandler([&](QWidget*, const QString& title) {
            asked << title;
            return QString();
        });
        const QString folder = child<QLineEdit>(&w, "folderEdit")->text();
        QTest::mouseClick(child<QPushButton>(&w, "browseButton"), Qt::LeftButton);
        QCOMPARE(asked, QStringList{"Select a directory that contains MetaStock files!"});
        QCOMPARE(child<QLineEdit>(&w, "folderEdit")->text(), folder);
        // Enter in the Name box goes on to the Symbol box; it neither browses nor creates.
        MessageRecorder messages;
        w.show();
        QTest::keyClick(child<QLineEdit>(&w, "nameEdit"), Qt::Key_Return);
        QCOMPARE(asked.size(), 1);
        QVERIFY(messages.shown().isEmpty());
        QTest::mouseClick(child<QPushButton>(&w, "closeButton"), Qt::LeftButton);
        QCOMPARE(w.dataFolder(), folder);
    }

    // A folder the store cannot write: the store's reason is shown and the boxes keep their text.
    void createIntoUnwritableFolderSaysSo()
    {
        MessageRecorder messages;
        const QString folder = m_home->file("locked");
        addSecurity(folder, "IBM", {});
        ms::setWriteFaultHook([](const std::filesystem::path&, std::size_t) { return false; });
        NewSecurityDialog w;
        child<QLineEdit>(&w, "folderEdit")->setText(folder);
        child<QLineEdit>(&w, "nameEdit")->setText("Apple");
        child<QLineEdit>(&w, "symbolEdit")->setText("AAPL");
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        ms::setWriteFaultHook(nullptr);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Exclamation);
        QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(), QStringLiteral("AAPL"));
        QCOMPARE(listFolder(folder).size(), 1);

        // A folder that cannot be made: the reason is shown, not a false success.
        QFile plain(m_home->file("a-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        child<QLineEdit>(&w, "folderEdit")->setText(m_home->file("a-file/sub"));
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().at(1),
                 QStringLiteral("Directory Not Found.\nDo You Want Create It?"));
        QVERIFY2(messages.texts().at(2).contains("cannot create folder"),
                 qPrintable(messages.texts().at(2)));
        QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(), QStringLiteral("AAPL"));
    }

    // A list of symbols: those the symbol data names are created at once, those already in
    // the folder skipped, the unknown named; an unreadable list creates nothing.
    void createFromList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("outcome");
        QTest::addColumn<QStringList>("created");
        QTest::newRow("two known, one there, one unknown")
            << QByteArray("# mine\nAAPL\nmsft\nIBM\nNOPEXX\n")
            << QStringList{"2 created, 1 already in the folder, 1 not found.",
                           "Not found, not created: NOPEXX"}
            << QStringList{"AAPL", "MSFT"};
        QTest::newRow("a CSV with a Symbol column")
            << QByteArray("Name,Symbol\nMy Apple,AAPL\n")
            << QStringList{"1 created, 0 already in the folder, 0 not found."}
            << QStringList{"AAPL"};
        QTest::newRow("two words on a line, no header")
            << QByteArray("AAPL\nMSFT Microsoft\n")
            << QStringList{"The list cannot be read, nothing was created: line 2: 'MSFT "
                           "Microsoft' is not one symbol (a CSV needs a header with a Symbol "
                           "column)"}
            << QStringList{};
    }
    void createFromList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, outcome);
        QFETCH(QStringList, created);
        QFile::remove(AppPaths::symbolDatabasePath());
        SymbolDatabase::create(
            AppPaths::symbolDatabasePath(), "806PLOVER270",
            {{"Apple Inc.", "AAPL", "NASDAQ"}, {"Microsoft Corporation", "MSFT", "NASDAQ"}});
        const QString folder = m_home->file("listed");
        addSecurity(folder, "IBM", {});
        QFile file(m_home->file("list.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        CreateFromListDialog w(folder);
        QCOMPARE(child<QLineEdit>(&w, "folderEdit")->text(), folder);
        child<QLineEdit>(&w, "listEdit")->setText(file.fileName());
        child<QCheckBox>(&w, "onlineCheck")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        const QStringList lines =
            child<QPlainTextEdit>(&w, "outcomeEdit")->toPlainText().split(u'\n');
        QCOMPARE(lines.mid(0, outcome.size()), outcome);
        // Offline: no service was asked, so none has a note.
        QVERIFY2(!lines.join(u'\n').contains("Note:"), qPrintable(lines.join(u'\n')));
        ms::MetaStockWriter writer;
        writer.OpenFolder(folder.toStdString());
        for (const char* s : {"AAPL", "MSFT", "NOPEXX"})
            QCOMPARE(writer.SecurityExists(s), created.contains(s));
        writer.CloseFolder();
        if (!created.isEmpty())
            QVERIFY(lines.contains(QString(QTest::currentDataTag()).contains("CSV")
                                       ? QStringLiteral("AAPL\tcreated\tMy Apple")
                                       : QStringLiteral("AAPL\tcreated\tApple Inc.")));
    }

    void createMultiple()
    {
        MessageRecorder messages;
        const QString folder = m_home->file("india");
        addSecurity(folder, "TCS.NS", {});
        m_pickNames = {" Infosys ", "Tata Consultancy Services", "Wipro"};
        m_pickSymbols = {"INFY.NS", "TCS.NS", "WIPRO.NS"};
        CreateMultipleDialog w(folder);
        QCOMPARE(m_lookups, 1);
        QCOMPARE(w.windowTitle(), QStringLiteral("Create Multiple Securities"));
        auto* list = child<QTreeWidget>(&w, "securityList");
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Infosys"));
        QCOMPARE(child<QLineEdit>(&w, "folderEdit")->text(), folder);

        // A name already listed is not added again; one that differs in case is.
        m_pickNames = {"Wipro", "WIPRO", "HDFC Bank"};
        m_pickSymbols = {"WIPRO.BO", "WIPRO.X", "HDFCBANK.NS"};
        QTest::mouseClick(child<QPushButton>(&w, "symbolLookupButton"), Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 5);
        QVERIFY(w.checkDup("  HDFC Bank "));
        QVERIFY(!w.checkDup("hdfc bank"));

        child<DateBox>(&w, "firstDatePicker")->setDate(QDate(2010, 1, 4));
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(),
                 QStringList({"Security Tata Consultancy Services Already Exists.",
                              "Securities are created."}));
        QCOMPARE(messages.shown().last().title, QStringLiteral("The Tarnwick"));
        const QList<Listed> listed = listFolder(folder);
        QCOMPARE(listed.size(), 5);
        for (const Listed& l : listed) {
            QCOMPARE(l.periodicity, 1);
            QCOMPARE(l.records, 0);
            if (l.symbol != "TCS.NS")
                QCOMPARE(l.first, 20100104);
        }
        QCOMPARE(list->topLevelItemCount(), 5); // the list stays
    }

    void adjustSecurity()
    {
        MessageRecorder messages;
        const QString folder = m_home->file("adjust");
        addSecurity(folder, "IBM", {{QDate(2024, 1, 2), 1, 2, 0.5, 1.5, 10}});
        addSecurity(folder, "AAPL", {});
        AdjustSecurityDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Adjust Security"));
        w.browser()->setFolder(folder);
        auto* list = child<QListWidget>(&w, "securityList");
        QCOMPARE(list->count(), 2);
        QVERIFY(child<QPushButton>(&w, "changeButton")->isEnabled());
        w.pick(list->item(0)->text());
        QCOMPARE(child<QLineEdit>(&w, "nameEdit")->text(), QStringLiteral("Name of IBM"));
        QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(), QStringLiteral("IBM"));
        QCOMPARE(child<DateBox>(&w, "firstDatePicker")->date(), QDate(2024, 1, 2));

        // A new name, the symbol kept.
        child<QLineEdit>(&w, "nameEdit")->setText("International Business Machines");
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QCOMPARE(list->item(0)->text(), QStringLiteral("International Business Machines"));
        // A new symbol; a second change without a new pick no longer finds the old one.
        child<QLineEdit>(&w, "symbolEdit")->setText("IBM.X");
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QVERIFY(messages.shown().isEmpty());
        QTest::mouseClick(child<QPushButton>(&w, "changeButton"), Qt::LeftButton);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.texts().first().contains("IBM"));

        // Delete Security asks (default No), then takes the symbol box as it stands.
        child<QLineEdit>(&w, "nameEdit")->setText("Name of AAPL");
        child<QLineEdit>(&w, "symbolEdit")->setText("AAPL");
        messages.answerNext(MsgResult::No);
        QTest::mouseClick(child<QPushButton>(&w, "deleteSecurityButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(),
                 QStringLiteral("Delete AAPL (Name of AAPL) and all its records?"));
        QVERIFY(messages.shown().last().defaultNo);
        QCOMPARE(list->count(), 2);
        QTest::mouseClick(child<QPushButton>(&w, "deleteSecurityButton"), Qt::LeftButton);
        QCOMPARE(list->count(), 1);
        const QList<Listed> left = listFolder(folder);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].symbol, QStringLiteral("IBM.X"));

        w.browser()->setFolder(m_home->path()); // no securities here
        QCOMPARE(list->count(), 0);
        QVERIFY(!child<QPushButton>(&w, "changeButton")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "deleteSecurityButton")->isEnabled());
    }

    void deleteData()
    {
        const QString folder = m_home->file("old");
        QList<FakeQuoteService::DailyRow> rows;
        for (int d = 1; d <= 9; ++d)
            rows.append({QDate(2024, 1, d), 1, 2, 0.5, 1.5, 10});
        addSecurity(folder, "IBM", rows);
        DeleteDataDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Delete Data"));
        w.browser()->setFolder(folder);
        auto* list = child<QListWidget>(&w, "securityList");
        QCOMPARE(list->count(), 1);
        QVERIFY(child<QPushButton>(&w, "deleteButton")->isEnabled());
        w.pick(list->item(0)->text());
        QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(), QStringLiteral("IBM"));
        QCOMPARE(child<DateBox>(&w, "deleteDatePicker")->date(),
                 QDate(2024, 1, 9)); // the last date

        child<DateBox>(&w, "deleteDatePicker")->setDate(QDate(2024, 1, 3));
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(listFolder(folder)[0].records, 7); // the 3rd to the 9th: the day itself stays
        QCOMPARE(listFolder(folder)[0].first, 20240103);

        child<QRadioButton>(&w, "deleteAfterButton")->setChecked(true);
        child<DateBox>(&w, "deleteDatePicker")->setDate(QDate(2024, 1, 7));
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(listFolder(folder)[0].records, 5); // the 3rd to the 7th
        QCOMPARE(listFolder(folder)[0].last, 20240107);

        // Deleting every record asks first; No keeps them.
        MessageRecorder messages;
        messages.answerNext(MsgResult::No);
        child<DateBox>(&w, "deleteDatePicker")->setDate(QDate(2024, 1, 2));
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"),
                          Qt::LeftButton); // after the 2nd: all
        QCOMPARE(messages.texts(),
                 QStringList{"This deletes every record of Name of IBM. Delete them all?"});
        QCOMPARE(messages.shown().last().buttons, MsgButtons::YesNo);
        QCOMPARE(listFolder(folder)[0].records, 5);
        child<QRadioButton>(&w, "deleteBeforeButton")->setChecked(true);
        child<DateBox>(&w, "deleteDatePicker")->setDate(QDate(2024, 1, 6));
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"),
                          Qt::LeftButton); // not all: no question
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(listFolder(folder)[0].records, 2); // the 6th and the 7th
        messages.answerNext(MsgResult::Yes);
        child<DateBox>(&w, "deleteDatePicker")->setDate(QDate(2024, 1, 8)); // before the 8th: all
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(listFolder(folder)[0].records, 0);

        child<QLineEdit>(&w, "nameEdit")->setText("Nobody");
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"),
                          Qt::LeftButton); // silently nothing
        QCOMPARE(messages.shown().size(), 2);
    }

    // The first date typed is the first date stored; an unreadable one creates nothing.
    void createTakesTheTypedFirstDate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("first"); // 0: refused
        QTest::newRow("en_GB") << "en_GB"
                               << "01/01/2020" << 20200101;
        QTest::newRow("en_GB no zeros") << "en_GB"
                                        << "1/1/20" << 20200101;
        QTest::newRow("en_US") << "en_US"
                               << "1/5/2005" << 20050105;
        QTest::newRow("C month name") << "C"
                                      << "05 Jan 2005" << 20050105;
        QTest::newRow("unreadable") << "en_GB"
                                    << "13/13/2005" << 0;
    }
    void createTakesTheTypedFirstDate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(int, first);
        MessageRecorder messages;
        QLocale::setDefault(QLocale(locale));
        const QString folder = m_home->file("typed-first");
        addSecurity(folder, "OLD", {});
        NewSecurityDialog w;
        child<QLineEdit>(&w, "folderEdit")->setText(folder);
        child<QLineEdit>(&w, "nameEdit")->setText("New one");
        child<QLineEdit>(&w, "symbolEdit")->setText("NEW");
        child<DateBox>(&w, "firstDatePicker")->setText(typed);
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QList<Listed> listed = listFolder(folder);
        if (!first) {
            QCOMPARE(listed.size(), 1);
            QCOMPARE(messages.shown().size(), 1);
            QVERIFY(messages.texts().first().startsWith("\"13/13/2005\" is not a date."));
            QCOMPARE(child<QLineEdit>(&w, "symbolEdit")->text(),
                     QStringLiteral("NEW")); // kept for another try
            return;
        }
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[1].first, first);
    }

    // What is typed in the date box is the date used; an unreadable text deletes nothing.
    void deleteDataTakesTheTypedDate()
    {
        MessageRecorder messages;
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        const QString folder = m_home->file("typed");
        QList<FakeQuoteService::DailyRow> rows;
        for (int d = 1; d <= 20; ++d)
            rows.append({QDate(2005, 1, d), 1, 2, 0.5, 1.5, 10});
        addSecurity(folder, "IBM", rows);
        DeleteDataDialog w;
        w.browser()->setFolder(folder);
        w.pick(child<QListWidget>(&w, "securityList")->item(0)->text());
        child<DateBox>(&w, "deleteDatePicker")->setText("0501/2005");
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.texts().first().startsWith("\"0501/2005\" is not a date."));
        QCOMPARE(listFolder(folder)[0].records, 20);
        child<DateBox>(&w, "deleteDatePicker")->setText("05/01/2005");
        QTest::mouseClick(child<QPushButton>(&w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(listFolder(folder)[0].first, 20050105); // exactly the 1st to the 4th are gone
        QCOMPARE(listFolder(folder)[0].records, 16);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void finderPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("exact") << "IBM"
                               << "IBM" << true;
        QTest::newRow("case") << "ibm"
                              << "IBM" << true;
        QTest::newRow("prefix") << "INF*"
                                << "INFY.NS" << true;
        QTest::newRow("inside") << "*BANK*"
                                << "HDFC Bank Ltd" << true;
        QTest::newRow("suffix") << "*.NS"
                                << "TCS.NS" << true;
        QTest::newRow("not a prefix") << "INF*"
                                      << "XINFY" << false;
        QTest::newRow("dot is plain") << "TCS.NS"
                                      << "TCSXNS" << false;
        QTest::newRow("empty fits all") << ""
                                        << "anything" << true;
    }
    void finderPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, fits);
        QCOMPARE(SecurityFinder::matches(pattern, text), fits);
    }

    // A tree with nested data folders, a folder that is no data folder and a link back up.
    void finderWalksTheTree()
    {
        MessageRecorder messages;
        const QString top = m_home->file("tree");
        addSecurity(top + "/us", "IBM", {});
        addSecurity(top + "/us/more", "INFY", {});
        addSecurity(top + "/india", "INFY.NS", {});
        QDir().mkpath(top + "/empty");
        QVERIFY(QFile::link(top, top + "/us/loop"));
        QDir().mkpath(top + "/locked");
        QFile::setPermissions(top + "/locked", QFileDevice::Permissions());

        SecurityFinderDialog w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Security Finder"));
        auto* list = child<QTreeWidget>(&w, "resultList");
        QTest::mouseClick(child<QPushButton>(&w, "searchButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"Search Folder Not Provide."});

        QTest::keyClicks(child<QLineEdit>(&w, "patternEdit"), "inf*");
        QCOMPARE(child<QLineEdit>(&w, "patternEdit")->text(), QStringLiteral("INF*"));
        child<QLineEdit>(&w, "folderEdit")->setText(top);
        QTest::mouseClick(child<QPushButton>(&w, "searchButton"), Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 0); // not in the top folder itself
        child<QCheckBox>(&w, "includeSubfoldersCheck")->setChecked(true);
        QTest::keyClick(child<QLineEdit>(&w, "patternEdit"), Qt::Key_Return);
        QStringList found;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            found << list->topLevelItem(i)->text(1) + "@" +
                         QFileInfo(list->topLevelItem(i)->text(2)).dir().dirName();
        found.sort();
        QCOMPARE(found,
                 QStringList({"INFY.NS@india", "INFY@more"})); // each once, the loop walked once
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(child<QLabel>(&w, "resultCountLabel")->text(),
                 QStringLiteral("Search Results : 2 found"));

        child<QLineEdit>(&w, "patternEdit")->setText("NOTHING");
        QTest::mouseClick(child<QPushButton>(&w, "searchButton"), Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(messages.shown().size(), 1); // no message for no match
        QCOMPARE(child<QLabel>(&w, "resultCountLabel")->text(),
                 QStringLiteral("Search Results : nothing found"));

        // A double click chooses the match for its datasheet.
        {
            SecurityFinderDialog pick;
            child<QLineEdit>(&pick, "patternEdit")->setText("INFY.NS");
            child<QLineEdit>(&pick, "folderEdit")->setText(top);
            child<QCheckBox>(&pick, "includeSubfoldersCheck")->setChecked(true);
            QTest::mouseClick(child<QPushButton>(&pick, "searchButton"), Qt::LeftButton);
            auto* rows = child<QTreeWidget>(&pick, "resultList");
            QCOMPARE(rows->topLevelItemCount(), 1);
            Q_EMIT rows->itemDoubleClicked(rows->topLevelItem(0), 0);
            QCOMPARE(pick.result(), int(QDialog::Accepted));
            QCOMPARE(pick.chosen().folder, top + "/india");
            QCOMPARE(pick.chosen().symbol, QStringLiteral("INFY.NS"));
        }

        QTest::mouseClick(child<QPushButton>(&w, "closeButton"), Qt::LeftButton);
        QCOMPARE(w.openedFolder(), top);
        SecurityFinderDialog next(w.openedFolder());
        QCOMPARE(child<QLineEdit>(&next, "folderEdit")->text(), top);
        QFile::setPermissions(top + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    }

    void createMultipleEdges()
    {
        MessageRecorder messages;
        CreateMultipleDialog w; // the lookup delivered nothing
        QCOMPARE(child<QTreeWidget>(&w, "securityList")->topLevelItemCount(), 0);
        child<QLineEdit>(&w, "folderEdit")->setText("  ");
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"Please give the Folder."});
        child<QLineEdit>(&w, "folderEdit")->setText(m_home->file("empty"));
        QTest::mouseClick(child<QPushButton>(&w, "createButton"), Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("Securities are created."));
        QVERIFY(listFolder(m_home->file("empty")).isEmpty());

        setFolderDialogHandler([](QWidget*, const QString&) { return QStringLiteral("/"); });
        QTest::mouseClick(child<QToolButton>(&w, "browseButton"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&w, "folderEdit")->text(), QStringLiteral("/"));
    }

    // Each control's name says the role the user sees it in: its caption, tip or title, and the
    // box beside its label.
    void controlsAreNamedForTheirRole_data()
    {
        // Per window: control, what it shows, the box it labels (beside it; its buddy if any).
        QTest::addColumn<QList<QStringList>>("controls");
        QTest::newRow("NewSecurityDialog")
            << QList<QStringList>{{"folderLabel", "Folder", "folderEdit"},
                                  {"browseButton", "&Browse", ""},
                                  {"nameLabel", "Name", "nameEdit"},
                                  {"symbolLabel", "Symbol", "symbolEdit"},
                                  {"symbolLookupButton", "&Symbol Lookup", ""},
                                  {"firstDateLabel", "First Date", "firstDatePicker"},
                                  {"periodicityLabel", "Periodicity", "periodicityCombo"},
                                  {"createButton", "Create", ""},
                                  {"okButton", "&OK", ""},
                                  {"closeButton", "&Close", ""}};
        QTest::newRow("CreateMultipleDialog")
            << QList<QStringList>{{"folderLabel", "Folder", "folderEdit"},
                                  {"browseButton", "Browse For Folder", ""},
                                  {"firstDateLabel", "First Date", "firstDatePicker"},
                                  {"symbolLookupButton", "Symbol Lookup", ""},
                                  {"createButton", "Create", ""},
                                  {"closeButton", "Close", ""}};
        QTest::newRow("AdjustSecurityDialog")
            << QList<QStringList>{{"nameLabel", "Name", "nameEdit"},
                                  {"symbolLabel", "Symbol", "symbolEdit"},
                                  {"firstDateLabel", "First Date", "firstDatePicker"},
                                  {"changeButton", "&Change", ""},
                                  {"deleteSecurityButton", "&Delete Security", ""},
                                  {"closeButton", "&Close", ""}};
        QTest::newRow("DeleteDataDialog")
            << QList<QStringList>{{"nameLabel", "Name", "nameEdit"},
                                  {"symbolLabel", "Symbol", "symbolEdit"},
                                  {"deleteBeforeButton", "Delete Before", ""},
                                  {"deleteAfterButton", "Delete After", ""},
                                  {"deleteButton", "&Delete", ""},
                                  {"closeButton", "Close", ""}};
        QTest::newRow("SecurityFinderDialog")
            << QList<QStringList>{{"patternLabel", "Symbol/Security", "patternEdit"},
                                  {"wildcardLabel", "( * wild card accepted )", ""},
                                  {"folderLabel", "Directory", "folderEdit"},
                                  {"browseButton", "Browse Folder", ""},
                                  {"includeSubfoldersCheck", "Include Subdirectories", ""},
                                  {"resultCountLabel", "Search Results", ""},
                                  {"resultsGroup", "Search Result", ""},
                                  {"searchButton", "&Search", ""},
                                  {"closeButton", "&Close", ""}};
    }
    void controlsAreNamedForTheirRole()
    {
        QFETCH(QList<QStringList>, controls);
        const QString window = QString::fromLatin1(QTest::currentDataTag());
        std::unique_ptr<QDialog> w;
        if (window == u"NewSecurityDialog")
            w = std::make_unique<NewSecurityDialog>();
        else if (window == u"CreateMultipleDialog")
            w = std::make_unique<CreateMultipleDialog>();
        else if (window == u"AdjustSecurityDialog")
            w = std::make_unique<AdjustSecurityDialog>();
        else if (window == u"DeleteDataDialog")
            w = std::make_unique<DeleteDataDialog>();
        else
            w = std::make_unique<SecurityFinderDialog>();
        QCOMPARE(w->objectName(), window);
        QCOMPARE(controlNames(w.get()).misnamed, QStringList());
        QCOMPARE(controlLayoutProblem(w.get(), controls), QString());
    }
};

QTEST_MAIN(TestSecuritiesWindows)
#include "tst_securitieswindows.moc"
