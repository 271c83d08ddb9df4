// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceOptions.h"

#include "Command.h"

#include "common/SettingsStore.h"
#include "quotes/QuoteSources.h"

#include <QStringList>

namespace cli {

namespace {

// Whether a command of this use asks the source at this address.
bool asks(SourceUse use, const QuoteSourceSetting& address)
{
    if (address.option.isEmpty())
        return false;
    switch (use) {
    case SourceUse::History:
        return address.use & QuoteSourceSetting::History;
    case SourceUse::Quote:
        return address.use & QuoteSourceSetting::CurrentQuote;
    case SourceUse::Download:
        break;
    }
    return true;
}

// The sources a command of this use may be given.
QStringList offered(SourceUse use)
{
    QStringList names;
    for (const QuoteSourceInfo& s : QuoteSources::all())
        if (use != SourceUse::Quote || s.servesCurrentQuote())
            names << s.name;
    return names;
}

// "--history-url and --quote-url": every address option of the source, whichever command.
QStringList addressOptions(const QuoteSourceInfo& source)
{
    QStringList options;
    for (const QuoteSourceSetting& address : source.addresses)
        if (!address.option.isEmpty())
            options << QStringLiteral("--") + address.option;
    return options;
}

QCommandLineOption sourceOption(SourceUse use)
{
    const QStringList names = offered(use);
    if (use == SourceUse::Download)
        return {QStringLiteral("source"),
                QStringLiteral("The quote sources asked in turn for each security: %1 (the "
                               "setting Services/Sources, else %2).")
                    .arg(names.join(QStringLiteral(", ")), names.value(0)),
                QStringLiteral("LIST")};
    QStringList shown = names;
    if (!shown.isEmpty())
        shown.first() += QStringLiteral(" (the default)");
    return {QStringLiteral("source"),
            QStringLiteral("The quote service: %1.").arg(QuoteSources::joined(shown)),
            names.join(u'|')};
}

} // namespace

QList<QCommandLineOption> sourceOptions(SourceUse use)
{
    QList<QCommandLineOption> options{sourceOption(use)};
    for (const QuoteSourceInfo& s : QuoteSources::all())
        for (const QuoteSourceSetting& address : s.addresses)
            if (asks(use, address))
                options << QCommandLineOption(address.option, address.optionHelp,
                                              QStringLiteral("URL"));
    return options;
}

QString readSources(const QCommandLineParser& parser, SourceUse use, QuoteSourceOptions& choice)
{
    // The addresses given, each checked; a parser knows only the options it was given.
    QHash<QString, QString> byOption;
    for (const QuoteSourceInfo& s : QuoteSources::all())
        for (const QuoteSourceSetting& address : s.addresses) {
            if (address.option.isEmpty() || !parser.optionNames().contains(address.option))
                continue;
            const QString value = parser.value(address.option);
            const QString problem = Config::serviceAddressProblem(value, address.several);
            if (!problem.isEmpty())
                return QStringLiteral("--%1: %2").arg(address.option, problem);
            byOption.insert(address.option, value);
        }
    // The sources whose addresses were given.
    QStringList addressed;
    for (const QuoteSourceInfo& s : QuoteSources::all())
        for (const QuoteSourceSetting& address : s.addresses)
            if (!byOption.value(address.option).isEmpty() && !addressed.contains(s.name))
                addressed << s.name;

    QString source = optionValue(parser, QStringLiteral("source"));
    QStringList sources;
    if (parser.optionNames().contains(QStringLiteral("source"))) {
        QString why;
        if (!QuoteSources::parse(source, sources, &why))
            return QStringLiteral("--source: ") + why;
        const QStringList names = offered(use);
        if (use == SourceUse::Quote && (sources.size() != 1 || !names.contains(sources.first())))
            return QStringLiteral("--source is %1, not '%2'")
                .arg(QuoteSources::joined(names), source);
        if (use == SourceUse::History && sources.size() > 1)
            return QStringLiteral("--source names one source, not '%1'").arg(source);
        source = sources.join(u',');
    }
    for (const QString& name : addressed) {
        if (sources.isEmpty() || sources.contains(name))
            continue;
        const QStringList options = addressOptions(*QuoteSources::find(name));
        return QStringLiteral("%1 %2 for --source %3")
            .arg(QuoteSources::joined(options, QStringLiteral("and")),
                 options.size() > 1 ? QStringLiteral("are") : QStringLiteral("is"), name);
    }
    if (source.isEmpty() && addressed.size() > 1)
        return QStringLiteral("give --source when addresses of several sources are given");
    if (source.isEmpty())
        source = addressed.value(0);
    choice = QuoteSourceOptions::fromOptions(source, byOption);
    return {};
}

} // namespace cli
