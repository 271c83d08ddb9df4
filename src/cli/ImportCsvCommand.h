// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Command.h"

namespace cli {

// tarnwick-cli import-csv SRC DEST: a folder of CSV files as MetaStock securities.
class ImportCsvCommand final : public Command
{
public:
    ImportCsvCommand();
    int run(const CommandLine& line, QTextStream& out, QTextStream& err) const override;
};

} // namespace cli
