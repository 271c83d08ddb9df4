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
        BadAnswer, // an answer that is not quote data (a web page, garbage, a row out of range)
        Cancelled,
    };
    Kind kind = None;
    int status = 0;
    QString host;
    QString message;

    bool failed() const { return kind != None; }
    static FetchFailure from(const HttpError& e);
};
