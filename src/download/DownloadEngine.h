#pragma once

#include "common/SharedValues.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class clsDailyQuotes;
class RequestPool;
struct QuoteSourceOptions;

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
    // The user asked to stop; read after each security, and while the run waits.
    virtual bool cancelRequested() = 0;
    // The run waits before going on (the service asked for a pause); `text` says so, "" when the
    // wait is over.
    virtual void waiting(const QString& text) { status(text); }
};

enum class DownloadDecision { Download, UpToDate };

// Whether anything can be new for a security whose first missing day is `start`.
DownloadDecision DecideDownload(bool correction, const QDate& start, const QDate& today,
                                bool weekendQuotes);

// The first day to fetch for a security last updated on `lastDate` (yyyymmdd, 0 = no records),
// as short-date text: the last date itself when it lies more than a month back (by month
// number), else the day after it; "" when there is no last date.
QString ProposedStartDate(qint32 lastDate, const QDate& today);

// A quote service's date text ("2024-01-05", also "5-Jan-24") as a date; invalid when unreadable.
QDate QuoteDate(const QString& text);

// Runs the download of Shared().DownloadList with the shared options, writing one result per
// security into Shared().DownloadResults (emptied first). Empty base URLs use the settings.
//
// With more than one thread the answers of the next securities are asked for while the current
// one is written, but deciding, writing, reporting and counting go strictly in list order, so
// every file and result is the same as with one. After three securities in a row refused with
// HTTP 429 the run pauses (Download/RateLimitPauseSeconds) before the next.
class DownloadEngine
{
public:
    explicit DownloadEngine(DownloadProgress& progress);

    QString historyUrl;
    QString quoteUrl;
    QString chartUrl;   // used when the source is the chart service
    QString source;     // "classic" or "chart"; empty: the setting
    int threads = 0;    // requests in flight, 1 to 5; 0: Shared().DownloadThreads

    void RunDownload();

    int CompletedCount = 0;
    int UpToDateCount = 0;
    int NoDataCount = 0;
    bool cancelled = false;

    ~DownloadEngine();

private:
    QuoteSourceOptions options() const;
    // What a security needs: nothing ("Up to date") or the days from `from` on. Throws when its
    // dates do not read or the store fails.
    struct Plan
    {
        bool upToDate = false;
        QDate start; // the first missing day
        QDate from;  // the first day asked for
    };
    Plan plan(const DownloadItem& item, const std::function<qint32()>& firstDate, const QDate& today) const;
    QString runOne(const DownloadItem& item, clsDailyQuotes& daily, const QDate& today);
    // The requests security `index` will make, worked out without writing anything.
    QList<QUrl> expectedRequests(int index, clsDailyQuotes& daily, const QDate& today);
    void prefetchFrom(int index, clsDailyQuotes& daily, const QDate& today);
    // The pause after repeated refusals; false when the user cancelled it.
    bool pauseForService();

    DownloadProgress& m_progress;
    DownloadItemList m_items;
    std::unique_ptr<RequestPool> m_pool;
    QHash<int, QList<QUrl>> m_expected;
    int m_lookahead = 1;
    bool m_refused = false; // the current security ended in HTTP 429
};
