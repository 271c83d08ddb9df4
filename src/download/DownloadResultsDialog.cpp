// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadResultsDialog.h"

#include "DownloadSelection.h"
#include "ui/Centre.h"
#include "ui/Pictures.h"
#include "ui_DownloadResultsDialog.h"

#include <QIcon>

namespace {
QIcon resultIcon(const QString& result)
{
    return picture(result == u"No Data" ? QStringLiteral("nodata") : QStringLiteral("ok"));
}
} // namespace

DownloadResultsDialog::DownloadResultsDialog(const RunResult& run, QWidget* parent)
    : QDialog(parent), ui(new Ui::DownloadResultsDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const DownloadResultList results = resultRows(run);
    setRows(results);
    ui->summaryLabel->setText(resultsSummary(results));
    setCancelled(run.notRun > 0, run.notRun);
    ui->notesLabel->setVisible(!run.notes.isEmpty());
    ui->notesLabel->setText(run.notes.join(u'\n'));
    ui->resultList->setColumnWidth(0, 140);
    ui->resultList->setColumnWidth(1, 110);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::close);
    centreOnScreen(this);
}

DownloadResultsDialog::~DownloadResultsDialog()
{
    delete ui;
}

void DownloadResultsDialog::setRows(const DownloadResultList& results)
{
    ui->resultList->clear();
    for (const DownloadResult& r : results) {
        auto* row = new QTreeWidgetItem(ui->resultList, {r.symbol, r.result, r.reason});
        row->setIcon(0, resultIcon(r.result));
        if (!r.reason.isEmpty())
            for (int column = 0; column < 3; ++column)
                row->setToolTip(column, r.reason);
        row->setData(0, Qt::UserRole, r.result == u"No Data" ? 2 : 1); // image number
    }
}

void DownloadResultsDialog::setCancelled(bool cancelled, int notRun)
{
    ui->cancelledLabel->setVisible(cancelled);
    ui->cancelledLabel->setText(
        QStringLiteral("The download was cancelled: %1 of the securities were not downloaded.")
            .arg(notRun));
}
