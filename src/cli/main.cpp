// tarnwick-cli: the store and the quote services from a terminal, without windows.
#include "DownloadCommand.h"
#include "QuoteCommands.h"

#include "StoreCommands.h"
#include "convert/CsvExport.h"
#include "convert/FolderConverter.h"

#include "common/SettingsStore.h"
#include "store/FolderLock.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <QTextStream>

namespace {

int usage(QTextStream& err)
{
    err << "usage: tarnwick-cli list DIR\n"
           "       tarnwick-cli dump DIR SYMBOL|DATAFILE\n"
           "       tarnwick-cli import DIR SYMBOL NAME   (CSV rows on standard input)\n"
           "       tarnwick-cli check DIR   (lists damage; 0 when the folder is sound)\n"
           "       tarnwick-cli history SYMBOL FROM TO [--history-url URL]   (dates yyyy-mm-dd)\n"
           "       tarnwick-cli quote SYMBOL [--quote-url URL]\n"
           "       tarnwick-cli download DIR... [--current-quote] [--correct-from yyyy-mm-dd]\n"
           "                    [--history-url URL] [--quote-url URL]\n"
           "                    [--threads 1..5]\n"
           "       (history, quote and download also take --source chart|classic and --chart-url "
           "URL)\n"
           "       tarnwick-cli export-csv SRC DEST   (a MetaStock folder to CSV files)\n"
           "       tarnwick-cli import-csv SRC DEST   (a folder of CSV files to MetaStock)\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    ms::setLockWait(std::chrono::seconds(Config::StoreLockWaitSeconds()));

    // Options may stand anywhere; the rest are the command and its arguments.
    QStringList args;
    QString historyUrl, quoteUrl, correctFrom, chartUrl, source, threads;
    bool currentQuote = false;
    const QStringList all = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& a = all[i];
        if (a == u"--history-url" || a == u"--quote-url" || a == u"--correct-from" ||
            a == u"--chart-url" || a == u"--source" || a == u"--threads") {
            if (i + 1 >= all.size())
                return usage(err);
            QString& value = a == u"--history-url" ? historyUrl
                             : a == u"--quote-url" ? quoteUrl
                             : a == u"--chart-url" ? chartUrl
                             : a == u"--source"    ? source
                             : a == u"--threads"   ? threads
                                                   : correctFrom;
            value = all[++i];
            if (a == u"--source" && value != u"chart" && value != u"classic")
                return usage(err);
            if (a == u"--threads" && (value.toInt() < 1 || value.toInt() > 5))
                return usage(err);
        } else if (a == u"--current-quote") {
            currentQuote = true;
        } else if (a.startsWith(u"--")) {
            return usage(err);
        } else {
            args << a;
        }
    }
    if (args.isEmpty())
        return usage(err);
    const QString command = args.takeFirst();

    if (command == u"list" && args.size() == 1)
        return cli::list(args[0], out, err);
    if (command == u"check" && args.size() == 1)
        return cli::check(args[0], out, err);
    if (command == u"dump" && args.size() == 2)
        return cli::dump(args[0], args[1], out, err);
    if (command == u"import" && args.size() == 3) {
        QTextStream in(stdin);
        return cli::import(args[0], args[1], args[2], in, err);
    }
    if (command == u"history" && args.size() == 3) {
        const QDate from = QDate::fromString(args[1], Qt::ISODate);
        const QDate to = QDate::fromString(args[2], Qt::ISODate);
        if (!from.isValid() || !to.isValid())
            return usage(err);
        return cli::history(args[0], from, to, historyUrl, out, err, source, chartUrl);
    }
    if (command == u"download" && !args.isEmpty()) {
        cli::DownloadOptions options{args,     currentQuote, {},     historyUrl,
                                     quoteUrl, chartUrl,     source, threads.toInt()};
        if (!correctFrom.isEmpty()) {
            options.correctFrom = QDate::fromString(correctFrom, Qt::ISODate);
            if (!options.correctFrom.isValid())
                return usage(err);
        }
        return cli::download(options, out, err);
    }
    if ((command == u"export-csv" || command == u"import-csv") && args.size() == 2) {
        try {
            const int n = command == u"export-csv"
                              ? ExportFolderToCsv(args[0].trimmed(), args[1].trimmed())
                              : FolderConverter().ConvertFolder(
                                    args[0].trimmed(), args[1].trimmed(), QStringLiteral("CSV"));
            out << n << (command == u"export-csv" ? " files written\n" : " files imported\n");
            return 0;
        } catch (const ConvertError& e) {
            err << "tarnwick-cli: " << e.description() << '\n';
            return 1;
        }
    }
    if (command == u"quote" && args.size() == 1)
        return cli::quote(args[0], quoteUrl, out, err, source, chartUrl);
    return usage(err);
}
