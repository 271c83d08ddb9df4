#pragma once

#include <QDate>
#include <QDialog>

namespace Ui {
class frmChange;
}

// The date and five values of one daily record, for the datasheet's Insert and Change. It writes
// nothing itself; the caller reads the result after it closed.
class frmChange : public QDialog
{
    Q_OBJECT
public:
    explicit frmChange(QWidget* parent = nullptr);
    ~frmChange() override;

    // Before showing: the date, the five boxes (text as shown), whether the date may change.
    void setRecord(const QDate& date, const QStringList& values, bool dateFixed);

    bool applied = false;
    QDate date;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;

    void apply();

private:
    Ui::frmChange* ui;
};
