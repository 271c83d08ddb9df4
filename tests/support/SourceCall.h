// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/QuoteSource.h"
#include "quotes/QuoteSources.h"

#include <memory>

// One quote source and what its last history answer held, for the tests to read.
struct SourceCall
{
    explicit SourceCall(const QuoteServices& services = QuoteServices::fromSettings(),
                        const QString& name = {})
        : source(QuoteSources::create(name.isEmpty() ? services.sources.value(0) : name, services))
    {
    }

    QuoteRecordList downloadDailyQuotes(const QString& symbol, const QDate& first,
                                        const QDate& last)
    {
        const QuoteHistory answer = source->history(symbol, first, last);
        downloadStatus = answer.failure.failed() ? 2 : 0;
        failure = answer.failure;
        events = answer.events;
        return answer.records;
    }
    QUrl historyRequestUrl(const QString& symbol, const QDate& first, const QDate& last) const
    {
        return source->historyRequest(symbol, first, last);
    }

    std::unique_ptr<QuoteSource> source;
    qint16 downloadStatus = 0; // 0: records; 2: none, failure says why
    FetchFailure failure;
    ChartQuotes::Events events;
};
