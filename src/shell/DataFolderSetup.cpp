// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFolderSetup.h"

#include "FolderSetupDialog.h"
#include "StarterFolderDialog.h"

#include "common/Clock.h"
#include "common/DataFolders.h"
#include "common/SettingsStore.h"
#include "securities/StarterFolder.h"
#include "symboldb/DownloadFolders.h"
#include "symboldb/SymbolSeed.h"
#include "ui/ActiveDownload.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"

#include <QApplication>
#include <QLocale>

namespace {

const QString App = QStringLiteral("Tarnwick");
const QString Section = QStringLiteral("Options");
const QString DeclinedKey = QStringLiteral("DataFoldersDeclined");

// Remembers the folders for the download; false (after saying why) when the list cannot be
// changed.
bool remember(QWidget* parent, const QStringList& folders)
{
    try {
        SymbolDatabase db;
        rememberDownloadFolders(db, folders);
        return true;
    } catch (const SymbolDbError& e) {
        showMessage(parent,
                    QStringLiteral("The folders cannot be remembered for the download: ") +
                        e.description(),
                    MsgIcon::Exclamation);
        return false;
    }
}

SetupOutcome createStarter(QWidget* parent)
{
    StarterChoice choice;
    try {
        choice = chooseStarterSecurities(seedSymbols(), QLocale().territory());
    } catch (const SymbolDbError& e) {
        showMessage(parent, e.description(), MsgIcon::Exclamation);
        return {};
    }
    StarterFolderDialog prompt(choice, parent);
    if (runModal(prompt) != QDialog::Accepted || prompt.folder().isEmpty())
        return {};
    if (ActiveDownload::refuse(parent))
        return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const StarterResult made =
        buildStarterFolder(prompt.folder(), choice.securities, Clock::today());
    QApplication::restoreOverrideCursor();
    if (!made.ok()) {
        showMessage(parent, QStringLiteral("The starter folder was not made: ") + made.error,
                    MsgIcon::Exclamation);
        return {};
    }
    // Shown ticked even when it cannot be remembered: this download still works.
    remember(parent, {made.folder});
    return {{made.folder}, true};
}

SetupOutcome addFolders(QWidget* parent)
{
    const QStringList chosen = browseForFolders(
        parent, QStringLiteral("Choose MetaStock Folders, or a Folder Holding Them"));
    if (chosen.isEmpty())
        return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList found;
    for (const QString& top : chosen)
        for (const QString& f : findMetaStockFolders(top))
            if (!found.contains(f))
                found << f;
    QApplication::restoreOverrideCursor();
    if (found.isEmpty()) {
        showMessage(parent, QStringLiteral("No MetaStock folders were found in %1 or below.")
                                .arg(chosen.join(QStringLiteral(", "))));
        return {};
    }
    if (!remember(parent, found))
        return {};
    return {found, false};
}

} // namespace

bool dataFolderSetupWanted()
{
    if (SettingsStore::get(App, Section, DeclinedKey, QStringLiteral("0")) == u"1")
        return false;
    try {
        SymbolDatabase db;
        return db.readFolders().isEmpty();
    } catch (const SymbolDbError&) {
        return false;
    }
}

SetupOutcome runDataFolderSetup(QWidget* parent)
{
    FolderSetupDialog question(parent);
    runModal(question);
    switch (question.choice()) {
    case FolderSetupDialog::Choice::Starter:
        return createStarter(parent);
    case FolderSetupDialog::Choice::AddFolders:
        return addFolders(parent);
    case FolderSetupDialog::Choice::NotNow:
        SettingsStore::save(App, Section, DeclinedKey, QStringLiteral("1"));
        return {};
    case FolderSetupDialog::Choice::None:
        break;
    }
    return {};
}
