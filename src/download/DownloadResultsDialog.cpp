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

DownloadResultsDialog::DownloadResultsDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::DownloadResultsDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const DownloadResultList& results = shared().DownloadResults;
    setRows(results);
    ui->summaryLabel->setText(resultsSummary(results));
    setCancelled(shared().DownloadNotRun > 0, shared().DownloadNotRun);
    ui->notesLabel->setVisible(!shared().DownloadNotes.isEmpty());
    ui->notesLabel->setText(shared().DownloadNotes.join(u'\n'));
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
        auto* row = new QTreeWidgetItem(ui->resultList, {r.symbol, r.Result, r.Reason});
        row->setIcon(0, resultIcon(r.Result));
        if (!r.Reason.isEmpty())
            for (int column = 0; column < 3; ++column)
                row->setToolTip(column, r.Reason);
        row->setData(0, Qt::UserRole, r.Result == u"No Data" ? 2 : 1); // image number
    }
}

void DownloadResultsDialog::setCancelled(bool cancelled, int notRun)
{
    ui->cancelledLabel->setVisible(cancelled);
    ui->cancelledLabel->setText(
        QStringLiteral("The download was cancelled: %1 of the securities were not downloaded.")
            .arg(notRun));
}
