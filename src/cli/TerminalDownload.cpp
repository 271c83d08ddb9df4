// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalDownload.h"

#include "common/Clock.h"
#include "download/DownloadEngine.h"
#include "download/DownloadRun.h"
#include "download/DownloadSelection.h"
#include "store/StoreError.h"
#include "symboldb/SymbolDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
int g_wakeFd = -1;

extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
    if (g_wakeFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(g_wakeFd, &byte, 1);
    }
}

// SIGINT and SIGTERM only raise a flag (and wake the event loop through a socket pair): the run
// reads the flag where it can stop without leaving anything half-written.
class InterruptWatch
{
public:
    InterruptWatch()
    {
        g_interrupted = 0;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) == 0) {
            g_wakeFd = m_fds[0];
            m_notifier.emplace(m_fds[1], QSocketNotifier::Read);
            QObject::connect(&*m_notifier, &QSocketNotifier::activated, [fd = m_fds[1]] {
                char buffer[16];
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
            });
        }
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~InterruptWatch()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_wakeFd = -1;
        m_notifier.reset();
        if (m_fds[0] >= 0) {
            ::close(m_fds[0]);
            ::close(m_fds[1]);
        }
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    static bool interrupted() { return g_interrupted != 0; }

private:
    int m_fds[2] = {-1, -1};
    std::optional<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

QString timestamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

bool failure(const SecurityResult& r)
{
    return r.outcome == Outcome::Failed || r.outcome == Outcome::Skipped;
}

// The result as a line shows it: the window's text, or Skipped.
QString resultText(const SecurityResult& r)
{
    return r.outcome == Outcome::Skipped ? QStringLiteral("Skipped") : r.resultText();
}

// The log: appended to, one line per security between a start and an end line.
class RunLog
{
public:
    bool open(const QString& path, QTextStream& err)
    {
        if (path.isEmpty())
            return true;
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            err << "tarnwick-cli: cannot write the log " << path << ": " << m_file.errorString()
                << '\n';
            return false;
        }
        m_stream.setDevice(&m_file);
        return true;
    }
    void line(const QStringList& fields)
    {
        if (!m_file.isOpen())
            return;
        m_stream << timestamp() << '\t' << fields.join(u'\t') << '\n';
        m_stream.flush();
    }

private:
    QFile m_file;
    QTextStream m_stream;
};

class CliProgress : public DownloadProgress
{
public:
    CliProgress(QTextStream& out, QTextStream& err, RunLog& log, bool quiet)
        : m_out(out), m_err(err), m_log(log), m_quiet(quiet),
          // Quiet means the failures and the summary only: no progress line on a terminal either.
          m_progressLine(!quiet && ::isatty(STDERR_FILENO) == 1)
    {
    }
    ~CliProgress() override { clearLine(); }

    void securityStarting(int i, int n, const QString& symbol, int, int, int) override
    {
        showLine(QStringLiteral("[%1/%2] %3").arg(i).arg(n).arg(symbol));
    }
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override {}
    void status(const QString&) override {}
    void waiting(const QString& text) override
    {
        // The countdown ticks on a terminal; a log gets the pause once.
        if (text.isEmpty()) {
            m_pausing = false;
            return;
        }
        if (m_progressLine) {
            showLine(text);
        } else if (!m_pausing && !m_quiet) {
            m_err << text << Qt::endl;
        }
        m_pausing = true;
    }
    void note(const QString& text) override
    {
        clearLine();
        m_err << "tarnwick-cli: " << text << Qt::endl;
        m_log.line({QStringLiteral("note"), text});
    }
    bool cancelRequested() override { return InterruptWatch::interrupted(); }
    bool abortRequested() override { return InterruptWatch::interrupted(); }
    void finished(int i, int n, const SecurityResult& r) override
    {
        if (!m_quiet || failure(r)) {
            clearLine();
            m_out << r.label() << '\t' << resultText(r);
            if (r.reason.kind != Reason::None)
                m_out << '\t' << r.reason.code();
            m_out << Qt::endl;
        }
        QStringList fields{r.item.folder, r.label(), outcomeName(r.outcome), r.reason.code(),
                           r.reason.text()};
        if (!r.via.isEmpty())
            fields << resultText(r); // "OK via tiingo"
        m_log.line(fields);
        showLine(QStringLiteral("[%1/%2] %3 %4").arg(i).arg(n).arg(r.label(), resultText(r)));
    }

