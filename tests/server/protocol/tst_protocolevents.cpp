/*
 * Builds requests, responses and pushes through their factories, reads them back as events, and
 * checks the bytes in between as well as the behaviour of the events. A test takes a protocol
 * object from a factory or wraps hand-made bytes with PayloadCodec, lets createEvent() turn it
 * into an event, calls parse(), and compares the fields. Captured bytes fix the stream layout, and
 * cut, damaged or mislabelled payloads show what a reader keeps. The authorisation tests run
 * events against a ProtocolHub whose signals are answered by lambdas in place of a server.
 */
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/internalpushevent.h"
#include "protocol/payloadcodec.h"
#include "protocol/protocolhub.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "session/session.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace AppServer;

namespace {

// The values double as indexes: the loops from Request to Push use them to pick from the kinds and
// raws arrays, so those arrays must keep this order. They also equal the protocolIdentifier()
// values 0, 1 and 2 checked in the round-trip tests.
enum Kind { Request = 0, Response = 1, Push = 2 };

// Spaces only group the digits by field and are dropped before decoding, so "00000004 0069" gives
// six bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// With its braces this is 38 characters, hence 76 bytes of UTF-16 and the length 0000004C at the
// head of the captured request.
const QString fixedGuid = QStringLiteral("{6f1c2b1e-0d3a-4b8e-9a57-3c2d1e0f4a5b}");

// One number, one time with an offset and one list, so that three differently encoded values go
// through the stream. The time is 10:00 at 3600 seconds ahead of UTC and therefore travels as the
// text "2024-03-01 09:00:00".
QList<EventData> threeParams()
{
    return { EventData(QStringLiteral("id"), 7),
             EventData(QStringLiteral("when"),
                       QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3600)),
             EventData(QStringLiteral("tags"), QStringList{ QStringLiteral("a") }) };
}

// The uncompressed stream of RequestFactory::buildWithGuid(fixedGuid, {"Tasks", "List"},
// {"ann", "h1"}, threeParams()), captured byte by byte.
QByteArray capturedRequest()
{
    // Numbers are big-endian. A string is its length in bytes followed by UTF-16, and FFFFFFFF as
    // length means a null string, which differs from an empty one. A parameter is its name, then a
    // type number, a null flag byte and the value: "id" = 7 takes 4 + 4 + 4 + 1 + 4 = 17 bytes.
    // Other tests cut and patch this array at fixed offsets, so a change here has to be carried
    // over to them.
    return hex(
        // guid: 76 bytes of UTF-16
        "0000004C 007B00360066003100630032006200310065002D0030006400330061002D0034006200"
        "380065002D0039006100350037002D003300630032006400310065003000660034006100350062007D"
        // target: "Tasks", "List", null event id
        " 0000000A 005400610073006B0073  00000008 004C006900730074  FFFFFFFF"
        // credentials: "ann", "h1"
        " 00000006 0061006E006E  00000004 00680031"
        // three parameters
        " 00000003"
        " 00000004 00690064  00000002 00 00000007"
        " 00000008 00770068 0065006E"
        "  0000000A 00 00000026 0032003000320034002D00300033002D00300031002000300039003A00300030003A00300030"
        " 00000008 0074006100670073  0000000B 00 00000001 00000002 0061");
}

// The protocol comes back without an owner. Callers pass it on to createEvent(), after which the
// event is its parent and deletes it.
Protocol* makeProtocol(int kind, const QByteArray& payload)
{
    switch (kind) {
    case Request: return PayloadCodec::wrap<RequestProtocol>(payload);
    case Response: return PayloadCodec::wrap<ResponseProtocol>(payload);
    default: return PayloadCodec::wrap<PushProtocol>(payload);
    }
}

// Gives null when no event was made or parse() refused. The protocol passed in is gone as well in
// the second case, because the event owns it, so callers must not touch it after a null result.
std::unique_ptr<ProtocolEvent> parsed(Protocol* protocol, ProtocolHub* hub = nullptr)
{
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(hub));
    if (!event || !event->parse())
        return nullptr;
    return event;
}

// Hands over the event only if it really is an E. A failed parse gives a null event, which
// qobject_cast passes through as null, and an event of another type is destroyed here, so either
// case ends in a null result that the caller has to check.
template <typename E>
std::unique_ptr<E> parsedAs(Protocol* protocol, ProtocolHub* hub = nullptr)
{
    std::unique_ptr<ProtocolEvent> event = parsed(protocol, hub);
    auto* typed = qobject_cast<E*>(event.get());
    // Ownership moves only after the cast succeeded. Releasing before the check would leak an
    // event of the wrong type.
    if (typed)
        event.release();
    return std::unique_ptr<E>(typed);
}

// Each kind read from a payload that yields nothing must be empty and still usable.
void verifyEmpty(int kind, ProtocolEvent* event)
{
    // A failing QVERIFY or QCOMPARE returns from this helper only. The calling test goes on,
    // though the failure is recorded, so callers should have nothing after the call that relies on
    // it.
    QVERIFY(event);
    if (auto* request = qobject_cast<RequestEvent*>(event)) {
        QCOMPARE(kind, int(Request));
        QVERIFY(request->id().isNull());
        QVERIFY(request->target().isNull());
        QVERIFY(request->target().eventId.isNull());
        QVERIFY(request->authData().isNull());
        QVERIFY(request->params().isEmpty());
        QVERIFY(!request->authToken()->isAccessGranted());
    } else if (auto* response = qobject_cast<ResponseEvent*>(event)) {
        QCOMPARE(kind, int(Response));
        QVERIFY(response->id().isNull());
        // The code that stands when none could be read is an error, so an unreadable response
        // cannot pass for a success.
        QCOMPARE(response->responseCode(), int(DispatchResult::ExecError));
        QVERIFY(response->message().isNull());
        QList<EventData> all;
        response->allData(&all);
        QVERIFY(all.isEmpty());
    } else if (auto* push = qobject_cast<PushEvent*>(event)) {
        QCOMPARE(kind, int(Push));
        QVERIFY(push->eventName().isNull());
        QVERIFY(push->target().isNull());
        // The id joins module, function and event name with semicolons. Three null parts leave
        // just the two separators, so the id is not null although its parts are.
        QCOMPARE(push->id(), QStringLiteral(";;"));
        QVERIFY(push->params().isEmpty());
    } else {
        QFAIL("unexpected event type");
    }
}

