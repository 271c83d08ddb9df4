// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A TLS server on 127.0.0.1 that only listens: it reads the ClientHello a client sends to
// https://127.0.0.1:PORT, keeps what it offers and closes the connection.
class ClientHelloRecorder : public QObject
{
    Q_OBJECT
public:
    // What a ClientHello offers, in its order.
    struct Hello
    {
        bool complete = false;          // a whole, well-formed ClientHello was read
        QList<quint16> cipherSuites;    // as sent, GREASE and signalling values included
        QList<quint16> supportedGroups; // the supported_groups extension (10)
        QList<QByteArray> alpn;         // the application_layer_protocol_negotiation one (16)
    };

    ClientHelloRecorder();
    QString baseUrl() const; // https://127.0.0.1:PORT
    QList<Hello> hellos() const { return m_hellos; }

    // Reads one TLS handshake record holding a ClientHello; complete false when it is not one
    // or is cut short.
    static Hello parse(const QByteArray& record);
    // Bytes of a record: 0 while its header is not all there.
    static qsizetype recordSize(const QByteArray& bytes);

private:
    QTcpServer m_server;
    QList<Hello> m_hellos;
};
