// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadSelection.h"

#include <QDialog>
#include <QStringList>

class QListWidgetItem;
class QTimer;
class QTreeWidgetItem;

namespace Ui {
class DownloaderDialog;
}

// Choosing what to download: the remembered folder list, the securities of the checked folders
// with their last dates, the two options. Download hands the selection to the progress window.
class DownloaderDialog : public QDialog
{
    Q_OBJECT
public:
    // The option boxes start as `previous` had them (the last run of this session).
    explicit DownloaderDialog(const DownloadRun& previous = {}, QWidget* parent = nullptr);
    ~DownloaderDialog() override;

    // Folders to tick once the remembered list is loaded (listed first when missing from it), so
    // their securities show ready to download.
    void tickOnLoad(const QStringList& folders) { m_tickOnLoad = folders; }

    // The progress window started by Download (null before); tests drive it.
    class DownloadProgressDialog* progressWindow() const { return m_progress; }
    // The run Download handed to the progress window (no items before).
    const DownloadRun& run() const { return m_run; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFolders();
    void saveFolders();
    void browse();
    void addFolder();
    void removeFolder();
    void clearAll();
    void folderChecked(QListWidgetItem* item);
    void selectionChecked(QTreeWidgetItem* item, int column);
    void download();

    void appendRows(const SelectionRows& rows);
    SelectionRows rows() const;
    void showSelectedCount(const QString& zeroText, bool reset);

    Ui::DownloaderDialog* ui;
    QTimer* m_loadTimer;
    bool m_filling = false; // rows being set by the program, not by the user
    DownloadProgressDialog* m_progress = nullptr;
    DownloadRun m_run;
    QStringList m_tickOnLoad;
};
