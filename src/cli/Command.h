// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace cli {

class NetModule;

inline constexpr auto Tool = "tarnwick-cli";

// A command as given, once its options parsed and its arguments counted.
struct CommandLine
{
    const QCommandLineParser& parser;
    QStringList arguments; // the positional ones
    QString settingsNote;  // what making the settings file private said, "" when nothing
};

// One command of tarnwick-cli: what its help says, what it accepts, and what it does.
// Commands::all() holds one of each; main finds the command, parses its options and runs it.
class Command
{
public:
    enum Trait
    {
        None = 0,
        ReadOnly = 1,    // reads folders only: waits for no folder's lock
        InNetModule = 2, // needs QtNetwork or SQLCipher: its work is done by the network module
        HelpOnly = 4,    // prints help texts: runs without counting arguments or the settings
    };

    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    QString name() const { return m_name; }
    QString arguments() const { return m_arguments; } // as the usage line shows them
    QString summary() const { return m_summary; }
    int leastArguments() const { return m_least; }
    int mostArguments() const { return m_most; } // -1: any number
    QList<QCommandLineOption> options() const { return m_options; }
    bool has(Trait trait) const { return (m_traits & trait) != 0; }

    // Gives `parser` this command's options and arguments, and the help option.
    void setUp(QCommandLineParser& parser) const;
    // What 'COMMAND --help' and 'help COMMAND' print.
    virtual QString helpText() const;

    // Runs the command, returning the exit code; a usage error is said by usageError().
    virtual int run(const CommandLine& line, QTextStream& out, QTextStream& err) const = 0;

protected:
    Command(QString name, QString arguments, QString summary, int least, int most,
            QList<QCommandLineOption> options = {}, int traits = None);

    // Says what was wrong with the command line, and how to get the help; returns 2.
    int usageError(QTextStream& err, const QString& message) const;
    // The network module, loaded for a command with the InNetModule trait; nullptr after saying
    // on `err` why it cannot be loaded.
    const NetModule* netModule(QTextStream& err) const;

private:
    QString m_name;
    QString m_arguments;
    QString m_summary;
    int m_least = 0;
    int m_most = 0;
    QList<QCommandLineOption> m_options;
    int m_traits = None;
};

// The usage error of `command` ("" for one before any command), with a hint at its help;
// returns 2.
int usageError(QTextStream& err, const QString& command, const QString& message);

// The value of an option that may not be among a parser's options: "" when it is not given.
QString optionValue(const QCommandLineParser& parser, const QString& option);

} // namespace cli
