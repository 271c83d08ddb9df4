// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli import DIR SYMBOL NAME: records read as CSV on standard input.
class ImportCommand final : public Command
{
public:
    ImportCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
