#include "DatasheetModel.h"

#include "common/LocaleDates.h"

#include <QLocale>

#include <charconv>

int DatasheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DatasheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QString DatasheetModel::price(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', 2);
}

QString DatasheetModel::plain(double v)
{
    // The shortest text that reads back as the value, with the user's decimal separator.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

QVariant DatasheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const double values[] = {r.open, r.high, r.low, r.close};
    switch (index.column()) {
    case 0:
        return FormatLocaleDate(r.date);
    case 5:
        return plain(r.volume);
    default:
        return r.changed ? plain(values[index.column() - 1]) : price(values[index.column() - 1]);
    }
}

QVariant DatasheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[] = {"Date", "Open", "High", "Low", "Close", "Volume"};
    return section >= 0 && section < 6 ? QString::fromLatin1(names[section]) : QVariant();
}

void DatasheetModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void DatasheetModel::append(const QList<Row>& rows)
{
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows += rows;
    endInsertRows();
}

void DatasheetModel::setValues(int i, double open, double high, double low, double close, double volume)
{
    Row& r = m_rows[i];
    r = {r.date, open, high, low, close, volume, true};
    Q_EMIT dataChanged(index(i, 1), index(i, 5));
}

void DatasheetModel::removeRow(int i)
{
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
}
