// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadCommand.h"

#include "NetModule.h"
#include "SourceOptions.h"

namespace cli {

namespace {

QList<QCommandLineOption> downloadOptions()
{
    return sourceOptions(SourceUse::Download)
           << QCommandLineOption(QStringLiteral("current-quote"),
                                 QStringLiteral("Store today's quote as well."))
           << QCommandLineOption(QStringLiteral("no-split-adjust"),
                                 QStringLiteral("Report a split the service shows, do not adjust "
                                                "the stored prices for it."))
           << QCommandLineOption(QStringLiteral("correct-from"),
                                 QStringLiteral("Download again from this day (yyyy-mm-dd) and "
                                                "replace the stored days."),
                                 QStringLiteral("DATE"))
           << QCommandLineOption(QStringLiteral("threads"),
                                 QStringLiteral("Requests kept in flight, 1 to 5."),
                                 QStringLiteral("N"))
           << QCommandLineOption(QStringLiteral("symbols"),
                                 QStringLiteral("Only these securities (comma-separated symbols)."),
                                 QStringLiteral("A,B,C"))
           << QCommandLineOption(
                  QStringLiteral("dry-run"),
                  QStringLiteral("Show what would be fetched from which day (from the stored "
                                 "records, as the run works it out), and whether each source's "
                                 "requests fit its budget; no request, no write."))
           << QCommandLineOption(
                  QStringLiteral("quiet"),
                  QStringLiteral("Print only the failures and the summary; no progress line."))
           << QCommandLineOption(
                  QStringLiteral("log"),
                  QStringLiteral("Append a line per security (ISO time stamp, folder, symbol, "
                                 "outcome, reason) and a start and an end line to FILE."),
                  QStringLiteral("FILE"));
}

} // namespace

DownloadCommand::DownloadCommand()
    : Command(QStringLiteral("download"), QStringLiteral("[DIR...]"),
              QStringLiteral("Brings every security of the folders up to date: a line per "
                             "security (symbol, result,\n"
                             "reason), then the summary. On a terminal a progress line shows on "
                             "standard error.\n"
                             "Without DIR, the folders the Downloader remembers ('folders' lists "
                             "them)."),
              0, -1, downloadOptions(), InNetModule)
{
}

QString DownloadCommand::exitCodes()
{
    return QStringLiteral(
        "Exit codes:\n"
        "  0    every security OK or up to date (or the service had no new day for it)\n"
        "  3    some securities failed (each reason on standard error)\n"
        "  4    nothing could be fetched: every request failed to reach the service,\n"
        "       or every answer was refused\n"
        "  5    a folder is missing, holds no securities or cannot be read, or no folder\n"
        "       is given and none is remembered\n"
        "  1    another failure, or standard output could not be written\n"
        "  2    usage: an unknown command, option or argument\n"
        "  130  interrupted (Ctrl-C, SIGTERM): the summary is printed, nothing half-written\n");
}

QString DownloadCommand::helpText() const
{
    return Command::helpText() + u'\n' + exitCodes();
}

int DownloadCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    const QCommandLineParser& parser = line.parser;
    DownloadOptions options;
    QuoteSourceOptions sources;
    if (const QString problem = readSources(parser, SourceUse::Download, sources);
        !problem.isEmpty())
        return usageError(err, problem);
    options.folders = line.arguments;
    options.currentQuote = parser.isSet(QStringLiteral("current-quote"));
    if (parser.isSet(QStringLiteral("no-split-adjust")))
        options.adjustForSplits = false;
    options.sources = sources;
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    options.dryRun = parser.isSet(QStringLiteral("dry-run"));
    options.logFile = parser.value(QStringLiteral("log"));
    if (!line.settingsNote.isEmpty())
        options.notes << line.settingsNote;
    if (parser.isSet(QStringLiteral("log")) && options.logFile.trimmed().isEmpty())
        return usageError(err, QStringLiteral("--log needs a file name"));
    if (parser.isSet(QStringLiteral("correct-from"))) {
        const QString day = parser.value(QStringLiteral("correct-from"));
        options.correctFrom = QDate::fromString(day, Qt::ISODate);
        if (!options.correctFrom.isValid())
            return usageError(
                err, QStringLiteral("--correct-from is a date yyyy-mm-dd, not '%1'").arg(day));
    }
    if (parser.isSet(QStringLiteral("threads"))) {
        const QString threads = parser.value(QStringLiteral("threads"));
        bool ok = false;
        options.threads = threads.toInt(&ok);
        if (!ok || options.threads < 1 || options.threads > 5)
            return usageError(err, QStringLiteral("--threads is 1 to 5, not '%1'").arg(threads));
    }
    if (parser.isSet(QStringLiteral("symbols"))) {
        for (const QString& s :
             parser.value(QStringLiteral("symbols")).split(u',', Qt::SkipEmptyParts))
            if (!s.trimmed().isEmpty())
                options.symbols << s.trimmed();
        if (options.symbols.isEmpty())
            return usageError(err, QStringLiteral("--symbols needs at least one symbol"));
    }
    const NetModule* net = netModule(err);
    if (!net)
        return ExitOther;
    // Without folders, the remembered ones.
    if (options.folders.isEmpty())
        if (const int code = net->rememberedFolders(options.folders, err); code != 0)
            return code;
    return net->download(options, out, err);
}

} // namespace cli
