#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class QEvent;
class QHostAddress;
class QTimer;
class QLocalSocket;
class QSslSocket;
class QWebSocket;

namespace AppServer {

class AuthCache;
class Client;
class Database;
class DispatchResult;
class FrameHandler;
class Protocol;
class ProtocolEvent;
class ProtocolHub;
class PushProtocol;
class ServerContext;
class SessionThread;
class StreamProtocol;

// One protocol connection seen from its receiving end: it turns the bytes that arrive into
// frames, carries every complete request through authentication and dispatch, and writes the
// responses and pushes back through its send channel (a server-end Client).
//
// Four kinds, one per constructor:
// - server session (SessionThread): the transport comes later with init(), once per session;
// - reader over a client's connected TLS socket or WebSocket: parses what the server sends;
//   the socket stays the caller's and the session writes nothing itself;
// - database session: no transport, only database work.
//
// Everything runs in the session's thread. Other threads reach it only by posting an
// InternalPushEvent or through queued signals.
//
class Session : public QObject
{
    Q_OBJECT

public:
    // Who receives a published push.
    enum PushScope {
        PushToSubscribers = 0, // every connected session that subscribed to it
        PushToSender = 1,      // only the publishing session, if it subscribed
    };
    Q_ENUM(PushScope)

    // Sees every chunk of received bytes before the frame parser; true consumes the chunk.
    using RawDataHook = std::function<bool(const QByteArray&)>;

    // Read buffer bound of an adopted TLS socket: a fast sender is throttled by the socket.
    static constexpr qint64 TlsReadBufferSize = 262144;

    // How long a server session's peer may take, in ms: for the TLS handshake, for its first
    // complete frame once the transport is ready, and between two reads while a frame is
    // incomplete. Until one of its requests has been answered OK, a peer with no frame begun
    // and no request under way gets the first frame's time again, counted from its last frame
    // or from the answer or refusal of its last request. A peer past one is cut off.
    // Process-wide; they apply to sessions set up afterwards.
    static constexpr int DefaultHandshakeTimeout = 10000;
    static constexpr int DefaultFirstFrameTimeout = 60000;
    static constexpr int DefaultFrameProgressTimeout = 30000;
    static void setPeerTimeouts(int handshakeMs, int firstFrameMs, int frameProgressMs);
    // The least average rate, in bytes per second, at which an incomplete frame after the
    // first must have arrived since it began, once it is older than the grace (ms); a peer
    // below it is cut off. Process-wide like the timeouts; 0 for either: no such bound.
    static constexpr int DefaultMinFrameRate = 1024;
    static constexpr int DefaultFrameRateGrace = 30000;
    static void setFrameRateLimit(int bytesPerSecond, int graceMs);

    // A server session of thread (may be null); no parent, no transport and no protocol hub yet
    // (see setProtocolHub()).
    explicit Session(SessionThread* thread = nullptr);
    // Readers over a given, connected socket (not owned; forgotten when it is destroyed). hub is
    // not owned. Ready at once.
    Session(QSslSocket* socket, ProtocolHub* hub, QObject* parent);
    Session(QWebSocket* socket, ProtocolHub* hub, QObject* parent);
    // A database session: no transport, only database work (for example property access on
    // behalf of the server itself). database is not owned and must outlive the session.
    Session(Database* database, QObject* parent);

    // Adopts an accepted TCP connection and starts the server side of the TLS handshake with
    // the local certificate and private key of its server (ServerContext::tlsConfiguration(),
    // SslConfiguration::instance() for a session without server); the session is
    // ready (sigClientConnected) once the handshake is done. False when a TLS socket exists
    // already, the descriptor is refused, or the configuration lacks a certificate or a key
    // (the descriptor is then closed). Serialised with every other TLS init of the process.
    // Also prepares the session's own database connection on the server's database file,
    // which opens at its first statement (a closed one without server).
    bool init(qintptr descriptor);
    // Adopts an accepted local-socket connection, which owns the descriptor from now on; ready
    // at once, sigClientConnected follows from the event loop (never during the call). False
    // when a local socket exists already. Serialised with every other local-socket init. Opens
    // the session's database connection like the TLS form.
    bool init(quintptr descriptor);

