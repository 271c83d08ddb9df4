// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class ProgressWindow;
namespace ms {
class MetaStockReader;
}

// The start of a long read that the datasheet and the chart share: the progress window shown,
// the security opened (folder and symbol trimmed), the bar ranged over its records and the two
// texts set. Returns the record count; store errors pass to the caller.
int startSecurityRead(ProgressWindow& progress, ms::MetaStockReader& reader, const QString& folder,
                      const QString& symbol);
