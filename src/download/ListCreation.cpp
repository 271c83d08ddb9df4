// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListCreation.h"

#include "common/AppPaths.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "symboldb/SymbolCatalogue.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"

#include <QFileInfo>

namespace ListCreation {

QList<SymbolMatch> localSymbols(QStringList* notes)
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
        if (notes)
            *notes << QStringLiteral("the symbol database cannot be read: ") + e.description();
    }
    return out;
}

QList<SymbolMatch> localMatches(const QString& text, QStringList* notes)
{
    if (!QFileInfo::exists(AppPaths::symbolDatabasePath()))
        return SymbolSearch::filterLocal(localSymbols(notes), text);
    QList<SymbolMatch> out;
    try {
        SymbolDatabase db;
        for (const CatalogueEntry& e : SymbolCatalogue(db).search(text, 500))
            out.append({e.symbol, e.name, e.exchange, e.type, SymbolSearch::Local});
    } catch (const SymbolDbError& e) {
        if (notes)
            *notes << QStringLiteral("the symbol database cannot be read: ") + e.description();
    }
    return out;
}

namespace {

// `names` with the catalogue's names of the listed symbols it lacks.
QHash<QString, QString> withCatalogueNames(const SymbolList& list, QHash<QString, QString> names,
                                           QStringList& notes)
{
    if (!QFileInfo::exists(AppPaths::symbolDatabasePath()))
        return names;
    try {
        SymbolDatabase db;
        SymbolCatalogue catalogue(db);
        for (const SymbolList::Entry& e : list.entries()) {
            const QString key = e.symbol.toUpper();
            if (names.contains(key))
                continue;
            if (const std::optional<CatalogueEntry> found = catalogue.find(e.symbol))
                names.insert(key, found->name);
        }
    } catch (const SymbolDbError& e) {
        notes << QStringLiteral("the symbol catalogue cannot be read: ") + e.description();
    }
    return names;
}

} // namespace

Result create(const QString& dir, const QString& listText, qint32 firstDate, bool online)
{
    Result result;
    const SymbolList list = SymbolList::read(listText, &result.listProblem);
    if (!result.listProblem.isEmpty())
        return result;
    // The symbol list's names first (upper-case symbol -> name), then the catalogue's.
    QHash<QString, QString> local;
    for (const SymbolMatch& m : localSymbols(&result.notes))
        if (!local.contains(m.symbol.toUpper()))
            local.insert(m.symbol.toUpper(), m.name);
    const QHash<QString, QString> names = withCatalogueNames(list, local, result.notes);
    ms::MetaStockWriter writer;
    try {
        writer.CreateFolder(dir.toStdString());
        QHash<QString, bool> inFolder;
        writer.OpenFolder(dir.toStdString());
        for (const SymbolList::Entry& e : list.entries())
            inFolder.insert(e.symbol, writer.SecurityExists(e.symbol.toStdString()));
        writer.CloseFolder();
        result.plan = SymbolListPlan::make(
            list, [&](const QString& s) { return inFolder.value(s); }, names,
            [&](const QString& symbol) -> QString {
                if (!online)
                    return {};
                const SymbolSearch::Result r =
                    SymbolSearch::search(SymbolSearch::requestFromSettings(symbol, {}, true));
                for (const QString& n : r.notes)
                    if (!result.notes.contains(n))
                        result.notes << n;
                return SymbolSearch::nameOf(r.matches, symbol);
            });
        std::vector<ms::NewSecurity> securities;
        for (const SymbolListPlan::Create& c : result.plan.create)
            securities.push_back({c.symbol.toStdString(), c.name.toStdString(), 1, firstDate});
        writer.OpenFolder(dir.toStdString());
        writer.CreateSecurities(securities);
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        result.error = QString::fromStdString(e.what());
        result.plan.create.clear();
    }
    return result;
}

} // namespace ListCreation
