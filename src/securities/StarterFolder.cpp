// SPDX-License-Identifier: GPL-3.0-or-later
#include "StarterFolder.h"

#include "CreateSecurity.h"

#include "common/DataFolders.h"
#include "store/FolderIndex.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

struct Market
{
    QLocale::Territory territory;
    const char* name;
    const char* index;
    std::array<const char*, 4> shares;
};

// The main market of each territory the seed list covers; New York first, the fallback.
const Market Markets[] = {
    {QLocale::UnitedStates, "New York", "^GSPC", {"AAPL", "MSFT", "JPM", "KO"}},
    {QLocale::India, "NSE", "^NSEI", {"RELIANCE.NS", "TCS.NS", "HDFCBANK.NS", "INFY.NS"}},
    {QLocale::UnitedKingdom, "London", "^FTSE", {"HSBA.L", "SHEL.L", "AZN.L", "ULVR.L"}},
    {QLocale::Germany, "Xetra", "^GDAXI", {"SAP.DE", "SIE.DE", "ALV.DE", "DTE.DE"}},
    {QLocale::France, "Paris", "^FCHI", {"TTE.PA", "MC.PA", "OR.PA", "SAN.PA"}},
    {QLocale::Australia, "ASX", "^AXJO", {"BHP.AX", "CBA.AX", "CSL.AX", "NAB.AX"}},
    {QLocale::Canada, "Toronto", "^GSPTSE", {"RY.TO", "TD.TO", "BNS.TO", "ENB.TO"}},
    {QLocale::Japan, "Tokyo", "^N225", {"7203.T", "6758.T", "9984.T", "8306.T"}},
    {QLocale::HongKong, "Hong Kong", "^HSI", {"0700.HK", "0005.HK", "1299.HK", "0941.HK"}},
    {QLocale::Switzerland, "Zurich", "^SSMI", {"NESN.SW", "NOVN.SW", "ROG.SW", "UBSG.SW"}},
};

// Territories whose main market is a neighbour's.
const std::pair<QLocale::Territory, QLocale::Territory> Neighbours[] = {
    {QLocale::Austria, QLocale::Germany},
    {QLocale::Liechtenstein, QLocale::Switzerland},
};

const SymbolRow* find(const QList<SymbolRow>& seed, const char* symbol)
{
    for (const SymbolRow& row : seed)
        if (row.symbol == QLatin1String(symbol))
            return &row;
    return nullptr;
}

StarterChoice choose(const QList<SymbolRow>& seed, const Market& market)
{
    StarterChoice choice{QString::fromLatin1(market.name), {}};
    for (const char* symbol : market.shares)
        if (const SymbolRow* row = find(seed, symbol))
            choice.securities << *row;
    if (choice.securities.isEmpty())
        return choice; // an index alone makes no starter folder
    if (const SymbolRow* index = find(seed, market.index))
        choice.securities.prepend(*index);
    return choice;
}

} // namespace

StarterChoice chooseStarterSecurities(const QList<SymbolRow>& seed, QLocale::Territory territory)
{
    for (const auto& [neighbour, market] : Neighbours)
        if (territory == neighbour)
            territory = market;
    for (const Market& market : Markets) {
        if (market.territory != territory)
            continue;
        const StarterChoice choice = choose(seed, market);
        if (!choice.securities.isEmpty())
            return choice;
    }
    return choose(seed, Markets[0]);
}

QString defaultStarterLocation()
{
    return QDir::home().filePath(QStringLiteral("MetaStock"));
}

QString defaultStarterName()
{
    return QStringLiteral("Tarnwick Starter");
}

StarterResult buildStarterFolder(const QString& path, const QList<SymbolRow>& securities,
                                 const QDate& today)
{
    StarterResult result;
    const QString folder = QDir::cleanPath(path.trimmed());
    result.folder = canonicalFolder(folder);
    if (path.trimmed().isEmpty()) {
        result.error = QStringLiteral("No folder was given.");
        return result;
    }
    if (securities.isEmpty()) {
        result.error = QStringLiteral("The symbol list holds none of the starter securities.");
        return result;
    }
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        result.error = folder + QStringLiteral(" is a file, not a folder.");
        return result;
    }
    // The user's own files are never mixed with a new MetaStock folder.
    if (info.isDir() && !isMetaStockFolder(folder) &&
        !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        result.error = folder + QStringLiteral(" holds other files and no MetaStock data: "
                                               "choose a new or an empty folder.");
        return result;
    }
    const QDate first = today.addYears(-10);
    try {
        // A damaged folder is no place to start from: its damage is said, nothing is added.
        if (info.isDir() && isMetaStockFolder(folder)) {
            const std::vector<std::string> damage = ms::checkFolder(folder.toStdString());
            if (!damage.empty()) {
                result.error =
                    folder + QStringLiteral(" is damaged: ") +
                    QString::fromStdString(damage.front()) +
                    (damage.size() > 1 ? QStringLiteral(" (and %1 more)").arg(damage.size() - 1)
                                       : QString()) +
                    QStringLiteral("; choose another folder or repair this one.");
                return result;
            }
        }
        ms::MetaStockWriter writer;
        writer.CreateFolder(folder.toStdString());
        writer.OpenFolder(folder.toStdString());
        for (const SymbolRow& s : securities) {
            if (writer.SecurityExists(s.symbol.toStdString())) {
                result.present << s;
                continue;
            }
            createEmptySecurity(writer, s.symbol, s.security, 1, first);
            result.created << s;
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        result.error = QString::fromStdString(e.what());
    }
    result.folder = canonicalFolder(folder);
    return result;
}