// Receives pushes the way a session does.
class PushSink : public QObject
{
public:
    int deliveries = 0;
    QEvent::Type type = QEvent::None;
    QByteArray payload;
    // Starts at -1 because 0 is a length a protocol can really have, as the push event made from a
    // null protocol shows.
    qint64 length = -1;

protected:
    // QObject hands events of type QEvent::User and above to this method. The cast is unchecked,
    // so nothing but InternalPushEvent may be posted to a sink. The bytes are copied out because
    // Qt deletes a posted event once it has been delivered.
    void customEvent(QEvent* event) override
    {
        ++deliveries;
        type = event->type();
        auto* push = static_cast<InternalPushEvent*>(event);
        payload = push->pushData()->data();
        length = push->pushData()->length();
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name without the suffix, which then runs once for each row.
class TestProtocolEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestPayloadIsCaptured();
    void requestRoundTrip();
    void laterParameterOfTheSameNameWins();
    void requestWithoutProtocolDoesNotParse();

    void responseIsWrittenInNameOrder();
    void responseCarriesTheRequestGuid();
    void responseCutShortIsNotSuccess();

    void pushIds_data();
    void pushIds();
    void pushIdFromSubscriptionRequest();
    void pushRoundTrip();
    void tinyPushArrivesWhole();
    void pushOfAnotherThreadIsOnlyWatched();
    void internalPushEventOutlivesThePublishedProtocol();

    void authTokenIsKeptAuthIsFresh();
    void verdictAndDispatchComeBackThroughTheHub();
    void responseAndPushNeedNoToken();

    void payloadBound();
    void compressMatchesQCompress_data();
    void compressMatchesQCompress();
    void everyPayloadFormReadsAlike_data();
    void everyPayloadFormReadsAlike();
    void corruptPayloadsReadAsEmpty_data();
    void corruptPayloadsReadAsEmpty();
    void truncatedRequestKeepsWhatWasRead_data();
    void truncatedRequestKeepsWhatWasRead();
    void parameterCountIsNotTrusted_data();
    void parameterCountIsNotTrusted();
    void headIsReadWithoutTheParameters();
    void parameterBound_data();
    void parameterBound();
    void damagedStreamsNeverCrash();
};

void TestProtocolEvents::requestPayloadIsCaptured()
{
    std::unique_ptr<RequestProtocol> protocol(RequestFactory::buildWithGuid(
        fixedGuid, EventTarget(QStringLiteral("Tasks"), QStringLiteral("List")),
        AuthData(QStringLiteral("ann"), QStringLiteral("h1")), threeParams()));

    const QByteArray expected = capturedRequest();
    // Checked before the contents, since other tests rely on offsets into these 235 bytes. The
    // same number is the length prefix below: 235 is EB in hexadecimal.
    QCOMPARE(expected.size(), 235);
    const QByteArray compressed = protocol->data();
    QCOMPARE(qUncompress(compressed).toHex(' '), expected.toHex(' '));
    QCOMPARE(compressed.left(4), hex("000000EB"));
    // Small enough to go out stored, as zlib stores at level 0.
    QCOMPARE(compressed, qCompress(expected, 0));
    QCOMPARE(protocol->length(), qint64(compressed.size()));
    // A freshly built protocol has no parent, so until an event adopts it the caller has to delete
    // it.
    QVERIFY(protocol->parent() == nullptr);
}

void TestProtocolEvents::requestRoundTrip()
{
    EventTarget target(QStringLiteral("TaskServer"), QStringLiteral("TaskList"));
    target.eventId = QStringLiteral("not sent by copies");
    QString guid;
    RequestProtocol* protocol = RequestFactory::build(
        target, AuthData(QStringLiteral("ann"), QStringLiteral("h1")), threeParams(), guid);
    // The guid comes back through the last argument of build(), in braces and lower case. It is
    // the only way for the sender to learn which id the answer will carry.
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                .match(guid).hasMatch());

    const auto request = parsedAs<RequestEvent>(protocol);
    QVERIFY(request);
    // createEvent() made the event the parent of the protocol. The raw pointer stays usable here
    // only as long as the event lives.
    QCOMPARE(protocol->parent(), request.get());
    QCOMPARE(request->request(), protocol);
    QCOMPARE(request->protocolIdentifier(), 0);
    QCOMPARE(request->id(), guid);
    QCOMPARE(request->target().moduleName, QStringLiteral("TaskServer"));
    QCOMPARE(request->target().functionName, QStringLiteral("TaskList"));
    // A request does carry the event id of its target. A push does not: pushRoundTrip finds a null
    // string in that place.
    QCOMPARE(request->target().eventId, QStringLiteral("not sent by copies"));
    QCOMPARE(request->authData().user, QStringLiteral("ann"));
    QCOMPARE(request->authData().pass, QStringLiteral("h1"));
    QCOMPARE(request->params().size(), 3);
    QCOMPARE(request->param(QStringLiteral("id")).value, QVariant(7));
    // The time was sent as text in UTC, so it arrives as a string and not as a QDateTime: 10:00
    // minus the offset of one hour is 09:00:00.
    QCOMPARE(request->param(QStringLiteral("when")).value, QVariant(QStringLiteral("2024-03-01 09:00:00")));
    QCOMPARE(request->param(QStringLiteral("tags")).value, QVariant(QStringList{ QStringLiteral("a") }));

    // Looking up an unknown name yields the shared null parameter by reference and adds nothing to
    // the request, which is why the size is still 3 afterwards. Callers can tell a miss by the
    // null name or by the invalid value.
    EventData& missing = request->param(QStringLiteral("fourth"));
    QCOMPARE(&missing, &RequestEvent::m_nullParam);
    QVERIFY(missing.name.isNull());
    QVERIFY(!missing.value.isValid());
    QCOMPARE(request->params().size(), 3);

    QString second;
    delete RequestFactory::build(target, AuthData(), {}, second);
    QVERIFY(second != guid);
}

// Three parameters go out but only two names are distinct. Reading in stream order lets a = 3
// replace a = 1, so two entries remain.
void TestProtocolEvents::laterParameterOfTheSameNameWins()
{
    QString guid;
    const auto request = parsedAs<RequestEvent>(RequestFactory::build(
        EventTarget(QStringLiteral("M"), QStringLiteral("F")), AuthData(),
        { EventData(QStringLiteral("a"), 1), EventData(QStringLiteral("b"), 2), EventData(QStringLiteral("a"), 3) },
        guid));
    QVERIFY(request);
    QCOMPARE(request->params().size(), 2);
    QCOMPARE(request->param(QStringLiteral("a")).value, QVariant(3));
}

