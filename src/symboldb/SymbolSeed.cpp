// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolSeed.h"

#include "CsvLine.h"

#include <QFile>
#include <QFileInfo>

QList<SymbolRow> parseSymbolCsv(const QString& text)
{
    QList<SymbolRow> rows;
    const QStringList lines = text.split(u'\n');
    QStringList fields;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!splitCsvLine(line, u',', fields) || fields.size() != 3)
            throw SymbolDbError(QStringLiteral("symbols.csv line %1: expected three fields "
                                               "(security, symbol, exchange)")
                                    .arg(n + 1));
        if (rows.isEmpty() && n == 0 && fields[0].trimmed() == u"security")
            continue; // header
        rows.append({fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed()});
    }
    return rows;
}

QList<SymbolRow> seedSymbols()
{
    QFile seed(QStringLiteral(":/seed/symbols.csv"));
    if (!seed.open(QIODevice::ReadOnly))
        throw SymbolDbError(QStringLiteral("The seed symbol list is missing from this build."));
    return parseSymbolCsv(QString::fromUtf8(seed.readAll()));
}

bool createSymbolDatabaseIfMissing(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path))
        return false;
    SymbolDatabase::create(path, password, seedSymbols());
    return true;
}
