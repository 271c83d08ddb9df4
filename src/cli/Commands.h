// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

#include <QList>
#include <QString>
#include <QStringList>

// The commands of tarnwick-cli: the help, the manual page and main all take them from here.
namespace cli::Commands {

// Every command, in the order the help lists them.
const QList<const Command*>& all();

// The command called `name`, nullptr for none.
const Command* find(const QString& name);

// What '--help' and 'help' print: the usage, the commands and the exit codes.
QString toolHelp();

// Where the command is in `args`: the first argument that is neither an option nor an option's
// value; -1 when there is none.
int commandIndex(const QStringList& args);

} // namespace cli::Commands
