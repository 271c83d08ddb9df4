// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli export-csv SRC DEST: every security of a folder as a CSV file.
class ExportCsvCommand final : public Command
{
public:
    ExportCsvCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
