// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// A security opened or created during this run, for the main window's recent menu.
struct RecentSecurity
{
    QString name;
    QString folder;
};

// The securities of the recent menu, oldest first; nothing here outlives the run. Entry n of the
// menu (counted from 1) is at(n).
class RecentSecurities
{
public:
    // A security just created: always a new entry. Returns its menu caption ("folder/name").
    QString addCreated(const QString& name, const QString& folder);
    // A security just opened: a new entry unless one of that name is listed already. Returns the
    // caption ("&3 name", `listedName` as the folder lists it), empty when nothing was added.
    QString addOpened(const QString& name, const QString& folder, const QString& listedName);

    // Entry `index` (from 1); null when there is no such entry.
    const RecentSecurity* at(int index) const;
    int size() const { return int(m_entries.size()); }
    void clear() { m_entries.clear(); }

private:
    QList<RecentSecurity> m_entries;
};
