#pragma once

#include <QAbstractTableModel>
#include <QList>

// The records of a datasheet: Date, Open, High, Low, Close, Volume, shown as the datasheet shows
// them (locale date, prices "####0.00" with the user's decimal separator, plain volumes). A row
// changed in the window shows its values in plain number form.
class DatasheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        qint32 date = 0;
        double open = 0, high = 0, low = 0, close = 0, volume = 0;
        bool changed = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    // Rows are added in blocks while reading, so the view does not redo its layout per record.
    void append(const QList<Row>& rows);
    const Row& row(int i) const { return m_rows.at(i); }
    void setValues(int i, double open, double high, double low, double close, double volume);
    void removeRow(int i);

    static QString price(double v);
    static QString plain(double v);

private:
    QList<Row> m_rows;
};
