// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeQuoteService.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A daily security in `dir` (folder made when missing) holding `rows`. With `createdFirst`
// (yyyymmdd) it is left as the create windows leave a new one: empty, with that first date.
void addSecurity(const QString& dir, const QString& symbol,
                 const QList<FakeQuoteService::DailyRow>& rows, qint32 createdFirst = 0);

// One bar of an intraday security.
struct IntradayBar
{
    qint32 date, time; // yyyymmdd, hhmmss
    double open, high, low, close, volume;
};
// An intraday security (7 fields: date, time, open, high, low, close, volume) in `dir`, as other
// programs write them; the writer itself only creates daily, weekly and monthly ones.
void addIntradaySecurity(const QString& dir, const QString& symbol, const QList<IntradayBar>& bars);

// A security's records as stored, one line each: "date time open high low close volume", up to
// the day `last` (yyyymmdd; 0: all).
QStringList storedRecords(const QString& dir, const QString& symbol, qint32 last = 0);

// Every file of a folder by name, with its bytes: two folders compare equal byte for byte.
QMap<QString, QByteArray> folderBytes(const QString& dir);
// Copies the files of one folder into another (made when missing).
void copyFolder(const QString& from, const QString& to);