    void clearLine()
    {
        if (m_progressLine && m_shown) {
            m_err << "\r\x1b[K";
            m_err.flush();
            m_shown = false;
        }
    }

private:
    void showLine(const QString& text)
    {
        // Only a person at a terminal wants it; in a log it would be noise.
        if (!m_progressLine)
            return;
        m_err << "\r\x1b[K" << text.left(200);
        m_err.flush();
        m_shown = true;
    }

    QTextStream& m_out;
    QTextStream& m_err;
    RunLog& m_log;
    bool m_quiet;
    bool m_progressLine; // standard error is a terminal and the run is not quiet
    bool m_shown = false;
    bool m_pausing = false;
};

// One line per reason, the securities that share it counted.
void reportFailures(const RunResult& run, QTextStream& err)
{
    QList<QString> order;
    QMap<QString, QStringList> groups;
    for (const SecurityResult& r : run.results) {
        if (!failure(r) || r.reason.kind == Reason::Cancelled)
            continue;
        const QString text = r.reason.kind == Reason::NoSymbol
                                 ? QStringLiteral("%1: no symbol").arg(r.item.folder)
                                 : r.reason.text();
        if (!groups.contains(text))
            order << text;
        groups[text] << r.label();
    }
    for (const QString& text : order) {
        const QStringList& who = groups[text];
        if (who.size() == 1)
            err << who.first() << ": " << text << '\n';
        else if (who.size() <= 10)
            err << who.size() << " securities: " << text << " (" << who.join(QStringLiteral(", "))
                << ")\n";
        else
            err << who.size() << " securities: " << text << '\n';
    }
}

QString summary(const RunResult& run)
{
    DownloadResultList texts;
    for (const SecurityResult& r : run.results)
        if (r.reason.kind != Reason::Cancelled && r.outcome != Outcome::Skipped)
            texts.append({r.item.symbol, r.resultText()});
    QString line = resultsSummary(texts);
    const int skipped =
        int(std::count_if(run.results.begin(), run.results.end(), [](const SecurityResult& r) {
            return r.outcome == Outcome::Skipped && r.reason.kind != Reason::Cancelled;
        }));
    if (skipped > 0)
        line += QStringLiteral("    |    Skipped : %1").arg(skipped);
    const int cancelled =
        int(std::count_if(run.results.begin(), run.results.end(), [](const SecurityResult& r) {
            return r.reason.kind == Reason::Cancelled;
        }));
    if (run.cancelled)
        line += QStringLiteral("    |    Cancelled : %1").arg(cancelled);
    return line;
}

// The dry run shows nothing while it plans.
struct QuietPlan : DownloadProgress
{
    void securityStarting(int, int, const QString&, int, int, int) override {}
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override {}
    void status(const QString&) override {}
    bool cancelRequested() override { return false; }
};

int exitCode(const RunResult& run, bool folderProblem, bool missingSymbols)
{
    if (run.cancelled && InterruptWatch::interrupted())
        return ExitInterrupted;
    if (folderProblem)
        return ExitFolderProblem;
    // Nothing fetched: every security that asked the service got no usable answer.
    int asked = 0, serviceFailed = 0;
    for (const SecurityResult& r : run.results) {
        if (r.outcome == Outcome::Ok || r.outcome == Outcome::NoData ||
            (r.outcome == Outcome::Failed && r.reason.kind != Reason::StoreRefused)) {
            ++asked;
            if (r.outcome == Outcome::Failed && r.reason.serviceFailure())
                ++serviceFailed;
        }
    }
    if (asked > 0 && serviceFailed == asked)
        return ExitNothingFetched;
    if (missingSymbols || std::any_of(run.results.begin(), run.results.end(), failure))
        return ExitSomeFailed;
    return ExitOk;
}

} // namespace

