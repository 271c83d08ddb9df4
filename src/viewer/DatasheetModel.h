// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QList>

// The records of a datasheet: Date, (Time for intraday files), Open, High, Low, Close, Volume,
// shown as the datasheet shows them (locale date, prices "####0.00" with the user's decimal
// separator, plain volumes). A row changed in the window shows its values in plain number form.
class DatasheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        qint32 date = 0;
        qint32 time = 0; // hhmmss, intraday only
        double open = 0, high = 0, low = 0, close = 0, volume = 0;
        bool changed = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Intraday files have a Time column after Date.
    void setIntraday(bool intraday);
    bool intraday() const { return m_intraday; }
    // Column of a value: 0 open .. 3 close, 4 volume.
    int valueColumn(int value) const { return value + (m_intraday ? 2 : 1); }

    void clear();
    // Rows are added in blocks while reading, so the view does not redo its layout per record.
    void append(const QList<Row>& rows);
    const Row& row(int i) const { return m_rows.at(i); }
    // The row of a record (date and time), or -1.
    int find(qint32 date, qint32 time) const;
    void markChanged(int i);

    static QString price(double v);
    // The shortest text that reads back as the stored single-precision value, never in
    // exponent form.
    static QString plain(double v);
    static QString timeText(qint32 hhmmss);

private:
    QList<Row> m_rows;
    bool m_intraday = false;
};
