#include "frmCreateMultiple.h"

#include "CreateSecurity.h"
#include "ui_frmCreateMultiple.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SharedValues.h"
#include "lookup/frmLookup.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"

#include <QStyle>

frmCreateMultiple::frmCreateMultiple(QWidget* parent) : QDialog(parent), ui(new Ui::frmCreateMultiple)
{
    ui->setupUi(this);
    ui->Command3->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->ListView1->setColumnWidth(0, 320);
    CentreOnScreen(this);
    const QString last = Shared().LastDataFolder;
    ui->Text1->setText(last.isEmpty() ? AppPaths::InstallDir() : last);
    connect(ui->Command3, &QToolButton::clicked, this, [this] {
        ui->Text1->setText(BrowseForFolder(this, QStringLiteral("Browse For Folder")));
    });
    connect(ui->Command4, &QPushButton::clicked, this, &frmCreateMultiple::symbolLookup);
    connect(ui->Command1, &QPushButton::clicked, this, &frmCreateMultiple::create);
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
    ui->DTPicker1->setDisplayFormat(LocaleShortDatePattern());
    ui->DTPicker1->setDate(Today());
    takeSelection(false);
}

frmCreateMultiple::~frmCreateMultiple()
{
    delete ui;
}

void frmCreateMultiple::takeSelection(bool skipDuplicates)
{
    {
        frmLookup lookup(this);
        lookup.setMultiSelect(true);
        RunModal(lookup);
    }
    const QStringList& names = Shared().SelectedNames;
    const QStringList& symbols = Shared().SelectedSymbols;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        if (skipDuplicates && CheckDup(name))
            continue;
        new QTreeWidgetItem(ui->ListView1, {name, symbols.value(i).trimmed()});
    }
}

bool frmCreateMultiple::CheckDup(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i)
        if (ui->ListView1->topLevelItem(i)->text(0).trimmed() == wanted)
            return true;
    return false;
}

void frmCreateMultiple::symbolLookup()
{
    takeSelection(true);
}

void frmCreateMultiple::create()
{
    const QString folder = ui->Text1->text().trimmed();
    if (folder.isEmpty()) {
        ShowMessage(this, QStringLiteral("Please give the Folder."));
        return;
    }
    if (!m_writer)
        m_writer = std::make_unique<ms::MetaStockWriter>();
    ms::MetaStockWriter& writer = *m_writer;
    // Store errors are not reported; a failed creation leaves the folder as it was.
    if (!OpenFolderForCreating(this, writer, folder))
        return;
    const int rows = ui->ListView1->topLevelItemCount();
    const QDate first = ui->DTPicker1->date();
    for (int i = 0; i < rows; ++i) {
        const QString name = ui->ListView1->topLevelItem(i)->text(0).trimmed();
        const QString symbol = ui->ListView1->topLevelItem(i)->text(1).trimmed();
        if (SecurityPresent(writer, symbol)) {
            ShowMessage(this, QStringLiteral("Security ") + name + QStringLiteral(" Already Exists."));
            continue;
        }
        try {
            CreateEmptySecurity(writer, symbol, name, 1, first);
        } catch (const ms::StoreError&) {
        }
    }
    try {
        writer.CloseFolder();
    } catch (const ms::StoreError&) {
    }
    ShowMessage(this, QStringLiteral("Securities are created."), MsgIcon::Information, MsgButtons::Ok,
                QStringLiteral("The Tarnwick"));
}
