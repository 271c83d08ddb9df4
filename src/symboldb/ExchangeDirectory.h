// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CatalogueEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An exchange's directory of listed securities as read from its file: NASDAQ Trader's
// nasdaqlisted.txt and otherlisted.txt, the ASX listed-companies CSV, Xetra's
// all-tradable-instruments CSV and Euronext's stock list.
struct ExchangeDirectory
{
    QString origin;                // the directory's name, also each entry's origin
    QString exchange;              // the exchange named for every entry, empty when not named
    QList<CatalogueEntry> entries; // in file order, symbols in the chart service's form
    int skipped = 0;               // rows left out: test issues, rows without a symbol or market
};

// Reads `content` (the file `fileName`, for messages), recognised by its header. `exchange`, when
// not empty, names the exchange of every entry. Throws SymbolDbError "FILE line N: why" when the
// file is none of the directories or is malformed, so that nothing of it is used.
ExchangeDirectory readExchangeDirectory(const QString& fileName, const QByteArray& content,
                                        const QString& exchange = {});

// The chart service's form of a symbol in the US exchanges' own notation (the ACT or CQS form of
// otherlisted.txt, or NASDAQ's): a share class BRK.B or BRK=B is BRK-B, a preferred ABR$D, ABRpD
// or ABR-D is ABR-PD, a unit ACP.U is ACP-UN, a warrant ACP.WS is ACP-WT.
QString chartSymbolOfUsListing(const QString& listed);
