// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A folder for the data checks: one planted fault of each kind (impossible, spike, unit-change,
// split, gap, stale, order), each in a security of its own, beside clean securities with big
// real moves (a 45 % crash on high volume, a volatile penny stock, a thin stock with zero-volume
// days and changing prices, an adjusted split, a security that started later). Returns the
// findings the checks must give, exactly: `check --data` lines, in folder order.
QStringList writeDoctorFixture(const QString& dir);

// `days` weekdays from 2024-01-01 for each of `securities` quiet securities (S0, S1, ...), for
// timing the checks on a folder of that shape.
void writeQuietFolder(const QString& dir, int securities, int days);