// Deleting a protocol under its event must leave the event able to notice. The QObject destructor
// takes the protocol off the event's list of children, so it is not deleted twice, and request()
// then reads null, which makes parse() refuse. An event built without any protocol refuses in the
// same way.
void TestProtocolEvents::requestWithoutProtocolDoesNotParse()
{
    QString guid;
    RequestProtocol* protocol = RequestFactory::build(EventTarget(), AuthData(), {}, guid);
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
    delete protocol;
    QVERIFY(!event->parse());
    QVERIFY(!static_cast<RequestEvent*>(event.get())->request());

    RequestEvent none(nullptr, nullptr);
    QVERIFY(!none.parse());
}

// The values are created as b, a, c but written as a, b, c. The stream holds the guid, the
// response code, the message, the number of values and then the values. Of the two fields
// 00000003, the first is therefore ParameterError and the second the count.
void TestProtocolEvents::responseIsWrittenInNameOrder()
{
    DispatchResult result;
    result.requestGuid = QStringLiteral("r1");
    result.setResponseCode(DispatchResult::ParameterError);
    result.message = QStringLiteral("m");
    result.createData(QStringLiteral("b")).setValue(2);
    result.createData(QStringLiteral("a")).setValue(1);
    result.createData(QStringLiteral("c")).setValue(3);

    ResponseProtocol* protocol = ResponseFactory::build(&result);
    QCOMPARE(protocol->length(), qint64(protocol->data().size()));
    QCOMPARE(qUncompress(protocol->data()).toHex(' '),
             hex("00000004 00720031  00000003  00000002 006D  00000003"
                 " 00000002 0061 00000002 00 00000001"
                 " 00000002 0062 00000002 00 00000002"
                 " 00000002 0063 00000002 00 00000003").toHex(' '));

    const auto response = parsedAs<ResponseEvent>(protocol);
    QVERIFY(response);
    QCOMPARE(protocol->parent(), response.get());
    QCOMPARE(response->protocolIdentifier(), 1);
    QCOMPARE(response->id(), QStringLiteral("r1"));
    QCOMPARE(response->responseCode(), int(DispatchResult::ParameterError));
    QCOMPARE(response->message(), QStringLiteral("m"));
    QCOMPARE(response->param(QStringLiteral("b")).value, QVariant(2));
    QCOMPARE(&response->param(QStringLiteral("z")), &ResponseEvent::m_nullParam);

    // The list starts with an entry of its own to show that allData() appends and does not clear.
    // The names then come out as kept, a, b, c. A null list is accepted and ignored.
    QList<EventData> all{ EventData(QStringLiteral("kept"), 0) };
    response->allData(&all);
    QStringList names;
    for (const EventData& entry : all)
        names << entry.name;
    QCOMPARE(names, (QStringList{ "kept", "a", "b", "c" }));
    response->allData(nullptr);

    // Assignment copies the values that were read but not the link to the protocol. The copy can
    // be used in full, yet it has nothing left to parse, and the protocol keeps the original event
    // as its one owner.
    ResponseEvent copy;
    copy = *response;
    QCOMPARE(copy.id(), QStringLiteral("r1"));
    QCOMPARE(copy.responseCode(), int(DispatchResult::ParameterError));
    QCOMPARE(copy.message(), QStringLiteral("m"));
    QCOMPARE(copy.param(QStringLiteral("c")).value, QVariant(3));
    QVERIFY(!copy.response());
    QVERIFY(!copy.parse());

    QVERIFY(!ResponseFactory::build(nullptr));
}

// The guid goes from the request into the DispatchResult and from there into the response, which
// is how a client matches an answer to its question. The result is deleted before the response is
// read, so the protocol must hold its own bytes by then. The message was never set and has to come
// back null, not merely empty.
void TestProtocolEvents::responseCarriesTheRequestGuid()
{
    QString guid;
    const auto request = parsedAs<RequestEvent>(RequestFactory::build(
        EventTarget(QStringLiteral("M"), QStringLiteral("F")), AuthData(), {}, guid));
    QVERIFY(request);
    auto* result = new DispatchResult(request.get(), DispatchResult::OK);
    std::unique_ptr<ResponseProtocol> protocol(ResponseFactory::build(result));
    delete result;

    const auto response = parsedAs<ResponseEvent>(protocol.release());
    QVERIFY(response);
    QCOMPARE(response->id(), guid);
    QCOMPARE(response->responseCode(), int(DispatchResult::OK));
    QVERIFY(response->message().isNull());
}

// A response that ends after its guid must not read as OK.
void TestProtocolEvents::responseCutShortIsNotSuccess()
{
    // The guid is complete in eight bytes, then only two of the four bytes of the response code
    // follow. The half code is discarded and ExecError, the value of a fresh ResponseEvent, stays
    // in place.
    const auto response = parsedAs<ResponseEvent>(
        makeProtocol(Response, qCompress(hex("00000004 00720031 0000"), 8)));
    QVERIFY(response);
    QCOMPARE(response->id(), QStringLiteral("r1"));
    QCOMPARE(response->responseCode(), int(DispatchResult::ExecError));
    QCOMPARE(ResponseEvent().responseCode(), int(DispatchResult::ExecError));
}

// For a valid id, parts holds the three expected pieces. For an invalid one it holds a single
// entry, the number of pieces that parseId() reports in its message: "a;b" gives 2, and the empty
// id gives 1, because splitting an empty string still yields one piece.
void TestProtocolEvents::pushIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("three parts") << PushEvent::makeId(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"), QStringLiteral("x"))
                                 << true << QStringList{ "TaskServer", "TaskSetProperties", "x" };
    QTest::newRow("two semicolons alone") << QStringLiteral(";;") << true << QStringList{ "", "", "" };
    QTest::newRow("empty middle part") << QStringLiteral("a;;c") << true << QStringList{ "a", "", "c" };
    QTest::newRow("two parts") << QStringLiteral("a;b") << false << QStringList{ "2" };
    QTest::newRow("four parts") << QStringLiteral("a;b;c;d") << false << QStringList{ "4" };
    QTest::newRow("empty") << QString() << false << QStringList{ "1" };
}

void TestProtocolEvents::pushIds()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QFETCH(QStringList, parts);

    QCOMPARE(PushEvent::makeId(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"), QStringLiteral("x")),
             QStringLiteral("TaskServer;TaskSetProperties;x"));

    // All three outputs start with a marker text, so a refused id can be seen to have written to
    // none of them.
    QString module = QStringLiteral("untouched");
    QString function = module;
    QString event = module;
    if (!valid) {
        // Qt Test wants exactly this message during the call. If parseId() stays silent or words
        // it differently, the test fails.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("incorrect split count '%1' in parseId").arg(parts.at(0))));
        QVERIFY(!PushEvent::parseId(&id, &module, &function, &event));
        QCOMPARE(QStringList({ module, function, event }), QStringList({ "untouched", "untouched", "untouched" }));
        return;
    }
    QVERIFY(PushEvent::parseId(&id, &module, &function, &event));
    QCOMPARE(QStringList({ module, function, event }), parts);

    // Outputs not asked for are skipped.
    QString only;
    QVERIFY(PushEvent::parseId(&id, nullptr, nullptr, &only));
    QCOMPARE(only, parts.at(2));
}

