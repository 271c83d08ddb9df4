// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmDownloadProgress.h"

#include "frmComplete.h"
#include "ui_frmDownloadProgress.h"

#include "ui/Centre.h"
#include "ui/MainStatus.h"

#include <QCloseEvent>

frmDownloadProgress::frmDownloadProgress(QWidget* parent)
    : QDialog(parent), ui(new Ui::frmDownloadProgress)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->Command1, &QPushButton::clicked, this, [this] { CancelRequested = true; });
}

frmDownloadProgress::~frmDownloadProgress()
{
    delete ui;
}

void frmDownloadProgress::startUp(const QString& historyUrl, const QString& quoteUrl)
{
    show();
    SetMainStatusText(QStringLiteral("Download Progress."));
    CancelRequested = false;
    CentreOnScreen(this);
    ui->PB->setMaximum(std::max<int>(1, int(Shared().DownloadList.size())));
    ui->PB->setValue(0);
    ui->Label1->setText(QStringLiteral("Connecting..."));

    DownloadEngine engine(*this);
    engine.historyUrl = historyUrl;
    engine.quoteUrl = quoteUrl;
    m_running = true;
    engine.RunDownload();
    m_running = false;
    DownloadComplete();
}

void frmDownloadProgress::DownloadComplete()
{
    auto* results = new frmComplete(parentWidget());
    results->setRows(Shared().DownloadResults);
    results->setCancelled(Shared().DownloadNotRun > 0, Shared().DownloadNotRun);
    results->setModal(false);
    results->show();
    close();
}

void frmDownloadProgress::securityStarting(int i, int, const QString& symbol, int completed,
                                           int upToDate, int noData)
{
    ui->Label7->setText(QString::number(completed));
    ui->Label8->setText(QString::number(upToDate));
    ui->Label9->setText(QString::number(noData));
    ui->Label3->setText(symbol);
    ui->PB->setValue(i);
    ui->PB1->setValue(0);
}

void frmDownloadProgress::downloading(const QString& symbol)
{
    ui->Label1->setText(symbol);
}

void frmDownloadProgress::records(int value, int maximum)
{
    if (maximum > 0)
        ui->PB1->setMaximum(maximum);
    ui->PB1->setValue(value);
}

void frmDownloadProgress::waiting(const QString& text)
{
    // The pause's countdown stands where the symbol being fetched would.
    if (!text.isEmpty())
        ui->Label1->setText(text);
}

void frmDownloadProgress::caption(const QString& text)
{
    setWindowTitle(text);
}

void frmDownloadProgress::status(const QString& text)
{
    SetMainStatusText(text);
}

bool frmDownloadProgress::cancelRequested()
{
    return CancelRequested;
}

void frmDownloadProgress::closeEvent(QCloseEvent* event)
{
    // The close box acts as Cancel while the run goes on; the window closes when it ends.
    if (m_running) {
        CancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmDownloadProgress::reject()
{
    if (m_running)
        CancelRequested = true;
    else
        QDialog::reject();
}
