// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExportFormat.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// A conversion that stopped; what() is the text a user reads (the file and what is wrong).
class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    QString description() const { return m_description; }

private:
    QString m_description;
};

// The export file's name part for a security: the first 10 characters of its name, '.', the
// symbol, ".csv". Characters that cannot stand in a file name (/ \ : * ? " < > | and NUL) become
// '_', so no name can reach outside the destination folder; a leading '.' too, so no file is
// hidden.
QString csvFileName(const QString& name, const QString& symbol);

// What a conversion reports while it runs.
struct ExportProgress
{
    std::function<void(int done, int total)> progress; // after each security (file)
    std::function<bool()> cancelled;                   // asked between securities: true stops
};

// The outcome of a whole-folder conversion.
struct ConvertSummary
{
    int done = 0;        // files written (export) or imported
    int total = 0;       // securities (files) found
    int incomplete = 0;  // of `done`, written from a damaged data file: the rows it still holds
    QStringList skipped; // one line per entry left out: the file and why
    // What the source folder's index files could not soundly hold, then the damaged data files
    // of the securities written incomplete.
    QStringList damaged;
    bool cancelled = false;

    // "3 files written" / "3 files written (1 incomplete), 1 skipped" (the verb as given).
    QString counts(const QString& verb) const;
};

// Writes one file per security of `source` into `destination`, in `format` (see ExportFormat).
// Workers read and print a few securities ahead; the files take their names strictly in folder
// order, each through a SafeSave, so a failure stops the export with every file before it
// written and none after it.
// A security whose data cannot be read is skipped and named in the summary; one whose data
// file is damaged is written with the rows it holds, named and counted incomplete; the rest goes
// on.
// Throws ConvertError when the folder cannot be listed or a file cannot be written; the files
// written so far stay complete. Cancelling stops between files. Texts an export that was killed
// left in `destination` under passing names (.tarnwick-export-*.tmp) are removed first.
ConvertSummary exportFolder(const QString& source, const QString& destination,
                            const ExportFormat& format, const ExportProgress& progress = {});
