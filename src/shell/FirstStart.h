// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// Makes the installation folder on the first start and creates symbols.mdb from the seed symbol
// list when it is missing (also after a user removed it). The help and the tips are read where
// the program is installed; nothing is copied.
// Returns what could not be done; an empty list means everything is in place.
QStringList prepareInstallation();
