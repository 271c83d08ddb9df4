// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChangeRecordDialog.h"

#include "DatasheetModel.h"
#include "ui_ChangeRecordDialog.h"

#include "common/Clock.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"

#include <QLocale>
#include <QTime>

namespace {

bool readNumber(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale().toDouble(text, &ok);
    if (!ok) // the user's own format; the C form (a point) is accepted too
        value = QLocale::c().toDouble(text, &ok);
    return ok;
}

} // namespace

ChangeRecordDialog::ChangeRecordDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ChangeRecordDialog)
{
    ui->setupUi(this);
    ui->recordDatePicker->setDate(Clock::today());
    ui->timeEdit->setVisible(false);
    connect(ui->applyButton, &QPushButton::clicked, this, &ChangeRecordDialog::apply);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
}

ChangeRecordDialog::~ChangeRecordDialog()
{
    delete ui;
}

void ChangeRecordDialog::setRecord(const QDate& d, const QStringList& values, bool dateFixed)
{
    if (d.isValid())
        ui->recordDatePicker->setDate(d);
    QLineEdit* boxes[] = {ui->openEdit, ui->highEdit, ui->lowEdit, ui->closeEdit, ui->volumeEdit};
    for (int i = 0; i < 5; ++i) {
        boxes[i]->setText(values.value(i));
        m_stored[i].reset();
        m_shown[i] = values.value(i);
    }
    ui->recordDatePicker->setEnabled(!dateFixed);
}

void ChangeRecordDialog::setRecord(const QDate& d, const std::array<double, 5>& stored,
                                   bool dateFixed)
{
    QStringList texts;
    for (const double v : stored)
        texts << DatasheetModel::plain(v);
    setRecord(d, texts, dateFixed);
    for (int i = 0; i < 5; ++i)
        m_stored[i] = stored[i];
}

void ChangeRecordDialog::setTime(qint32 t, bool fixed)
{
    m_timed = true;
    ui->timeEdit->setVisible(true);
    ui->timeEdit->setText(t >= 0 ? DatasheetModel::timeText(t) : QString());
    ui->timeEdit->setEnabled(!fixed);
    time = t;
}

void ChangeRecordDialog::apply()
{
    QLineEdit* boxes[] = {ui->openEdit, ui->highEdit, ui->lowEdit, ui->closeEdit, ui->volumeEdit};
    const bool timed = m_timed;
    for (QLineEdit* box : boxes) {
        if (box->text().trimmed().isEmpty() ||
            (timed && ui->timeEdit->text().trimmed().isEmpty())) {
            showMessage(this, QStringLiteral("Please Complete All Fields."));
            return;
        }
    }
    const QDate d = ui->recordDatePicker->checkedDate(this);
    if (!d.isValid())
        return;
    qint32 t = -1;
    if (timed) {
        const QString text = ui->timeEdit->text().trimmed();
        QTime parsed = QTime::fromString(text, QStringLiteral("H:mm:ss"));
        if (!parsed.isValid())
            parsed = QTime::fromString(text, QStringLiteral("H:mm"));
        if (!parsed.isValid()) {
            showMessage(this,
                        QStringLiteral("\"%1\" is not a time. Please type it as hh:mm or hh:mm:ss.")
                            .arg(text),
                        MsgIcon::Exclamation);
            ui->timeEdit->setFocus();
            return;
        }
        t = parsed.hour() * 10000 + parsed.minute() * 100 + parsed.second();
    }
    double values[5];
    std::array<bool, 5> edited{};
    for (int i = 0; i < 5; ++i) {
        const QString text = boxes[i]->text().trimmed();
        // A box left as it was keeps the stored value exactly.
        if (m_stored[i] && text == m_shown[i].trimmed()) {
            values[i] = *m_stored[i];
            continue;
        }
        edited[i] = true;
        if (!readNumber(text, values[i])) {
            showMessage(this, QStringLiteral("Please enter a number."));
            boxes[i]->setFocus();
            boxes[i]->selectAll();
            return;
        }
    }
    // Judged as the file will hold them (single precision). An open of 0 is a file without opens.
    const float o = float(values[0]), h = float(values[1]), l = float(values[2]),
                c = float(values[3]);
    QString fault;
    QLineEdit* faulty = nullptr;
    if (h < l) {
        fault = QStringLiteral("High is below Low.");
        faulty = ui->highEdit;
    } else if (o != 0 && (o < l || o > h)) {
        fault = QStringLiteral("Open lies outside Low to High.");
        faulty = ui->openEdit;
    } else if (c < l || c > h) {
        fault = QStringLiteral("Close lies outside Low to High.");
        faulty = ui->closeEdit;
    }
    if (faulty) {
        showMessage(this, fault, MsgIcon::Exclamation);
        faulty->setFocus();
        faulty->selectAll();
        return;
    }
    date = d;
    time = t;
    open = values[0];
    high = values[1];
    low = values[2];
    close = values[3];
    volume = values[4];
    changed = edited;
    applied = true;
    accept();
}
