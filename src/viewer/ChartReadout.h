// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct ChartRecord;

// The record under the pointer as one line: date (and time), open, high, low, close and volume,
// written as the datasheet writes them in the user's locale.
QString chartReadoutText(const ChartRecord& record, bool intraday);

// When a record was: its date, and its time in an intraday file.
QString chartRecordWhen(const ChartRecord& record, bool intraday);
// A saved chart's title: the security's name and the dates of the first and last records shown.
QString chartTitle(const QString& name, const ChartRecord& first, const ChartRecord& last,
                   bool intraday);
