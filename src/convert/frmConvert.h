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
    void convertToMetastock();

private:
    bool foldersGiven(QString& source, QString& destination);

    Ui::frmConvert* ui;
};
