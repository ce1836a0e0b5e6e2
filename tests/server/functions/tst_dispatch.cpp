/*
 * Follows a received event from the hub to a module and back, checking that each answer reaches
 * the event it belongs to. Stub events and a stub module stand in for real traffic. The tests call
 * slots directly and record the emitted signals with spies, so no event loop has to run. The
 * pointer types those spies store are registered once, before the first test. Each test builds its
 * own objects, except for the name and id mapper, which is a single shared instance.
 */
#include "core/sessionthread.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/modulepropmapper.h"
#include "protocol/protocolevent.h"
#include "protocol/protocolhub.h"
#include "protocol/streamprotocol.h"
#include "session/session.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace AppServer;

namespace {

// A received event of any protocol type whose token names the given module.
class ProbeEvent : public ProtocolEvent
{
    Q_OBJECT

public:
    // The hub may be null when a test doesn't route through one. With the default protocol id of 2
    // a module answers the event itself with ProtocolNotHandled, since it isn't a request.
    ProbeEvent(ProtocolHub* hub, const QString& id, const QString& moduleName = QString(),
               int protocolId = 2)
        : ProtocolEvent(hub)
        , m_id(id)
        , m_moduleName(moduleName)
        , m_protocolId(protocolId)
    {
    }

    QString id() const override { return m_id; }
    bool parse() override { return true; }
    int protocolIdentifier() const override { return m_protocolId; }
    // The token is a child of the event: the event frees it, and the hub tests use parent() to
    // tell which event a token came from. It also carries the module name by which the dispatcher
    // picks its target.
    AuthToken* spawnAuthToken() override
    {
        auto* token = new AuthToken(this);
        token->setRequestGuid(m_id);
        token->setModuleName(m_moduleName);
        return token;
    }

private:
    QString m_id;
    QString m_moduleName;
    int m_protocolId;
};

// A module without functions, found only by its name. Any answer from it therefore comes from the
// ServerModule base class.
class NamedModule : public ServerModule
{
    Q_OBJECT

public:
    explicit NamedModule(const QString& name) : m_name(name) {}
    void createFunctions() override {}
    QString name() const override { return m_name; }

private:
    QString m_name;
};

QString debugText(DispatchResult::ResponseCode code)
{
    QString text;
    // QDebug adds a space after each item by default, hence the trim before comparing.
    QDebug(&text) << code;
    return text.trimmed();
}

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void responseCodeDebugText_data();
    void responseCodeDebugText();
    void resultTakesEventIdAndDefaultsToExecError();
    void createDataTwiceLeavesOneEmptyEntry();
    void dataOfMissingNameAddsNothing();
    void resultDeletesItselfAfterItsEventIsDestroyed();

    void mapperRoundTrip();

    void dispatcherAnswersUnknownModule();
    void dispatcherRoutesToModuleAndPassesResultOn();

    void hubRoutesVerdictsToTheirOwnEvents();
    void hubIgnoresTokenWithoutEvent();
    void hubDispatchDoneReachesOnlyItsEvent();
    void hubForwardsStreamsUntilSessionIsGone();
};

void TestDispatch::initTestCase()
{
    // QSignalSpy stores arguments as QVariant, so these types must be known before a spy is
    // created. Otherwise value<ProtocolEvent*>() and the like could not read them back.
    qRegisterMetaType<ProtocolEvent*>("ProtocolEvent*");
    qRegisterMetaType<DispatchResult*>("DispatchResult*");
    qRegisterMetaType<AuthToken*>("AuthToken*");
    qRegisterMetaType<StreamProtocol*>("StreamProtocol*");
}

void TestDispatch::responseCodeDebugText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The position in this array is the numeric code, so the order must match the enum. Code 5,
    // for example, must print as ExecError.
    const char* names[] = {"OK", "ErrModuleNotFound", "ProtocolNotHandled", "ParameterError",
                           "UnknownFunction", "ExecError", "AccessDenied"};
    for (int code = 0; code <= 6; ++code) {
        QTest::addRow("%d", code) << code
                                  << QStringLiteral("DispatchResult::ResponseCode::%1").arg(
                                         QLatin1String(names[code]));
    }
    // Values outside 0 to 6, above as well as below, must print as Undefined and not fail.
    QTest::newRow("9") << 9 << QStringLiteral("DispatchResult::ResponseCode::Undefined");
    QTest::newRow("-1") << -1 << QStringLiteral("DispatchResult::ResponseCode::Undefined");
}

