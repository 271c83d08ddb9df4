// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "download/DownloadResultsDialog.h"
#include "download/DownloaderDialog.h"
#include "quotes/QuoteSources.h"
#include "shell/AboutDialog.h"
#include "shell/AccountKeyForm.h"
#include "shell/FirstStart.h"
#include "shell/FolderSetupDialog.h"
#include "shell/MainWindow.h"
#include "shell/RowCopy.h"
#include "shell/SettingsDialog.h"
#include "shell/SplashScreen.h"
#include "shell/StarterFolderDialog.h"
#include "shell/TipDialog.h"
#include "support/ControlNames.h"
#include "support/Controls.h"
#include "support/FakeQuoteService.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"
#include "ui/ActiveDownload.h"
#include "ui/ModalDialog.h"
#include "ui/Pictures.h"
#include "ui/ProgressWindow.h"
#include "ui/UrlOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString Password = QStringLiteral("806PLOVER270");

QuoteSourceInfo source(const char* name, const char* caption, const char* key,
                       const char* keyCaption = "")
{
    QuoteSourceInfo s;
    s.name = QString::fromLatin1(name);
    s.caption = QString::fromLatin1(caption);
    s.accountKey.key = QString::fromLatin1(key);
    s.keyCaption = QString::fromLatin1(keyCaption);
    return s;
}

// Two sources with a key around one without: the second keyed one has no key caption of its own.
QList<QuoteSourceInfo> twoKeyedSources()
{
    return {source("alpha", "Alpha (needs a key)", "AlphaKey", "Alpha key"),
            source("plain", "Plain service", ""), source("gamma", "Gamma service", "GammaToken")};
}

QString serviceSetting(const char* key)
{
    return SettingsStore::get("Tarnwick", "Services", QString::fromLatin1(key), "absent");
}

void setTips(const char* value)
{
    SettingsStore::save("Tarnwick", "Options", "Show Tips at Startup", QString::fromLatin1(value));
}

QString tips()
{
    return SettingsStore::get("Tarnwick", "Options", "Show Tips at Startup", "absent");
}

// A child window as the datasheet is: a widget named DatasheetWindow holding the table recordList.
QMdiSubWindow* addDatasheet(MainWindow& main, const QString& title, int rows)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("DatasheetWindow"));
    auto* table = new QTableView(view);
    table->setObjectName(QStringLiteral("recordList"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* model = new QStandardItemModel(rows, 6, view);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 6; ++c)
            model->setItem(r, c,
                           new QStandardItem(c == 0 ? QStringLiteral("1/%1/2024").arg(r + 2)
                                                    : QStringLiteral("%1.00").arg(r * 10 + c)));
    table->setModel(model);
    QMdiSubWindow* sub = main.mdiArea()->addSubWindow(view);
    sub->setWindowTitle(title);
    sub->show();
    return sub;
}

} // namespace

class TestShellWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    int m_modals = 0;

    // The sources list as shown: "[x] Chart service" for a ticked row.
    static QStringList sourceRows(QWidget* w)
    {
        QStringList rows;
        auto* list = child<QListWidget>(w, "sourceList");
        for (int i = 0; i < list->count(); ++i)
            rows << (list->item(i)->checkState() == Qt::Checked ? "[x] " : "[ ] ") +
                        list->item(i)->text();
        return rows;
    }
    static void tick(QWidget* w, int row, bool on)
    {
        child<QListWidget>(w, "sourceList")
            ->item(row)
            ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Clock::setTimeScaleForTests(0.02); // the windows' slow timers pass fifty times faster
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_modals = 0;
        setModalHandler([this](QDialog&) {
            ++m_modals;
            return int(QDialog::Accepted);
        });
    }
    void cleanup()
    {
        setModalHandler({});
        setUrlOpenerHandler({});
        AppPaths::setShippedDirForTests({});
        deleteTopLevelWindows();
        m_home.reset();
    }

    void tipWindow()
    {
        QFile f(m_home->file("TIP.TXT"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("first tip\nsecond tip\nthird tip\n");
        f.close();
        TipDialog tip;
        QVERIFY(!tip.closedAtLoad());
        QCOMPARE(tips(), QStringLiteral("1")); // ticking the box at load stores "1"
        const QStringList all{"first tip", "second tip", "third tip"};
        QVERIFY(all.contains(child<QLabel>(&tip, "tipLabel")->text()));
        for (int i = 0; i < 10; ++i) {
            QTest::mouseClick(child<QPushButton>(&tip, "nextTipButton"), Qt::LeftButton);
            QVERIFY(all.contains(child<QLabel>(&tip, "tipLabel")->text()));
        }
        child<QCheckBox>(&tip, "loadTipsCheck")->setChecked(false);
        QCOMPARE(tips(), QStringLiteral("0"));

        // Turned off: the window never shows, from the Help menu neither.
        showTipOfTheDay(nullptr);
        QCOMPARE(m_modals, 0);
        setTips("1");
        showTipOfTheDay(nullptr);
        QCOMPARE(m_modals, 1);
    }

    void tipWindowWithoutTheFile()
    {
        QTemporaryDir nothingShipped;
        AppPaths::setShippedDirForTests(nothingShipped.path());
        TipDialog tip;
        QCOMPARE(
            child<QLabel>(&tip, "tipLabel")->text(),
            QStringLiteral(
                "That the TIP.TXT file was not found? \r\n\r\nCreate a text file named TIP.TXT "
                "using NotePad with 1 tip per line. Then place it in the same directory as the "
                "application. "));
        QTest::mouseClick(child<QPushButton>(&tip, "nextTipButton"),
                          Qt::LeftButton); // changes nothing
        QVERIFY(child<QLabel>(&tip, "tipLabel")->text().startsWith("That the"));
    }

    // The tip once at the first tick, then the active child's caption every 3 seconds.
    void timerAndStatusPanel()
    {
        MainWindow main;
        main.show();
        QCOMPARE(SettingsStore::get("Tarnwick", "InstallDir", "Dir"),
                 QDir::cleanPath(m_home->path()));
        auto* panel = child<QLabel>(&main, "statusPanel");
        auto* timer = child<QTimer>(&main, "statusTimer");
        QTRY_COMPARE(timer->interval(), Clock::scaledMs(3000));
        QCOMPARE(m_modals, 1);
        QTRY_COMPARE(panel->text(), QStringLiteral("Tarnwick 4.0.1"));

        addDatasheet(main, "DataSheet of IBM", 1);
        QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QStringLiteral("DataSheet of IBM"), 30000);
        QCOMPARE(m_modals, 1); // the tip only once

        main.findChild<QAction*>("closeAction")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QStringLiteral("Tarnwick 4.0.1"), 30000);
    }

    // The lock and insert panels follow the keys typed anywhere in the program.
    void statusPanels_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<bool>("lit");
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, pad = Qt::KeypadModifier;
        QTest::newRow("a: caps off") << int(Qt::Key_A) << none << "a" << false << "capsLockPanel"
                                     << "CAPS" << false;
        QTest::newRow("A: caps on") << int(Qt::Key_A) << none << "A" << false << "capsLockPanel"
                                    << "CAPS" << true;
        QTest::newRow("shift+A: caps off")
            << int(Qt::Key_A) << shift << "A" << false << "capsLockPanel"
            << "CAPS" << false;
        QTest::newRow("shift+a: caps on")
            << int(Qt::Key_A) << shift << "a" << false << "capsLockPanel"
            << "CAPS" << true;
        QTest::newRow("keypad 0: num on") << int(Qt::Key_0) << pad << "0" << false << "numLockPanel"
                                          << "NUM" << true;
        QTest::newRow("keypad 9: num on") << int(Qt::Key_9) << pad << "9" << false << "numLockPanel"
                                          << "NUM" << true;
        QTest::newRow("keypad Home: num off")
            << int(Qt::Key_Home) << pad << "" << false << "numLockPanel"
            << "NUM" << false;
        QTest::newRow("keypad Down: num off")
            << int(Qt::Key_Down) << pad << "" << false << "numLockPanel"
            << "NUM" << false;
        QTest::newRow("Insert: overwrite")
            << int(Qt::Key_Insert) << none << "" << false << "insertPanel"
            << "OVR" << true;
        QTest::newRow("Insert held: no change")
            << int(Qt::Key_Insert) << none << "" << true << "insertPanel"
            << "INS" << true;
    }
    void statusPanels()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, autoRepeat);
        QFETCH(QString, panel);
        QFETCH(QString, shows);
        QFETCH(bool, lit);
        setTips("0");
        MainWindow main;
        main.show();
        auto* label = child<QLabel>(&main, qPrintable(panel));
        const bool lockPanel = panel != u"insertPanel";
        if (lockPanel)
            label->setEnabled(!lit); // so that the key has to change it
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text, autoRepeat);
        QApplication::sendEvent(&main, &press);
        QCOMPARE(label->text(), shows);
        if (lockPanel)
            QCOMPARE(label->isEnabled(), lit);
    }

    // Left to right: the status text, the lock and insert states, the time and the date.
    void statusPanelsInOrder()
    {
        setTips("0");
        Clock::setTodayForTests(QDate(2024, 3, 5));
        MainWindow main;
        main.show();
        QList<QLabel*> panels = main.statusBar()->findChildren<QLabel*>();
        std::sort(panels.begin(), panels.end(),
                  [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QStringList names, texts;
        for (QLabel* p : panels) {
            names << p->objectName();
            texts << p->text();
        }
        QCOMPARE(names, QStringList({"statusPanel", "capsLockPanel", "numLockPanel", "insertPanel",
                                     "timePanel", "datePanel"}));
        QCOMPARE(texts.mid(1, 3), QStringList({"CAPS", "NUM", "INS"}));
        QVERIFY(!texts[4].isEmpty());
        QCOMPARE(texts[5], formatLocaleDate(20240305));
        Clock::setTodayForTests({});
    }

    // Each toolbar button does what its menu item does: it opens the same window.
    void toolbarButtonsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("role");
        for (const char* role :
             {"createSecurity", "open", "securityFinder", "convert", "symbolLookup", "settings"})
            QTest::newRow(role) << role;
    }
    void toolbarButtonsOpenTheirWindows()
    {
        QFETCH(QString, role);
        setTips("0");
        MessageRecorder messages; // a window may say the database is missing
        QStringList opened;
        setModalHandler([&](QDialog& d) {
            opened << QString::fromLatin1(d.metaObject()->className());
            return int(QDialog::Rejected);
        });
        MainWindow main;
        main.findChild<QAction*>(role + "Action")->trigger();
        QCOMPARE(opened.size(), 1);
        const QString fromMenu = opened.takeFirst();
        main.findChild<QAction*>(role + "ToolbarAction")->trigger();
        QCOMPARE(opened, QStringList{fromMenu});
    }

    // Every named control of these windows says its role and its kind.
    void controlsNamedForTheirRole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("controls");
        QTest::newRow("about") << "AboutDialog" << 8;
        QTest::newRow("settings") << "SettingsDialog" << 21;
        QTest::newRow("folder setup") << "FolderSetupDialog" << 4;
        QTest::newRow("starter folder") << "StarterFolderDialog" << 8;
        QTest::newRow("tip") << "TipDialog" << 7;
        QTest::newRow("splash") << "SplashScreen" << 2;
        QTest::newRow("progress") << "ProgressWindow" << 3;
    }
    void controlsNamedForTheirRole()
    {
        QFETCH(QString, window);
        QFETCH(int, controls);
        setTips("1");
        std::unique_ptr<QWidget> w;
        if (window == u"AboutDialog")
            w = std::make_unique<AboutDialog>();
        else if (window == u"SettingsDialog")
            w = std::make_unique<SettingsDialog>();
        else if (window == u"FolderSetupDialog")
            w = std::make_unique<FolderSetupDialog>();
        else if (window == u"StarterFolderDialog")
            w = std::make_unique<StarterFolderDialog>(
                chooseStarterSecurities(seedSymbols(), QLocale::UnitedStates));
        else if (window == u"TipDialog")
            w = std::make_unique<TipDialog>();
        else if (window == u"SplashScreen")
            w = std::make_unique<SplashScreen>();
        else
            w = std::make_unique<ProgressWindow>();
        const ControlNames names = controlNames(w.get());
        QCOMPARE(names.misnamed, QStringList());
        QCOMPARE(names.all.size(), controls);
    }

    void noTipWhenTurnedOff()
    {
        setTips("0");
        MainWindow main;
        main.show();
        QTRY_COMPARE(child<QTimer>(&main, "statusTimer")->interval(), Clock::scaledMs(3000));
        QCOMPARE(m_modals, 0);
    }

    void closeAndCloseAll()
    {
        MainWindow main;
        main.show();
        main.closeActiveChild(); // nothing open: nothing happens
        addDatasheet(main, "one", 1);
        addDatasheet(main, "two", 1);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
        main.findChild<QAction*>("closeAction")->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        auto* results = new DownloadResultsDialog;
        results->show();
        main.findChild<QAction*>("closeAllAction")->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 0);
        QVERIFY(!results->isVisible());
        QVERIFY(main.isVisible());
    }

    // A download runs alone: a second Download (F5) does not start another run, the tools that
    // write folders wait, Exit asks first, and the run's results window shows all its rows.
    void oneDownloadAtATime()
    {
        FakeQuoteService service;
        service.setDelayMs(200);
        Clock::setTodayForTests(QDate(2024, 1, 10));
        SettingsStore::save("Tarnwick", "Services", "Source", "classic");
        SettingsStore::save("Tarnwick", "Services", "HistoricalQuoteUrl", service.baseUrl());
        SettingsStore::save("Tarnwick", "Services", "CurrentQuoteUrl", service.baseUrl());
        const QList<FakeQuoteService::DailyRow> days =
            FakeQuoteService::generateDays(QDate(2023, 12, 1), QDate(2024, 1, 10));
        const QString folder = m_home->file("us");
        for (const char* symbol : {"A1", "A2", "A3"}) {
            addSecurity(folder, symbol, days.mid(0, 10));
            service.setHistory(symbol, days);
        }
        int downloads = 0;
        setModalHandler([&](QDialog& d) {
            auto* w = qobject_cast<DownloaderDialog*>(&d);
            if (!w)
                return int(QDialog::Accepted); // the tip
            ++downloads;
            child<QLineEdit>(w, "folderEdit")->setText(folder);
            QTest::mouseClick(child<QToolButton>(w, "addFolderButton"), Qt::LeftButton);
            child<QListWidget>(w, "folderList")->item(0)->setCheckState(Qt::Checked);
            QTest::mouseClick(child<QPushButton>(w, "downloadButton"), Qt::LeftButton);
            return w->result();
        });
        MessageRecorder messages;
        MainWindow main;
        main.show();
        QAction* download = main.findChild<QAction*>("downloadAction");
        download->trigger();
        QCOMPARE(downloads, 1);
        QVERIFY(ActiveDownload::running());
        for (const char* name : {"downloadAction", "downloadToolbarAction", "createSecurityAction",
                                 "adjustDataAction", "adjustSecurityAction", "setUpFoldersAction"})
            QVERIFY2(!main.findChild<QAction*>(name)->isEnabled(), name);
        bool exitAsked = false;
        QTimer::singleShot(100, &main, [&] {
            download->trigger(); // greyed out: nothing happens
            QTest::keyClick(&main, Qt::Key_F5);
            messages.answerNext(MsgResult::No);
            main.findChild<QAction*>("exitAction")->trigger();
            exitAsked = messages.texts().contains("A download is running. Stop it and exit?") &&
                        messages.shown().last().defaultNo; // Enter keeps the download
        });
        QTRY_VERIFY_WITH_TIMEOUT(!ActiveDownload::running(), 20000);
        QVERIFY(exitAsked);
        QCOMPARE(downloads, 1);
        DownloadResultsDialog* results = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<DownloadResultsDialog*>(w); c && c->isVisible())
                results = results ? nullptr : c; // exactly one
        QVERIFY(results);
        QCOMPARE(child<QTreeWidget>(results, "resultList")->topLevelItemCount(), 3);
        QVERIFY(download->isEnabled());
        QVERIFY(main.findChild<QAction*>("createSecurityAction")->isEnabled());
        Clock::setTodayForTests({});
    }

    void rowCopy()
    {
        MainWindow main;
        main.show();
        QMdiSubWindow* sheet = addDatasheet(main, "DataSheet of IBM", 4);
        auto* table = child<QTableView>(sheet, "recordList");
        table->selectRow(3);
        table->selectRow(1);
        table->selectRow(2);
        const QString expected = "1/3/2024,11.00,12.00,13.00,14.00,15.00\r\n"
                                 "1/4/2024,21.00,22.00,23.00,24.00,25.00\r\n"
                                 "1/5/2024,31.00,32.00,33.00,34.00,35.00\r\n";
        QCOMPARE(rowCopyText(table), expected);
        main.mdiArea()->setActiveSubWindow(sheet);
        main.findChild<QAction*>("rowCopyToolbarAction")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), expected);

        // Another kind of child window: the clipboard stays as it was.
        QApplication::clipboard()->setText("untouched");
        auto* chart = new QWidget;
        chart->setObjectName("ChartWindow");
        main.mdiArea()->addSubWindow(chart)->show();
        main.mdiArea()->setActiveSubWindow(main.mdiArea()->subWindowList().last());
        main.rowCopy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    }

    void goUrl()
    {
        MainWindow main;
        MessageRecorder messages;
        QList<QUrl> opened;
        bool works = true;
        setUrlOpenerHandler([&](const QUrl& u) {
            opened << u;
            return works;
        });
        main.openUrl("https://example.org/x");
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/x")});
        QVERIFY(messages.shown().isEmpty());
        works = false;
        main.openUrl("https://example.org/y");
        main.openUrl("");
        QCOMPARE(messages.texts(), QStringList({"Could not open URL \nhttps://example.org/y",
                                                "Could not open URL \n"}));
        QCOMPARE(messages.shown().first().title, QStringLiteral("Hyperlink"));
        QCOMPARE(messages.shown().first().icon, MsgIcon::Critical);
        works = true;
        main.findChild<QAction*>("yahooLookupAction")->trigger();
        QCOMPARE(opened.last(), QUrl(Config::symbolLookupUrl()));
    }

    void helpAndAbout()
    {
        QCOMPARE(prepareInstallation(), QStringList());
        QList<QUrl> opened;
        setUrlOpenerHandler([&](const QUrl& u) {
            opened << u;
            return true;
        });
        MainWindow main;
        main.findChild<QAction*>("helpContentsAction")->trigger();
        QCOMPARE(opened,
                 QList<QUrl>{QUrl::fromLocalFile(AppPaths::shippedFile("help/TarnwickHelp.html"))});

        AboutDialog about;
        about.show();
        QCOMPARE(about.windowTitle(), QStringLiteral("About Tarnwick"));
        QCOMPARE(child<QLabel>(&about, "titleLabel")->text(),
                 QStringLiteral("Tarnwick for Metastock"));
        QCOMPARE(child<QLabel>(&about, "versionLabel")->text(),
                 QStringLiteral("Version 4  Revision 01"));
        // The licence is named in full, on screen and not cut short.
        const auto* licence = child<QLabel>(&about, "licenceLabel");
        QCOMPARE(licence->text(), QStringLiteral("Tarnwick is free software under the GNU General "
                                                 "Public License, version 3 or later."));
        QVERIFY(licence->isVisible());
        QVERIFY(licence->width() >= licence->sizeHint().width());
        auto* link = child<QLabel>(&about, "linkLabel");
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        auto moveOver = [](QWidget* w) {
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        };
        moveOver(link);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        moveOver(child<QFrame>(&about, "textFrame"));
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        moveOver(link);
        QEvent leave(QEvent::Leave); // straight out of the window
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        // Centred at the size it shows with.
        const QRect screen = about.screen()->availableGeometry();
        QVERIFY(qAbs(about.frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(about.frameGeometry().center().y() - screen.center().y()) <= 2);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(opened.last(), QUrl(Config::updatesUrl()));
    }

    // F1 shows the installed help, never a copy an earlier version left in the user's folder, and
    // says where the file is when no browser starts.
    void helpFromTheInstallation()
    {
        QTemporaryDir installed;
        QDir().mkpath(installed.filePath("help"));
        AppPaths::setShippedDirForTests(installed.path());
        const QString page = installed.filePath("help/TarnwickHelp.html");
        QDir().mkpath(m_home->file("help"));
        QFile stale(m_home->file("help/TarnwickHelp.html"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QList<QUrl> opened;
        bool works = true;
        setUrlOpenerHandler([&](const QUrl& u) {
            opened << u;
            return works;
        });
        MessageRecorder messages;
        MainWindow main;
        QAction* contents = main.findChild<QAction*>("helpContentsAction");

        contents->trigger(); // not installed
        QVERIFY(opened.isEmpty());
        QCOMPARE(messages.texts(),
                 QStringList{"The help is not installed: " + page + " is missing."});
        QCOMPARE(messages.shown().last().icon, MsgIcon::Exclamation);

        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
        f.close();
        messages.clear();
        contents->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(page)});
        QVERIFY(messages.shown().isEmpty());

        works = false; // no browser
        contents->trigger();
        QCOMPARE(messages.texts(),
                 QStringList{"No web browser could be started to show the help. Open this file "
                             "in one:\n" +
                             page});
        QCOMPARE(messages.shown().last().title, QStringLiteral("Tarnwick"));
    }

    void settingsWindow()
    {
        SymbolDatabase::create(m_home->file("symbols.mdb"), Password, {});
        SymbolDatabase(m_home->file("symbols.mdb"), Password).writeSettings({2, 4});
        setTips("0");
        {
            SettingsDialog w;
            QCOMPARE(w.windowTitle(), QStringLiteral("Settings"));
            QVERIFY(!child<QCheckBox>(&w, "weekendQuotesCheck")->isChecked()); // s1 = 2 is not "on"
            QCOMPARE(child<QSlider>(&w, "threadsSlider")->value(), 4);
            QCOMPARE(child<QLabel>(&w, "threadCountLabel")->text(), QStringLiteral("4"));
            QVERIFY(!child<QCheckBox>(&w, "loadTipsCheck")->isChecked());
            QCOMPARE(sourceRows(&w),
                     QStringList({"[x] Chart service", // the default
                                  "[ ] Tiingo (needs a token)", "[ ] Massive (needs a key)",
                                  "[ ] Classic CSV service"}));
            const auto* splits = child<QCheckBox>(&w, "adjustForSplitsCheck");
            QCOMPARE(splits->text(), QStringLiteral("Adjust stored prices for splits"));
            QVERIFY(splits->isChecked()); // the default
            child<QSlider>(&w, "threadsSlider")->setValue(2);
            QCOMPARE(child<QLabel>(&w, "threadCountLabel")->text(), QStringLiteral("2"));
            QTest::mouseClick(child<QPushButton>(&w, "cancelButton"), Qt::LeftButton); // Cancel
        }
        QCOMPARE(SymbolDatabase(m_home->file("symbols.mdb"), Password).readSettings().s2, 4);
        {
            SettingsDialog w;
            w.show();
            child<QCheckBox>(&w, "weekendQuotesCheck")->setChecked(true);
            child<QSlider>(&w, "threadsSlider")->setValue(5);
            child<QCheckBox>(&w, "loadTipsCheck")->setChecked(true);
            tick(&w, 0, false);
            tick(&w, 3, true); // the classic service
            child<QCheckBox>(&w, "adjustForSplitsCheck")->setChecked(false);
            QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton); // Apply
            QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
            QVERIFY(w.isVisible());
            DownloadRun next; // the next run reads what Apply stored
            readDatabaseSettings(next);
            QVERIFY(next.weekendQuotes);
            QCOMPARE(next.threads, 5);
            QCOMPARE(Config::quoteSource(), QStringLiteral("classic"));
            QVERIFY(!Config::adjustForSplits());
            QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton); // OK
            QVERIFY(!w.isVisible());
        }
        const DownloadSettings s =
            SymbolDatabase(m_home->file("symbols.mdb"), Password).readSettings();
        QCOMPARE(s.s1, qint16(1));
        QCOMPARE(s.s2, 5);
        QCOMPARE(tips(), QStringLiteral("1"));
        {
            SettingsDialog w;
            QCOMPARE(sourceRows(&w).first(), QStringLiteral("[x] Classic CSV service"));
            tick(&w, 0, false);
            tick(&w, 1, true); // Chart service, now second in the list
            QVERIFY(!child<QCheckBox>(&w, "adjustForSplitsCheck")->isChecked());
            child<QCheckBox>(&w, "adjustForSplitsCheck")->setChecked(true);
            w.apply();
        }
        QCOMPARE(Config::quoteSource(), QStringLiteral("chart"));
        QVERIFY(Config::adjustForSplits());
    }

    // The sources in the order they are asked, moved with Up and Down; unticked ones are not
    // asked. The token is typed in a password field and never shown again.
    void settingsSourcesAndToken()
    {
        SettingsStore::save("Tarnwick", "Services", "Source", "classic"); // the older setting
        SettingsStore::save("Tarnwick", "Services", "TiingoToken", "stored-secret-1");
        {
            SettingsDialog w;
            QCOMPARE(sourceRows(&w),
                     QStringList({"[x] Classic CSV service", "[ ] Chart service",
                                  "[ ] Tiingo (needs a token)", "[ ] Massive (needs a key)"}));
            auto* token = child<QLineEdit>(&w, "tiingoTokenEdit");
            QCOMPARE(token->echoMode(), QLineEdit::Password);
            QVERIFY(token->text().isEmpty()); // the stored one is not put back
            QVERIFY(!token->placeholderText().contains("stored-secret"));
            tick(&w, 1, true);
            tick(&w, 2, true);
            auto* list = child<QListWidget>(&w, "sourceList");
            list->setCurrentRow(2);
            QTest::mouseClick(child<QPushButton>(&w, "sourceUpButton"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&w, "sourceUpButton"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&w, "sourceUpButton"),
                              Qt::LeftButton); // at the top
            QCOMPARE(list->currentRow(), 0);
            list->setCurrentRow(1);
            QTest::mouseClick(child<QPushButton>(&w, "sourceDownButton"), Qt::LeftButton);
            QCOMPARE(sourceRows(&w),
                     QStringList({"[x] Tiingo (needs a token)", "[x] Chart service",
                                  "[x] Classic CSV service", "[ ] Massive (needs a key)"}));
            tick(&w, 2, false);
            w.apply();
            // Nothing typed: the stored token stays.
            QCOMPARE(Config::quoteSourceSetting("TiingoToken"), QStringLiteral("stored-secret-1"));
        }
        QCOMPARE(SettingsStore::get("Tarnwick", "Services", "Sources"),
                 QStringLiteral("tiingo,chart"));
        QCOMPARE(SettingsStore::get("Tarnwick", "Services", "Source", "gone"),
                 QStringLiteral("gone"));
        QCOMPARE(Config::quoteSources(), QStringList({"tiingo", "chart"}));
        {
            SettingsDialog w;
            QCOMPARE(sourceRows(&w),
                     QStringList({"[x] Tiingo (needs a token)", "[x] Chart service",
                                  "[ ] Massive (needs a key)", "[ ] Classic CSV service"}));
            QTest::keyClicks(child<QLineEdit>(&w, "tiingoTokenEdit"), " new-secret-2 ");
            QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton); // Apply
            QCOMPARE(Config::quoteSourceSetting("TiingoToken"), QStringLiteral("new-secret-2"));
            QVERIFY(child<QLineEdit>(&w, "tiingoTokenEdit")->text().isEmpty());

            // None ticked: said, and the sources stay as they were.
            MessageRecorder messages;
            tick(&w, 0, false);
            tick(&w, 1, false);
            w.apply();
            QCOMPARE(messages.shown().size(), 1);
            QCOMPARE(Config::quoteSources(), QStringList({"tiingo", "chart"}));

            QTest::mouseClick(child<QPushButton>(&w, "removeTiingoTokenButton"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&w, "cancelButton"), Qt::LeftButton); // Cancel
        }
        QCOMPARE(Config::quoteSourceSetting("TiingoToken"),
                 QStringLiteral("new-secret-2")); // cancelled: kept
        {
            SettingsDialog w;
            QTest::mouseClick(child<QPushButton>(&w, "removeTiingoTokenButton"), Qt::LeftButton);
            w.apply();
        }
        QCOMPARE(Config::quoteSourceSetting("TiingoToken"), QString());
    }

    // A key row for each source that needs a key, in the sources' order, its controls named after
    // the key's setting.
    void accountKeyRowsFollowTheSources()
    {
        const AccountKeyForm form(twoKeyedSources());
        QCOMPARE(form.rows().size(), 2);
        const AccountKeyForm::Row& alpha = form.rows().at(0);
        QCOMPARE(alpha.settingKey, QStringLiteral("AlphaKey"));
        QCOMPARE(alpha.label, QStringLiteral("Alpha key:"));
        QCOMPARE(QStringList({alpha.labelName(), alpha.editName(), alpha.removeButtonName()}),
                 QStringList({"alphaKeyLabel", "alphaKeyEdit", "removeAlphaKeyButton"}));
        const AccountKeyForm::Row& gamma = form.rows().at(1);
        QCOMPARE(gamma.settingKey, QStringLiteral("GammaToken"));
        QCOMPARE(gamma.label, QStringLiteral("Gamma service:")); // the source's caption
        QCOMPARE(gamma.removeButtonName(), QStringLiteral("removeGammaTokenButton"));

        const AccountKeyForm registry(QuoteSources::all());
        QCOMPARE(registry.rows().size(), 2);
        QCOMPARE(registry.rows().first().label, QStringLiteral("Tiingo token:"));
        QCOMPARE(registry.rows().first().editName(), QStringLiteral("tiingoTokenEdit"));
        QCOMPARE(registry.rows().first().settingKey, QStringLiteral("TiingoToken"));
        QCOMPARE(registry.rows().last().label, QStringLiteral("Massive key:"));
        QCOMPARE(registry.rows().last().editName(), QStringLiteral("massiveKeyEdit"));
        QCOMPARE(registry.rows().last().settingKey, QStringLiteral("MassiveKey"));
    }

    // What the second key's box does to its own setting, the first key's left alone: the setting
    // before, what is done in the box ("type:" text, "remove"), the placeholder then, the
    // setting once saved and the placeholder after.
    void accountKeysSaveTheirOwnSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("placeholderAfter");
        const QString none = QStringLiteral("none: the source is skipped");
        const QString kept = QStringLiteral("stored (type to replace)");
        const QString removed = QStringLiteral("removed when applied");
        QTest::newRow("none, nothing done")
            << "absent" << QStringList() << none << "absent" << none;
        QTest::newRow("spaces only are no key") << "  " << QStringList() << none << "  " << none;
        QTest::newRow("stored, nothing done") << "k1" << QStringList() << kept << "k1" << kept;
        QTest::newRow("typed") << "absent" << QStringList{"type: n1 "} << none << "n1" << kept;
        QTest::newRow("typed over a stored one")
            << "k1" << QStringList{"type:n1"} << kept << "n1" << kept;
        QTest::newRow("typed spaces only")
            << "k1" << QStringList{"type:  "} << kept << "k1" << kept;
        QTest::newRow("removed") << "k1" << QStringList{"remove"} << removed << "absent" << none;
        QTest::newRow("removed, none stored")
            << "absent" << QStringList{"remove"} << removed << "absent" << none;
        QTest::newRow("removed, then typed")
            << "k1" << QStringList{"remove", "type:n1"} << kept << "n1" << kept;
        QTest::newRow("removed, typed, erased")
            << "k1" << QStringList{"remove", "type:n1", "type:"} << kept << "k1" << kept;
        QTest::newRow("typed, then removed")
            << "k1" << QStringList{"type:n1", "remove"} << removed << "absent" << none;
    }
    void accountKeysSaveTheirOwnSetting()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, actions);
        QFETCH(QString, placeholder);
        QFETCH(QString, saved);
        QFETCH(QString, placeholderAfter);
        SettingsStore::save("Tarnwick", "Services", "AlphaKey", "alpha-1");
        if (stored != u"absent")
            SettingsStore::save("Tarnwick", "Services", "GammaToken", stored);
        AccountKeyForm form(twoKeyedSources());
        for (const QString& action : actions) {
            if (action == u"remove")
                form.remove(1);
            else
                form.setTyped(1, action.mid(QStringLiteral("type:").size()));
        }
        QCOMPARE(form.placeholder(1), placeholder);
        QCOMPARE(form.placeholder(0), QStringLiteral("stored (type to replace)"));
        form.save();
        QCOMPARE(serviceSetting("GammaToken"), saved);
        QCOMPARE(serviceSetting("AlphaKey"), QStringLiteral("alpha-1"));
        QCOMPARE(form.placeholder(1), placeholderAfter);
        form.save(); // saved once: a second save changes nothing
        QCOMPARE(serviceSetting("GammaToken"), saved);
    }

    // With two sources that need a key, the window has a row for each, in their order after the
    // sources' buttons; neither box shows its stored key, and each saves under its own setting.
    void settingsKeyRowsForEachKeyedSource()
    {
        SettingsStore::save("Tarnwick", "Services", "AlphaKey", "alpha-secret");
        SettingsStore::save("Tarnwick", "Services", "GammaToken", "gamma-secret");
        MessageRecorder messages; // no symbols.mdb here
        SettingsDialog w(twoKeyedSources());
        const ControlNames names = controlNames(&w);
        QCOMPARE(names.misnamed, QStringList());
        QCOMPARE(names.all.size(), 21); // the registry's window has one key row, 18 controls
        QVERIFY(!names.all.join(u' ').contains("tiingo"));
        QCOMPARE(child<QLabel>(&w, "alphaKeyLabel")->text(), QStringLiteral("Alpha key:"));
        QCOMPARE(child<QLabel>(&w, "gammaTokenLabel")->text(), QStringLiteral("Gamma service:"));
        QStringList chain;
        for (QWidget* at = child<QPushButton>(&w, "sourceDownButton")->nextInFocusChain();
             chain.size() < 5; at = at->nextInFocusChain())
            if (at->focusPolicy() & Qt::TabFocus)
                chain << at->objectName();
        QCOMPARE(chain, QStringList({"alphaKeyEdit", "removeAlphaKeyButton", "gammaTokenEdit",
                                     "removeGammaTokenButton", "adjustForSplitsCheck"}));
        for (const char* name : {"alphaKeyEdit", "gammaTokenEdit"}) {
            auto* edit = child<QLineEdit>(&w, name);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QVERIFY(edit->text().isEmpty());
            QCOMPARE(edit->placeholderText(), QStringLiteral("stored (type to replace)"));
            QCOMPARE(
                child<QLabel>(&w, QByteArray(name).replace("Edit", "Label").constData())->buddy(),
                edit);
        }
        QTest::keyClicks(child<QLineEdit>(&w, "gammaTokenEdit"), "gamma-new");
        QTest::mouseClick(child<QPushButton>(&w, "removeAlphaKeyButton"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&w, "alphaKeyEdit")->placeholderText(),
                 QStringLiteral("removed when applied"));
        QTest::mouseClick(child<QPushButton>(&w, "applyButton"), Qt::LeftButton);
        QCOMPARE(serviceSetting("GammaToken"), QStringLiteral("gamma-new"));
        QCOMPARE(serviceSetting("AlphaKey"), QStringLiteral("absent"));
        QVERIFY(child<QLineEdit>(&w, "gammaTokenEdit")->text().isEmpty());
        QCOMPARE(child<QLineEdit>(&w, "alphaKeyEdit")->placeholderText(),
                 QStringLiteral("none: the source is skipped"));
        QCOMPARE(child<QLineEdit>(&w, "gammaTokenEdit")->placeholderText(),
                 QStringLiteral("stored (type to replace)"));
    }

    void settingsWithoutDatabase()
    {
        MessageRecorder messages;
        SettingsDialog w;
        QVERIFY(messages.shown().isEmpty()); // said once the window is up, over it
        w.show();
        QTRY_COMPARE(messages.shown().size(), 1);
        QVERIFY(messages.texts().first().contains("symbols.mdb"));
        QVERIFY(!child<QCheckBox>(&w, "weekendQuotesCheck")->isEnabled());
        QVERIFY(!child<QSlider>(&w, "threadsSlider")->isEnabled());
        child<QCheckBox>(&w, "loadTipsCheck")->setChecked(false);
        w.apply(); // the tips option still works
        QCOMPARE(tips(), QStringLiteral("0"));
        QVERIFY(!QFile::exists(m_home->file("symbols.mdb")));
    }

    void splashOpensTheMainWindow()
    {
        setTips("0");
        auto* splash = new SplashScreen;
        splash->show();
        QVERIFY(splash->testAttribute(Qt::WA_DeleteOnClose));
        auto* bar = child<QProgressBar>(splash, "startProgressBar");
        QCOMPARE(bar->maximum(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 2, 30000);
        QPointer<SplashScreen> alive(splash);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 30000);
        MainWindow* main = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<MainWindow*>(w); m && m->isVisible())
                main = m;
        QVERIFY(main);
        QCOMPARE(main->windowTitle(), QStringLiteral("Tarnwick 4.0.1"));
    }

    // Every toolbar picture is drawn at its size and at twice that, for scaled screens.
    void toolbarPicturesAtOneAndTwoTimes()
    {
        MainWindow main;
        for (const char* name :
             {"createSecurityToolbarAction", "openToolbarAction", "securityFinderToolbarAction",
              "downloadToolbarAction", "convertToolbarAction", "symbolLookupToolbarAction",
              "settingsToolbarAction", "helpContentsToolbarAction", "rowCopyToolbarAction"}) {
            const QIcon icon = main.findChild<QAction*>(name)->icon();
            QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(24, 24), QSize(48, 48)}));
            const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
            QCOMPARE(sharp.size(), QSize(48, 48));
            QVERIFY2(!sharp.toImage().allGray(), name); // drawn, not blank
        }
        QCOMPARE(picture("ok").availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32)}));
        QCOMPARE(picture("nodata").availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32)}));
        QVERIFY(picture("tarnwick").availableSizes().contains(QSize(256, 256)));
    }

    void menuCaptions()
    {
        MainWindow main;
        QStringList top;
        for (QAction* a : main.menuBar()->actions())
            top << a->text();
        QCOMPARE(top, QStringList({"&File   ", "&Tools    ", "&Window    ", "&Help"}));
        QCOMPARE(main.findChild<QAction*>("downloadAction")->shortcut(), QKeySequence(Qt::Key_F5));
        // The main window opens in the middle of the screen, not at its corner.
        QVERIFY(qAbs(main.geometry().center().x() -
                     main.screen()->availableGeometry().center().x()) <= 2);
        QCOMPARE(main.findChild<QAction*>("exitAction")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(!main.findChild<QAction*>("recentSeparator")->isVisible());
        main.addRecentOpened("IBM", m_home->file("data"), "IBM");
        QVERIFY(main.findChild<QAction*>("recentSeparator")->isVisible());
        QStringList tips;
        for (QAction* a : main.findChild<QToolBar*>("mainToolBar")->actions())
            tips << (a->isSeparator() ? "|" : a->toolTip());
        QCOMPARE(tips, QStringList({"New Security", "Open Security", "|", "Find Security", "|",
                                    "Download Quotes", "|", "Convert", "Symbol Lookup", "|",
                                    "Settings", "|", "", "|", "Copy to Clipboard"}));
    }
};

QTEST_MAIN(TestShellWindows)
#include "tst_shellwindows.moc"
