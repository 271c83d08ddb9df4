// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SettingsStore.h"
#include "lookup/AddSecurityDialog.h"
#include "lookup/IntradayChart.h"
#include "lookup/MarketPlaceDialog.h"
#include "lookup/SymbolCatalogueDialog.h"
#include "lookup/SymbolLookupDialog.h"
#include "support/ControlNames.h"
#include "support/Controls.h"
#include "support/FakeQuoteService.h"
#include "support/MessageRecorder.h"
#include "support/ModalDriver.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/DateBox.h"
#include "ui/OpenFileDialog.h"
#include "ui/UrlOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString Password = QStringLiteral("806PLOVER270");

QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

QStringList entries(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

void clickRow(QTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace

class TestLookupWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;

    void seed(const QList<SymbolRow>& rows)
    {
        SymbolDatabase::create(m_home->file("symbols.mdb"), Password, rows);
    }

private Q_SLOTS:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        setUrlOpenerHandler({});
        setOpenFileDialogHandler({});
        m_home.reset();
    }

    void emptyTable()
    {
        seed({});
        SymbolLookupDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Symbol Lookup"));
        QCOMPARE(entries(child<QComboBox>(&w, "exchangeCombo")), QStringList{"All"});
        QCOMPARE(child<QTreeWidget>(&w, "securityList")->topLevelItemCount(), 0);
        w.selectedName = "stale";
        QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton);
        QCOMPARE(w.selectedName, QString());
    }

    void exchangesAndFilter()
    {
        seed({{"Wipro", "WIPRO.NS", "NSE"},
              {"Reliance Industries", "RELIANCE.BO", "Bombay's"},
              {"Apple Inc.", "AAPL", "NASDAQ"},
              {"Infosys", "INFY.NS", "NSE"},
              {"Bharti Airtel", "BHARTIARTL.BO", "Bombay's"}});
        SymbolLookupDialog w;
        w.show();
        auto* box = child<QComboBox>(&w, "exchangeCombo");
        auto* list = child<QTreeWidget>(&w, "securityList");
        QCOMPARE(entries(box), QStringList({"All", "Bombay's", "NASDAQ", "NSE"}));
        QVERIFY(child<QGroupBox>(&w, "securitiesGroup")->font().bold());
        QVERIFY(!list->font().bold());
        QCOMPARE(column(list, 0), QStringList({"Bharti Airtel", "Reliance Industries", "Apple Inc.",
                                               "Infosys", "Wipro"}));
        box->setCurrentIndex(1);
        QCOMPARE(column(list, 1), QStringList({"BHARTIARTL.BO", "RELIANCE.BO"}));
        box->setCurrentIndex(0);
        QCOMPARE(list->topLevelItemCount(), 5);

        // Typing into the exchange box changes nothing.
        box->setFocus();
        QTest::keyClicks(box, "NSE");
        QCOMPARE(box->currentText(), QStringLiteral("All"));
        QCOMPARE(list->topLevelItemCount(), 5);
    }

    void singleSelection()
    {
        seed({{"  Infosys ", "INFY.NS", "NSE"}, {"Wipro", "WIPRO.NS", "NSE"}});
        SymbolLookupDialog w;
        w.show();
        auto* list = child<QTreeWidget>(&w, "securityList");
        clickRow(list, 1);
        QCOMPARE(child<QLineEdit>(&w, "selectedSecurityEdit")->text(), QStringLiteral("Wipro"));
        QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton);
        QCOMPARE(w.selectedName, QStringLiteral("Wipro"));
        QCOMPARE(w.selectedSymbol, QStringLiteral("WIPRO.NS"));

        SymbolLookupDialog again;
        again.show();
        auto* rows = child<QTreeWidget>(&again, "securityList");
        const QPoint at = rows->visualItemRect(rows->topLevelItem(0)).center();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(again.selectedName, QStringLiteral("Infosys"));
        QVERIFY(!again.isVisible());

        SymbolLookupDialog closed;
        closed.show();
        clickRow(child<QTreeWidget>(&closed, "securityList"), 0);
        QTest::mouseClick(child<QPushButton>(&closed, "closeButton"), Qt::LeftButton);
        QCOMPARE(closed.selectedName, QString());
    }

    void multiSelectionKeepsListOrder()
    {
        seed({{"A Co", "A", "X"}, {"B Co", "B", "X"}, {"C Co", "C", "X"}, {"D Co", "D", "X"}});
        SymbolLookupDialog w;
        w.setMultiSelect(true);
        w.show();
        auto* list = child<QTreeWidget>(&w, "securityList");
        clickRow(list, 3);
        clickRow(list, 0);
        clickRow(list, 2);
        QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton);
        const auto picked = [](const SymbolLookupDialog& d) {
            QStringList out;
            for (const SymbolLookupDialog::Pick& p : d.selection())
                out << p.name + '|' + p.symbol;
            return out;
        };
        QCOMPARE(picked(w), QStringList({"A Co|A", "C Co|C", "D Co|D"}));

        // Shown again and closed: the earlier selection is not delivered a second time.
        w.show();
        clickRow(list, 1);
        QTest::mouseClick(child<QPushButton>(&w, "closeButton"), Qt::LeftButton);
        QCOMPARE(picked(w), QStringList());
    }

    // New rows show up in the lookup at once, a new exchange in its sorted place.
    void addNewRefreshesTheLookup()
    {
        seed({{"Infosys", "INFY.NS", "NSE"}});
        MessageRecorder messages;
        SymbolLookupDialog w;
        w.show();
        child<QComboBox>(&w, "exchangeCombo")->setCurrentIndex(1);
        whenModalShows(
            [&](QWidget* dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Add New Security"));
                auto* name = child<QLineEdit>(dialog, "nameEdit");
                auto* symbol = child<QLineEdit>(dialog, "symbolEdit");
                auto* exchange = child<QComboBox>(dialog, "exchangeCombo");
                QCOMPARE(entries(exchange), QStringList{"NSE"});
                QCOMPARE(exchange->currentText(), QString());
                name->setText("Siemens AG");
                QTest::keyClicks(symbol, "sie.de");
                QCOMPARE(symbol->text(), QStringLiteral("SIE.DE"));
                QTest::mouseClick(child<QPushButton>(dialog, "addButton"), Qt::LeftButton);
                QCOMPARE(messages.texts(), QStringList{"Fill all fields."});
                exchange->setEditText("Xetra");
                QTest::mouseClick(child<QPushButton>(dialog, "addButton"), Qt::LeftButton);
                QCOMPARE(name->text(), QString());
                QCOMPARE(exchange->currentText(), QStringLiteral("Xetra")); // kept for the next one
                name->setText("  BASF  ");
                symbol->setText("BAS.DE");
                QTest::mouseClick(child<QPushButton>(dialog, "addButton"), Qt::LeftButton);
                QTest::mouseClick(child<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
            },
            &w);
        QTest::mouseClick(child<QPushButton>(&w, "newButton"), Qt::LeftButton);
        auto* box = child<QComboBox>(&w, "exchangeCombo");
        QCOMPARE(entries(box), QStringList({"All", "NSE", "Xetra"}));
        QCOMPARE(box->currentText(), QStringLiteral("All"));
        QCOMPARE(column(child<QTreeWidget>(&w, "securityList"), 0),
                 QStringList({"Infosys", "BASF", "Siemens AG"}));
    }

    void filterFailureKeepsTheList()
    {
        seed({{"Infosys", "INFY.NS", "NSE"}, {"Apple", "AAPL", "NASDAQ"}});
        MessageRecorder messages;
        SymbolLookupDialog w;
        QFile::remove(m_home->file("symbols.mdb"));
        child<QComboBox>(&w, "exchangeCombo")->setCurrentIndex(1);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.texts().first().contains("symbols.mdb"));
        QCOMPARE(child<QTreeWidget>(&w, "securityList")->topLevelItemCount(), 2);

        SymbolLookupDialog none; // opening without a database: silent, empty
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(child<QComboBox>(&none, "exchangeCombo")->count(), 0);
    }

    // Tools > Symbol Catalogue...: a directory read in through the file dialog, then found as
    // the user types; a malformed file says its line and changes nothing.
    void catalogueWindow()
    {
        seed({{"Barclays", "BARC.L", "London"}});
        QString asked;
        QString chosen =
            QStringLiteral(TARNWICK_SOURCE_DIR "/tests/symboldb/directories/otherlisted.txt");
        setOpenFileDialogHandler([&](QWidget*, const QString& title) {
            asked = title;
            return chosen;
        });
        SymbolCatalogueDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Symbol Catalogue"));
        auto* status = child<QLabel>(&w, "statusLabel");
        auto* list = child<QTreeWidget>(&w, "resultList");
        auto* search = child<QLineEdit>(&w, "searchEdit");
        QCOMPARE(status->text(), QStringLiteral("0 securities in the catalogue"));
        QTest::mouseClick(child<QPushButton>(&w, "importButton"), Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("Import an Exchange Directory"));
        QCOMPARE(status->text(), QStringLiteral("otherlisted.txt: 6 added, 0 kept, 0 delisted, 2 "
                                                "skipped\n6 securities in the catalogue"));
        QTest::keyClicks(search, "brk");
        QCOMPARE(column(list, 0), QStringList{"BRK-B"});
        QCOMPARE(column(list, 6), QStringList{"BRK.B"});
        QCOMPARE(column(list, 7), QStringList{"otherlisted.txt"});
        search->clear();
        QCOMPARE(list->topLevelItemCount(), 0);
        QTest::keyClicks(search, "aberdeen acq");
        QCOMPARE(column(list, 0), QStringList({"ACP-UN", "ACP-WT"}));
        search->setText("barclays"); // the symbol list is searched too
        QCOMPARE(column(list, 7), QStringList{"symbol list"});

        QFile bad(m_home->file("otherlisted.txt"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("ACT Symbol|Security Name|Exchange|CQS Symbol|ETF|Round Lot Size|Test "
                  "Issue|NASDAQ Symbol\nA|Agilent|N|A|N|100|N|A\n");
        bad.close();
        chosen = bad.fileName();
        QTest::mouseClick(child<QPushButton>(&w, "importButton"), Qt::LeftButton);
        QVERIFY2(status->text().startsWith("otherlisted.txt line 3: the file ends without its "
                                           "\"File Creation Time\" line"),
                 qPrintable(status->text()));
        QVERIFY(status->text().endsWith("\n6 securities in the catalogue"));
        chosen.clear(); // cancelled: nothing happens
        QTest::mouseClick(child<QPushButton>(&w, "importButton"), Qt::LeftButton);
        QVERIFY(status->text().startsWith("otherlisted.txt line 3"));
    }

    void catalogueWindowWithoutDatabase()
    {
        SymbolCatalogueDialog w;
        QVERIFY(child<QLabel>(&w, "statusLabel")->text().contains("does not exist"));
        QVERIFY(!child<QPushButton>(&w, "importButton")->isEnabled());
        QTest::keyClicks(child<QLineEdit>(&w, "searchEdit"), "a");
        QCOMPARE(child<QTreeWidget>(&w, "resultList")->topLevelItemCount(), 0);
    }

    void marketPlace()
    {
        QList<QUrl> opened;
        setUrlOpenerHandler([&](const QUrl& u) {
            opened << u;
            return true;
        });
        MarketPlaceDialog w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Select Market Place"));
        QCOMPARE(child<QComboBox>(&w, "marketPlaceCombo")->currentText(), QStringLiteral("India"));
        w.marketSymbol = "M&M.NS";
        child<QComboBox>(&w, "marketPlaceCombo")->setEditText("anything");
        QTest::mouseClick(child<QPushButton>(&w, "okButton"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://finance.yahoo.com/chart/M%26M.NS"));

        MarketPlaceDialog cancel;
        cancel.marketSymbol = "IBM";
        QTest::mouseClick(child<QPushButton>(&cancel, "cancelButton"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);

        SettingsStore::save("Tarnwick", "Web", "IntradayChartUrl",
                            "http://charts.test/i?s={symbol}&m={market}");
        QCOMPARE(IntradayChart::addressFor(" ^NSEI ", 16),
                 QStringLiteral("http://charts.test/i?s=%5ENSEI&m=16"));
        QVERIFY(!IntradayChart().showIntradayChart("  ", 16));
    }
    // The naming rule itself: each control is placed alone in a window, or in a group box.
    void controlNameRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("misnamed");
        QTest::newRow("role and kind") << "QPushButton"
                                       << "cancelButton" << false;
        QTest::newRow("shortest role") << "QPushButton"
                                       << "xButton" << false;
        QTest::newRow("numbered") << "QPushButton"
                                  << "Command1" << true;
        QTest::newRow("digit after kind") << "QPushButton"
                                          << "cancelButton2" << true;
        QTest::newRow("digit inside") << "QPushButton"
                                      << "cancel2Button" << true;
        QTest::newRow("capital first") << "QPushButton"
                                       << "CancelButton" << true;
        QTest::newRow("kind alone") << "QPushButton"
                                    << "Button" << true;
        QTest::newRow("kind lower") << "QPushButton"
                                    << "button" << true;
        QTest::newRow("underscore") << "QPushButton"
                                    << "cancel_Button" << true;
        QTest::newRow("old prefix") << "QPushButton"
                                    << "cmdCancel" << true;
        QTest::newRow("other kind") << "QLabel"
                                    << "cancelButton" << true;
        QTest::newRow("check is no button") << "QCheckBox"
                                            << "loadTipsButton" << true;
        QTest::newRow("check") << "QCheckBox"
                               << "loadTipsCheck" << false;
        QTest::newRow("progress bar") << "QProgressBar"
                                      << "recordsProgressBar" << false;
        QTest::newRow("date picker") << "DateBox"
                                     << "fromDatePicker" << false;
        QTest::newRow("date picker as edit") << "DateBox"
                                             << "fromDateEdit" << true;
        QTest::newRow("no rule for kind") << "QWidget"
                                          << "panelWidget" << true;
        QTest::newRow("in a group") << "grouped QCheckBox"
                                    << "Check1" << true;
        QTest::newRow("in a group, good") << "grouped QCheckBox"
                                          << "loadTipsCheck" << false;
        QTest::newRow("Qt's own") << "QPushButton"
                                  << "qt_internal1" << false;
    }
    void controlNameRule()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, misnamed);
        QWidget window;
        QWidget* parent = &window;
        if (kind.startsWith(u"grouped ")) {
            parent = new QGroupBox(&window);
            parent->setObjectName("optionsGroup");
            kind = kind.mid(8);
        }
        QWidget* control = nullptr;
        if (kind == u"QPushButton")
            control = new QPushButton(parent);
        else if (kind == u"QLabel")
            control = new QLabel(parent);
        else if (kind == u"QCheckBox")
            control = new QCheckBox(parent);
        else if (kind == u"QProgressBar")
            control = new QProgressBar(parent);
        else if (kind == u"DateBox")
            control = new DateBox(parent);
        else
            control = new QWidget(parent);
        control->setObjectName(name);
        const ControlNames names = controlNames(&window);
        const QString entry = name + u' ' + QString::fromLatin1(control->metaObject()->className());
        QCOMPARE(names.misnamed, misnamed ? QStringList{entry} : QStringList());
        QCOMPARE(names.all.contains(entry), !name.startsWith(u"qt_"));
    }

    // Every control of the lookup windows says its role in its name.
    // The Find box lists the symbol data's matches as it is typed; Search Online adds the chart
    // service's, each row saying where it came from; a service that gives nothing leaves the
    // local rows with a note; clearing the box brings the exchange's list back.
    void findAndSearchOnline_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("note");
        QTest::newRow("answered") << "answer"
                                  << QStringList{"WIPRO.NS local", "WIT chart", "WIPRO.BO chart"}
                                  << "3 found.";
        QTest::newRow("wrong shape")
            << "wrong" << QStringList{"WIPRO.NS local"} << "no list of quotes";
        QTest::newRow("unreachable")
            << "closed" << QStringList{"WIPRO.NS local"} << "The symbol data's matches are listed.";
    }
    void findAndSearchOnline()
    {
        QFETCH(QString, service);
        QFETCH(QStringList, rows);
        QFETCH(QString, note);
        seed({{"Wipro", "WIPRO.NS", "NSE"}, {"Infosys", "INFY.NS", "NSE"}});
        FakeQuoteService fake;
        QString asked;
        fake.setHandler([&](const QString& path, const QUrlQuery& query) {
            asked = path + '?' + query.query(QUrl::FullyEncoded);
            FakeQuoteService::Response r;
            r.contentType = "application/json";
            r.body = service == u"wrong"
                         ? QByteArray("{\"quotes\":{\"symbol\":\"WIT\"}}")
                         : QByteArray("{\"quotes\":[{\"symbol\":\"WIT\",\"longname\":\"Wipro "
                                      "Limited\",\"exchDisp\":\"NYSE\",\"quoteType\":\"EQUITY\"},"
                                      "{\"symbol\":\"WIPRO.NS\",\"shortname\":\"WIPRO LTD\"},"
                                      "{\"symbol\":\"WIPRO.BO\",\"shortname\":\"WIPRO LTD\"}]}");
            return r;
        });
        const QString base =
            service == u"closed" ? QStringLiteral("http://127.0.0.1:1") : fake.baseUrl();
        SettingsStore::save("Tarnwick", "Services", "ChartQuoteUrl", base);
        SettingsStore::save("Tarnwick", "Network", "RequestsPerSecondPerHost", "0");
        SymbolLookupDialog w;
        auto* list = child<QTreeWidget>(&w, "securityList");
        QCOMPARE(list->topLevelItemCount(), 2);
        auto shown = [&] {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->text(1) + ' ' + list->topLevelItem(i)->text(3);
            return out;
        };
        QTest::keyClicks(child<QLineEdit>(&w, "findEdit"), "wip");
        QCOMPARE(shown(), QStringList{"WIPRO.NS local"});
        QTest::mouseClick(child<QPushButton>(&w, "searchOnlineButton"), Qt::LeftButton);
        QCOMPARE(shown(), rows);
        QVERIFY2(child<QLabel>(&w, "searchNoteLabel")->text().contains(note),
                 qPrintable(child<QLabel>(&w, "searchNoteLabel")->text()));
        if (service != u"closed")
            QVERIFY2(asked.startsWith("/v1/finance/search?q=wip"), qPrintable(asked));
        child<QLineEdit>(&w, "findEdit")->clear();
        QCOMPARE(list->topLevelItemCount(), 2);
    }

    void controlsSayTheirRole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("controls");
        QTest::newRow("lookup") << "SymbolLookupDialog" << 11;
        QTest::newRow("add security") << "AddSecurityDialog" << 8;
        QTest::newRow("market place") << "MarketPlaceDialog" << 3;
        QTest::newRow("symbol catalogue") << "SymbolCatalogueDialog" << 5;
    }
    void controlsSayTheirRole()
    {
        QFETCH(QString, window);
        QFETCH(int, controls);
        std::unique_ptr<QWidget> w;
        if (window == u"SymbolLookupDialog")
            w = std::make_unique<SymbolLookupDialog>();
        else if (window == u"AddSecurityDialog")
            w = std::make_unique<AddSecurityDialog>();
        else if (window == u"SymbolCatalogueDialog")
            w = std::make_unique<SymbolCatalogueDialog>();
        else
            w = std::make_unique<MarketPlaceDialog>();
        const ControlNames names = controlNames(w.get());
        QCOMPARE(names.misnamed, QStringList());
        QCOMPARE(names.all.size(), controls);
    }
};

QTEST_MAIN(TestLookupWindows)
#include "tst_lookupwindows.moc"
