// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include <QtGlobal>

#include <chrono>

#include <algorithm>

namespace {
QDate g_fixedToday;
QDateTime g_fixedNow;

double initialScale()
{
    bool ok = false;
    const double v = qEnvironmentVariable("TARNWICK_TEST_TIME_SCALE").toDouble(&ok);
    return ok && v >= 0 ? v : 1.0;
}
double g_timeScale = initialScale();
} // namespace

QDate Clock::today()
{
    return g_fixedToday.isValid() ? g_fixedToday : QDate::currentDate();
}

void Clock::setTodayForTests(const QDate& date)
{
    g_fixedToday = date;
}

QDateTime Clock::now()
{
    return g_fixedNow.isValid() ? g_fixedNow.toUTC() : QDateTime::currentDateTimeUtc();
}

void Clock::setNowForTests(const QDateTime& time)
{
    g_fixedNow = time;
}

double Clock::timeScale()
{
    return g_timeScale;
}

void Clock::setTimeScaleForTests(double scale)
{
    g_timeScale = scale;
}

int Clock::scaledMs(qint64 ms)
{
    return int(std::clamp<double>(double(ms) * g_timeScale, 0.0, 24.0 * 3600 * 1000));
}

qint64 Clock::monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
