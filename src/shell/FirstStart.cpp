#include "FirstStart.h"

#include "common/AppPaths.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "symboldb/SymbolSeed.h"

QStringList PrepareInstallation()
{
    QStringList problems;
    const QString copied = AppPaths::InstallMissingFiles();
    if (!copied.isEmpty()) {
        problems << copied;
        return problems; // no folder to put the database in
    }
    try {
        CreateSymbolDatabaseIfMissing(AppPaths::SymbolDatabasePath(),
                                      Config::SymbolDatabasePassword());
    } catch (const SymbolDbError& e) {
        problems << e.description();
    }
    return problems;
}

void LoadWeekendQuotesSetting()
{
    try {
        SymbolDatabase db;
        Shared().DownloadWeekendQuotes = db.ReadSettings().s1;
    } catch (const SymbolDbError&) {
        // Start-up goes on with the weekend download off.
    }
}
