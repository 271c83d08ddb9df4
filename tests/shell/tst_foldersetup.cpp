// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "download/DownloadResultsDialog.h"
#include "download/DownloaderDialog.h"
#include "securities/StarterFolder.h"
#include "shell/FirstStart.h"
#include "shell/FolderSetupDialog.h"
#include "shell/MainWindow.h"
#include "shell/StarterFolderDialog.h"
#include "shell/TipDialog.h"
#include "support/Controls.h"
#include "support/FakeChartService.h"
#include "support/IndependentReader.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"
#include "ui/FolderDialog.h"
#include "ui/ModalDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QDate Day{2024, 1, 10}; // today in these tests, a Wednesday

DownloadResultsDialog* resultsWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<DownloadResultsDialog*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

QStringList rowTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked
                                            ? QStringLiteral(" [x]")
                                            : QString());
    return out;
}

QStringList remembered()
{
    return SymbolDatabase().readFolders();
}

QString declined()
{
    return SettingsStore::get("Tarnwick", "Options", "DataFoldersDeclined", "absent");
}

} // namespace

class TestFolderSetup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_user; // the user's home folder
    QByteArray m_realHome;
    QStringList m_shown; // modal windows in the order they came
    int m_clicks = 0;

    void click(QWidget* window, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
        ++m_clicks;
    }
    // Every modal window is recorded; the tip is closed with OK; `drive` answers the others.
    void onModal(std::function<int(QDialog&)> drive)
    {
        setModalHandler([this, drive](QDialog& d) {
            m_shown << d.objectName();
            if (qobject_cast<TipDialog*>(&d))
                return int(QDialog::Accepted);
            return drive(d);
        });
    }
    QString user(const QString& name) const { return m_user->filePath(name); }

