// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QStringView>

// Splits one line of a delimited text file into `fields`. A field may be quoted with '"', a quote
// inside it doubled. Returns false when a quoted field is not closed.
bool splitCsvLine(QStringView line, QChar separator, QStringList& fields);
