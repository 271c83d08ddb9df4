// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SettingsStore.h"
#include "shell/SingleInstance.h"
#include "support/TestHome.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondStartHandsOver()
    {
        TestHome home;
        SingleInstance first;
        QVERIFY(!first.handOver());
        QCOMPARE(first.error(), QString());
        QSignalSpy raised(&first, &SingleInstance::activationRequested);

        SingleInstance second;
        QVERIFY(second.handOver());
        QTRY_COMPARE(raised.size(), 1);
        QVERIFY(SingleInstance().handOver());
        QTRY_COMPARE(raised.size(), 2);
    }

    // Each installation folder has its own: parallel test runs do not meet.
    void otherInstallationFolderRunsApart()
    {
        TestHome home;
        SingleInstance first;
        QVERIFY(!first.handOver());
        const QString name = SingleInstance::serverName();
        TestHome other;
        QVERIFY(SingleInstance::serverName() != name);
        SingleInstance second;
        QVERIFY(!second.handOver());
        QCOMPARE(second.error(), QString());
    }

    // A program that died left its socket behind; or one that ended cleanly: the next start runs.
    void nothingListening()
    {
        TestHome home;
        {
            SingleInstance ended;
            QVERIFY(!ended.handOver());
        }
        SingleInstance next;
        QVERIFY(!next.handOver());
        QCOMPARE(next.error(), QString());
    }
    void staleSocketFile()
    {
        TestHome home;
        QFile left(SingleInstance::serverName());
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        SingleInstance next;
        QVERIFY(!next.handOver());
        QCOMPARE(next.error(), QString());
        QVERIFY(SingleInstance().handOver());
    }

    // Only the expected request brings the window up.
    void strangerIsIgnored()
    {
        TestHome home;
        SingleInstance first;
        QVERIFY(!first.handOver());
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        QLocalSocket s;
        s.connectToServer(SingleInstance::serverName());
        QVERIFY(s.waitForConnected(2000));
        s.write("delete everything\n");
        QVERIFY(s.waitForBytesWritten(2000));
        QTRY_COMPARE(s.state(), QLocalSocket::UnconnectedState); // sent away
        QCOMPARE(raised.size(), 0);

        // Endless bytes without a line end are not kept.
        QLocalSocket flood;
        flood.connectToServer(SingleInstance::serverName());
        QVERIFY(flood.waitForConnected(2000));
        flood.write(QByteArray(4096, 'r'));
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(raised.size(), 0);
    }

    // Another user's socket under our name (the shared temp folder): this start must not hand
    // over to it and quit, it runs.
    void otherUsersSocketIsNotHandedTo()
    {
        if (::getuid() != 0)
            QSKIP("needs root to listen as another user");
        TestHome home;
        const QByteArray path = QFile::encodeName(SingleInstance::serverName());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
        memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Bound as root, listening as nobody: the peer's credentials are the listener's.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        auto reap = qScopeGuard([&] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::unlink(path.constData());
        });
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
        ::close(ready[0]);

        SingleInstance start;
        QVERIFY(!start.handOver());
    }

    void frontFromMinimized()
    {
        QMainWindow main;
        main.setObjectName("MainWindow");
        main.show();
        main.showMinimized();
        QTRY_VERIFY(main.isMinimized());
        bringMainWindowToFront();
        QVERIFY(!main.isMinimized());
        QVERIFY(main.isVisible());
    }

    // The real program: a second start ends at once and leaves the first running.
    void twoProcesses()
    {
        TestHome home;
        SettingsStore::save("Tarnwick", "Options", "Show Tips at Startup", "0");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARNWICK_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TARNWICK_TEST_TIME_SCALE", "0.01");
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(TARNWICK_GUI), {});
        QVERIFY(first.waitForStarted());
        const auto stop = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
            QLocalServer::removeServer(SingleInstance::serverName()); // killed: left behind
        });
        QLocalSocket probe;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                probe.abort();
                probe.connectToServer(SingleInstance::serverName());
                return probe.waitForConnected(100);
            }(),
            60000);
        probe.disconnectFromServer();

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TARNWICK_GUI), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // (Qt itself may warn first about the session.)
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(said.endsWith("\ntarnwick: already running; brought it to the front\n") ||
                     said == "tarnwick: already running; brought it to the front\n",
                 said.constData());
        QCOMPARE(first.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