// Here the id is made from the parameters moduleName, functionName and eventName. The target is
// left empty on purpose, so the expected text can only come from the parameters. With eventName
// cut off by mid(0, 2) the result is null and not an id with an empty last part.
void TestProtocolEvents::pushIdFromSubscriptionRequest()
{
    const QList<EventData> all{ EventData(QStringLiteral("moduleName"), QStringLiteral("TaskServer")),
                                EventData(QStringLiteral("functionName"), QStringLiteral("TaskSetProperties")),
                                EventData(QStringLiteral("eventName"), QStringLiteral("TaskModified")) };
    QString guid;
    auto request = parsedAs<RequestEvent>(RequestFactory::build(EventTarget(), AuthData(), all, guid));
    QCOMPARE(PushEvent::makeId(request.get()), QStringLiteral("TaskServer;TaskSetProperties;TaskModified"));

    request = parsedAs<RequestEvent>(RequestFactory::build(EventTarget(), AuthData(), all.mid(0, 2), guid));
    QVERIFY(PushEvent::makeId(request.get()).isNull());
    // The cast picks the overload for requests. A bare nullptr would fit the one for push events
    // as well.
    QVERIFY(PushEvent::makeId(static_cast<RequestEvent*>(nullptr)).isNull());
}

// The stream holds the event name, module, function, a null string where the event id would stand,
// the count and the parameters. These keep the order in which they were given, b before a, unlike
// the values of a response. The "x" set in the target is not sent, so the id is built from the
// event name: "M;F;E".
void TestProtocolEvents::pushRoundTrip()
{
    EventTarget target(QStringLiteral("M"), QStringLiteral("F"));
    target.eventId = QStringLiteral("x");
    PushProtocol* protocol = PushFactory::build(QStringLiteral("E"), target,
                                                { EventData(QStringLiteral("b"), 1), EventData(QStringLiteral("a"), QStringLiteral("s")) });
    QCOMPARE(qUncompress(protocol->data()).toHex(' '),
             hex("00000002 0045  00000002 004D  00000002 0046  FFFFFFFF  00000002"
                 " 00000002 0062 00000002 00 00000001"
                 " 00000002 0061 0000000A 00 00000002 0073").toHex(' '));

    const auto push = parsedAs<PushEvent>(protocol);
    QVERIFY(push);
    QCOMPARE(push->push(), protocol);
    QCOMPARE(protocol->parent(), push.get());
    QCOMPARE(push->protocolIdentifier(), 2);
    QCOMPARE(push->eventName(), QStringLiteral("E"));
    QVERIFY(push->target().eventId.isNull());
    QCOMPARE(push->id(), QStringLiteral("M;F;E"));
    QCOMPARE(push->eventId(), QStringLiteral("M;F;E"));
    QCOMPARE(PushEvent::makeId(push.get()), QStringLiteral("M;F;E"));
    QCOMPARE(push->param(QStringLiteral("a")).value, QVariant(QStringLiteral("s")));
    QCOMPARE(&push->param(QStringLiteral("c")), &PushEvent::m_nullParam);
    QVERIFY(!push->param(QStringLiteral("c")).value.isValid());

    // Raised while handling a request: the request's module and function, no event id.
    QString guid;
    const auto request = parsedAs<RequestEvent>(RequestFactory::build(target, AuthData(), {}, guid));
    // Passing a request in place of a target takes over its module and function. The request was
    // built with event id "x", which must not reach the push.
    const auto raised = parsedAs<PushEvent>(PushFactory::build(QStringLiteral("E2"), request.get(), {}));
    QCOMPARE(raised->id(), QStringLiteral("M;F;E2"));
    QVERIFY(raised->target().eventId.isNull());
}

void TestProtocolEvents::tinyPushArrivesWhole()
{
    std::unique_ptr<PushProtocol> protocol(PushFactory::build(QString(), EventTarget(), {}));
    QCOMPARE(protocol->length(), qint64(protocol->data().size()));
    // Four null strings and a zero count make 20 bytes, the smallest raw form a push can have.
    QCOMPARE(qUncompress(protocol->data()), hex("FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF 00000000"));

    // Fed to a fresh protocol of that length, it completes with its last byte, not before.
    const QByteArray payload = protocol->data();
    // A receiving protocol is created with the number of bytes to expect, and addData() returns
    // true once it has them all. The cursor has to point into the array passed with it, so it is
    // set anew for the second piece.
    PushProtocol received(protocol->length());
    const QByteArray head = payload.left(payload.size() - 1);
    const char* cursor = head.constData();
    QVERIFY(!received.addData(head, cursor));
    const QByteArray tail = payload.right(1);
    cursor = tail.constData();
    QVERIFY(received.addData(tail, cursor));
    QCOMPARE(received.data(), payload);
}

// Qt does not allow a parent that lives in another thread, so here the event cannot own the
// protocol and the test has to delete it. The thread is never started, since its association with
// the object is all that matters. Parsing works while the protocol exists, and after the deletion
// the event sees null and refuses.
void TestProtocolEvents::pushOfAnotherThreadIsOnlyWatched()
{
    QThread other;
    PushProtocol* protocol = PushFactory::build(QStringLiteral("E"), EventTarget(QStringLiteral("M"), QStringLiteral("F")), {});
    protocol->moveToThread(&other);

    PushEvent push(protocol, nullptr);
    QVERIFY(protocol->parent() == nullptr);
    QVERIFY(push.parse());
    QCOMPARE(push.id(), QStringLiteral("M;F;E"));

    delete protocol;
    QVERIFY(!push.push());
    QVERIFY(!push.parse());
}