private Q_SLOTS:
    void initTestCase() { Clock::setTimeScaleForTests(0.02); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_user = std::make_unique<QTemporaryDir>();
        m_realHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_user->path()));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        resetShared();
        Clock::setTodayForTests(Day);
        QCOMPARE(prepareInstallation(), QStringList()); // a fresh installation folder
        m_shown.clear();
        m_clicks = 0;
    }
    void cleanup()
    {
        setModalHandler({});
        setFoldersDialogHandler({});
        deleteTopLevelWindows();
        Clock::setTodayForTests({});
        qputenv("HOME", m_realHome);
        m_user.reset();
        m_home.reset();
    }

    // The main job from a fresh start: after the tip, "Create starter folder", OK on the folder
    // prompt, Download; the starter securities then hold the ten years the service serves.
    void starterFolderInThreeClicks()
    {
        const QList<SymbolRow> starter =
            chooseStarterSecurities(seedSymbols(), QLocale::UnitedStates).securities;
        FakeChartService service;
        service.setToday(Day);
        const QList<FakeQuoteService::DailyRow> days =
            FakeQuoteService::generateDays(Day.addYears(-11), Day);
        FakeChartService::Security served;
        served.bars = FakeChartService::barsFrom(days);
        for (const SymbolRow& s : starter)
            service.setSecurity(s.symbol, served);
        SettingsStore::save("Tarnwick", "Services", "Source", "chart");
        SettingsStore::save("Tarnwick", "Services", "ChartQuoteUrl", service.baseUrl());

        QString selected, question;
        QStringList captions;
        onModal([&](QDialog& d) {
            if (auto* choice = qobject_cast<FolderSetupDialog*>(&d)) {
                question = child<QLabel>(choice, "questionLabel")->text();
                for (const char* b : {"createStarterButton", "addFoldersButton", "notNowButton"})
                    captions << child<QPushButton>(choice, b)->text();
                click(choice, "createStarterButton");
                return choice->result();
            }
            if (auto* prompt = qobject_cast<StarterFolderDialog*>(&d)) {
                click(prompt, "okButton");
                return prompt->result();
            }
            if (auto* w = qobject_cast<DownloaderDialog*>(&d)) {
                auto* list = child<QTreeWidget>(w, "securityList");
                const bool listed =
                    QTest::qWaitFor([&] { return list->topLevelItemCount() == 6; }, 60000);
                if (!listed)
                    return int(QDialog::Rejected);
                selected = child<QLabel>(w, "selectedCountLabel")->text();
                click(w, "downloadButton");
                return w->result();
            }
            return int(QDialog::Rejected);
        });
        MessageRecorder messages;
        MainWindow main;
        main.show();
        QTRY_VERIFY_WITH_TIMEOUT(resultsWindow() != nullptr, 20000);
        QCOMPARE(m_shown, QStringList({"TipDialog", "FolderSetupDialog", "StarterFolderDialog",
                                       "DownloaderDialog"}));
        QCOMPARE(m_clicks, 3);
        QCOMPARE(question, QStringLiteral("Tarnwick keeps MetaStock data folders up to date. "
                                          "Create a starter folder with a few well-known "
                                          "securities, or add folders you already have?"));
        QCOMPARE(captions, QStringList({"Create starter folder", "Add my folders...", "Not now"}));
        QCOMPARE(selected, QStringLiteral("5 Securities Selected."));
        QCOMPARE(messages.texts(), QStringList());

        const QString folder = user("MetaStock/Tarnwick Starter");
        QCOMPARE(remembered(), QStringList{folder});
        auto* rows = child<QTreeWidget>(resultsWindow(), "resultList");
        QCOMPARE(rows->topLevelItemCount(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rows->topLevelItem(i)->text(1), QStringLiteral("OK"));

        // Every served day from the first date on, once, as the service served it.
        QStringList expected;
        for (const FakeQuoteService::DailyRow& d : days)
            if (d.date >= Day.addYears(-10))
                expected << QStringLiteral("%1 %2").arg(d.date.toString("yyyyMMdd")).arg(d.close);
        QVERIFY(expected.size() > 2500);
        const IndependentReader::Folder read = IndependentReader::read(folder);
        QVERIFY2(read.clean(), qPrintable(read.problems.join('\n')));
        QCOMPARE(read.securities.size(), 5);
        for (const SymbolRow& s : starter) {
            const IndependentReader::Security* sec = read.find(s.symbol);
            QVERIFY2(sec, qPrintable(s.symbol));
            QStringList decoded;
            for (const IndependentReader::Row& r : sec->rows)
                decoded << QStringLiteral("%1 %2").arg(r.date).arg(r.close);
            QCOMPARE(decoded, expected);
            QCOMPARE(sec->firstDate, 20140110);
            QCOMPARE(sec->lastDate, 20240110);
            QCOMPARE(storedRecords(folder, s.symbol).size(), expected.size());
        }
    }

    void notNow()
    {
        int asked = 0;
        onModal([&](QDialog& d) {
            if (auto* choice = qobject_cast<FolderSetupDialog*>(&d)) {
                ++asked;
                click(choice, "notNowButton");
                return choice->result();
            }
            return int(QDialog::Rejected);
        });
        {
            MainWindow main;
            main.show();
            QTRY_COMPARE(asked, 1);
            QCOMPARE(m_shown, QStringList({"TipDialog", "FolderSetupDialog"}));
            QCOMPARE(declined(), QStringLiteral("1"));
        }
        // The next start asks nothing; the File menu still does.
        MainWindow again;
        again.show();
        QTRY_COMPARE(m_shown.size(), 3);
        QTest::qWait(50);
        QCOMPARE(m_shown.last(), QStringLiteral("TipDialog"));
        QAction* item = again.findChild<QAction*>("setUpFoldersAction");
        QCOMPARE(item->text(), QStringLiteral("Set Up Data Folders..."));
        item->trigger();
        QCOMPARE(asked, 2);
        QVERIFY(remembered().isEmpty());
    }

    // Asked only while nothing is remembered; also when tips are off.
    void askedWhileNothingIsRemembered_data()
    {
        QTest::addColumn<bool>("folderRemembered");
        QTest::addColumn<bool>("closedUnanswered");
        QTest::newRow("a folder remembered") << true << false;
        QTest::newRow("closed without an answer: asked again") << false << true;
    }
    void askedWhileNothingIsRemembered()
    {
        QFETCH(bool, folderRemembered);
        QFETCH(bool, closedUnanswered);
        SettingsStore::save("Tarnwick", "Options", "Show Tips at Startup", "0");
        if (folderRemembered)
            SymbolDatabase().replaceFolders({user("data")});
        int asked = 0;
        onModal([&](QDialog& d) {
            asked += qobject_cast<FolderSetupDialog*>(&d) != nullptr;
            return int(QDialog::Rejected); // the close box
        });
        for (int start = 0; start < 2; ++start) {
            MainWindow main;
            main.show();
            QTRY_COMPARE(child<QTimer>(&main, "statusTimer")->interval(), Clock::scaledMs(3000));
        }
        QCOMPARE(asked, closedUnanswered ? 2 : 0);
        QCOMPARE(declined(), QStringLiteral("absent"));
    }

    // The user's own folders: several chosen, or one folder above them that is searched.
    void addMyFolders_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("one folder above them") << QStringList{"mine"};
        QTest::newRow("several folders") << QStringList{"mine/us", "mine/markets/india"};
    }
    void addMyFolders()
    {
        QFETCH(QStringList, chosen);
        addSecurity(user("mine/us"), "IBM", {});
        addSecurity(user("mine/markets/india"), "TCS.NS", {});
        QDir().mkpath(user("mine/letters"));
        SymbolDatabase().replaceFolders({user("old")});
        setFoldersDialogHandler([&](QWidget*, const QString&) {
            QStringList paths;
            for (const QString& c : chosen)
                paths << user(c);
            return paths;
        });
        QStringList listed;
        int selectionRows = -1;
        onModal([&](QDialog& d) {
            if (auto* choice = qobject_cast<FolderSetupDialog*>(&d)) {
                click(choice, "addFoldersButton");
                return choice->result();
            }
            if (auto* w = qobject_cast<DownloaderDialog*>(&d)) {
                auto* folders = child<QListWidget>(w, "folderList");
                if (QTest::qWaitFor([&] { return folders->count() == 3; }, 60000))
                    QTest::qWait(20); // no other row follows
                listed = rowTexts(folders);
                selectionRows = child<QTreeWidget>(w, "securityList")->topLevelItemCount();
                click(w, "closeButton");
            }
            return int(QDialog::Rejected);
        });
        MessageRecorder messages;
        MainWindow main;
        main.findChild<QAction*>("setUpFoldersAction")->trigger();
        const QStringList expected{user("old"), user("mine/us"), user("mine/markets/india")};
        QCOMPARE(listed, expected);
        QCOMPARE(selectionRows, 0);
        QCOMPARE(remembered(), expected);
        QCOMPARE(messages.texts(), QStringList());
    }

    void addMyFoldersFindsNone()
    {
        QDir().mkpath(user("letters/2023"));
        QStringList answers{user("letters")};
        setFoldersDialogHandler([&](QWidget*, const QString&) { return answers; });
        onModal([&](QDialog& d) {
            if (auto* choice = qobject_cast<FolderSetupDialog*>(&d)) {
                click(choice, "addFoldersButton");
                return choice->result();
            }
            return int(QDialog::Rejected);
        });
        MessageRecorder messages;
        MainWindow main;
        main.setUpDataFolders();
        QCOMPARE(messages.texts(), QStringList{"No MetaStock folders were found in " +
                                               user("letters") + " or below."});
        answers.clear(); // the chooser cancelled: nothing said
        main.setUpDataFolders();
        QCOMPARE(messages.texts().size(), 1);
        QCOMPARE(m_shown, QStringList({"FolderSetupDialog", "FolderSetupDialog"}));
        QVERIFY(remembered().isEmpty());
        QCOMPARE(declined(), QStringLiteral("absent"));
    }

    void starterPrompt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("folder");
        QTest::newRow("as offered") << QString() << QString() << ""
                                    << "MetaStock/Tarnwick Starter";
        QTest::newRow("~ is the home folder") << "  Mine  "
                                              << "~/Data/"
                                              << ""
                                              << "Data/Mine";
        QTest::newRow("no name") << " " << QString()
                                 << "Please give the folder's name and location."
                                 << "";
        QTest::newRow("a path as name")
            << "a/b" << QString() << "The name is one folder's name, without \"/\"."
            << "";
        QTest::newRow("..") << ".." << QString() << "The name is one folder's name, without \"/\"."
                            << "";
        QTest::newRow("relative location") << "Mine"
                                           << "Data"
                                           << "The location is a full path, such as %1."
                                           << "";
    }
    void starterPrompt()
    {
        QFETCH(QString, name);
        QFETCH(QString, location);
        QFETCH(QString, message);
        QFETCH(QString, folder);
        StarterFolderDialog prompt(chooseStarterSecurities(seedSymbols(), QLocale::UnitedStates));
        QCOMPARE(child<QLineEdit>(&prompt, "nameEdit")->text(), QStringLiteral("Tarnwick Starter"));
        QCOMPARE(child<QLineEdit>(&prompt, "locationEdit")->text(), user("MetaStock"));
        QVERIFY(child<QLabel>(&prompt, "contentsLabel")->text().contains("New York"));
        QVERIFY(child<QLabel>(&prompt, "contentsLabel")->text().contains("Apple Inc."));
        if (!name.isNull())
            child<QLineEdit>(&prompt, "nameEdit")->setText(name);
        if (!location.isNull())
            child<QLineEdit>(&prompt, "locationEdit")->setText(location);
        MessageRecorder messages;
        prompt.show();
        QTest::mouseClick(child<QPushButton>(&prompt, "okButton"), Qt::LeftButton);
        if (message.isEmpty()) {
            QCOMPARE(messages.texts(), QStringList());
            QCOMPARE(prompt.result(), int(QDialog::Accepted));
            QCOMPARE(prompt.folder(), user(folder));
        } else {
            QCOMPARE(messages.texts(), QStringList{message.arg(user("MetaStock"))});
            QVERIFY(prompt.isVisible());
        }
    }

    // A folder that cannot be the starter folder is said with its reason; no download opens.
    void starterFolderRefused()
    {
        QDir().mkpath(user("MetaStock"));
        QFile file(user("MetaStock/Tarnwick Starter"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        onModal([&](QDialog& d) {
            if (auto* choice = qobject_cast<FolderSetupDialog*>(&d)) {
                click(choice, "createStarterButton");
                return choice->result();
            }
            if (auto* prompt = qobject_cast<StarterFolderDialog*>(&d)) {
                click(prompt, "okButton");
                return prompt->result();
            }
            return int(QDialog::Rejected);
        });
        MessageRecorder messages;
        MainWindow main;
        main.setUpDataFolders();
        QCOMPARE(m_shown, QStringList({"FolderSetupDialog", "StarterFolderDialog"}));
        QCOMPARE(messages.texts(),
                 QStringList{"The starter folder was not made: " +
                             user("MetaStock/Tarnwick Starter") + " is a file, not a folder."});
        QCOMPARE(messages.shown().first().icon, MsgIcon::Exclamation);
        QVERIFY(remembered().isEmpty());
    }
};

QTEST_MAIN(TestFolderSetup)
#include "tst_foldersetup.moc"
