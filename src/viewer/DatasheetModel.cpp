// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatasheetModel.h"

#include "common/LocaleDates.h"

#include <QLocale>

#include <algorithm>
#include <charconv>

int DatasheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DatasheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_intraday ? 7 : 6);
}

QString DatasheetModel::price(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', 2);
}

QString DatasheetModel::plain(double v)
{
    // Records hold single-precision values: their shortest text is what was typed or stored.
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, float(v), std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

QString DatasheetModel::timeText(qint32 hhmmss)
{
    const int h = hhmmss / 10000, m = hhmmss / 100 % 100, s = hhmmss % 100;
    QString text =
        QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    if (s)
        text += QStringLiteral(":%1").arg(s, 2, 10, QLatin1Char('0'));
    return text;
}

QVariant DatasheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    const int firstValue = m_intraday ? 2 : 1;
    if (role == Qt::TextAlignmentRole)
        return index.column() < firstValue ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                           : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == 0)
        return formatLocaleDate(r.date);
    if (index.column() < firstValue)
        return timeText(r.time);
    const int value = index.column() - firstValue;
    const double values[] = {r.open, r.high, r.low, r.close, r.volume};
    if (value == 4 || r.changed)
        return plain(values[value]);
    return price(values[value]);
}

QVariant DatasheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const daily[] = {"Date", "Open", "High", "Low", "Close", "Volume"};
    static const char* const intraday[] = {"Date", "Time",  "Open",  "High",
                                           "Low",  "Close", "Volume"};
    if (section < 0 || section >= columnCount())
        return {};
    return QString::fromLatin1(m_intraday ? intraday[section] : daily[section]);
}

void DatasheetModel::setIntraday(bool intraday)
{
    if (intraday == m_intraday)
        return;
    beginResetModel();
    m_intraday = intraday;
    endResetModel();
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

int DatasheetModel::find(qint32 date, qint32 time) const
{
    // Rows come in the store's order: by date, then time.
    const auto it =
        std::lower_bound(m_rows.begin(), m_rows.end(), std::pair{date, time},
                         [](const Row& r, const std::pair<qint32, qint32>& key) {
                             return r.date != key.first ? r.date < key.first : r.time < key.second;
                         });
    return it != m_rows.end() && it->date == date && it->time == time ? int(it - m_rows.begin())
                                                                      : -1;
}

void DatasheetModel::markChanged(int i)
{
    m_rows[i].changed = true;
    Q_EMIT dataChanged(index(i, 0), index(i, columnCount() - 1));
}
