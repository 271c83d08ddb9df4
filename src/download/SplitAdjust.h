// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/ChartQuotes.h"
#include "store/DataFile.h"
#include "store/MetaStockWriter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The overlap check of a download: each answer repeats one day the folder already holds. When
// that day's served close matches the stored one, nothing is changed; when it differs by the
// splits the answer lists after that day, the stored history is split-adjusted so that it joins
// the served one; any other difference is reported and changes nothing stored.
namespace SplitAdjust {

enum class Outcome
{
    Equal,      // stored and served agree
    Adjust,     // the stored records up to the overlap day are adjusted
    NotApplied, // a split explains the difference, but adjusting is off
    Mismatch,   // the prices differ without a split that explains it
    Unchecked,  // no stored or served price on the overlap day
};

struct Input
{
    std::vector<ms::Record> stored;    // the security's records, oldest first
    QDate overlapDay;                  // the stored day the answer repeats
    std::optional<double> servedClose; // the answer's close of that day
    QList<ChartQuotes::Split> splits;  // the answer's splits (those after the overlap day count)
    int decimals = 2;                  // how the answer's prices are rounded
    bool adjust = true;                // Download/AdjustForSplits
    QString splitsNotListed;           // why the source could not list its splits; empty: it did
};

struct Result
{
    Outcome outcome = Outcome::Equal;
    double factor = 1;               // earlier prices are divided by it
    QString splits;                  // "4:1 on 2024-06-10"
    int adjustedCount = 0;           // records dated up to the overlap day
    QString reason;                  // for the security's result; empty when all is well
    std::vector<ms::Record> records; // what the security should hold (adjusted or as stored)
};

// Ratios within this part of each other count as the same split.
inline constexpr double Tolerance = 0.005;

Result check(const Input& input);

// The stored day an answer should repeat when the days from `from` on are fetched: the last
// stored day before it. Invalid when nothing is stored before `from`.
QDate overlapDay(const std::vector<ms::Record>& stored, const QDate& from);

// Puts the adjusted records of an Adjust result into the writer's open security (written with
// the security's next save, together with the new days). Nothing for other outcomes.
void apply(ms::MetaStockWriter& writer, const QDate& overlapDay, const Result& result);

// `record` with prices divided by `factor` (rounded to `decimals` places, as served prices are)
// and volume and open interest multiplied by it (whole numbers).
ms::Record adjusted(const ms::Record& record, double factor, int decimals);

} // namespace SplitAdjust