void TestProtocolEvents::internalPushEventOutlivesThePublishedProtocol()
{
    PushProtocol* published = PushFactory::build(QStringLiteral("E"), EventTarget(QStringLiteral("M"), QStringLiteral("F")),
                                                  { EventData(QStringLiteral("a"), QByteArray(5000, 'x')) });
    const QByteArray payload = published->data();
    const qint64 length = published->length();

    PushSink sink;
    // The event queue owns a posted event and deletes it after delivery, hence the plain new.
    // Posting only queues it: the protocol is deleted and the count still 0 before
    // sendPostedEvents() delivers, so what arrives must come from the event's own copy.
    QCoreApplication::postEvent(&sink, new InternalPushEvent(published));
    delete published;
    QCOMPARE(sink.deliveries, 0);
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.deliveries, 1);
    // 1000 is QEvent::User, the lowest type open to applications. A lower one would not reach
    // customEvent().
    QCOMPARE(int(sink.type), 1000);
    QCOMPARE(sink.length, length);
    QCOMPARE(sink.payload, payload);

    // A receiver may hand the copy to a push event, which then owns it.
    std::unique_ptr<PushProtocol> tiny(PushFactory::build(QStringLiteral("E"), EventTarget(), {}));
    auto* internal = new InternalPushEvent(tiny.get());
    {
        // The push event adopts the copy and deletes it at the end of this block. The internal
        // event must see that as a null pushData(), or deleting it afterwards would free the copy
        // a second time.
        PushEvent event(internal->pushData(), nullptr);
        QCOMPARE(internal->pushData()->parent(), &event);
        QVERIFY(event.parse());
    }
    QVERIFY(!internal->pushData());
    delete internal;

    InternalPushEvent fromNothing(nullptr);
    // A null source still gives a protocol object, one of length 0, so a receiver finds something
    // behind pushData().
    QCOMPARE(fromNothing.pushData()->length(), qint64(0));
}

// authToken() makes a token on first use, returns the same one from then on, and forwards nothing.
// auth() makes a new token, puts it in the place of the old one and sends it to the hub. The hub
// and the session are declared before the request so that they outlive it.
void TestProtocolEvents::authTokenIsKeptAuthIsFresh()
{
    ProtocolHub hub;
    Session session;
    hub.setSession(&session);
    QList<AuthToken*> forwarded;
    connect(&hub, &ProtocolHub::sigForwardAuth, this, [&](AuthToken* token) { forwarded << token; });

    EventTarget target(QStringLiteral("M"), QStringLiteral("F"));
    QString guid;
    const auto request = parsedAs<RequestEvent>(RequestFactory::build(
        target, AuthData(QStringLiteral("ann"), QStringLiteral("h1")), {}, guid), &hub);
    QVERIFY(request);
    QCOMPARE(request->session(), &session);

    AuthToken* first = request->authToken();
    QCOMPARE(request->authToken(), first);
    QCOMPARE(first->parent(), request.get());
    QCOMPARE(first->session(), &session);
    QCOMPARE(first->requestGuid(), guid);
    QCOMPARE(first->user(), QStringLiteral("ann"));
    QCOMPARE(first->pass(), QStringLiteral("h1"));
    QCOMPARE(first->moduleName(), QStringLiteral("M"));
    QCOMPARE(first->functionName(), QStringLiteral("F"));
    QVERIFY(first->eventId().isNull());
    QVERIFY(first->userGuid().isNull());
    QCOMPARE(forwarded.count(), 0);

    // The old token is granted first to show that the grant does not carry over: the token made by
    // auth() starts without access again. From here on the old pointer is compared but no longer
    // followed.
    first->setAccessGranted();
    request->auth();
    QCOMPARE(forwarded.count(), 1);
    AuthToken* fresh = forwarded.at(0);
    QVERIFY(fresh != first);
    QCOMPARE(request->authToken(), fresh);
    QVERIFY(!fresh->isAccessGranted());
    QCOMPARE(fresh->requestGuid(), guid);

    // Without a hub a token is made and nothing else happens.
    RequestEvent alone(nullptr, nullptr);
    alone.auth();
    QVERIFY(alone.authToken());
    QVERIFY(!alone.session());
    QVERIFY(!alone.authToken()->session());
}

// The lambda plays the authenticator and answers through onAuthDone() while the signal is still
// being handled. Everything lives in one thread, so connections are direct and the verdict is
// there when auth() returns. Changing grant between the calls gives one grant and one refusal for
// the same request.
void TestProtocolEvents::verdictAndDispatchComeBackThroughTheHub()
{
    ProtocolHub hub;
    bool grant = true;
    connect(&hub, &ProtocolHub::sigForwardAuth, this, [&](AuthToken* token) {
        if (grant)
            token->setAccessGranted();
        hub.onAuthDone(token);
    });
    QString guid;
    const auto request = parsedAs<RequestEvent>(RequestFactory::build(EventTarget(), AuthData(), {}, guid), &hub);
    const auto other = parsedAs<RequestEvent>(RequestFactory::build(EventTarget(), AuthData(), {}, guid), &hub);
    // Pointer arguments are recorded by hand: the signals name their types unqualified, which
    // QSignalSpy cannot turn back into values.
    QList<QPair<ProtocolEvent*, bool>> authDone;
    connect(request.get(), &ProtocolEvent::sigAuthDone, this,
            [&](ProtocolEvent* event, bool granted) { authDone.append({ event, granted }); });
    QList<QPair<ProtocolEvent*, DispatchResult*>> dispatchDone;
    connect(request.get(), &ProtocolEvent::sigDispatchDone, this,
            [&](ProtocolEvent* event, DispatchResult* result) { dispatchDone.append({ event, result }); });
    int otherDispatchDone = 0;
    // A second event on the same hub, to show that the outcome of a dispatch reaches only the
    // event it names.
    connect(other.get(), &ProtocolEvent::sigDispatchDone, this, [&]() { ++otherDispatchDone; });

    request->auth();
    grant = false;
    request->auth();
    QCOMPARE(authDone.size(), 2);
    QCOMPARE(authDone.at(0).first, request.get());
    QCOMPARE(authDone.at(0).second, true);
    QCOMPARE(authDone.at(1).second, false);

    QList<ProtocolEvent*> forwardedDispatch;
    connect(&hub, &ProtocolHub::sigForwardDispatch, this, [&](ProtocolEvent* event) { forwardedDispatch << event; });
    request->dispatch();
    QCOMPARE(forwardedDispatch.size(), 1);
    QCOMPARE(forwardedDispatch.at(0), request.get());

    DispatchResult result;
    hub.onDispatchDone(request.get(), &result);
    QCOMPARE(dispatchDone.size(), 1);
    QCOMPARE(dispatchDone.at(0).first, request.get());
    QCOMPARE(dispatchDone.at(0).second, &result);
    QCOMPARE(otherDispatchDone, 0);

    // An answer naming another event is not this event's.
    request->onDispatchResponse(other.get(), &result);
    QCOMPARE(dispatchDone.size(), 1);
}

