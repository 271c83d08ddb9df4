// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli: the store and the quote services from a terminal, without windows.
#include "NetModule.h"
#include "StoreCommands.h"

#include "common/SettingsStore.h"
#include "convert/CsvExport.h"
#include "convert/CsvFields.h"
#include "convert/FolderConverter.h"
#include "quotes/QuoteSources.h"
#include "store/Codec.h"
#include "store/FolderLock.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QIODevice>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace {

constexpr auto Tool = "tarnwick-cli";

const char* const ExitCodes =
    "Exit codes:\n"
    "  0    every security OK or up to date (or the service had no new day for it)\n"
    "  3    some securities failed (each reason on standard error)\n"
    "  4    nothing could be fetched: every request failed to reach the service,\n"
    "       or every answer was refused\n"
    "  5    a folder is missing, holds no securities or cannot be read, or no folder\n"
    "       is given and none is remembered\n"
    "  1    another failure, or standard output could not be written\n"
    "  2    usage: an unknown command, option or argument\n"
    "  130  interrupted (Ctrl-C, SIGTERM): the summary is printed, nothing half-written\n";

struct Command
{
    QString name;
    QString arguments; // as shown in the usage line
    QString summary;
    int least = 0, most = 0; // positional arguments; most -1 = any number
    QList<QCommandLineOption> options;
};

QCommandLineOption valueOption(const QString& name, const QString& description,
                               const QString& value)
{
    return QCommandLineOption(name, description, value);
}

QList<QCommandLineOption> sourceOptions(bool history, bool quote, bool list = false)
{
    QList<QCommandLineOption> o{
        list ? valueOption(QStringLiteral("source"),
                           QStringLiteral("The quote sources asked in turn for each security: "
                                          "chart, tiingo, classic (the setting "
                                          "Services/Sources, else chart)."),
                           QStringLiteral("LIST"))
        : history
            ? valueOption(QStringLiteral("source"),
                          QStringLiteral("The quote service: chart (the default), tiingo or "
                                         "classic."),
                          QStringLiteral("chart|tiingo|classic"))
            : valueOption(QStringLiteral("source"),
                          QStringLiteral("The quote service: chart (the default) or classic."),
                          QStringLiteral("chart|classic")),
        valueOption(QStringLiteral("chart-url"),
                    QStringLiteral("Base address of the chart service (http or https; several "
                                   "separated by commas are asked in turn)."),
                    QStringLiteral("URL"))};
    if (history)
        o << valueOption(QStringLiteral("tiingo-url"),
                         QStringLiteral("Base address of Tiingo (the token is the setting "
                                        "Services/TiingoToken)."),
                         QStringLiteral("URL"));
    if (history)
        o << valueOption(
            QStringLiteral("history-url"),
            QStringLiteral(
                "Base address of the classic history service (implies --source classic)."),
            QStringLiteral("URL"));
    if (quote)
        o << valueOption(
            QStringLiteral("quote-url"),
            QStringLiteral(
                "Base address of the classic current-quote service (implies --source classic)."),
            QStringLiteral("URL"));
    return o;
}

