// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class ConverterDialog;
}

// Data Converter: a MetaStock folder to files of the chosen export format, and a folder of CSV
// files to MetaStock.
class ConverterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConverterDialog(QWidget* parent = nullptr);
    ~ConverterDialog() override;

    // Writes the source folder's securities in the format chosen in the window.
    void exportFiles();
    // The progress window shows once a conversion has run this long (tests set 0).
    static inline int progressDelayMs = 300;
    void convertToMetastock();

private:
    void report(const struct ConvertSummary& summary, const QString& verb);
    bool foldersGiven(QString& source, QString& destination);

    Ui::ConverterDialog* ui;
};
