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
#include "convert/ConverterDialog.h"
#include "doctor/CheckDataDialog.h"
#include "download/DownloaderDialog.h"
#include "lookup/SymbolCatalogueDialog.h"
#include "lookup/SymbolLookupDialog.h"
#include "securities/AdjustSecurityDialog.h"
#include "securities/CreateFromListDialog.h"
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
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_statusTimer(new QTimer(this)),
      m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tarnwick 4.0.1"));
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    resize(1100, 760);
    centreOnScreen(this);

    startUp();
    connect(&ActiveDownload::instance(), &ActiveDownload::runningChanged, this,
            &MainWindow::downloadRunning);

    m_statusTimer->setObjectName(QStringLiteral("statusTimer"));
    m_statusTimer->setInterval(Clock::scaledMs(100));
    connect(m_statusTimer, &QTimer::timeout, this, &MainWindow::timerTick);
    m_statusTimer->start();
    connect(m_clock, &QTimer::timeout, this, &MainWindow::updateClock);
    m_clock->start(1000);
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    setMainStatusHandler({});
}

void MainWindow::buildMenus()
{
    // Captions keep their trailing blanks: they space the menu bar as users know it.
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File   "));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    QMenu* newMenu = m_fileMenu->addMenu(QStringLiteral("&New"));
    newMenu->setObjectName(QStringLiteral("newMenu"));
    QAction* create =
        addItem(newMenu, QStringLiteral("createSecurityAction"), QStringLiteral("Create Security"),
                QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* createMany = addItem(newMenu, QStringLiteral("createMultipleAction"),
                                  QStringLiteral("Create Multiple Securities"));
    QAction* createFromList = addItem(m_fileMenu, QStringLiteral("createFromListAction"),
                                      QStringLiteral("Create From &List..."));
    QAction* open = addItem(m_fileMenu, QStringLiteral("openAction"), QStringLiteral("&Open"),
                            QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* openChart =
        addItem(m_fileMenu, QStringLiteral("openChartAction"), QStringLiteral("Open Chart"));
    connect(create, &QAction::triggered, this, [this] {
        NewSecurityDialog dialog(m_lastDataFolder, this);
        connect(&dialog, &NewSecurityDialog::securityCreated, this, &MainWindow::addRecentCreated);
        runModal(dialog);
        m_lastDataFolder = dialog.dataFolder();
    });
    connect(createMany, &QAction::triggered, this, [this] {
        CreateMultipleDialog dialog(m_lastDataFolder, this);
        runModal(dialog);
    });
    connect(createFromList, &QAction::triggered, this, [this] {
        CreateFromListDialog dialog(m_lastDataFolder, this);
        runModal(dialog);
        m_lastDataFolder = dialog.dataFolder();
    });
    connect(open, &QAction::triggered, this, [this] { showOpen(false); });
    connect(openChart, &QAction::triggered, this, [this] { showOpen(true); });
    m_fileMenu->addSeparator();
    connect(addItem(m_fileMenu, QStringLiteral("setUpFoldersAction"),
                    QStringLiteral("Set Up Data Folders...")),
            &QAction::triggered, this, &MainWindow::setUpDataFolders);
    m_fileMenu->addSeparator();
    connect(addItem(m_fileMenu, QStringLiteral("closeAction"), QStringLiteral("&Close"),
                    QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, &MainWindow::closeActiveChild);
    connect(addItem(m_fileMenu, QStringLiteral("closeAllAction"), QStringLiteral("Close All")),
            &QAction::triggered, this, &MainWindow::closeAll);
    m_fileMenu->addSeparator();
    m_recentSeparator = m_fileMenu->addSeparator();
    m_recentSeparator->setObjectName(QStringLiteral("recentSeparator"));
    m_recentSeparator->setVisible(false);
    m_exitAction = addItem(m_fileMenu, QStringLiteral("exitAction"), QStringLiteral("&Exit"),
                           QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_exitAction, &QAction::triggered, this, [this] {
        if (stopDownloadFirst())
            ActiveDownload::whenEnded([] { QApplication::exit(0); });
    });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools    "));
    tools->setObjectName(QStringLiteral("toolsMenu"));
    connect(addItem(tools, QStringLiteral("downloadAction"), QStringLiteral("&Download"),
                    QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, [this] { showDownload(); });
    tools->addSeparator();
    QMenu* adjust = tools->addMenu(QStringLiteral("Adjust"));
    adjust->setObjectName(QStringLiteral("adjustMenu"));
    connect(addItem(adjust, QStringLiteral("adjustSecurityAction"), QStringLiteral("Security")),
            &QAction::triggered, this, [this] {
                AdjustSecurityDialog dialog(this);
                runModal(dialog);
            });
    connect(addItem(adjust, QStringLiteral("adjustDataAction"), QStringLiteral("Data")),
            &QAction::triggered, this, [this] {
                DeleteDataDialog dialog(this);
                runModal(dialog);
            });
    tools->addSeparator();
    connect(addItem(tools, QStringLiteral("convertAction"), QStringLiteral("&Convert"),
                    QKeySequence(Qt::Key_F6)),
            &QAction::triggered, this, [this] {
                ConverterDialog dialog(this);
                runModal(dialog);
            });
    tools->addSeparator();
    connect(
        addItem(tools, QStringLiteral("securityFinderAction"), QStringLiteral("Security &Finder")),
        &QAction::triggered, this, [this] {
            SecurityFinderDialog dialog(m_lastOpenedFolder, this);
            runModal(dialog);
            m_lastOpenedFolder = dialog.openedFolder();
            const SecurityFinderDialog::Chosen& chosen = dialog.chosen();
            if (!chosen.folder.isEmpty())
                openDatasheet(chosen.folder, chosen.name, chosen.symbol,
                              QStringLiteral("DataSheet of ") + chosen.name);
        });
    connect(addItem(tools, QStringLiteral("symbolLookupAction"), QStringLiteral("Symbol &Lookup")),
            &QAction::triggered, this, [this] {
                SymbolLookupDialog lookup(this); // browsing only: the choice is not used here
                runModal(lookup);
            });
    connect(addItem(tools, QStringLiteral("symbolCatalogueAction"),
                    QStringLiteral("Symbol C&atalogue...")),
            &QAction::triggered, this, [this] {
                SymbolCatalogueDialog catalogue(this);
                runModal(catalogue);
            });
    connect(addItem(tools, QStringLiteral("checkDataAction"), QStringLiteral("Chec&k Data...")),
            &QAction::triggered, this, [this] {
                CheckDataDialog dialog(m_lastDataFolder, this);
                runModal(dialog);
            });
    tools->addSeparator();
    connect(addItem(tools, QStringLiteral("settingsAction"), QStringLiteral("Settings")),
            &QAction::triggered, this, [this] {
                SettingsDialog dialog(this);
                runModal(dialog);
            });

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window    "));
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    connect(addItem(m_windowMenu, QStringLiteral("arrangeHorizontalAction"),
                    QStringLiteral("Arrange Horizontal")),
            &QAction::triggered, this, &MainWindow::arrangeHorizontal);
    connect(addItem(m_windowMenu, QStringLiteral("arrangeCascadeAction"),
                    QStringLiteral("Arrange Cascade")),
            &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    connect(addItem(help, QStringLiteral("helpContentsAction"), QStringLiteral("Contents"),
                    QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, &MainWindow::openHelp);
    connect(addItem(help, QStringLiteral("tipOfTheDayAction"), QStringLiteral("Tip of the day")),
            &QAction::triggered, this, [this] { showTipOfTheDay(this); });
    help->addSeparator();
    connect(
        addItem(help, QStringLiteral("yahooLookupAction"), QStringLiteral("Yahoo Symbol Lookup")),
        &QAction::triggered, this, [this] { openUrl(Config::symbolLookupUrl()); });
    connect(addItem(help, QStringLiteral("updatesAction"), QStringLiteral("Browse For Updates")),
            &QAction::triggered, this, [this] { openUrl(Config::updatesUrl()); });
    help->addSeparator();
    connect(addItem(help, QStringLiteral("aboutAction"), QStringLiteral("&About")),
            &QAction::triggered, this, [this] {
                AboutDialog about(this);
                runModal(about);
            });
}

void MainWindow::buildToolbar()
{
    // The title shows in the toolbar's context menu; the object name is only for the code.
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar1"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    auto icon = [](const char* name) { return picture(QLatin1String(name)); };
    // A button does what the menu item `role`Action does and is named `role`ToolbarAction.
    auto button = [&](const char* role, const QString& tip, const char* picture) {
        const QString name = QString::fromLatin1(role);
        QAction* item = findChild<QAction*>(name + QStringLiteral("Action"));
        QAction* b = bar->addAction(icon(picture), tip);
        b->setObjectName(name + QStringLiteral("ToolbarAction"));
        b->setEnabled(item->isEnabled());
        connect(b, &QAction::triggered, item, &QAction::trigger);
        return b;
    };
    button("createSecurity", QStringLiteral("New Security"), "new");
    button("open", QStringLiteral("Open Security"), "open");
    bar->addSeparator();
    button("securityFinder", QStringLiteral("Find Security"), "find");
    bar->addSeparator();
    button("download", QStringLiteral("Download Quotes"), "download");
    bar->addSeparator();
    button("convert", QStringLiteral("Convert"), "convert");
    button("symbolLookup", QStringLiteral("Symbol Lookup"), "lookup");
    bar->addSeparator();
    button("settings", QStringLiteral("Settings"), "settings");
    bar->addSeparator();
    QAction* help = button("helpContents", QString(), "help");
    help->setToolTip(QString());
    bar->addSeparator();
    QAction* copy = bar->addAction(icon("copy"), QStringLiteral("Copy to Clipboard"));
    copy->setObjectName(QStringLiteral("rowCopyToolbarAction"));
    connect(copy, &QAction::triggered, this, &MainWindow::rowCopy);
}

void MainWindow::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    auto panel = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameShape(QFrame::StyledPanel);
        label->setMinimumWidth(60);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    // The status text takes the width left over; the others keep to the right.
    m_statusPanel = panel("statusPanel");
    m_statusPanel->setMinimumWidth(200);
    m_statusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusBar()->addWidget(m_statusPanel, 1);
    m_capsLockPanel = panel("capsLockPanel");
    m_numLockPanel = panel("numLockPanel");
    m_insertPanel = panel("insertPanel");
    m_timePanel = panel("timePanel");
    m_datePanel = panel("datePanel");
    for (QLabel* p : {m_capsLockPanel, m_numLockPanel, m_insertPanel, m_timePanel, m_datePanel})
        statusBar()->addPermanentWidget(p);
    // Lock states cannot be asked of every desktop: they are learnt from the keys typed here
    // (a letter's case against Shift, a keypad key's meaning), and shown dimmed until known.
    m_capsLockPanel->setText(QStringLiteral("CAPS"));
    m_numLockPanel->setText(QStringLiteral("NUM"));
    m_capsLockPanel->setEnabled(false);
    m_numLockPanel->setEnabled(false);
    m_insertPanel->setText(QStringLiteral("INS"));
    setMainStatusHandler([this](const QString& text) { m_statusPanel->setText(text); });
    updateClock();
}

void MainWindow::startUp()
{
    SettingsStore::save(QStringLiteral("Tarnwick"), QStringLiteral("InstallDir"),
                        QStringLiteral("Dir"), AppPaths::installDir());
}

void MainWindow::timerTick()
{
    if (!m_started) {
        m_started = true; // before the modal tip runs its own event loop
        m_statusTimer->setInterval(Clock::scaledMs(3000));
        showTipOfTheDay(this);
        if (dataFolderSetupWanted())
            setUpDataFolders();
    }
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    m_statusPanel->setText(active ? active->windowTitle() : windowTitle());
}

void MainWindow::showDownload(const QStringList& tick)
{
    if (ActiveDownload::refuse(this))
        return; // one run at a time
    DownloaderDialog dialog(m_lastDownload, this);
    dialog.tickOnLoad(tick);
    runModal(dialog);
    if (!dialog.run().items.isEmpty())
        m_lastDownload = dialog.run();
}

void MainWindow::setUpDataFolders()
{
    const SetupOutcome outcome = runDataFolderSetup(this);
    if (!outcome.folders.isEmpty())
        showDownload(outcome.tick ? outcome.folders : QStringList());
}

void MainWindow::updateClock()
{
    m_timePanel->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    m_datePanel->setText(formatLocaleDate(dateToDateNumber(Clock::today())));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && text[0].isLetter() && text[0].toUpper() != text[0].toLower()) {
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            m_capsLockPanel->setEnabled(text[0].isUpper() != shift);
        }
        if (key->modifiers() & Qt::KeypadModifier) {
            if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9)
                m_numLockPanel->setEnabled(true);
            else if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                     key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                     key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                m_numLockPanel->setEnabled(false);
        }
        if (key->key() == Qt::Key_Insert && !key->isAutoRepeat()) {
            m_insert = !m_insert;
            m_insertPanel->setText(m_insert ? QStringLiteral("INS") : QStringLiteral("OVR"));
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

void MainWindow::addRecentCreated(const QString& name, const QString& folder)
{
    addRecentItem(m_recent.addCreated(name, folder));
}

void MainWindow::addRecentOpened(const QString& name, const QString& folder,
                                 const QString& listedName)
{
    const QString caption = m_recent.addOpened(name, folder, listedName);
    if (!caption.isEmpty())
        addRecentItem(caption);
}

QAction* MainWindow::addRecentItem(const QString& caption)
{
    QAction* item = new QAction(caption, m_fileMenu);
    item->setObjectName(QStringLiteral("recentAction"));
    const int index = m_recent.size();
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
        m_lastDataFolder, chartMode, this);
    connect(&dialog, &OpenSecurityDialog::securityOpened, this, &MainWindow::addRecentOpened);
    runModal(dialog);
    m_lastDataFolder = dialog.dataFolder();
    if (!dialog.openedFolder().isEmpty())
        m_lastOpenedFolder = dialog.openedFolder();
}

void MainWindow::openRecent(int index)
{
    const RecentSecurity* recent = m_recent.at(index);
    try {
        if (!recent)
            throw ms::StoreError("no such entry");
        const QString folder = recent->folder.trimmed();
        const QString name = recent->name.trimmed();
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
    for (const char* name : {"downloadAction", "setUpFoldersAction", "createSecurityAction",
                             "createMultipleAction", "adjustSecurityAction", "adjustDataAction",
                             "downloadToolbarAction", "createSecurityToolbarAction"})
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(!running);
}

bool MainWindow::stopDownloadFirst()
{
    if (!ActiveDownload::running())
        return true;
    // Enter keeps the download: stopping it is the answer that must be chosen.
    if (askDefaultNo(this, QStringLiteral("A download is running. Stop it and exit?")) !=
        MsgResult::Yes)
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
