// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunProgram.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// A run only ends early when it hangs. Under the sanitizers an import of 65,534 rows out of date
// order takes most of a minute on a busy machine.
#ifdef TARNWICK_SANITIZE
constexpr int HangBoundMs = 300000;
#else
constexpr int HangBoundMs = 60000;
#endif

} // namespace

ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input,
                      const QString& cwd, const QProcessEnvironment& env)
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    if (p.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(HangBoundMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (p.state() != QProcess::NotRunning)
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
