// SPDX-License-Identifier: GPL-3.0-or-later
#include "CatalogueCommands.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "symboldb/SymbolCatalogue.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"

#include <QFileInfo>

namespace cli {

bool makeSymbolDatabaseIfMissing(QTextStream& err)
{
    if (QFileInfo::exists(AppPaths::symbolDatabasePath()))
        return true;
    const QString problem = AppPaths::createInstallDir();
    if (!problem.isEmpty()) {
        err << "tarnwick-cli: " << problem << '\n';
        return false;
    }
    createSymbolDatabaseIfMissing(AppPaths::symbolDatabasePath(), Config::symbolDatabasePassword());
    return true;
}

int importSymbols(const QString& file, const QString& exchange, QTextStream& out, QTextStream& err)
{
    try {
        if (!makeSymbolDatabaseIfMissing(err))
            return 1;
        SymbolDatabase db;
        SymbolCatalogue catalogue(db);
        const CatalogueImport r = catalogue.importFile(file, exchange, Clock::today());
        out << QStringLiteral("%1: %2 added, %3 kept, %4 delisted, %5 skipped\n")
                   .arg(r.origin)
                   .arg(r.added)
                   .arg(r.kept)
                   .arg(r.delisted)
                   .arg(r.skipped);
        return 0;
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli: " << e.description() << '\n';
        return 1;
    }
}

int listSymbols(const QString& exchange, QTextStream& out, QTextStream& err)
{
    try {
        QList<CatalogueEntry> rows;
        if (QFileInfo::exists(AppPaths::symbolDatabasePath())) {
            SymbolDatabase db;
            rows = SymbolCatalogue(db).list(exchange);
        }
        for (const CatalogueEntry& e : rows)
            out << QStringList{e.symbol,   e.name,
                               e.exchange, e.market,
                               e.type,     e.currency,
                               e.isin,     e.listedAs,
                               e.origin,   e.delisted.toString(Qt::ISODate)}
                       .join(u'\t')
                << '\n';
        if (rows.isEmpty())
            err << "tarnwick-cli: the catalogue has no securities"
                << (exchange.isEmpty() ? QString() : QStringLiteral(" of ") + exchange)
                << "; read a directory with 'tarnwick-cli symbols import FILE'\n";
        return 0;
    } catch (const SymbolDbError& e) {
        err << "tarnwick-cli: " << e.description() << '\n';
        return 1;
    }
}

} // namespace cli
