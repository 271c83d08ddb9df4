// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DataFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// What a format is told of the security whose rows it prints.
struct ExportedSecurity
{
    QString name;
    QString symbol;
    char periodicity = 'D'; // D, W, M or I (intraday), as the folder's index holds it
};

// How one security of a MetaStock folder becomes the text of an export file. The export
// (exportFolder) reads the data files and writes the files in order on several threads; a format
// only says what the files are named and what they hold.
class ExportFormat
{
public:
    // Prints the rows of one security after another; each thread of an export has its own, so
    // it may keep what it has worked out (the texts of values and dates) between securities.
    class Printer
    {
    public:
        virtual ~Printer() = default;
        virtual void appendRows(QByteArray& out, const ExportedSecurity& security,
                                const std::vector<ms::Record>& rows) = 0;
    };

    virtual ~ExportFormat() = default;
    // The name `export-csv --format` takes ("csv").
    virtual QString name() const = 0;
    // The name the converter window shows ("CSV").
    virtual QString title() const = 0;
    // The file a security is written to, inside the destination folder.
    virtual QString fileName(const QString& name, const QString& symbol) const = 0;
    // The first line of every file, line end included.
    virtual QByteArray header() const = 0;
    // Made on the export's thread, used on one worker thread.
    virtual std::unique_ptr<Printer> printer() const = 0;

    // The whole text of one security's file.
    QByteArray text(const ExportedSecurity& security, const std::vector<ms::Record>& rows) const;
};

// The formats an export can write, by name, the default first.
QStringList exportFormatNames();
// The format of that name (case matters), set up for the user's current date and number
// settings; nullptr for a name that is not one of exportFormatNames().
std::unique_ptr<ExportFormat> makeExportFormat(const QString& name);
