// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli dump DIR SYMBOL|DATAFILE: the records of one security.
class DumpCommand final : public Command
{
public:
    DumpCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
