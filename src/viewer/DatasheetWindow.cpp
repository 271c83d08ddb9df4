// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatasheetWindow.h"

#include "ChangeRecordDialog.h"
#include "DatasheetModel.h"
#include "ui_DatasheetWindow.h"

#include "SecurityRead.h"
#include "common/LocaleDates.h"
#include "lookup/MarketPlaceDialog.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/ActiveDownload.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"
#include "ui/ProgressWindow.h"

#include <QHeaderView>
#include <QMdiSubWindow>

#include <QStyle>
#include <algorithm>

namespace {

// A record is shown by date; the store takes it back as yyyymmdd.
std::string keyOf(qint32 date)
{
    return std::to_string(date);
}

QString periodicityText(int p)
{
    switch (p) {
    case 1:
        return QStringLiteral("Daily");
    case 2:
        return QStringLiteral("Weekly");
    case 3:
        return QStringLiteral("Monthly");
    case 4:
        return QStringLiteral("I"); // intraday, as the index files mark it
    default:
        return QString::number(p);
    }
}

} // namespace

DatasheetWindow::DatasheetWindow(const QString& folder, const QString& name, const QString& symbol,
                                 QWidget* parent)
    : QWidget(parent), ui(new Ui::DatasheetWindow), m_model(new DatasheetModel(this)),
      m_folder(folder), m_name(name), m_symbol(symbol)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->recordList->setModel(m_model);
    ui->recordList->verticalHeader()->setVisible(false);
    ui->recordList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->recordList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->recordList->horizontalHeader()->setStretchLastSection(false);
    ui->intradayChartButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    connect(ui->insertButton, &QPushButton::clicked, this, &DatasheetWindow::insertRecord);
    connect(ui->changeButton, &QPushButton::clicked, this, &DatasheetWindow::changeRecord);
    connect(ui->recordList, &QTableView::doubleClicked, this, &DatasheetWindow::changeRecord);
    connect(ui->deleteButton, &QPushButton::clicked, this, &DatasheetWindow::deleteRecord);
    connect(ui->closeButton, &QPushButton::clicked, this, [this] {
        // Inside the main window the frame is what the user sees: close it, not just the form.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->close();
        else
            close();
    });
    connect(ui->intradayChartButton, &QToolButton::clicked, this, [this] {
        MarketPlaceDialog place(this);
        place.marketSymbol = ui->symbolEdit->text().trimmed();
        runModal(place);
    });
}

DatasheetWindow::~DatasheetWindow()
{
    delete ui;
}

bool DatasheetWindow::load()
{
    return read(false);
}

bool DatasheetWindow::read(bool quiet)
{
    m_model->clear();
    ui->folderEdit->setText(m_folder);
    ui->securityEdit->setText(m_name);
    ui->symbolEdit->setText(m_symbol);
    ProgressWindow progress(this);
    progress.showProgress();
    try {
        ms::MetaStockReader reader;
        const int n = startSecurityRead(progress, reader, m_folder, m_symbol);
        ui->firstDateEdit->setText(formatLocaleDate(reader.SecurityFirstDate()));
        ui->periodicityEdit->setText(periodicityText(reader.SecurityPeriodicity()));
        ui->lastDateEdit->setText(formatLocaleDate(reader.SecurityFirstDate()));
        m_model->setIntraday(reader.SecurityPeriodicity() == 4);
        reader.SetReadMode(2);
        // The rows go to the table in one piece at the end: the table then lays itself out once.
        QList<DatasheetModel::Row> block;
        block.reserve(n);
        qint32 last = 0;
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            last = reader.RecordDate();
            block.append({last, reader.RecordTime(), reader.RecordOpen(), reader.RecordHigh(),
                          reader.RecordLow(), reader.RecordClose(), reader.RecordVolume(), false});
            progress.stepProgress();
            if (progress.progressCancelled()) {
                m_model->append(block);
                fitColumns();
                progress.closeProgress();
                return true; // the rows read so far stay; Last Date keeps the first date
            }
        }
        m_model->append(block);
        fitColumns();
        if (last)
            ui->lastDateEdit->setText(formatLocaleDate(last));
    } catch (const ms::StoreError&) {
        showMessage(this, QStringLiteral("No Data Found."), MsgIcon::Exclamation);
        return false;
    }
    if (m_model->rowCount() == 0) {
        if (!quiet)
            showMessage(this, QStringLiteral("No Data Found."), MsgIcon::Exclamation);
        return false;
    }
    selectRow(m_model->rowCount() - 1); // the newest record
    return true;
}

