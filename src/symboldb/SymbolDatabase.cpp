// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolDatabase.h"

#include "common/AppPaths.h"
#include "common/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SymbolStatement.h"

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString trimmed(const QString& s)
{
    return s.trimmed();
}

constexpr int BusyTimeoutMs = 5000;

} // namespace

SymbolDatabase::SymbolDatabase()
    : SymbolDatabase(AppPaths::symbolDatabasePath(), Config::symbolDatabasePassword())
{
}

SymbolDatabase::SymbolDatabase(const QString& path, const QString& password)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw SymbolDbError(QStringLiteral("The symbol database %1 does not exist.").arg(path));
    if (!info.isFile())
        throw SymbolDbError(QStringLiteral("The symbol database %1 is not a file.").arg(path));
    connect(path, password, SQLITE_OPEN_READWRITE);
}

SymbolDatabase::SymbolDatabase(const QString& path, const QString& password, NewFile)
{
    connect(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

SymbolDatabase::~SymbolDatabase()
{
    sqlite3_close(m_db);
}

void SymbolDatabase::connect(const QString& path, const QString& password, int flags)
{
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString why =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SymbolDbError(
            QStringLiteral("Cannot open the symbol database %1: %2").arg(path, why));
    }
    const QByteArray key = password.toUtf8();
    sqlite3_key(m_db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);

    // The key is only checked when the first page is read.
    const int check =
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (check != SQLITE_OK) {
        const QString why = check == SQLITE_NOTADB
                                ? QStringLiteral("the password is wrong or the file is not a "
                                                 "symbol database")
                                : QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SymbolDbError(
            QStringLiteral("Cannot open the symbol database %1: %2.").arg(path, why));
    }
}

void SymbolDatabase::fail(const QString& what) const
{
    QString why = what;
    if (why.isEmpty())
        why = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw SymbolDbError(QStringLiteral("%1: %2").arg(fileName(m_path), why));
}

void SymbolDatabase::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        fail(why);
    }
}

void SymbolDatabase::create(const QString& path, const QString& password,
                            const QList<SymbolRow>& symbols)
{
    if (QFileInfo::exists(path))
        throw SymbolDbError(QStringLiteral("The symbol database %1 already exists.").arg(path));
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo(dir).isDir())
        throw SymbolDbError(QStringLiteral("The folder %1 does not exist.").arg(dir));

    // Build the file under a temporary name and move it into place only when complete, so a
    // failure never leaves a half-made database where the program looks for one.
    const QString temp = path + QStringLiteral(".new");
    auto removeTemp = [&] {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    };
    removeTemp();
    try {
        {
            SymbolDatabase db(temp, password, NewFile{});
            db.exec("BEGIN");
            db.exec("CREATE TABLE symbols (security TEXT, symbol TEXT, exchange TEXT)");
            db.exec("CREATE INDEX symbols_by_exchange "
                    "ON symbols (exchange COLLATE NOCASE, security COLLATE NOCASE)");
            db.exec("CREATE TABLE settings (s1 INTEGER, s2 INTEGER)");
            db.exec("INSERT INTO settings (s1, s2) VALUES (0, 1)");
            db.exec("CREATE TABLE sys (folder TEXT)");
            for (const SymbolRow& row : symbols)
                db.addSymbol(row);
            db.exec("COMMIT");
        }
        if (!QFile::rename(temp, path))
            throw SymbolDbError(QStringLiteral("the file could not be moved into place"));
    } catch (const SymbolDbError& e) {
        removeTemp();
        throw SymbolDbError(
            QStringLiteral("Cannot create the symbol database %1: %2").arg(path, e.description()));
    }
}

DownloadSettings SymbolDatabase::readSettings()
{
    Statement q(*this, "SELECT s1, s2 FROM settings ORDER BY rowid LIMIT 1");
    if (!q.step())
        fail(QStringLiteral("table settings has no row"));
    DownloadSettings values;
    values.s1 = qint16(q.integer(0));
    values.s2 = q.isNull(1) ? 1 : qint32(q.integer(1));
    return values;
}

void SymbolDatabase::writeSettings(const DownloadSettings& values)
{
    Statement q(*this, "UPDATE settings SET s1 = ?, s2 = ? "
                       "WHERE rowid = (SELECT rowid FROM settings ORDER BY rowid LIMIT 1)");
    q.bind(1, qint64(values.s1));
    q.bind(2, qint64(values.s2));
    q.step();
    if (sqlite3_changes(m_db) == 0)
        fail(QStringLiteral("table settings has no row"));
}

QStringList SymbolDatabase::readFolders()
{
    Statement q(*this, "SELECT * FROM sys ORDER BY rowid");
    QStringList folders;
    while (q.step())
        folders << q.text(0);
    return folders;
}

void SymbolDatabase::replaceFolders(const QStringList& folders)
{
    changeFolders([&folders](const QStringList&) { return folders; });
}

void SymbolDatabase::changeFolders(const std::function<QStringList(const QStringList&)>& change)
{
    exec("BEGIN IMMEDIATE");
    try {
        const QStringList folders = change(readFolders());
        exec("DELETE FROM sys");
        Statement insert(*this, "INSERT INTO sys VALUES (?)");
        for (const QString& folder : folders) {
            insert.bind(1, trimmed(folder));
            insert.step();
            insert.reset();
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QList<SymbolRow> SymbolDatabase::querySymbols(const char* sql, const QString* exchange)
{
    Statement q(*this, sql);
    if (exchange)
        q.bind(1, *exchange);
    QList<SymbolRow> rows;
    while (q.step())
        rows.append({q.text(0), q.text(1), q.text(2)});
    return rows;
}

QList<SymbolRow> SymbolDatabase::allSymbolsByExchange()
{
    return querySymbols("SELECT security, symbol, exchange FROM symbols "
                        "ORDER BY exchange COLLATE NOCASE, security COLLATE NOCASE, rowid",
                        nullptr);
}

QList<SymbolRow> SymbolDatabase::symbolsOfExchange(const QString& exchange)
{
    const QString name = exchange.trimmed();
    return querySymbols("SELECT security, symbol, exchange FROM symbols WHERE exchange = ? "
                        "ORDER BY security COLLATE NOCASE, rowid",
                        &name);
}

QList<SymbolRow> SymbolDatabase::symbolsOrderedByExchange()
{
    return querySymbols("SELECT security, symbol, exchange FROM symbols "
                        "ORDER BY exchange COLLATE NOCASE, rowid",
                        nullptr);
}

void SymbolDatabase::addSymbol(const SymbolRow& row)
{
    Statement q(*this, "INSERT INTO symbols (security, symbol, exchange) VALUES (?, ?, ?)");
    q.bind(1, trimmed(row.security));
    q.bind(2, trimmed(row.symbol));
    q.bind(3, trimmed(row.exchange));
    q.step();
}
