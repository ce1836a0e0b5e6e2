// A server session over real sockets: a local socket and TLS on 127.0.0.1, adopted by
// descriptor as the session thread does. The peer writes framed requests as a client does and
// reads back every frame with its own parser.

#include "core/sessionthread.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/framehandler.h"
#include "protocol/frameheader.h"
#include "protocol/internalpushevent.h"
#include "protocol/protocolhub.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "session/client.h"
#include "session/session.h"
#include "support/messagecapture.h"
#include "support/testcertificate.h"
#include "web/sslconfiguration.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

using namespace AppServer;

namespace {

// Drives a Session from outside by giving it one end of a real connection and checking what comes
// out of the other. Pipeline supplies the server side: bytes the session reads become frames, pass
// through the hub for authentication, reach the dispatcher and EchoFunction, and return through
// the hub as responses. Peer is the client side: its connectTo() accepts a bare descriptor, passes
// it to init() and must succeed before its other methods are used. The hub is attached separately,
// so that a session can also be tried without one. Further tests run a session on a WebSocket,
// publish a push without a connection, and sort addresses into loopback and others.
enum class Transport { Local, Tls };
// The way a row of disconnectReports ends its connection. PeerLeavesBeforeHandshake makes sense
// for TLS only, since it relies on a connection that stays short of sigClientConnected.
enum class Ending { PeerLeaves, PeerLeavesBeforeHandshake, FatalFrame };
// None installs no raw-data hook. The other two install one that records the bytes, and they
// differ only in its return value: false for Declines, true for Consumes.
enum class Hook { None, Declines, Consumes };

// Used both as the module's name and as the target of the requests, so the two cannot drift apart.
// The log line expected in conversation() spells the name out and has to be changed along with it.
const QString ModuleName = QStringLiteral("EchoServer");

// Answers "text" back as "echo".
class EchoFunction : public ServerFunction
{
    Q_OBJECT

public:
    QString signature() const override { return QStringLiteral("Echo"); }

    // The result is built on the event it answers, and both leave together through sigDone.
    // Echoing the text lets a test tell two answers apart by content as well as by id.
    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        auto* result = new DispatchResult(event, DispatchResult::OK);
        result->createData(QStringLiteral("echo")).setValue(request->param(QStringLiteral("text")).value);
        Q_EMIT sigDone(event, result);
    }
};

class EchoServer : public ServerModule
{
    Q_OBJECT

public:
    void createFunctions() override { registerFunction(new EchoFunction); }
    QString name() const override { return ModuleName; }
};

// Both keep the accepted descriptor instead of wrapping it in a socket: the session adopts it.
class DescriptorTcpServer : public QTcpServer
{
public:
    // Accepted connections in order of arrival, not yet adopted. Whoever takes one out must pass
    // it to something that closes it, here Session::init().
    QList<qintptr> descriptors;

protected:
    // The base implementation is left out on purpose: it would create a QTcpSocket on the
    // descriptor, which would then have two owners once the session adopts it.
    void incomingConnection(qintptr descriptor) override { descriptors.append(descriptor); }
};

class DescriptorLocalServer : public QLocalServer
{
public:
    QList<quintptr> descriptors;

protected:
    // QLocalServer passes an unsigned descriptor where QTcpServer passes a signed one. The
    // difference matters later: it selects the overload of Session::init(), unsigned for a local
    // socket and signed for TLS.
    void incomingConnection(quintptr descriptor) override { descriptors.append(descriptor); }
};

// The header states the payload's size, so the two must be built from the same bytes. An empty
// payload, as the keep-alive row uses, gives a header alone.
QByteArray frame(Protocol::Id type, const QByteArray& payload)
{
    return FrameHeader::encode(type, payload.size()) + payload;
}

// The frame of one request to EchoServer; the request's guid goes to guid.
QByteArray requestFrame(const QString& function, const QString& user, const QString& text, QString* guid)
{
    // guid must not be null, as it is dereferenced here. The protocol object lives only until the
    // return, by which time its bytes have been copied into the frame.
    std::unique_ptr<RequestProtocol> request(
        RequestFactory::build(EventTarget(ModuleName, function), AuthData(user, QStringLiteral("secret")),
                              {EventData(QStringLiteral("text"), text)}, *guid));
    return frame(Protocol::Request, request->data());
}

