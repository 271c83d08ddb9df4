// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/FetchFailure.h"
#include "quotes/QuoteServices.h"
#include "quotes/RequestBudget.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One security to bring up to date.
struct RunItem
{
    QString symbol; // empty: the security has none and is skipped
    QString name;   // for reports when there is no symbol
    QDate start;    // the first day to fetch; invalid: worked out from the security itself
    QString folder;
};

// Everything a download run needs, decided before it starts: what to fetch, the options, and the
// settings read once.
struct DownloadRun
{
    QList<RunItem> items;
    bool currentQuote = false;
    bool correction = false;
    QDate correctFrom; // the first day re-fetched in correction mode
    bool weekendQuotes = false;
    int threads = 1; // requests in flight, 1 to 5
    QuoteServices services;
    int rateLimitPauseSeconds = 60;
    bool adjustForSplits = true;    // adjust the stored records for a split the answer shows
    bool guardSuspectBars = true;   // refuse new bars that are impossible or 100x off
    QDate historyStart{1900, 1, 1}; // asked from when a security has no records and no first date
    // A security missing at most this many market days is filled from whole market days, when
    // a source of the run serves its market whole; 0: never.
    int bulkDays = 5;
    // The last run met a wave of refusals: this one asks at half the request rate (already
    // halved in services.http).
    bool reducedRate = false;
    // Each source's request budget as the last run left it, by source name; a source without
    // one here gets its declared limits with nothing spent.
    QHash<QString, RequestBudget> budgets;

    // The services, the network settings, the pause, the history start and the budgets from
    // the settings.
    static DownloadRun fromSettings();
    // The sources the run asks, in turn: the services' list, else the first source known.
    QStringList sourceNames() const;
};

enum class Outcome
{
    Ok,
    UpToDate,
    NoData,
    Failed,
    Skipped
};

// Why a security was not downloaded.
struct Reason
{
    enum Kind
    {
        None,
        NotFound,
        HttpStatus,
        Unreachable,
        TimedOut,
        RateLimited,
        TooLarge,
        BadAnswer,
        StoreRefused,
        NoSymbol,
        Cancelled,
        // Downloaded, with a note of what the check of the repeated stored day found (message).
        SplitAdjusted,
        SplitNotAdjusted,
        PricesDiffer,
        Blocked,     // the service sent a web page (or other text) instead of data
        NoKey,       // the source's token is not set or was refused
        BudgetSpent, // the source's request budget had no room (message: which, and its refill)
        // New bars that are impossible or 100x off the stored ones (message: how): Failed, or
        // with the guard off a note on an OK security.
        Suspect,
    };
    Kind kind = None;
    int status = 0;
    QString host;
    QString message;
    // What the other sources asked for the security said ("tiingo: not found at api.tiingo.com").
    QStringList also;

    // The short name for logs and scripts: "NotFound", "HttpStatus 500", "Blocked",
    // "Unreachable: Connection refused", "StoreRefused: <message>".
    QString code() const;
    // The sentence a user reads: "query2.finance.yahoo.com unreachable: Connection refused".
    QString text() const;
    // The service could not be reached or gave nothing usable (not a store or symbol matter).
    bool serviceFailure() const;

    static Reason from(const FetchFailure& failure);

private:
    QString ownText() const;
};

struct SecurityResult
{
    RunItem item;
    Outcome outcome = Outcome::NoData;
    Reason reason;
    int records = 0; // records written
    bool quoteStored = false;
    // The source that delivered, when it was not the run's first ("tiingo"); empty otherwise.
    QString via;

    // The result text the windows show: "OK" (or "OK via tiingo"), "Up to date" or "No Data".
    QString resultText() const;
    // The symbol, or the name in brackets when there is none.
    QString label() const;
};

// "Ok", "UpToDate", "NoData", "Failed", "Skipped".
QString outcomeName(Outcome outcome);

struct RunResult
{
    QList<SecurityResult> results; // one per item, in list order
    bool cancelled = false;
    int notRun = 0; // items left when the run was cancelled (their results say Cancelled)
    // Lines about the run as a whole, once each ("tiingo skipped for the rest of the run: ...").
    QStringList notes;
    // Three securities in a row were refused with 429 by some source.
    bool refusalWave = false;
    // Requests refused (429, 503) at some attempt, and answers that were a web page.
    int refusals = 0;
    // The budgets of the run's sources as the run leaves them, by source name.
    QHash<QString, RequestBudget> budgets;

    int count(Outcome outcome) const;
};

// Takes the weekend-quotes flag and the threads (brought to 1 to 5) from the symbol database,
// which the settings window writes; a missing or unreadable database leaves weekends off and one
// thread.
void readDatabaseSettings(DownloadRun& run);

// Keeps the run's budgets in the settings for the next run, also after a cancelled run. Two
// runs at once each keep their own count, so the later one saved may count too few.
void rememberBudgets(const RunResult& result);

// The requests a dry run plans of one source, and the symbols they are for.
struct PlannedRequests
{
    int requests = 0;
    QSet<QString> symbols;
};
// One line for each source of the run, in the run's order: whether its planned requests fit
// its budget at `now` ("tiingo: 12 requests, fits (50 an hour: 0 used; ...)", "chart: 3
// requests, fits (no budget)").
QStringList budgetLines(const DownloadRun& run, const QHash<QString, PlannedRequests>& planned,
                        const QDateTime& now);

// Remembers in the settings how the next run starts: at half the request rate after a refusal
// wave, back at the full rate after a run without any refusal. Returns the note to show, if any.
QString rememberRequestRate(const DownloadRun& run, const RunResult& result);
