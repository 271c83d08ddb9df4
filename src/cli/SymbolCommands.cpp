// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolCommands.h"

#include "TerminalDownload.h"

#include "download/ListCreation.h"

namespace cli {

namespace {

void printNotes(const QStringList& notes, QTextStream& err)
{
    for (const QString& n : notes)
        err << "tarnwick-cli: note: " << n << '\n';
}

// The local matches of `text`, best first, their notes said.
QList<SymbolMatch> localMatches(const QString& text, QTextStream& err)
{
    QStringList notes;
    const QList<SymbolMatch> local = ListCreation::localMatches(text, &notes);
    printNotes(notes, err);
    return local;
}

} // namespace

int search(const QString& text, bool online, QTextStream& out, QTextStream& err)
{
    const QList<SymbolMatch> local = localMatches(text, err);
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
    const ListCreation::Result r = ListCreation::create(dir, listText, firstDate, online);
    printNotes(r.notes, err);
    if (!r.listProblem.isEmpty()) {
        err << "tarnwick-cli: the list cannot be read, nothing was created: " << r.listProblem
            << '\n';
        return ExitOther;
    }
    if (!r.done()) {
        err << "tarnwick-cli: " << r.error << ", nothing was created\n";
        return ExitOther;
    }
    const SymbolListPlan& plan = r.plan;
    for (const SymbolListPlan::Create& c : plan.create)
        out << c.symbol << "\tcreated\t" << c.name << '\n';
    for (const QString& s : plan.existing)
        out << s << "\talready in the folder\n";
    for (const QString& s : plan.unknown)
        out << s << "\tnot found\n";
    out << plan.create.size() << " created, " << plan.existing.size() << " already in the folder, "
        << plan.unknown.size() << " not found\n";
    if (!plan.unknown.isEmpty()) {
        err << "tarnwick-cli: not found, not created: " << plan.unknown.join(QStringLiteral(", "))
            << '\n';
        return ExitSomeFailed;
    }
    return ExitOk;
}

} // namespace cli
