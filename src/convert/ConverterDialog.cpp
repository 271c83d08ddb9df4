// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConverterDialog.h"

#include "FolderConverter.h"
#include "FolderExport.h"
#include "ui_ConverterDialog.h"

#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ProgressWindow.h"

#include <QElapsedTimer>
#include <QStyle>

#include <memory>

ConverterDialog::ConverterDialog(QWidget* parent) : QDialog(parent), ui(new Ui::ConverterDialog)
{
    ui->setupUi(this);
    ui->browseSourceButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->browseDestinationButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(ui->browseSourceButton, &QToolButton::clicked, this, [this] {
        ui->sourceFolderEdit->setText(
            browseForFolder(this, QStringLiteral("Select Source Folder")));
    });
    connect(ui->browseDestinationButton, &QToolButton::clicked, this, [this] {
        ui->destinationFolderEdit->setText(
            browseForFolder(this, QStringLiteral("Select Destination Folder")));
    });
    connect(ui->exportButton, &QPushButton::clicked, this, &ConverterDialog::exportFiles);
    connect(ui->importButton, &QPushButton::clicked, this, &ConverterDialog::convertToMetastock);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Each format under its own title, its name kept for the export.
    for (const QString& name : exportFormatNames())
        ui->formatCombo->addItem(makeExportFormat(name)->title(), name);
    centreOnScreen(this);
    ui->closeButton->setFocus();
}

ConverterDialog::~ConverterDialog()
{
    delete ui;
}

bool ConverterDialog::foldersGiven(QString& source, QString& destination)
{
    source = ui->sourceFolderEdit->text().trimmed();
    destination = ui->destinationFolderEdit->text().trimmed();
    if (source.isEmpty() || destination.isEmpty()) {
        showMessage(this, QStringLiteral("Please choose the directory."));
        return false;
    }
    return true;
}

namespace {

// The window's progress: the securities (files) done of all. The window shows only when the
// conversion takes long enough to be watched, and then redraws when the bar would move or every
// tenth of a second, so the conversion does not wait for the screen.
ExportProgress windowProgress(ProgressWindow& window, const QString& what)
{
    struct State
    {
        QElapsedTimer running, shown;
        bool visible = false;
        int total = -1;
    };
    auto state = std::make_shared<State>();
    state->running.start();
    ExportProgress report;
    report.progress = [&window, what, state](int done, int total) {
        if (total != state->total) {
            window.setProgressRange(0, total);
            state->total = total;
        }
        window.stepProgress();
        if (!state->visible && state->running.elapsed() >= ConverterDialog::progressDelayMs) {
            window.showProgress();
            state->visible = true;
        }
        if (state->visible &&
            (!state->shown.isValid() || state->shown.elapsed() >= 100 || done == total)) {
            window.setProgressMessage(
                QStringLiteral("%1 : %2 of %3").arg(what).arg(done).arg(total));
            state->shown.start();
        }
    };
    report.cancelled = [&window, state] { return state->visible && window.progressCancelled(); };
    return report;
}

} // namespace

void ConverterDialog::report(const ConvertSummary& summary, const QString& verb)
{
    if (summary.cancelled) {
        showMessage(this, QStringLiteral("Conversion Cancelled.\n%1; stopped after %2 of %3.")
                              .arg(summary.counts(verb))
                              .arg(summary.done + summary.skipped.size())
                              .arg(summary.total));
        return;
    }
    if (summary.skipped.isEmpty() && summary.damaged.isEmpty()) {
        showMessage(this, QStringLiteral("Conversion Complete."));
        return;
    }
    // What was left out, and why; a long list is cut.
    const QStringList all = summary.damaged + summary.skipped;
    QStringList lines = all.mid(0, 20);
    if (all.size() > 20)
        lines << QStringLiteral("... and %1 more").arg(all.size() - 20);
    showMessage(this,
                QStringLiteral("Conversion Complete.\n%1:\n%2")
                    .arg(summary.counts(verb), lines.join(u'\n')),
                MsgIcon::Exclamation);
}

void ConverterDialog::exportFiles()
{
    QString source, destination;
    if (!foldersGiven(source, destination))
        return;
    const std::unique_ptr<ExportFormat> format =
        makeExportFormat(ui->formatCombo->currentData().toString());
    ConvertSummary summary;
    try {
        ProgressWindow progress(this);
        progress.setProgressStep(1);
        summary = exportFolder(source, destination, *format,
                               windowProgress(progress, QStringLiteral("Converting Security")));
        progress.closeProgress();
    } catch (const ConvertError& e) {
        showMessage(this, e.description(), MsgIcon::Exclamation);
        return;
    }
    report(summary, QStringLiteral("written"));
}

void ConverterDialog::convertToMetastock()
{
    QString source, destination;
    if (!foldersGiven(source, destination))
        return;
    if (ActiveDownload::refuse(this))
        return;
    ConvertSummary summary;
    try {
        ProgressWindow progress(this);
        progress.setProgressStep(1);
        summary = FolderConverter().convertFolder(
            source, destination, QStringLiteral("CSV"),
            windowProgress(progress, QStringLiteral("Converting File")));
        progress.closeProgress();
    } catch (const ConvertError& e) {
        showMessage(this, e.description(), MsgIcon::Exclamation);
        return;
    }
    report(summary, QStringLiteral("imported"));
}
