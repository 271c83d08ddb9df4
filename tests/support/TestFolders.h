#pragma once

#include "FakeQuoteService.h"

#include <QString>

// A daily security in `dir` (folder made when missing) holding `rows`. With `createdFirst`
// (yyyymmdd) it is left as the create windows leave a new one: empty, with that first date.
void AddSecurity(const QString& dir, const QString& symbol, const QList<FakeQuoteService::DailyRow>& rows,
                 qint32 createdFirst = 0);
