#include "frmComplete.h"

#include "DownloadSelection.h"
#include "ui_frmComplete.h"
#include "ui/Centre.h"

#include <QIcon>

namespace {
QIcon resultIcon(const QString& result)
{
    return QIcon(result == u"No Data" ? QStringLiteral(":/icons/nodata.png")
                                      : QStringLiteral(":/icons/ok.png"));
}
} // namespace

frmComplete::frmComplete(QWidget* parent) : QDialog(parent), ui(new Ui::frmComplete)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const DownloadResultList& results = Shared().DownloadResults;
    setRows(results);
    ui->Label1->setText(ResultsSummary(results));
    ui->ListView1->setColumnWidth(0, 160);
    connect(ui->Command1, &QPushButton::clicked, this, &QDialog::close);
    CentreOnScreen(this);
}

frmComplete::~frmComplete()
{
    delete ui;
}

void frmComplete::setRows(const DownloadResultList& results)
{
    ui->ListView1->clear();
    for (const DownloadResult& r : results) {
        auto* row = new QTreeWidgetItem(ui->ListView1, {r.Symbol, r.Result});
        row->setIcon(0, resultIcon(r.Result));
        row->setData(0, Qt::UserRole, r.Result == u"No Data" ? 2 : 1); // image number
    }
}
