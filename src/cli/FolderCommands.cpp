// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderCommands.h"

#include "CatalogueCommands.h"
#include "TerminalDownload.h"

#include "common/AppPaths.h"
#include "symboldb/DownloadFolders.h"

#include <QFileInfo>

#include <algorithm>

namespace cli {

namespace {

const char* const AddHint = "add one with 'tarnwick-cli folders add DIR'";

bool databaseExists()
{
    return QFileInfo::exists(AppPaths::symbolDatabasePath());
}

int report(const QList<FolderChange>& changes, QTextStream& out, QTextStream& err)
{
    for (const FolderChange& c : changes) {
        if (c.ok())
            out << c.text() << '\n';
        else
            err << "tarnwick-cli: " << c.text() << '\n';
    }
    return std::all_of(changes.begin(), changes.end(), [](const FolderChange& c) { return c.ok(); })
               ? 0
               : 1;
}

} // namespace

int listFolders(QTextStream& out, QTextStream& err)
{
    QStringList folders;
    try {
        if (databaseExists())
            folders = SymbolDatabase().readFolders();
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli: " << e.description() << '\n';
        return 1;
    }
    for (const QString& f : folders)
        out << f << '\n';
    if (folders.isEmpty())
        err << "tarnwick-cli: no folders remembered; " << AddHint << '\n';
    return 0;
}

int addFolders(const QStringList& folders, QTextStream& out, QTextStream& err)
{
    try {
        if (!makeSymbolDatabaseIfMissing(err))
            return 1;
        SymbolDatabase db;
        return report(rememberDownloadFolders(db, folders), out, err);
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli: " << e.description() << '\n';
        return 1;
    }
}

int removeFolders(const QStringList& folders, QTextStream& out, QTextStream& err)
{
    try {
        if (!databaseExists()) {
            QList<FolderChange> none;
            for (const QString& f : folders)
                none << FolderChange{f.trimmed(), FolderChange::NotListed};
            return report(none, out, err);
        }
        SymbolDatabase db;
        return report(forgetDownloadFolders(db, folders), out, err);
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli: " << e.description() << '\n';
        return 1;
    }
}

int rememberedFolders(QStringList& folders, QTextStream& err)
{
    try {
        if (databaseExists())
            folders = SymbolDatabase().readFolders();
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli download: cannot read the remembered folders: " << e.description()
            << '\n';
        return ExitOther;
    }
    folders.removeAll(QString());
    if (folders.isEmpty()) {
        err << "tarnwick-cli download: no folder given and none remembered; " << AddHint
            << " (or in the Downloader window), or name it: tarnwick-cli download DIR\n";
        return ExitFolderProblem;
    }
    return ExitOk;
}

} // namespace cli
