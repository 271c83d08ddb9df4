// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "CheckCommand.h"
#include "CreateCommand.h"
#include "DownloadCommand.h"
#include "DumpCommand.h"
#include "ExportCsvCommand.h"
#include "FoldersCommand.h"
#include "HelpCommand.h"
#include "HistoryCommand.h"
#include "ImportCommand.h"
#include "ImportCsvCommand.h"
#include "ListCommand.h"
#include "QuoteCommand.h"
#include "SearchCommand.h"

namespace cli::Commands {

const QList<const Command*>& all()
{
    static const ListCommand list;
    static const DumpCommand dump;
    static const ImportCommand import;
    static const CreateCommand create;
    static const CheckCommand check;
    static const HistoryCommand history;
    static const QuoteCommand quote;
    static const SearchCommand search;
    static const DownloadCommand download;
    static const FoldersCommand folders;
    static const ExportCsvCommand exportCsv;
    static const ImportCsvCommand importCsv;
    static const HelpCommand help;
    static const QList<const Command*> commands{
        &list,   &dump,     &import,  &create,    &check,     &history, &quote,
        &search, &download, &folders, &exportCsv, &importCsv, &help};
    return commands;
}

const Command* find(const QString& name)
{
    for (const Command* c : all())
        if (c->name() == name)
            return c;
    return nullptr;
}

QString toolHelp()
{
    QString text =
        QStringLiteral(
            "Usage: %1 COMMAND [options] [arguments]\n"
            "Keeps MetaStock folders up to date from the quote services, without windows.\n\n"
            "Commands:\n")
            .arg(QLatin1String(Tool));
    for (const Command* c : all())
        text += QStringLiteral("  %1 %2\n").arg(c->name(), -11).arg(c->arguments());
    text += QStringLiteral(
                "\n'%1 COMMAND --help' tells a command's options. '%1 --version' its version.\n\n")
                .arg(QLatin1String(Tool));
    return text + DownloadCommand::exitCodes();
}

int commandIndex(const QStringList& args)
{
    QStringList valued;
    for (const Command* c : all())
        for (const QCommandLineOption& o : c->options())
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

} // namespace cli::Commands