void TestDispatch::responseCodeDebugText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The column holds a plain int so that rows can carry numbers without an enumerator; the cast
    // happens only here.
    QCOMPARE(debugText(DispatchResult::ResponseCode(code)), text);
}

void TestDispatch::resultTakesEventIdAndDefaultsToExecError()
{
    // Without an event the guid stays empty, and the code starts as ExecError, so a result nobody
    // fills in reads as a failure.
    DispatchResult bare;
    QCOMPARE(bare.responseCode, DispatchResult::ExecError);
    QVERIFY(bare.requestGuid.isEmpty());
    QVERIFY(bare.message.isNull());
    QVERIFY(bare.dataMap.isEmpty());

    // Declared before the results because locals are destroyed in reverse order. A result
    // schedules its own deletion when its event dies, which must not happen to one on the stack.
    ProbeEvent event(nullptr, QStringLiteral("{guid-1}"));
    DispatchResult forEvent(&event);
    QCOMPARE(forEvent.requestGuid, QStringLiteral("{guid-1}"));
    QCOMPARE(forEvent.responseCode, DispatchResult::ExecError);
    DispatchResult withCode(&event, DispatchResult::AccessDenied);
    QCOMPARE(withCode.requestGuid, QStringLiteral("{guid-1}"));
    QCOMPARE(withCode.responseCode, DispatchResult::AccessDenied);
}

void TestDispatch::createDataTwiceLeavesOneEmptyEntry()
{
    DispatchResult result;
    // createData() returns a reference into the map, so the chained setValue() changes the stored
    // entry.
    result.createData(QStringLiteral("objects")).setValue(QStringLiteral("first"));
    QCOMPARE(result.data(QStringLiteral("objects")).value, QVariant(QStringLiteral("first")));

    // Creating the same name again resets the entry: the map still has size 1 and the name stays,
    // but "first" is gone. The 7 set through the new reference then shows up in dataMap.
    EventData& again = result.createData(QStringLiteral("objects"));
    QCOMPARE(result.dataMap.size(), 1);
    QCOMPARE(again.name, QStringLiteral("objects"));
    QVERIFY(!again.value.isValid());
    again.setValue(7);
    QCOMPARE(result.dataMap.value(QStringLiteral("objects")).value, QVariant(7));
}

void TestDispatch::dataOfMissingNameAddsNothing()
{
    DispatchResult result;
    result.createData(QStringLiteral("a")).setValue(1);
    // Looking up a missing name yields an empty entry and must not insert one, so "a" remains the
    // only key afterwards.
    const EventData& missing = result.data(QStringLiteral("b"));
    QVERIFY(missing.name.isNull());
    QVERIFY(!missing.value.isValid());
    QCOMPARE(result.dataMap.keys(), QStringList{QStringLiteral("a")});
    QCOMPARE(result.data(QStringLiteral("a")).value, QVariant(1));
}

void TestDispatch::resultDeletesItselfAfterItsEventIsDestroyed()
{
    auto* event = new ProbeEvent(nullptr, QStringLiteral("{guid-2}"));
    // On the heap because the result deletes itself; the QPointer turns null once that has
    // happened.
    QPointer<DispatchResult> result = new DispatchResult(event, DispatchResult::OK);
    delete event;
    // Still usable by receivers until control returns to the event loop.
    QVERIFY(!result.isNull());
    QCOMPARE(result->requestGuid, QStringLiteral("{guid-2}"));
    // Deferred deletions normally wait for the event loop. None runs here, so they are delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(result.isNull());
}

void TestDispatch::mapperRoundTrip()
{
    ModulePropMapper* mapper = ModulePropMapper::instance();
    QCOMPARE(mapper, ModulePropMapper::instance());

    NamedModule module(QStringLiteral("MapperProbeServer"));
    mapper->registerModule(module.name(), qint32(module.id()));
    const int id = qint32(module.id());
    QVERIFY(id != 0);
    QCOMPARE(mapper->idFromName(QStringLiteral("MapperProbeServer")), id);
    QCOMPARE(mapper->nameFromId(id), QStringLiteral("MapperProbeServer"));
    // Registering the same pair a second time must leave the mapping unchanged.
    mapper->registerModule(module.name(), qint32(module.id()));
    QCOMPARE(mapper->idFromName(QStringLiteral("MapperProbeServer")), id);

    // 0 means an unknown name, which is why a real id must differ from 0. An unknown id gives a
    // null string.
    QCOMPARE(mapper->idFromName(QStringLiteral("NeverRegisteredServer")), 0);
    QVERIFY(mapper->nameFromId(id + 1).isNull());
}

