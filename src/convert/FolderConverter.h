#pragma once

#include <QString>

// Builds MetaStock securities from a folder of CSV files: the CSV export's own files (so an
// export imported again gives the same securities and records) and common price files (header
// Date,Open,High,Low,Close,Volume[,OpenInterest], dates yyyy-mm-dd or the user's short form,
// comma or semicolon, fields optionally quoted). Each file becomes one daily security: name and
// symbol from the export's file names ("NAME.SYMBOL.csv"), else the file's base name as both;
// a security already in the destination gets the records added (days replaced).
class FolderConverter
{
public:
    // Throws ConvertError at the first bad file or line, naming the file and the line; the files
    // imported before it stay. Returns the number of files imported.
    int ConvertFolder(const QString& source, const QString& destination, const QString& format);

    // Name and symbol a file name stands for.
    static void NameAndSymbol(const QString& fileName, QString& name, QString& symbol);
};
