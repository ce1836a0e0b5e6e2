// Client modules against a Client that is never really connected (its state is switched the way
// its socket would switch it) and, for what leaves on the wire, against a local-socket pair.

#include "connection/clientdispatchproxy.h"
#include "connection/clientmodule.h"
#include "connection/pusheventsclient.h"
#include "protocol/dispatchresult.h"
#include "protocol/frameheader.h"
#include "protocol/payloadcodec.h"
#include "protocol/protocolevent.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "protocol/streamprotocol.h"
#include "protocol/streamprotocolheader.h"
#include "session/client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace AppServer;

namespace {

// Tag types for sendRequest(); the strings they return are the module and function names that
// requestsOnTheWire() finds again in the frames.
struct TaskServer
{
    static QString staticName() { return QStringLiteral("TaskServer"); }
};

struct TaskList
{
    static QString staticSignature() { return QStringLiteral("TaskList"); }
};

// Turns the protected callbacks into log lines, so a test can compare which handler ran, for which
// function id and with what content.
class RecordingModule : public ClientModule
{
    Q_OBJECT

public:
    // These ids stay on the client side: each request goes to the same target, and the id comes
    // back in the callbacks and as the first argument of sigTimeout.
    enum Function { List = 3, Create = 4, Remove = 5 };

    using ClientModule::ClientModule;

    // A null params pointer means a request without parameters. The guid is returned at once,
    // while the submission itself waits for the event loop, so tests call flush() before they
    // expect the request to be pending.
    QString request(Function function, int timeout = DefaultTimeout, const QList<EventData>* params = nullptr)
    {
        QString guid;
        sendRequest<TaskServer, TaskList>(function, params, &guid, timeout);
        return guid;
    }

    QStringList log;
    // Return value of responseError(). True marks the refusal as dealt with, and the module then
    // emits neither sigError nor sigAnyRequestError for it.
    bool handlesErrors = false;

protected:
    void response(ResponseEvent* event, int functionId) override
    {
        log << QStringLiteral("response %1 %2").arg(functionId).arg(event->message());
    }
    // Runs for refused requests in place of response(). The numeric code is logged, so
    // AccessDenied for Remove reads "error 5 6".
    bool responseError(DispatchResult* result, ResponseEvent*, int functionId) override
    {
        log << QStringLiteral("error %1 %2").arg(functionId).arg(int(result->responseCode));
        return handlesErrors;
    }
};

// The direct connection makes the state change, and whatever the client does directly in response,
// finish before this returns.
void setConnected(Client* client, bool connected)
{
    const auto state = connected ? QAbstractSocket::ConnectedState : QAbstractSocket::UnconnectedState;
    QVERIFY(QMetaObject::invokeMethod(client, "onSocketStateChanged", Qt::DirectConnection,
                                      Q_ARG(QAbstractSocket::SocketState, state)));
}

// Runs queued calls and deferred deletions.
void flush()
{
    QCoreApplication::processEvents();
    // Deferred deletions are not delivered by processEvents(), so a module released with
    // deleteLater() would otherwise still exist when a test checks for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A response as the connection delivers it: parsed, with its result, through Client::onDispatch.
void deliverResponse(Client* client, const QString& guid, DispatchResult::ResponseCode code,
                     const QString& message = QString(), const QList<EventData>& data = {})
{
    // The guid selects the request to answer. An unknown or already answered guid is allowed,
    // which is how the tests produce late and repeated answers.
    DispatchResult result;
    result.requestGuid = guid;
    result.setResponseCode(code);
    result.message = message;
    // Each entry becomes a named data item of the response, such as the eventId that the
    // push-events client reads back.
    for (const EventData& entry : data)
        result.createData(entry.name).setValue(entry.value);
    ProtocolEvent* event = ResponseFactory::build(&result)->createEvent(nullptr);
    QVERIFY(event->parse());
    client->onDispatch(event);
}

// Builds a stream whose XML header carries just a request id, which is what a module compares with
// its pending requests. The parent owns the stream.
StreamProtocol* streamFor(const QString& requestId, QObject* parent)
{
    StreamProtocolHeader::XmlHdr xml;
    xml.requestId = requestId;
    const QByteArray bytes = xml.toXml();
    auto* stream = new StreamProtocol(0, parent);
    // setXmlHdr() is given a bare pointer without a size, so the length has to be set first.
    stream->header()->setXmlHdrLength(bytes.size());
    stream->header()->setXmlHdr(bytes.constData());
    return stream;
}

// Unwraps the first argument of a recorded stream signal. This needs the type to be registered; a
// variant of another type would yield a default-constructed value and thus not the expected id.
QString requestIdOf(const QVariant& value)
{
    return qvariant_cast<OrvoStreamData>(value).header()->xmlData().requestId;
}

// The frames a peer reads, cut at their headers.
QList<QPair<int, QByteArray>> splitFrames(const QByteArray& bytes)
{
    // Works on whatever has arrived so far and can be called again with more bytes, since it keeps
    // no state between calls.
    QList<QPair<int, QByteArray>> frames;
    const char* cursor = bytes.constData();
    const char* end = cursor + bytes.size();
    while (cursor < end) {
        FrameHeader header;
        // An incomplete header or frame at the end is left out rather than returned short; a later
        // call with more bytes will include it.
        if (!header.read(cursor, end) || end - cursor < header.dataSize())
            break;
        // Takes a deep copy, so the frames stay valid after the input buffer grows or goes away.
        frames << qMakePair(header.protocolType(), QByteArray(cursor, int(header.dataSize())));
        cursor += header.dataSize();
    }
    return frames;
}

} // namespace

// Each test makes its own Client, and the proxies get a factory that returns nullptr, because no
// test here listens to pushes through the proxy.
class TestClientModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestWhileNotConnected();
    void answeredFailedAndTimedOut_data();
    void answeredFailedAndTimedOut();
    void releaseAndSelfDeletion_data();
    void releaseAndSelfDeletion();
    void requestsOnTheWire();
    void droppedSubmissionReleasesRequest();
    void streamFramesOfPendingRequests();
    void propertyShapesAndPushMappings();
};

