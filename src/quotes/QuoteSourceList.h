// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartSource.h"
#include "ClassicSource.h"
#include "MassiveSource.h"
#include "TiingoSource.h"

// The registry: every quote source, in the order the settings window lists them. A new source is
// its own class and one entry here.
template <class... Source> struct QuoteSourceTypes
{
};
using RegisteredQuoteSources =
    QuoteSourceTypes<ChartSource, TiingoSource, MassiveSource, ClassicSource>;