// The session thread's pipeline without the server core: hub, a stand-in authenticator that
// refuses "intruder", the dispatcher and EchoServer.
class Pipeline
{
public:
    // Connects the stages in a circle: the hub asks for authentication, gets the token back,
    // forwards the request to the dispatcher and receives the result. The session is created last
    // and without a hub; attachHub() adds that.
    Pipeline()
    {
        m_thread.registerModule(new EchoServer);
        QObject::connect(&hub, &ProtocolHub::sigForwardAuth, &hub, [this](AuthToken* token) {
            if (token->user() == QLatin1String("intruder"))
                token->setAccessDenied();
            else
                token->setAccessGranted();
            // Reported back for a refused token as well, directly from within the signal. What
            // follows from a refusal is the hub's decision, not that of this lambda.
            hub.onAuthDone(token);
        });
        QObject::connect(&hub, &ProtocolHub::sigForwardDispatch, m_thread.dispatcher(), &Dispatcher::onDispatch);
        QObject::connect(m_thread.dispatcher(), &Dispatcher::sigDispatched, &hub, &ProtocolHub::onDispatchDone);
        session.reset(new Session(&m_thread));
    }

    // The thread owns no hub yet: it is given the way the server core will give it.
    void attachHub()
    {
        // Both directions are needed: the session passes its frames to the hub, and the hub has to
        // know the session its answers go to. May be called before the connection is made or while
        // it already stands.
        session->setProtocolHub(&hub);
        hub.setSession(session.get());
    }

private:
    // Declared first and so destroyed last: the session is given this thread's address, and the
    // hub is connected to its dispatcher. The session goes first of the three, while the other two
    // still exist.
    SessionThread m_thread;

public:
    ProtocolHub hub;
    std::unique_ptr<Session> session;
};

// The client end: a connected socket, a parser for what the session sends, and the frames
// received so far.
class Peer : public QObject
{
    Q_OBJECT

public:
    explicit Peer(Transport transport)
        : m_transport(transport)
        , m_reader(this)
    {
        // The parser reports complete frames only, so onFrame() never has to deal with a partial
        // one.
        connect(&m_reader, &FrameHandler::sigEndOfFrame, this, &Peer::onFrame);
    }

