// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class DatasheetModel;

namespace Ui {
class DatasheetWindow;
}

// The datasheet of one security: every record in a table; Insert, Change and Delete single
// records. A child window of the main window.
class DatasheetWindow : public QWidget
{
    Q_OBJECT
public:
    DatasheetWindow(const QString& folder, const QString& name, const QString& symbol,
                    QWidget* parent = nullptr);
    ~DatasheetWindow() override;

    // Reads the security again into the table (with a cancellable progress window); false with
    // "No Data Found." when it could not be read or has no records.
    bool load();

    void insertRecord();
    void changeRecord();
    void deleteRecord();

    DatasheetModel* model() const { return m_model; }
    // 7965 x 5700 twips.
    QSize sizeHint() const override { return {531, 380}; }

private:
    bool read(bool quiet);
    void fitColumns();
    void selectRow(int row);
    int selectedRow() const;
    QString recordText(int row) const;
    // The table again as the store holds it, with this record selected.
    void showStored(qint32 date, qint32 time, bool changed);

    Ui::DatasheetWindow* ui;
    DatasheetModel* m_model;
    QString m_folder, m_name, m_symbol;
};
