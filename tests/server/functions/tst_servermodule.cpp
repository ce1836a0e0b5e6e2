/*
 * Drives a ServerModule with ready-made events and checks what comes out: the answer, the signals,
 * and the order in which triggers, function and sigProcessed run. LoggingFunction and TaskServer
 * write their runs into a QStringList owned by the test object, so an order is checked by
 * comparing that list. makeRequest supplies parsed request events, while PushLikeEvent takes the
 * path of an event that is no request. Some tests use a module alone, others register it with a
 * SessionThread, which adds the dispatcher and the trigger proxy. The log outlives a single test
 * function, so a test clears it before comparing it.
 */
#include "core/sessionthread.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "functions/triggerproxy.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventtarget.h"
#include "protocol/modulepropmapper.h"
#include "protocol/protocolevent.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Writes "<name>" into the shared log when run; answers OK with the datum "answer" either at
// once or when finish() is called.
class LoggingFunction : public ServerFunction
{
    Q_OBJECT

public:
    // The log is borrowed and must outlive the function. With finishAtOnce false, the answer is
    // left to a later call of finish().
    LoggingFunction(const QString& name, QStringList* log, bool finishAtOnce = true)
        : m_name(name), m_log(log), m_finishAtOnce(finishAtOnce)
    {
    }

    QString signature() const override { return m_name; }
    void registerPushAuthenticators() override { ++pushAuthenticatorRegistrations; }

    // The error state is read at the moment of the run, so a log entry without the suffix shows
    // that hasError() was already false when the module made the call.
    void onDoStuff(ProtocolEvent* event) override
    {
        m_log->append(m_name + (hasError() ? QStringLiteral(" (error state)") : QString()));
        // This has to be stored before finish() runs, because finish() builds the result from
        // m_pending and emits that same pointer.
        m_pending = event;
        if (m_finishAtOnce)
            finish();
    }

    // Needs an earlier onDoStuff, as m_pending is null until then. The event is held by plain
    // pointer, so for a delayed answer the caller must keep it alive until this has run.
    void finish()
    {
        auto* result = new DispatchResult(m_pending, DispatchResult::OK);
        result->createData(QStringLiteral("answer")).setValue(42);
        Q_EMIT sigDone(m_pending, result);
    }

    // A counter rather than a flag, so that a second registration of the same object can be told
    // from the first.
    int pushAuthenticatorRegistrations = 0;

private:
    QString m_name;
    QStringList* m_log;
    bool m_finishAtOnce;
    ProtocolEvent* m_pending = nullptr;
};

class TaskServer : public ServerModule
{
    Q_OBJECT

public:
    explicit TaskServer(QStringList* log) : m_log(log) {}

    // The plain pointers are for the tests to reach the functions; registerFunction makes the
    // module their parent. Both stay null until this has run. TaskSlow is built with finishAtOnce
    // false, so its answer waits for finish().
    void createFunctions() override
    {
        list = new LoggingFunction(QStringLiteral("TaskList"), m_log);
        slow = new LoggingFunction(QStringLiteral("TaskSlow"), m_log, false);
        registerFunction(list);
        registerFunction(slow);
    }
    QString name() const override { return m_name; }
    // Just records the proxy, so a test can check which one the session thread passed; no handlers
    // are added here.
    void registerTriggerHandlers(TriggerProxy* proxy) override { seenProxy = proxy; }

    // Changes the string alone. An id that the base class has already computed is not touched,
    // which the id test depends on.
    void rename(const QString& name) { m_name = name; }

    LoggingFunction* list = nullptr;
    LoggingFunction* slow = nullptr;
    TriggerProxy* seenProxy = nullptr;

private:
    QString m_name = QStringLiteral("TaskServer");
    QStringList* m_log;
};

// A received event that is not a request.
class PushLikeEvent : public ProtocolEvent
{
    Q_OBJECT

public:
    PushLikeEvent() : ProtocolEvent(nullptr) {}
    // This text comes back as requestGuid in the answer, since an answer is matched to its event
    // by id().
    QString id() const override { return QStringLiteral("{push}"); }
    bool parse() override { return true; }
    int protocolIdentifier() const override { return 2; }
};