    // Connects to a listening server and hands the accepted descriptor to session->init(); a
    // TLS peer starts its handshake only with handshake set. False on any failure.
    bool connectTo(Session* session, const TestCertificate& certificate, bool handshake = true)
    {
        // Set up before init(), so that a signal emitted too early, from inside init(), is counted
        // and makes connectTo() fail.
        QSignalSpy connected(session, &Session::sigClientConnected);
        bool initialised = false;
        if (m_transport == Transport::Local) {
            // The process id keeps test runs on the same machine from competing for one server
            // name.
            const QString name = QStringLiteral("tst_sessiontransport-%1").arg(QCoreApplication::applicationPid());
            // A run that crashed can leave its socket file behind on Unix, and listen() would then
            // fail because the name is taken.
            QLocalServer::removeServer(name);
            if (!m_localServer.listen(name))
                return false;
            auto* socket = new QLocalSocket(this);
            m_device = socket;
            socket->connectToServer(name);
            // The wait runs the event loop, which the server needs in order to accept. The
            // descriptor arrives in the list from there.
            if (!QTest::qWaitFor([this] { return !m_localServer.descriptors.isEmpty(); }))
                return false;
            // The list holds quintptr, so this calls the overload for local sockets. Changing the
            // element type would silently send the descriptor down the TLS path.
            initialised = session->init(m_localServer.descriptors.takeFirst());
        } else {
            if (!m_tcpServer.listen(QHostAddress::LocalHost))
                return false;
            auto* socket = new QSslSocket(this);
            m_device = socket;
            if (handshake) {
                socket->setSslConfiguration(certificate.clientConfiguration());
                // The connection goes to the numeric address, while "localhost" is the name the
                // server certificate is checked against.
                socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_tcpServer.serverPort(),
                                               QStringLiteral("localhost"));
            } else {
                // A plain TCP connect on the same socket class: no TLS greeting is ever sent, so
                // the session is left waiting in its handshake.
                socket->connectToHost(QHostAddress::LocalHost, m_tcpServer.serverPort());
            }
            if (!QTest::qWaitFor([this] { return !m_tcpServer.descriptors.isEmpty(); }))
                return false;
            initialised = session->init(m_tcpServer.descriptors.takeFirst());
        }
        // Passes on whatever has arrived, be it half a frame or several; the parser keeps the
        // state between calls. Both branches have set m_device by now.
        connect(m_device, &QIODevice::readyRead, this, [this] { m_reader.processSocketData(m_device->readAll()); });
        // Never reported from inside init().
        if (!initialised || connected.count() != 0)
            return false;
        // With a handshake, success means that sigClientConnected came within ten seconds. Without
        // one the signal cannot come, so a successful init() is enough. A local peer uses the
        // default and waits for the signal too.
        return !handshake || connected.wait(10000);
    }

    // Needs an earlier connectTo(), since m_device is null until then.
    void write(const QByteArray& bytes) { m_device->write(bytes); }
    // QIODevice has no common call for leaving a server, so the socket's actual type decides.
    // Anything that is not a local socket is the QSslSocket, reached through its base class.
    void disconnectFromServer()
    {
        if (auto* local = qobject_cast<QLocalSocket*>(m_device))
            local->disconnectFromServer();
        else
            qobject_cast<QAbstractSocket*>(m_device)->disconnectFromHost();
    }
    bool isConnected() const
    {
        if (auto* local = qobject_cast<QLocalSocket*>(m_device))
            return local->state() == QLocalSocket::ConnectedState;
        return qobject_cast<QAbstractSocket*>(m_device)->state() == QAbstractSocket::ConnectedState;
    }

    // In order of arrival, and only those that could be parsed. The peer keeps ownership, so a
    // pointer taken from here is valid no longer than the peer.
    const std::vector<std::unique_ptr<ResponseEvent>>& responses() const { return m_responses; }
    // The payload of each push frame without its header, which makes it directly comparable with
    // PushProtocol::data().
    const QList<QByteArray>& pushes() const { return m_pushes; }

private Q_SLOTS:
    // Sorts a received frame into pushes or responses. A push is kept as bytes and its protocol
    // object released with deleteLater(), because the parser is still emitting it. Other frames
    // are turned into an event, which is dropped unless it is a response that parses.
    void onFrame(AppServer::Protocol* protocol)
    {
        if (protocol->protocolIdentifier() == Protocol::Push) {
            m_pushes.append(protocol->data());
            protocol->deleteLater();
            return;
        }
        std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
        auto* response = qobject_cast<ResponseEvent*>(event.get());
        if (response && response->parse()) {
            // Ownership moves from event to the list. Without the release both would delete the
            // same object, as response is only another pointer to it.
            event.release();
            m_responses.emplace_back(response);
        }
    }

private:
    Transport m_transport;
    DescriptorLocalServer m_localServer;
    DescriptorTcpServer m_tcpServer;
    // Null until connectTo() creates the socket, which is a child of this peer and is deleted with
    // it.
    QIODevice* m_device = nullptr;
    FrameHandler m_reader;
    std::vector<std::unique_ptr<ResponseEvent>> m_responses;
    QList<QByteArray> m_pushes;
};

} // namespace

// These types are columns of the data tables, and QFETCH reads them through QVariant. The macro
// specialises a Qt template and therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(Transport)
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Hook)
Q_DECLARE_METATYPE(QHostAddress::SpecialAddress)

class TestSessionTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before each data row, whereas initTestCase() runs once for the whole
    // class.
    void init();

    void conversation_data();
    void conversation();
    void unansweredFramesAreReleased_data();
    void unansweredFramesAreReleased();
    void disconnectReports_data();
    void disconnectReports();
    void initFails_data();
    void initFails();
    void webSocketReader_data();
    void webSocketReader();
    void publishedPushIsHandedOver_data();
    void publishedPushIsHandedOver();
    void loopbackPeerIsLocal_data();
    void loopbackPeerIsLocal();
    void onlyLoopbackAddressesAreLocal_data();
    void onlyLoopbackAddressesAreLocal();

private:
    void addTransportRows();

    // Holds the files of the test certificate and is removed with the test object, so it must live
    // as long as the class and not just as long as initTestCase().
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
};

void TestSessionTransport::initTestCase()
{
    // Registered by name so that signals carrying these pointers can be queued and recorded by
    // QSignalSpy; the tests read the pointers back out of the spies.
    qRegisterMetaType<ProtocolEvent*>("ProtocolEvent*");
    qRegisterMetaType<Protocol*>("Protocol*");
    // A skip in initTestCase() skips all tests of the class, including those that use no TLS.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed to make the test certificate");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_certificate.create(m_dir.path()));
}

// The TLS configuration is one instance for the whole process, and initFails() replaces it with
// incomplete ones. Setting it again before each row keeps the rows independent of their order.
void TestSessionTransport::init()
{
    SslConfiguration::instance()->setSslConfiguration(m_certificate.serverConfiguration());
}

void TestSessionTransport::addTransportRows()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("local socket") << Transport::Local;
    QTest::newRow("tls") << Transport::Tls;
}

void TestSessionTransport::conversation_data()
{
    addTransportRows();
}

// One connection carries the whole exchange, so the counts build on each other: two echoes, then a
// third response for the unknown function, and still three after the push.
void TestSessionTransport::conversation()
{
    QFETCH(Transport, transport);
    Pipeline pipeline;
    pipeline.attachHub();
    Session* session = pipeline.session.get();
    Peer peer(transport);
    QVERIFY(peer.connectTo(session, m_certificate));
    QVERIFY(session->isReady());
    QVERIFY(session->client());
    QVERIFY(session->isPeerLocal());
    // A session that already has its client must turn down another descriptor. The cast picks the
    // overload of the transport in use, and the requests below show that the existing connection
    // survived the attempt.
    if (transport == Transport::Local)
        QVERIFY(!session->init(quintptr(0)));
    else
        QVERIFY(!session->init(qintptr(0)));

    // Two requests in one write: both answered, in order.
    QString first;
    QString second;
    // Writing both frames as one block makes the session's parser find the boundary between them
    // by the size in the first header.
    peer.write(requestFrame(QStringLiteral("Echo"), QStringLiteral("anna"), QStringLiteral("eins"), &first)
               + requestFrame(QStringLiteral("Echo"), QStringLiteral("anna"), QStringLiteral("zwei"), &second));
    QTRY_COMPARE(peer.responses().size(), size_t(2));
    QCOMPARE(peer.responses().at(0)->id(), first);
    QCOMPARE(peer.responses().at(0)->responseCode(), int(DispatchResult::OK));
    QCOMPARE(peer.responses().at(0)->param(QStringLiteral("echo")).value.toString(), QStringLiteral("eins"));
    QCOMPARE(peer.responses().at(1)->id(), second);
    QCOMPARE(peer.responses().at(1)->param(QStringLiteral("echo")).value.toString(), QStringLiteral("zwei"));

    // Refused credentials get no answer at all; the next request is answered. An answer to the
    // refused one would arrive first.
    MessageCapture messages;
    QString refused;
    QString unknown;
    // Had the refused request been answered, its response would be the one at index 2 and the id
    // compared below would be that of refused, not unknown.
    peer.write(requestFrame(QStringLiteral("Echo"), QStringLiteral("intruder"), QStringLiteral("x"), &refused));
    peer.write(requestFrame(QStringLiteral("Nope"), QStringLiteral("anna"), QStringLiteral("y"), &unknown));
    QTRY_COMPARE(peer.responses().size(), size_t(3));
    ResponseEvent* response = peer.responses().at(2).get();
    QCOMPARE(response->id(), unknown);
    QCOMPARE(response->responseCode(), int(DispatchResult::UnknownFunction));
    QCOMPARE(response->message(), QStringLiteral("Function 'Nope' not found!"));
    // Compared as a whole list: exactly one such line, for the unknown function. The refused
    // request must not add another.
    const QStringList failLines = messages.lines().filter(QStringLiteral("FAIL responseCode"));
    QCOMPARE(failLines, QStringList{QStringLiteral(
            "FAIL responseCode DispatchResult::ResponseCode::UnknownFunction \"EchoServer\" \"Nope\" \"%1\"")
                                            .arg(unknown)});

    // A push posted by the listener leaves as a push frame with the push's own bytes.
    std::unique_ptr<PushProtocol> push(PushFactory::build(
        QStringLiteral("changed"), EventTarget(ModuleName, QStringLiteral("Echo")),
        {EventData(QStringLiteral("id"), 42)}));
    // The event queue takes over the event but not the push, which stays with the unique_ptr. It
    // has to outlive the delivery, as its bytes are compared afterwards.
    QCoreApplication::postEvent(session, new InternalPushEvent(push.get()));
    QTRY_COMPARE(peer.pushes().size(), 1);
    QCOMPARE(peer.pushes().first(), push->data());
    QCOMPARE(peer.responses().size(), size_t(3));
}

