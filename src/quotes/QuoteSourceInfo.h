// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// A setting a quote source reads under Services: an address, or a key. The command line's
// option for it, when it has one ("chart-url"), overrides it for one run.
struct QuoteSourceSetting
{
    // What the source asks at an address: the commands that ask that take its option.
    enum Use
    {
        OnTheWay = 0, // asked on the way to either (a session's cookie)
        History = 1,
        CurrentQuote = 2,
        HistoryAndQuote = History | CurrentQuote,
    };

    QString key;          // Services/<key>
    QString defaultValue; // used when the settings hold none
    QString option;       // the command-line option without its dashes; empty: none
    bool several = false; // a comma-separated list of addresses, asked in turn
    QString optionHelp;   // the option's text in the command line's help
    int use = HistoryAndQuote;
};

// How many requests a source takes before it refuses, and how many different symbols a month;
// 0: no limit it states.
struct RequestLimits
{
    int perMinute = 0;
    int perHour = 0;
    int perDay = 0;
    int symbolsPerMonth = 0;

    bool any() const { return perMinute > 0 || perHour > 0 || perDay > 0 || symbolsPerMonth > 0; }
};

// What a quote source is, apart from how it fetches: enough for the settings window, the
// command line's options and help, and the engine's choice of order. Qt Core only.
struct QuoteSourceInfo
{
    QString name;                        // as the settings and --source write it: "chart"
    QString caption;                     // as the settings window lists it
    QList<QuoteSourceSetting> addresses; // the history's first
    // The account key the source wants (never shown or logged); empty key: the source needs none.
    QuoteSourceSetting accountKey;
    QString keyCaption; // the label of the key's box in the settings window: "Tiingo token"
    RequestLimits limits;
    // Whether one request can give every security's bar of one market day.
    bool servesWholeMarketDays = false;
    // The source's form of a symbol from the chart service's ("BRK-B"), and back; null: the same.
    QString (*toSourceSymbol)(const QString& chartSymbol) = nullptr;
    QString (*toChartSymbol)(const QString& sourceSymbol) = nullptr;

    bool needsKey() const { return !accountKey.key.isEmpty(); }
    // A source serves the quote of the day in progress when it has an address it asks it at.
    bool servesCurrentQuote() const
    {
        for (const QuoteSourceSetting& address : addresses)
            if (address.use & QuoteSourceSetting::CurrentQuote)
                return true;
        return false;
    }
    QString sourceSymbol(const QString& chartSymbol) const
    {
        return toSourceSymbol ? toSourceSymbol(chartSymbol) : chartSymbol;
    }
    QString chartSymbol(const QString& sourceSymbol) const
    {
        return toChartSymbol ? toChartSymbol(sourceSymbol) : sourceSymbol;
    }
};