// Builds a request for module and function, turns it into an event and parses it. The result is
// null when parsing fails. The caller owns the event and has to keep it until its answer has been
// checked, because the signals carry plain pointers to it.
std::unique_ptr<ProtocolEvent> makeRequest(const QString& module, const QString& function,
                                           QString* guid = nullptr)
{
    QString newGuid;
    RequestProtocol* protocol = RequestFactory::build(EventTarget(module, function),
                                                      AuthData(QStringLiteral("u"), QStringLiteral("p")),
                                                      {}, newGuid);
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
    if (!event->parse())
        return nullptr;
    // The out parameter is written after a successful parse, so a caller's string keeps its old
    // value when null is returned.
    if (guid)
        *guid = newGuid;
    return event;
}

} // namespace

class TestServerModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void moduleIdIsTheStringHashOfItsName();
    void sessionThreadRegistersModules();
    void registerFunctionOwnsAndConnectsOnce();

    void unknownFunctionIsAnsweredWithoutTriggers_data();
    void unknownFunctionIsAnsweredWithoutTriggers();
    void nonRequestEventIsNotHandled();
    void handlersRunAroundTheFunctionInOrder();
    void functionFinishingLaterRunsAfterHandlersThen();

    void triggerSignature();
    void handlerRegisteredDuringRunWaitsForNextRun();

private:
    QStringList m_log;
};

// QSignalSpy stores signal arguments as QVariant, and the tests read them back with
// value<DispatchResult*>() and the like. The pointer types must therefore be known to the meta
// type system before the first spy is created; Qt Test runs this function ahead of the tests.
void TestServerModule::initTestCase()
{
    qRegisterMetaType<ProtocolEvent*>("ProtocolEvent*");
    qRegisterMetaType<DispatchResult*>("DispatchResult*");
    qRegisterMetaType<ServerModule*>("ServerModule*");
    qRegisterMetaType<ServerFunction*>("ServerFunction*");
}

void TestServerModule::moduleIdIsTheStringHashOfItsName()
{
    TaskServer module(&m_log);
    // 31-multiplier hash of the UTF-16 code units of "TaskServer", computed independently.
    QCOMPARE(module.id(), 2949657928u);
    // Ties the same number to qHash with its seed fixed at 0. A hash seeded differently in each
    // process would not pass, and ids would then differ between the two ends.
    QCOMPARE(module.id(), quint32(qHash(QStringLiteral("TaskServer"), 0)));

    // A renamed module gets a new id once its cache is cleared; the mapper then finds it by
    // the new name only.
    module.rename(QStringLiteral("RenamedTaskServer"));
    // Still the old id, since the first id() call cached it and rename() does not reach that
    // cache.
    QCOMPARE(module.id(), 2949657928u);
    // Setting the thread drops the cached id, even when the thread is null, so the next id() call
    // hashes the new name.
    module.setSessionThread(nullptr);
    QVERIFY(module.id() != 2949657928u);
    ModulePropMapper::instance()->registerModule(module.name(), qint32(module.id()));
    QCOMPARE(ModulePropMapper::instance()->idFromName(QStringLiteral("RenamedTaskServer")),
             qint32(module.id()));
    // Checks inequality alone, because the mapper is one shared instance and what it knows about
    // "TaskServer" depends on which tests ran before.
    QVERIFY(ModulePropMapper::instance()->idFromName(QStringLiteral("TaskServer"))
            != qint32(module.id()));
}

void TestServerModule::sessionThreadRegistersModules()
{
    SessionThread thread;
    // Created with new and not deleted here, as registerModule hands the module to the thread.
    auto* module = new TaskServer(&m_log);
    thread.registerModule(module);

    QCOMPARE(module->server(), &thread);
    QVERIFY(module->list);                                   // createFunctions ran
    QCOMPARE(module->seenProxy, thread.triggerProxy());
    // Filed under the id taken as signed: "TaskServer" hashes above 2^31.
    QCOMPARE(thread.moduleById(-1345309368), module);
    // 2949657928 does not fit a qint32, so it wraps to 2949657928 - 4294967296 = -1345309368. The
    // mapper must use the same signed value in both directions.
    QCOMPARE(ModulePropMapper::instance()->idFromName(QStringLiteral("TaskServer")), -1345309368);
    QCOMPARE(ModulePropMapper::instance()->nameFromId(-1345309368), QStringLiteral("TaskServer"));
    QVERIFY(thread.moduleById(0) == nullptr);

    // A later module of the same name takes the slot; the first stays owned by the thread.
    QPointer<TaskServer> first = module;
    // A QPointer becomes null once its object is deleted, so the last check of this test proves
    // that being replaced did not destroy the first module.
    auto* second = new TaskServer(&m_log);
    thread.registerModule(second);
    QCOMPARE(thread.moduleById(-1345309368), second);
    QVERIFY(!first.isNull());
}

