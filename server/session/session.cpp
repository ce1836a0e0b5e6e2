#include "session.h"

#include "authcache.h"
#include "client.h"
#include "servercontext.h"
#include "db/database.h"
#include "protocol/dispatchresult.h"
#include "protocol/framehandler.h"
#include "protocol/internalpushevent.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "protocol/streamprotocol.h"
#include "web/sslconfiguration.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

namespace AppServer {

namespace {

const char* const TlsInitSignature = "bool AppServer::Session::init(qintptr)";

std::atomic<int> s_handshakeTimeout{Session::DefaultHandshakeTimeout};
std::atomic<int> s_firstFrameTimeout{Session::DefaultFirstFrameTimeout};
std::atomic<int> s_frameProgressTimeout{Session::DefaultFrameProgressTimeout};
std::atomic<int> s_minFrameRate{Session::DefaultMinFrameRate};
std::atomic<int> s_frameRateGrace{Session::DefaultFrameRateGrace};
const char* const LocalInitSignature = "bool AppServer::Session::init(quintptr)";

// The answer to every request of a session whose database does not open.
const QString DatabaseUnavailableText = QStringLiteral("Die Datenbank des Kontos lässt sich nicht öffnen.");

// Every TLS initialisation of the process runs under this lock, every local-socket one under
// the other.
QMutex& tlsInitMutex()
{
    static QMutex mutex;
    return mutex;
}

QMutex& localInitMutex()
{
    static QMutex mutex;
    return mutex;
}

void registerPushScopeMetaType()
{
    // The scope crosses threads with the blocking publish; both spellings occur in connects.
    static const bool registered = [] {
        qRegisterMetaType<Session::PushScope>("AppServer::Session::PushScope");
        qRegisterMetaType<Session::PushScope>("Session::PushScope");
        return true;
    }();
    Q_UNUSED(registered)
}

// The local certificate first, then the rest of the configured chain, so that a peer that
// verifies against its CAs also gets the intermediates.
QList<QSslCertificate> localChain(const QSslConfiguration& configuration)
{
    QList<QSslCertificate> chain{configuration.localCertificate()};
    const QList<QSslCertificate> configured = configuration.caCertificates();
    for (const QSslCertificate& certificate : configured) {
        if (!chain.contains(certificate))
            chain.append(certificate);
    }
    return chain;
}

} // namespace

Session::Session(SessionThread* thread)
    : QObject(nullptr)
    , m_thread(thread)
    , m_authCache(new AuthCache(this))
{
    setUpPipeline();
}

Session::Session(QSslSocket* socket, ProtocolHub* hub, QObject* parent)
    : QObject(parent)
    , m_ready(true)
    , m_externalSocket(true)
    , m_sslSocket(socket)
    , m_protocolHub(hub)
    , m_authCache(new AuthCache(this))
{
    setUpPipeline();
    if (socket) {
        connect(socket, &QIODevice::readyRead, this, &Session::onReadData);
        connect(socket, &QObject::destroyed, this, &Session::onExtSocketDestroyed);
    }
}

Session::Session(QWebSocket* socket, ProtocolHub* hub, QObject* parent)
    : QObject(parent)
    , m_ready(true)
    , m_externalSocket(true)
    , m_webSocket(socket)
    , m_protocolHub(hub)
    , m_authCache(new AuthCache(this))
{
    setUpPipeline();
    if (socket) {
        connect(socket, &QWebSocket::binaryFrameReceived, this, &Session::onBinaryFrameReceived);
        connect(socket, &QObject::destroyed, this, &Session::onExtSocketDestroyed);
    }
}

Session::Session(Database* database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_authCache(new AuthCache(this))
{
}

void Session::setUpPipeline()
{
    registerPushScopeMetaType();
    m_creationTime = QDateTime::currentDateTimeUtc();
    m_frameHandler = new FrameHandler(this);
    connect(m_frameHandler, &FrameHandler::sigEndOfFrame, this, &Session::onEndOfFrame);
    connect(m_frameHandler, &FrameHandler::sigStreamHdr, this, &Session::onStreamHdr);
    connect(m_frameHandler, &FrameHandler::sigStreamData, this, &Session::onStreamData);
    connect(m_frameHandler, &FrameHandler::sigStreamDone, this, &Session::onStreamDone);
    connect(m_frameHandler, &FrameHandler::sigFatalError, this, &Session::onFatalSessionError);
    connect(this, &Session::sigStreamAborted, m_frameHandler, &FrameHandler::onStreamAborted);
}

bool Session::isLoopbackAddress(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 ipv4 = address.toIPv4Address(&mapped);
        // The unspecified address converts as well, to 0.0.0.0, which is no loopback either.
        if (mapped)
            return QHostAddress(ipv4).isLoopback();
    }
    return address.isLoopback();
}

bool Session::init(qintptr descriptor)
{
    QMutexLocker locker(&tlsInitMutex());
    if (m_sslSocket) {
        qDebug() << "Session::init - already connected, returning";
        return false;
    }

    auto* socket = new QSslSocket(this);
    m_sslSocket = socket;
    connect(socket, &QSslSocket::encrypted, this, &Session::onReady);
    connect(socket, &QIODevice::readyRead, this, &Session::onReadData);
    connect(socket, &QAbstractSocket::disconnected, this, &Session::onDisconnected);

    bool adopted = socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                               QIODevice::ReadWrite);
    if (!adopted) {
        qDebug().noquote() << "FAIL Socket descriptor refused:" << socket->errorString()
                           << TlsInitSignature;
    } else {
        // The key and certificate come from the files the session's own server configured (not
        // those of another server of the process); a session never falls back on built-in
        // material. Only a session without a server takes the process's configuration.
        const ServerContext* context = server();
        const QSslConfiguration configured =
            context ? context->tlsConfiguration() : SslConfiguration::instance()->sslConfiguration();
        if (configured.localCertificate().isNull() || configured.privateKey().isNull()) {
            qDebug().noquote() << "FAIL No TLS certificate or private key configured"
                               << TlsInitSignature;
            adopted = false;
        } else {
            socket->setReadBufferSize(TlsReadBufferSize);
            socket->setLocalCertificateChain(localChain(configured));
            socket->setPrivateKey(configured.privateKey());
            setPeerLocal(isLoopbackAddress(socket->peerAddress()));
            setPeerAddress(socket->peerAddress().toString());
            m_frameHandler->setBudgeted(true);
            startPeerTimer(s_handshakeTimeout, "TLS handshake");
            socket->startServerEncryption();
        }
    }

