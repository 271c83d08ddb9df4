#include "frmConvert.h"

#include "CsvExport.h"
#include "FolderConverter.h"
#include "ui_frmConvert.h"

#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ProgressWindow.h"

#include <QStyle>

frmConvert::frmConvert(QWidget* parent) : QDialog(parent), ui(new Ui::frmConvert)
{
    ui->setupUi(this);
    ui->Command6->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->Command7->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(ui->Command6, &QToolButton::clicked, this,
            [this] { ui->Text1->setText(BrowseForFolder(this, QStringLiteral("Select Source Folder"))); });
    connect(ui->Command7, &QToolButton::clicked, this,
            [this] { ui->Text2->setText(BrowseForFolder(this, QStringLiteral("Select Destination Folder"))); });
    connect(ui->Command3, &QPushButton::clicked, this, &frmConvert::convertToCsv);
    connect(ui->Command2, &QPushButton::clicked, this, &frmConvert::convertToMetastock);
    connect(ui->Command1, &QPushButton::clicked, this, &QDialog::reject);
    CentreOnScreen(this);
    ui->Command1->setFocus();
}

frmConvert::~frmConvert()
{
    delete ui;
}

bool frmConvert::foldersGiven(QString& source, QString& destination)
{
    source = ui->Text1->text().trimmed();
    destination = ui->Text2->text().trimmed();
    if (source.isEmpty() || destination.isEmpty()) {
        ShowMessage(this, QStringLiteral("Please choose the directory."));
        return false;
    }
    return true;
}

void frmConvert::convertToCsv()
{
    QString source, destination;
    if (!foldersGiven(source, destination))
        return;
    try {
        ProgressWindow progress(this);
        progress.ShowProgress();
        progress.SetProgressStep(1);
        ExportProgress report;
        report.securityStarting = [&](int n) {
            progress.SetProgressMessage(QStringLiteral("Converting Security : ") + QString::number(n));
        };
        report.recordsStarting = [&](int records) { progress.SetProgressRange(0, records); };
        report.recordWritten = [&] {
            progress.StepProgress();
            progress.ProgressCancelled(); // keeps the window painted; the export is not cancelled
        };
        ExportFolderToCsv(source, destination, report);
        progress.CloseProgress();
    } catch (const ConvertError& e) {
        ShowMessage(this, e.description(), MsgIcon::Exclamation);
        return;
    }
    ShowMessage(this, QStringLiteral("Conversion Complete."));
}

void frmConvert::convertToMetastock()
{
    QString source, destination;
    if (!foldersGiven(source, destination))
        return;
    try {
        FolderConverter().ConvertFolder(source, destination, QStringLiteral("CSV"));
    } catch (const ConvertError& e) {
        ShowMessage(this, e.description(), MsgIcon::Exclamation);
        return;
    }
    ShowMessage(this, QStringLiteral("Conversion Complete."));
}
