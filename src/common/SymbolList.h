// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A user's list of symbols to create: one symbol a line, or a CSV whose header names a Symbol
// column (separated by commas, semicolons or tabs; a Name column, when there is one, gives the
// names). `#` starts a comment; blank lines are skipped. A symbol listed twice counts once.
class SymbolList
{
public:
    struct Entry
    {
        QString symbol;
        QString name; // "" when the list gives none
        int line = 0; // where it was listed (1-based)
    };

    // Reads a list; `problem` says why it cannot be read (with its line number), and then the
    // list is empty.
    static SymbolList read(const QString& text, QString* problem = nullptr);

    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    QList<Entry> m_entries;
};

// What creating a list in a folder comes to: the symbols already there are skipped, the others
// are created under the name the list, the local symbol data or the online search gives, and
// those nobody knows are named and not created.
struct SymbolListPlan
{
    struct Create
    {
        QString symbol;
        QString name;
    };
    QList<Create> create;
    QStringList existing; // already in the folder
    QStringList unknown;  // no name anywhere: not created

    // `inFolder` says whether a symbol is in the folder already; `localNames` maps upper-case
    // symbols to names; `onlineName` is asked (once each) for the symbols still without one and
    // returns "" when it has none.
    static SymbolListPlan make(const SymbolList& list,
                               const std::function<bool(const QString&)>& inFolder,
                               const QHash<QString, QString>& localNames,
                               const std::function<QString(const QString&)>& onlineName);
};
