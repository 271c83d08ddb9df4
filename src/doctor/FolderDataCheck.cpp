// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderDataCheck.h"

#include "store/MetaStockReader.h"
#include "store/StoreError.h"

#include <QSet>

FolderDataCheck FolderDataCheck::run(const QString& dir, const QStringList& symbols)
{
    FolderDataCheck out;
    ms::MetaStockReader reader;
    reader.OpenDirectory(dir.toStdString());
    // Without an index file it is no MetaStock folder: there is nothing to call clean.
    if (!reader.CurrentFolder().hasIndexFiles())
        throw ms::StoreError(dir.toStdString() +
                             ": no MetaStock files (MASTER, EMASTER or XMASTER)");
    struct Listed
    {
        QString label;
        std::string fileName;
    };
    std::vector<Listed> daily;
    while (reader.MoreSecurities() > 0) {
        reader.NextSecurity();
        if (reader.SecurityPeriodicity() != 1)
            continue;
        const QString symbol = QString::fromStdString(reader.SecuritySymbol());
        const std::string file = reader.SecurityFileName();
        // A security without a symbol is named by its data file, as the listing shows it.
        daily.push_back({symbol.isEmpty() ? QString::fromStdString(file) : symbol, file});
    }

    QSet<QString> wanted;
    for (const QString& s : symbols)
        wanted.insert(s.trimmed().toUpper());
    QSet<QString> found;
    DataDoctor doctor;
    std::vector<PriceBar> bars;
    for (const Listed& s : daily) {
        try {
            reader.OpenSecurityByFileName(s.fileName);
            bars.clear();
            bars.reserve(std::size_t(reader.RecordCount()));
            while (reader.MoreRecords() > 0) {
                reader.NextRecord();
                const ms::Record& r = reader.CurrentRecord();
                bars.push_back({r.date, r.open, r.high, r.low, r.close, r.volume});
            }
            const std::string& damage = reader.RecordsDamage();
            reader.CloseCurrentSecurity();
            if (!damage.empty())
                out.problems << QStringLiteral("%1: %2").arg(s.label,
                                                             QString::fromStdString(damage));
        } catch (const ms::StoreError& e) {
            out.problems << QStringLiteral("%1: %2").arg(s.label, QString::fromUtf8(e.what()));
            continue;
        }
        doctor.addSecurity(s.label, bars);
        if (wanted.isEmpty() || wanted.contains(s.label.toUpper())) {
            found.insert(s.label.toUpper());
            ++out.checked;
        }
    }
    for (const QString& s : symbols)
        if (!found.contains(s.trimmed().toUpper()))
            out.problems << QStringLiteral("Security %1 not found in %2").arg(s.trimmed(), dir);
    for (const Finding& f : doctor.findings())
        if (wanted.isEmpty() || wanted.contains(f.symbol.toUpper()))
            out.findings << f;
    return out;
}
