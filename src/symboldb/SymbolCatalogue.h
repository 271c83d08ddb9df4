// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CatalogueEntry.h"
#include "ExchangeDirectory.h"

#include <QList>
#include <QString>

#include <optional>

class SymbolDatabase;

// What reading a directory into the catalogue did.
struct CatalogueImport
{
    QString origin;
    int added = 0;    // securities the catalogue did not have from that directory
    int kept = 0;     // securities it had, their details refreshed (a delisted one listed again)
    int delisted = 0; // securities the directory listed before and lists no more
    int skipped = 0;  // rows of the file left out (test issues, rows without a symbol)
};

// The symbol catalogue: the securities of the exchanges' directories (table `catalogue`, with
// the words of their names in `catalogue_words`), searched together with the symbol list
// (table `symbols`). Opening it brings an older database's tables up to date in one
// transaction; the symbol list is never changed. Every failure throws SymbolDbError.
class SymbolCatalogue
{
public:
    explicit SymbolCatalogue(SymbolDatabase& db);

    // Reads the directory file at `path` (readExchangeDirectory) and imports it. Nothing changes
    // when the file cannot be read or is malformed.
    CatalogueImport importFile(const QString& path, const QString& exchange, const QDate& today);
    // Replaces what the same directory (and, when it names one, the same exchange) listed before,
    // in one transaction: a security no longer listed stays, marked delisted on `today`.
    CatalogueImport importDirectory(const ExchangeDirectory& directory, const QDate& today);

    // The catalogue's securities (not the symbol list), of one exchange when `exchange` is not
    // empty (any case), by exchange and symbol.
    QList<CatalogueEntry> list(const QString& exchange = {});
    // How many securities the catalogue holds, delisted ones among them.
    int count();

    // At most `limit` securities of the catalogue and the symbol list matching `text`, best
    // first: the exact symbol or ISIN, then symbols starting with the text, then names with a
    // word starting with each word of the text. One row per symbol, the catalogue's first.
    QList<CatalogueEntry> search(const QString& text, int limit);

    // The security with exactly this symbol (any case): a listed catalogue entry before a delisted
    // one, then the symbol list's.
    std::optional<CatalogueEntry> find(const QString& symbol);

    // The words a name is found by: letters and digits, case and accents folded.
    static QStringList wordsOf(const QString& text);

private:
    void migrate();
    QList<CatalogueEntry> symbolList();

    SymbolDatabase& m_db;
};
