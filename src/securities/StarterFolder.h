// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "symboldb/SymbolDatabase.h"

#include <QDate>
#include <QLocale>

// A first MetaStock folder for a new user: an index and four large shares of their market.

// The starter securities for a user in `territory`: its main market's index and shares as far as
// the seed list holds them, else (no market known for the territory, or none of its shares in
// the list) New York's. Empty when the list holds neither.
struct StarterChoice
{
    QString market; // "New York", "NSE", ...
    QList<SymbolRow> securities;
};
StarterChoice chooseStarterSecurities(const QList<SymbolRow>& seed, QLocale::Territory territory);

// Where the starter folder goes unless the user says otherwise: ~/MetaStock/Tarnwick Starter.
QString defaultStarterLocation();
QString defaultStarterName();

struct StarterResult
{
    QString folder;           // absolute, as remembered for the download
    QList<SymbolRow> created; // made now, daily, empty, first date ten years back
    QList<SymbolRow> present; // already in the folder: left as they were
    QString error;            // why the folder is not (completely) made; empty when it is
    bool ok() const { return error.isEmpty(); }
};

// Makes the folder at `path` (and its parents) and creates the securities missing from it, each
// daily and without records, with the first date ten years before `today`. An existing MetaStock
// folder is used as it is: nothing in it is overwritten. A file at `path`, a folder that holds
// other files but no MetaStock folder, or a damaged MetaStock folder, is refused.
StarterResult buildStarterFolder(const QString& path, const QList<SymbolRow>& securities,
                                 const QDate& today);