    openDatabase();

    if (!adopted) {
        // Destroying the socket closes an adopted descriptor; nobody is told of that
        // disconnect, the false result is the report.
        socket->disconnect(this);
        m_sslSocket = nullptr;
        delete socket;
    }
    return adopted;
}

bool Session::init(quintptr descriptor)
{
    QMutexLocker locker(&localInitMutex());
    if (m_localSocket) {
        qDebug() << "FAIL Already connected" << LocalInitSignature;
        return false;
    }
    openDatabase();

    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        // An unusable descriptor must not pass for a ready connection.
        qDebug().noquote() << "FAIL Socket descriptor refused:" << socket->errorString()
                           << LocalInitSignature;
        delete socket;
        return false;
    }
    m_localSocket = socket;
    connect(socket, &QIODevice::readyRead, this, &Session::onReadData);
    connect(socket, &QLocalSocket::disconnected, this, &Session::onDisconnected);
    setPeerLocal(true);
    setPeerAddress(QStringLiteral("local"));
    m_frameHandler->setBudgeted(true);
    startPeerTimer(s_firstFrameTimeout, "first frame");

    m_ready = true;
    replaceSendChannel();
    m_sendChannel = new Client(socket, this);
    // Whoever called init must be able to finish its own wiring before the report.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT sigClientConnected(this); }, Qt::QueuedConnection);
    return true;
}

void Session::setPeerTimeouts(int handshakeMs, int firstFrameMs, int frameProgressMs)
{
    s_handshakeTimeout = handshakeMs;
    s_firstFrameTimeout = firstFrameMs;
    s_frameProgressTimeout = frameProgressMs;
}

