// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadRun.h"

#include <QDate>
#include <QList>
#include <QString>

// The rows of the download window's selection list: for each folder a folder row, then its
// securities. A row without a symbol counts as a folder row (securities below it belong to it).
struct SelectionRow
{
    QString text;     // folder path, or the security's name
    QString symbol;   // empty for a folder row
    QString lastDate; // short-date text, "N/A" without records
    bool checked = false;

    bool isFolder() const { return symbol.isEmpty(); }
};
using SelectionRows = QList<SelectionRow>;

// The rows for one folder (trimmed path): the folder row, checked, then each security in the
// store's order, checked unless it was updated `today`. Throws ms::StoreError when the folder
// cannot be listed.
SelectionRows listFolderRows(const QString& folder, const QDate& today);

// Every security of a folder (trimmed path) as run items, in the store's order, each from the
// first day it misses; securities without a symbol are items too (the run skips them). Throws
// ms::StoreError when the folder cannot be listed.
QList<RunItem> folderRunItems(const QString& folder, const QDate& today);

// Securities that are checked (folder rows do not count).
int countSelected(const SelectionRows& rows);

// "3 Securities Selected."
QString selectedText(int count);

// The run items for the checked securities, in list order, each with the folder row above it
// and the first day to fetch (proposedStart of its last date; invalid when it has none).
QList<RunItem> buildDownloadList(const SelectionRows& rows, const QDate& today);

// One row of the results window: the symbol, "OK" (or "OK via tiingo"), "Up to date" or
// "No Data", and why when it was not downloaded (empty otherwise).
struct DownloadResult
{
    QString symbol;
    QString result;
    QString reason = {};
};
using DownloadResultList = QList<DownloadResult>;

// The rows for the securities the run reached, in list order; those a cancel left are only
// counted (RunResult::notRun).
DownloadResultList resultRows(const RunResult& run);

// "Completed : 2    |    Upto Date : 1    |    No Data : 1"
QString resultsSummary(const DownloadResultList& results);
