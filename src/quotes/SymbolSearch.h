// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One security a search found, and where it came from ("local", "chart", "tiingo").
struct SymbolMatch
{
    QString symbol;
    QString name;
    QString exchange;
    QString type;
    QString origin;

    bool operator==(const SymbolMatch&) const = default;
};

// Searching for securities by symbol or name: the local symbol data (handed in as matches, so
// any local store can serve it), the chart service's search (GET {base}/v1/finance/search?q=..)
// and, with a token, Tiingo's (GET {base}/tiingo/utilities/search?query=..).
namespace SymbolSearch {

inline const QString Local = QStringLiteral("local");
inline const QString Chart = QStringLiteral("chart");
inline const QString Tiingo = QStringLiteral("tiingo");

// The requests; the text is percent-encoded.
QUrl chartRequest(const QString& baseUrl, const QString& text);
QUrl tiingoRequest(const QString& baseUrl, const QString& text);

// Reads an answer into matches. false, with `problem` saying what was wrong, for an answer of
// another shape (not JSON, no list of quotes, an entry without a symbol).
bool parseChart(const QByteArray& json, QList<SymbolMatch>& out, QString* problem = nullptr);
bool parseTiingo(const QByteArray& json, QList<SymbolMatch>& out, QString* problem = nullptr);

// The local entries a text finds: the symbol starting with it, or a word of the name starting
// with it, ignoring letter case; in the order given.
QList<SymbolMatch> filterLocal(const QList<SymbolMatch>& all, const QString& text);

// The lists one after the other, a symbol found again (ignoring letter case) kept where it was
// first found, with the empty fields of the first filled from the later.
QList<SymbolMatch> merge(const QList<QList<SymbolMatch>>& lists);

// A whole search: where to ask and what came of it.
struct Request
{
    QString text;
    QList<SymbolMatch> local; // already found locally
    QString chartBase;        // "" asks no chart service
    QString tiingoBase;
    QString tiingoToken; // "" asks no Tiingo
    HttpOptions http;
};
struct Result
{
    QList<SymbolMatch> matches;
    // Why a service gave nothing ("chart: Connection refused (...)"); the local matches stand.
    QStringList notes;
};
Result search(const Request& request);

// A search with the settings' addresses and token (Services/ChartQuoteUrl, TiingoUrl,
// TiingoToken); `online` false asks no service.
Request requestFromSettings(const QString& text, const QList<SymbolMatch>& local, bool online);

// The name a search gives for exactly this symbol (ignoring letter case), "" when none.
QString nameOf(const QList<SymbolMatch>& matches, const QString& symbol);

} // namespace SymbolSearch
