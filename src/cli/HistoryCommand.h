// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli history SYMBOL FROM TO: the daily records a quote service gives.
class HistoryCommand final : public Command
{
public:
    HistoryCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
