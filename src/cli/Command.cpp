// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include "NetModule.h"

#include <utility>

namespace cli {

Command::Command(QString name, QString arguments, QString summary, int least, int most,
                 QList<QCommandLineOption> options, int traits)
    : m_name(std::move(name)), m_arguments(std::move(arguments)), m_summary(std::move(summary)),
      m_least(least), m_most(most), m_options(std::move(options)), m_traits(traits)
{
}

void Command::setUp(QCommandLineParser& parser) const
{
    parser.setApplicationDescription(m_summary);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("This help.")));
    for (const QCommandLineOption& o : m_options)
        parser.addOption(o);
    parser.addPositionalArgument(m_arguments, QString(), m_arguments);
}

QString Command::helpText() const
{
    QCommandLineParser parser;
    setUp(parser);
    QString text = parser.helpText();
    // The usage line names the command.
    const qsizetype end = text.indexOf(u'\n');
    text.replace(
        0, end,
        QStringLiteral("Usage: %1 %2 [options] %3").arg(QLatin1String(Tool), m_name, m_arguments));
    return text;
}

int Command::usageError(QTextStream& err, const QString& message) const
{
    return cli::usageError(err, m_name, message);
}

const NetModule* Command::netModule(QTextStream& err) const
{
    Q_ASSERT(has(InNetModule));
    return loadNetModule(m_name, err);
}

int usageError(QTextStream& err, const QString& command, const QString& message)
{
    err << Tool << (command.isEmpty() ? QString() : u' ' + command) << ": " << message << '\n'
        << "Try '" << Tool << (command.isEmpty() ? QString() : u' ' + command) << " --help'.\n";
    return 2;
}

QString optionValue(const QCommandLineParser& parser, const QString& option)
{
    // Asking a parser for an option it does not know is a warning on standard error.
    return parser.optionNames().contains(option) ? parser.value(option) : QString();
}

} // namespace cli
