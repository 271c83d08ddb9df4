#include "frmChange.h"

#include "ui_frmChange.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"

#include <QLocale>

frmChange::frmChange(QWidget* parent) : QDialog(parent), ui(new Ui::frmChange)
{
    ui->setupUi(this);
    ui->DTPicker1->setDisplayFormat(LocaleShortDatePattern());
    ui->DTPicker1->setDate(Today());
    connect(ui->Command1, &QPushButton::clicked, this, &frmChange::apply);
    connect(ui->Command3, &QPushButton::clicked, this, &QDialog::reject);
    CentreOnScreen(this);
}

frmChange::~frmChange()
{
    delete ui;
}

void frmChange::setRecord(const QDate& d, const QStringList& values, bool dateFixed)
{
    if (d.isValid())
        ui->DTPicker1->setDate(d);
    QLineEdit* boxes[] = {ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(values.value(i));
    ui->DTPicker1->setEnabled(!dateFixed);
}

void frmChange::apply()
{
    QLineEdit* boxes[] = {ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6};
    for (QLineEdit* box : boxes) {
        if (box->text().trimmed().isEmpty()) {
            ShowMessage(this, QStringLiteral("Please Complete All Fields."));
            return;
        }
    }
    double values[5];
    const QLocale locale;
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = locale.toDouble(boxes[i]->text().trimmed(), &ok);
        if (!ok) // the user's own format; the C form (a point) is accepted too
            values[i] = QLocale::c().toDouble(boxes[i]->text().trimmed(), &ok);
        if (!ok) {
            ShowMessage(this, QStringLiteral("Please enter a number."));
            boxes[i]->setFocus();
            boxes[i]->selectAll();
            return;
        }
    }
    date = ui->DTPicker1->date();
    open = values[0];
    high = values[1];
    low = values[2];
    close = values[3];
    volume = values[4];
    applied = true;
    accept();
}