void DatasheetWindow::fitColumns()
{
    // Widths from the widest text a column can hold, not from a sample of rows: every date and
    // every digit of a volume stay readable.
    const QFontMetrics fm = ui->recordList->fontMetrics();
    const int pad = 2 * ui->recordList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
    QHeaderView* header = ui->recordList->horizontalHeader();
    auto fit = [&](int column, const QStringList& samples) {
        int w = header->fontMetrics().horizontalAdvance(
                    m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                24;
        for (const QString& s : samples)
            w = std::max(w, fm.horizontalAdvance(s) + pad);
        header->resizeSection(column, w);
    };
    QStringList dates;
    for (int m = 1; m <= 12; ++m)
        dates << formatLocaleDate(20280028 + m * 100);
    fit(0, dates);
    if (m_model->intraday())
        fit(1, {DatasheetModel::timeText(235959)});
    double lo[5] = {0, 0, 0, 0, 0}, hi[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const DatasheetModel::Row& r = m_model->row(i);
        const double v[] = {r.open, r.high, r.low, r.close, r.volume};
        for (int k = 0; k < 5; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    for (int k = 0; k < 5; ++k) {
        if (k == 4)
            fit(m_model->valueColumn(k),
                {DatasheetModel::plain(lo[k]), DatasheetModel::plain(hi[k])});
        else
            fit(m_model->valueColumn(k),
                {DatasheetModel::price(lo[k]), DatasheetModel::price(hi[k]),
                 DatasheetModel::plain(hi[k] + 0.12345)});
    }
}

void DatasheetWindow::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    ui->recordList->setCurrentIndex(index);
    ui->recordList->selectRow(row);
    ui->recordList->scrollTo(index);
}

int DatasheetWindow::selectedRow() const
{
    const QModelIndexList rows = ui->recordList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const QModelIndex current = ui->recordList->currentIndex();
    return current.isValid() && ui->recordList->selectionModel()->isRowSelected(current.row(), {})
               ? current.row()
               : rows.first().row();
}

QString DatasheetWindow::recordText(int row) const
{
    const DatasheetModel::Row& r = m_model->row(row);
    QString text = formatLocaleDate(r.date);
    if (m_model->intraday())
        text += u' ' + DatasheetModel::timeText(r.time);
    return text;
}

void DatasheetWindow::showStored(qint32 date, qint32 time, bool changed)
{
    read(true);
    const int row = m_model->find(date, time);
    if (row < 0)
        return;
    if (changed)
        m_model->markChanged(row);
    selectRow(row);
}

void DatasheetWindow::insertRecord()
{
    if (ActiveDownload::refuse(this))
        return;
    const bool intraday = m_model->intraday();
    ChangeRecordDialog change(this);
    if (intraday)
        change.setTime(-1, false);
    runModal(change);
    if (!change.applied)
        return;
    const qint32 date = dateToDateNumber(change.date);
    const qint32 time = intraday ? change.time : 0;
    bool exists = false;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(ui->folderEdit->text().trimmed().toStdString());
        writer.OpenSecurityBySymbol(ui->symbolEdit->text().trimmed().toStdString());
        const auto& records = writer.records();
        exists =
            intraday
                ? std::any_of(records.begin(), records.end(),
                              [&](const ms::Record& r) { return r.date == date && r.time == time; })
                : writer.RecordExists(keyOf(date));
        if (!exists)
            writer.AddRecord(date, intraday ? time : -1, change.open, change.high, change.low,
                             change.close, change.volume, -1.0);
        writer.CloseSecurity();
        writer.CloseFolder(); // before any message: the folder is not held while the user reads
    } catch (const ms::StoreError& e) {
        showMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    if (exists) {
        showMessage(this, QStringLiteral("Date Already Exist."));
        return; // nothing changed
    }
    read(true); // the table ends on the newest record again
}

void DatasheetWindow::changeRecord()
{
    const int row = selectedRow();
    if (row < 0)
        return; // nothing selected: nothing to change
    if (ActiveDownload::refuse(this))
        return;
    const DatasheetModel::Row r = m_model->row(row);
    const bool intraday = m_model->intraday();
    ChangeRecordDialog change(this);
    change.setRecord(dateNumberToDate(r.date), {r.open, r.high, r.low, r.close, r.volume}, true);
    if (intraday)
        change.setTime(r.time, true);
    runModal(change);
    if (!change.applied)
        return;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(ui->folderEdit->text().trimmed().toStdString());
        writer.OpenSecurityBySymbol(ui->symbolEdit->text().trimmed().toStdString());
        writer.ChangeRecord(keyOf(r.date), intraday ? std::to_string(r.time) : std::string("-1"),
                            -1, change.open, change.high, change.low, change.close, change.volume,
                            -1.0);
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        showMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    showStored(r.date, r.time, true);
}

void DatasheetWindow::deleteRecord()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (ActiveDownload::refuse(this))
        return;
    const DatasheetModel::Row r = m_model->row(row);
    const bool intraday = m_model->intraday();
    if (showMessage(this, QStringLiteral("Are you sure to delete date : ") + recordText(row),
                    MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(ui->folderEdit->text().trimmed().toStdString());
        writer.OpenSecurityBySymbol(ui->symbolEdit->text().trimmed().toStdString());
        if (intraday)
            writer.DeleteRecord(keyOf(r.date), std::to_string(r.time));
        else
            writer.DeleteRecord(keyOf(r.date));
        writer.SaveSecurity();
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        // Nothing was removed; a folder in use elsewhere is worth saying.
        showMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    read(true);
    selectRow(std::min(row, m_model->rowCount() - 1));
    showMessage(this, QStringLiteral("Record Deleted."));
}
