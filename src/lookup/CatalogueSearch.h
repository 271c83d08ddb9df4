// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "symboldb/CatalogueEntry.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

class SymbolCatalogue;
class SymbolDatabase;

// What the Symbol Catalogue window shows: the installation's symbol database held open, so that
// a search per keystroke does not pay for opening the encrypted file each time.
class CatalogueSearch
{
public:
    // The most rows a search gives: more than a window shows, few enough to fill it at once.
    static constexpr int Limit = 200;

    CatalogueSearch();
    ~CatalogueSearch();

    // Why the database cannot be used, "" when it can.
    QString problem() const { return m_problem; }

    // The best matches of `text`, empty for blank text; sets problem() on a failure.
    QList<CatalogueEntry> search(const QString& text);
    // Reads an exchange's directory into the catalogue; what happened, or why nothing did.
    QString importFile(const QString& path, const QDate& today);
    // "12,345 securities in the catalogue", or the problem.
    QString summary();

private:
    std::unique_ptr<SymbolDatabase> m_db;
    std::unique_ptr<SymbolCatalogue> m_catalogue;
    QString m_problem;
};
