#pragma once

#include <QDate>
#include <QStringList>
#include <QTextStream>

namespace cli {

struct DownloadOptions
{
    QStringList folders;
    bool currentQuote = false;
    QDate correctFrom; // invalid: no correction
    QString historyUrl;
    QString quoteUrl;
    QString chartUrl;
    QString source; // "classic", "chart" or "" (the setting)
    int threads = 0; // requests in flight; 0: the settings window's "Threads"
};

// Brings every security of the folders up to date, as the download window would with all of
// them ticked: one "SYMBOL<TAB>result" line each, then the summary. Exit 0 when no security
// ended "No Data" and every folder could be read, else 1.
int download(const DownloadOptions& options, QTextStream& out, QTextStream& err);

} // namespace cli
