// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/QuoteSourceOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

// --source and the services' addresses, as the commands that ask a quote service take them. The
// sources, their address options and those options' help come from the sources' registry
// (QuoteSources), in its order.
namespace cli {

enum class SourceUse
{
    History,  // one source; its history addresses
    Quote,    // one source that serves a current quote; its current-quote addresses
    Download, // the sources asked in turn; every address
};

// The options a command of that use declares.
QList<QCommandLineOption> sourceOptions(SourceUse use);

// The sources and addresses given: the source is the one given, else the one the addresses
// given imply. Returns the usage error's message, "" when they go together.
QString readSources(const QCommandLineParser& parser, SourceUse use, QuoteSourceOptions& sources);

} // namespace cli
