#include "Clock.h"

namespace {
QDate g_fixedToday;
}

QDate Today()
{
    return g_fixedToday.isValid() ? g_fixedToday : QDate::currentDate();
}

void SetTodayForTests(const QDate& date)
{
    g_fixedToday = date;
}
