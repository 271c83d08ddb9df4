// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A second reading of a MetaStock folder, straight from the bytes and the published layout, with
// none of the store's code: what the tests hold the store's output against. It reads as much as
// is there and says what does not fit instead of stopping.
class IndependentReader
{
public:
    struct Row
    {
        qint32 date = 0; // yyyymmdd
        qint32 time = 0; // hhmmss
        double open = 0, high = 0, low = 0, close = 0, volume = 0, openInterest = 0;
    };

    struct Security
    {
        QString symbol;
        QString name; // the long name when the index holds one
        char periodicity = 'D';
        int interval = 0;
        int fileNumber = 0;
        QString fileName; // as on disk; F<n>.DAT / F<n>.MWD when the file is missing
        int fields = 0;
        int bitset = 0;
        qint32 firstDate = 0, lastDate = 0; // yyyymmdd, from the index
        char kind = 'M';      // M = MASTER, E = MASTER with EMASTER's long name, X = XMASTER
        int recordNumber = 0; // 1-based record in the index file it came from
        int headerRows = -1;  // data rows by the data file's header; -1 when it cannot be read
        QList<Row> rows;
    };

    struct Folder
    {
        QList<Security> securities; // index order: MASTER (then EMASTER-only), XMASTER
        QStringList problems;       // what a sound writer never leaves behind
        QStringList notes;          // what other programs' folders do (index dates off the data)
        const Security* find(const QString& symbol) const;
        bool clean() const { return problems.isEmpty(); }
    };

    // With `rows` false only the data files' headers are read.
    static Folder read(const QString& dir, bool rows = true);

    // The data file rows as "date,time,open,high,low,close,volume,openint" lines, values with five
    // decimals (the form the reference decodes are kept in).
    static QStringList dataLines(const Security& security);

    // Windows-1252 text of a fixed-size field, cut at the first NUL and trimmed of blanks.
    static QString text(const QByteArray& bytes);
};

// Every entry of a folder by name (hidden ones included). Regular files map to their bytes;
// anything else to a marker such as "<fifo>", and is never opened (so a planted FIFO cannot block).
QMap<QString, QByteArray> folderSnapshot(const QString& dir);

// Names that differ between two snapshots, with "old"/"new"/"gone" per name, for failure messages.
QString snapshotDifference(const QMap<QString, QByteArray>& before,
                           const QMap<QString, QByteArray>& after);
