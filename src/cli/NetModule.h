// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetCommand.h"

#include <QStringList>
#include <QTextStream>

namespace cli {

// Where tarnwick-cli looks for its network module, in turn: beside the program (the build
// tree's bin/) and <bindir>/../lib/tarnwick/ (installed: /usr/lib/tarnwick/).
QStringList netModuleCandidates();

// Loads the module and runs the command in it. When the module is missing or cannot be loaded,
// says so on `err` (the file and the loader's reason) and returns 1.
int runNetCommand(const NetCommand& command, QTextStream& out, QTextStream& err);

} // namespace cli
