// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli create DIR SYMBOL NAME: an empty daily security; with --from FILE, every security
// a list names.
class CreateCommand final : public Command
{
public:
    CreateCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
