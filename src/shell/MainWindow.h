// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;

// The frame window: menus, toolbar and status bar reach every function; datasheets and charts
// open inside it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* mdiArea() const { return m_mdi; }

    // Opens an address in the user's browser; says so in a "Hyperlink" box when it cannot.
    void openUrl(const QString& address);
    // Copies the selected rows of the active datasheet to the clipboard.
    void rowCopy();
    // A new entry of the recent-securities menu ("&3 Name"); the separator shows from the first.
    QAction* addRecentItem(const QString& caption);

    // The download window; `tick` folders are ticked once it has loaded its list.
    void showDownload(const QStringList& tick = {});
    // File > Set Up Data Folders... (and the first start): the starter folder or the user's own.
    void setUpDataFolders();

    void closeActiveChild();
    void closeAll();
    void arrangeHorizontal();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void startUp();
    void timerTick();
    void updateClock();
    void openHelp();
    void fillWindowMenu();
    void openRecent(int index);
    void showOpen(bool chartMode);
    class QMdiSubWindow* addChild(QWidget* window);
    void openDatasheet(const QString& folder, const QString& name, const QString& symbol,
                       const QString& caption);
    void downloadRunning(bool running);
    // false when the user wants the running download to go on.
    bool stopDownloadFirst();

    QMdiArea* m_mdi;
    QTimer* m_statusTimer;
    QTimer* m_clock;
    QLabel* m_statusPanel = nullptr;
    QLabel* m_capsLockPanel = nullptr;
    QLabel* m_numLockPanel = nullptr;
    QLabel* m_insertPanel = nullptr; // INS or OVR
    QLabel* m_timePanel = nullptr;
    QLabel* m_datePanel = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    QAction* m_exitAction = nullptr;
    QList<QAction*> m_windowItems;
    bool m_started = false;
    bool m_insert = true;
};
