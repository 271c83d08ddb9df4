// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceOptions.h"

#include "Command.h"

#include "common/SettingsStore.h"
#include "quotes/QuoteSources.h"

#include <QStringList>

namespace cli {

QList<QCommandLineOption> sourceOptions(SourceUse use)
{
    const bool history = use != SourceUse::Quote;
    const bool quote = use != SourceUse::History;
    QList<QCommandLineOption> o{
        use == SourceUse::Download
            ? QCommandLineOption(QStringLiteral("source"),
                                 QStringLiteral("The quote sources asked in turn for each "
                                                "security: chart, tiingo, classic (the setting "
                                                "Services/Sources, else chart)."),
                                 QStringLiteral("LIST"))
        : history
            ? QCommandLineOption(QStringLiteral("source"),
                                 QStringLiteral("The quote service: chart (the default), tiingo "
                                                "or classic."),
                                 QStringLiteral("chart|tiingo|classic"))
            : QCommandLineOption(QStringLiteral("source"),
                                 QStringLiteral("The quote service: chart (the default) or "
                                                "classic."),
                                 QStringLiteral("chart|classic")),
        QCommandLineOption(QStringLiteral("chart-url"),
                           QStringLiteral("Base address of the chart service (http or https; "
                                          "several separated by commas are asked in turn)."),
                           QStringLiteral("URL"))};
    if (history)
        o << QCommandLineOption(QStringLiteral("tiingo-url"),
                                QStringLiteral("Base address of Tiingo (the token is the setting "
                                               "Services/TiingoToken)."),
                                QStringLiteral("URL"));
    if (history)
        o << QCommandLineOption(QStringLiteral("history-url"),
                                QStringLiteral("Base address of the classic history service "
                                               "(implies --source classic)."),
                                QStringLiteral("URL"));
    if (quote)
        o << QCommandLineOption(QStringLiteral("quote-url"),
                                QStringLiteral("Base address of the classic current-quote "
                                               "service (implies --source classic)."),
                                QStringLiteral("URL"));
    return o;
}

QString readSources(const QCommandLineParser& parser, SourceUse use, SourceChoice& s)
{
    auto value = [&](const char* option) { return optionValue(parser, QLatin1String(option)); };
    QString source = value("source");
    s.historyUrl = value("history-url");
    s.quoteUrl = value("quote-url");
    s.chartUrl = value("chart-url");
    s.tiingoUrl = value("tiingo-url");
    for (const char* option : {"chart-url", "tiingo-url", "history-url", "quote-url"}) {
        const QString n = QLatin1String(option);
        if (!parser.optionNames().contains(n))
            continue;
        // Only the chart service takes a list of addresses, asked in turn.
        const QString problem = Config::serviceAddressProblem(value(option), n == u"chart-url");
        if (!problem.isEmpty())
            return QStringLiteral("--%1: %2").arg(n, problem);
    }
    QStringList sources;
    if (parser.optionNames().contains(QStringLiteral("source"))) {
        QString why;
        if (!QuoteSources::parse(source, sources, &why))
            return QStringLiteral("--source: ") + why;
        if (use == SourceUse::Quote && sources != QStringList{QStringLiteral("chart")} &&
            sources != QStringList{QStringLiteral("classic")})
            return QStringLiteral("--source is chart or classic, not '%1'").arg(source);
        if (use == SourceUse::History && sources.size() > 1)
            return QStringLiteral("--source names one source, not '%1'").arg(source);
        source = sources.join(u',');
    }
    const bool classicUrl = !s.historyUrl.isEmpty() || !s.quoteUrl.isEmpty();
    if (!sources.isEmpty() && classicUrl && !sources.contains(u"classic"))
        return QStringLiteral("--history-url and --quote-url are for --source classic");
    if (!sources.isEmpty() && !s.chartUrl.isEmpty() && !sources.contains(u"chart"))
        return QStringLiteral("--chart-url is for --source chart");
    if (!sources.isEmpty() && !s.tiingoUrl.isEmpty() && !sources.contains(u"tiingo"))
        return QStringLiteral("--tiingo-url is for --source tiingo");
    if (source.isEmpty() && !s.tiingoUrl.isEmpty() && (classicUrl || !s.chartUrl.isEmpty()))
        return QStringLiteral("give --source when addresses of several sources are given");
    if (source.isEmpty() && classicUrl && !s.chartUrl.isEmpty())
        return QStringLiteral("give the addresses of one source (--chart-url, or --history-url "
                              "and --quote-url)");
    if (source.isEmpty())
        source = classicUrl               ? QStringLiteral("classic")
                 : !s.chartUrl.isEmpty()  ? QStringLiteral("chart")
                 : !s.tiingoUrl.isEmpty() ? QStringLiteral("tiingo")
                                          : QString();
    s.source = source;
    return {};
}

} // namespace cli
