// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecentSecurities.h"

#include <QDir>

#include <algorithm>

QString RecentSecurities::addCreated(const QString& name, const QString& folder)
{
    m_entries.append({name, folder});
    return folder + QDir::separator() + name;
}

QString RecentSecurities::addOpened(const QString& name, const QString& folder,
                                    const QString& listedName)
{
    // One entry per name, so the menu never lists a security twice.
    if (std::any_of(m_entries.begin(), m_entries.end(),
                    [&](const RecentSecurity& r) { return r.name == name; }))
        return {};
    m_entries.append({name, folder});
    return QStringLiteral("&%1 %2").arg(m_entries.size()).arg(listedName);
}

const RecentSecurity* RecentSecurities::at(int index) const
{
    if (index < 1 || index > m_entries.size())
        return nullptr;
    return &m_entries[index - 1];
}