int download(const DownloadOptions& options, QTextStream& out, QTextStream& err)
{
    const QDate today = Clock::today();
    DownloadRun run = DownloadRun::fromSettings();
    run.services = run.services.with(options.sources);
    readDatabaseSettings(run);
    if (options.threads > 0)
        run.threads = options.threads;
    run.currentQuote = options.currentQuote;
    run.adjustForSplits = options.adjustForSplits.value_or(run.adjustForSplits);
    run.correction = options.correctFrom.isValid();
    run.correctFrom = options.correctFrom;

    RunLog log;
    if (!options.dryRun && !log.open(options.logFile, err))
        return ExitOther;

    // An unmounted share looks like an empty folder: that is a failure, not a quiet success.
    bool folderProblem = false;
    QStringList problems; // for the log as well
    QStringList listed;
    for (const QString& folder : options.folders) {
        // A folder named twice is brought up to date once.
        const QString key = QDir::cleanPath(folder.trimmed());
        if (listed.contains(key))
            continue;
        listed << key;
        try {
            const QList<RunItem> items = folderRunItems(folder, today);
            if (items.isEmpty()) {
                problems << folder.trimmed() +
                                QStringLiteral(
                                    ": no securities (is it the right folder, is it mounted?)");
                folderProblem = true;
            }
            run.items += items;
        } catch (const ms::StoreError& e) {
            problems << QString::fromStdString(e.what());
            folderProblem = true;
        }
    }
    bool missingSymbols = false;
    if (!options.symbols.isEmpty()) {
        QList<RunItem> chosen;
        for (const QString& wanted : options.symbols) {
            bool found = false;
            for (const RunItem& item : run.items) {
                if (item.symbol.compare(wanted, Qt::CaseInsensitive) == 0) {
                    chosen.append(item);
                    found = true;
                }
            }
            if (!found) {
                problems << wanted + QStringLiteral(": not in ") +
                                options.folders.join(QStringLiteral(", "));
                missingSymbols = true;
            }
        }
        run.items = chosen;
    }
    for (const QString& problem : problems)
        err << "tarnwick-cli: " << problem << '\n';

    if (options.dryRun) {
        QuietPlan quiet;
        DownloadEngine engine(quiet);
        int refused = 0;
        const RunPlan plan = engine.plan(run);
        for (const PlannedItem& p : plan.items) {
            const QString label =
                p.item.symbol.isEmpty() ? QStringLiteral("(%1)").arg(p.item.name) : p.item.symbol;
            switch (p.outcome) {
            case Outcome::Ok:
                out << label << "\tfrom " << p.from.toString(Qt::ISODate) << " to "
                    << p.to.toString(Qt::ISODate);
                if (p.fromMarketDays)
                    out << "\tmarket days of " << plan.marketDaySource;
                for (const QUrl& url : p.requests)
                    out << '\t' << url.toString();
                out << '\n';
                break;
            case Outcome::UpToDate:
                out << label << "\tUp to date\n";
                break;
            default:
                ++refused;
                out << label << '\t' << (p.outcome == Outcome::Skipped ? "Skipped" : "No Data")
                    << '\t' << p.reason.code() << '\n';
                break;
            }
        }
        // Each whole market day is asked once, for every security it fills.
        for (const QUrl& url : plan.marketDayRequests)
            out << "(market day)\t" << plan.marketDaySource << '\t' << url.toString() << '\n';
        return folderProblem                   ? ExitFolderProblem
               : refused > 0 || missingSymbols ? ExitSomeFailed
                                               : ExitOk;
    }

    log.line({QStringLiteral("start"), QStringLiteral("download %1 (%2 securities)")
                                           .arg(options.folders.join(u' '))
                                           .arg(run.items.size())});
    for (const QString& note : options.notes)
        log.line({QStringLiteral("note"), note});
    for (const QString& problem : problems)
        log.line({QStringLiteral("problem"), problem});
    if (run.reducedRate)
        log.line({QStringLiteral("note"),
                  QStringLiteral("half the request rate, after the refusals of the last run")});

    InterruptWatch watch;
    RunResult result;
    {
        CliProgress progress(out, err, log, options.quiet);
        DownloadEngine engine(progress);
        result = engine.run(run);
    }
    const QString line = summary(result);
    out << line << '\n';
    out.flush();
    reportFailures(result, err);
    // The pause already said so on standard error; the log keeps why the next run is slower.
    const QString rate = rememberRequestRate(run, result);
    if (!rate.isEmpty())
        log.line({QStringLiteral("note"), rate});
    const int code = exitCode(result, folderProblem, missingSymbols);
    if (code == ExitInterrupted)
        err << "tarnwick-cli: interrupted: "
            << std::count_if(
                   result.results.begin(), result.results.end(),
                   [](const SecurityResult& r) { return r.reason.kind == Reason::Cancelled; })
            << " of " << result.results.size() << " securities not downloaded\n";
    log.line({QStringLiteral("end"), QStringLiteral("exit %1: %2").arg(code).arg(line)});
    return code;
}

} // namespace cli
