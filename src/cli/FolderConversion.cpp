// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderConversion.h"

#include "Command.h"

namespace cli {

int reportConversion(const std::function<ConvertSummary()>& convert, const QString& verb,
                     QTextStream& out, QTextStream& err)
{
    try {
        const ConvertSummary summary = convert();
        for (const QString& line : summary.damaged)
            err << Tool << ": damaged " << line << '\n';
        for (const QString& line : summary.skipped)
            err << Tool << ": skipped " << line << '\n';
        out << summary.counts(verb) << '\n';
        return summary.skipped.isEmpty() && summary.damaged.isEmpty() ? 0 : 1;
    } catch (const ConvertError& e) {
        err << Tool << ": " << e.description() << '\n';
        return 1;
    }
}

} // namespace cli
