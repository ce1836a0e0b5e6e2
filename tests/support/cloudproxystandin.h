#pragma once

// A cloud proxy for tests: secure WebSocket ("wss") on 127.0.0.1 with the test certificate.
// A connection to "/proxy/account/info" is answered as the proxy's account information (one
// text reply per request, as WebRequestServer answers). Any other connection is a server
// connection: its first binary message must be the handshake request {"account": name}; the
// proxy answers it as the mode says and, once it accepted, relays binary messages both ways
// to the TLS port of a server (the in-process server), as raw bytes.
//
// Modes of the handshake answer:
//   Accept    {"status": "accepted", "guid", "name"} in one message, for a known account name or
//             guid; an unknown one is refused
//   Chunked   the same answer in three messages
//   Oversized answerBytes bytes of an answer that never completes, in one message
//   Silent    nothing
//   Refuse    {"status": "refused"}
// refuseFrom: connections from the n-th on (counted from 1) are refused whatever the mode.
// refuseOpening: the WebSocket opening handshake itself is refused (403, then the line closes),
// as a proxy does that turns the account away before any message.
//
// Everything is recorded: handshake requests (one text per connection, "<not JSON>" when the
// first message was something else), account information requests, the bytes relayed each way.
// Header-only and without Q_OBJECT.

#include "foundation/cryptoutil.h"
#include "support/testcertificate.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSslSocket>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <memory>

class CloudProxyStandIn
{
public:
    enum class Mode { Accept, Chunked, Oversized, Silent, Refuse };

    QString accountName = QStringLiteral("acme");
    QString accountGuid = QStringLiteral("{ac3e0000-0000-4000-8000-0000000000a1}");
    Mode mode = Mode::Accept;
    int answerBytes = 65001;
    int refuseFrom = 0;
    bool refuseOpening = false;
    // Account information: the user and the flag beside it, and the meta data the proxy masks.
    QString infoUser = QStringLiteral("{0d5e0000-0000-4000-8000-000000000001}");
    bool singleUser = true;
    QJsonObject meta{ { QStringLiteral("plan"), QStringLiteral("team") }, { QStringLiteral("seats"), 5 } };

    QList<QJsonObject> handshakes;       // parsed requests, in order of arrival
    QStringList handshakeTexts;          // the raw first messages
    QList<QJsonObject> infoRequests;
    qint64 relayedToServer = 0;
    qint64 relayedToClient = 0;
    QList<QByteArray> afterRefusal;      // messages received on a connection that was not accepted
    int refusedOpenings = 0;

