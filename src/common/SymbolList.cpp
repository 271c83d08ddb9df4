// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolList.h"

#include <QSet>

namespace {

// A line's fields split at `separator`; double quotes around a field are removed, and a
// separator inside them does not split.
QStringList fields(const QString& line, QChar separator)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator && !quoted) {
            out << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    out << field.trimmed();
    return out;
}

// A comment runs from `#` to the end of the line, unless the `#` is inside quotes.
QString withoutComment(const QString& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u'#' && !quoted)
            return line.left(i);
    }
    return line;
}

} // namespace

SymbolList SymbolList::read(const QString& text, QString* problem)
{
    SymbolList list;
    QSet<QString> seen;
    QChar separator;
    int symbolColumn = -1, nameColumn = -1;
    bool first = true;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = withoutComment(lines[n]).trimmed();
        if (line.isEmpty())
            continue;
        if (first) {
            first = false;
            // A header naming a Symbol column makes the list a CSV.
            for (const QChar s : {u',', u';', u'\t'}) {
                const QStringList names = fields(line, s);
                for (qsizetype i = 0; i < names.size(); ++i) {
                    if (names[i].compare(u"symbol", Qt::CaseInsensitive) == 0 && symbolColumn < 0)
                        symbolColumn = int(i);
                    else if (names[i].compare(u"name", Qt::CaseInsensitive) == 0 && nameColumn < 0)
                        nameColumn = int(i);
                }
                if (symbolColumn >= 0) {
                    separator = s;
                    break;
                }
                nameColumn = -1;
            }
            if (symbolColumn >= 0)
                continue;
        }
        QString symbol = line, name;
        if (symbolColumn >= 0) {
            const QStringList f = fields(line, separator);
            symbol = symbolColumn < f.size() ? f[symbolColumn] : QString();
            name = nameColumn >= 0 && nameColumn < f.size() ? f[nameColumn] : QString();
            if (symbol.isEmpty()) {
                if (problem)
                    *problem = QStringLiteral("line %1: no symbol in the Symbol column").arg(n + 1);
                return {};
            }
        } else if (symbol.contains(u' ') || symbol.contains(u'\t') || symbol.contains(u',') ||
                   symbol.contains(u';')) {
            // A list without a header holds one symbol a line and nothing else.
            if (problem)
                *problem = QStringLiteral("line %1: '%2' is not one symbol (a CSV needs a header "
                                          "with a Symbol column)")
                               .arg(n + 1)
                               .arg(line);
            return {};
        }
        if (seen.contains(symbol.toUpper()))
            continue;
        seen.insert(symbol.toUpper());
        list.m_entries.append({symbol, name, int(n + 1)});
    }
    if (problem)
        problem->clear();
    return list;
}

SymbolListPlan SymbolListPlan::make(const SymbolList& list,
                                    const std::function<bool(const QString&)>& inFolder,
                                    const QHash<QString, QString>& localNames,
                                    const std::function<QString(const QString&)>& onlineName)
{
    SymbolListPlan plan;
    for (const SymbolList::Entry& e : list.entries()) {
        if (inFolder(e.symbol)) {
            plan.existing << e.symbol;
            continue;
        }
        QString name = e.name;
        if (name.isEmpty())
            name = localNames.value(e.symbol.toUpper());
        if (name.isEmpty() && onlineName)
            name = onlineName(e.symbol).trimmed();
        if (name.isEmpty())
            plan.unknown << e.symbol;
        else
            plan.create.append({e.symbol, name});
    }
    return plan;
}
