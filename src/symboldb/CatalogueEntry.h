// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// One security of the symbol catalogue: what an exchange's directory says of it, or an entry of
// the symbol list (table `symbols`), whose origin is SymbolListOrigin.
struct CatalogueEntry
{
    QString symbol;   // the chart service's form: BRK-B, BHP.AX, SAP.DE
    QString listedAs; // the directory's own form: BRK.B, BHP, SAP
    QString name;
    QString exchange; // NASDAQ, NYSE, ASX, Xetra, Euronext
    QString market;   // the market place within it: Global Select Market, Euronext Paris
    QString type;     // stock, ETF, fund or index
    QString currency; // USD, EUR; empty when the directory does not say
    QString isin;     // empty when the directory does not say
    QString origin;   // which directory: nasdaqlisted.txt, Xetra, ...
    QDate imported;   // when that directory was last read
    QDate delisted;   // null while the directory lists it

    bool operator==(const CatalogueEntry&) const = default;
};

// The origin of the entries that come from table `symbols` (the bundled list and the user's own).
inline constexpr char16_t SymbolListOrigin[] = u"symbol list";