QList<Command> commands()
{
    QList<Command> c;
    c.append({QStringLiteral("list"),
              QStringLiteral("DIR"),
              QStringLiteral("One CSV line per security of a MetaStock folder: symbol, name, "
                             "periodicity, first date,\n"
                             "last date, file name, field count, record count."),
              1,
              1,
              {}});
    c.append(
        {QStringLiteral("dump"),
         QStringLiteral("DIR SYMBOL|DATAFILE"),
         QStringLiteral(
             "The records of one security as CSV: date,time,open,high,low,close,volume,openint."),
         2,
         2,
         {}});
    c.append({QStringLiteral("import"),
              QStringLiteral("DIR SYMBOL NAME"),
              QStringLiteral("Adds or replaces records read as CSV on standard input "
                             "(Date,Open,High,Low,Close,Volume\n"
                             "[,OpenInterest], dates yyyy-mm-dd from %1), creating the "
                             "security and the folder\n"
                             "when missing; an input without rows is refused ('create' makes an "
                             "empty security).")
                  .arg(QLatin1String(ms::StorableDates)),
              3,
              3,
              {}});
    c.append({QStringLiteral("create"),
              QStringLiteral("DIR SYMBOL NAME"),
              QStringLiteral("Creates an empty daily security, and the folder when missing; a "
                             "download fetches its\n"
                             "history from its first date."),
              3,
              3,
              {valueOption(QStringLiteral("first-date"),
                           QStringLiteral("The first date (yyyy-mm-dd, %1); without it a "
                                          "download starts at the setting "
                                          "Download/HistoryStart.")
                               .arg(QLatin1String(ms::StorableDates)),
                           QStringLiteral("DATE"))}});
    c.append({QStringLiteral("check"),
              QStringLiteral("DIR"),
              QStringLiteral("The damage the store finds in a folder, one line each, and the "
                             "securities it keeps\n"
                             "from being written; exit 0 when clean, 1 when damaged, 5 when DIR "
                             "holds no MetaStock index."),
              1,
              1,
              {}});
    c.append(
        {QStringLiteral("history"), QStringLiteral("SYMBOL FROM TO"),
         QStringLiteral("The daily records a quote service gives for a symbol, dates yyyy-mm-dd "
                        "(FROM not after TO)."),
         3, 3,
         sourceOptions(true, false) << QCommandLineOption(
             QStringLiteral("events"),
             QStringLiteral("Also the splits and dividends of the answer "
                            "(split,2024-06-10,10:1 and dividend,2024-05-10,0.13)."))});
    c.append({QStringLiteral("quote"), QStringLiteral("SYMBOL"),
              QStringLiteral("The current quote of a symbol as name=value lines; exit 1 when the "
                             "service has no current price for it."),
              1, 1, sourceOptions(false, true)});
    QList<QCommandLineOption> download = sourceOptions(true, true, true);
    download
        << QCommandLineOption(QStringLiteral("current-quote"),
                              QStringLiteral("Store today's quote as well."))
        << QCommandLineOption(QStringLiteral("no-split-adjust"),
                              QStringLiteral("Report a split the service shows, do not adjust the "
                                             "stored prices for it."))
        << valueOption(
               QStringLiteral("correct-from"),
               QStringLiteral(
                   "Download again from this day (yyyy-mm-dd) and replace the stored days."),
               QStringLiteral("DATE"))
        << valueOption(QStringLiteral("threads"),
                       QStringLiteral("Requests kept in flight, 1 to 5."), QStringLiteral("N"))
        << valueOption(QStringLiteral("symbols"),
                       QStringLiteral("Only these securities (comma-separated symbols)."),
                       QStringLiteral("A,B,C"))
        << QCommandLineOption(
               QStringLiteral("dry-run"),
               QStringLiteral("Show what would be fetched from which day (from the stored "
                              "records, as the run works it out); no request, no write."))
        << QCommandLineOption(
               QStringLiteral("quiet"),
               QStringLiteral("Print only the failures and the summary; no progress line."))
        << valueOption(QStringLiteral("log"),
                       QStringLiteral(
                           "Append a line per security (ISO time stamp, folder, symbol, outcome, "
                           "reason) and a start and an end line to FILE."),
                       QStringLiteral("FILE"));
    c.append(
        {QStringLiteral("download"), QStringLiteral("[DIR...]"),
         QStringLiteral(
             "Brings every security of the folders up to date: a line per security (symbol, "
             "result,\n"
             "reason), then the summary. On a terminal a progress line shows on standard error.\n"
             "Without DIR, the folders the Downloader remembers ('folders' lists them)."),
         0, -1, download});
    c.append({QStringLiteral("folders"),
              QStringLiteral("[add|remove DIR...]"),
              QStringLiteral("The folders the Downloader remembers, one a line, which a download "
                             "without DIR updates;\n"
                             "'add' remembers MetaStock folders (as absolute paths), 'remove' "
                             "forgets them."),
              0,
              -1,
              {}});
    c.append({QStringLiteral("export-csv"),
              QStringLiteral("SRC DEST"),
              QStringLiteral("Writes every security of a MetaStock folder as a CSV file."),
              2,
              2,
              {}});
    c.append({QStringLiteral("import-csv"),
              QStringLiteral("SRC DEST"),
              QStringLiteral("Makes a MetaStock security of every CSV file of a folder (columns "
                             "by the header's names,\n"
                             "else Date,Open,High,Low,Close,Volume[,OpenInterest])."),
              2,
              2,
              {valueOption(QStringLiteral("close"),
                           QStringLiteral("The column stored as the close: close (the default) "
                                          "or adj (the header's Adj Close)."),
                           QStringLiteral("close|adj"))}});
    c.append({QStringLiteral("help"),
              QStringLiteral("[COMMAND]"),
              QStringLiteral("This text, or a command's."),
              0,
              1,
              {}});
    return c;
}

std::optional<Command> findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (c.name == name)
            return c;
    return std::nullopt;
}

