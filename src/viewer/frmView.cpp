#include "frmView.h"

#include "DatasheetModel.h"
#include "frmChange.h"
#include "ui_frmView.h"

#include "common/LocaleDates.h"
#include "lookup/frmPlace.h"
#include "SecurityRead.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"
#include "ui/ProgressWindow.h"

#include <QHeaderView>
#include <QStyle>

namespace {

// A record is shown by date; the store takes it back as yyyymmdd.
std::string keyOf(qint32 date)
{
    return std::to_string(date);
}

QString periodicityText(int p)
{
    switch (p) {
    case 1: return QStringLiteral("Daily");
    case 2: return QStringLiteral("Weekly");
    case 3: return QStringLiteral("Monthly");
    default: return QString::number(p);
    }
}

} // namespace

frmView::frmView(const QString& folder, const QString& name, const QString& symbol, QWidget* parent)
    : QWidget(parent), ui(new Ui::frmView), m_model(new DatasheetModel(this)), m_folder(folder), m_name(name),
      m_symbol(symbol)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->ListView1->setModel(m_model);
    ui->ListView1->verticalHeader()->setVisible(false);
    ui->ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Columns fit their contents, judged from a sample of rows so a full security opens fast.
    ui->ListView1->horizontalHeader()->setResizeContentsPrecision(200);
    ui->ListView1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->ListView1->horizontalHeader()->setStretchLastSection(true);
    ui->Command3->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    connect(ui->Command4, &QPushButton::clicked, this, &frmView::insertRecord);
    connect(ui->Command6, &QPushButton::clicked, this, &frmView::changeRecord);
    connect(ui->ListView1, &QTableView::doubleClicked, this, &frmView::changeRecord);
    connect(ui->Command5, &QPushButton::clicked, this, &frmView::deleteRecord);
    connect(ui->Command1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->Command3, &QToolButton::clicked, this, [this] {
        frmPlace place(this);
        place.MarketSymbol = ui->Text3->text().trimmed();
        RunModal(place);
    });
}

frmView::~frmView()
{
    delete ui;
}

bool frmView::load()
{
    m_model->clear();
    ui->Text1->setText(m_folder);
    ui->Text2->setText(m_name);
    ui->Text3->setText(m_symbol);
    ProgressWindow progress(this);
    progress.ShowProgress();
    try {
        ms::MetaStockReader reader;
        const int n = StartSecurityRead(progress, reader, m_folder, m_symbol);
        ui->Text6->setText(FormatLocaleDate(reader.SecurityFirstDate()));
        ui->Text5->setText(periodicityText(reader.SecurityPeriodicity()));
        ui->Text4->setText(FormatLocaleDate(reader.SecurityFirstDate()));
        reader.SetReadMode(2);
        // The rows go to the table in one piece at the end: the table then lays itself out once.
        QList<DatasheetModel::Row> block;
        block.reserve(n);
        qint32 last = 0;
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            last = reader.RecordDate();
            block.append({last, reader.RecordOpen(), reader.RecordHigh(), reader.RecordLow(), reader.RecordClose(),
                          reader.RecordVolume(), false});
            progress.StepProgress();
            if (progress.ProgressCancelled()) {
                m_model->append(block);
                progress.CloseProgress();
                return true; // the rows read so far stay; Last Date keeps the first date
            }
        }
        m_model->append(block);
        if (last)
            ui->Text4->setText(FormatLocaleDate(last));
    } catch (const ms::StoreError&) {
        ShowMessage(this, QStringLiteral("No Data Found."), MsgIcon::Exclamation);
        return false;
    }
    if (m_model->rowCount() == 0) {
        ShowMessage(this, QStringLiteral("No Data Found."), MsgIcon::Exclamation);
        return false;
    }
    // The newest record selected and in view.
    const QModelIndex newest = m_model->index(m_model->rowCount() - 1, 0);
    ui->ListView1->setCurrentIndex(newest);
    ui->ListView1->selectRow(newest.row());
    ui->ListView1->scrollTo(newest);
    return true;
}

int frmView::selectedRow() const
{
    const QModelIndexList rows = ui->ListView1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const QModelIndex current = ui->ListView1->currentIndex();
    return current.isValid() && ui->ListView1->selectionModel()->isRowSelected(current.row(), {}) ? current.row()
                                                                                                 : rows.first().row();
}

void frmView::insertRecord()
{
    frmChange change(this);
    RunModal(change);
    if (!change.applied)
        return;
    const qint32 date = DateToDateNumber(change.date);
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(ui->Text1->text().trimmed().toStdString());
        writer.OpenSecurityBySymbol(ui->Text3->text().trimmed().toStdString());
        if (writer.RecordExists(keyOf(date))) {
            ShowMessage(this, QStringLiteral("Date Already Exist."));
            return; // the writer is closed unchanged
        }
        writer.AddRecord(date, -1, change.open, change.high, change.low, change.close, change.volume, -1.0);
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        ShowMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    load();
}

void frmView::changeRecord()
{
    const int row = selectedRow();
    if (row < 0)
        return; // nothing selected: nothing to change
    const DatasheetModel::Row& r = m_model->row(row);
    QStringList shown;
    for (int c = 1; c <= 5; ++c)
        shown << m_model->index(row, c).data().toString().trimmed();
    frmChange change(this);
    change.setRecord(DateNumberToDate(r.date), shown, true);
    RunModal(change);
    if (!change.applied)
        return;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(ui->Text1->text().trimmed().toStdString());
        writer.OpenSecurityBySymbol(ui->Text3->text().trimmed().toStdString());
        writer.ChangeRecord(keyOf(r.date), "-1", -1, change.open, change.high, change.low, change.close,
                            change.volume, -1.0);
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        ShowMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    m_model->setValues(row, change.open, change.high, change.low, change.close, change.volume);
}

void frmView::deleteRecord()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const qint32 date = m_model->row(row).date;
    if (ShowMessage(this, QStringLiteral("Are you sure to delete date : ") + FormatLocaleDate(date),
                    MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(ui->Text1->text().trimmed().toStdString());
        writer.OpenSecurityBySymbol(ui->Text3->text().trimmed().toStdString());
        writer.DeleteRecord(keyOf(date));
        writer.SaveSecurity();
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError&) {
        return; // ends silently
    }
    m_model->removeRow(row);
    ShowMessage(this, QStringLiteral("Record Deleted."));
}