void TestServerModule::registerFunctionOwnsAndConnectsOnce()
{
    TaskServer module(&m_log);
    module.createFunctions();
    QCOMPARE(module.list->parent(), &module);
    QCOMPARE(module.list->pushAuthenticatorRegistrations, 1);

    // Registering the same object twice registers its push authenticators again but must not
    // connect its signals twice. A doubled connection would turn the single run below into two
    // sigProcessed emissions.
    module.registerFunction(module.list);
    QCOMPARE(module.list->pushAuthenticatorRegistrations, 2);
    QSignalSpy processed(&module, &ServerModule::sigProcessed);
    auto event = makeRequest(QStringLiteral("TaskServer"), QStringLiteral("TaskList"));
    module.onProcess(event.get());
    QCOMPARE(processed.count(), 1);

    // A second function of the same signature takes the name; the first stays a child.
    QPointer<LoggingFunction> replaced = module.list;
    // Carries the same name as the function it replaces, so both would log the same text. The log
    // has to hold exactly one "TaskList" after the run; two entries would mean that both were
    // called.
    auto* newer = new LoggingFunction(QStringLiteral("TaskList"), &m_log);
    module.registerFunction(newer);
    m_log.clear();
    module.onProcess(event.get());
    QCOMPARE(m_log, QStringList{QStringLiteral("TaskList")});
    // The spy still holds the emission from the first run, so 1 + 1 gives 2.
    QCOMPARE(processed.count(), 2);
    QCOMPARE(replaced->parent(), &module);

    // sigSendError reaches every function once; the next call clears the state again.
    Q_EMIT module.sigSendError();
    QVERIFY(newer->hasError());
    QVERIFY(replaced->hasError());
    m_log.clear();
    // The log entry has no " (error state)" suffix, which shows that the module clears the state
    // before it calls onDoStuff and not afterwards.
    module.onProcess(event.get());
    QCOMPARE(m_log, QStringList{QStringLiteral("TaskList")});
    QVERIFY(!newer->hasError());
}

void TestServerModule::unknownFunctionIsAnsweredWithoutTriggers_data()
{
    QTest::addColumn<QString>("function");
    // Differs from the registered "TaskList" in case alone, so the lookup has to be case-sensitive
    // to refuse it.
    QTest::newRow("letter case differs") << QStringLiteral("tasklist");
    QTest::newRow("no such function") << QStringLiteral("TaskNope");
    QTest::newRow("empty name") << QString();
}

void TestServerModule::unknownFunctionIsAnsweredWithoutTriggers()
{
    QFETCH(QString, function);
    SessionThread thread;
    auto* module = new TaskServer(&m_log);
    thread.registerModule(module);
    int afterRuns = 0;
    // The handler is filed under the very name the request asks for. It would run if triggers were
    // matched by the requested name, so afterRuns staying 0 shows that a function which was not
    // found reaches no handler.
    thread.triggerProxy()->registerAfterCallHandler(QStringLiteral("TaskServer"), function,
                                                    [&afterRuns](ProtocolEvent*, DispatchResult*) { ++afterRuns; });
    QSignalSpy afterCall(module, &ServerModule::triggerAfterCall);
    QSignalSpy processed(module, &ServerModule::sigProcessed);
    QSignalSpy dispatched(thread.dispatcher(), &Dispatcher::sigDispatched);

    QString guid;
    auto event = makeRequest(QStringLiteral("TaskServer"), function, &guid);
    module->onProcess(event.get());

    QCOMPARE(processed.count(), 1);
    // Even a refused call must travel on to the dispatcher, otherwise the client would wait for an
    // answer in vain.
    QCOMPARE(dispatched.count(), 1);
    auto* result = processed.at(0).at(1).value<DispatchResult*>();
    QCOMPARE(result->responseCode, DispatchResult::UnknownFunction);
    QCOMPARE(result->message, QStringLiteral("Function '%1' not found!").arg(function));
    QCOMPARE(result->requestGuid, guid);
    QCOMPARE(afterCall.count(), 1);
    // The signal is emitted with a null function. TriggerProxy::makeSignature gives an empty
    // signature for null, so no registered handler matches.
    QVERIFY(afterCall.at(0).at(1).value<ServerFunction*>() == nullptr);
    QCOMPARE(afterRuns, 0);
}

