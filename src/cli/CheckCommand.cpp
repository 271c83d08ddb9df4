// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckCommand.h"

#include "StoreCommands.h"
#include "TerminalDownload.h"

#include "doctor/FolderDataCheck.h"
#include "store/StoreError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

QList<QCommandLineOption> checkOptions()
{
    return {QCommandLineOption(QStringLiteral("data"),
                               QStringLiteral("Check the stored prices of DIR's daily securities "
                                              "(only the SYMBOLs given): a line per finding."),
                               QStringLiteral("DIR")),
            QCommandLineOption(QStringLiteral("json"),
                               QStringLiteral("With --data: the findings as a JSON array."))};
}

QJsonArray asJson(const QList<Finding>& findings)
{
    QJsonArray list;
    for (const Finding& f : findings) {
        QJsonObject o{{QStringLiteral("symbol"), f.symbol},
                      {QStringLiteral("date"), isoDate(f.date)},
                      {QStringLiteral("kind"), Finding::kindName(f.kind)},
                      {QStringLiteral("detail"), f.detail}};
        if (f.end)
            o.insert(QStringLiteral("end"), isoDate(f.end));
        list.append(o);
    }
    return list;
}

// The data checks: 0 when nothing is suspect, 6 with findings, 1 when a security could not be
// read or is not in the folder, 5 when the folder cannot be read.
int checkData(const QString& dir, const QStringList& symbols, bool json, QTextStream& out,
              QTextStream& err)
{
    if (!QDir(dir).exists()) {
        err << "tarnwick-cli: " << dir << ": no such folder\n";
        return ExitFolderProblem;
    }
    FolderDataCheck check;
    try {
        check = FolderDataCheck::run(dir, symbols);
    } catch (const ms::StoreError& e) {
        err << "tarnwick-cli: " << e.what() << '\n';
        return ExitFolderProblem;
    }
    if (json) {
        out << QJsonDocument(asJson(check.findings)).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (const Finding& f : check.findings)
            out << f.line() << '\n';
    }
    for (const QString& problem : check.problems)
        err << "tarnwick-cli: " << problem << '\n';
    const qsizetype n = check.findings.size();
    err << dir << ": " << check.checked << (check.checked == 1 ? " security" : " securities")
        << " checked, "
        << (n == 0 ? QStringLiteral("no findings")
                   : QStringLiteral("%1 finding%2").arg(n).arg(n == 1 ? "" : "s"))
        << '\n';
    if (!check.problems.isEmpty())
        return 1;
    return n == 0 ? 0 : ExitFindings;
}

} // namespace

CheckCommand::CheckCommand()
    : Command(QStringLiteral("check"), QStringLiteral("DIR | --data DIR [SYMBOL...]"),
              QStringLiteral("The damage the store finds in a folder, one line each, and the "
                             "securities it keeps\n"
                             "from being written; exit 0 when clean, 1 when damaged, 5 when DIR "
                             "holds no MetaStock index.\n"
                             "With --data, the suspect prices instead: a line per finding "
                             "(SYMBOL,DATE[,END],KIND,DETAIL);\n"
                             "exit 0 when there is none, 6 with findings."),
              0, -1, checkOptions(), ReadOnly)
{
}

int CheckCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    const QCommandLineParser& parser = line.parser;
    if (parser.isSet(QStringLiteral("data")))
        return checkData(parser.value(QStringLiteral("data")), line.arguments,
                         parser.isSet(QStringLiteral("json")), out, err);
    if (parser.isSet(QStringLiteral("json")))
        return usageError(err, QStringLiteral("--json needs --data"));
    // Without --data, exactly one DIR, said as for every command.
    if (line.arguments.isEmpty())
        return usageError(err, QStringLiteral("expects %1").arg(arguments()));
    if (line.arguments.size() > 1)
        return usageError(err, QStringLiteral("too many arguments ('%1'); expects %2")
                                   .arg(line.arguments.mid(1).join(u' '), arguments()));
    return check(line.arguments[0], out, err);
}

} // namespace cli