void TestSessionTransport::unansweredFramesAreReleased_data()
{
    QTest::addColumn<bool>("withHub");
    QTest::addColumn<int>("type");
    QTest::newRow("keep-alive") << true << int(Protocol::KeepAlive);
    QTest::newRow("request before the hub is given") << false << int(Protocol::Request);
}

// Sends a frame that gets no answer, checks that its protocol object is deleted, and then that the
// same connection still serves a normal request.
void TestSessionTransport::unansweredFramesAreReleased()
{
    QFETCH(bool, withHub);
    QFETCH(int, type);
    Pipeline pipeline;
    if (withHub)
        pipeline.attachHub();
    Session* session = pipeline.session.get();
    Peer peer(Transport::Local);
    QVERIFY(peer.connectTo(session, m_certificate));
    // The spy copies only the pointer from the signal, so it does not keep the protocol alive and
    // cannot distort the check below.
    QSignalSpy frames(session, &Session::sigEndOfFrame);

    QString dropped;
    peer.write(type == Protocol::Request
                       ? requestFrame(QStringLiteral("Echo"), QStringLiteral("anna"), QStringLiteral("x"), &dropped)
                       : frame(Protocol::KeepAlive, QByteArray()));
    QVERIFY(frames.wait(10000));
    // Nobody takes these frames over: neither the parser nor a stalled event may keep them.
    QPointer<Protocol> protocol = frames.first().first().value<Protocol*>();
    QVERIFY(protocol);
    QTRY_VERIFY(protocol.isNull());

    // In the keep-alive row this repeats the call with the same hub and session; in the other row
    // the session gets its hub only now, with the connection already open.
    pipeline.attachHub();
    QString answered;
    peer.write(requestFrame(QStringLiteral("Echo"), QStringLiteral("anna"), QStringLiteral("y"), &answered));
    QTRY_COMPARE(peer.responses().size(), size_t(1));
    // The first response must belong to the second request. A request that had been held back and
    // answered once the hub arrived would show up here with the id in dropped.
    QCOMPARE(peer.responses().front()->id(), answered);
}

void TestSessionTransport::disconnectReports_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<Ending>("ending");
    // The last two columns are the expected numbers of sigClientDisconnected and
    // sigClientConnectFailed. In each row they add up to one.
    QTest::addColumn<int>("disconnected");
    QTest::addColumn<int>("failed");
    QTest::newRow("local peer leaves") << Transport::Local << Ending::PeerLeaves << 1 << 0;
    QTest::newRow("tls peer leaves") << Transport::Tls << Ending::PeerLeaves << 1 << 0;
    QTest::newRow("tls peer leaves before handshake") << Transport::Tls << Ending::PeerLeavesBeforeHandshake << 0 << 1;
    QTest::newRow("local frame size out of bounds") << Transport::Local << Ending::FatalFrame << 1 << 0;
    QTest::newRow("tls frame size out of bounds") << Transport::Tls << Ending::FatalFrame << 1 << 0;
}

