// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli: the store and the quote services from a terminal, without windows.
#include "Commands.h"

#include "common/SettingsStore.h"
#include "store/FolderLock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>
#include <QTextStream>

#include <chrono>

namespace {

using cli::Command;
using cli::Tool;
using cli::usageError;

int run(QTextStream& out, QTextStream& err)
{
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(u"--version")) {
        out << Tool << ' ' << TARNWICK_VERSION << '\n';
        return 0;
    }
    // The manual page's list of commands, one a line; not in the help.
    if (args == QStringList{QStringLiteral("--commands-for-man")}) {
        for (const Command* c : cli::Commands::all())
            out << c->name() << '\n';
        return 0;
    }
    const int at = cli::Commands::commandIndex(args);
    if (at < 0) {
        if (args.contains(u"--help") || args.contains(u"-h") || args.contains(u"-?")) {
            out << cli::Commands::toolHelp();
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
    const Command* command = cli::Commands::find(name);
    if (!command)
        return usageError(err, {}, QStringLiteral("unknown command '%1'").arg(name));
    // Only writers wait for a folder's lock; the reading commands start without the settings.
    if (!command->has(Command::ReadOnly))
        ms::setLockWait(std::chrono::seconds(Config::storeLockWaitSeconds()));

    QCommandLineParser parser;
    command->setUp(parser);
    if (!parser.parse(QStringList{QLatin1String(Tool)} + args))
        return usageError(err, name, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out << command->helpText();
        return 0;
    }
    cli::CommandLine line{parser, parser.positionalArguments(), {}};
    if (command->has(Command::HelpOnly))
        return command->run(line, out, err);
    const QStringList& pos = line.arguments;
    if (pos.size() < command->leastArguments())
        return usageError(err, name, QStringLiteral("expects %1").arg(command->arguments()));
    if (command->mostArguments() >= 0 && pos.size() > command->mostArguments())
        return usageError(
            err, name,
            QStringLiteral("too many arguments ('%1'); expects %2")
                .arg(pos.mid(command->mostArguments()).join(u' '), command->arguments()));
    // Said on standard error and in a download's log: the file can hold the database password.
    line.settingsNote = SettingsStore::makePrivate();
    if (!line.settingsNote.isEmpty())
        err << Tool << ": " << line.settingsNote << '\n';
    return command->run(line, out, err);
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
