// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "download/DownloadResultsDialog.h"
#include "download/DownloaderDialog.h"
#include "shell/AboutDialog.h"
#include "shell/FirstStart.h"
#include "shell/MainWindow.h"
#include "shell/RowCopy.h"
#include "shell/SettingsDialog.h"
#include "shell/SplashScreen.h"
#include "shell/TipDialog.h"
#include "support/Controls.h"
#include "support/FakeQuoteService.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/ActiveDownload.h"
#include "ui/ModalDialog.h"
#include "ui/Pictures.h"
#include "ui/UrlOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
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
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString Password = QStringLiteral("806PLOVER270");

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
        auto* list = child<QListWidget>(w, "lstSources");
        for (int i = 0; i < list->count(); ++i)
            rows << (list->item(i)->checkState() == Qt::Checked ? "[x] " : "[ ] ") +
                        list->item(i)->text();
        return rows;
    }
    static void tick(QWidget* w, int row, bool on)
    {
        child<QListWidget>(w, "lstSources")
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
        resetShared();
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
        QVERIFY(all.contains(child<QLabel>(&tip, "lblTipText")->text()));
        for (int i = 0; i < 10; ++i) {
            QTest::mouseClick(child<QPushButton>(&tip, "cmdNextTip"), Qt::LeftButton);
            QVERIFY(all.contains(child<QLabel>(&tip, "lblTipText")->text()));
        }
        child<QCheckBox>(&tip, "chkLoadTipsAtStartup")->setChecked(false);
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
            child<QLabel>(&tip, "lblTipText")->text(),
            QStringLiteral(
                "That the TIP.TXT file was not found? \r\n\r\nCreate a text file named TIP.TXT "
                "using NotePad with 1 tip per line. Then place it in the same directory as the "
                "application. "));
        QTest::mouseClick(child<QPushButton>(&tip, "cmdNextTip"),
                          Qt::LeftButton); // changes nothing
        QVERIFY(child<QLabel>(&tip, "lblTipText")->text().startsWith("That the"));
    }

    // The tip once at the first tick, then the active child's caption every 3 seconds.
    void timerAndStatusPanel()
    {
        MainWindow main;
        main.show();
        QCOMPARE(SettingsStore::get("Tarnwick", "InstallDir", "Dir"),
                 QDir::cleanPath(m_home->path()));
        auto* panel = child<QLabel>(&main, "Panel1");
        auto* timer = child<QTimer>(&main, "Timer1");
        QTRY_COMPARE(timer->interval(), Clock::scaledMs(3000));
        QCOMPARE(m_modals, 1);
        QTRY_COMPARE(panel->text(), QStringLiteral("Tarnwick 4.0.1"));

        addDatasheet(main, "DataSheet of IBM", 1);
        QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QStringLiteral("DataSheet of IBM"), 30000);
        QCOMPARE(m_modals, 1); // the tip only once

        main.findChild<QAction*>("mnuClose")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QStringLiteral("Tarnwick 4.0.1"), 30000);
    }

    void noTipWhenTurnedOff()
    {
        setTips("0");
        MainWindow main;
        main.show();
        QTRY_COMPARE(child<QTimer>(&main, "Timer1")->interval(), Clock::scaledMs(3000));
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
        main.findChild<QAction*>("mnuClose")->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        auto* results = new DownloadResultsDialog;
        results->show();
        main.findChild<QAction*>("mnuCloseAll")->trigger();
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
        QAction* download = main.findChild<QAction*>("mnuDownload");
        download->trigger();
        QCOMPARE(downloads, 1);
        QVERIFY(ActiveDownload::running());
        for (const char* name : {"mnuDownload", "tbDownload", "mnuCreateSecurity", "mnuAdjustData",
                                 "mnuAdjustSecurity", "mnuSetUpFolders"})
            QVERIFY2(!main.findChild<QAction*>(name)->isEnabled(), name);
        bool exitAsked = false;
        QTimer::singleShot(100, &main, [&] {
            download->trigger(); // greyed out: nothing happens
            QTest::keyClick(&main, Qt::Key_F5);
            messages.answerNext(MsgResult::No);
            main.findChild<QAction*>("mnuExit")->trigger();
            exitAsked = messages.texts().contains("A download is running. Stop it and exit?");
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
        QVERIFY(main.findChild<QAction*>("mnuCreateSecurity")->isEnabled());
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
        main.findChild<QAction*>("tbRowCopy")->trigger();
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
        main.findChild<QAction*>("mnuYahoo")->trigger();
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
        main.findChild<QAction*>("mnuContents")->trigger();
        QCOMPARE(opened,
                 QList<QUrl>{QUrl::fromLocalFile(AppPaths::shippedFile("help/TarnwickHelp.html"))});

        AboutDialog about;
        about.show();
        QCOMPARE(about.windowTitle(), QStringLiteral("About Tarnwick"));
        QCOMPARE(child<QLabel>(&about, "Label1")->text(), QStringLiteral("Tarnwick for Metastock"));
        QCOMPARE(child<QLabel>(&about, "Label2")->text(), QStringLiteral("Version 4  Revision 01"));
        auto* link = child<QLabel>(&about, "Label4");
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        auto moveOver = [](QWidget* w) {
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        };
        moveOver(link);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        moveOver(child<QFrame>(&about, "Picture1"));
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
        QAction* contents = main.findChild<QAction*>("mnuContents");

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
            QVERIFY(!child<QCheckBox>(&w, "Check1")->isChecked()); // s1 = 2 is not "on"
            QCOMPARE(child<QSlider>(&w, "Slider1")->value(), 4);
            QCOMPARE(child<QLabel>(&w, "Label1")->text(), QStringLiteral("4"));
            QVERIFY(!child<QCheckBox>(&w, "Check2")->isChecked());
            QCOMPARE(sourceRows(&w),
                     QStringList({"[x] Chart service", // the default
                                  "[ ] Tiingo (needs a token)", "[ ] Classic CSV service"}));
            const auto* splits = child<QCheckBox>(&w, "chkAdjustForSplits");
            QCOMPARE(splits->text(), QStringLiteral("Adjust stored prices for splits"));
            QVERIFY(splits->isChecked()); // the default
            child<QSlider>(&w, "Slider1")->setValue(2);
            QCOMPARE(child<QLabel>(&w, "Label1")->text(), QStringLiteral("2"));
            QTest::mouseClick(child<QPushButton>(&w, "Command3"), Qt::LeftButton); // Cancel
        }
        QCOMPARE(SymbolDatabase(m_home->file("symbols.mdb"), Password).readSettings().s2, 4);
        {
            SettingsDialog w;
            w.show();
            child<QCheckBox>(&w, "Check1")->setChecked(true);
            child<QSlider>(&w, "Slider1")->setValue(5);
            child<QCheckBox>(&w, "Check2")->setChecked(true);
            tick(&w, 0, false);
            tick(&w, 2, true);
            child<QCheckBox>(&w, "chkAdjustForSplits")->setChecked(false);
            QTest::mouseClick(child<QPushButton>(&w, "Command2"), Qt::LeftButton); // Apply
            QTest::mouseClick(child<QPushButton>(&w, "Command2"), Qt::LeftButton);
            QVERIFY(w.isVisible());
            QCOMPARE(shared().DownloadWeekendQuotes, qint16(1));
            QCOMPARE(shared().DownloadThreads, 5);
            QCOMPARE(Config::quoteSource(), QStringLiteral("classic"));
            QVERIFY(!Config::adjustForSplits());
            QTest::mouseClick(child<QPushButton>(&w, "Command1"), Qt::LeftButton); // OK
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
            QVERIFY(!child<QCheckBox>(&w, "chkAdjustForSplits")->isChecked());
            child<QCheckBox>(&w, "chkAdjustForSplits")->setChecked(true);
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
            QCOMPARE(sourceRows(&w), QStringList({"[x] Classic CSV service", "[ ] Chart service",
                                                  "[ ] Tiingo (needs a token)"}));
            auto* token = child<QLineEdit>(&w, "txtTiingoToken");
            QCOMPARE(token->echoMode(), QLineEdit::Password);
            QVERIFY(token->text().isEmpty()); // the stored one is not put back
            QVERIFY(!token->placeholderText().contains("stored-secret"));
            tick(&w, 1, true);
            tick(&w, 2, true);
            auto* list = child<QListWidget>(&w, "lstSources");
            list->setCurrentRow(2);
            QTest::mouseClick(child<QPushButton>(&w, "cmdSourceUp"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&w, "cmdSourceUp"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&w, "cmdSourceUp"), Qt::LeftButton); // at the top
            QCOMPARE(list->currentRow(), 0);
            list->setCurrentRow(1);
            QTest::mouseClick(child<QPushButton>(&w, "cmdSourceDown"), Qt::LeftButton);
            QCOMPARE(sourceRows(&w), QStringList({"[x] Tiingo (needs a token)", "[x] Chart service",
                                                  "[x] Classic CSV service"}));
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
            QCOMPARE(sourceRows(&w), QStringList({"[x] Tiingo (needs a token)", "[x] Chart service",
                                                  "[ ] Classic CSV service"}));
            QTest::keyClicks(child<QLineEdit>(&w, "txtTiingoToken"), " new-secret-2 ");
            QTest::mouseClick(child<QPushButton>(&w, "Command2"), Qt::LeftButton); // Apply
            QCOMPARE(Config::quoteSourceSetting("TiingoToken"), QStringLiteral("new-secret-2"));
            QVERIFY(child<QLineEdit>(&w, "txtTiingoToken")->text().isEmpty());

            // None ticked: said, and the sources stay as they were.
            MessageRecorder messages;
            tick(&w, 0, false);
            tick(&w, 1, false);
            w.apply();
            QCOMPARE(messages.shown().size(), 1);
            QCOMPARE(Config::quoteSources(), QStringList({"tiingo", "chart"}));

            QTest::mouseClick(child<QPushButton>(&w, "cmdClearTiingoToken"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&w, "Command3"), Qt::LeftButton); // Cancel
        }
        QCOMPARE(Config::quoteSourceSetting("TiingoToken"),
                 QStringLiteral("new-secret-2")); // cancelled: kept
        {
            SettingsDialog w;
            QTest::mouseClick(child<QPushButton>(&w, "cmdClearTiingoToken"), Qt::LeftButton);
            w.apply();
        }
        QCOMPARE(Config::quoteSourceSetting("TiingoToken"), QString());
    }

    void settingsWithoutDatabase()
    {
        MessageRecorder messages;
        SettingsDialog w;
        QVERIFY(messages.shown().isEmpty()); // said once the window is up, over it
        w.show();
        QTRY_COMPARE(messages.shown().size(), 1);
        QVERIFY(messages.texts().first().contains("symbols.mdb"));
        QVERIFY(!child<QCheckBox>(&w, "Check1")->isEnabled());
        QVERIFY(!child<QSlider>(&w, "Slider1")->isEnabled());
        child<QCheckBox>(&w, "Check2")->setChecked(false);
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
        auto* bar = child<QProgressBar>(splash, "P");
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
             {"tbCreateSecurity", "tbOpen", "tbFinder", "tbDownload", "tbConvert", "tbLookup",
              "tbSettings", "tbContents", "tbRowCopy"}) {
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
        QCOMPARE(main.findChild<QAction*>("mnuDownload")->shortcut(), QKeySequence(Qt::Key_F5));
        // The main window opens in the middle of the screen, not at its corner.
        QVERIFY(qAbs(main.geometry().center().x() -
                     main.screen()->availableGeometry().center().x()) <= 2);
        QCOMPARE(main.findChild<QAction*>("mnuExit")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(!main.findChild<QAction*>("mnub5")->isVisible());
        main.addRecentItem("&1 IBM");
        QVERIFY(main.findChild<QAction*>("mnub5")->isVisible());
        QStringList tips;
        for (QAction* a : main.findChild<QToolBar*>("Toolbar1")->actions())
            tips << (a->isSeparator() ? "|" : a->toolTip());
        QCOMPARE(tips, QStringList({"New Security", "Open Security", "|", "Find Security", "|",
                                    "Download Quotes", "|", "Convert", "Symbol Lookup", "|",
                                    "Settings", "|", "", "|", "Copy to Clipboard"}));
    }
};

QTEST_MAIN(TestShellWindows)
#include "tst_shellwindows.moc"