QString toolHelp()
{
    QString text =
        QStringLiteral(
            "Usage: %1 COMMAND [options] [arguments]\n"
            "Keeps MetaStock folders up to date from the quote services, without windows.\n\n"
            "Commands:\n")
            .arg(QLatin1String(Tool));
    for (const Command& c : commands())
        text += QStringLiteral("  %1 %2\n").arg(c.name, -11).arg(c.arguments);
    text += QStringLiteral(
                "\n'%1 COMMAND --help' tells a command's options. '%1 --version' its version.\n\n")
                .arg(QLatin1String(Tool));
    return text + QLatin1String(ExitCodes);
}

void setUp(QCommandLineParser& parser, const Command& c)
{
    parser.setApplicationDescription(c.summary);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("This help.")));
    for (const QCommandLineOption& o : c.options)
        parser.addOption(o);
    parser.addPositionalArgument(c.arguments, QString(), c.arguments);
}

QString commandHelp(const Command& c)
{
    QCommandLineParser parser;
    setUp(parser, c);
    QString text = parser.helpText();
    // The usage line names the command.
    const qsizetype end = text.indexOf(u'\n');
    text.replace(
        0, end,
        QStringLiteral("Usage: %1 %2 [options] %3").arg(QLatin1String(Tool), c.name, c.arguments));
    if (c.name == u"download")
        text += u'\n' + QLatin1String(ExitCodes);
    return text;
}

int usageError(QTextStream& err, const QString& command, const QString& message)
{
    err << Tool << (command.isEmpty() ? QString() : u' ' + command) << ": " << message << '\n'
        << "Try '" << Tool << (command.isEmpty() ? QString() : u' ' + command) << " --help'.\n";
    return 2;
}

// The command is the first argument that is neither an option nor an option's value.
int commandIndex(const QStringList& args)
{
    QStringList valued;
    for (const Command& c : commands())
        for (const QCommandLineOption& o : c.options)
            if (!o.valueName().isEmpty())
                valued += o.names();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--")
            return i + 1 < args.size() ? i + 1 : -1;
        if (!a.startsWith(u'-') || a == u"-")
            return i;
        if (!a.contains(u'=') && valued.contains(a.mid(a.startsWith(u"--") ? 2 : 1)))
            ++i;
    }
    return -1;
}

