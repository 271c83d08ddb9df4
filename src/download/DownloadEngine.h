// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadRun.h"
#include "MarketDays.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QuoteSource;
struct QuoteHistory;
class RequestPool;

namespace ms {
class MetaStockWriter;
class MetaStockReader;
struct Record;
} // namespace ms

// What a download run shows while it goes; the progress window and tarnwick-cli implement it.
class DownloadProgress
{
public:
    virtual ~DownloadProgress() = default;
    // A security's turn starts: counts as they stand before it, its symbol, its place i of n.
    virtual void securityStarting(int i, int n, const QString& symbol, int completed, int upToDate,
                                  int noData) = 0;
    // The security is being downloaded (not decided "Up to date").
    virtual void downloading(const QString& symbol) = 0;
    // Records written for the current security: `value` of `maximum` (0 of 0 resets).
    virtual void records(int value, int maximum) = 0;
    // The window caption ("3 of 10 Completed. / ") and the main window's first status panel.
    virtual void caption(const QString& text) = 0;
    virtual void status(const QString& text) = 0;
    // The user asked to stop; read after each security, and while the run waits for a retry or
    // a pause. The security in progress still finishes.
    virtual bool cancelRequested() = 0;
    // The run must end now (an interrupt): asked while a request is on the wire too; the
    // security in progress is left untouched, Cancelled.
    virtual bool abortRequested() { return false; }
    // The run waits before going on (the service asked for a pause); `text` says so, "" when the
    // wait is over.
    virtual void waiting(const QString& text) { status(text); }
    // A line about the run as a whole (a source skipped for the rest of it), once.
    virtual void note(const QString& text) { Q_UNUSED(text); }
    // A security's result is known (`i` of `n`).
    virtual void finished(int i, int n, const SecurityResult& result)
    {
        Q_UNUSED(i);
        Q_UNUSED(n);
        Q_UNUSED(result);
    }
};

enum class DownloadDecision
{
    Download,
    UpToDate
};

// Whether anything can be new for a security whose first missing day is `start`.
DownloadDecision decideDownload(bool correction, const QDate& start, const QDate& today,
                                bool weekendQuotes);

// The first day to fetch for a security last updated on `lastDate` (yyyymmdd, 0 = no records):
// the last date itself when it lies more than a month back (by month number), else the day
// after it; invalid when there is no last date. ProposedStartDate gives it as short-date text.
QDate proposedStart(qint32 lastDate, const QDate& today);
QString proposedStartDate(qint32 lastDate, const QDate& today);

// What a run would do for one security, worked out without a request or a write.
struct PlannedItem
{
    RunItem item;
    Outcome outcome = Outcome::Ok; // Ok: would be downloaded; UpToDate; Skipped; Failed
    Reason reason;                 // why it would not be
    QDate from, to;                // the days asked for
    QList<QUrl> requests;
    QString source;              // the source the requests are for
    bool fromMarketDays = false; // filled from the whole market days of the run's plan
};

// The dry run: what each item would fetch, and the whole market days asked once for all.
struct RunPlan
{
    QList<PlannedItem> items;
    QString marketDaySource; // the source asked for whole market days; empty: none
    QList<QUrl> marketDayRequests;
};

// The requests of a plan by the source they are for, for budgetLines().
QHash<QString, PlannedRequests> plannedRequests(const RunPlan& plan);

// Runs a download: one result per item, in list order. Each folder gets one store writer for the
// run (opened at its first downloaded security, closed after its last); a security is written
// only after everything it needs has arrived, so a failure or an interrupt leaves it as it was.
//
// With more than one thread the answers of the next securities are asked for while the current
// one is written, but deciding, writing, reporting and counting go strictly in list order, so
// every file and result is the same as with one. After three securities in a row refused with
// HTTP 429 the run pauses (rateLimitPauseSeconds) before the next.
//
// The run's sources are asked in turn for each security: the next one when the one before could
// not be reached, refused, turned the request away or failed with HTTP 5xx, not when it answered
// about the symbol (NotFound, no days). A source without a usable token is left out for the rest
// of the run, with one note.
//
// Every request sent, asked ahead or not, is counted against its source's budget (the run's
// budgets, else the source's declared limits). A request the budget has no room for is not sent:
// when only the minute's limit is used up the run waits for the minute to turn; when the hour's,
// day's or month's is, the source fails with BudgetSpent and is left out for the rest of the
// run, with one note. RunResult::budgets holds them as the run leaves them.
class DownloadEngine
{
public:
    explicit DownloadEngine(DownloadProgress& progress);
    ~DownloadEngine();

