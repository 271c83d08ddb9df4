// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolCommands.h"

#include "TerminalDownload.h"

#include "common/SymbolList.h"
#include "quotes/SymbolSearch.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"

#include "common/AppPaths.h"

#include <QFileInfo>

#include <QHash>

namespace cli {

namespace {

// The symbol database's securities as matches, or the bundled list a new database starts from
// when there is none yet; a database that cannot be read is a note.
QList<SymbolMatch> localSymbols(QTextStream& err)
{
    QList<SymbolMatch> out;
    try {
        const QList<SymbolRow> rows = QFileInfo::exists(AppPaths::symbolDatabasePath())
                                          ? SymbolDatabase().allSymbolsByExchange()
                                          : seedSymbols();
        for (const SymbolRow& r : rows)
            out.append({r.symbol.trimmed(),
                        r.security.trimmed(),
                        r.exchange.trimmed(),
                        {},
                        SymbolSearch::Local});
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli: note: the symbol database cannot be read: " << e.description()
            << '\n';
    }
    return out;
}

void printNotes(const QStringList& notes, QTextStream& err)
{
    for (const QString& n : notes)
        err << "tarnwick-cli: note: " << n << '\n';
}

} // namespace

int search(const QString& text, bool online, QTextStream& out, QTextStream& err)
{
    const QList<SymbolMatch> local = SymbolSearch::filterLocal(localSymbols(err), text);
    const SymbolSearch::Result result =
        SymbolSearch::search(SymbolSearch::requestFromSettings(text, local, online));
    if (!online)
        err << "tarnwick-cli: note: offline, the local symbol data only\n";
    printNotes(result.notes, err);
    for (const SymbolMatch& m : result.matches)
        out << m.symbol << '\t' << m.name << '\t' << m.exchange << '\t' << m.type << '\t'
            << m.origin << '\n';
    return result.matches.isEmpty() ? ExitOther : ExitOk;
}

int createFromList(const QString& dir, const QString& listText, qint32 firstDate, bool online,
                   QTextStream& out, QTextStream& err)
{
    QString problem;
    const SymbolList list = SymbolList::read(listText, &problem);
    if (!problem.isEmpty()) {
        err << "tarnwick-cli: the list cannot be read, nothing was created: " << problem << '\n';
        return ExitOther;
    }
    QHash<QString, QString> localNames;
    for (const SymbolMatch& m : localSymbols(err))
        if (!localNames.contains(m.symbol.toUpper()))
            localNames.insert(m.symbol.toUpper(), m.name);
    ms::MetaStockWriter writer;
    try {
        writer.CreateFolder(dir.toStdString());
        // The folder is held only while it is read and written, never while a service is asked.
        QHash<QString, bool> inFolder;
        writer.OpenFolder(dir.toStdString());
        for (const SymbolList::Entry& e : list.entries())
            inFolder.insert(e.symbol, writer.SecurityExists(e.symbol.toStdString()));
        writer.CloseFolder();
        QStringList notes;
        const SymbolListPlan plan = SymbolListPlan::make(
            list, [&](const QString& s) { return inFolder.value(s); }, localNames,
            [&](const QString& symbol) -> QString {
                if (!online)
                    return {};
                const SymbolSearch::Result r =
                    SymbolSearch::search(SymbolSearch::requestFromSettings(symbol, {}, true));
                for (const QString& n : r.notes)
                    if (!notes.contains(n))
                        notes << n;
                return SymbolSearch::nameOf(r.matches, symbol);
            });
        printNotes(notes, err);
        std::vector<ms::NewSecurity> create;
        for (const SymbolListPlan::Create& c : plan.create)
            create.push_back({c.symbol.toStdString(), c.name.toStdString(), 1, firstDate});
        writer.OpenFolder(dir.toStdString());
        writer.CreateSecurities(create);
        writer.CloseFolder();
        for (const SymbolListPlan::Create& c : plan.create)
            out << c.symbol << "\tcreated\t" << c.name << '\n';
        for (const QString& s : plan.existing)
            out << s << "\talready in the folder\n";
        for (const QString& s : plan.unknown)
            out << s << "\tnot found\n";
        out << plan.create.size() << " created, " << plan.existing.size()
            << " already in the folder, " << plan.unknown.size() << " not found\n";
        if (!plan.unknown.isEmpty()) {
            err << "tarnwick-cli: not found, not created: "
                << plan.unknown.join(QStringLiteral(", ")) << '\n';
            return ExitSomeFailed;
        }
    } catch (const ms::StoreError& e) {
        err << "tarnwick-cli: " << e.what() << ", nothing was created\n";
        return ExitOther;
    }
    return ExitOk;
}

} // namespace cli
