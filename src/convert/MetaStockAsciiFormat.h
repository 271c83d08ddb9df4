// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExportFormat.h"

// MetaStock ASCII, as the import reads it back:
// <TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>, one row per
// record, CR LF line ends as the CSV export's. PER is the security's periodicity (D, W, M, or I for
// intraday), TIME hhmmss (000000 for a row without a time), numbers in plain decimal notation with
// a '.' whatever the user's settings: the shortest text that reads back as the stored value, so
// volumes are whole numbers unless the folder holds a fraction. One file per security, named as the
// CSV export names it, so the import gives it back its name as well as its symbol.
class MetaStockAsciiFormat : public ExportFormat
{
public:
    QString name() const override { return QStringLiteral("metastock-ascii"); }
    QString title() const override { return QStringLiteral("MetaStock ASCII"); }
    QString fileName(const QString& name, const QString& symbol) const override;
    QByteArray header() const override;
    std::unique_ptr<Printer> printer() const override;
};
