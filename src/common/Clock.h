#pragma once

#include <QDate>

// "Today" for every rule that depends on the calendar (the download's weekend and up-to-date
// rules, the current quote's date). Tests fix it; an invalid date returns to the real clock.
QDate Today();
void SetTodayForTests(const QDate& date);
