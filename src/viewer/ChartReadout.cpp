// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartReadout.h"

#include "ChartGeometry.h"
#include "DatasheetModel.h"
#include "common/LocaleDates.h"

QString chartRecordWhen(const ChartRecord& r, bool intraday)
{
    QString when = formatLocaleDate(r.date);
    if (intraday)
        when += u' ' + DatasheetModel::timeText(r.time);
    return when;
}

QString chartTitle(const QString& name, const ChartRecord& first, const ChartRecord& last,
                   bool intraday)
{
    return QStringLiteral("%1, %2 to %3")
        .arg(name, chartRecordWhen(first, intraday), chartRecordWhen(last, intraday));
}

QString chartReadoutText(const ChartRecord& r, bool intraday)
{
    const QString when = chartRecordWhen(r, intraday);
    return QStringLiteral("%1   O %2   H %3   L %4   C %5   V %6")
        .arg(when, DatasheetModel::price(r.open), DatasheetModel::price(r.high),
             DatasheetModel::price(r.low), DatasheetModel::price(r.close),
             DatasheetModel::plain(r.volume));
}