void TestClientModule::requestWhileNotConnected()
{
    // A new client starts out unconnected, so no state has to be set for this test.
    Client client;
    auto* module = new RecordingModule(AuthData(QStringLiteral("ann"), QStringLiteral("h")), &client);
    QSignalSpy notConnected(module, &ClientModule::sigNotConnected);
    QSignalSpy anyError(module, &ClientModule::sigAnyRequestError);
    QSignalSpy busy(module, &ClientModule::sigQueueNotEmpty);

    // The caller gets a guid even for a request that is going to fail, and the failure arrives
    // later as a signal.
    const QString guid = module->request(RecordingModule::List);
    QVERIFY(!guid.isEmpty());
    QCOMPARE(notConnected.count(), 0); // sent from the module's thread, later
    flush();
    QCOMPARE(notConnected.count(), 1);
    QCOMPARE(anyError.count(), 1);
    // The request never counted as pending, so the module reports neither becoming busy nor a
    // filled queue.
    QCOMPARE(busy.count(), 0);
    QVERIFY(module->queueEmpty());
    delete module;
}

void TestClientModule::answeredFailedAndTimedOut_data()
{
    QTest::addColumn<bool>("handlesErrors");
    // The rows differ in what responseError() returns, and so in whether the refused request is
    // also signalled as an error.
    QTest::newRow("error reported") << false;
    QTest::newRow("error handled by the module") << true;
}