void TestProtocolEvents::responseAndPushNeedNoToken()
{
    ProtocolHub hub;
    int forwarded = 0;
    connect(&hub, &ProtocolHub::sigForwardAuth, this, [&]() { ++forwarded; });
    DispatchResult result;
    const auto response = parsedAs<ResponseEvent>(ResponseFactory::build(&result), &hub);
    const auto push = parsedAs<PushEvent>(PushFactory::build(QStringLiteral("E"), EventTarget(), {}), &hub);

    // For responses and pushes auth() reports success at once and never asks the hub. The casts
    // give both pointers one type for the list. The list of verdicts lives for one pass only while
    // the connection remains, so an event must not emit sigAuthDone after its own pass.
    for (ProtocolEvent* event : { static_cast<ProtocolEvent*>(response.get()), static_cast<ProtocolEvent*>(push.get()) }) {
        QList<bool> verdicts;
        connect(event, &ProtocolEvent::sigAuthDone, this, [&](ProtocolEvent* me, bool granted) {
            QCOMPARE(me, event);
            verdicts << granted;
        });
        event->auth();
        QCOMPARE(verdicts, QList<bool>{ true });
    }
    QCOMPARE(forwarded, 0);

    // Asking for the token all the same works, but leaves this debug message. The token is empty
    // and not granted, even though auth() has just reported success for the same event.
    QTest::ignoreMessage(QtDebugMsg, "Why do you need an auth token if the protocol does not support it?");
    AuthToken* token = response->authToken();
    QCOMPARE(token->parent(), response.get());
    QVERIFY(token->user().isNull());
    QVERIFY(!token->isAccessGranted());
}

void TestProtocolEvents::compressMatchesQCompress_data()
{
    QTest::addColumn<QByteArray>("raw");
    QByteArray varied(1 << 20, Qt::Uninitialized);
    // Fills the array with varied bytes that are the same in every run. The product wraps at 32
    // bits and its top byte is kept: i = 0 gives 00, i = 1 gives 9E, i = 2 gives 3C.
    for (int i = 0; i < varied.size(); ++i)
        varied[i] = char((i * 2654435761u) >> 24);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("captured request") << capturedRequest();
    // This row and the next lie on both sides of the size at which compress() changes from storing
    // to deflating. The bound itself still belongs to the stored side.
    QTest::newRow("largest stored") << varied.left(PayloadCodec::StoredUpTo);
    QTest::newRow("smallest deflated") << varied.left(PayloadCodec::StoredUpTo + 1);
    QTest::newRow("100 KiB of zeros") << QByteArray(100 * 1024, '\0');
    QTest::newRow("1 MiB varied") << varied;
}

// The wire form is qCompress's: stored blocks (level 0) for small payloads, the compression
// level for larger ones. The reused deflate state must not change a byte of it, also after
// other payloads went through the same state.
void TestProtocolEvents::compressMatchesQCompress()
{
    QFETCH(QByteArray, raw);
    // Sends a different payload through the shared deflate state first. Without it, the first row
    // would find that state unused and could not show that leftovers do no harm.
    PayloadCodec::compress(QByteArray(5000, 'q'));
    const QByteArray compressed = PayloadCodec::compress(raw);
    const int level = raw.size() <= PayloadCodec::StoredUpTo ? 0 : PayloadCodec::CompressionLevel;
    QCOMPARE(compressed, qCompress(raw, level));
    QCOMPARE(PayloadCodec::uncompress(compressed), raw);
    // The level is the sender's choice: a peer compressing harder (or not at all) is read alike.
    for (int level = 0; level <= 9; ++level)
        QCOMPARE(PayloadCodec::uncompress(qCompress(raw, level)), raw);
}

// A small payload goes out stored, a larger one deflated at the fastest level, and payloads of
// older peers (and streams kept from them) at level 8: the zlib block header tells which, so
// the reader, and any reader of the envelope (qUncompress), takes each alike.
void TestProtocolEvents::everyPayloadFormReadsAlike_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("stored");

    DispatchResult result;
    result.requestGuid = fixedGuid;
    result.setResponseCode(DispatchResult::ParameterError);
    result.message = QStringLiteral("m");
    result.createData(QStringLiteral("a")).setValue(1);
    result.createData(QStringLiteral("b")).setValue(QStringLiteral("zwei"));
    const std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(&result));
    // Unpacked again so that the same raw response can be packed at other levels below. With two
    // payloads in three forms the table has six rows.
    const QByteArray rawResponse = qUncompress(response->data());

    const struct { int kind; const char* name; QByteArray raw; } payloads[] = {
        { Request, "request", capturedRequest() },
        { Response, "response", rawResponse },
    };
    for (const auto& payload : payloads) {
        QTest::addRow("%s written now", payload.name) << payload.kind << PayloadCodec::compress(payload.raw) << true;
        QTest::addRow("%s at level 1", payload.name) << payload.kind << qCompress(payload.raw, 1) << false;
        QTest::addRow("%s at level 8", payload.name) << payload.kind << qCompress(payload.raw, 8) << false;
    }
}

void TestProtocolEvents::everyPayloadFormReadsAlike()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    QFETCH(bool, stored);

    // Behind the length prefix and the two zlib header bytes: the first block's type.
    QVERIFY(payload.size() > 6);
    // The low bit of a deflate block marks the last block, and the two bits above it give the
    // type, with 0 for stored. A byte of 01 gives 0 and so means stored, while 03 gives 1, a
    // compressed block. The shift binds tighter than the mask, so no further brackets are needed.
    QCOMPARE((quint8(payload.at(6)) >> 1 & 3) == 0, stored);
    QCOMPARE(PayloadCodec::uncompress(payload), qUncompress(payload));

    if (kind == Request) {
        const auto request = parsedAs<RequestEvent>(makeProtocol(Request, payload));
        QVERIFY(request);
        QCOMPARE(request->id(), fixedGuid);
        QCOMPARE(request->target().moduleName, QStringLiteral("Tasks"));
        QCOMPARE(request->target().functionName, QStringLiteral("List"));
        QCOMPARE(request->authData().user, QStringLiteral("ann"));
        QCOMPARE(request->authData().pass, QStringLiteral("h1"));
        QCOMPARE(request->params().size(), 3);
        QCOMPARE(request->param(QStringLiteral("id")).value, QVariant(7));
        QCOMPARE(request->param(QStringLiteral("tags")).value, QVariant(QStringList{ QStringLiteral("a") }));
    } else {
        const auto response = parsedAs<ResponseEvent>(makeProtocol(Response, payload));
        QVERIFY(response);
        QCOMPARE(response->id(), fixedGuid);
        QCOMPARE(response->responseCode(), int(DispatchResult::ParameterError));
        QCOMPARE(response->message(), QStringLiteral("m"));
        QCOMPARE(response->param(QStringLiteral("a")).value, QVariant(1));
        QCOMPARE(response->param(QStringLiteral("b")).value, QVariant(QStringLiteral("zwei")));
    }
}

