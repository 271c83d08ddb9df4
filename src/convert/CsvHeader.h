// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Which column of a CSV price file holds what, read from its first line.
struct CsvColumns
{
    // Column indexes; -1 when the file has no such column.
    int date = 0, time = -1, open = 1, high = 2, low = 3, close = 4, volume = 5, openInterest = 6;
    int ticker = -1, period = -1;
    int adjClose = -1; // only read when the user takes it as the close
    // Columns a line must have: 0 for a file without a header (6 or 7 by position).
    int count = 0;
};

// Which column is stored as the close when a header names both Close and Adj Close.
enum class CloseColumn
{
    Close,
    AdjClose
};

struct CsvHeader
{
    enum Kind
    {
        None,    // the first line holds data: columns by position
        Known,   // every name was understood
        Unknown, // a header, but with names (or without columns) this importer cannot place
    };
    Kind kind = None;
    CsvColumns columns;
    QString problem; // for Unknown: what is wrong, with the names expected
};

// Reads the first line's fields (quotes and blanks already removed or not). A line is a header
// when one of its fields names a price column (Date, Open, <CLOSE>, ...). Names are matched
// without regard to case, in any order: Date or Day (also <DTYYYYMMDD>), Time, Open, High, Low,
// Close, Adj Close, Volume (Vol), Open Interest (OpenInt, OI), Ticker (Symbol), Per (Period); the
// single letters O, H, L, C, V too. A date and High, Low and Close are needed. A header of the
// columns in the order a file without one has (Date,Open,High,Low,Close,Volume[,OpenInterest])
// gives the columns by position (count 0).
CsvHeader recogniseCsvHeader(const QStringList& fields, CloseColumn close = CloseColumn::Close);

// The names a header may use, for messages.
QString csvHeaderNamesExpected();
