// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli search TEXT: securities by symbol or name, locally and online.
class SearchCommand final : public Command
{
public:
    SearchCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