// Three requests in flight: one answered, one refused, one timing out; the module is idle once,
// after the last, and late or repeated answers change nothing.
void TestClientModule::answeredFailedAndTimedOut()
{
    QFETCH(bool, handlesErrors);
    Client client;
    setConnected(&client, true);
    ClientDispatchProxy proxy([] { return nullptr; }, &client);
    auto* module = new RecordingModule(AuthData(), &client);
    module->init(&proxy);
    module->handlesErrors = handlesErrors;
    QSignalSpy busy(module, &ClientModule::sigQueueNotEmpty);
    QSignalSpy idle(module, &ClientModule::sigQueueEmpty);
    QSignalSpy timeout(module, &ClientModule::sigTimeout);
    QSignalSpy error(module, &ClientModule::sigError);
    QSignalSpy anyError(module, &ClientModule::sigAnyRequestError);

    const QString listed = module->request(RecordingModule::List);
    // Just this request gets a short timeout, 50 ms, so that it is the last one open after the
    // other two have been answered.
    const QString created = module->request(RecordingModule::Create, 50);
    const QString removed = module->request(RecordingModule::Remove);
    flush();
    // Signalled on the change from empty to busy, so three requests give one signal.
    QCOMPARE(busy.count(), 1);
    QVERIFY(!module->queueEmpty());

    deliverResponse(&client, listed, DispatchResult::OK, QStringLiteral("fine"));
    deliverResponse(&client, removed, DispatchResult::AccessDenied);
    QCOMPARE(module->log, (QStringList{ "response 3 fine", "error 5 6" }));
    QCOMPARE(error.count(), handlesErrors ? 0 : 1);
    // Create is still pending after the two answers, so the module is not idle yet.
    QCOMPARE(idle.count(), 0);

    QVERIFY(timeout.wait(5000));
    QCOMPARE(timeout.takeFirst().at(0).toInt(), int(RecordingModule::Create));
    QCOMPARE(idle.count(), 1);
    // The timeout counts as one error in both rows; the refusal adds the second unless the module
    // handled it.
    QCOMPARE(anyError.count(), handlesErrors ? 1 : 2);
    // The timeout removes the route at once, whereas the answered request keeps its own until the
    // module is deleted.
    QVERIFY(proxy.routesFor(created).isEmpty());
    QCOMPARE(proxy.routesFor(listed), (QList<ClientModule*>{ module }));

    // The first of these answers finds no route any more. The second still reaches the module,
    // which ignores it because the request is no longer pending.
    deliverResponse(&client, created, DispatchResult::OK);
    deliverResponse(&client, listed, DispatchResult::OK);
    QCOMPARE(module->log.size(), 2);
    QCOMPARE(idle.count(), 1);
    QCOMPARE(busy.count(), 1);
    delete module;
}

void TestClientModule::releaseAndSelfDeletion_data()
{
    QTest::addColumn<bool>("pending");
    // Names of the actions to run in order; releaseAndSelfDeletion() maps each string to a call.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("disconnected");

    QTest::newRow("done, idle") << false << QStringList{ "setDone" } << true << 0 << 0;
    // setDone() does not cut off a pending request: the module stays until the answer comes, as
    // the next row shows, where it goes idle once and is then deleted.
    QTest::newRow("done, pending") << true << QStringList{ "setDone" } << false << 0 << 0;
    QTest::newRow("done, then answered") << true << QStringList{ "setDone", "answer" } << true << 1 << 0;
    // Unlike setDone(), abort() leaves an idle module alone; it deletes the module when a request
    // was pending.
    QTest::newRow("abort, idle") << false << QStringList{ "abort" } << false << 0 << 0;
    QTest::newRow("abort, pending") << true << QStringList{ "abort" } << true << 1 << 0;
    QTest::newRow("disconnect, idle") << false << QStringList{ "disconnect" } << false << 0 << 0;
    // Losing the connection ends the pending request and the module goes idle, but it is deleted
    // only if setDone() came before. An idle module does not signal the disconnect at all.
    QTest::newRow("disconnect, pending") << true << QStringList{ "disconnect" } << false << 1 << 1;
    QTest::newRow("done, disconnect, pending") << true << QStringList{ "setDone", "disconnect" } << true << 1 << 1;
    // Destroying the client takes the module with it, without any idle or disconnect signal.
    QTest::newRow("client destroyed") << false << QStringList{ "destroyClient" } << true << 0 << 0;
}

