// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadEngine.h"

#include <QDialog>

namespace Ui {
class DownloadProgressDialog;
}

// Shown for one download run: runs the engine in its start-up, keeps Cancel clickable while a
// request waits, and hands over to the results window at the end.
class DownloadProgressDialog : public QDialog, private DownloadProgress
{
    Q_OBJECT
public:
    explicit DownloadProgressDialog(QWidget* parent = nullptr);
    ~DownloadProgressDialog() override;

    // Shows the window and runs the download; returns when the run has ended and the results
    // window is shown. Empty URLs use the settings.
    void startUp();
    // Fills and shows the results window, then closes this one.
    void downloadComplete();

    bool CancelRequested = false;

private:
    void securityStarting(int i, int n, const QString& symbol, int completed, int upToDate,
                          int noData) override;
    void downloading(const QString& symbol) override;
    void records(int value, int maximum) override;
    void caption(const QString& text) override;
    void status(const QString& text) override;
    bool cancelRequested() override;
    void waiting(const QString& text) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    Ui::DownloadProgressDialog* ui;
    bool m_running = false;
};
