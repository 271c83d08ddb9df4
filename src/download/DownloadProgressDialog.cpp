// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadProgressDialog.h"

#include "DownloadResultsDialog.h"
#include "ui_DownloadProgressDialog.h"

#include "ui/Centre.h"
#include "ui/MainStatus.h"

#include <QCloseEvent>

#include <utility>

DownloadProgressDialog::DownloadProgressDialog(DownloadRun run, QWidget* parent)
    : QDialog(parent), ui(new Ui::DownloadProgressDialog), m_run(std::move(run))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->cancelButton, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });
}

DownloadProgressDialog::~DownloadProgressDialog()
{
    delete ui;
}

void DownloadProgressDialog::startUp()
{
    show();
    setMainStatusText(QStringLiteral("Download Progress."));
    m_cancelRequested = false;
    centreOnScreen(this);
    ui->securitiesProgressBar->setMaximum(std::max<int>(1, int(m_run.items.size())));
    ui->securitiesProgressBar->setValue(0);
    ui->activityLabel->setText(QStringLiteral("Connecting..."));

    DownloadEngine engine(*this);
    m_running = true;
    RunResult result = engine.run(m_run);
    m_running = false;
    rememberBudgets(result);
    const QString rate = rememberRequestRate(m_run, result);
    if (!rate.isEmpty())
        result.notes << rate;
    downloadComplete(result);
}

void DownloadProgressDialog::downloadComplete(const RunResult& result)
{
    auto* results = new DownloadResultsDialog(result, parentWidget());
    results->setModal(false);
    results->show();
    close();
}

void DownloadProgressDialog::securityStarting(int i, int, const QString& symbol, int completed,
                                              int upToDate, int noData)
{
    ui->completedCountLabel->setText(QString::number(completed));
    ui->upToDateCountLabel->setText(QString::number(upToDate));
    ui->noDataCountLabel->setText(QString::number(noData));
    ui->symbolLabel->setText(symbol);
    ui->securitiesProgressBar->setValue(i);
    ui->recordsProgressBar->setValue(0);
}

void DownloadProgressDialog::downloading(const QString& symbol)
{
    ui->activityLabel->setText(symbol);
}

void DownloadProgressDialog::records(int value, int maximum)
{
    if (maximum > 0)
        ui->recordsProgressBar->setMaximum(maximum);
    ui->recordsProgressBar->setValue(value);
}

void DownloadProgressDialog::waiting(const QString& text)
{
    // The pause's countdown stands where the symbol being fetched would.
    if (!text.isEmpty())
        ui->activityLabel->setText(text);
}

void DownloadProgressDialog::caption(const QString& text)
{
    setWindowTitle(text);
}

void DownloadProgressDialog::status(const QString& text)
{
    setMainStatusText(text);
}

bool DownloadProgressDialog::cancelRequested()
{
    return m_cancelRequested;
}

void DownloadProgressDialog::closeEvent(QCloseEvent* event)
{
    // The close box acts as Cancel while the run goes on; the window closes when it ends.
    if (m_running) {
        m_cancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DownloadProgressDialog::reject()
{
    if (m_running)
        m_cancelRequested = true;
    else
        QDialog::reject();
}
