// A request travels the whole wire path in one process: built and framed as a client does,
// cut by the server's frame parser, authenticated and dispatched through the hub and a
// session thread's dispatcher, answered, framed and read back by a client-side parser.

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
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "session/session.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace AppServer;

namespace {

// Answers "text" back as "echo" plus its "length"; reports a missing "text" itself.
class EchoFunction : public ServerFunction
{
    Q_OBJECT

public:
    QString signature() const override { return QStringLiteral("Echo"); }

    // Both outcomes leave through the one sigDone at the end, so a missing parameter is answered
    // like any other call instead of leaving the request open.
    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        auto* result = new DispatchResult(event);
        const QString name = QStringLiteral("text");
        // An absent parameter shows up as an entry with an invalid value, which is what the next
        // check relies on.
        const EventData& text = request->param(name);
        if (!text.value.isValid()) {
            result->message = QStringLiteral("Missing %1").arg(name);
            result->setResponseCode(DispatchResult::ParameterError);
        } else {
            // Counts UTF-16 units, not bytes: "Grüße" gives 5, though it takes 7 bytes in UTF-8.
            result->createData(QStringLiteral("length")).setValue(text.value.toString().size());
            result->createData(QStringLiteral("echo")).setValue(text.value);
            result->setResponseCode(DispatchResult::OK);
        }
        Q_EMIT sigDone(event, result);
    }
};

class LoopServer : public ServerModule
{
    Q_OBJECT

public:
    // Requests find the function by its signature and the module by its name. Case matters: a call
    // to "echo" is expected to fail as unknown.
    void createFunctions() override { registerFunction(new EchoFunction); }
    QString name() const override { return QStringLiteral("LoopServer"); }
};

QByteArray frame(Protocol::Id type, const QByteArray& payload)
{
    return FrameHeader::encode(type, payload.size()) + payload;
}

// Hands bytes over in reads of chunkSize (the whole array for 0).
void feed(FrameHandler* reader, const QByteArray& bytes, int chunkSize)
{
    if (chunkSize <= 0) {
        reader->processSocketData(bytes);
        return;
    }
    // mid() stops at the end of the array, so the last read may be shorter: 30 bytes in chunks of
    // 13 go over as 13, 13 and 4.
    for (int pos = 0; pos < bytes.size(); pos += chunkSize)
        reader->processSocketData(bytes.mid(pos, chunkSize));
}

// The session's part of the road, done by hand: frames in, events through authentication and
// dispatch, responses framed back out to a client-side parser.
class LoopbackSession : public QObject
{
    Q_OBJECT

public:
    // Both readers are members and also children of this object. Members are destroyed before the
    // QObject base, so they have left the child list by the time it deletes its children.
    explicit LoopbackSession(int chunkSize)
        : m_chunkSize(chunkSize)
        , m_session(&m_thread)
        , m_serverReader(this)
        , m_clientReader(this)
    {
        m_thread.registerModule(new LoopServer);
        m_hub.setSession(&m_session);
        // These connections make a loop: server frame, auth() to onAuth(), onAuthDone(),
        // dispatch() to the dispatcher, back through the hub to onDispatchDone(), and on to the
        // client reader. It all runs inside the call that feeds the last byte of a request, which
        // is why the tests can look at responses() without waiting.
        connect(&m_hub, &ProtocolHub::sigForwardAuth, this, &LoopbackSession::onAuth);
        connect(&m_hub, &ProtocolHub::sigForwardDispatch, m_thread.dispatcher(), &Dispatcher::onDispatch);
        connect(m_thread.dispatcher(), &Dispatcher::sigDispatched, &m_hub, &ProtocolHub::onDispatchDone);
        connect(&m_serverReader, &FrameHandler::sigEndOfFrame, this, &LoopbackSession::onServerFrame);
        connect(&m_clientReader, &FrameHandler::sigEndOfFrame, this, &LoopbackSession::onClientFrame);
    }

