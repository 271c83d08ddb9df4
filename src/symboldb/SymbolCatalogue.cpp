// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolCatalogue.h"

#include "SymbolStatement.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The catalogue's tables are version 1 of the file (PRAGMA user_version); version 0 is the
// three tables of the symbol list, the settings and the folders.
constexpr int SchemaVersion = 1;

const char* const Columns = "symbol, listed_as, name, exchange, market, type, currency, isin, "
                            "origin, imported, delisted";

// Strings starting with `prefix` sort from `prefix` up to this bound: no character sorts
// after U+10FFFF.
QString upperBound(const QString& prefix)
{
    return prefix + QString::fromUcs4(U"\U0010FFFF");
}

QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

bool looksLikeIsin(const QString& text)
{
    static const QRegularExpression isin(QStringLiteral("^[A-Z]{2}[A-Z0-9]{9}[0-9]$"));
    return isin.match(text).hasMatch();
}

} // namespace

SymbolCatalogue::SymbolCatalogue(SymbolDatabase& db) : m_db(db)
{
    migrate();
}

void SymbolCatalogue::migrate()
{
    const auto version = [this] {
        SymbolDatabase::Statement q(m_db, "PRAGMA user_version");
        q.step();
        return int(q.integer(0));
    };
    if (version() == SchemaVersion)
        return;
    m_db.exec("BEGIN IMMEDIATE");
    try {
        // Another program may have brought the file up to date while this one waited.
        const int found = version();
        if (found > SchemaVersion)
            m_db.fail(QStringLiteral("the symbol database was made by a newer version of this "
                                     "program (schema %1, this one knows %2)")
                          .arg(found)
                          .arg(SchemaVersion));
        if (found < SchemaVersion) {
            m_db.exec("CREATE TABLE catalogue (symbol TEXT NOT NULL, listed_as TEXT NOT NULL, "
                      "name TEXT NOT NULL, exchange TEXT NOT NULL, market TEXT NOT NULL, "
                      "type TEXT NOT NULL, currency TEXT NOT NULL, isin TEXT NOT NULL, "
                      "origin TEXT NOT NULL, imported TEXT NOT NULL, delisted TEXT NOT NULL, "
                      "UNIQUE (origin, symbol))");
            m_db.exec("CREATE INDEX catalogue_by_symbol ON catalogue (symbol)");
            m_db.exec("CREATE INDEX catalogue_by_isin ON catalogue (isin)");
            m_db.exec("CREATE INDEX catalogue_by_exchange "
                      "ON catalogue (exchange COLLATE NOCASE, symbol)");
            // The start of any word of a name is found through this index: a range of words.
            m_db.exec("CREATE TABLE catalogue_words (word TEXT NOT NULL, entry INTEGER NOT NULL, "
                      "PRIMARY KEY (word, entry)) WITHOUT ROWID");
            m_db.exec("CREATE INDEX catalogue_words_by_entry ON catalogue_words (entry, word)");
            m_db.exec("PRAGMA user_version = 1");
        }
        m_db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QStringList SymbolCatalogue::wordsOf(const QString& text)
{
    QStringList words;
    QString word;
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    for (const QChar c : decomposed) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!c.isMark() && !word.isEmpty()) {
            words << word.toCaseFolded();
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word.toCaseFolded();
    return words;
}

CatalogueImport SymbolCatalogue::importFile(const QString& path, const QString& exchange,
                                            const QDate& today)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SymbolDbError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SymbolDbError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return importDirectory(readExchangeDirectory(QFileInfo(path).fileName(), content, exchange),
                           today);
}

CatalogueImport SymbolCatalogue::importDirectory(const ExchangeDirectory& directory,
                                                 const QDate& today)
{
    CatalogueImport result;
    result.origin = directory.origin;
    result.skipped = directory.skipped;
    const QString todayText = dateText(today);
    m_db.exec("BEGIN IMMEDIATE");
    try {
        SymbolDatabase::Statement find(m_db, "SELECT rowid, name FROM catalogue "
                                             "WHERE origin = ? AND symbol = ?");
        SymbolDatabase::Statement update(
            m_db, "UPDATE catalogue SET listed_as = ?, name = ?, exchange = ?, market = ?, "
                  "type = ?, currency = ?, isin = ?, imported = ?, delisted = '' WHERE rowid = ?");
        SymbolDatabase::Statement insert(
            m_db, "INSERT INTO catalogue (listed_as, name, exchange, market, type, currency, "
                  "isin, imported, symbol, origin, delisted) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')");
        SymbolDatabase::Statement dropWords(m_db, "DELETE FROM catalogue_words WHERE entry = ?");
        SymbolDatabase::Statement addWord(
            m_db, "INSERT OR IGNORE INTO catalogue_words (word, entry) VALUES (?, ?)");
        const auto bindDetails = [&](SymbolDatabase::Statement& q, const CatalogueEntry& e) {
            q.bind(1, e.listedAs);
            q.bind(2, e.name);
            q.bind(3, e.exchange);
            q.bind(4, e.market);
            q.bind(5, e.type);
            q.bind(6, e.currency);
            q.bind(7, e.isin);
            q.bind(8, todayText);
        };
        const auto indexName = [&](qint64 entry, const QString& name) {
            for (const QString& word : wordsOf(name)) {
                addWord.bind(1, word);
                addWord.bind(2, entry);
                addWord.step();
                addWord.reset();
            }
        };

        QSet<qint64> listed;
        listed.reserve(directory.entries.size());
        for (const CatalogueEntry& e : directory.entries) {
            find.bind(1, directory.origin);
            find.bind(2, e.symbol);
            if (find.step()) {
                const qint64 row = find.integer(0);
                const bool renamed = find.text(1) != e.name;
                find.reset();
                bindDetails(update, e);
                update.bind(9, row);
                update.step();
                update.reset();
                if (renamed) {
                    dropWords.bind(1, row);
                    dropWords.step();
                    dropWords.reset();
                    indexName(row, e.name);
                }
                listed.insert(row);
                ++result.kept;
            } else {
                find.reset();
                bindDetails(insert, e);
                insert.bind(9, e.symbol);
                insert.bind(10, directory.origin);
                insert.step();
                insert.reset();
                const qint64 row = sqlite3_last_insert_rowid(m_db.m_db);
                indexName(row, e.name);
                listed.insert(row);
                ++result.added;
            }
        }

        // What the directory listed before and lists no more is kept, marked delisted today.
        SymbolDatabase::Statement before(
            m_db, directory.exchange.isEmpty()
                      ? "SELECT rowid FROM catalogue WHERE origin = ?1 AND delisted = ''"
                      : "SELECT rowid FROM catalogue WHERE origin = ?1 AND delisted = '' "
                        "AND exchange = ?2 COLLATE NOCASE");
        before.bind(1, directory.origin);
        if (!directory.exchange.isEmpty())
            before.bind(2, directory.exchange);
        QList<qint64> gone;
        while (before.step())
            if (!listed.contains(before.integer(0)))
                gone << before.integer(0);
        SymbolDatabase::Statement delist(m_db, "UPDATE catalogue SET delisted = ? WHERE rowid = ?");
        for (const qint64 row : gone) {
            delist.bind(1, todayText);
            delist.bind(2, row);
            delist.step();
            delist.reset();
        }
        result.delisted = int(gone.size());
        m_db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return result;
}

namespace {

CatalogueEntry entryAt(const SymbolDatabase::Statement& q)
{
    CatalogueEntry e;
    e.symbol = q.text(0);
    e.listedAs = q.text(1);
    e.name = q.text(2);
    e.exchange = q.text(3);
    e.market = q.text(4);
    e.type = q.text(5);
    e.currency = q.text(6);
    e.isin = q.text(7);
    e.origin = q.text(8);
    e.imported = QDate::fromString(q.text(9), Qt::ISODate);
    e.delisted = QDate::fromString(q.text(10), Qt::ISODate);
    return e;
}

QByteArray select(const char* rest)
{
    return QByteArray("SELECT ") + Columns + " FROM catalogue " + rest;
}

// Collects rows best first: one per symbol, up to the limit.
class Ranking
{
public:
    explicit Ranking(int limit) : m_limit(limit) {}
    bool full() const { return m_rows.size() >= m_limit; }
    void add(const CatalogueEntry& e)
    {
        if (!full() && !m_symbols.contains(e.symbol.toUpper())) {
            m_symbols.insert(e.symbol.toUpper());
            m_rows << e;
        }
    }
    // Adds the rows of `q` until the list is full.
    void addAll(SymbolDatabase::Statement& q)
    {
        while (!full() && q.step())
            add(entryAt(q));
    }
    QList<CatalogueEntry> rows() const { return m_rows; }

private:
    int m_limit;
    QSet<QString> m_symbols;
    QList<CatalogueEntry> m_rows;
};

bool hasWordsStarting(const QStringList& words, const QStringList& prefixes)
{
    return std::all_of(prefixes.begin(), prefixes.end(), [&](const QString& p) {
        return std::any_of(words.begin(), words.end(),
                           [&](const QString& w) { return w.startsWith(p); });
    });
}

} // namespace

QList<CatalogueEntry> SymbolCatalogue::list(const QString& exchange)
{
    const QString name = exchange.trimmed();
    SymbolDatabase::Statement q(
        m_db, name.isEmpty()
                  ? select("ORDER BY exchange COLLATE NOCASE, symbol").constData()
                  : select("WHERE exchange = ? COLLATE NOCASE ORDER BY exchange COLLATE NOCASE, "
                           "symbol")
                        .constData());
    if (!name.isEmpty())
        q.bind(1, name);
    QList<CatalogueEntry> rows;
    while (q.step())
        rows << entryAt(q);
    return rows;
}

int SymbolCatalogue::count()
{
    SymbolDatabase::Statement q(m_db, "SELECT count(*) FROM catalogue");
    q.step();
    return int(q.integer(0));
}

QList<CatalogueEntry> SymbolCatalogue::symbolList()
{
    SymbolDatabase::Statement q(m_db, "SELECT security, symbol, exchange FROM symbols "
                                      "ORDER BY symbol, rowid");
    QList<CatalogueEntry> rows;
    while (q.step()) {
        CatalogueEntry e;
        e.name = q.text(0);
        e.symbol = q.text(1);
        e.listedAs = e.symbol;
        e.exchange = q.text(2);
        e.origin = QString::fromUtf16(SymbolListOrigin);
        rows << e;
    }
    return rows;
}

QList<CatalogueEntry> SymbolCatalogue::search(const QString& text, int limit)
{
    const QString wanted = text.trimmed().toUpper();
    if (wanted.isEmpty() || limit <= 0)
        return {};
    Ranking ranking(limit);
    const QList<CatalogueEntry> symbolList = this->symbolList();

    // The exact symbol, listed before delisted; then the ISIN.
    {
        SymbolDatabase::Statement q(m_db,
                                    select("WHERE symbol = ? ORDER BY delisted != '', rowid"));
        q.bind(1, wanted);
        ranking.addAll(q);
        for (const CatalogueEntry& e : symbolList)
            if (e.symbol.toUpper() == wanted)
                ranking.add(e);
    }
    if (looksLikeIsin(wanted)) {
        SymbolDatabase::Statement q(m_db, select("WHERE isin = ? ORDER BY delisted != '', rowid"));
        q.bind(1, wanted);
        ranking.addAll(q);
    }
    // Symbols starting with the text, in symbol order (the index's): the shortest first.
    {
        SymbolDatabase::Statement q(m_db,
                                    select("WHERE symbol > ?1 AND symbol < ?2 ORDER BY symbol"));
        q.bind(1, wanted);
        q.bind(2, upperBound(wanted));
        ranking.addAll(q);
        for (const CatalogueEntry& e : symbolList)
            if (e.symbol.toUpper().startsWith(wanted))
                ranking.add(e);
    }
    // Names with a word starting with each word of the text. The word with the fewest words of
    // the index starting with it drives the search (counted up to a bound, so that counting
    // stays cheap); the others are checked for each name it finds.
    QStringList prefixes = wordsOf(text);
    prefixes.removeDuplicates();
    if (prefixes.isEmpty() || ranking.full())
        return ranking.rows();
    if (prefixes.size() > 1) {
        SymbolDatabase::Statement count(m_db, "SELECT count(*) FROM (SELECT 1 FROM catalogue_words "
                                              "WHERE word >= ? AND word < ? LIMIT 2000)");
        qsizetype fewest = 0;
        qint64 least = -1;
        for (qsizetype i = 0; i < prefixes.size(); ++i) {
            count.bind(1, prefixes[i]);
            count.bind(2, upperBound(prefixes[i]));
            count.step();
            const qint64 n = count.integer(0);
            count.reset();
            if (least < 0 || n < least) {
                least = n;
                fewest = i;
            }
        }
        prefixes.move(fewest, 0);
    }
    QByteArray sql = QByteArray("SELECT c.") + QByteArray(Columns).replace(", ", ", c.") +
                     " FROM catalogue_words w JOIN catalogue c ON c.rowid = w.entry "
                     "WHERE w.word >= ? AND w.word < ?";
    for (qsizetype i = 1; i < prefixes.size(); ++i)
        sql += " AND EXISTS (SELECT 1 FROM catalogue_words v WHERE v.entry = w.entry "
               "AND v.word >= ? AND v.word < ?)";
    sql += " ORDER BY w.word, w.entry";
    SymbolDatabase::Statement q(m_db, sql.constData());
    int column = 1;
    for (const QString& p : prefixes) {
        q.bind(column++, p);
        q.bind(column++, upperBound(p));
    }
    ranking.addAll(q);
    for (const CatalogueEntry& e : symbolList)
        if (hasWordsStarting(wordsOf(e.name), prefixes))
            ranking.add(e);
    return ranking.rows();
}

std::optional<CatalogueEntry> SymbolCatalogue::find(const QString& symbol)
{
    const QString wanted = symbol.trimmed().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    SymbolDatabase::Statement q(m_db,
                                select("WHERE symbol = ? ORDER BY delisted != '', rowid LIMIT 1"));
    q.bind(1, wanted);
    if (q.step())
        return entryAt(q);
    for (const CatalogueEntry& e : symbolList())
        if (e.symbol.toUpper() == wanted)
            return e;
    return std::nullopt;
}
