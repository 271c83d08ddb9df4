// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeQuoteService.h"

#include "download/DownloadEngine.h"

#include <QList>
#include <QStringList>

// What the download tests read from a run: the notes it made, the waits it said, and each
// security's result as one line ("A=OK via tiingo", "B=No Data/NotFound").
struct NoteProgress : DownloadProgress
{
    QStringList notes;
    QStringList waits;
    void securityStarting(int, int, const QString&, int, int, int) override {}
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override {}
    void status(const QString&) override {}
    void waiting(const QString& text) override
    {
        if (!text.isEmpty())
            waits << text;
    }
    void note(const QString& text) override { notes << text; }
    bool cancelRequested() override { return false; }
};

inline QStringList outcomes(const RunResult& result)
{
    QStringList out;
    for (const SecurityResult& r : result.results)
        out << r.label() + '=' + r.resultText() +
                   (r.reason.kind != Reason::None ? '/' + r.reason.code() : QString());
    return out;
}

// The rows dated from `first` to `last`.
inline QList<FakeQuoteService::DailyRow> between(const QList<FakeQuoteService::DailyRow>& rows,
                                                 const QDate& first, const QDate& last)
{
    QList<FakeQuoteService::DailyRow> out;
    for (const FakeQuoteService::DailyRow& r : rows)
        if (r.date >= first && r.date <= last)
            out.append(r);
    return out;
}