void TestSessionTransport::disconnectReports()
{
    QFETCH(Transport, transport);
    QFETCH(Ending, ending);
    QFETCH(int, disconnected);
    QFETCH(int, failed);
    Pipeline pipeline;
    pipeline.attachHub();
    Session* session = pipeline.session.get();
    QSignalSpy connectedSpy(session, &Session::sigClientConnected);
    QSignalSpy disconnectedSpy(session, &Session::sigClientDisconnected);
    QSignalSpy failedSpy(session, &Session::sigClientConnectFailed);
    Peer peer(transport);
    // Only the row that leaves early connects without a handshake; the others are fully connected
    // when the ending begins.
    QVERIFY(peer.connectTo(session, m_certificate, ending != Ending::PeerLeavesBeforeHandshake));

    if (ending == Ending::FatalFrame)
        peer.write(FrameHeader::encode(Protocol::Request, FrameHandler::MaxFrameDataSize + 1));
    else
        peer.disconnectFromServer();
    // The sum is awaited because either signal may be the one that comes. The two lines after it
    // then tell which one it was.
    QTRY_COMPARE(disconnectedSpy.count() + failedSpy.count(), 1);
    QCOMPARE(disconnectedSpy.count(), disconnected);
    QCOMPARE(failedSpy.count(), failed);
    // A failed connection was never reported as connected: with failed at 1 this expects 0, with
    // failed at 0 it expects 1.
    QCOMPARE(connectedSpy.count(), 1 - failed);
    // Here the peer has not left by itself, so losing the connection shows that the session closed
    // it.
    if (ending == Ending::FatalFrame)
        QTRY_VERIFY(!peer.isConnected());
}

void TestSessionTransport::initFails_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("withCertificate");
    QTest::addColumn<bool>("withKey");
    QTest::newRow("tls without certificate") << Transport::Tls << false << true;
    QTest::newRow("tls without key") << Transport::Tls << true << false;
    QTest::newRow("tls without either") << Transport::Tls << false << false;
    // Both material columns set: the descriptor is the fault.
    QTest::newRow("tls descriptor refused") << Transport::Tls << true << true;
    QTest::newRow("local descriptor refused") << Transport::Local << true << true;
}

// init() has to fail without leaving a socket, a client or a later sigClientConnected behind. The
// columns choose the cause: a missing certificate or key, or, with both present, a descriptor that
// does not exist.
void TestSessionTransport::initFails()
{
    QFETCH(Transport, transport);
    QFETCH(bool, withCertificate);
    QFETCH(bool, withKey);
    // Starts from a configuration without certificate and key, so that a part not set below is
    // really missing.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (withCertificate)
        configuration.setLocalCertificate(m_certificate.certificate());
    if (withKey)
        configuration.setPrivateKey(m_certificate.key());
    SslConfiguration::instance()->setSslConfiguration(configuration);

    Pipeline pipeline;
    Session* session = pipeline.session.get();
    QSignalSpy connected(session, &Session::sigClientConnected);
    MessageCapture messages;
    const bool badDescriptor = withCertificate && withKey;
    if (badDescriptor) {
        // No process has that many descriptors open.
        const int unused = 1 << 20;
        QVERIFY(transport == Transport::Local ? !session->init(quintptr(unused)) : !session->init(qintptr(unused)));
        QVERIFY(!messages.lines().filter(QStringLiteral("FAIL Socket descriptor refused")).isEmpty());
    } else {
        // A real accepted connection gives a valid descriptor, which leaves the missing TLS
        // material as the only reason to fail.
        DescriptorTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QTRY_VERIFY(!server.descriptors.isEmpty());
        QVERIFY(!session->init(server.descriptors.takeFirst()));
        QCOMPARE(messages.lines().filter(QStringLiteral("FAIL No TLS certificate or private key configured")).size(), 1);
        // The adopted descriptor was closed with the socket.
        QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
    }
    QVERIFY(session->findChildren<QSslSocket*>().isEmpty());
    QVERIFY(session->findChildren<QLocalSocket*>().isEmpty());
    QVERIFY(!session->client());
    // A signal that was queued rather than emitted at once would only be delivered here, so the
    // count is taken afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(connected.count(), 0);
}

