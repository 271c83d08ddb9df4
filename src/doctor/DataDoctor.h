// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// One stored bar as the checks see it; dates are yyyymmdd numbers.
struct PriceBar
{
    qint32 date = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

// What is suspect about a security's bars: from `date` (to `end` for a range, 0 for one day),
// of a kind, with the evidence.
struct Finding
{
    enum Kind
    {
        Impossible, // a bar no market trades: high below low, a price outside the range, ...
        Spike,      // one bar (or two) about 100x or 1/100 of its neighbours
        UnitChange, // a block of bars 100x (or 1/100) from the rest
        Split,      // a jump by a split ratio, volume the other way, not adjusted
        Gap,        // market days missing against the folder's own calendar
        Stale,      // the same close and no volume for 5 days or more
        Order,      // a date twice or out of order
    };
    QString symbol;
    qint32 date = 0;
    qint32 end = 0;
    Kind kind = Impossible;
    QString detail;

    // The kind as the output names it: "impossible", "unit-change", ...
    static QString kindName(Kind kind);
    // SYMBOL,DATE[,END],KIND,DETAIL with ISO dates.
    QString line() const;
    bool operator==(const Finding&) const = default;
};

// Checks the bars of a folder's securities. Each security is checked by itself as it is added;
// the gaps need the folder's calendar, so they come when every security is in. Only the dates
// are kept, so a folder of any size is checked in one pass over its records.
class DataDoctor
{
public:
    // Adds a security's bars in stored order.
    void addSecurity(const QString& symbol, const std::vector<PriceBar>& bars);
    // Every finding, by security in the order added, each security's by date.
    QList<Finding> findings() const;

    // The findings of one security that need no other: all kinds but gaps.
    static QList<Finding> checkSecurity(const QString& symbol, const std::vector<PriceBar>& bars);
    // Why new bars must not be stored after `stored` ("close 100x the day before"), "" when
    // they may: a bar that is impossible, or a spike or a change of unit against the stored
    // history.
    static QString suspectBars(const std::vector<PriceBar>& stored,
                               const std::vector<PriceBar>& fresh);

private:
    struct Security
    {
        QString symbol;
        QString market;
        std::vector<qint32> dates; // in order, each once
        QList<Finding> findings;
    };
    std::vector<Security> m_securities;
};
