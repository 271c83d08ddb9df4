// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRun.h"

#include "common/SettingsStore.h"
#include "quotes/QuoteSources.h"
#include "symboldb/SymbolDatabase.h"

#include <algorithm>

DownloadRun DownloadRun::fromSettings()
{
    DownloadRun run;
    run.services = QuoteServices::fromSettings();
    run.rateLimitPauseSeconds = Config::rateLimitPauseSeconds();
    run.historyStart = Config::downloadHistoryStart();
    run.adjustForSplits = Config::adjustForSplits();
    run.guardSuspectBars = Config::guardSuspectBars();
    run.bulkDays = Config::bulkDays();
    run.reducedRate = Config::reducedRate();
    if (run.reducedRate)
        run.services.http.requestsPerSecondPerHost /= 2;
    for (const QuoteSourceInfo& source : QuoteSources::all())
        run.budgets.insert(source.name, Config::requestBudget(source));
    return run;
}

QStringList DownloadRun::sourceNames() const
{
    return services.sources.isEmpty() ? QuoteSources::names().mid(0, 1) : services.sources;
}

void rememberBudgets(const RunResult& result)
{
    for (const RequestBudget& budget : result.budgets)
        Config::saveRequestBudget(budget);
}

QStringList budgetLines(const DownloadRun& run, const QHash<QString, PlannedRequests>& planned,
                        const QDateTime& now)
{
    QStringList lines;
    for (const QString& name : run.sourceNames()) {
        const QuoteSourceInfo* info = QuoteSources::find(name);
        if (!info)
            continue;
        const RequestBudget budget = run.budgets.value(name, RequestBudget(name, info->limits));
        const PlannedRequests p = planned.value(name);
        lines << QStringLiteral("%1: %2 %3, %4")
                     .arg(name)
                     .arg(p.requests)
                     .arg(p.requests == 1 ? QStringLiteral("request") : QStringLiteral("requests"))
                     .arg(budget.limits().any() ? budget.fitText(p.requests, p.symbols, now)
                                                : QStringLiteral("fits (no budget)"));
    }
    return lines;
}

QString rememberRequestRate(const DownloadRun& run, const RunResult& result)
{
    if (result.refusalWave) {
        Config::setReducedRate(true);
        return QStringLiteral("the services refused many requests: the next run asks at half "
                              "the request rate");
    }
    if (result.refusals == 0 && !result.cancelled && run.reducedRate) {
        Config::setReducedRate(false);
        return QStringLiteral("no request was refused: the next run asks at the full request "
                              "rate again");
    }
    return {};
}

QString Reason::code() const
{
    switch (kind) {
    case None:
        return {};
    case NotFound:
        return QStringLiteral("NotFound");
    case HttpStatus:
        return QStringLiteral("HttpStatus %1").arg(status);
    case Unreachable:
        return QStringLiteral("Unreachable: ") + message;
    case TimedOut:
        return QStringLiteral("TimedOut");
    case RateLimited:
        return QStringLiteral("RateLimited");
    case TooLarge:
        return QStringLiteral("TooLarge");
    case BadAnswer:
        return QStringLiteral("BadAnswer");
    case StoreRefused:
        return QStringLiteral("StoreRefused: ") + message;
    case NoSymbol:
        return QStringLiteral("NoSymbol");
    case Cancelled:
        return QStringLiteral("Cancelled");
    case SplitAdjusted:
        return QStringLiteral("SplitAdjusted: ") + message;
    case SplitNotAdjusted:
        return QStringLiteral("SplitNotAdjusted: ") + message;
    case PricesDiffer:
        return QStringLiteral("PricesDiffer: ") + message;
    case Blocked:
        return QStringLiteral("Blocked");
    case NoKey:
        return QStringLiteral("NoKey");
    case BudgetSpent:
        return QStringLiteral("BudgetSpent: ") + message;
    case Suspect:
        return QStringLiteral("Suspect: ") + message;
    }
    return {};
}

QString Reason::text() const
{
    QString t = ownText();
    if (!also.isEmpty())
        t += QStringLiteral(" (then %1)").arg(also.join(QStringLiteral("; ")));
    return t;
}

