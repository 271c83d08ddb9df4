// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>

namespace Clock {

// "Today" for every rule that depends on the calendar (the download's weekend and up-to-date
// rules, the current quote's date). Tests fix it; an invalid date returns to the real clock.
QDate today();
void setTodayForTests(const QDate& date);
// "Now" in UTC for the request budgets, whose minutes, hours, days and months turn on it. Tests
// fix it; an invalid time returns to the real clock.
QDateTime now();
void setNowForTests(const QDateTime& time);

// How fast waits pass: pacing, retry waits, pauses and the windows' slow timers are multiplied by
// it. 1 in use; tests make it small (in process, or with TARNWICK_TEST_TIME_SCALE for a child).
double timeScale();
void setTimeScaleForTests(double scale);
// `ms` scaled, at least 0 and at most a day.
int scaledMs(qint64 ms);

// Milliseconds on a clock that only goes forward (not the wall clock, which the user or NTP may
// set back): what pacing and waits are measured on.
qint64 monotonicMs();

} // namespace Clock
