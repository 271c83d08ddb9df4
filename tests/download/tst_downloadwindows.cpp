// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "download/DownloadProgressDialog.h"
#include "download/DownloadResultsDialog.h"
#include "download/DownloaderDialog.h"
#include "quotes/HttpClient.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "support/ControlNames.h"
#include "support/Controls.h"
#include "support/FakeQuoteService.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/MainStatus.h"

#include "ui/DateBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using Row = FakeQuoteService::DailyRow;

namespace {

const QString Password = QStringLiteral("806PLOVER270");

qint32 lastDate(const QString& dir, const QString& symbol)
{
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    return r.SecurityLastDate();
}

DownloadResultsDialog* resultsWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<DownloadResultsDialog*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

SecurityResult result(const QString& symbol, Outcome outcome, const Reason& reason = {})
{
    SecurityResult r;
    r.item.symbol = symbol;
    r.outcome = outcome;
    r.reason = reason;
    return r;
}

Reason cancelledReason()
{
    Reason r;
    r.kind = Reason::Cancelled;
    return r;
}

} // namespace

class TestDownloadWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeQuoteService> m_service;
    const QDate m_today{2024, 1, 10}; // a Wednesday
    QList<Row> m_days;
    QString m_us, m_india;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_service = std::make_unique<FakeQuoteService>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::setTodayForTests(m_today);
        SymbolDatabase::create(m_home->file("symbols.mdb"), Password, {});
        SettingsStore::save("Tarnwick", "Services", "Source", "classic");
        SettingsStore::save("Tarnwick", "Services", "HistoricalQuoteUrl", m_service->baseUrl());
        SettingsStore::save("Tarnwick", "Services", "CurrentQuoteUrl", m_service->baseUrl());
        m_days = FakeQuoteService::generateDays(QDate(2023, 12, 1), m_today);
        m_us = m_home->file("us");
        m_india = m_home->file("india");
        addSecurity(m_us, "IBM", m_days.mid(0, m_days.size() - 3));
        addSecurity(m_us, "AAPL", m_days); // updated today
        addSecurity(m_india, "TCS.NS", m_days.mid(0, m_days.size() - 5));
        for (const char* s : {"IBM", "AAPL", "TCS.NS"})
            m_service->setHistory(s, m_days);
    }
    void cleanup()
    {
        deleteTopLevelWindows();
        Clock::setTodayForTests({});
        m_service.reset();
        m_home.reset();
    }

    void resultsWindowRowsAndSummary()
    {
        RunResult run;
        run.results = {result("A", Outcome::Ok), result("B", Outcome::UpToDate),
                       result("C", Outcome::NoData), result("D", Outcome::Ok)};
        DownloadResultsDialog w(run);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Download Results"));
        auto* list = child<QTreeWidget>(&w, "resultList");
        QCOMPARE(list->topLevelItemCount(), 4);
        QList<int> images;
        for (int i = 0; i < 4; ++i)
            images << list->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        QCOMPARE(images, QList<int>({1, 1, 2, 1}));
        QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("No Data"));
        QCOMPARE(child<QLabel>(&w, "summaryLabel")->text(),
                 QStringLiteral("Completed : 2    |    Upto Date : 1    |    No Data : 1"));
        QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // Beside the result text, why a security was not downloaded; and a note when the run was
    // cancelled.
    void resultsWindowReasons()
    {
        RunResult run;
        Reason refused;
        refused.kind = Reason::Unreachable;
        refused.host = "127.0.0.1";
        refused.message = "Connection refused";
        run.results = {result("A", Outcome::Ok), result("B", Outcome::Failed, refused)};
        // Three left by a cancel: counted, not listed.
        for (const char* s : {"C", "D", "E"})
            run.results.append(result(s, Outcome::Skipped, cancelledReason()));
        run.cancelled = true;
        run.notRun = 3;
        DownloadResultsDialog w(run);
        w.show();
        auto* list = child<QTreeWidget>(&w, "resultList");
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("Reason"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("No Data"));
        QCOMPARE(list->topLevelItem(1)->text(2),
                 QStringLiteral("127.0.0.1 unreachable: Connection refused"));
        QCOMPARE(list->topLevelItem(1)->toolTip(0),
                 QStringLiteral("127.0.0.1 unreachable: Connection refused"));
        QCOMPARE(list->topLevelItem(0)->text(2), QString());
        auto* note = child<QLabel>(&w, "cancelledLabel");
        QVERIFY(note->isVisible());
        QCOMPARE(
            note->text(),
            QStringLiteral("The download was cancelled: 3 of the securities were not downloaded."));
        run.results.resize(2);
        run.cancelled = false;
        run.notRun = 0;
        DownloadResultsDialog complete(run);
        complete.show();
        QVERIFY(!child<QLabel>(&complete, "cancelledLabel")->isVisible());
        QVERIFY(!child<QLabel>(&complete, "notesLabel")->isVisible());
    }

    // A security from a later source says so, counted as completed; the run's notes show below.
    void resultsWindowSourcesAndNotes()
    {
        RunResult run;
        run.results = {result("A", Outcome::Ok), result("B", Outcome::Ok)};
        run.results[0].via = "tiingo";
        run.notes = {"tiingo skipped for the rest of the run: api.tiingo.com: the "
                     "token was refused (HTTP 401 Unauthorized)"};
        DownloadResultsDialog w(run);
        w.show();
        auto* list = child<QTreeWidget>(&w, "resultList");
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("OK via tiingo"));
        QCOMPARE(child<QLabel>(&w, "summaryLabel")->text(),
                 QStringLiteral("Completed : 2    |    Upto Date : 0    |    No Data : 0"));
        auto* notes = child<QLabel>(&w, "notesLabel");
        QVERIFY(notes->isVisible());
        QCOMPARE(notes->text(), run.notes.first());
    }

    // From the remembered folder list to the results window, as a user goes.
    void selectAndDownload()
    {
        SymbolDatabase(m_home->file("symbols.mdb"), Password).replaceFolders({m_us});
        MessageRecorder messages;
        auto* w = new DownloaderDialog;
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("Downloader"));
        QCOMPARE(mainStatusText(), QStringLiteral("Download Listing."));
        auto* folders = child<QListWidget>(w, "folderList");
        auto* list = child<QTreeWidget>(w, "securityList");
        auto* label = child<QLabel>(w, "selectedCountLabel");
        QTRY_COMPARE(folders->count(), 1); // loaded by the timer
        QCOMPARE(folders->item(0)->text(), m_us);
        QVERIFY(list->topLevelItemCount() == 0);

        child<QLineEdit>(w, "folderEdit")->setText("  " + m_india + "  ");
        QTest::mouseClick(child<QToolButton>(w, "addFolderButton"), Qt::LeftButton);
        QCOMPARE(folders->count(), 2);
        QTest::mouseClick(child<QToolButton>(w, "addFolderButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"Already Exists."});
        QCOMPARE(folders->count(), 2);

        folders->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), m_us);
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("IBM"));
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(list->topLevelItem(2)->text(2), formatLocaleDate(20240110));
        QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Unchecked); // updated today
        QCOMPARE(label->text(), QStringLiteral("1 Securities Selected."));
        folders->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(list->topLevelItemCount(), 5);
        QCOMPARE(label->text(), QStringLiteral("2 Securities Selected."));

        // Unticking a folder row unticks its securities only.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
        QCOMPARE(list->topLevelItem(4)->checkState(0), Qt::Checked);
        QCOMPARE(label->text(), QStringLiteral("1 Securities Selected."));
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);

        QTest::mouseClick(child<QPushButton>(w, "downloadButton"), Qt::LeftButton);
        QCOMPARE(w->run().items.size(), 2);
        QCOMPARE(w->run().items[0].folder, m_us);
        QCOMPARE(w->run().items[0].start, QDate(2024, 1, 6)); // the day after IBM's last
        QCOMPARE(w->run().items[1].symbol, QStringLiteral("TCS.NS"));
        QVERIFY(!w->run().currentQuote);
        QVERIFY(!w->run().correction);
        QTRY_VERIFY_WITH_TIMEOUT(resultsWindow() != nullptr, 20000);
        DownloadResultsDialog* results = resultsWindow();
        auto* rows = child<QTreeWidget>(results, "resultList");
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(0)->text(1), QStringLiteral("OK"));
        QCOMPARE(rows->topLevelItem(1)->text(1), QStringLiteral("OK"));
        QCOMPARE(child<QLabel>(results, "summaryLabel")->text(),
                 QStringLiteral("Completed : 2    |    Upto Date : 0    |    No Data : 0"));
        QCOMPARE(lastDate(m_us, "IBM"), 20240110);
        QCOMPARE(lastDate(m_india, "TCS.NS"), 20240110);
        QCOMPARE(mainStatusText(), QStringLiteral("Download Progress."));
        // The folder list was saved when the window closed.
        QCOMPARE(SymbolDatabase(m_home->file("symbols.mdb"), Password).readFolders(),
                 QStringList({m_us, m_india}));
    }

    // Opened for folders just set up: each is ticked once the list is loaded, the remembered row
    // when it names the same folder, a new row otherwise.
    void ticksFoldersOnLoad()
    {
        SymbolDatabase(m_home->file("symbols.mdb"), Password).replaceFolders({m_us});
        DownloaderDialog w;
        w.tickOnLoad({m_us + "/", m_india});
        w.show();
        auto* folders = child<QListWidget>(&w, "folderList");
        auto* list = child<QTreeWidget>(&w, "securityList");
        QTRY_COMPARE(folders->count(), 2);
        QCOMPARE(folders->item(0)->text(), m_us);
        QCOMPARE(folders->item(1)->text(), m_india);
        QCOMPARE(folders->item(0)->checkState(), Qt::Checked);
        QCOMPARE(folders->item(1)->checkState(), Qt::Checked);
        QCOMPARE(list->topLevelItemCount(), 5);
        QCOMPARE(child<QLabel>(&w, "selectedCountLabel")->text(),
                 QStringLiteral("2 Securities Selected."));
        QCOMPARE(w.focusWidget(), child<QPushButton>(&w, "downloadButton")); // Enter downloads
    }

    void nothingSelected()
    {
        MessageRecorder messages;
        DownloaderDialog w;
        w.show();
        child<QLineEdit>(&w, "folderEdit")->setText(m_us);
        QTest::mouseClick(child<QToolButton>(&w, "addFolderButton"), Qt::LeftButton);
        auto* folders = child<QListWidget>(&w, "folderList");
        folders->item(0)->setCheckState(Qt::Checked);
        auto* list = child<QTreeWidget>(&w, "securityList");
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(child<QLabel>(&w, "selectedCountLabel")->text(),
                 QStringLiteral("0 Securities Selected."));
        QTest::mouseClick(child<QPushButton>(&w, "downloadButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"No Securities Selected."});
        QVERIFY(w.isVisible());

        // A folder that is not a MetaStock folder is reported and dropped from the list.
        child<QLineEdit>(&w, "folderEdit")->setText(m_home->file("nowhere"));
        QTest::mouseClick(child<QToolButton>(&w, "addFolderButton"), Qt::LeftButton);
        folders->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(messages.texts().last(), QStringLiteral("No MetaStock Files Found."));
        QCOMPARE(folders->count(), 1);
        QTest::mouseClick(child<QPushButton>(&w, "clearAllButton"), Qt::LeftButton);
        QCOMPARE(folders->count(), 0);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    // Folders without MetaStock files are reported and dropped; Enter in the Folder box adds the
    // folder; "- All" resets the count.
    void foldersWithoutMetaStockFiles()
    {
        MessageRecorder messages;
        DownloaderDialog w;
        w.show();
        QDir().mkpath(m_home->file("empty"));
        QDir().mkpath(m_home->file("text"));
        QFile note(m_home->file("text/readme.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("not quotes\n");
        note.close();
        auto* folders = child<QListWidget>(&w, "folderList");
        auto* box = child<QLineEdit>(&w, "folderEdit");
        for (const QString& f : {m_us, m_home->file("empty"), m_home->file("text")}) {
            box->setText(f);
            QTest::keyClick(box, Qt::Key_Return);
        }
        QCOMPARE(folders->count(), 3);
        QVERIFY(w.isVisible()); // Enter added, it did not download
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(box->toolTip(), m_home->file("text"));
        folders->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(child<QLabel>(&w, "selectedCountLabel")->text(),
                 QStringLiteral("1 Securities Selected."));
        for (int i = 0; i < 2; ++i) {
            folders->item(1)->setCheckState(Qt::Checked);
            QCOMPARE(messages.texts().last(), QStringLiteral("No MetaStock Files Found."));
        }
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(folders->count(), 1);
        QCOMPARE(child<QTreeWidget>(&w, "securityList")->topLevelItemCount(),
                 3); // the first folder's rows stay
        QVERIFY(child<QTreeWidget>(&w, "securityList")
                    ->topLevelItem(0)
                    ->font(0)
                    .bold()); // a folder row
        QVERIFY(!child<QTreeWidget>(&w, "securityList")->topLevelItem(1)->font(0).bold());
        // An unreadable correction date starts nothing.
        child<QCheckBox>(&w, "dataCorrectionCheck")->setChecked(true);
        child<DateBox>(&w, "fromDatePicker")->setText("13/45/2024");
        QTest::mouseClick(child<QPushButton>(&w, "downloadButton"), Qt::LeftButton);
        QVERIFY(messages.texts().last().startsWith("\"13/45/2024\" is not a date."));
        QVERIFY(w.isVisible());
        QVERIFY(w.progressWindow() == nullptr);
        QTest::mouseClick(child<QPushButton>(&w, "clearAllButton"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&w, "selectedCountLabel")->text(),
                 QStringLiteral("No Securities Selected."));
    }

    // Cancel pressed while a request waits: the current security finishes, the rest is skipped.
    void cancelWhileWaiting()
    {
        m_service->setDelayMs(300);
        for (const char* s : {"A1", "A2", "A3"}) {
            addSecurity(m_home->file("many"), s, m_days.mid(0, 10));
            m_service->setHistory(s, m_days);
        }
        DownloadRun run = DownloadRun::fromSettings();
        for (const char* s : {"A1", "A2", "A3"})
            run.items.append({s, {}, QDate(2023, 12, 20), m_home->file("many")});
        auto* progress = new DownloadProgressDialog(run);
        QTimer::singleShot(100, progress, [progress] {
            QCOMPARE(child<QLabel>(progress, "activityLabel")->text(), QStringLiteral("A1"));
            QCOMPARE(child<QProgressBar>(progress, "securitiesProgressBar")->maximum(), 3);
            QTest::mouseClick(child<QPushButton>(progress, "cancelButton"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(progress, "cancelButton"), Qt::LeftButton);
        });
        progress->startUp();
        QVERIFY(resultsWindow());
        QCOMPARE(child<QTreeWidget>(resultsWindow(), "resultList")->topLevelItemCount(), 1);
        QCOMPARE(mainStatusText(), QStringLiteral("1 of 3 Completed. / "));
        QCOMPARE(lastDate(m_home->file("many"), "A1"), 20240110);
        QCOMPARE(m_service->requests().size(), 1);
    }

    // A service refusing three securities in a row: the window says it pauses, then goes on.
    void pauseIsShown()
    {
        SettingsStore::save("Tarnwick", "Download", "RateLimitPauseSeconds",
                            "10"); // 100 ms, scaled
        HttpRequest::setDelayScaleForTests(0.01);
        m_service->setHandler([this](const QString& path, const QUrlQuery& query) {
            FakeQuoteService::Response r;
            if (path == u"/table.csv" && query.queryItemValue("s").startsWith("R")) {
                r.status = 429;
                return r;
            }
            r.body = FakeQuoteService::historyCsv(m_days);
            return r;
        });
        DownloadRun run = DownloadRun::fromSettings();
        for (const char* s : {"R1", "R2", "R3", "A1"}) {
            addSecurity(m_home->file("busy"), s, m_days.mid(0, 10));
            run.items.append({s, {}, QDate(2023, 12, 20), m_home->file("busy")});
        }
        auto* progress = new DownloadProgressDialog(run);
        QStringList seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, progress, [&] {
            const QString text = child<QLabel>(progress, "activityLabel")->text();
            if (seen.isEmpty() || seen.last() != text)
                seen << text;
        });
        poll.start(20);
        progress->startUp();
        poll.stop();
        HttpRequest::setDelayScaleForTests(1);
        const QStringList pause = seen.filter("The quote service asks for a pause: going on in ");
        QVERIFY2(!pause.isEmpty() && pause.first().endsWith(" seconds."),
                 qPrintable(seen.join('|')));
        QCOMPARE(child<QTreeWidget>(resultsWindow(), "resultList")->topLevelItemCount(), 4);
        QCOMPARE(lastDate(m_home->file("busy"), "A1"), 20240110); // then it went on
    }
    // The progress window hands the run's whole result on: the rows, and the notes about the
    // run (here the request rate going back to full).
    void progressHandsOnTheResult()
    {
        Config::setReducedRate(true);
        DownloadRun run = DownloadRun::fromSettings();
        run.items = {{"IBM", {}, QDate(2024, 1, 8), m_us}, {"AAPL", {}, QDate(2024, 1, 11), m_us}};
        auto* progress = new DownloadProgressDialog(run);
        progress->startUp();
        QVERIFY(resultsWindow());
        auto* rows = child<QTreeWidget>(resultsWindow(), "resultList");
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(1)->text(1), QStringLiteral("Up to date"));
        auto* notes = child<QLabel>(resultsWindow(), "notesLabel");
        QCOMPARE(notes->text(), QStringLiteral("no request was refused: the next run asks at the "
                                               "full request rate again"));
        QVERIFY(!Config::reducedRate());
    }

    // The option boxes start as the previous run of the session had them.
    void optionsFollowThePreviousRun_data()
    {
        QTest::addColumn<bool>("currentQuote");
        QTest::addColumn<bool>("correction");
        QTest::newRow("neither") << false << false;
        QTest::newRow("current quote") << true << false;
        QTest::newRow("correction") << false << true;
    }
    void optionsFollowThePreviousRun()
    {
        QFETCH(bool, currentQuote);
        QFETCH(bool, correction);
        DownloadRun previous;
        previous.currentQuote = currentQuote;
        previous.correction = correction;
        DownloaderDialog w(previous);
        QCOMPARE(child<QCheckBox>(&w, "currentQuoteCheck")->isChecked(), currentQuote);
        QCOMPARE(child<QCheckBox>(&w, "dataCorrectionCheck")->isChecked(), correction);
    }

    // Every control of the download windows says its role in its name.
    void controlsSayTheirRole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("controls");
        QTest::newRow("downloader") << "DownloaderDialog" << 15;
        QTest::newRow("progress") << "DownloadProgressDialog" << 13;
        QTest::newRow("results") << "DownloadResultsDialog" << 5;
    }
    void controlsSayTheirRole()
    {
        QFETCH(QString, window);
        QFETCH(int, controls);
        std::unique_ptr<QWidget> w;
        if (window == u"DownloaderDialog")
            w = std::make_unique<DownloaderDialog>();
        else if (window == u"DownloadProgressDialog")
            w = std::make_unique<DownloadProgressDialog>();
        else
            w = std::make_unique<DownloadResultsDialog>();
        const ControlNames names = controlNames(w.get());
        QCOMPARE(names.misnamed, QStringList());
        QCOMPARE(names.all.size(), controls);
    }
};

QTEST_MAIN(TestDownloadWindows)
#include "tst_downloadwindows.moc"
