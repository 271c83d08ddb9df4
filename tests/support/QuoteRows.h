// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/QuoteRecord.h"

#include <QStringList>

// Records as the tests compare them: "2024-06-11 31 32 30.75 31.5 5000", one per record.
inline QStringList quoteRows(const QuoteRecordList& records)
{
    QStringList out;
    for (const QuoteRecord& r : records)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(r.date.toString(Qt::ISODate))
                   .arg(r.open)
                   .arg(r.high)
                   .arg(r.low)
                   .arg(r.close)
                   .arg(r.volume);
    return out;
}
