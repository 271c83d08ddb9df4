// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli download [DIR...]: brings the securities of folders up to date.
class DownloadCommand final : public Command
{
public:
    DownloadCommand();
    // The download's exit codes, as its help and the tool's help list them.
    static QString exitCodes();
    QString helpText() const override;
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
