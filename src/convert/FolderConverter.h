// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CsvHeader.h"
#include "FolderExport.h"

#include <QString>

// Builds MetaStock securities from a folder of CSV files: the CSV export's own files (so an
// export imported again gives the same securities and records) and common price files. A first
// line of column names is read by name (see RecogniseCsvHeader: Date,Open,High,Low,Close,Adj
// Close,Volume as the quote sites give it, MetaStock ASCII <TICKER>,<PER>,<DTYYYYMMDD>,...);
// without one the columns are Date,Open,High,Low,Close,Volume[,OpenInterest]. Dates yyyy-mm-dd,
// yyyymmdd or the user's short form; comma or semicolon; fields optionally quoted. Each file
// becomes one security (one a ticker when it has a ticker column): name and symbol from the
// export's file names ("NAME.SYMBOL.csv"), else the file's base name as both; a security already
// in the destination gets the records added (days replaced).
class FolderConverter
{
public:
    // A file that is not a sound CSV price file (a bad line, a value or date the format cannot
    // hold, a pipe or folder of that name) is skipped whole, named with its line in the summary;
    // the rest goes on. Throws ConvertError when the source holds no CSV file or the destination
    // cannot be written; the files imported before stay.
    ConvertSummary convertFolder(const QString& source, const QString& destination,
                                 const QString& format, const ExportProgress& progress = {});

    // Which column is stored as the close (Close unless the user takes Adj Close).
    void setCloseColumn(CloseColumn column) { m_closeColumn = column; }

    // Name and symbol a file name stands for.
    static void nameAndSymbol(const QString& fileName, QString& name, QString& symbol);

private:
    CloseColumn m_closeColumn = CloseColumn::Close;
};
