// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The symbol database's prepared statements, for the classes that keep tables in its file.
#include "SymbolDatabase.h"

#include <QByteArray>
#include <QString>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

// A prepared statement; finalised on every path out.
class SymbolDatabase::Statement
{
public:
    Statement(const SymbolDatabase& db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            db.fail(QString());
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            m_db.fail(QString());
    }
    void bind(int index, qint64 value)
    {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            m_db.fail(QString());
    }
    // true: a row is ready; false: done.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        m_db.fail(QString());
    }
    QString text(int column) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    void reset() { sqlite3_reset(m_stmt); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    const SymbolDatabase& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
