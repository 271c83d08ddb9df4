// SPDX-License-Identifier: GPL-3.0-or-later
#include "CatalogueSearch.h"

#include "symboldb/SymbolCatalogue.h"
#include "symboldb/SymbolDatabase.h"

#include <QLocale>

CatalogueSearch::CatalogueSearch()
{
    try {
        m_db = std::make_unique<SymbolDatabase>();
        m_catalogue = std::make_unique<SymbolCatalogue>(*m_db);
    } catch (const SymbolDbError& e) {
        m_problem = e.description();
    }
}

CatalogueSearch::~CatalogueSearch() = default;

QList<CatalogueEntry> CatalogueSearch::search(const QString& text)
{
    if (!m_catalogue)
        return {};
    try {
        return m_catalogue->search(text, Limit);
    } catch (const SymbolDbError& e) {
        m_problem = e.description();
        return {};
    }
}

QString CatalogueSearch::importFile(const QString& path, const QDate& today)
{
    if (!m_catalogue)
        return m_problem;
    try {
        const CatalogueImport r = m_catalogue->importFile(path, {}, today);
        return QStringLiteral("%1: %2 added, %3 kept, %4 delisted, %5 skipped")
            .arg(r.origin)
            .arg(r.added)
            .arg(r.kept)
            .arg(r.delisted)
            .arg(r.skipped);
    } catch (const SymbolDbError& e) {
        return e.description();
    }
}

QString CatalogueSearch::summary()
{
    if (!m_catalogue)
        return m_problem;
    try {
        const int n = m_catalogue->count();
        return QStringLiteral("%1 %2 in the catalogue")
            .arg(QLocale().toString(n),
                 n == 1 ? QStringLiteral("security") : QStringLiteral("securities"));
    } catch (const SymbolDbError& e) {
        return e.description();
    }
}
