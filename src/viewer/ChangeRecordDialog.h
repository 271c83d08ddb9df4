// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDialog>

#include <array>
#include <optional>

namespace Ui {
class ChangeRecordDialog;
}

// The date and five values of one record, for the datasheet's Insert and Change (with its time
// for intraday files). It writes nothing itself; the caller reads the result after it closed.
class ChangeRecordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangeRecordDialog(QWidget* parent = nullptr);
    ~ChangeRecordDialog() override;

    // Before showing: the date, the five boxes (text as shown), whether the date may change.
    void setRecord(const QDate& date, const QStringList& values, bool dateFixed);
    // The same from stored values: the boxes show them in full, and a box left as it was hands
    // back exactly the stored value.
    void setRecord(const QDate& date, const std::array<double, 5>& stored, bool dateFixed);
    // Intraday files: a time box beside the date (fixed with it). `time` is hhmmss, or -1 for
    // an empty box.
    void setTime(qint32 time, bool fixed);

    bool applied = false;
    QDate date;
    qint32 time = -1; // hhmmss; -1 when the file has no times
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    // Which of open, high, low, close, volume the user changed.
    std::array<bool, 5> changed{};

    void apply();

private:
    Ui::ChangeRecordDialog* ui;
    std::array<std::optional<double>, 5> m_stored;
    std::array<QString, 5> m_shown;
    bool m_timed = false;
};