void TestServerModule::nonRequestEventIsNotHandled()
{
    TaskServer module(&m_log);
    module.createFunctions();
    QSignalSpy afterCall(&module, &ServerModule::triggerAfterCall);
    QSignalSpy processed(&module, &ServerModule::sigProcessed);
    // Entries left by earlier tests would spoil the isEmpty() check at the end, which proves that
    // neither function ran.
    m_log.clear();

    PushLikeEvent event;
    module.onProcess(&event);

    QCOMPARE(processed.count(), 1);
    auto* result = processed.at(0).at(1).value<DispatchResult*>();
    QCOMPARE(result->responseCode, DispatchResult::ProtocolNotHandled);
    QCOMPARE(result->message, QStringLiteral("Request type unknown"));
    QCOMPARE(result->requestGuid, QStringLiteral("{push}"));
    // The after-call signal is raised here as well, with null in place of the function, just as
    // for an unknown function name.
    QCOMPARE(afterCall.count(), 1);
    QVERIFY(afterCall.at(0).at(1).value<ServerFunction*>() == nullptr);
    QVERIFY(m_log.isEmpty());
}

void TestServerModule::handlersRunAroundTheFunctionInOrder()
{
    SessionThread thread;
    auto* module = new TaskServer(&m_log);
    thread.registerModule(module);
    TriggerProxy* proxy = thread.triggerProxy();
    const QString taskServer = QStringLiteral("TaskServer");
    const QString taskList = QStringLiteral("TaskList");
    // Two handlers of each kind make the order visible: the one registered last runs first, both
    // before and after the function. So "newer" precedes "older" in both halves of the expected
    // log.
    for (const QString& tag : {QStringLiteral("older"), QStringLiteral("newer")}) {
        proxy->registerBeforeCallHandler(taskServer, taskList, [this, tag](ProtocolEvent*) {
            m_log.append(QStringLiteral("before ") + tag);
        });
        proxy->registerAfterCallHandler(taskServer, taskList,
                                        [this, tag](ProtocolEvent*, DispatchResult* result) {
            // Logs the response code to show that the after handlers receive the finished result;
            // DispatchResult::OK appears as 0.
            m_log.append(QStringLiteral("after %1 sees %2").arg(tag).arg(result->responseCode));
        });
    }
    // Handlers of another function or module never run for this call.
    proxy->registerBeforeCallHandler(taskServer, QStringLiteral("TaskSlow"),
                                     [this](ProtocolEvent*) { m_log.append(QStringLiteral("wrong")); });
    proxy->registerBeforeCallHandler(QStringLiteral("UserServer"), taskList,
                                     [this](ProtocolEvent*) { m_log.append(QStringLiteral("wrong")); });
    // Puts sigProcessed into the same log, which fixes its place after the last after-call
    // handler.
    connect(module, &ServerModule::sigProcessed, this,
            [this](ProtocolEvent*, DispatchResult*) { m_log.append(QStringLiteral("processed")); });
    QSignalSpy dispatched(thread.dispatcher(), &Dispatcher::sigDispatched);

    const QStringList oneRequest = {
        QStringLiteral("before newer"), QStringLiteral("before older"), QStringLiteral("TaskList"),
        QStringLiteral("after newer sees 0"), QStringLiteral("after older sees 0"),
        QStringLiteral("processed")};
    m_log.clear();
    auto first = makeRequest(taskServer, taskList);
    auto second = makeRequest(taskServer, taskList);
    thread.dispatcher()->onDispatch(first.get());
    // A function that answers inside onDoStuff is complete before the call returns.
    QCOMPARE(m_log, oneRequest);
    // The second request must add the same six entries and nothing more. A connection left over
    // from the first call would show up as repeated entries.
    thread.dispatcher()->onDispatch(second.get());
    QCOMPARE(m_log, oneRequest + oneRequest);

    QCOMPARE(dispatched.count(), 2);
    QCOMPARE(dispatched.at(0).at(0).value<ProtocolEvent*>(), first.get());
    QCOMPARE(dispatched.at(1).at(0).value<ProtocolEvent*>(), second.get());
    auto* result = dispatched.at(1).at(1).value<DispatchResult*>();
    // The guid must be that of the second request, so a result kept from the first one would be
    // noticed.
    QCOMPARE(result->requestGuid, second->id());
    QCOMPARE(result->data(QStringLiteral("answer")).value, QVariant(42));
}