void Session::setFrameRateLimit(int bytesPerSecond, int graceMs)
{
    s_minFrameRate = bytesPerSecond;
    s_frameRateGrace = graceMs;
}

void Session::setServer(ServerContext* server, QObject* listener)
{
    m_server = server;
    m_listener = listener;
}

ServerContext* Session::server() const
{
    return m_listener ? m_server : nullptr;
}

void Session::openDatabase()
{
    if (m_database)
        return;
    m_database = new Database(this);
    // An idle or unauthenticated peer never needs it; its first statement opens it.
    if (ServerContext* context = server())
        m_database->initDeferred(context->databasePath());
}

bool Session::databaseOpens()
{
    // A session without a server has a connection without a file: nothing to open.
    return !m_database || m_database->path().isEmpty() || m_database->ensureOpen();
}

void Session::close()
{
    if (m_sslSocket)
        m_sslSocket->close();
    else if (m_localSocket)
        m_localSocket->close();
}

void Session::abort()
{
    if (m_sslSocket)
        m_sslSocket->abort();
    else if (m_localSocket)
        m_localSocket->abort();
}

QString Session::userGuid() const
{
    return m_authCache->grantedUserGuid();
}

void Session::sendPushEvent(PushProtocol* push, PushScope scope)
{
    if (!push)
        return;
    ++m_pushesPublished;
    if (isSignalConnected(QMetaMethod::fromSignal(&Session::sigSendPushEvent)))
        Q_EMIT sigSendPushEvent(this, push, scope);
    else
        push->deleteLater();
}

void Session::postPush(PushProtocol* push)
{
    ++m_pushesPosted;
    QCoreApplication::postEvent(this, new InternalPushEvent(push), Qt::NormalEventPriority);
}

void Session::abortStream(const QString& requestId, bool anyUser)
{
    Q_EMIT sigRequestStreamAbort(requestId, anyUser);
}

void Session::onReadData()
{
    QByteArray bytes;
    if (m_sslSocket)
        bytes = m_sslSocket->readAll();
    else if (m_localSocket)
        bytes = m_localSocket->readAll();
    handOver(bytes);
}

void Session::onBinaryFrameReceived(const QByteArray& bytes, bool last)
{
    Q_UNUSED(last)
    handOver(bytes);
}

void Session::handOver(const QByteArray& bytes)
{
    // A copy: the hook may replace itself while it runs.
    const RawDataHook hook = m_rawDataHook;
    if (hook && hook(bytes))
        return;
    if (!m_frameHandler)
        return;
    m_bytesToParser += quint64(bytes.size());
    // Parsed in a later turn of the loop, never inside the socket's notification; queued calls
    // keep the order of arrival.
    QMetaObject::invokeMethod(this, [this, bytes] { parseRead(bytes); }, Qt::QueuedConnection);
}

void Session::parseRead(const QByteArray& bytes)
{
    if (!m_frameHandler)
        return;
    const bool continued = m_frameHandler->hasIncompleteFrame();
    const quint64 ended = m_framesEnded;
    m_frameHandler->processSocketData(bytes);
    // A frame that began in this read is timed from now.
    if (m_frameHandler->hasIncompleteFrame() && (!continued || m_framesEnded != ended))
        m_frameClock.start();
    watchPeer();
}

void Session::watchPeer()
{
    // Until the first frame is complete its own limit runs on.
    if (!m_peerTimer || !m_sawFrame)
        return;
    if (m_frameHandler && m_frameHandler->hasIncompleteFrame())
        watchFrame();
    else if (!m_served && m_requestsUnderWay == 0)
        startPeerTimer(s_firstFrameTimeout, "a successful request");
    else
        m_peerTimer->stop();
}

