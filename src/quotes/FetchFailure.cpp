// SPDX-License-Identifier: GPL-3.0-or-later
#include "FetchFailure.h"

FetchFailure FetchFailure::from(const HttpError& e)
{
    FetchFailure f;
    f.status = e.status();
    f.host = e.host();
    f.message = e.message();
    if (dynamic_cast<const BudgetSpentError*>(&e)) {
        f.kind = BudgetSpent;
        return f;
    }
    switch (e.kind()) {
    case HttpError::Status:
        f.kind = e.status() == 404 ? NotFound : e.status() == 429 ? RateLimited : HttpStatus;
        break;
    case HttpError::TimedOut:
        f.kind = TimedOut;
        break;
    case HttpError::TooLarge:
        f.kind = TooLarge;
        break;
    case HttpError::Redirect:
    case HttpError::NotHttp:
        f.kind = BadAnswer;
        break;
    case HttpError::Cancelled:
        f.kind = Cancelled;
        break;
    case HttpError::Unreachable:
        f.kind = Unreachable;
        break;
    }
    return f;
}

bool FetchFailure::worthAnotherSource() const
{
    switch (kind) {
    case Unreachable:
    case TimedOut:
    case RateLimited:
    case Blocked:
    case KeyRefused:
    case BudgetSpent:
        return true;
    case HttpStatus:
        return status >= 500 || status == 401 || status == 403;
    case NotFound:
        return unserved;
    default:
        return false;
    }
}

FetchFailure FetchFailure::blocked(const QString& host)
{
    FetchFailure f;
    f.kind = Blocked;
    f.host = host;
    f.message = QStringLiteral("the service sent a web page, not data");
    return f;
}
