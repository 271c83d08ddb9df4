// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstStart.h"

#include <algorithm>

#include "common/AppPaths.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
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

void loadWeekendQuotesSetting()
{
    try {
        SymbolDatabase db;
        const DownloadSettings settings = db.readSettings();
        shared().DownloadWeekendQuotes = settings.s1;
        shared().DownloadThreads = std::clamp<qint32>(settings.s2, 1, 5);
    } catch (const SymbolDbError&) {
        // Start-up goes on with the weekend download off.
    }
}