void TestSessionTransport::webSocketReader_data()
{
    QTest::addColumn<Hook>("hook");
    QTest::newRow("no hook") << Hook::None;
    QTest::newRow("hook declines") << Hook::Declines;
    QTest::newRow("hook consumes") << Hook::Consumes;
}

// The client end's reader: what the server sends is parsed, authenticated at once and passed
// to the hub for dispatch, unless the raw-data hook takes the bytes first.
void TestSessionTransport::webSocketReader()
{
    QFETCH(Hook, hook);
    QWebSocketServer server(QStringLiteral("tst_sessiontransport"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QWebSocket client;
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    QTRY_VERIFY(server.hasPendingConnections());
    // The server hands the accepted socket over without a parent.
    const std::unique_ptr<QWebSocket> socket(server.nextPendingConnection());
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    ProtocolHub hub;
    // The session uses a socket and a hub it does not own. Both are declared before it and so are
    // destroyed after it.
    Session reader(socket.get(), &hub, nullptr);
    QVERIFY(reader.isReady());
    QList<QByteArray> hooked;
    if (hook != Hook::None) {
        // The return value decides: true keeps the bytes from the parser, false lets them through
        // after the hook has seen them.
        reader.setRawDataHook([&hooked, hook](const QByteArray& bytes) {
            hooked.append(bytes);
            return hook == Hook::Consumes;
        });
    }
    QSignalSpy dispatched(&hub, &ProtocolHub::sigForwardDispatch);

    DispatchResult result;
    // A fixed id, so that the event forwarded by the hub can be matched to this very response.
    result.requestGuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
    result.setResponseCode(DispatchResult::OK);
    std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(&result));
    const QByteArray bytes = frame(Protocol::Response, response->data());
    client.sendBinaryMessage(bytes);

    if (hook == Hook::Consumes) {
        QTRY_COMPARE(hooked.size(), 1);
        // Delivers what is still queued, so that a dispatch merely delayed would be counted before
        // the check for none.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dispatched.count(), 0);
    } else {
        QVERIFY(dispatched.wait(10000));
        // A declining hook sees the complete frame, header included, and exactly once.
        QCOMPARE(hooked, hook == Hook::None ? QList<QByteArray>() : QList<QByteArray>{bytes});
        QPointer<ProtocolEvent> event = dispatched.first().first().value<ProtocolEvent*>();
        QCOMPARE(event->id(), result.requestGuid);
        // The client's dispatch proxy answers through the hub; the reader then lets the event go.
        hub.onDispatchDone(event.data(), nullptr);
        QTRY_VERIFY(event.isNull());
    }
    QCOMPARE(hooked.isEmpty(), hook == Hook::None);

    // Closing is the client end's business for a WebSocket.
    reader.close();
    QCoreApplication::processEvents();
    // reader.close() must leave the WebSocket open on both sides; the connection ends only with
    // client.close() below.
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    client.close();
}

void TestSessionTransport::publishedPushIsHandedOver_data()
{
    QTest::addColumn<bool>("listened");
    QTest::newRow("listener takes it") << true;
    QTest::newRow("nobody listens") << false;
}

// A bare session, without pipeline or connection, is enough to follow who owns a published push.
// With a listener the push is handed over and the listener must delete it; without one the session
// has to release it.
void TestSessionTransport::publishedPushIsHandedOver()
{
    QFETCH(bool, listened);
    Session session;
    Session* sender = nullptr;
    PushProtocol* received = nullptr;
    int scope = -1;
    if (listened) {
        connect(&session, &Session::sigSendPushEvent, this,
                [&](Session* s, PushProtocol* p, Session::PushScope sc) {
                    sender = s;
                    received = p;
                    scope = sc;
                });
    }
    QPointer<PushProtocol> push = PushFactory::build(QStringLiteral("changed"), EventTarget(), {});
    session.sendPushEvent(push.data(), Session::PushToSender);
    // deleteLater() takes effect only when deferred deletions are processed, and this function
    // does not return to an event loop before the check. They are therefore delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(push.isNull(), !listened);
    if (listened) {
        QCOMPARE(sender, &session);
        QCOMPARE(received, push.data());
        QCOMPARE(scope, int(Session::PushToSender));
        // The test is the listener in this row, so the push is its own to delete.
        delete push.data();
    }
}

void TestSessionTransport::loopbackPeerIsLocal_data()
{
    QTest::addColumn<QHostAddress::SpecialAddress>("listener");
    QTest::addColumn<QString>("host");
    // The address as the session reports it, which can differ from the one the socket connected
    // to, as in the second row.
    QTest::addColumn<QString>("peer");
    QTest::newRow("IPv4") << QHostAddress::LocalHost << "127.0.0.1" << "127.0.0.1";
    // A server on all addresses (the headless "-serveronly") sees an IPv4 peer in its IPv4-mapped
    // form.
    QTest::newRow("all addresses") << QHostAddress::Any << "127.0.0.1" << "::ffff:127.0.0.1";
    QTest::newRow("IPv6") << QHostAddress::LocalHostIPv6 << "::1" << "::1";
}

// The peer is a plain TCP socket that never starts TLS. Address and locality are thus checked
// right after init(), before any handshake and without a hub.
void TestSessionTransport::loopbackPeerIsLocal()
{
    QFETCH(QHostAddress::SpecialAddress, listener);
    QFETCH(QString, host);
    QFETCH(QString, peer);

    DescriptorTcpServer server;
    // Prints the system's reason on failure, for instance when the machine has no IPv6 for the
    // last row.
    QVERIFY2(server.listen(QHostAddress(listener)), qPrintable(server.errorString()));
    QTcpSocket socket;
    socket.connectToHost(host, server.serverPort());
    QVERIFY(QTest::qWaitFor([&server] { return !server.descriptors.isEmpty(); }));
    Pipeline pipeline;
    QVERIFY(pipeline.session->init(server.descriptors.takeFirst()));
    QCOMPARE(pipeline.session->peerAddress(), peer);
    QVERIFY(pipeline.session->isPeerLocal());
}

void TestSessionTransport::onlyLoopbackAddressesAreLocal_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("local");
    QTest::newRow("IPv4 loopback") << "127.0.0.1" << true;
    QTest::newRow("IPv4 loopback range") << "127.1.2.3" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    QTest::newRow("IPv4-mapped loopback") << "::ffff:127.0.0.1" << true;
    QTest::newRow("IPv4-mapped loopback range") << "::ffff:127.255.0.9" << true;
    QTest::newRow("IPv4-mapped private") << "::ffff:10.0.0.1" << false;
    QTest::newRow("IPv4-mapped any") << "::ffff:0.0.0.0" << false;
    QTest::newRow("IPv4-compatible loopback") << "::127.0.0.1" << false;
    QTest::newRow("private") << "192.168.1.2" << false;
    QTest::newRow("public") << "192.0.2.1" << false;
    QTest::newRow("IPv6 global") << "2001:db8::1" << false;
    QTest::newRow("unspecified") << "::" << false;
    QTest::newRow("null") << "" << false;
}

void TestSessionTransport::onlyLoopbackAddressesAreLocal()
{
    QFETCH(QString, address);
    QFETCH(bool, local);
    QCOMPARE(Session::isLoopbackAddress(QHostAddress(address)), local);
}

// Sockets and queued signals need an event loop but no GUI, so a QCoreApplication is enough. The
// moc include below is required because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestSessionTransport)
#include "tst_sessiontransport.moc"