void TestDispatch::dispatcherAnswersUnknownModule()
{
    SessionThread thread;
    // The test never deletes the module; it is handed over to the thread object.
    thread.registerModule(new NamedModule(QStringLiteral("KnownServer")));
    Dispatcher* dispatcher = thread.dispatcher();
    QCOMPARE(dispatcher->server(), &thread);
    QSignalSpy dispatched(dispatcher, &Dispatcher::sigDispatched);

    ProbeEvent event(nullptr, QStringLiteral("{guid-3}"), QStringLiteral("Nope"), 0);
    // The thread is never started. The slot runs as a plain call, so the signal has already been
    // recorded when it returns.
    dispatcher->onDispatch(&event);

    QCOMPARE(dispatched.count(), 1);
    QCOMPARE(dispatched.at(0).at(0).value<ProtocolEvent*>(), &event);
    auto* result = dispatched.at(0).at(1).value<DispatchResult*>();
    QCOMPARE(result->responseCode, DispatchResult::ErrModuleNotFound);
    QCOMPARE(result->message, QStringLiteral("Module 'Nope' not found"));
    QCOMPARE(result->requestGuid, QStringLiteral("{guid-3}"));
}

void TestDispatch::dispatcherRoutesToModuleAndPassesResultOn()
{
    SessionThread thread;
    auto* module = new NamedModule(QStringLiteral("KnownServer"));
    thread.registerModule(module);
    // Spying on both the module and the dispatcher allows the two emitted results to be compared.
    QSignalSpy processed(module, &ServerModule::sigProcessed);
    QSignalSpy dispatched(thread.dispatcher(), &Dispatcher::sigDispatched);

    // Not a request, so the module itself answers: proof that it was reached.
    ProbeEvent event(nullptr, QStringLiteral("{guid-4}"), QStringLiteral("KnownServer"));
    thread.dispatcher()->onDispatch(&event);

    QCOMPARE(processed.count(), 1);
    QCOMPARE(dispatched.count(), 1);
    auto* result = dispatched.at(0).at(1).value<DispatchResult*>();
    // The same pointer, not a copy: the dispatcher passes on the very object the module emitted.
    QCOMPARE(result, processed.at(0).at(1).value<DispatchResult*>());
    QCOMPARE(result->responseCode, DispatchResult::ProtocolNotHandled);
    QCOMPARE(result->requestGuid, QStringLiteral("{guid-4}"));
}

void TestDispatch::hubRoutesVerdictsToTheirOwnEvents()
{
    ProtocolHub hub;
    QList<AuthToken*> forwarded;
    connect(&hub, &ProtocolHub::sigForwardAuth, this,
            [&forwarded](AuthToken* token) { forwarded.append(token); });

    ProbeEvent first(&hub, QStringLiteral("{first}"));
    ProbeEvent second(&hub, QStringLiteral("{second}"));
    QSignalSpy firstDone(&first, &ProtocolEvent::sigAuthDone);
    QSignalSpy secondDone(&second, &ProtocolEvent::sigAuthDone);
    first.auth();
    second.auth();
    QCOMPARE(forwarded.size(), 2);
    QCOMPARE(forwarded.at(0)->parent(), &first);
    QCOMPARE(forwarded.at(1)->parent(), &second);

    // The second event is answered first, so matching verdicts by order of arrival would fail
    // here. The first event must see nothing until its own token comes back.
    forwarded.at(1)->setAccessGranted();
    hub.onAuthDone(forwarded.at(1));
    QCOMPARE(firstDone.count(), 0);
    QCOMPARE(secondDone.count(), 1);
    QCOMPARE(secondDone.at(0).at(1).toBool(), true);

    forwarded.at(0)->setAccessDenied();
    hub.onAuthDone(forwarded.at(0));
    QCOMPARE(firstDone.count(), 1);
    QCOMPARE(firstDone.at(0).at(0).value<ProtocolEvent*>(), &first);
    QCOMPARE(firstDone.at(0).at(1).toBool(), false);
    QCOMPARE(secondDone.count(), 1);
}

