// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "AboutDialog.h"
#include "DataFolderSetup.h"
#include "FirstStart.h"
#include "RowCopy.h"
#include "SettingsDialog.h"
#include "TipDialog.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "convert/ConverterDialog.h"
#include "download/DownloaderDialog.h"
#include "lookup/SymbolLookupDialog.h"
#include "securities/AdjustSecurityDialog.h"
#include "securities/CreateMultipleDialog.h"
#include "securities/DeleteDataDialog.h"
#include "securities/NewSecurityDialog.h"
#include "securities/SecurityFinderDialog.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"
#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/MainStatus.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"
#include "ui/Pictures.h"
#include "ui/RecentMenu.h"
#include "ui/UrlOpener.h"
#include "viewer/ChartWindow.h"
#include "viewer/DatasheetWindow.h"
#include "viewer/OpenSecurityDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

namespace {

QAction* addItem(QMenu* menu, const QString& name, const QString& caption,
                 const QKeySequence& shortcut = {})
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_timer(new QTimer(this)),
      m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tarnwick 4.0.1"));
    m_mdi->setObjectName(QStringLiteral("MDIForm"));
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    resize(1100, 760);
    centreOnScreen(this);

    startUp();
    connect(&ActiveDownload::instance(), &ActiveDownload::runningChanged, this,
            &MainWindow::downloadRunning);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(Clock::scaledMs(100));
    connect(m_timer, &QTimer::timeout, this, &MainWindow::timerTick);
    m_timer->start();
    connect(m_clock, &QTimer::timeout, this, &MainWindow::updateClock);
    m_clock->start(1000);
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    setMainStatusHandler({});
    setRecentMenuHandler({});
}

