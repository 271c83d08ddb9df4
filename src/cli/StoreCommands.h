// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextStream>

// The store subcommands. Each returns the exit status: 0 success, 1 failed operation (a one-line
// message on `err`), 2 usage.
namespace cli {

// One CSV line per security: symbol, name, periodicity, first date, last date, file name,
// field count, record count.
int list(const QString& dir, QTextStream& out, QTextStream& err);

// The records of one security: date,time,open,high,low,close,volume,openint.
int dump(const QString& dir, const QString& symbol, QTextStream& out, QTextStream& err);

// Adds or replaces records read as CSV (columns by the header's names, see RecogniseCsvHeader,
// else Date,Open,High,Low,Close,Volume[,OpenInterest]; dates yyyy-mm-dd or yyyymmdd), creating
// the daily security and the folder when missing. Nothing is written when a row cannot be read
// or stored, or the header names a column it cannot place.
int import(const QString& dir, const QString& symbol, const QString& name, QTextStream& in,
           QTextStream& err);

// Creates an empty daily security, and the folder when missing. `firstDate` (yyyymmdd, 0 for
// none) is kept as its first date, from which a download starts.
int create(const QString& dir, const QString& symbol, const QString& name, qint32 firstDate,
           QTextStream& err);

// Lists what is damaged in a folder's index and data files, one line each, and which securities
// (or the whole folder) the damage keeps from being written: 0 when it is sound, 1 when damaged,
// 5 when the folder cannot be read or holds no index file.
int check(const QString& dir, QTextStream& out, QTextStream& err);

// Shortest decimal text of a value handed out by the store.
QString number(double value);

// yyyy-mm-dd of a yyyymmdd number, "" for 0.
QString isoDate(qint32 yyyymmdd);

} // namespace cli
