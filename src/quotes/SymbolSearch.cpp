// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolSearch.h"

#include "ChartQuotes.h"
#include "ChartSource.h"
#include "TiingoQuotes.h"
#include "TiingoSource.h"

#include "common/SettingsStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SymbolSearch {

namespace {

QUrl withPath(const QString& baseUrl, const QString& path, const QString& query)
{
    QUrl url(baseUrl);
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// Spaces, '&', '+', '=' and the like are sent as %XX, never as the query's own syntax.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool fail(QString* problem, const QString& why)
{
    if (problem)
        *problem = why;
    return false;
}

QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString().trimmed();
}

bool startsWord(const QString& name, const QString& text)
{
    for (const QString& word : name.split(u' ', Qt::SkipEmptyParts))
        if (word.startsWith(text, Qt::CaseInsensitive))
            return true;
    return name.startsWith(text, Qt::CaseInsensitive);
}

} // namespace

QUrl chartRequest(const QString& baseUrl, const QString& text)
{
    return withPath(baseUrl, QStringLiteral("/v1/finance/search"),
                    QStringLiteral("q=") + encoded(text) +
                        QStringLiteral("&quotesCount=20&newsCount=0"));
}

QUrl tiingoRequest(const QString& baseUrl, const QString& text)
{
    return withPath(baseUrl, QStringLiteral("/tiingo/utilities/search"),
                    QStringLiteral("query=") + encoded(text));
}

bool parseChart(const QByteArray& json, QList<SymbolMatch>& out, QString* problem)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(problem, QStringLiteral("the answer is not a JSON object"));
    const QJsonValue quotes = doc.object().value(QLatin1String("quotes"));
    if (!quotes.isArray())
        return fail(problem, QStringLiteral("the answer holds no list of quotes"));
    QList<SymbolMatch> found;
    for (const QJsonValue& v : quotes.toArray()) {
        if (!v.isObject())
            return fail(problem, QStringLiteral("a quote in the answer is not an object"));
        const QJsonObject o = v.toObject();
        SymbolMatch m;
        m.symbol = text(o, "symbol");
        if (m.symbol.isEmpty())
            return fail(problem, QStringLiteral("a quote in the answer has no symbol"));
        m.name = text(o, "longname");
        if (m.name.isEmpty())
            m.name = text(o, "shortname");
        m.exchange = text(o, "exchDisp");
        if (m.exchange.isEmpty())
            m.exchange = text(o, "exchange");
        m.type = text(o, "typeDisp");
        if (m.type.isEmpty())
            m.type = text(o, "quoteType");
        m.origin = Chart;
        found << m;
    }
    out << found;
    return true;
}

bool parseTiingo(const QByteArray& json, QList<SymbolMatch>& out, QString* problem)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return fail(problem, QStringLiteral("the answer is not a JSON list"));
    QList<SymbolMatch> found;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            return fail(problem, QStringLiteral("an entry of the answer is not an object"));
        const QJsonObject o = v.toObject();
        SymbolMatch m;
        m.symbol = text(o, "ticker").toUpper();
        if (m.symbol.isEmpty())
            return fail(problem, QStringLiteral("an entry of the answer has no ticker"));
        m.name = text(o, "name");
        m.exchange = text(o, "countryCode");
        m.type = text(o, "assetType");
        m.origin = Tiingo;
        found << m;
    }
    out << found;
    return true;
}

QList<SymbolMatch> filterLocal(const QList<SymbolMatch>& all, const QString& text)
{
    const QString t = text.trimmed();
    QList<SymbolMatch> out;
    if (t.isEmpty())
        return out;
    for (const SymbolMatch& m : all)
        if (m.symbol.startsWith(t, Qt::CaseInsensitive) || startsWord(m.name, t))
            out << m;
    return out;
}

QList<SymbolMatch> merge(const QList<QList<SymbolMatch>>& lists)
{
    QList<SymbolMatch> out;
    QHash<QString, qsizetype> at;
    for (const QList<SymbolMatch>& list : lists)
        for (const SymbolMatch& m : list) {
            const QString key = m.symbol.toUpper();
            if (const auto it = at.constFind(key); it != at.cend()) {
                SymbolMatch& kept = out[*it];
                for (auto field : {&SymbolMatch::name, &SymbolMatch::exchange, &SymbolMatch::type})
                    if ((kept.*field).isEmpty())
                        kept.*field = m.*field;
                continue;
            }
            at.insert(key, out.size());
            out << m;
        }
    return out;
}

Result search(const Request& request)
{
    Result result;
    QList<QList<SymbolMatch>> lists{request.local};
    const QString text = request.text.trimmed();
    auto ask = [&](const QString& origin, const QUrl& url, const HttpHeaders& headers,
                   bool (*parse)(const QByteArray&, QList<SymbolMatch>&, QString*)) {
        QList<SymbolMatch> found;
        QString problem;
        try {
            const QByteArray body = httpGet(url, request.http, headers).toUtf8();
            if (!parse(body, found, &problem))
                result.notes << QStringLiteral("%1: %2 (%3)").arg(origin, problem, url.host());
        } catch (const HttpError& e) {
            result.notes << QStringLiteral("%1: %2").arg(origin, e.description());
        }
        lists << found;
    };
    if (!text.isEmpty() && !request.chartBase.isEmpty())
        ask(Chart, chartRequest(request.chartBase, text), {}, parseChart);
    if (!text.isEmpty() && !request.tiingoBase.isEmpty() && !request.tiingoToken.isEmpty())
        ask(Tiingo, tiingoRequest(request.tiingoBase, text),
            TiingoQuotes::requestHeaders(request.tiingoToken), parseTiingo);
    result.matches = merge(lists);
    return result;
}

Request requestFromSettings(const QString& text, const QList<SymbolMatch>& local, bool online)
{
    Request r;
    r.text = text;
    r.local = local;
    if (!online)
        return r;
    // The first of several chart addresses is the one asked.
    const QStringList chart =
        ChartQuotes::bases(Config::quoteSourceSetting(ChartSource::description().addresses[0].key));
    r.chartBase = chart.isEmpty() ? QString() : chart.first();
    r.tiingoBase = Config::quoteSourceSetting(TiingoSource::description().addresses[0].key);
    r.tiingoToken = Config::quoteSourceSetting(TiingoSource::description().accountKey.key);
    r.http = NetworkSettings::fromSettings();
    return r;
}

QString nameOf(const QList<SymbolMatch>& matches, const QString& symbol)
{
    for (const SymbolMatch& m : matches)
        if (m.symbol.compare(symbol.trimmed(), Qt::CaseInsensitive) == 0 && !m.name.isEmpty())
            return m.name;
    return {};
}

} // namespace SymbolSearch