QString Reason::ownText() const
{
    const QString who = host.isEmpty() ? QStringLiteral("the quote service") : host;
    switch (kind) {
    case None:
        return {};
    case NotFound:
        return QStringLiteral("not found at %1").arg(who);
    case HttpStatus:
        return QStringLiteral("%1 answered %2").arg(who, message);
    case Unreachable:
        return QStringLiteral("%1 unreachable: %2").arg(who, message);
    case TimedOut:
        return QStringLiteral("%1: %2").arg(who, message);
    case RateLimited:
        return QStringLiteral("%1 refused the requests (HTTP 429, too many requests)").arg(who);
    case TooLarge:
        return QStringLiteral("%1: %2").arg(who, message);
    case BadAnswer:
        return QStringLiteral("%1 gave an answer that is not quote data: %2").arg(who, message);
    case StoreRefused:
        return QStringLiteral("the store refused: %1").arg(message);
    case NoSymbol:
        return QStringLiteral("no symbol");
    case Cancelled:
        return QStringLiteral("cancelled");
    case SplitAdjusted:
    case SplitNotAdjusted:
    case PricesDiffer:
        return message;
    case Blocked:
        return QStringLiteral("%1: Blocked (%2)").arg(who, message);
    case NoKey:
        return QStringLiteral("%1: %2").arg(who, message);
    case BudgetSpent:
        return QStringLiteral("BudgetSpent: ") + message;
    case Suspect:
        return QStringLiteral("Suspect: ") + message;
    }
    return {};
}

bool Reason::serviceFailure() const
{
    switch (kind) {
    case HttpStatus:
    case Unreachable:
    case TimedOut:
    case RateLimited:
    case TooLarge:
    case BadAnswer:
    case Blocked:
    case NoKey:
    case BudgetSpent:
        return true;
    default:
        return false;
    }
}

Reason Reason::from(const FetchFailure& f)
{
    Reason r;
    r.status = f.status;
    r.host = f.host;
    r.message = f.message;
    switch (f.kind) {
    case FetchFailure::None:
    case FetchFailure::NoRows:
        r.kind = None;
        break;
    case FetchFailure::NotFound:
        r.kind = NotFound;
        break;
    case FetchFailure::HttpStatus:
        r.kind = HttpStatus;
        break;
    case FetchFailure::Unreachable:
        r.kind = Unreachable;
        break;
    case FetchFailure::TimedOut:
        r.kind = TimedOut;
        break;
    case FetchFailure::RateLimited:
        r.kind = RateLimited;
        break;
    case FetchFailure::TooLarge:
        r.kind = TooLarge;
        break;
    case FetchFailure::BadAnswer:
        r.kind = BadAnswer;
        break;
    case FetchFailure::Cancelled:
        r.kind = Cancelled;
        break;
    case FetchFailure::Blocked:
        r.kind = Blocked;
        break;
    case FetchFailure::KeyRefused:
        r.kind = NoKey;
        break;
    case FetchFailure::BudgetSpent:
        r.kind = BudgetSpent;
        break;
    }
    return r;
}

QString SecurityResult::resultText() const
{
    switch (outcome) {
    case Outcome::Ok:
        return via.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK via ") + via;
    case Outcome::UpToDate:
        return QStringLiteral("Up to date");
    default:
        return QStringLiteral("No Data");
    }
}

QString SecurityResult::label() const
{
    return item.symbol.isEmpty() ? QStringLiteral("(%1)").arg(item.name) : item.symbol;
}

QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("Ok");
    case Outcome::UpToDate:
        return QStringLiteral("UpToDate");
    case Outcome::NoData:
        return QStringLiteral("NoData");
    case Outcome::Failed:
        return QStringLiteral("Failed");
    case Outcome::Skipped:
        return QStringLiteral("Skipped");
    }
    return {};
}

int RunResult::count(Outcome outcome) const
{
    return int(std::count_if(results.begin(), results.end(),
                             [&](const SecurityResult& r) { return r.outcome == outcome; }));
}

void readDatabaseSettings(DownloadRun& run)
{
    try {
        const DownloadSettings settings = SymbolDatabase().readSettings();
        run.weekendQuotes = settings.s1 != 0;
        run.threads = std::clamp<int>(settings.s2, 1, 5);
    } catch (const SymbolDbError&) {
        run.weekendQuotes = false; // as the program starts without its database
        run.threads = 1;
    }
}
