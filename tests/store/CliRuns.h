// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running tarnwick-cli from the folder tests: a private home, copies of the real folders, CSV
// input, several runs at once with the event loop going (so a fake service in the test can answer).
#include "support/IndependentReader.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

namespace cliruns {

inline const QString kRealFolders = QStringLiteral("/work/shared/msdata");

struct Run
{
    int status = -1; // exit code; -1 when it crashed or hung
    bool hung = false;
    QString out, err;
    qint64 ms = 0;
};

// A home of the tool's own (settings file in it): no pacing, and the given lock wait.
class Home
{
public:
    explicit Home(const QString& lockWaitSeconds = QStringLiteral("1"))
    {
        QFile conf(m_dir.filePath("Tarnwick.conf"));
        if (conf.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            conf.write("[Network]\nRequestsPerSecondPerHost=0\n[Store]\nLockWaitSeconds=" +
                       lockWaitSeconds.toLatin1() + '\n');
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

class Process
{
public:
    Process(const Home& home, const QStringList& args, const QByteArray& input = {},
            const QMap<QString, QString>& env = {}, std::function<void()> childSetup = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TARNWICK_HOME"), home.path());
        e.remove(QStringLiteral("TARNWICK_TEST_FAULT"));
        e.remove(QStringLiteral("TARNWICK_STORE_STATS"));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        m_p.setProcessEnvironment(e);
        if (childSetup)
            m_p.setChildProcessModifier(childSetup);
        m_timer.start();
        m_p.start(QStringLiteral(TARNWICK_CLI), args);
        m_p.write(input);
        m_p.closeWriteChannel();
    }
    ~Process()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }
    bool running() const { return m_p.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_p.processId(); }
    // Waits with the event loop running; a run that outlives `timeoutMs` is killed and marked hung.
    Run finish(int timeoutMs = 60000)
    {
        Run r;
        if (!QTest::qWaitFor([&] { return m_p.state() == QProcess::NotRunning; }, timeoutMs)) {
            r.hung = true;
            m_p.kill();
            m_p.waitForFinished(5000);
        }
        r.ms = m_timer.elapsed();
        r.status = !r.hung && m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1;
        r.out = QString::fromUtf8(m_p.readAllStandardOutput());
        r.err = QString::fromUtf8(m_p.readAllStandardError());
        return r;
    }

private:
    QProcess m_p;
    QElapsedTimer m_timer;
};

inline Run cli(const Home& home, const QStringList& args, const QByteArray& input = {},
               const QMap<QString, QString>& env = {}, int timeoutMs = 60000)
{
    return Process(home, args, input, env).finish(timeoutMs);
}

// Copies the plain files of a folder, writable, without flushing each to disk (QFile::copy does).
inline bool copyFolder(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(QFile::encodeName(to).constData(), ec);
    for (const QString& n : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        const fs::path target = QFile::encodeName(QDir(to).filePath(n)).constData();
        if (!fs::copy_file(QFile::encodeName(QDir(from).filePath(n)).constData(), target, ec))
            return false;
        fs::permissions(target,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        ec);
    }
    return true;
}

// A writable copy of a real folder's files; false when the real folders are not on this machine.
inline bool copyRealFolder(const QString& name, const QString& to)
{
    const QString from = kRealFolders + u'/' + name;
    return QDir(from).exists() && copyFolder(from, to);
}

// Import input: one row a calendar day from `first`, prices moving with the row number.
inline QByteArray csvRows(const QDate& first, int count, double base = 10)
{
    QByteArray csv = "Date,Open,High,Low,Close,Volume\n";
    for (int i = 0; i < count; ++i) {
        const double c = base + (i % 97) * 0.25;
        csv += first.addDays(i).toString(Qt::ISODate).toLatin1() + ',' +
               QByteArray::number(c - 0.5) + ',' + QByteArray::number(c + 1) + ',' +
               QByteArray::number(c - 1) + ',' + QByteArray::number(c) + ',' +
               QByteArray::number(1000 + i) + '\n';
    }
    return csv;
}

// The folder's entries without the lock file (which names its last holder) and temporary files
// (checked on their own): what "the folder's state" means when runs are compared.
inline QMap<QString, QByteArray> state(const QString& dir)
{
    QMap<QString, QByteArray> s = folderSnapshot(dir);
    s.remove(QStringLiteral(".tarnwick-lock"));
    s.removeIf([](const auto& it) { return it.key().contains(QStringLiteral("tarnwick-tmp")); });
    if (s.value(QStringLiteral(".tarnwick-journal")).isEmpty())
        s.remove(QStringLiteral(".tarnwick-journal"));
    return s;
}

inline QStringList leftovers(const QString& dir)
{
    QStringList out;
    for (const QString& n :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (n.contains(QStringLiteral("tarnwick-tmp")))
            out << n;
    return out;
}

} // namespace cliruns