void TestClientModule::releaseAndSelfDeletion()
{
    QFETCH(bool, pending);
    QFETCH(QStringList, steps);
    QFETCH(bool, deleted);
    QFETCH(int, idle);
    QFETCH(int, disconnected);

    // Held by a smart pointer so that the destroyClient step can end its life in the middle of the
    // test.
    auto client = std::make_unique<Client>();
    setConnected(client.get(), true);
    ClientDispatchProxy proxy([] { return nullptr; }, client.get());
    QPointer<RecordingModule> module = new RecordingModule(AuthData(), client.get());
    module->init(&proxy);
    // The spies keep their counts after the module is deleted, so they can be compared at the end
    // in every row.
    QSignalSpy idleSpy(module.data(), &ClientModule::sigQueueEmpty);
    QSignalSpy disconnectedSpy(module.data(), &ClientModule::clientDisconnected);
    QString guid;
    if (pending)
        guid = module->request(RecordingModule::List);
    // Submits the queued request; without this the steps would run before it is pending.
    flush();

    for (const QString& step : steps) {
        if (step == QLatin1String("setDone"))
            module->setDone();
        else if (step == QLatin1String("abort"))
            module->abort();
        else if (step == QLatin1String("disconnect"))
            setConnected(client.get(), false);
        else if (step == QLatin1String("answer"))
            deliverResponse(client.get(), guid, DispatchResult::OK);
        else if (step == QLatin1String("destroyClient"))
            client.reset();
        // Completes deferred deletions between steps, so each step meets the state that the one
        // before it left.
        flush();
    }
    QCOMPARE(module.isNull(), deleted);
    QCOMPARE(idleSpy.count(), idle);
    QCOMPARE(disconnectedSpy.count(), disconnected);
    // Modules that survived are deleted here. In the row "done, pending" isDone() is true although
    // the module still exists; in the other surviving rows it is false.
    if (module) {
        QCOMPARE(module->isDone(), steps.contains(QStringLiteral("setDone")));
        delete module;
    }
}

// What leaves: frames in the order of the calls, under the guids the callers got, with the
// parameters given (none when none are given); the push-events client's requests likewise.
void TestClientModule::requestsOnTheWire()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer server;
    // A name inside the temporary directory keeps the server apart from other test runs.
    QVERIFY(server.listen(dir.filePath(QStringLiteral("s"))));
    QLocalSocket socket;
    socket.connectToServer(server.fullServerName());
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket* peer = server.nextPendingConnection();
    // Collects the bytes over several readyRead signals, because one signal need not match one
    // frame.
    QByteArray received;
    connect(peer, &QLocalSocket::readyRead, this, [&] { received += peer->readAll(); });

    Client channel(&socket, nullptr);
    // The socket is already connected when the client gets it; the client's own state is still
    // switched by hand.
    setConnected(&channel, true);
    ClientDispatchProxy proxy([] { return nullptr; }, &channel);
    auto* module = new RecordingModule(AuthData(QStringLiteral("ann"), QStringLiteral("h1")), &channel);
    module->init(&proxy);
    auto* pushClient = new PushEventsClient(AuthData(QStringLiteral("ann"), QStringLiteral("h1")), &channel);
    pushClient->init(&proxy);
    QSignalSpy subscribed(pushClient, &PushEventsClient::sigSubscribed);

    const QList<EventData> params{ EventData(QStringLiteral("limit"), 5) };
    const QString first = module->request(RecordingModule::List);
    const QString second = module->request(RecordingModule::Create, 60000, &params);
    // Gives the id "UserServer;UserSetProperties;UserModified", whose three parts are expected
    // again as separate parameters below.
    const QString pushId = PushEvent::makeId(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"),
                                             QStringLiteral("UserModified"));
    pushClient->subscribe(pushId);
    pushClient->unsubscribe(QStringLiteral("a;b"));
    // Runs the event loop until all four frames are complete: two from the module, then subscribe
    // and unsubscribe.
    QTRY_COMPARE(splitFrames(received).size(), 4);

    std::vector<std::unique_ptr<RequestEvent>> requests;
    for (const auto& frame : splitFrames(received)) {
        QCOMPARE(frame.first, int(Protocol::Request));
        // Decodes each frame as a receiver would: wrapped in a protocol object, turned into an
        // event, then parsed, which has to precede reading its fields.
        std::unique_ptr<ProtocolEvent> event(PayloadCodec::wrap<RequestProtocol>(frame.second)->createEvent(nullptr));
        QVERIFY(event->parse());
        // release() hands the event over to the list, which owns it from then on.
        requests.emplace_back(qobject_cast<RequestEvent*>(event.release()));
    }
    QCOMPARE(requests[0]->id(), first);
    QCOMPARE(requests[0]->target().moduleName, QStringLiteral("TaskServer"));
    QCOMPARE(requests[0]->target().functionName, QStringLiteral("TaskList"));
    QVERIFY(requests[0]->target().eventId.isEmpty());
    QCOMPARE(requests[0]->authData().user, QStringLiteral("ann"));
    QVERIFY(requests[0]->params().isEmpty());
    QCOMPARE(requests[1]->id(), second);
    QCOMPARE(requests[1]->params().size(), 1);
    QCOMPARE(requests[1]->param(QStringLiteral("limit")).value, QVariant(5));

    // Expected content of the two push requests. The full id travels as the event id of the
    // target, and its parts as parameters.
    const struct
    {
        QString function, eventId, module, functionName, eventName;
    } pushRequests[] = {
        { "subscribe", pushId, "UserServer", "UserSetProperties", "UserModified" },
        { "unsubscribe", "a;b", "", "", "" }, // does not split into three: sent with empty parts
    };
    // The first two frames came from the module, so row i belongs to requests[2 + i].
    for (int i = 0; i < 2; ++i) {
        RequestEvent* request = requests[2 + i].get();
        QCOMPARE(request->target().moduleName, QStringLiteral("pushEvents"));
        QCOMPARE(request->target().functionName, pushRequests[i].function);
        QCOMPARE(request->target().eventId, pushRequests[i].eventId);
        QCOMPARE(request->param(QStringLiteral("moduleName")).value.toString(), pushRequests[i].module);
        QCOMPARE(request->param(QStringLiteral("functionName")).value.toString(), pushRequests[i].functionName);
        QCOMPARE(request->param(QStringLiteral("eventName")).value.toString(), pushRequests[i].eventName);
    }

    // The id the server reports is the one passed on, whatever was asked for.
    deliverResponse(&channel, requests[2]->id(), DispatchResult::OK, QString(),
                    { EventData(QStringLiteral("eventId"), QStringLiteral("M;F;E")) });
    QCOMPARE(subscribed.count(), 1);
    QCOMPARE(subscribed.at(0).at(0).toString(), QStringLiteral("M;F;E"));
    delete module;
    delete pushClient;
}