    RunResult run(const DownloadRun& run);
    // The dry run: what each item would fetch, from which day, without a request or a write.
    RunPlan plan(const DownloadRun& run);

    int completedCount = 0;
    int upToDateCount = 0;
    int noDataCount = 0;
    bool cancelled = false;

private:
    struct Plan
    {
        bool upToDate = false;
        QDate start;   // the first missing day
        QDate from;    // the first day asked for
        QDate overlap; // the stored day the answer repeats (the last one before the days wanted)
    };
    // `dates` gives the security's last and first date (yyyymmdd) when its start is not known,
    // `storedBefore` the last stored day before a day (invalid: none).
    Plan planFor(const RunItem& item, const std::function<std::pair<qint32, qint32>()>& dates,
                 const std::function<QDate(const QDate&)>& storedBefore, const QDate& today) const;
    SecurityResult runOne(const RunItem& item, const QDate& today);
    // The source asked first for a security (for asking ahead); null when none is left.
    QuoteSource* firstSource() const;
    // Asks the sources in turn; the one that answered soundly, else null with `failure` the
    // reason to keep. `rateLimited` tells whether some source refused with 429.
    QuoteSource* fetchHistory(const QString& symbol, const QDate& from, const QDate& today,
                              QuoteHistory& history, QStringList& also, bool& rateLimited);
    ms::MetaStockWriter& writerFor(const QString& folder);
    void dropWriter(const QString& folder);
    void closeWriter(const QString& folder);
    QList<QUrl> expectedRequests(int index, QuoteSource& source, const QDate& today);
    void prefetchFrom(int index, QuoteSource& source, const QDate& today);
    // The run's source of whole market days (the first that serves them), when the run may use
    // one: not for corrections or current quotes, nor with BulkDays 0.
    QuoteSource* marketDaySource() const;
    // The market days a security of plan `p` is filled from; none: it is asked for by itself.
    QList<QDate> marketDaysFor(const Plan& p, const QString& symbol, const QDate& today) const;
    // The days the run's securities need from whole market days, each once, oldest first.
    QList<QDate> marketDaysWanted(const QDate& today);
    // Fetches those days before the first security, oldest first, up to the first that fails; a
    // day that fails or has no bars is said once.
    void fetchMarketDays(const QDate& today);
    // Leaves a source out for the rest of the run, with one note saying why.
    void skipSource(QuoteSource& source, const FetchFailure& why);
    // The pause after repeated refusals; false when the user cancelled it.
    bool pauseForService();
    // A source's request through the pool, counted against its budget unless it was asked ahead
    // (counted then); throws BudgetSpentError when the budget has no room.
    QString budgetedTake(const QString& source, const QUrl& url, const HttpHeaders& headers,
                         HttpProfile profile);
    // Waits until `until` on the budgets' clock; false when the run was cancelled meanwhile.
    bool waitForBudget(const QDateTime& until, const QString& text);
    // The time the budgets count at: the clock, or the turn of a minute the run waited for.
    QDateTime budgetNow() const;
    bool stopNow() const;

    DownloadProgress& m_progress;
    const DownloadRun* m_run = nullptr;
    std::unique_ptr<RequestPool> m_pool;
    std::vector<std::unique_ptr<QuoteSource>> m_sources; // in the order they are asked
    QStringList m_skippedSources;
    QList<FetchFailure> m_skipReasons; // why each was left out
    QStringList m_notes;
    int m_blocked = 0;
    bool m_rateLimitedNow = false; // the security in hand was refused with 429 by some source
    QHash<int, QList<QUrl>> m_expected;
    std::map<QString, std::unique_ptr<ms::MetaStockWriter>> m_writers;
    std::map<QString, std::unique_ptr<ms::MetaStockReader>> m_indexReaders; // for planning
    // Last and first date of a security as its folder's index held them when first asked.
    std::pair<qint32, qint32> indexDates(const QString& folder, const QString& symbol);
    // The last stored day before `day`, for planning ahead (invalid: none).
    QDate storedDayBefore(const QString& folder, const QString& symbol, const QDate& day);
    // The security's records as the run's writer reads them, for the dry run.
    std::vector<ms::Record> storedRecords(const QString& folder, const QString& symbol);
    QHash<QString, QString> m_refusedFolders; // folder -> why the store would not open it
    QHash<QString, RequestBudget> m_budgets;  // by source name
    QString m_symbolInHand;                   // the security whose requests are being made
    QDateTime m_budgetWaitedUntil;
    MarketDays m_marketDays;
    int m_lookahead = 1;
};
