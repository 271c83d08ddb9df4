// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetModule.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

// --source and the services' addresses, as the commands that ask a quote service take them.
namespace cli {

enum class SourceUse
{
    History,  // one source; chart, tiingo or classic
    Quote,    // one source; chart or classic
    Download, // the sources asked in turn
};

// The options a command of that use declares.
QList<QCommandLineOption> sourceOptions(SourceUse use);

// The sources and addresses given: the source is the one given, else the one the addresses
// given imply. Returns the usage error's message, "" when they go together.
QString readSources(const QCommandLineParser& parser, SourceUse use, SourceChoice& sources);

} // namespace cli
