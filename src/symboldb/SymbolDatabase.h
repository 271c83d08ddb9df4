// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

struct sqlite3;

// A failure of the symbol database; what() is the text a user reads.
class SymbolDbError : public std::runtime_error
{
public:
    explicit SymbolDbError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    QString description() const { return m_description; }

private:
    QString m_description;
};

// One row of table `symbols`.
struct SymbolRow
{
    QString security;
    QString symbol;
    QString exchange;

    bool operator==(const SymbolRow&) const = default;
};

// The one row of table `settings` the program uses: s1 is the weekend-quotes flag, s2 the
// "Threads" value.
struct DownloadSettings
{
    qint16 s1 = 0;
    qint32 s2 = 1;
};

// symbols.mdb: an SQLCipher file keyed with the SymbolDatabasePassword setting, holding the
// tables `symbols` (security, symbol, exchange), `settings` (s1, s2) and `sys` (folder).
// A connection lives as long as the object. Every failure throws SymbolDbError; values are always
// bound, never pasted into SQL.
class SymbolDatabase
{
public:
    // Opens an existing file; never creates one. Throws when the file is missing, the password is
    // wrong or the file is not a database.
    explicit SymbolDatabase(const QString& path, const QString& password);
    // The installation folder's symbols.mdb with the configured password.
    SymbolDatabase();
    ~SymbolDatabase();
    SymbolDatabase(const SymbolDatabase&) = delete;
    SymbolDatabase& operator=(const SymbolDatabase&) = delete;

    // Makes a new database file with the three tables, one settings row (s1 = 0, s2 = 1) and the
    // given symbols. Refuses to overwrite an existing file; a failure leaves no file behind.
    static void create(const QString& path, const QString& password,
                       const QList<SymbolRow>& symbols);

    QString path() const { return m_path; }

    // Table `settings`: the first row. Throws when the table has no row.
    DownloadSettings readSettings();
    void writeSettings(const DownloadSettings& values);

    // Table `sys`: the download folder list, in stored order.
    QStringList readFolders();
    // Replaces the whole list (each entry trimmed) in one transaction: on failure the old list
    // stays as it was.
    void replaceFolders(const QStringList& folders);
    // Reads the list and writes what `change` makes of it in one transaction, so that another
    // program changing the list at the same time is not overwritten half way.
    void changeFolders(const std::function<QStringList(const QStringList&)>& change);

    // Table `symbols`.
    QList<SymbolRow> allSymbolsByExchange();                     // by exchange, then security
    QList<SymbolRow> symbolsOfExchange(const QString& exchange); // that exchange, by security
    QList<SymbolRow> symbolsOrderedByExchange(); // by exchange only (entry order within)
    void addSymbol(const SymbolRow& row);        // values trimmed

    // A prepared statement (SymbolStatement.h), for the tables other classes keep in the file.
    class Statement;

private:
    friend class SymbolCatalogue; // its tables live in the same file and transactions
    struct NewFile
    {
    };
    SymbolDatabase(const QString& path, const QString& password, NewFile);
    void connect(const QString& path, const QString& password, int flags);
    [[noreturn]] void fail(const QString& what) const;
    void exec(const char* sql);
    QList<SymbolRow> querySymbols(const char* sql, const QString* exchange);

    QString m_path;
    sqlite3* m_db = nullptr;
};
