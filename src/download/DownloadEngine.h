#pragma once

#include "common/SharedValues.h"

#include <QDate>
#include <QString>

class clsDailyQuotes;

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
    // The user asked to stop; read after each security.
    virtual bool cancelRequested() = 0;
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
class DownloadEngine
{
public:
    explicit DownloadEngine(DownloadProgress& progress);

    QString historyUrl;
    QString quoteUrl;
    QString chartUrl;   // used when the source is the chart service
    QString source;     // "classic" or "chart"; empty: the setting

    void RunDownload();

    int CompletedCount = 0;
    int UpToDateCount = 0;
    int NoDataCount = 0;
    bool cancelled = false;

private:
    QString runOne(const DownloadItem& item, clsDailyQuotes& daily, const QDate& today);

    DownloadProgress& m_progress;
};