// The limit is inclusive: 32 MiB, 02000000 in hexadecimal, is read, and 02000001 is refused. An
// input shorter than the four bytes of the prefix yields an empty array as well.
void TestProtocolEvents::payloadBound()
{
    const int bound = PayloadCodec::MaxUncompressedSize;
    QCOMPARE(bound, 32 * 1024 * 1024);
    QCOMPARE(PayloadCodec::uncompress(qCompress(QByteArray(bound, 'a'), 8)).size(), bound);
    // One byte more is refused on its prefix alone.
    QByteArray over = qCompress(QByteArray(bound + 1, 'a'), 8);
    QCOMPARE(over.left(4), hex("02000001"));
    QVERIFY(PayloadCodec::uncompress(over).isEmpty());
    QVERIFY(PayloadCodec::uncompress(hex("000000")).isEmpty());
    // A prefix that understates is refused, however far the stream would inflate.
    QByteArray bomb = qCompress(QByteArray(bound, '\0'), 8);
    // The stream would inflate to 32 MiB while its prefix now claims 16 bytes. The size check that
    // follows shows how little input is enough for that.
    bomb.replace(0, 4, hex("00000010"));
    QVERIFY(bomb.size() < 64 * 1024);
    QVERIFY(PayloadCodec::uncompress(bomb).isEmpty());
    // Empty payloads round-trip.
    QCOMPARE(PayloadCodec::uncompress(qCompress(QByteArray(), 8)), QByteArray());
}

void TestProtocolEvents::corruptPayloadsReadAsEmpty_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");

    // The compressed stream without its length prefix, so that the rows can put a false one in
    // front. The true length is 235: 00000010 claims 16 and is too small, 00000100 claims 256 and
    // is too large.
    const QByteArray tail = qCompress(capturedRequest(), 8).mid(4);
    struct Row { const char* tag; QByteArray payload; };
    const QList<Row> rows{
        { "empty payload", QByteArray() },
        { "shorter than the length prefix", hex("000001") },
        { "compressed empty array", qCompress(QByteArray(), 8) },
        { "not compressed", QByteArray("plain text, never compressed") },
        { "zlib garbage after a small prefix", hex("00000010") + QByteArray("garbage garbage!") },
        { "length prefix one over the bound", hex("02000001") + tail },
        { "length prefix 4 GiB - 1", hex("FFFFFFFF") + tail },
        { "length prefix understates", hex("00000010") + tail },
        { "length prefix overstates", hex("00000100") + tail },
        { "stream cut off", qCompress(capturedRequest(), 8).left(40) },
    };
    const char* kinds[] = { "request", "response", "push" };
    for (int kind = Request; kind <= Push; ++kind) {
        for (const Row& row : rows)
            QTest::addRow("%s: %s", kinds[kind], row.tag) << kind << row.payload;
    }
}

// Undecodable payloads give usable empty events, never a crash or a refusal to parse.
void TestProtocolEvents::corruptPayloadsReadAsEmpty()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    // The event is made here without the helper parsed(), because that would hide a refused
    // parse() behind a null pointer, and the next line is there to check just that.
    std::unique_ptr<ProtocolEvent> event(makeProtocol(kind, payload)->createEvent(nullptr));
    QVERIFY(event->parse());
    verifyEmpty(kind, event.get());
}

void TestProtocolEvents::truncatedRequestKeepsWhatWasRead_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("hasGuid");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("params");

    // Field ends in the captured request: guid 80, target 110, credentials 128, count 132,
    // parameters 149, 208, 235.
    QTest::newRow("inside the guid") << 40 << false << QString() << QString() << QString() << 0;
    // The module name ends at byte 94 and the length of the function name at 98, so a cut at 100
    // leaves one of its four letters. The reader must give a null function name, not "L".
    QTest::newRow("inside the function name") << 100 << true << "Tasks" << QString() << QString() << 0;
    QTest::newRow("after the credentials") << 128 << true << "Tasks" << "List" << "ann" << 0;
    QTest::newRow("inside the second parameter") << 160 << true << "Tasks" << "List" << "ann" << 1;
    // The third parameter lacks just its last byte and is dropped altogether, while the two before
    // it stay.
    QTest::newRow("one byte short") << 234 << true << "Tasks" << "List" << "ann" << 2;
    QTest::newRow("whole") << 235 << true << "Tasks" << "List" << "ann" << 3;
}

void TestProtocolEvents::truncatedRequestKeepsWhatWasRead()
{
    QFETCH(int, cut);
    QFETCH(bool, hasGuid);
    QFETCH(QString, module);
    QFETCH(QString, function);
    QFETCH(QString, user);
    QFETCH(int, params);

    // The cut is made before compressing, so the envelope is intact with a matching length, and it
    // is the fields inside that run out. parse() still succeeds, and whatever was complete before
    // the cut is kept.
    const auto request = parsedAs<RequestEvent>(makeProtocol(Request, qCompress(capturedRequest().left(cut), 8)));
    QVERIFY(request);
    QCOMPARE(request->id(), hasGuid ? fixedGuid : QString());
    QCOMPARE(request->id().isNull(), !hasGuid);
    QCOMPARE(request->target().moduleName, module);
    // An empty and a null QString compare equal, so nullness needs a check of its own. A field
    // that was not read must be null.
    QCOMPARE(request->target().moduleName.isNull(), module.isNull());
    QCOMPARE(request->target().functionName.isNull(), function.isNull());
    QCOMPARE(request->authData().user, user);
    QCOMPARE(request->authData().user.isNull(), user.isNull());
    QCOMPARE(request->params().size(), params);
}

void TestProtocolEvents::parameterCountIsNotTrusted_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<int>("params");

    // The declared count is only an upper limit. With more declared than present, reading ends
    // with the stream after the three real parameters. With fewer declared, the rest is left
    // unread, so 1 gives only the first.
    QTest::newRow("2^31-1") << hex("7FFFFFFF") << 3;
    QTest::newRow("-1, taken as unsigned") << hex("FFFFFFFF") << 3;
    QTest::newRow("fewer than present") << hex("00000001") << 1;
    QTest::newRow("zero") << hex("00000000") << 0;
}

void TestProtocolEvents::parameterCountIsNotTrusted()
{
    QFETCH(QByteArray, count);
    QFETCH(int, params);

    QByteArray raw = capturedRequest();
    // The count stands at 128, behind 80 bytes of guid, 30 of target and 18 of credentials.
    raw.replace(128, 4, count);
    const auto request = parsedAs<RequestEvent>(makeProtocol(Request, qCompress(raw, 8)));
    QVERIFY(request);
    QCOMPARE(request->params().size(), params);
    QCOMPARE(request->id(), fixedGuid);
}