void Session::watchFrame()
{
    const int progressMs = s_frameProgressTimeout;
    const int rate = s_minFrameRate;
    const int graceMs = s_frameRateGrace;
    if (rate <= 0 || graceMs <= 0) {
        startPeerTimer(progressMs, "progress of a frame");
        return;
    }
    // The moment at which the bytes received so far fall below the rate; a peer that keeps
    // sending just within the progress limit would otherwise hold its frame, and its share of
    // the incomplete frames' budget, for as long as it likes.
    const qint64 received = m_frameHandler->incompleteFrameReceived();
    const qint64 dueMs = std::max<qint64>(graceMs, received * 1000 / rate) - m_frameClock.elapsed();
    if (progressMs > 0 && progressMs <= dueMs)
        startPeerTimer(progressMs, "progress of a frame");
    else
        startPeerTimer(int(std::clamp<qint64>(dueMs, 1, INT_MAX)), "the least rate of a frame");
}

void Session::endRequest(bool succeeded)
{
    m_requestsUnderWay = std::max(0, m_requestsUnderWay - 1);
    if (succeeded)
        m_served = true;
    // A frame under way keeps the limit its own bytes set.
    if (m_frameHandler && !m_frameHandler->hasIncompleteFrame())
        watchPeer();
}

void Session::startPeerTimer(int ms, const char* what)
{
    if (ms <= 0) {
        if (m_peerTimer)
            m_peerTimer->stop();
        return;
    }
    if (!m_peerTimer) {
        m_peerTimer = new QTimer(this);
        m_peerTimer->setSingleShot(true);
        connect(m_peerTimer, &QTimer::timeout, this, &Session::onPeerTimeout);
    }
    m_peerWaitsFor = what;
    m_peerTimer->start(ms);
}

void Session::onPeerTimeout()
{
    qDebug().noquote() << "FAIL Peer" << m_peerAddress << "cut off:" << m_peerWaitsFor << "not within"
                       << m_peerTimer->interval() << "ms";
    abort();
}

void Session::onReady()
{
    if (!m_sslSocket)
        return;
    m_ready = true;
    replaceSendChannel();
    m_sendChannel = new Client(m_sslSocket.data(), this);
    if (m_peerTimer)
        startPeerTimer(s_firstFrameTimeout, "first frame");
    Q_EMIT sigClientConnected(this);
}

void Session::replaceSendChannel()
{
    if (!m_sendChannel)
        return;
    qDebug() << "Session::ready - m_sendChannel was not null";
    delete m_sendChannel;
    m_sendChannel = nullptr;
}

void Session::onDisconnected()
{
    if (!m_ready || m_externalSocket) {
        Q_EMIT sigClientConnectFailed(this);
        return;
    }
    Q_EMIT sigClientDisconnected(this);
}

void Session::onExtSocketDestroyed()
{
    m_sslSocket = nullptr;
    m_webSocket = nullptr;
    m_externalSocket = false;
}

void Session::onFatalSessionError()
{
    close();
}

void Session::onEndOfFrame(Protocol* protocol)
{
    ++m_framesEnded;
    if (!m_sawFrame) {
        m_sawFrame = true;
        if (m_peerTimer)
            m_peerTimer->stop();
    }
    Q_EMIT sigEndOfFrame(protocol);
    if (!protocol)
        return;
    // A stream ends itself; any other frame that nobody takes over is dropped here, or every
    // keep-alive would stay with the parser for the life of the connection.
    const bool isStream = qobject_cast<StreamProtocol*>(protocol) != nullptr;
    if (!m_protocolHub) {
        // Without a hub an event could never be authenticated nor answered.
        qDebug() << "FAIL No protocol hub, frame dropped" << protocol->protocolIdentifier();
        if (!isStream)
            protocol->deleteLater();
        return;
    }

    ProtocolEvent* event = protocol->createEvent(m_protocolHub);
    if (!event) {
        if (!isStream)
            protocol->deleteLater();
        return;
    }
    // Only what authentication needs: the parameters of a request wait until it is granted.
    if (!event->parseForAuth()) {
        delete event;
        return;
    }
    // Under way from here until it is answered, refused or dropped: the peer may wait for it
    // as long as it takes.
    ++m_requestsUnderWay;
    // Without its database nobody can be authenticated: rather than leave the client to its
    // time-out, the request is answered with the reason.
    if (!databaseOpens()) {
        auto* refused = new DispatchResult(event, DispatchResult::ExecError);
        refused->message = DatabaseUnavailableText;
        onDispatchDone(event, refused);
        return;
    }
    connect(event, &ProtocolEvent::sigAuthDone, this, &Session::onAuthDone, Qt::UniqueConnection);
    event->auth();
}

