// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientHelloRecorder.h"

#include <QTcpSocket>

namespace {

// Reads big-endian fields, remembering whether it ran past the end.
struct Reader
{
    QByteArray data;
    qsizetype at = 0;
    bool overrun = false;

    quint32 number(int bytes)
    {
        if (at + bytes > data.size()) {
            overrun = true;
            at = data.size();
            return 0;
        }
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(data.at(at++));
        return v;
    }
    QByteArray bytes(qsizetype n)
    {
        if (at + n > data.size()) {
            overrun = true;
            at = data.size();
            return {};
        }
        const QByteArray b = data.mid(at, n);
        at += n;
        return b;
    }
    // A field preceded by its length in `lengthBytes` bytes.
    Reader vector(int lengthBytes) { return Reader{bytes(number(lengthBytes))}; }
    bool atEnd() const { return at >= data.size(); }
};

QList<quint16> numbers16(Reader r)
{
    QList<quint16> list;
    while (!r.atEnd() && !r.overrun)
        list << quint16(r.number(2));
    return list;
}

} // namespace

ClientHelloRecorder::ClientHelloRecorder()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray got = socket->property("got").toByteArray() + socket->readAll();
                socket->setProperty("got", got);
                const qsizetype size = recordSize(got);
                if (size == 0 || got.size() < size)
                    return;
                m_hellos << parse(got.left(size));
                socket->abort();
            });
        }
    });
}

QString ClientHelloRecorder::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

qsizetype ClientHelloRecorder::recordSize(const QByteArray& bytes)
{
    if (bytes.size() < 5)
        return 0;
    return 5 + ((qsizetype(quint8(bytes.at(3))) << 8) | quint8(bytes.at(4)));
}

ClientHelloRecorder::Hello ClientHelloRecorder::parse(const QByteArray& record)
{
    Hello hello;
    Reader r{record};
    // The record: handshake (22), a version, the length of what follows.
    if (r.number(1) != 22)
        return hello;
    r.number(2);
    Reader body = r.vector(2);
    // The handshake message: ClientHello (1) and its 3-byte length.
    if (body.number(1) != 1)
        return hello;
    Reader h = body.vector(3);
    h.number(2); // legacy version
    h.bytes(32); // random
    h.vector(1); // session id
    hello.cipherSuites = numbers16(h.vector(2));
    h.vector(1); // compression methods
    Reader extensions = h.vector(2);
    while (!extensions.atEnd() && !extensions.overrun) {
        const quint32 type = extensions.number(2);
        Reader e = extensions.vector(2);
        if (type == 10) {
            hello.supportedGroups = numbers16(e.vector(2));
        } else if (type == 16) {
            Reader list = e.vector(2);
            while (!list.atEnd() && !list.overrun)
                hello.alpn << list.vector(1).data;
        }
    }
    hello.complete = !r.overrun && !body.overrun && !h.overrun && !extensions.overrun &&
                     !hello.cipherSuites.isEmpty();
    return hello;
}