void TestProtocolEvents::headIsReadWithoutTheParameters()
{
    // 32 MiB of parameters behind a head of a few hundred bytes, compressed into some 100 KiB; the
    // bound of parameter bytes is raised to let them be read in the end.
    RequestEvent::setMaxParameterBytes(PayloadCodec::MaxUncompressedSize);
    // The limit belongs to the class and not to one request, so it would stay raised for the tests
    // that follow. The guard puts it back even when a failing check leaves the function early.
    const auto restore = qScopeGuard([] { RequestEvent::setMaxParameterBytes(RequestEvent::DefaultMaxParameterBytes); });
    // The 1024 bytes left free make room for the head and the framing of the parameter, so the raw
    // stream stays within the limit of the codec.
    QList<EventData> flood{EventData(QStringLiteral("blob"), QByteArray(PayloadCodec::MaxUncompressedSize - 1024, 'x'))};
    QString guid;
    std::unique_ptr<RequestProtocol> protocol(RequestFactory::build(
        EventTarget(QStringLiteral("Tasks"), QStringLiteral("List")),
        AuthData(QStringLiteral("ann"), QStringLiteral("wrong")), flood, guid));
    QVERIFY(protocol->data().size() < 256 * 1024);
    // Unpacking stops at the window, although the prefix announces far more.
    QCOMPARE(PayloadCodec::uncompressHead(protocol->data(), RequestEvent::HeadWindow).size(), RequestEvent::HeadWindow);

    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
    auto* request = qobject_cast<RequestEvent*>(event.get());
    // The event has been the parent since createEvent(), so the smart pointer has to let go.
    // Otherwise both would delete the protocol.
    protocol.release();
    // The first step reads id, target and credentials and leaves the parameters out, so a request
    // can be judged before its bulk is unpacked. parseRest() then reads the parameters, and it has
    // to come second.
    QVERIFY(request->parseForAuth());
    QCOMPARE(request->id(), guid);
    QCOMPARE(request->target().functionName, QStringLiteral("List"));
    QCOMPARE(request->authData().pass, QStringLiteral("wrong"));
    QVERIFY(request->params().isEmpty());
    QVERIFY(request->parseRest());
    QCOMPARE(request->param(QStringLiteral("blob")).value.toByteArray().size(), PayloadCodec::MaxUncompressedSize - 1024);
}

void TestProtocolEvents::parameterBound_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("tooMany");
    // The limit is inclusive: exactly DefaultMaxParameters are accepted, and one more is too many.
    QTest::newRow("at the bound") << RequestEvent::DefaultMaxParameters << false;
    QTest::newRow("one more") << RequestEvent::DefaultMaxParameters + 1 << true;
}

void TestProtocolEvents::parameterBound()
{
    QFETCH(int, count);
    QFETCH(bool, tooMany);
    QList<EventData> params;
    params.reserve(count);
    // Names have to differ, since equal ones would replace each other and the size would fall
    // short of count. Base 36 only keeps them short: 35 becomes "z" and 36 becomes "10".
    for (int i = 0; i < count; ++i)
        params.append(EventData(QString::number(i, 36), i));
    QString guid;
    const auto request = parsedAs<RequestEvent>(RequestFactory::build(EventTarget(QStringLiteral("Tasks"), QStringLiteral("List")),
                                                                      AuthData(QStringLiteral("ann"), QStringLiteral("h1")),
                                                                      params, guid));
    QVERIFY(request);
    QCOMPARE(request->id(), guid);
    QCOMPARE(request->tooManyParameters(), tooMany);
    // Above the limit no parameters are kept at all, rather than the first ones up to it. The
    // parse still succeeds and the id is read, so tooManyParameters() is what tells this case from
    // a request that had none.
    QCOMPARE(request->params().size(), tooMany ? 0 : count);
}

// Every cut and every damaged byte of a real payload, for all three readers.
void TestProtocolEvents::damagedStreamsNeverCrash()
{
    DispatchResult result;
    result.requestGuid = fixedGuid;
    result.message = QStringLiteral("m");
    // A list holding a number, a text and a map makes the damage hit nested values too, where
    // inner lengths and type numbers can be wrong.
    result.createData(QStringLiteral("list")).setValue(QVariantList{ 1, QStringLiteral("x"), QVariantMap{ { "k", 2 } } });
    std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(&result));
    std::unique_ptr<PushProtocol> push(PushFactory::build(QStringLiteral("E"), EventTarget(QStringLiteral("M"), QStringLiteral("F")),
                                                          { EventData(QStringLiteral("s"), QStringList{ "a", "b" }) }));
    // The order must follow Kind, because the loop uses the kind as index.
    const QByteArray raws[] = { capturedRequest(), qUncompress(response->data()), qUncompress(push->data()) };
    const char damages[] = { '\xFF', '\x7F', '\x00', '\x01' };

    int parsedCount = 0;
    for (int kind = Request; kind <= Push; ++kind) {
        const QByteArray& raw = raws[kind];
        // Runs from nothing at all to the full stream, which makes one more case than there are
        // bytes.
        for (int cut = 0; cut <= raw.size(); ++cut) {
            std::unique_ptr<ProtocolEvent> event(makeProtocol(kind, qCompress(raw.left(cut), 8))->createEvent(nullptr));
            parsedCount += event->parse();
        }
        for (int at = 0; at < raw.size(); ++at) {
            for (char damage : damages) {
                // A new copy for every case, so that exactly one byte differs from the real stream
                // at a time.
                QByteArray damaged = raw;
                damaged[at] = damage;
                std::unique_ptr<ProtocolEvent> event(makeProtocol(kind, qCompress(damaged, 8))->createEvent(nullptr));
                parsedCount += event->parse();
                // The result does not matter. Reading the id shows that the event can still be
                // used after a damaged parse, and for a push this also puts the id together from
                // its parts.
                event->id();
            }
        }
    }
    // Each parse() that succeeds adds 1, so the sum proves that none was refused. A raw stream of
    // n bytes gives n + 1 cuts and 4n damages: the request with 235 bytes gives 236 + 940 = 1176
    // cases.
    int expected = 0;
    for (const QByteArray& raw : raws)
        expected += raw.size() + 1 + raw.size() * int(sizeof damages);
    QCOMPARE(parsedCount, expected);
}

// Runs the tests under a QCoreApplication, which the posted push events need for their delivery,
// and without any GUI. The include below it brings in the moc code for the class, which is needed
// because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProtocolEvents)
#include "tst_protocolevents.moc"