void Session::onAuthDone(ProtocolEvent* event, bool granted)
{
    if (!event)
        return;
    if (!granted) {
        // No answer of any kind: the client's own time-out reports the failure.
        event->deleteLater();
        endRequest(false);
        return;
    }
    // A body that does not decode gets no answer, like any frame that does not.
    if (!event->parseRest()) {
        event->deleteLater();
        endRequest(false);
        return;
    }
    auto* request = qobject_cast<RequestEvent*>(event);
    if (request && (request->tooManyParameters() || request->parametersTooLarge())) {
        auto* refused = new DispatchResult(event, DispatchResult::ParameterError);
        refused->message = request->tooManyParameters() ? QStringLiteral("Too many parameters")
                                                        : QStringLiteral("Parameters too large");
        onDispatchDone(event, refused);
        return;
    }
    connect(event, &ProtocolEvent::sigDispatchDone, this, &Session::onDispatchDone,
            Qt::UniqueConnection);
    event->dispatch();
}

void Session::onDispatchDone(ProtocolEvent* event, DispatchResult* result)
{
    if (!event)
        return;
    bool succeeded = false;
    if (event->protocolIdentifier() == Protocol::Request) {
        const std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(result));
        if (!response) {
            qDebug() << "FAIL No dispatch result for request" << event->id();
        } else {
            if (result->responseCode != DispatchResult::OK) {
                auto* request = qobject_cast<RequestEvent*>(event);
                qDebug() << "FAIL responseCode" << result->responseCode
                         << (request ? request->target().moduleName : QString())
                         << (request ? request->target().functionName : QString()) << event->id();
            }
            queuePacket(response->data(), Protocol::Response, answerGoesAlone());
            succeeded = result->responseCode == DispatchResult::OK;
        }
    }
    // The result goes with its event.
    event->deleteLater();
    m_pushesPublished = 0;
    endRequest(succeeded);
}

// A response is written a turn of the event loop after it is queued, so that the pushes posted
// to this session meanwhile leave in the same write behind it, and the other sessions have that
// turn to write the pushes the request published. Clients rely on that: once an answer is in,
// the pushes of its change are too (lists that leave out the push of their own change, a second
// session of the same user). An answer that no push of this session waits for, to a request
// that published none, would leave alone after that turn as well: it goes at once, and only the
// turn is saved.
bool Session::answerGoesAlone() const
{
    return m_pushesPublished == 0 && m_pushesPosted.load() == 0;
}

void Session::customEvent(QEvent* event)
{
    if (event->type() != InternalPushEvent::PushEventType) {
        QObject::customEvent(event);
        return;
    }
    // Subscription was checked by whoever posted it.
    auto* pushEvent = dynamic_cast<InternalPushEvent*>(event);
    --m_pushesPosted;
    if (pushEvent && pushEvent->pushData())
        queuePacket(pushEvent->pushData()->data(), Protocol::Push);
}

void Session::queuePacket(const QByteArray& payload, int type, bool atOnce)
{
    if (!m_sendChannel) {
        qDebug() << "FAIL No send channel, packet dropped" << type;
        return;
    }
    Client::Packet packet;
    packet.payload = payload;
    packet.type = type;
    m_sendChannel->queue(packet, atOnce);
}

void Session::onStreamHdr(StreamProtocol* stream)
{
    Q_EMIT sigStreamHdr(stream);
}

void Session::onStreamData(StreamProtocol* stream, QByteArray data)
{
    Q_EMIT sigStreamData(stream, data);
}

void Session::onStreamDone(StreamProtocol* stream)
{
    Q_EMIT sigStreamDone(stream);
}

} // namespace AppServer
