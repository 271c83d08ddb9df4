#pragma once

#include <QStringList>

// Fills the installation folder on the first start (and after a user removed a file): the
// shipped files that are missing, and symbols.mdb built from the seed symbol list.
// Returns what could not be done; an empty list means everything is in place.
QStringList PrepareInstallation();

// Reads the weekend-quotes flag (settings.s1) into the shared values. A missing or unreadable
// database leaves the flag off; the program starts normally either way.
void LoadWeekendQuotesSetting();
