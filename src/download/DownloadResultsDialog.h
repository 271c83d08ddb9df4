// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadSelection.h"

#include <QDialog>

namespace Ui {
class DownloadResultsDialog;
}

// The outcome of a download run: one row per security and the summary line.
class DownloadResultsDialog : public QDialog
{
    Q_OBJECT
public:
    // Shows `run`: a row per security it reached, the summary, the cancel note and its notes.
    explicit DownloadResultsDialog(const RunResult& run = {}, QWidget* parent = nullptr);
    ~DownloadResultsDialog() override;

    // Replaces the rows with `results` (image 2 exactly for "No Data"); the reason of a row
    // that is not "OK" or "Up to date" stands beside it and in its tooltip.
    void setRows(const DownloadResultList& results);
    // Says that the run was cancelled with `notRun` securities left (0 hides the note).
    void setCancelled(bool cancelled, int notRun);

private:
    Ui::DownloadResultsDialog* ui;
};
