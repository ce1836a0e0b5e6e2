#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <atomic>

class QLocalSocket;
class QSslSocket;
class QTimer;
class QWebSocket;

namespace AppServer {

class AuthToken;
class DispatchResult;
class Protocol;
class ProtocolEvent;
class ProtocolHub;
class Session;
class StreamProtocol;

// One socket of a protocol connection and the frames written to it.
//
// Client end: made without a socket, moved to a thread of its own, initClient() there, then
// connectToHostSsl() or connectToHostWeb(). Incoming frames are read by a Session reader and every
// response or push reaches sigDispatchDone in the client's thread. The server's certificate is
// accepted when it verifies against the system's CAs or equals one of the trusted certificates;
// plain "ws" is used only towards loopback addresses.
//
// Server end: made around a session's accepted TLS or local socket, only to write responses,
// pushes and stream frames; the socket stays the session's.
//
// Writing: queue() releases one packet per report of written bytes, in order. A channel lock lets
// one stream sender own the connection: while it holds the lock its packets pass and ordinary
// packets are held back (in order) until the lock is released, never dropped. A disconnect
// clears the lock, the queue, the held packets and the bytes in flight.
//
// Keep-alives: the client end writes a keep-alive frame (type 4, no payload) as soon as it is
// connected and whenever it has sent nothing for keepAliveInterval(), so that a server that
// cuts off silent peers keeps an idle connection. One is written only between whole frames:
// never while a stream holds the channel lock, and behind whatever is queued. A WebSocket end
// writes none on connecting: a cloud proxy takes its raw handshake first (sendRaw).
class Client : public QObject
{
    Q_OBJECT

public:
    enum class ConnectionState
    {
        NotConnected = 0,
        Connected = 1
    };
    Q_ENUM(ConnectionState)

    // Why a connect ended before the connection stood.
    enum class ConnectionFailure
    {
        Unreachable = 0, // no connection came about: refused, not found, timed out, TLS failed
        Refused = 1      // a WebSocket peer answered the opening handshake without the upgrade
    };
    Q_ENUM(ConnectionFailure)

    enum SendError
    {
        SendOK = 0,
        SendNoSocket = 1,
        SendNotReady = 2,
        SendWaitForBytesWrittenFailed = 3,
        SendChannelLocked = 4
    };
    Q_ENUM(SendError)

    struct Packet
    {
        QByteArray payload;
        qint32 type = 0;
        qint64 size = 0; // 0: the payload's length
        qint32 raw = 0;  // non-zero: no frame header
        quint64 channelId = 0;
    };

    // Port on which connectToHostWeb speaks plain "ws" (towards loopback addresses only).
    static constexpr int PlainWebSocketPort = 1337;
    // How long a WebSocket close may take before the socket is aborted.
    static constexpr int WebSocketCloseTimeout = 1000;

    // Client end: no parent, no socket; initClient() after moving to the connection's thread.
    Client();
    // Server end: parent is the session, the socket is the session's.
    Client(QSslSocket* socket, Session* session);
    Client(QLocalSocket* socket, Session* session);
    ~Client() override;

    // Registers the server part's compiled-in resources; the registration's result.
    static int libInit();

    // Any thread: each posts the work into the client's thread.
    void connectToHostSsl(const QString& host, int port);
    void connectToHostWeb(const QString& host, int port);
    void sendRaw(const QByteArray& bytes);

    // Certificates the client accepts besides those that verify against the system's CAs
    // (the embedded server's own certificate, a pinned certificate of an account). Any thread.
    void setTrustedCertificates(const QList<QSslCertificate>& certificates);
    QList<QSslCertificate> trustedCertificates() const;

    QString host() const { return m_host; }
    int port() const { return m_port; }
    ProtocolHub* protocolHub() const { return m_protocolHub; }
    // Any thread: client modules and the client session ask from theirs.
    ConnectionState connectionState() const { return m_connectionState.load(); }
    Session* session() const { return m_session; }

    // Bytes a server end may hold queued for a peer that does not read; past them the session is
    // closed, as a server does with a client that does not read. Process-wide; set before the
    // server accepts connections.
    static constexpr qint64 DefaultSendQueueLimit = 64 * 1024 * 1024;
    static void setSendQueueLimit(qint64 bytes);
    static qint64 sendQueueLimit();

    // Milliseconds without sending after which the client end writes a keep-alive frame; 0 or
    // less: none at all (not even on connecting). Process-wide; a connection takes a changed
    // value from its next write on. Tests shorten it.
    static constexpr int DefaultKeepAliveInterval = 30000;
    static void setKeepAliveInterval(int ms);
    static int keepAliveInterval();
    // Keep-alive frames this client end has written. Any thread.
    quint64 keepAlivesSent() const { return m_keepAlivesSent.load(); }

    // Client's thread only. On the server end a packet that takes the queue past
    // sendQueueLimit() closes the session instead (it and every later packet are dropped). When
    // nothing is in flight and no posted write waits, the client end writes a packet at once,
    // and so does the server end a packet queued atOnce; the server end writes any other a turn
    // of the event loop later, together with whatever is queued meanwhile.
    void queue(const Packet& packet, bool atOnce = false);
    // Any thread: readiness and lock check, then the write is posted into the client's thread.
    SendError send(const Packet& packet);
    // Client's thread: writes one frame now.
    SendError privateSend(const Packet& packet);

