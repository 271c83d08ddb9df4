#include "DownloadCommand.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SharedValues.h"
#include "download/DownloadEngine.h"
#include "download/DownloadSelection.h"
#include "store/StoreError.h"
#include "symboldb/SymbolDatabase.h"

#include <algorithm>

namespace cli {

namespace {

// Prints each security's result as soon as it is known.
class PrintProgress : public DownloadProgress
{
public:
    PrintProgress(QTextStream& out, QTextStream& err) : m_out(out), m_err(err) {}
    void securityStarting(int, int, const QString&, int, int, int) override {}
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override
    {
        const DownloadResultList& results = Shared().DownloadResults;
        if (results.size() > m_printed) {
            const DownloadResult& r = results[m_printed++];
            m_out << r.Symbol << '\t' << r.Result << Qt::endl;
        }
    }
    void status(const QString&) override {}
    void waiting(const QString& text) override
    {
        if (!text.isEmpty())
            m_err << text << Qt::endl;
    }
    bool cancelRequested() override { return false; }

private:
    QTextStream& m_out;
    QTextStream& m_err;
    qsizetype m_printed = 0;
};

} // namespace

int download(const DownloadOptions& options, QTextStream& out, QTextStream& err)
{
    SharedValues& shared = Shared();
    bool folderFailed = false;
    SelectionRows rows;
    for (const QString& folder : options.folders) {
        try {
            SelectionRows folderRows = ListFolderRows(folder, Today());
            for (SelectionRow& r : folderRows)
                r.checked = true;
            rows += folderRows;
        } catch (const ms::StoreError& e) {
            err << "tarnwick-cli: " << e.what() << '\n';
            folderFailed = true;
        }
    }
    shared.DownloadList = BuildDownloadList(rows, Today());
    shared.DownloadCurrentQuote = options.currentQuote;
    shared.DataCorrection = options.correctFrom.isValid();
    if (shared.DataCorrection)
        shared.DataCorrectionFrom = FormatLocaleDate(DateToDateNumber(options.correctFrom));
    try {
        const DownloadSettings settings = SymbolDatabase().ReadSettings();
        shared.DownloadWeekendQuotes = settings.s1;
        shared.DownloadThreads = std::clamp<qint32>(settings.s2, 1, 5);
    } catch (const SymbolDbError&) {
        shared.DownloadWeekendQuotes = 0; // as the program starts without its database
        shared.DownloadThreads = 1;
    }

    PrintProgress progress(out, err);
    DownloadEngine engine(progress);
    engine.historyUrl = options.historyUrl;
    engine.quoteUrl = options.quoteUrl;
    engine.chartUrl = options.chartUrl;
    engine.source = options.source;
    engine.threads = options.threads;
    engine.RunDownload();
    out << ResultsSummary(shared.DownloadResults) << '\n';
    return folderFailed || engine.NoDataCount > 0 ? 1 : 0;
}

} // namespace cli
