// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct ChartRecord;

// The record under the pointer as one line: date (and time), open, high, low, close and volume,
// written as the datasheet writes them in the user's locale.
QString chartReadoutText(const ChartRecord& record, bool intraday);
