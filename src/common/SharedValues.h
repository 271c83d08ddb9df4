// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One daily price record as fetched from a quote service; the volume is 64-bit because index
// volumes exceed 2^31.
struct QuoteRecord
{
    QDate Date;
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    qint64 Volume = 0;
};
using QuoteRecordList = QList<QuoteRecord>;

// Why a record cannot be stored ("volume -5 is out of range"), "" when it can: prices must be
// finite and within +-1e12, the volume within 0 to 1e15, the date valid, and (as single
// precision, as the file holds them) the high not below the low, the close and an open other
// than 0 within low to high.
QString quoteRecordProblem(const QuoteRecord& record);

// Whether two records say exactly the same: a day served twice is kept once only then.
bool sameRecord(const QuoteRecord& a, const QuoteRecord& b);

// Whether a value read from an answer can be stored as a price or as a volume.
bool storablePrice(double value);
bool storableVolume(double value);

// One security to bring up to date: its symbol, the first day to fetch (short-date text) and
// its data folder.
struct DownloadItem
{
    QString symbol;
    QString StartDate;
    QString Folder;
};
using DownloadItemList = QList<DownloadItem>;

// The outcome of one security of a download run: "OK", "Up to date" or "No Data", and why when
// it was not downloaded ("127.0.0.1 unreachable: Connection refused"; empty otherwise).
struct DownloadResult
{
    QString symbol;
    QString Result;
    QString Reason = {};
};
using DownloadResultList = QList<DownloadResult>;

// A security opened or created during this run, for the main window's recent menu.
struct RecentSecurity
{
    QString Name;
    QString Folder;
};

// Values the windows hand to each other during one run. Nothing here is saved; the symbol
// database and the settings store carry what outlives a run.
struct SharedValues
{
    // Download hand-over: the selection window fills these, the engine reads them.
    DownloadItemList DownloadList;
    bool DownloadCurrentQuote = false;
    bool DataCorrection = false;
    QString DataCorrectionFrom;

    // One entry per security of the last download run, in list order; how many were left when
    // it was cancelled.
    DownloadResultList DownloadResults;
    int DownloadNotRun = 0;
    // Lines about the run as a whole (a source left out for want of a token, the request rate).
    QStringList DownloadNotes;

    // Nonzero: Saturdays and Sundays are downloaded too. Loaded from the symbol database at
    // start-up, changed by the settings window.
    qint16 DownloadWeekendQuotes = 0;
    // The settings window's "Threads": requests the download keeps in flight (1 to 5).
    qint32 DownloadThreads = 1;

    // Recent securities, oldest first; the main window builds its menu from these.
    QList<RecentSecurity> RecentSecurities;

    QString LastDataFolder;
    QString LastOpenedFolder;

    // Multi-selection results of the symbol lookup, parallel lists in list order.
    QStringList SelectedNames;
    QStringList SelectedSymbols;
};

// The one instance the windows share.
SharedValues& shared();

// Back to the start-of-run values (tests use this between cases).
void resetShared();