void TestServerModule::functionFinishingLaterRunsAfterHandlersThen()
{
    SessionThread thread;
    auto* module = new TaskServer(&m_log);
    thread.registerModule(module);
    const QString taskServer = QStringLiteral("TaskServer");
    const QString taskSlow = QStringLiteral("TaskSlow");
    thread.triggerProxy()->registerBeforeCallHandler(taskServer, taskSlow, [this](ProtocolEvent*) {
        m_log.append(QStringLiteral("before"));
    });
    thread.triggerProxy()->registerAfterCallHandler(taskServer, taskSlow,
                                                    [this](ProtocolEvent*, DispatchResult*) {
        m_log.append(QStringLiteral("after"));
    });
    QSignalSpy processed(module, &ServerModule::sigProcessed);
    m_log.clear();

    auto event = makeRequest(taskServer, taskSlow);
    module->onProcess(event.get());
    // onProcess has returned, yet neither the after handler nor sigProcessed has run: both wait
    // for the function's sigDone and not for the return of onDoStuff.
    QCOMPARE(m_log, (QStringList{QStringLiteral("before"), QStringLiteral("TaskSlow")}));
    QCOMPARE(processed.count(), 0);

    // Emits sigDone for the stored event, which is why the unique_ptr above must still hold it.
    module->slow->finish();
    QCOMPARE(m_log, (QStringList{QStringLiteral("before"), QStringLiteral("TaskSlow"),
                                 QStringLiteral("after")}));
    QCOMPARE(processed.count(), 1);
    QCOMPARE(processed.at(0).at(0).value<ProtocolEvent*>(), event.get());
}

// Handlers are found by the text "module:function". The overload taking objects must build the
// same text as the one taking names, and a null on either side gives an empty signature.
void TestServerModule::triggerSignature()
{
    QCOMPARE(TriggerProxy::makeSignature(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties")),
             QStringLiteral("TaskServer:TaskSetProperties"));
    TaskServer module(&m_log);
    module.createFunctions();
    QCOMPARE(TriggerProxy::makeSignature(&module, module.list), QStringLiteral("TaskServer:TaskList"));
    QVERIFY(TriggerProxy::makeSignature(&module, nullptr).isEmpty());
    QVERIFY(TriggerProxy::makeSignature(nullptr, module.list).isEmpty());
}

void TestServerModule::handlerRegisteredDuringRunWaitsForNextRun()
{
    // Used without a SessionThread; the test calls the trigger slot itself, so no function runs
    // and runs holds handler entries alone.
    TriggerProxy proxy;
    TaskServer module(&m_log);
    module.createFunctions();
    const QString taskServer = QStringLiteral("TaskServer");
    const QString taskList = QStringLiteral("TaskList");
    QStringList runs;
    bool registered = false;
    proxy.registerBeforeCallHandler(taskServer, taskList, [&](ProtocolEvent*) {
        runs.append(QStringLiteral("original"));
        // Without this flag each run would register one more handler and the expected counts would
        // keep growing.
        if (!registered) {
            registered = true;
            proxy.registerBeforeCallHandler(taskServer, taskList, [&](ProtocolEvent*) {
                runs.append(QStringLiteral("added"));
            });
        }
    });
    PushLikeEvent event;
    proxy.onTriggerBeforeCall(&module, module.list, &event);
    QCOMPARE(runs, QStringList{QStringLiteral("original")});
    proxy.onTriggerBeforeCall(&module, module.list, &event);
    // The added handler is now the newest and so comes first. The first run did not include it
    // although it was registered before that run ended.
    QCOMPARE(runs, (QStringList{QStringLiteral("original"), QStringLiteral("added"),
                                QStringLiteral("original")}));

    // Null arguments and empty handlers are ignored.
    proxy.onTriggerBeforeCall(&module, nullptr, &event);
    proxy.onTriggerBeforeCall(&module, module.list, nullptr);
    // The refusal is reported as a debug message. ignoreMessage also makes the test fail if the
    // message does not appear.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^FAIL Empty before-call handler refused")));
    proxy.registerBeforeCallHandler(taskServer, taskList, TriggerProxy::BeforeCallHandler());
    proxy.onTriggerBeforeCall(&module, module.list, &event);
    // 1 entry from the first run, 2 from the second, none from the two calls with null, and 2 from
    // the last: 5. The refused empty handler adds nothing.
    QCOMPARE(runs.size(), 5);
}

// Runs with a QCoreApplication and no GUI. The Q_OBJECT classes are defined in this source file,
// so their moc file has to be included after them.
QTEST_GUILESS_MAIN(TestServerModule)
#include "tst_servermodule.moc"