// A submission whose module is gone before it runs still releases its request.
void TestClientModule::droppedSubmissionReleasesRequest()
{
    Client client;
    auto* module = new RecordingModule(AuthData(), &client);
    QString guid;
    // build() fills in the guid. The QPointer shows when the request object is deleted, which is
    // what this test is about.
    QPointer<RequestProtocol> request = RequestFactory::build(EventTarget(), AuthData(), {}, guid);
    // Queuing succeeds because the module still exists; it is deleted before the event loop gets
    // to the call.
    QVERIFY(ClientModule::queueRequest(module, ClientModule::bindRequest(module, request, guid, 1, 1000)));
    delete module;
    flush();
    QVERIFY(request.isNull());

    request = RequestFactory::build(EventTarget(), AuthData(), {}, guid);
    // With no module there is nothing to queue on: the result is false and the request is already
    // released on return, without a flush.
    QVERIFY(!ClientModule::queueRequest(nullptr, ClientModule::bindRequest(nullptr, request, guid, 1, 1000)));
    QVERIFY(request.isNull());
}

void TestClientModule::streamFramesOfPendingRequests()
{
    // QSignalSpy stores arguments as variants, so without the registration the stream signals
    // could not be recorded properly.
    QVERIFY(QMetaType::type("OrvoStreamData") != QMetaType::UnknownType);
    Client client;
    setConnected(&client, true);
    ClientDispatchProxy proxy([] { return nullptr; }, &client);
    auto* module = new RecordingModule(AuthData(), &client);
    module->init(&proxy);
    QSignalSpy header(module, &ClientModule::sigStreamHdr);
    QSignalSpy data(module, &ClientModule::sigStreamData);
    QSignalSpy done(module, &ClientModule::sigStreamDone);
    QSignalSpy timeout(module, &ClientModule::sigTimeout);
    // The timeout of 100 ms is what ends this request, since no response is ever delivered.
    const QString guid = module->request(RecordingModule::List, 100);
    flush();

    QObject owner;
    StreamProtocol* stream = streamFor(guid, &owner);
    // Carries an id that the module never sent, so its frames must not be passed on.
    StreamProtocol* stranger = streamFor(QStringLiteral("{other}"), &owner);
    Q_EMIT client.sigStreamHdr(stranger);
    Q_EMIT client.sigStreamHdr(stream);
    Q_EMIT client.sigStreamData(stream, QByteArray("abc"));
    Q_EMIT client.sigStreamData(stranger, QByteArray("x"));
    Q_EMIT client.sigStreamDone(stream);
    // Two headers were emitted by the client, but one matched a pending request.
    QCOMPARE(header.count(), 1);
    QCOMPARE(requestIdOf(header.at(0).at(0)), guid);
    QCOMPARE(data.count(), 1);
    QCOMPARE(requestIdOf(data.at(0).at(0)), guid);
    QCOMPARE(data.at(0).at(1).toByteArray(), QByteArray("abc"));
    QCOMPARE(done.count(), 1);

    // The end of the stream is not the answer: the request still waits for its response.
    QVERIFY(!module->queueEmpty());
    // A timeout can occur only for a request that is still open, so this confirms that the
    // finished stream did not complete it.
    QVERIFY(timeout.wait(5000));
    delete module;
}

