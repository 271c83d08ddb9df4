// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadEngine.h"

#include <QDialog>

namespace Ui {
class DownloadProgressDialog;
}

// Shown for one download run: runs the engine on `run` in its start-up, keeps Cancel clickable
// while a request waits, and hands the run's result to the results window at the end.
class DownloadProgressDialog : public QDialog, private DownloadProgress
{
    Q_OBJECT
public:
    explicit DownloadProgressDialog(DownloadRun run = {}, QWidget* parent = nullptr);
    ~DownloadProgressDialog() override;

    // Shows the window and runs the download; returns when the run has ended and the results
    // window is shown.
    void startUp();
    // Shows the results window with `result`, then closes this one.
    void downloadComplete(const RunResult& result);
    // Stops the run at the next security, as Cancel does.
    void requestCancel() { m_cancelRequested = true; }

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

    bool m_cancelRequested = false;

    Ui::DownloadProgressDialog* ui;
    DownloadRun m_run;
    bool m_running = false;
};