int run(QTextStream& out, QTextStream& err)
{
    QStringList args = QCoreApplication::arguments().mid(1);
    const int at = commandIndex(args);
    const bool wantsHelp = args.contains(u"--help") || args.contains(u"-h") || args.contains(u"-?");
    if (args.contains(u"--version")) {
        out << Tool << ' ' << TARNWICK_VERSION << '\n';
        return 0;
    }
    if (at < 0) {
        if (wantsHelp) {
            out << toolHelp();
            return 0;
        }
        for (const QString& a : args)
            if (a.startsWith(u'-'))
                return usageError(
                    err, {},
                    QStringLiteral("unknown option '%1' (options follow a command)").arg(a));
        return usageError(err, {}, QStringLiteral("no command given"));
    }
    const QString name = args.takeAt(at);
    // Only writers wait for a folder's lock; the reading commands start without the settings.
    if (name != u"list" && name != u"dump" && name != u"export-csv" && name != u"check")
        ms::setLockWait(std::chrono::seconds(Config::storeLockWaitSeconds()));
    const std::optional<Command> command = findCommand(name);
    if (!command)
        return usageError(err, {}, QStringLiteral("unknown command '%1'").arg(name));

    QCommandLineParser parser;
    setUp(parser, *command);
    if (!parser.parse(QStringList{QLatin1String(Tool)} + args))
        return usageError(err, name, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out << commandHelp(*command);
        return 0;
    }
    const QStringList pos = parser.positionalArguments();
    if (name == u"help") {
        if (pos.isEmpty()) {
            out << toolHelp();
            return 0;
        }
        const std::optional<Command> about = findCommand(pos[0]);
        if (!about)
            return usageError(err, name, QStringLiteral("unknown command '%1'").arg(pos[0]));
        out << commandHelp(*about);
        return 0;
    }
    if (pos.size() < command->least)
        return usageError(err, name, QStringLiteral("expects %1").arg(command->arguments));
    if (command->most >= 0 && pos.size() > command->most)
        return usageError(err, name,
                          QStringLiteral("too many arguments ('%1'); expects %2")
                              .arg(pos.mid(command->most).join(u' '), command->arguments));

    // Said on standard error and in a download's log: the file can hold the database password.
    const QString madePrivate = SettingsStore::makePrivate();
    if (!madePrivate.isEmpty())
        err << Tool << ": " << madePrivate << '\n';

    auto value = [&](const char* option) {
        const QString n = QLatin1String(option);
        return parser.optionNames().contains(n) ? parser.value(n) : QString();
    };
    // The source: given, or implied by the addresses given.
    QString source = value("source");
    const QString historyUrl = value("history-url"), quoteUrl = value("quote-url"),
                  chartUrl = value("chart-url"), tiingoUrl = value("tiingo-url");
    for (const char* option : {"chart-url", "tiingo-url", "history-url", "quote-url"}) {
        const QString n = QLatin1String(option);
        if (!parser.optionNames().contains(n))
            continue;
        // Only the chart service takes a list of addresses, asked in turn.
        const QString problem = Config::serviceAddressProblem(value(option), n == u"chart-url");
        if (!problem.isEmpty())
            return usageError(err, name, QStringLiteral("--%1: %2").arg(n, problem));
    }
    QStringList sources;
    if (parser.optionNames().contains(QStringLiteral("source"))) {
        QString why;
        if (!QuoteSources::parse(source, sources, &why))
            return usageError(err, name, QStringLiteral("--source: ") + why);
        if (name == u"quote" && sources != QStringList{QStringLiteral("chart")} &&
            sources != QStringList{QStringLiteral("classic")})
            return usageError(err, name,
                              QStringLiteral("--source is chart or classic, not '%1'").arg(source));
        if (name == u"history" && sources.size() > 1)
            return usageError(err, name,
                              QStringLiteral("--source names one source, not '%1'").arg(source));
        source = sources.join(u',');
    }
    const bool classicUrl = !historyUrl.isEmpty() || !quoteUrl.isEmpty();
    if (!sources.isEmpty() && classicUrl && !sources.contains(u"classic"))
        return usageError(err, name,
                          QStringLiteral("--history-url and --quote-url are for --source classic"));
    if (!sources.isEmpty() && !chartUrl.isEmpty() && !sources.contains(u"chart"))
        return usageError(err, name, QStringLiteral("--chart-url is for --source chart"));
    if (!sources.isEmpty() && !tiingoUrl.isEmpty() && !sources.contains(u"tiingo"))
        return usageError(err, name, QStringLiteral("--tiingo-url is for --source tiingo"));
    if (source.isEmpty() && !tiingoUrl.isEmpty() && (classicUrl || !chartUrl.isEmpty()))
        return usageError(err, name,
                          QStringLiteral("give --source when addresses of several sources are "
                                         "given"));
    if (source.isEmpty() && classicUrl && !chartUrl.isEmpty())
        return usageError(err, name,
                          QStringLiteral("give the addresses of one source (--chart-url, or "
                                         "--history-url and --quote-url)"));
    if (source.isEmpty())
        source = classicUrl             ? QStringLiteral("classic")
                 : !chartUrl.isEmpty()  ? QStringLiteral("chart")
                 : !tiingoUrl.isEmpty() ? QStringLiteral("tiingo")
                                        : QString();

    if (name == u"list")
        return cli::list(pos[0], out, err);
    if (name == u"dump")
        return cli::dump(pos[0], pos[1], out, err);
    if (name == u"check")
        return cli::check(pos[0], out, err);
    if (name == u"import") {
        QTextStream in(stdin);
        return cli::import(pos[0], pos[1], pos[2], in, err);
    }
    if (name == u"create") {
        qint32 first = 0;
        if (parser.isSet(QStringLiteral("first-date"))) {
            const QString text = value("first-date");
            first = csv::isoDate(text.toStdString());
            if (!first)
                return usageError(
                    err, name,
                    QStringLiteral("--first-date is a date yyyy-mm-dd, not '%1'").arg(text));
            if (!ms::isStorableDate(first))
                return usageError(err, name,
                                  QStringLiteral("--first-date %1 cannot be stored: MetaStock "
                                                 "files hold dates from %2")
                                      .arg(text, QLatin1String(ms::StorableDates)));
        }
        return cli::create(pos[0], pos[1], pos[2], first, err);
    }
    // The commands that reach a quote service or the symbol database run in the network module.
    cli::NetCommand net;
    net.name = name;
    net.arguments = pos;
    net.source = source;
    net.historyUrl = historyUrl;
    net.quoteUrl = quoteUrl;
    net.chartUrl = chartUrl;
    net.tiingoUrl = tiingoUrl;
    if (name == u"history") {
        net.from = QDate::fromString(pos[1], Qt::ISODate);
        net.to = QDate::fromString(pos[2], Qt::ISODate);
        if (!net.from.isValid())
            return usageError(err, name,
                              QStringLiteral("FROM is a date yyyy-mm-dd, not '%1'").arg(pos[1]));
        if (!net.to.isValid())
            return usageError(err, name,
                              QStringLiteral("TO is a date yyyy-mm-dd, not '%1'").arg(pos[2]));
        if (net.from > net.to)
            return usageError(err, name,
                              QStringLiteral("FROM %1 is after TO %2").arg(pos[1], pos[2]));
        net.events = parser.isSet(QStringLiteral("events"));
        return cli::runNetCommand(net, out, err);
    }
    if (name == u"quote")
        return cli::runNetCommand(net, out, err);
    if (name == u"folders") {
        if (!pos.isEmpty() && pos[0] != u"add" && pos[0] != u"remove")
            return usageError(err, name,
                              QStringLiteral("expects add or remove, not '%1'").arg(pos[0]));
        if (!pos.isEmpty() && pos.size() < 2)
            return usageError(err, name, QStringLiteral("%1 expects DIR...").arg(pos[0]));
        return cli::runNetCommand(net, out, err);
    }
    if (name == u"download") {
        cli::DownloadOptions& options = net.download;
        options.folders = pos;
        options.currentQuote = parser.isSet(QStringLiteral("current-quote"));
        if (parser.isSet(QStringLiteral("no-split-adjust")))
            options.adjustForSplits = false;
        options.historyUrl = historyUrl;
        options.quoteUrl = quoteUrl;
        options.chartUrl = chartUrl;
        options.tiingoUrl = tiingoUrl;
        options.source = source;
        options.quiet = parser.isSet(QStringLiteral("quiet"));
        options.dryRun = parser.isSet(QStringLiteral("dry-run"));
        options.logFile = value("log");
        if (!madePrivate.isEmpty())
            options.notes << madePrivate;
        if (parser.isSet(QStringLiteral("log")) && options.logFile.trimmed().isEmpty())
            return usageError(err, name, QStringLiteral("--log needs a file name"));
        if (parser.isSet(QStringLiteral("correct-from"))) {
            options.correctFrom = QDate::fromString(value("correct-from"), Qt::ISODate);
            if (!options.correctFrom.isValid())
                return usageError(err, name,
                                  QStringLiteral("--correct-from is a date yyyy-mm-dd, not '%1'")
                                      .arg(value("correct-from")));
        }
        if (parser.isSet(QStringLiteral("threads"))) {
            bool ok = false;
            options.threads = value("threads").toInt(&ok);
            if (!ok || options.threads < 1 || options.threads > 5)
                return usageError(
                    err, name,
                    QStringLiteral("--threads is 1 to 5, not '%1'").arg(value("threads")));
        }
        if (parser.isSet(QStringLiteral("symbols"))) {
            for (const QString& s : value("symbols").split(u',', Qt::SkipEmptyParts))
                if (!s.trimmed().isEmpty())
                    options.symbols << s.trimmed();
            if (options.symbols.isEmpty())
                return usageError(err, name, QStringLiteral("--symbols needs at least one symbol"));
        }
        // Without folders, the module reads the remembered ones.
        return cli::runNetCommand(net, out, err);
    }
    if (name == u"export-csv" || name == u"import-csv") {
        FolderConverter converter;
        if (const QString close = value("close"); !close.isEmpty() && close != u"close") {
            if (close != u"adj")
                return usageError(err, name,
                                  QStringLiteral("--close is close or adj, not '%1'").arg(close));
            converter.setCloseColumn(CloseColumn::AdjClose);
        }
        try {
            const ConvertSummary summary =
                name == u"export-csv" ? exportFolderToCsv(pos[0].trimmed(), pos[1].trimmed())
                                      : converter.convertFolder(pos[0].trimmed(), pos[1].trimmed(),
                                                                QStringLiteral("CSV"));
            for (const QString& line : summary.damaged)
                err << Tool << ": damaged " << line << '\n';
            for (const QString& line : summary.skipped)
                err << Tool << ": skipped " << line << '\n';
            out << summary.counts(name == u"export-csv" ? QStringLiteral("written")
                                                        : QStringLiteral("imported"))
                << '\n';
            return summary.skipped.isEmpty() && summary.damaged.isEmpty() ? 0 : 1;
        } catch (const ConvertError& e) {
            err << Tool << ": " << e.description() << '\n';
            return 1;
        }
    }
    return usageError(err, {}, QStringLiteral("unknown command '%1'").arg(name));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    int code = run(out, err);
    // What a command printed has to reach its reader: a full disk or a failing device is a
    // failure of the command, whatever it did besides.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        err << Tool << ": standard output: "
            << (out.device() ? out.device()->errorString() : QStringLiteral("write error")) << '\n';
        code = 1;
    }
    return code;
}