void TestClientModule::propertyShapesAndPushMappings()
{
    const QList<EventData> get = ClientModule::makeGetPropertiesEventData({ "g1", "g2" }, { "title" });
    QCOMPARE(get.size(), 2);
    QCOMPARE(get[0].name, QStringLiteral("guids"));
    QCOMPARE(get[0].value.toStringList(), (QStringList{ "g1", "g2" }));
    QCOMPARE(get[1].name, QStringLiteral("properties"));
    QCOMPARE(get[1].value.toStringList(), QStringList{ "title" });

    // Requires exactly one parameter and otherwise returns the count as text, so a failed
    // comparison shows what was wrong. JSON object keys come out sorted, which makes the expected
    // strings stable.
    const auto json = [](const QList<EventData>& data) {
        if (data.size() != 1)
            return QStringLiteral("%1 parameters").arg(data.size());
        return data[0].name + QLatin1Char('=')
            + QString::fromUtf8(QJsonDocument::fromVariant(data[0].value).toJson(QJsonDocument::Compact));
    };
    QCOMPARE(json(ClientModule::makeSetPropertiesEventData(QStringLiteral("g1"), { EventData("title", "x") })),
             QStringLiteral(R"(objects=[{"guid":"g1","title":"x"}])"));
    // A property that is itself called guid replaces the guid argument: g1 is passed, g2 comes
    // out.
    QCOMPARE(json(ClientModule::makeSetPropertiesEventData(QStringLiteral("g1"),
                                                           { EventData("guid", "g2"), EventData("n", 1) })),
             QStringLiteral(R"(objects=[{"guid":"g2","n":1}])"));
    // With a repeated name the last value wins: a is first 1, then 2, and appears once as 2.
    QCOMPARE(json(ClientModule::makeCreateEventData({ EventData("a", 1), EventData("b", "y"), EventData("a", 2) })),
             QStringLiteral(R"(properties={"a":2,"b":"y"})"));

    DispatchResult result;
    result.setResponseCode(DispatchResult::OK);
    result.createData(QStringLiteral("objects")).setValue(QVariantList{ QVariantMap{ { "guid", "g1" } } });
    std::unique_ptr<ProtocolEvent> event(ResponseFactory::build(&result)->createEvent(nullptr));
    QVERIFY(event->parse());
    auto* response = qobject_cast<ResponseEvent*>(event.get());
    QCOMPARE(ClientModule::getPropertyObjectsFromResponse(response),
             QJsonArray::fromVariantList({ QVariantMap{ { "guid", "g1" } } }));
    // A response without an objects entry gives an empty array rather than an error.
    ResponseEvent empty;
    QCOMPARE(ClientModule::getPropertyObjectsFromResponse(&empty), QJsonArray());

    QCOMPARE(ClientModule::makePushSigString(QStringLiteral("F"), QStringLiteral("E")), QStringLiteral("F::E"));
    // The mapping functions work without a client, so null is enough here.
    RecordingModule module(AuthData(), nullptr);
    QCOMPARE(module.resolvePushMapping(QStringLiteral("F"), QStringLiteral("E")), -1);
    module.registerPushMapping(QStringLiteral("F"), QStringLiteral("E"), 2);
    // Registering the same pair again overwrites the earlier id, so 7 replaces 2.
    module.registerPushMapping(QStringLiteral("F"), QStringLiteral("E"), 7);
    QCOMPARE(module.resolvePushMapping(QStringLiteral("F"), QStringLiteral("E")), 7);
    // Function and event are not interchangeable: F::E is registered, E::F is not, and an unknown
    // pair gives -1.
    QCOMPARE(module.resolvePushMapping(QStringLiteral("E"), QStringLiteral("F")), -1);
}

QTEST_GUILESS_MAIN(TestClientModule)
#include "tst_clientmodule.moc"