    CloudProxyStandIn()
        : m_server(QStringLiteral("CloudProxyStandIn"), QWebSocketServer::SecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_context, [this] { accept(); });
        QObject::connect(&m_server, &QWebSocketServer::originAuthenticationRequired, &m_context,
                         [this](QWebSocketCorsAuthenticator* authenticator) {
                             if (refuseOpening) {
                                 ++refusedOpenings;
                                 authenticator->setAllowed(false);
                             }
                         });
    }

    ~CloudProxyStandIn()
    {
        m_server.close();
        for (const QPointer<QWebSocket>& socket : qAsConst(m_sockets))
            delete socket.data();
        for (const QPointer<QSslSocket>& socket : qAsConst(m_relays))
            delete socket.data();
    }

    // serverPort: the TLS port relayed to (0: no server behind the proxy).
    bool start(const TestCertificate& certificate, quint16 serverPort)
    {
        m_serverPort = serverPort;
        m_server.setSslConfiguration(certificate.serverConfiguration());
        return m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    // What the account service names as the proxy: host and port.
    QString hostAndPort() const { return QStringLiteral("localhost:%1").arg(port()); }
    int connections() const { return m_connections; }

    QJsonObject acceptedAnswer() const
    {
        return QJsonObject{ { QStringLiteral("status"), QStringLiteral("accepted") },
                            { QStringLiteral("guid"), accountGuid },
                            { QStringLiteral("name"), accountName } };
    }

private:
    struct Connection
    {
        int number = 0;
        bool answered = false;
        bool accepted = false;
        QPointer<QSslSocket> relay;
    };

    void accept()
    {
        while (QWebSocket* socket = m_server.nextPendingConnection()) {
            m_sockets.append(socket);
            if (socket->requestUrl().path() == QLatin1String("/proxy/account/info")) {
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [this, socket](const QString& text) { answerInfo(socket, text); });
                continue;
            }
            auto connection = std::make_shared<Connection>();
            connection->number = ++m_connections;
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [this, socket, connection](const QByteArray& bytes) { onMessage(socket, *connection, bytes); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [connection] {
                if (connection->relay)
                    connection->relay->disconnectFromHost();
            });
        }
    }

    void answerInfo(QWebSocket* socket, const QString& text)
    {
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        infoRequests.append(request);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QByteArray binary = QJsonDocument(meta).toBinaryData();
        QT_WARNING_POP
        const QJsonObject inner{ { QStringLiteral("user"), infoUser },
                                 { QStringLiteral("singleUser"), singleUser },
                                 { QStringLiteral("meta"), QString::fromLatin1(CryptoUtil::encryptXORShuffle(binary).toBase64()) } };
        const bool known = request.value(QStringLiteral("account")).toString() == accountName;
        const QJsonObject result{ { QStringLiteral("success"), known }, { QStringLiteral("result"), inner } };
        const QJsonObject reply{ { QStringLiteral("path"), QStringLiteral("/proxy/account/info") },
                                 { QStringLiteral("success"), known },
                                 { QStringLiteral("result"), result } };
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson()));
    }

    void onMessage(QWebSocket* socket, Connection& connection, const QByteArray& bytes)
    {
        if (connection.accepted) {
            relayedToServer += bytes.size();
            if (connection.relay)
                connection.relay->write(bytes);
            return;
        }
        if (connection.answered) {
            afterRefusal.append(bytes);
            return;
        }
        connection.answered = true;
        handshakeTexts.append(QString::fromUtf8(bytes));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            handshakeTexts.last() = QStringLiteral("<not JSON>");
            socket->close(QWebSocketProtocol::CloseCodeProtocolError);
            return;
        }
        const QJsonObject request = document.object();
        handshakes.append(request);
        const QString name = request.value(QStringLiteral("account")).toString();
        const bool known = name == accountName || name == accountGuid;
        const bool refused = !known || mode == Mode::Refuse || (refuseFrom > 0 && connection.number >= refuseFrom);
        switch (refused ? Mode::Refuse : mode) {
        case Mode::Silent:
            return;
        case Mode::Refuse:
            socket->sendBinaryMessage(QJsonDocument(QJsonObject{ { QStringLiteral("status"), QStringLiteral("refused") } }).toJson());
            return;
        case Mode::Oversized:
            // An object that never closes: a long run of blanks after its brace.
            socket->sendBinaryMessage("{" + QByteArray(answerBytes - 1, ' '));
            return;
        case Mode::Chunked: {
            const QByteArray answer = QJsonDocument(acceptedAnswer()).toJson();
            const int third = answer.size() / 3;
            socket->sendBinaryMessage(answer.left(third));
            socket->sendBinaryMessage(answer.mid(third, third));
            socket->sendBinaryMessage(answer.mid(2 * third));
            break;
        }
        case Mode::Accept:
            socket->sendBinaryMessage(QJsonDocument(acceptedAnswer()).toJson());
            break;
        }
        connection.accepted = true;
        if (m_serverPort != 0)
            openRelay(socket, connection);
    }

    // Written bytes wait in the TLS socket until its handshake is done.
    void openRelay(QWebSocket* socket, Connection& connection)
    {
        auto* relay = new QSslSocket;
        m_relays.append(relay);
        connection.relay = relay;
        relay->setPeerVerifyMode(QSslSocket::VerifyNone);
        QPointer<QWebSocket> guard(socket);
        QObject::connect(relay, &QSslSocket::readyRead, relay, [this, relay, guard] {
            const QByteArray bytes = relay->readAll();
            if (!guard)
                return;
            relayedToClient += bytes.size();
            guard->sendBinaryMessage(bytes);
        });
        QObject::connect(relay, &QSslSocket::disconnected, relay, [guard] {
            if (guard)
                guard->close();
        });
        relay->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_serverPort);
    }

    QObject m_context;
    QWebSocketServer m_server;
    quint16 m_serverPort = 0;
    int m_connections = 0;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QPointer<QSslSocket>> m_relays;
};
