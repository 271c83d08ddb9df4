// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli quote SYMBOL: the current quote of a symbol.
class QuoteCommand final : public Command
{
public:
    QuoteCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
