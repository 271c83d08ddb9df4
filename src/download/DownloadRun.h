#pragma once

#include "quotes/FetchFailure.h"
#include "quotes/QuoteSourceOptions.h"

#include <QDate>
#include <QList>
#include <QString>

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
    QDate historyStart{1900, 1, 1}; // asked from when a security has no records and no first date

    // The services, the network settings, the pause and the history start from the settings.
    static DownloadRun fromSettings();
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
    };
    Kind kind = None;
    int status = 0;
    QString host;
    QString message;

    // The short name for logs and scripts: "NotFound", "HttpStatus 500",
    // "Unreachable: Connection refused", "StoreRefused: <message>".
    QString code() const;
    // The sentence a user reads: "query2.finance.yahoo.com unreachable: Connection refused".
    QString text() const;
    // The service could not be reached or gave nothing usable (not a store or symbol matter).
    bool serviceFailure() const;

    static Reason from(const FetchFailure& failure);
};

struct SecurityResult
{
    RunItem item;
    Outcome outcome = Outcome::NoData;
    Reason reason;
    int records = 0; // records written
    bool quoteStored = false;

    // The result text the windows show: "OK", "Up to date" or "No Data".
    QString resultText() const;
    // The symbol, or the name in brackets when there is none.
    QString label() const;
};

// "Ok", "UpToDate", "NoData", "Failed", "Skipped".
QString OutcomeName(Outcome outcome);

struct RunResult
{
    QList<SecurityResult> results; // one per item, in list order
    bool cancelled = false;
    int notRun = 0; // items left when the run was cancelled (their results say Cancelled)

    int count(Outcome outcome) const;
};

// The edge to the windows: the run the shared values describe (the selection window's list and
// options, the weekend and threads settings), and the results handed back to them.
DownloadRun RunFromShared();
void PublishResults(const RunResult& result);
