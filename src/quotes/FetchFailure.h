// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"

#include <QString>

// Why a quote request gave no records. `host` is whom it was asked of, `message` the detail a
// user reads ("Connection refused", "HTTP 500 Internal Server Error", "not JSON").
struct FetchFailure
{
    enum Kind
    {
        None,        // the records are valid
        NoRows,      // a sound answer without a row for the days asked
        NotFound,    // the service does not know the symbol
        HttpStatus,  // refused with an HTTP status other than 404 and 429
        Unreachable, // no answer: refused connection, unknown host, connection lost
        TimedOut,
        RateLimited, // 429, still after the retries
        TooLarge,
        BadAnswer, // an answer that is not quote data (garbage, a row out of range)
        Cancelled,
        Blocked,     // status 200 with a web page or other text that is not data: turned away
        KeyRefused,  // the service wants a key: none is set, or it refused the one sent (401, 403)
        BudgetSpent, // the source's request budget has no room: the request was not sent
    };
    Kind kind = None;
    int status = 0;
    QString host;
    QString message;
    // NotFound because the source serves no security of that kind (another exchange's), not
    // because it looked the symbol up: another source may well have it.
    bool unserved = false;

    bool failed() const { return kind != None; }
    // Whether another source (or the other host of a service) may have what this one did not:
    // the service was not reached, refused or turned us away, not that it answered about the
    // symbol.
    bool worthAnotherSource() const;
    // Whether every further request of the run would fail alike (no usable key, a spent
    // budget): the source is not asked again in that run.
    bool endsTheSource() const { return kind == KeyRefused || kind == BudgetSpent; }
    static FetchFailure from(const HttpError& e);
    static FetchFailure blocked(const QString& host);
};

// A request the source's budget had no room for, thrown instead of sending it; `message` says
// which limit and when it refills ("tiingo 1000 a day used, refills 2026-12-20 00:00 UTC").
class BudgetSpentError : public HttpError
{
public:
    BudgetSpentError(const QString& message, const QString& host)
        : HttpError(QStringLiteral("BudgetSpent: ") + message, 0, Unreachable, message, host)
    {
    }
};
