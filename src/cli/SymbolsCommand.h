// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli symbols import FILE | list [--exchange NAME]: the symbol catalogue read from the
// exchanges' directories.
class SymbolsCommand final : public Command
{
public:
    SymbolsCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
