// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadSelection.h"

#include "DownloadEngine.h"

#include "common/LocaleDates.h"
#include "store/MetaStockReader.h"

SelectionRows listFolderRows(const QString& folder, const QDate& today)
{
    const QString path = folder.trimmed();
    ms::MetaStockReader reader;
    reader.OpenDirectory(path.toStdString());
    SelectionRows rows{{path, {}, {}, true}};
    const qint32 todayNumber = dateToDateNumber(today);
    while (reader.MoreSecurities() > 0) {
        reader.NextSecurity();
        const qint32 last = reader.SecurityLastDate();
        rows.append({QString::fromStdString(reader.SecurityName()),
                     QString::fromStdString(reader.SecuritySymbol()), formatLocaleDate(last),
                     last != todayNumber});
    }
    reader.CloseDirectory();
    return rows;
}

QList<RunItem> folderRunItems(const QString& folder, const QDate& today)
{
    const QString path = folder.trimmed();
    ms::MetaStockReader reader;
    reader.OpenDirectory(path.toStdString());
    QList<RunItem> items;
    while (reader.MoreSecurities() > 0) {
        reader.NextSecurity();
        items.append({QString::fromStdString(reader.SecuritySymbol()).trimmed(),
                      QString::fromStdString(reader.SecurityName()).trimmed(),
                      proposedStart(reader.SecurityLastDate(), today), path});
    }
    reader.CloseDirectory();
    return items;
}

int countSelected(const SelectionRows& rows)
{
    int n = 0;
    for (const SelectionRow& r : rows)
        if (r.checked && !r.isFolder())
            ++n;
    return n;
}

QString selectedText(int count)
{
    return QStringLiteral("%1 Securities Selected.").arg(count);
}

QList<RunItem> buildDownloadList(const SelectionRows& rows, const QDate& today)
{
    QList<RunItem> items;
    QString folder;
    for (const SelectionRow& r : rows) {
        if (r.isFolder()) {
            folder = r.text.trimmed();
            continue;
        }
        if (!r.checked)
            continue;
        const QDate last = parseLocaleDate(r.lastDate.trimmed());
        items.append({r.symbol.trimmed(), QString(),
                      last.isValid() ? proposedStart(dateToDateNumber(last), today) : QDate(),
                      folder});
    }
    return items;
}

DownloadResultList resultRows(const RunResult& run)
{
    DownloadResultList rows;
    const qsizetype reached = run.results.size() - run.notRun;
    for (qsizetype i = 0; i < reached; ++i) {
        const SecurityResult& r = run.results[i];
        rows.append({r.item.symbol, r.resultText(), r.reason.text()});
    }
    return rows;
}

QString resultsSummary(const DownloadResultList& results)
{
    int completed = 0, upToDate = 0, noData = 0;
    for (const DownloadResult& r : results) {
        const QString t = r.result.trimmed();
        if (t == u"No Data")
            ++noData;
        else if (t == u"Up to date")
            ++upToDate;
        else
            ++completed;
    }
    return QStringLiteral("Completed : %1    |    Upto Date : %2    |    No Data : %3")
        .arg(completed)
        .arg(upToDate)
        .arg(noData);
}
