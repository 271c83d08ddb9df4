// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli folders [add|remove DIR...]: the folders the Downloader remembers.
class FoldersCommand final : public Command
{
public:
    FoldersCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
