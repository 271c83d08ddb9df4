// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One daily price record as fetched from a quote service; the volume is 64-bit because index
// volumes exceed 2^31.
struct QuoteRecord
{
    QDate date;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    qint64 volume = 0;
};
using QuoteRecordList = QList<QuoteRecord>;

// Why a record cannot be stored ("volume -5 is out of range"), "" when it can: prices must be
// finite and within +-1e12, the volume within 0 to 1e15, the date valid, and (as single
// precision, as the file holds them) the high not below the low, the close and an open other
// than 0 within low to high.
QString quoteRecordProblem(const QuoteRecord& record);

// Whether two records say exactly the same: a day served twice is kept once only then.
bool sameRecord(const QuoteRecord& a, const QuoteRecord& b);

// Whether a value read from an answer can be stored as a price or as a volume.
bool storablePrice(double value);
bool storableVolume(double value);