    // Frames and sends one request; returns its guid.
    QString send(const QString& module, const QString& function, const QList<EventData>& params,
                 const QString& user = QStringLiteral("anna"))
    {
        QString guid;
        // build() fills in guid. The request object is needed only until its bytes are framed; the
        // server side works from those bytes alone.
        std::unique_ptr<RequestProtocol> request(RequestFactory::build(
            EventTarget(module, function), AuthData(user, QStringLiteral("secret")), params, guid));
        feed(&m_serverReader, frame(Protocol::Request, request->data()), m_chunkSize);
        return guid;
    }
    // Frames several requests and delivers them in one read.
    QStringList sendInOneRead(int count)
    {
        QStringList guids;
        QByteArray bytes;
        // The texts are "0", "1" and so on, so an answer can be matched to its request by content
        // as well as by guid.
        for (int i = 0; i < count; ++i) {
            QString guid;
            std::unique_ptr<RequestProtocol> request(RequestFactory::build(
                EventTarget(QStringLiteral("LoopServer"), QStringLiteral("Echo")),
                AuthData(QStringLiteral("anna"), QStringLiteral("secret")),
                {EventData(QStringLiteral("text"), QString::number(i))}, guid));
            bytes += frame(Protocol::Request, request->data());
            guids.append(guid);
        }
        // Goes past m_chunkSize on purpose of the single read; the chunk size still applies to the
        // responses.
        m_serverReader.processSocketData(bytes);
        return guids;
    }

    // By reference, as a vector of unique_ptr can't be copied. The events stay owned by this
    // object.
    const std::vector<std::unique_ptr<ResponseEvent>>& responses() const { return m_responses; }
    QStringList authenticatedModules() const { return m_authenticatedModules; }

private Q_SLOTS:
    void onServerFrame(AppServer::Protocol* protocol)
    {
        ProtocolEvent* event = protocol->createEvent(&m_hub);
        if (!event)
            return;
        // Nothing is connected to the event yet and it is not emitting a signal, so it can be
        // deleted on the spot.
        if (!event->parse()) {
            delete event;
            return;
        }
        // Has to come before auth(): onAuth() gives its verdict inside that call, and a later
        // connection would miss the signal.
        connect(event, &ProtocolEvent::sigAuthDone, this, &LoopbackSession::onAuthDone);
        event->auth();
    }

    // Stands in for the authentication module: everyone but "intruder" is let in.
    void onAuth(AppServer::AuthToken* token)
    {
        // A mismatch returns from this slot before any verdict is given, so the request would also
        // stay unanswered.
        QCOMPARE(token->session(), &m_session);
        // Noted before the verdict, so refused requests are listed too.
        m_authenticatedModules.append(token->moduleName());
        if (token->user() == QLatin1String("intruder"))
            token->setAccessDenied();
        else
            token->setAccessGranted();
        m_hub.onAuthDone(token);
    }

    void onAuthDone(AppServer::ProtocolEvent* event, bool granted)
    {
        if (!granted) {
            // The event is still emitting sigAuthDone, so deleting it at once would pull it away
            // under its own signal. No response is sent for a refusal.
            event->deleteLater();
            return;
        }
        // Connected before dispatch() for the same reason as sigAuthDone: the result arrives
        // inside the call.
        connect(event, &ProtocolEvent::sigDispatchDone, this, &LoopbackSession::onDispatchDone);
        event->dispatch();
    }

    void onDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result)
    {
        if (event->protocolIdentifier() == Protocol::Request) {
            // The response is built and delivered while the event and its result are still there;
            // the event is given up only afterwards.
            std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(result));
            feed(&m_clientReader, frame(Protocol::Response, response->data()), m_chunkSize);
        }
        event->deleteLater();
    }

    void onClientFrame(AppServer::Protocol* protocol)
    {
        // Holds the event so that a failed QVERIFY, which returns early, still deletes it. The
        // client side passes no hub, as it only parses.
        std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
        auto* response = qobject_cast<ResponseEvent*>(event.get());
        QVERIFY(response);
        QVERIFY(response->parse());
        // response points to the same object, so this owner must let go before the list takes
        // over, or it would be deleted twice.
        event.release();
        m_responses.emplace_back(response);
    }

private:
    int m_chunkSize;
    // Members are built in the order declared, and m_session takes the address of m_thread, so
    // m_thread has to stay in front of it.
    SessionThread m_thread;
    ProtocolHub m_hub;
    Session m_session;
    FrameHandler m_serverReader;
    FrameHandler m_clientReader;
    std::vector<std::unique_ptr<ResponseEvent>> m_responses;
    QStringList m_authenticatedModules;
};

} // namespace

class TestLoopback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestIsAnswered_data();
    void requestIsAnswered();
    void deniedRequestGetsNoResponse();
    void twoRequestsInOneReadAreBothAnswered();
};

