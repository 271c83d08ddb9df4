// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class frmConvert;
}

// Data Converter: a MetaStock folder to CSV files, and a folder of CSV files to MetaStock.
class frmConvert : public QDialog
{
    Q_OBJECT
public:
    explicit frmConvert(QWidget* parent = nullptr);
    ~frmConvert() override;

    void convertToCsv();
    // The progress window shows once a conversion has run this long (tests set 0).
    static inline int progressDelayMs = 300;
    void convertToMetastock();

private:
    void report(const struct ConvertSummary& summary, const QString& verb);
    bool foldersGiven(QString& source, QString& destination);

    Ui::frmConvert* ui;
};