    SessionThread* sessionThread() const { return m_thread; }
    // The server this session serves, as long as listener, the listener that accepted its
    // connection, lives (a server deletes its listener first when it goes). Neither is owned.
    void setServer(ServerContext* server, QObject* listener);
    // Null without a server, or once its listener is gone.
    ServerContext* server() const;
    // Not owned; null until one is given.
    ProtocolHub* protocolHub() const { return m_protocolHub; }
    // For the owner of the pipeline; does not call hub->setSession().
    void setProtocolHub(ProtocolHub* hub) { m_protocolHub = hub; }

    // UTC; null for a database session.
    QDateTime creationTime() const { return m_creationTime; }
    // The send channel, child of the session; null until the transport is ready (always null
    // for readers and database sessions).
    Client* client() const { return m_sendChannel; }
    bool isReady() const { return m_ready; }

    void setRawDataHook(RawDataHook hook) { m_rawDataHook = std::move(hook); }
    // Received bytes handed on to the frame parser, those a raw-data hook consumed not counted.
    // Session's thread.
    quint64 bytesToParser() const { return m_bytesToParser; }

    // The session's own connection, on which the server functions of this connection run
    // their statements; used only from the session's thread. Null while none is set.
    Database* database() const { return m_database; }

    // The verdict on the last authentication of this connection; created with the session and
    // owned by it, never null.
    AuthCache* authCache() const { return m_authCache; }
    // The user guid the authentication cache last granted, kept when the cache is cleared; a
    // null string while nobody has logged in yet or after a refused attempt. Any thread.
    QString userGuid() const;

    // Whether the peer is on this machine: a local socket or a loopback address
    // (isLoopbackAddress). init() sets it; until then the peer counts as remote. Only a local
    // peer may log in with the empty password.
    void setPeerLocal(bool local) { m_peerLocal = local; }
    bool isPeerLocal() const { return m_peerLocal; }
    // The peer's address as text ("local" for a local socket); empty until init() or for a
    // session without socket.
    void setPeerAddress(const QString& address) { m_peerAddress = address; }
    QString peerAddress() const { return m_peerAddress; }
    // 127.0.0.0/8 and ::1, also in the IPv4-mapped form (::ffff:127.0.0.1) in which a listener
    // on all addresses sees an IPv4 peer; no other address, the IPv4-compatible form
    // (::127.0.0.1) included.
    static bool isLoopbackAddress(const QHostAddress& address);

    // Publishes push through sigSendPushEvent (a blocking call into the listener). The push is
    // handed over: the receiver deletes it, or the session does (deferred) when nobody
    // listens. The caller must not use it afterwards.
    void sendPushEvent(AppServer::PushProtocol* push, AppServer::Session::PushScope scope);
    // Any thread: hands a push published elsewhere (or here) to this session's thread, where it
    // goes to the peer as a push frame (an InternalPushEvent posted to the session).
    void postPush(AppServer::PushProtocol* push);
    // Asks the listener to abort the stream of requestId (sigRequestStreamAbort) in this session
    // and every other session of its user (a client runs its streams on a second connection);
    // with anyUser, the administrator's reach, in every session.
    void abortStream(const QString& requestId, bool anyUser = false);

Q_SIGNALS:
    void sigClientConnected(AppServer::Session* session);
    void sigClientDisconnected(AppServer::Session* session);
    // The transport went away before the session was ready (or it was a reader's socket).
    void sigClientConnectFailed(AppServer::Session* session);
    // Every complete frame, before its event is made.
    void sigEndOfFrame(AppServer::Protocol* protocol);
    // A stream frame's header, a chunk of its data and its end, in that order.
    void sigStreamHdr(AppServer::StreamProtocol* stream);
    void sigStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigStreamDone(AppServer::StreamProtocol* stream);
    // Emitted by whoever gives up the current stream; resets the frame parser's stream.
    void sigStreamAborted();
    void sigSendPushEvent(AppServer::Session* session, AppServer::PushProtocol* push,
                          AppServer::Session::PushScope scope);
    void sigRequestStreamAbort(QString requestId, bool anyUser);
    // From the listener: a client asked to abort the stream of requestId.
    void sigAbortStream(QString requestId);

public Q_SLOTS:
    // Closes the TLS socket, else the local socket; nothing for a WebSocket or no socket.
    void close();
    // Ends the transport at once, dropping bytes not yet sent (a peer that stopped reading would
    // otherwise keep a closing socket alive). Nothing for a WebSocket or without a socket.
    void abort();