// The chunk sizes put cuts in different places of the 12-byte header: 7 falls inside the size
// field, 5 cuts at 5 and again at 10, just before the CRC, and 13 takes the whole header plus one
// payload byte.
void TestLoopback::requestIsAnswered_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString loop = QStringLiteral("LoopServer");
    const QString echo = QStringLiteral("Echo");
    QTest::newRow("good call, byte by byte")
        << loop << echo << true << 1 << int(DispatchResult::OK) << QString();
    QTest::newRow("good call, one read")
        << loop << echo << true << 0 << int(DispatchResult::OK) << QString();
    QTest::newRow("unknown module")
        << QStringLiteral("Nope") << echo << true << 7 << int(DispatchResult::ErrModuleNotFound)
        << QStringLiteral("Module 'Nope' not found");
    QTest::newRow("unknown function")
        << loop << QStringLiteral("echo") << true << 13 << int(DispatchResult::UnknownFunction)
        << QStringLiteral("Function 'echo' not found!");
    // Sent with an empty parameter list; the message is the one EchoFunction writes itself.
    QTest::newRow("missing parameter")
        << loop << echo << false << 5 << int(DispatchResult::ParameterError)
        << QStringLiteral("Missing text");
}

void TestLoopback::requestIsAnswered()
{
    QFETCH(QString, module);
    QFETCH(QString, function);
    QFETCH(bool, withText);
    QFETCH(int, chunkSize);
    QFETCH(int, code);
    QFETCH(QString, message);

    LoopbackSession loopback(chunkSize);
    QList<EventData> params;
    // Non-ASCII text shows whether the encoding survives both directions.
    if (withText)
        params.append(EventData(QStringLiteral("text"), QStringLiteral("Grüße")));
    const QString guid = loopback.send(module, function, params);

    QCOMPARE(loopback.responses().size(), size_t(1));
    ResponseEvent* response = loopback.responses().front().get();
    QCOMPARE(response->id(), guid);
    QCOMPARE(response->responseCode(), code);
    // Rows without a message hold a null QString, which compares equal to an empty one.
    QCOMPARE(response->message(), message);

    QList<EventData> data;
    response->allData(&data);
    if (code == DispatchResult::OK) {
        QCOMPARE(data.size(), 2);
        // The function creates "length" before "echo", but they are expected back the other way
        // round, so don't read the order of creation into the list.
        QCOMPARE(data.at(0).name, QStringLiteral("echo"));
        QCOMPARE(data.at(0).value.toString(), QStringLiteral("Grüße"));
        QCOMPARE(data.at(1).name, QStringLiteral("length"));
        QCOMPARE(data.at(1).value.toInt(), 5);
    } else {
        // An error response carries its code and message but no data entries.
        QVERIFY(data.isEmpty());
    }
}

void TestLoopback::deniedRequestGetsNoResponse()
{
    LoopbackSession loopback(3);
    loopback.send(QStringLiteral("LoopServer"), QStringLiteral("Echo"),
                  {EventData(QStringLiteral("text"), QStringLiteral("x"))}, QStringLiteral("intruder"));
    // Shows that the request did arrive and was put to authentication, so the missing response
    // comes from the refusal and not from a lost frame.
    QCOMPARE(loopback.authenticatedModules(), QStringList{QStringLiteral("LoopServer")});
    QVERIFY(loopback.responses().empty());

    // The connection goes on: the next request is answered.
    const QString guid = loopback.send(QStringLiteral("LoopServer"), QStringLiteral("Echo"),
                                       {EventData(QStringLiteral("text"), QStringLiteral("y"))});
    // One response in total: the refused request has added none, not even late.
    QCOMPARE(loopback.responses().size(), size_t(1));
    QCOMPARE(loopback.responses().front()->id(), guid);
    QCOMPARE(loopback.responses().front()->responseCode(), int(DispatchResult::OK));
}

void TestLoopback::twoRequestsInOneReadAreBothAnswered()
{
    LoopbackSession loopback(0);
    const QStringList guids = loopback.sendInOneRead(2);
    QCOMPARE(loopback.responses().size(), size_t(2));
    for (int i = 0; i < 2; ++i) {
        // Answers come in the order of the requests, as the first one is handled to its end before
        // the second frame is cut.
        ResponseEvent* response = loopback.responses().at(size_t(i)).get();
        QCOMPARE(response->id(), guids.at(i));
        QCOMPARE(response->param(QStringLiteral("echo")).value.toString(), QString::number(i));
    }
    // Were the guids equal, the id check above could not tell the two answers apart.
    QVERIFY(guids.at(0) != guids.at(1));
}

QTEST_GUILESS_MAIN(TestLoopback)
#include "tst_loopback.moc"
