// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include "common/AppPaths.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 2000;
const QByteArray Request = QByteArrayLiteral("raise\n");

// Without a runtime folder the socket lives in the shared temp folder, where another user could
// put one first; a start that handed over to it would just quit.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) ==
               0 &&
           cred.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), m_name(serverName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName()
{
    const QByteArray folder = QCryptographicHash::hash(QFile::encodeName(AppPaths::installDir()),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16);
    // The user's runtime folder when the session has one; the socket itself answers the user only.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return QDir(dir).filePath(
        QStringLiteral("tarnwick-%1-%2").arg(::getuid()).arg(QString::fromLatin1(folder)));
}

bool SingleInstance::handOver()
{
    // Two starts at the same moment: the lock makes one of them wait until the other listens.
    QLockFile lock(m_name + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(WaitMs);

    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(WaitMs) && peerIsThisUser(socket)) {
        socket.write(Request);
        socket.waitForBytesWritten(WaitMs);
        socket.disconnectFromServer();
        return true;
    }

    // Nobody answers: a socket left there is from a program that ended without removing it.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        m_error = QStringLiteral("a second start cannot find this one: %1: %2")
                      .arg(m_name, m_server->errorString());
        delete m_server;
        m_server = nullptr;
    } else {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    if (locked)
        lock.unlock();
    return false;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->canReadLine()) {
                if (socket->readLine(Request.size() + 1) == Request)
                    Q_EMIT activationRequested();
                socket->abort(); // one request a connection
            } else if (socket->bytesAvailable() > Request.size()) {
                socket->abort(); // not what a second start sends
            }
        });
    }
}

void bringMainWindowToFront()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != u"MainWindow" || !w->isVisible())
            continue;
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->raise();
        w->activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