    void onReadData();
    void onBinaryFrameReceived(const QByteArray& bytes, bool last);
    void onReady();
    void onDisconnected();
    void onExtSocketDestroyed();
    void onFatalSessionError();
    void onEndOfFrame(AppServer::Protocol* protocol);
    void onAuthDone(AppServer::ProtocolEvent* event, bool granted);
    void onDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    void onStreamHdr(AppServer::StreamProtocol* stream);
    void onStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void onStreamDone(AppServer::StreamProtocol* stream);

protected:
    // Delivers an InternalPushEvent to the peer as a push frame.
    void customEvent(QEvent* event) override;

private:
    // Creation time, authentication cache, frame handler and its wiring.
    void setUpPipeline();
    void handOver(const QByteArray& bytes);
    // Destroys a send channel left from an earlier transport.
    void replaceSendChannel();
    void queuePacket(const QByteArray& payload, int type, bool atOnce = false);
    // Whether a response may be written at once rather than a turn of the event loop later:
    // only when it would go out alone then too, which keeps the peers meeting an answer and the
    // pushes of its request as they always have (see onDispatchDone).
    bool answerGoesAlone() const;
    // Parses one read, then keeps the peer's time limit: the first frame's, or the progress
    // of a frame begun.
    void parseRead(const QByteArray& bytes);
    void watchPeer();
    // The limit of an incomplete frame: progress, or its least rate, whichever runs out first.
    void watchFrame();
    // A request of the peer was answered (succeeded: OK), refused or dropped.
    void endRequest(bool succeeded);
    void startPeerTimer(int ms, const char* what);
    void onPeerTimeout();
    // The session's own connection, once, for the server of its thread; opened at first use.
    void openDatabase();
    // Whether the session's connection to the server's database is open or opens now (it may
    // not: descriptors used up, the file gone or unreadable); true for a session without one.
    bool databaseOpens();

    bool m_ready = false;
    bool m_externalSocket = false;
    QPointer<QSslSocket> m_sslSocket;
    QPointer<QWebSocket> m_webSocket;
    QPointer<QLocalSocket> m_localSocket;
    FrameHandler* m_frameHandler = nullptr;
    Client* m_sendChannel = nullptr;
    SessionThread* m_thread = nullptr;
    ServerContext* m_server = nullptr;
    QPointer<QObject> m_listener;
    ProtocolHub* m_protocolHub = nullptr;
    QDateTime m_creationTime;
    Database* m_database = nullptr;
    AuthCache* m_authCache = nullptr;
    RawDataHook m_rawDataHook;
    quint64 m_bytesToParser = 0;
    bool m_peerLocal = false;
    QString m_peerAddress;
    // Server sessions only: the peer's present time limit and what it is for.
    QTimer* m_peerTimer = nullptr;
    const char* m_peerWaitsFor = nullptr;
    bool m_sawFrame = false;
    // A request of the peer was answered OK; requests taken in and not yet answered or
    // refused; frames completed; since when the incomplete frame has been arriving.
    bool m_served = false;
    int m_requestsUnderWay = 0;
    quint64 m_framesEnded = 0;
    QElapsedTimer m_frameClock;
    // Pushes this session published since its last answer; session's thread only.
    int m_pushesPublished = 0;
    // Pushes posted to this session and not yet queued for its peer.
    std::atomic<int> m_pushesPosted{0};
};

// The session's database; null without a session.
inline Database* databaseOf(Session* session)
{
    return session ? session->database() : nullptr;
}

} // namespace AppServer
