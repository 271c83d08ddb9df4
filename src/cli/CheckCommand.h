// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli check DIR: the damage in a folder and what it keeps from being written.
class CheckCommand final : public Command
{
public:
    CheckCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