void TestDispatch::hubIgnoresTokenWithoutEvent()
{
    ProtocolHub hub;
    ProbeEvent event(&hub, QStringLiteral("{e}"));
    QSignalSpy done(&event, &ProtocolEvent::sigAuthDone);
    // Has no parent event, so even a granted verdict has nowhere to go. A null token must be
    // ignored in the same way.
    AuthToken orphan;
    orphan.setAccessGranted();
    hub.onAuthDone(&orphan);
    hub.onAuthDone(nullptr);
    QCOMPARE(done.count(), 0);
}

void TestDispatch::hubDispatchDoneReachesOnlyItsEvent()
{
    ProtocolHub hub;
    QSignalSpy forwarded(&hub, &ProtocolHub::sigForwardDispatch);
    ProbeEvent waiting(&hub, QStringLiteral("{waiting}"));
    ProbeEvent answered(&hub, QStringLiteral("{answered}"));
    QSignalSpy waitingDone(&waiting, &ProtocolEvent::sigDispatchDone);
    QSignalSpy answeredDone(&answered, &ProtocolEvent::sigDispatchDone);
    // Both events are pending on the same hub before one is answered, so a result broadcast to all
    // would show up in waitingDone.
    waiting.dispatch();
    answered.dispatch();
    QCOMPARE(forwarded.count(), 2);
    QCOMPARE(forwarded.at(1).at(0).value<ProtocolEvent*>(), &answered);

    DispatchResult result(&answered, DispatchResult::OK);
    hub.onDispatchDone(&answered, &result);
    QCOMPARE(waitingDone.count(), 0);
    QCOMPARE(answeredDone.count(), 1);
    QCOMPARE(answeredDone.at(0).at(0).value<ProtocolEvent*>(), &answered);
    QCOMPARE(answeredDone.at(0).at(1).value<DispatchResult*>(), &result);
}

void TestDispatch::hubForwardsStreamsUntilSessionIsGone()
{
    ProtocolHub hub;
    QVERIFY(hub.session() == nullptr);
    QSignalSpy hdr(&hub, &ProtocolHub::sigForwardStreamHdr);
    QSignalSpy data(&hub, &ProtocolHub::sigForwardStreamData);
    QSignalSpy done(&hub, &ProtocolHub::sigForwardStreamDone);

    auto* session = new Session;
    hub.setSession(session);
    QCOMPARE(hub.session(), session);
    QVERIFY(session->userGuid().isNull());

    StreamProtocol stream(0);
    // The signals are emitted directly on the session, so the counts depend only on the
    // connections made by setSession().
    Q_EMIT session->sigStreamHdr(&stream);
    Q_EMIT session->sigStreamData(&stream, QByteArrayLiteral("chunk"));
    Q_EMIT session->sigStreamDone(&stream);
    QCOMPARE(hdr.count(), 1);
    QCOMPARE(hdr.at(0).at(0).value<StreamProtocol*>(), &stream);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(1).toByteArray(), QByteArrayLiteral("chunk"));
    QCOMPARE(done.count(), 1);

    // A token of an event on this hub sees the session, and loses it with the hub.
    ProbeEvent event(&hub, QStringLiteral("{s}"));
    QCOMPARE(event.session(), session);
    QCOMPARE(event.authToken()->session(), session);

    // Replacing the session stops the old one's forwarding.
    auto* other = new Session;
    // After the switch a signal from the old session must not get through, so the count of done
    // stays at 1.
    hub.setSession(other);
    Q_EMIT session->sigStreamDone(&stream);
    QCOMPARE(done.count(), 1);
    delete session;

    // Deleting the current session clears the hub's pointer. The event and its token must then
    // report null too, rather than a dangling session.
    delete other;
    QVERIFY(hub.session() == nullptr);
    QVERIFY(event.session() == nullptr);
    QVERIFY(event.authToken()->session() == nullptr);
    QCOMPARE(hdr.count(), 1);
    QCOMPARE(data.count(), 1);
    QCOMPARE(done.count(), 1);
}

// Provides a main() with a QCoreApplication and no GUI. The moc include below is needed because
// classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