void MainWindow::buildMenus()
{
    // Captions keep their trailing blanks: they space the menu bar as users know it.
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File   "));
    m_fileMenu->setObjectName(QStringLiteral("mnuFile"));
    QMenu* newMenu = m_fileMenu->addMenu(QStringLiteral("&New"));
    newMenu->setObjectName(QStringLiteral("mnuNew"));
    QAction* create =
        addItem(newMenu, QStringLiteral("mnuCreateSecurity"), QStringLiteral("Create Security"),
                QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* createMany = addItem(newMenu, QStringLiteral("mnuCreateMultiple"),
                                  QStringLiteral("Create Multiple Securities"));
    QAction* open = addItem(m_fileMenu, QStringLiteral("mnuOpen"), QStringLiteral("&Open"),
                            QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* openChart =
        addItem(m_fileMenu, QStringLiteral("mnuOpenChart"), QStringLiteral("Open Chart"));
    connect(create, &QAction::triggered, this, [this] {
        NewSecurityDialog dialog(this);
        runModal(dialog);
    });
    connect(createMany, &QAction::triggered, this, [this] {
        CreateMultipleDialog dialog(this);
        runModal(dialog);
    });
    connect(open, &QAction::triggered, this, [this] { showOpen(false); });
    connect(openChart, &QAction::triggered, this, [this] { showOpen(true); });
    m_fileMenu->addSeparator();
    connect(addItem(m_fileMenu, QStringLiteral("mnuSetUpFolders"),
                    QStringLiteral("Set Up Data Folders...")),
            &QAction::triggered, this, &MainWindow::setUpDataFolders);
    m_fileMenu->addSeparator();
    connect(addItem(m_fileMenu, QStringLiteral("mnuClose"), QStringLiteral("&Close"),
                    QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, &MainWindow::closeActiveChild);
    connect(addItem(m_fileMenu, QStringLiteral("mnuCloseAll"), QStringLiteral("Close All")),
            &QAction::triggered, this, &MainWindow::closeAll);
    m_fileMenu->addSeparator();
    m_recentSeparator = m_fileMenu->addSeparator();
    m_recentSeparator->setObjectName(QStringLiteral("mnub5"));
    m_recentSeparator->setVisible(false);
    m_exitAction = addItem(m_fileMenu, QStringLiteral("mnuExit"), QStringLiteral("&Exit"),
                           QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_exitAction, &QAction::triggered, this, [this] {
        if (stopDownloadFirst())
            ActiveDownload::whenEnded([] { QApplication::exit(0); });
    });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools    "));
    tools->setObjectName(QStringLiteral("mnuTools"));
    connect(addItem(tools, QStringLiteral("mnuDownload"), QStringLiteral("&Download"),
                    QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, [this] { showDownload(); });
    tools->addSeparator();
    QMenu* adjust = tools->addMenu(QStringLiteral("Adjust"));
    adjust->setObjectName(QStringLiteral("mnuAdjust"));
    connect(addItem(adjust, QStringLiteral("mnuAdjustSecurity"), QStringLiteral("Security")),
            &QAction::triggered, this, [this] {
                AdjustSecurityDialog dialog(this);
                runModal(dialog);
            });
    connect(addItem(adjust, QStringLiteral("mnuAdjustData"), QStringLiteral("Data")),
            &QAction::triggered, this, [this] {
                DeleteDataDialog dialog(this);
                runModal(dialog);
            });
    tools->addSeparator();
    connect(addItem(tools, QStringLiteral("mnuConvert"), QStringLiteral("&Convert"),
                    QKeySequence(Qt::Key_F6)),
            &QAction::triggered, this, [this] {
                ConverterDialog dialog(this);
                runModal(dialog);
            });
    tools->addSeparator();
    connect(addItem(tools, QStringLiteral("mnuFinder"), QStringLiteral("Security &Finder")),
            &QAction::triggered, this, [this] {
                SecurityFinderDialog dialog(this);
                runModal(dialog);
                const SecurityFinderDialog::Chosen& chosen = dialog.chosen();
                if (!chosen.folder.isEmpty())
                    openDatasheet(chosen.folder, chosen.name, chosen.symbol,
                                  QStringLiteral("DataSheet of ") + chosen.name);
            });
    connect(addItem(tools, QStringLiteral("mnuLookup"), QStringLiteral("Symbol &Lookup")),
            &QAction::triggered, this, [this] {
                SymbolLookupDialog lookup(this); // browsing only: the choice is not used here
                runModal(lookup);
            });
    tools->addSeparator();
    connect(addItem(tools, QStringLiteral("mnuSettings"), QStringLiteral("Settings")),
            &QAction::triggered, this, [this] {
                SettingsDialog dialog(this);
                runModal(dialog);
            });

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window    "));
    m_windowMenu->setObjectName(QStringLiteral("mnuWindow"));
    connect(addItem(m_windowMenu, QStringLiteral("mnuArrangeHorizontal"),
                    QStringLiteral("Arrange Horizontal")),
            &QAction::triggered, this, &MainWindow::arrangeHorizontal);
    connect(addItem(m_windowMenu, QStringLiteral("mnuArrangeCascade"),
                    QStringLiteral("Arrange Cascade")),
            &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(addItem(help, QStringLiteral("mnuContents"), QStringLiteral("Contents"),
                    QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, &MainWindow::openHelp);
    connect(addItem(help, QStringLiteral("mnuTip"), QStringLiteral("Tip of the day")),
            &QAction::triggered, this, [this] { showTipOfTheDay(this); });
    help->addSeparator();
    connect(addItem(help, QStringLiteral("mnuYahoo"), QStringLiteral("Yahoo Symbol Lookup")),
            &QAction::triggered, this, [this] { openUrl(Config::symbolLookupUrl()); });
    connect(addItem(help, QStringLiteral("mnuUpdates"), QStringLiteral("Browse For Updates")),
            &QAction::triggered, this, [this] { openUrl(Config::updatesUrl()); });
    help->addSeparator();
    connect(addItem(help, QStringLiteral("mnuAbout"), QStringLiteral("&About")),
            &QAction::triggered, this, [this] {
                AboutDialog about(this);
                runModal(about);
            });
}

void MainWindow::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar1"));
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setMovable(false);
    auto icon = [](const char* name) { return picture(QLatin1String(name)); };
    auto button = [&](const char* menuItem, const QString& tip, const char* picture) {
        QAction* item = findChild<QAction*>(QString::fromLatin1(menuItem));
        QAction* b = bar->addAction(icon(picture), tip);
        b->setObjectName(QStringLiteral("tb") + QString::fromLatin1(menuItem).mid(3));
        b->setEnabled(item->isEnabled());
        connect(b, &QAction::triggered, item, &QAction::trigger);
        return b;
    };
    button("mnuCreateSecurity", QStringLiteral("New Security"), "new");
    button("mnuOpen", QStringLiteral("Open Security"), "open");
    bar->addSeparator();
    button("mnuFinder", QStringLiteral("Find Security"), "find");
    bar->addSeparator();
    button("mnuDownload", QStringLiteral("Download Quotes"), "download");
    bar->addSeparator();
    button("mnuConvert", QStringLiteral("Convert"), "convert");
    button("mnuLookup", QStringLiteral("Symbol Lookup"), "lookup");
    bar->addSeparator();
    button("mnuSettings", QStringLiteral("Settings"), "settings");
    bar->addSeparator();
    QAction* help = button("mnuContents", QString(), "help");
    help->setToolTip(QString());
    bar->addSeparator();
    QAction* copy = bar->addAction(icon("copy"), QStringLiteral("Copy to Clipboard"));
    copy->setObjectName(QStringLiteral("tbRowCopy"));
    connect(copy, &QAction::triggered, this, &MainWindow::rowCopy);
}

void MainWindow::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setMinimumWidth(i == 0 ? 200 : 60);
        m_panels[i]->setAlignment(Qt::AlignCenter);
        if (i == 0) {
            m_panels[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            statusBar()->addWidget(m_panels[i], 1);
        } else {
            statusBar()->addPermanentWidget(m_panels[i]);
        }
    }
    // Lock states cannot be asked of every desktop: they are learnt from the keys typed here
    // (a letter's case against Shift, a keypad key's meaning), and shown dimmed until known.
    m_panels[1]->setText(QStringLiteral("CAPS"));
    m_panels[2]->setText(QStringLiteral("NUM"));
    m_panels[1]->setEnabled(false);
    m_panels[2]->setEnabled(false);
    m_panels[3]->setText(QStringLiteral("INS"));
    setMainStatusHandler([this](const QString& text) { m_panels[0]->setText(text); });
    setRecentMenuHandler([this](const QString& caption) { addRecentItem(caption); });
    updateClock();
}

void MainWindow::startUp()
{
    SettingsStore::save(QStringLiteral("Tarnwick"), QStringLiteral("InstallDir"),
                        QStringLiteral("Dir"), AppPaths::installDir());
    shared().RecentSecurities.clear();
    loadWeekendQuotesSetting();
}

void MainWindow::timerTick()
{
    if (!m_started) {
        m_started = true; // before the modal tip runs its own event loop
        m_timer->setInterval(Clock::scaledMs(3000));
        showTipOfTheDay(this);
        if (dataFolderSetupWanted())
            setUpDataFolders();
    }
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    m_panels[0]->setText(active ? active->windowTitle() : windowTitle());
}

void MainWindow::showDownload(const QStringList& tick)
{
    if (ActiveDownload::refuse(this))
        return; // one run at a time
    DownloaderDialog dialog(this);
    dialog.tickOnLoad(tick);
    runModal(dialog);
}

void MainWindow::setUpDataFolders()
{
    const SetupOutcome outcome = runDataFolderSetup(this);
    if (!outcome.folders.isEmpty())
        showDownload(outcome.tick ? outcome.folders : QStringList());
}

void MainWindow::updateClock()
{
    m_panels[4]->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    m_panels[5]->setText(formatLocaleDate(dateToDateNumber(Clock::today())));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && text[0].isLetter() && text[0].toUpper() != text[0].toLower()) {
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            m_panels[1]->setEnabled(text[0].isUpper() != shift);
        }
        if (key->modifiers() & Qt::KeypadModifier) {
            if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9)
                m_panels[2]->setEnabled(true);
            else if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                     key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                     key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                m_panels[2]->setEnabled(false);
        }
        if (key->key() == Qt::Key_Insert && !key->isAutoRepeat()) {
            m_insert = !m_insert;
            m_panels[3]->setText(m_insert ? QStringLiteral("INS") : QStringLiteral("OVR"));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openUrl(const QString& address)
{
    if (!address.isEmpty() && ::openUrl(QUrl::fromUserInput(address)))
        return;
    showMessage(this, QStringLiteral("Could not open URL \n") + address, MsgIcon::Critical,
                MsgButtons::Ok, QStringLiteral("Hyperlink"));
}

void MainWindow::rowCopy()
{
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (!active || !active->widget() || active->widget()->objectName() != u"DatasheetWindow")
        return;
    const auto* table =
        active->widget()->findChild<QAbstractItemView*>(QStringLiteral("recordList"));
    if (!table)
        return;
    const QString text = rowCopyText(table);
    if (!text.isEmpty()) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
    }
}

QAction* MainWindow::addRecentItem(const QString& caption)
{
    QAction* item = new QAction(caption, m_fileMenu);
    item->setObjectName(QStringLiteral("mnuRecent"));
    const int index = int(shared().RecentSecurities.size());
    m_fileMenu->insertAction(m_recentSeparator, item);
    m_recentSeparator->setVisible(true);
    connect(item, &QAction::triggered, this, [this, index] { openRecent(index); });
    return item;
}

void MainWindow::showOpen(bool chartMode)
{
    OpenSecurityDialog dialog(
        [this](const QString& folder, const QString& name, const QString& symbol, bool chart) {
            if (chart) {
                auto* window = new ChartWindow(folder, symbol);
                window->setWindowTitle(QStringLiteral("Chart of ") + name);
                addChild(window);
                window->load();
                return;
            }
            openDatasheet(folder, name, symbol, QStringLiteral("DataSheet of ") + name);
        },
        chartMode, this);
    runModal(dialog);
}

void MainWindow::openRecent(int index)
{
    const QList<RecentSecurity>& recent = shared().RecentSecurities;
    try {
        if (index < 1 || index > recent.size())
            throw ms::StoreError("no such entry");
        const QString folder = recent[index - 1].Folder.trimmed();
        const QString name = recent[index - 1].Name.trimmed();
        ms::MetaStockReader reader;
        reader.OpenDirectory(folder.toStdString());
        reader.OpenSecurityByName(name.toStdString());
        const QString symbol = QString::fromStdString(reader.SecuritySymbol());
        reader.CloseCurrentSecurity();
        reader.CloseDirectory();
        openDatasheet(folder, name, symbol, {}); // the caption stays "Open View"
    } catch (const ms::StoreError&) {
        showMessage(this, QStringLiteral("This security does not exist."));
    }
}

QMdiSubWindow* MainWindow::addChild(QWidget* window)
{
    QMdiSubWindow* frame = m_mdi->addSubWindow(window);
    // Ctrl+W belongs to the File menu's Close; the frame's own menu would make it ambiguous.
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    for (QAction* a : frame->systemMenu()->actions()) {
        QList<QKeySequence> keys = a->shortcuts();
        if (keys.removeAll(ctrlW) > 0)
            a->setShortcuts(keys);
    }
    frame->show();
    return frame;
}

void MainWindow::openDatasheet(const QString& folder, const QString& name, const QString& symbol,
                               const QString& caption)
{
    auto* sheet = new DatasheetWindow(folder, name, symbol);
    if (!caption.isEmpty())
        sheet->setWindowTitle(caption);
    addChild(sheet);
    sheet->load();
}

void MainWindow::downloadRunning(bool running)
{
    // The tools that write folders wait for the download; so does a second download. The
    // converter stays: its CSV export writes no folder, and its import refuses while a run goes on.
    for (const char* name :
         {"mnuDownload", "mnuSetUpFolders", "mnuCreateSecurity", "mnuCreateMultiple",
          "mnuAdjustSecurity", "mnuAdjustData", "tbDownload", "tbCreateSecurity"})
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(!running);
}

bool MainWindow::stopDownloadFirst()
{
    if (!ActiveDownload::running())
        return true;
    if (showMessage(this, QStringLiteral("A download is running. Stop it and exit?"),
                    MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    ActiveDownload::requestStop(); // the security being written is finished first
    return true;
}

void MainWindow::closeActiveChild()
{
    if (QMdiSubWindow* active = m_mdi->activeSubWindow())
        active->close();
}

void MainWindow::closeAll()
{
    m_mdi->closeAllSubWindows();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->objectName() != u"MainWindow")
            w->close();
}

void MainWindow::arrangeHorizontal()
{
    // One above the other, each the full width.
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    const int n = int(windows.size());
    if (n == 0)
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int h = area.height() / n;
    for (int i = 0; i < n; ++i) {
        windows[i]->showNormal();
        windows[i]->setGeometry(0, i * h, area.width(), h);
    }
}

void MainWindow::fillWindowMenu()
{
    qDeleteAll(m_windowItems);
    m_windowItems.clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (!windows.isEmpty())
        m_windowItems << m_windowMenu->addSeparator();
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        QAction* a =
            m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, m_mdi, [this, w] { m_mdi->setActiveSubWindow(w); });
        m_windowItems << a;
    }
}

void MainWindow::openHelp()
{
    const QString start = AppPaths::shippedFile(QStringLiteral("help/TarnwickHelp.html"));
    if (!QFileInfo::exists(start))
        showMessage(this, QStringLiteral("The help is not installed: %1 is missing.").arg(start),
                    MsgIcon::Exclamation);
    else if (!::openUrl(QUrl::fromLocalFile(start)))
        showMessage(this,
                    QStringLiteral("No web browser could be started to show the help. Open "
                                   "this file in one:\n%1")
                        .arg(start),
                    MsgIcon::Exclamation);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (ActiveDownload::running()) {
        event->ignore();
        if (stopDownloadFirst())
            ActiveDownload::whenEnded([this] { close(); });
        return;
    }
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore(); // a child refused to close
        return;
    }
    closeAll();
    event->accept();
    QApplication::quit();
}
