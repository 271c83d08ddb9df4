// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstStart.h"

#include "common/AppPaths.h"
#include "common/SettingsStore.h"
#include "symboldb/SymbolSeed.h"

QStringList prepareInstallation()
{
    QStringList problems;
    const QString made = AppPaths::createInstallDir();
    if (!made.isEmpty()) {
        problems << made;
        return problems; // no folder to put the database in
    }
    try {
        createSymbolDatabaseIfMissing(AppPaths::symbolDatabasePath(),
                                      Config::symbolDatabasePassword());
    } catch (const SymbolDbError& e) {
        problems << e.description();
    }
    return problems;
}