    // Any thread. The holder may lock again; anybody else is refused while it holds the lock.
    bool lockChannel(quint64 id);
    // Releases the lock when id holds it, then sends the packets held back meanwhile.
    bool unlockChannel(quint64 id);
    quint64 lockedChannel() const;

    // "ws" on PlainWebSocketPort towards a loopback host, "wss" otherwise; no path.
    static QUrl webSocketUrl(const QString& host, int port);

    // The frame as privateSend writes it: the 12-byte header (unless raw) and the payload.
    static QByteArray frameBytes(const Packet& packet);
    // The same bytes, put into buffer (whose memory is reused) or, for a raw packet, the
    // payload itself.
    static const QByteArray& frameInto(const Packet& packet, QByteArray& buffer);

Q_SIGNALS:
    void sigConnected();
    // The connect ended before the connection stood; a refused WebSocket opening ends at once,
    // also while the peer keeps the line open.
    void sigConnectionFailed(
        AppServer::Client::ConnectionFailure failure = AppServer::Client::ConnectionFailure::Unreachable);
    void sigDisconnected();
    // Client end: the server's certificate neither verified nor was trusted; the connection ends.
    void sigPeerCertificateRejected(QSslCertificate certificate);
    void sigEndOfFrame(AppServer::Protocol* protocol);
    void sigStreamHdr(AppServer::StreamProtocol* stream);
    void sigStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigStreamDone(AppServer::StreamProtocol* stream);
    void sigAuthDone(AppServer::AuthToken* token);
    void sigDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    void sendReady();

public Q_SLOTS:
    void initClient();
    void initServer();
    // Any thread.
    void disconnectFromHost();
    void onAuth(AppServer::AuthToken* token);
    void onDispatch(AppServer::ProtocolEvent* event);

protected Q_SLOTS:
    void onAuthDone(AppServer::AuthToken* token);
    void onDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    void onExtSocketDestroyed();
    void onSocketEncrypted();
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onSocketSslErrors(const QList<QSslError>& errors);
    void onSocketError(QAbstractSocket::SocketError error);
    void onWebSocketConnected();
    void onWebSocketError(QAbstractSocket::SocketError error);
    void sendNext();
    void onServerBytesWritten();
    void onServerEncryptedBytesWritten();

private:
    void connectToHostSslImpl(const QString& host, int port);
    void connectToHostWebImpl(const QString& host, int port);
    void disconnectFromHostImpl();
    void privateSendRaw(const QByteArray& bytes);
    void createProtocolHub();
    void attachSession(Session* session);
    bool isTrusted(const QList<QSslError>& errors, const QSslCertificate& peer) const;
    bool anySocketConnected() const;
    void resetConnection();
    // The socket's end: sigDisconnected when it was connected, else sigConnectionFailed.
    void onSocketEnded();
    void closeWebSocket(QWebSocket* socket);
    // Posts privateSend(packet) into the client's thread, counted in m_postedSends.
    void postSend(const Packet& packet);
    // send(); mayWriteNow (client's thread only) writes the packet at once instead of posting
    // it when no posted write is waiting.
    SendError route(const Packet& packet, bool mayWriteNow);
    // Client's thread: privateSend(packet), then the TLS socket's buffer to the network.
    void writeAndFlush(const Packet& packet);
    // Client end, client's thread: counts the keep-alive interval from now (stops it when the
    // interval is off).
    void restartKeepAlive();
    // Client end, client's thread: writes a keep-alive unless traffic is under way (a stream
    // holds the channel, packets wait): that is sending too, and the interval starts again.
    void onKeepAliveDue();
    void sendKeepAlive();

    QPointer<QSslSocket> m_sslSocket;
    QPointer<QLocalSocket> m_localSocket;
    QPointer<QWebSocket> m_webSocket;
    // The WebSocket peer refused the opening handshake of the current connect.
    bool m_openingRefused = false;
    Session* m_session = nullptr;
    ProtocolHub* m_protocolHub = nullptr;
    QString m_host;
    int m_port = 0;
    std::atomic<ConnectionState> m_connectionState{ ConnectionState::NotConnected };
    bool m_externalSocket = false;
    // Made by initClient(): the end that sends requests; it writes them without a posted turn.
    bool m_clientEnd = false;

    mutable QMutex m_channelMutex;
    quint64 m_lockedChannel = 0;
    QList<Packet> m_heldPackets; // ordinary packets that met a held lock; under m_channelMutex
    QList<QSslCertificate> m_trustedCertificates; // under m_channelMutex
    // Writes posted and not run yet: the last of them hands what they wrote to the network.
    std::atomic<int> m_postedSends{0};

    // The frame being written, kept for the next one up to FrameBufferKept bytes.
    static constexpr int FrameBufferKept = 64 * 1024;
    QByteArray m_frameBuffer;

    QQueue<Packet> m_packetQueue;
    // Payload bytes in m_packetQueue.
    qint64 m_queuedBytes = 0;
    // Server end: the peer let the queue pass its bound; the session is closing.
    bool m_peerStalled = false;
    qint64 m_bytesInFlight = 0;
    // Write reports of the server end's TLS socket held back until its encrypted backlog drains.
    int m_heldWriteReports = 0;
    // Client end only: runs while connected, restarted by every write.
    QTimer* m_keepAliveTimer = nullptr;
    std::atomic<quint64> m_keepAlivesSent{0};
};

} // namespace AppServer

Q_DECLARE_METATYPE(AppServer::Client::Packet)
