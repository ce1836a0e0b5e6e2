// Server functions driven the way a session drives them: a request event on a hub whose
// session holds a database, dispatched through a session thread's dispatcher to a module.

#include "access/accessvalidator.h"
#include "application/orvoapplication.h"
#include "core/sessionthread.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "functions/bundlegetproperties.h"
#include "functions/bundlesetproperties.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventtarget.h"
#include "protocol/protocolhub.h"
#include "protocol/pushevent.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "schema/accesstype.h"
#include "schema/dbentitycache.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/sqlutil.h"
#include "schema/statusdb.h"
#include "schema/statustype.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// init() gives this guid to entity 1 of the fresh database, so call() runs as that entity unless a
// test names another user.
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
constexpr qint32 UserType = 1;
// Entity types and property bundles are numbered separately. Type 7 goes to createEntity(), while
// bundle 5 goes to the property functions, and an entity of another type sent to those functions
// is left out.
constexpr qint32 TaskType = 7;
constexpr qint32 TaskBundle = 5;

void setApplication()
{
    OrvoAccount::installApplication();
}

// Reads "text" and "when" back; "flag" reports and clears the error state.
class ParamFunction : public ServerFunction
{
    Q_OBJECT

public:
    QString signature() const override { return QStringLiteral("Params"); }

    // Echoes what the parameter getters made of the request. The result must exist before the
    // getters run, because they record a missing parameter in its message.
    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        auto* result = new DispatchResult(event);
        // A missing parameter gives a null string and an empty one gives a string that is empty
        // but not null. The null flag is sent separately because the difference is gone once a
        // test reads the value back with toString().
        const QString text = getStringParameter(QStringLiteral("text"), request, result);
        const QDateTime when = getDateTimeParameter(QStringLiteral("when"), request, result);
        result->createData(QStringLiteral("textNull")).setValue(text.isNull());
        result->createData(QStringLiteral("text")).setValue(text);
        // An invalid date has no usable time stamp, so -1 stands for both a missing and an
        // unreadable date.
        result->createData(QStringLiteral("when")).setValue(when.isValid() ? when.toMSecsSinceEpoch() : -1);
        // IsInErrorState() clears the flag as it reads it, so it has to come before hasError() for
        // "errorAfter" to show the state left behind.
        result->createData(QStringLiteral("error")).setValue(IsInErrorState());
        result->createData(QStringLiteral("errorAfter")).setValue(hasError());
        // Only the text decides the code. A missing date leaves the code at OK even though the
        // getter has put a message into the result.
        result->setResponseCode(text.isNull() ? DispatchResult::ParameterError : DispatchResult::OK);
        Q_EMIT sigDone(event, result);
    }
};

// Raises a push outside any transaction: it must not go out.
class StrayPushFunction : public ServerFunction
{
    Q_OBJECT

public:
    QString signature() const override { return QStringLiteral("StrayPush"); }

    // Answers OK whatever becomes of the push, so a test can tell a dropped push from a failed
    // request.
    void onDoStuff(ProtocolEvent* event) override
    {
        defaultPushFunc(qobject_cast<RequestEvent*>(event), QJsonObject{{"guid", "x"}},
                        QStringLiteral("TaskModified"));
        Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
    }
};

// Module under test. Its name is the target that call() puts into each request, and it keeps
// pointers to three of its functions so that tests can watch their signals or call them directly.
class TaskServer : public ServerModule
{
    Q_OBJECT

public:
    // The pointers must be set by the time registerModule() returns, because init() connects to
    // setter straight after it.
    void createFunctions() override
    {
        registerFunction(params = new ParamFunction);
        registerFunction(new BundleGetProperties(QStringLiteral("TaskGetProperties"), TaskBundle));
        // The last argument is the event name that the push for each written object carries.
        registerFunction(setter = new BundleSetProperties(QStringLiteral("TaskSetProperties"), TaskBundle,
                                                           QStringLiteral("TaskModified")));
        registerFunction(stray = new StrayPushFunction);
    }
    QString name() const override { return QStringLiteral("TaskServer"); }

    ParamFunction* params = nullptr;
    BundleSetProperties* setter = nullptr;
    StrayPushFunction* stray = nullptr;
};

// What a test sees of a reply. A code of -1 means that the request could not be parsed, and codes
// of -100 and below mean that the number of answers was not one.
struct Answer
{
    int code = -1;
    QString message;
    QMap<QString, EventData> data;
};

// Snapshot taken inside the slot for sigPush. Lock depth and stored name therefore describe the
// moment the push is handed over, not the end of the request.
struct SentPush
{
    QString eventName;
    QString guid;
    QString requestUserGuid;
    int scope = -1;
    // Zero when no transaction is open. The initial -1 can't be mistaken for that.
    int lockDepth = -1;
    QString nameInDb;
};

} // namespace

class TestServerFunction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function and
    // each data row, so every row starts with its own database.
    void initTestCase();
    void init();
    void cleanup();

    void parameters_data();
    void parameters();
    void errorStateIsTestAndClear();

    void getProperties();
    void getPropertiesMissingParameter_data();
    void getPropertiesMissingParameter();
    void getPropertiesFiltersByReadRight();

    void setPropertiesWritesAndPushesAfterCommit();
    void setPropertiesFailingWriteRollsBackAll();
    void setPropertiesDeniedRollsBack();
    void setPropertiesEdgeCases_data();
    void setPropertiesEdgeCases();
    void verifyAndFallback();
    void beforeWriteRunsForCheckedObjectsInsideTheTransaction();
    void pushOutsideTransactionIsDropped();

    void finalizeAndPushToEntity();

private:
    // Goes the whole way through hub and dispatcher, in contrast to makeEvent(), whose event the
    // tests hand to a function themselves.
    Answer call(const QString& function, const QList<EventData>& params, const QString& userGuid = AdminGuid);
    QString newEntity(qint32 type);
    void setName(const QString& guid, const QString& name);
    QString storedName(const QString& guid);
    std::unique_ptr<RequestEvent> makeEvent(const QList<EventData>& params, const QString& userGuid);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SessionThread> m_thread;
    std::unique_ptr<ProtocolHub> m_hub;
    // Replaced by each init() and handed to m_thread through registerModule(). This class does not
    // delete it.
    TaskServer* m_module = nullptr;
    // Filled by the slot that init() connects to the setter's sigPush. Pushes of the other
    // functions do not arrive here.
    QList<SentPush> m_pushes;
};

void TestServerFunction::initTestCase()
{
    // QSignalSpy and queued connections store signal arguments by their metatype, so the pointer
    // types in these signals are registered before any test runs.
    qRegisterMetaType<ProtocolEvent*>();
    qRegisterMetaType<DispatchResult*>();
    qRegisterMetaType<PushProtocol*>();
    setApplication();
}

// Builds the chain from the bottom up: database file, database, session, thread with module, hub.
// Each later part uses an earlier one, which is why cleanup() takes them down the other way round.
void TestServerFunction::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString path = m_dir->filePath(QStringLiteral("orvo.db3"));
    QVERIFY(QFile::copy(QStringLiteral(":/cfg/res/orvo.db3"), path));
    // A file copied out of the Qt resources is read-only. Without this step the database could not
    // be written.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    m_db = std::make_unique<Database>();
    m_db->init(path);
    QVERIFY(m_db->isOpen());
    // The cache is one shared instance that outlives the database of a single test, so what it
    // holds about the previous database has to go before this one is used.
    DbEntityCache::instance()->clearDatabaseState();
    {
        // The inner block ends the query before the session is set up on the same database.
        OrvoSqlQuery query(m_db.get());
        QVERIFY(query.prepare(QStringLiteral(
            "UPDATE entity_data SET guid = ?, creationdate = '2020-01-01 00:00:00' WHERE entity_id = 1")));
        query.addBindValue(AdminGuid);
        QVERIFY(query.exec());
    }
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
    m_thread = std::make_unique<SessionThread>();
    m_module = new TaskServer;
    m_thread->registerModule(m_module);
    m_hub = std::make_unique<ProtocolHub>();
    m_hub->setSession(m_session.get());
    // Together the two connections close the loop: the hub forwards a request to the dispatcher,
    // and the dispatcher's result returns to the hub, which lets call() get its answer from the
    // event.
    connect(m_hub.get(), &ProtocolHub::sigForwardDispatch, m_thread->dispatcher(), &Dispatcher::onDispatch);
    connect(m_thread->dispatcher(), &Dispatcher::sigDispatched, m_hub.get(), &ProtocolHub::onDispatchDone);
    m_pushes.clear();
    connect(m_module->setter, &ServerFunction::sigPush, this, [this](PushProtocol* push, int scope) {
        // The push event takes the push as its child.
        std::unique_ptr<ProtocolEvent> event(push->createEvent(nullptr));
        auto* pushEvent = qobject_cast<PushEvent*>(event.get());
        // The name and parameters are read only after parse(). A failing QVERIFY marks the test as
        // failed but returns from this lambda only, so that push is simply not recorded.
        QVERIFY(pushEvent && pushEvent->parse());
        SentPush sent;
        sent.eventName = pushEvent->eventName();
        sent.guid = pushEvent->param(QStringLiteral("guid")).value.toString();
        sent.requestUserGuid = pushEvent->param(QStringLiteral("requestUserGuid")).value.toString();
        sent.scope = scope;
        sent.lockDepth = Database::lockDepth();
        // Reads through the same database that did the write, so the name alone would not prove a
        // commit. Only together with a lock depth of 0 does it show that the write is final.
        sent.nameInDb = storedName(sent.guid);
        m_pushes.append(sent);
    });
}

// Order matters: the hub was given the session's raw pointer and the session the database's, and
// the database file lies in the temporary directory, which is removed last.
void TestServerFunction::cleanup()
{
    m_hub.reset();
    m_thread.reset();
    m_session.reset();
    m_db.reset();
    m_dir.reset();
    // The depth is static and would carry over into the next test. Checking it here catches a
    // transaction that any test left open.
    QCOMPARE(Database::lockDepth(), 0);
}

// Returns a parsed and granted request that has not been dispatched, or null if it can't be
// parsed. The function name "x" does not matter, because callers pass the event straight to the
// function they test.
std::unique_ptr<RequestEvent> TestServerFunction::makeEvent(const QList<EventData>& params, const QString& userGuid)
{
    QString guid;
    RequestProtocol* protocol = RequestFactory::build(
        EventTarget(QStringLiteral("TaskServer"), QStringLiteral("x")),
        AuthData(QStringLiteral("u"), QStringLiteral("p")), params, guid);
    std::unique_ptr<RequestEvent> event(qobject_cast<RequestEvent*>(protocol->createEvent(m_hub.get())));
    if (!event || !event->parse())
        return nullptr;
    // Takes the place of a login: the user is set and access granted by hand after parsing, and
    // the name and password above are only filler.
    event->authToken()->setUserGuid(userGuid);
    event->authToken()->setAccessGranted();
    return event;
}

// Stands in for the session: the request is parsed, granted for userGuid and dispatched.
Answer TestServerFunction::call(const QString& function, const QList<EventData>& params, const QString& userGuid)
{
    QString guid;
    RequestProtocol* protocol = RequestFactory::build(
        EventTarget(QStringLiteral("TaskServer"), function), AuthData(QStringLiteral("u"), QStringLiteral("p")),
        params, guid);
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(m_hub.get()));
    // Keeps its code of -1 if parsing fails, which matches neither OK nor an error code the tests
    // expect.
    Answer answer;
    if (!event->parse())
        return answer;
    event->authToken()->setUserGuid(userGuid);
    event->authToken()->setAccessGranted();
    // Counts answers instead of noting just one, so that a function answering twice is noticed as
    // well as one that stays silent.
    int answers = 0;
    // The slot copies code, message and data out of the result, so the answer does not depend on
    // how long the result lives. It writes to locals by reference, so the answer has to arrive
    // while dispatch() is running.
    connect(event.get(), &ProtocolEvent::sigDispatchDone, this,
            [&](ProtocolEvent*, DispatchResult* result) {
                ++answers;
                answer.code = result->responseCode;
                answer.message = result->message;
                answer.data = result->dataMap;
            });
    event->dispatch();
    // No answer gives -0 - 100 = -100 and two answers give -2 - 100 = -102, so the failing
    // comparison in the test shows the count.
    if (answers != 1)
        answer.code = -answers - 100;
    return answer;
}

// Returns the guid of the new entity. It has no name yet, so storedName() gives an empty string
// until something writes one.
QString TestServerFunction::newEntity(qint32 type)
{
    Utility::SqlUtil util(m_db.get());
    return util.createEntity(m_session.get(), type, nullptr, nullptr, AdminGuid);
}

// Writes the name row directly, without access checks or pushes, so a test can prepare a state
// without touching what it measures. For an unknown guid the SELECT finds no row and nothing is
// written.
void TestServerFunction::setName(const QString& guid, const QString& name)
{
    OrvoSqlQuery query(m_db.get());
    QVERIFY(query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO field_name_data (entity_id, field_value)"
        " SELECT entity_id, ? FROM entity_data WHERE guid = ?")));
    query.addBindValue(name);
    query.addBindValue(guid);
    QVERIFY(query.exec());
}

// Empty when the entity or its name row does not exist. A comparison with QString() therefore
// means that no name was stored, since QString treats null and empty as equal. QVERIFY can't be
// used here because it needs a function returning void.
QString TestServerFunction::storedName(const QString& guid)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral(
        "SELECT n.field_value FROM field_name_data n JOIN entity_data e ON e.entity_id = n.entity_id"
        " WHERE e.guid = ?"));
    query.addBindValue(guid);
    return m_db->stringQuery(query);
}

void TestServerFunction::parameters_data()
{
    // The inputs are QVariant so that an invalid one can stand for a parameter left out of the
    // request, as distinct from an empty one.
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QVariant>("when");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("textNull");
    QTest::addColumn<QString>("textValue");
    QTest::addColumn<qint64>("whenMs");

    const QVariant absent;
    // The expected value is the date read as UTC: 2021-03-04 00:00 is 1614816000 seconds, and
    // 05:06:07 adds 18367, which gives 1614834367 seconds or 1614834367000 ms.
    QTest::newRow("both present") << QVariant("hello") << QVariant("2021-03-04 05:06:07") << 0 << QString()
                                  << false << "hello" << qint64(1614834367000);
    QTest::newRow("empty text is not missing") << QVariant("") << QVariant("2021-03-04 05:06:07") << 0
                                               << QString() << false << "" << qint64(1614834367000);
    // Code 3 is ParameterError, set by the function itself because the text is null. The message
    // comes from the getter.
    QTest::newRow("text missing") << absent << QVariant("2021-03-04 05:06:07") << 3 << "Missing text" << true
                                  << "" << qint64(1614834367000);
    // A missing date leaves its message but code 0, as only the text decides the code.
    QTest::newRow("date missing") << QVariant("a") << absent << 0 << "Missing when" << false << "a"
                                  << qint64(-1);
    // A date that is present but in another format is not reported as missing: the message stays
    // empty and only the invalid date, shown as -1, gives it away.
    QTest::newRow("date unreadable") << QVariant("a") << QVariant("4.3.2021") << 0 << QString() << false << "a"
                                     << qint64(-1);
}

void TestServerFunction::parameters()
{
    QFETCH(QVariant, text);
    QFETCH(QVariant, when);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, textNull);
    QFETCH(QString, textValue);
    QFETCH(qint64, whenMs);

    QList<EventData> params;
    if (text.isValid())
        params << EventData(QStringLiteral("text"), text);
    if (when.isValid())
        params << EventData(QStringLiteral("when"), when);
    const Answer answer = call(QStringLiteral("Params"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(answer.data.value("textNull").value.toBool(), textNull);
    QCOMPARE(answer.data.value("text").value.toString(), textValue);
    QCOMPARE(answer.data.value("when").value.toLongLong(), whenMs);
}

void TestServerFunction::errorStateIsTestAndClear()
{
    // Raised on the module, not on the function, to show that the module passes the error on to
    // the functions registered with it.
    Q_EMIT m_module->sigSendError();
    QVERIFY(m_module->params->hasError());
    // The module clears the state before each call, so the function sees none.
    Answer answer = call(QStringLiteral("Params"), {EventData("text", "a")});
    QCOMPARE(answer.data.value("error").value.toBool(), false);

    // Sets the flag directly on the function, with no request in between that would clear it. The
    // first read then has to give true and the second false.
    m_module->params->onSendError();
    QCOMPARE(m_module->params->IsInErrorState(), true);
    QCOMPARE(m_module->params->IsInErrorState(), false);
}

void TestServerFunction::getProperties()
{
    const QString task = newEntity(TaskType);
    const QString other = newEntity(TaskType);
    const QString user = newEntity(UserType);
    setName(task, QStringLiteral("Plan"));
    setName(other, QStringLiteral("Build"));
    setName(user, QStringLiteral("anna"));
    const QString unknown = QStringLiteral("{99999999-0000-4000-8000-000000000000}");

    // Five guids go in: a task, an unknown one, a second task, the first task again and a user.
    // Two objects come out, in the order of their first mention.
    const Answer answer = call(QStringLiteral("TaskGetProperties"),
                               {EventData("guids", QStringList{task, unknown, other, task, user}),
                                EventData("properties", QStringList{"name"})});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    const QVariantList objects = answer.data.value("objects").value.toList();
    // Repeats once at their first place; unknown guids and entities of another type left out.
    QCOMPARE(objects.size(), 2);
    // The guid is part of each object although only "name" was asked for, so the caller can match
    // the objects to its request.
    QCOMPARE(objects.at(0).toMap(), (QVariantMap{{"guid", task}, {"name", "Plan"}}));
    QCOMPARE(objects.at(1).toMap(), (QVariantMap{{"guid", other}, {"name", "Build"}}));
}

void TestServerFunction::getPropertiesMissingParameter_data()
{
    QTest::addColumn<bool>("withGuids");
    QTest::addColumn<bool>("withProperties");
    QTest::newRow("no guids") << false << true;
    QTest::newRow("no properties") << true << false;
}

void TestServerFunction::getPropertiesMissingParameter()
{
    QFETCH(bool, withGuids);
    QFETCH(bool, withProperties);
    QList<EventData> params;
    if (withGuids)
        params << EventData("guids", QStringList{newEntity(TaskType)});
    if (withProperties)
        params << EventData("properties", QStringList{"name"});
    const Answer answer = call(QStringLiteral("TaskGetProperties"), params);
    // Unlike the Params function, this one reports a missing parameter by code alone and leaves
    // both data and message empty.
    QCOMPARE(answer.code, int(DispatchResult::ParameterError));
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(answer.message, QString());
}

void TestServerFunction::getPropertiesFiltersByReadRight()
{
    const QString task = newEntity(TaskType);
    setName(task, QStringLiteral("Plan"));
    // A reader of another task only; then also of this one.
    const QString elsewhere = newEntity(TaskType);
    // The right on another task is what restricts this user. With no context right at all every
    // task would be within reach, and the test would prove nothing.
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("reader"), QStringLiteral("pw"),
                                                  {QStringLiteral("login")},
                                                  {{elsewhere, {QStringLiteral("read_context")}}});
    QVERIFY(!user.isEmpty());
    const QList<EventData> params{EventData("guids", QStringList{task}), EventData("properties", QStringList{"name"})};

    Answer answer = call(QStringLiteral("TaskGetProperties"), params, user);
    QCOMPARE(answer.code, int(DispatchResult::OK));
    // Objects the user may not read are left out without an error, so the code stays OK and the
    // list is empty.
    QVERIFY(answer.data.value("objects").value.toList().isEmpty());

    const AccountUsers::ContextRights both{{elsewhere, {QStringLiteral("read_context")}},
                                           {task, {QStringLiteral("read_context")}}};
    // Gives read_context on both tasks, after which the unchanged request finds the object.
    QVERIFY(AccessRightsServer::SharedFunctionality(m_db.get()).setAccessRights(user, {QStringLiteral("login")}, &both));
    answer = call(QStringLiteral("TaskGetProperties"), params, user);
    QCOMPARE(answer.data.value("objects").value.toList().size(), 1);
}

void TestServerFunction::setPropertiesWritesAndPushesAfterCommit()
{
    const QString first = newEntity(TaskType);
    const QString second = newEntity(TaskType);
    // The second object changes two properties and the first only one. That makes three values
    // written but two pushes, since a push stands for an object and not for a property.
    const QVariantList objects{QVariantMap{{"guid", first}, {"name", "One"}},
                               QVariantMap{{"guid", second}, {"name", "Two"}, {"status", "closed"}}};
    const Answer answer = call(QStringLiteral("TaskSetProperties"), {EventData("objects", objects)});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(storedName(first), QStringLiteral("One"));
    QCOMPARE(storedName(second), QStringLiteral("Two"));

    QCOMPARE(m_pushes.size(), 2);
    // Pushes are expected in the order of the objects in the request, so the index alone tells
    // which object a push belongs to.
    for (int i = 0; i < 2; ++i) {
        const SentPush& push = m_pushes.at(i);
        QCOMPARE(push.eventName, QStringLiteral("TaskModified"));
        QCOMPARE(push.guid, i == 0 ? first : second);
        QCOMPARE(push.requestUserGuid, AdminGuid);
        QCOMPARE(push.scope, int(ServerFunction::PushToSubscribers));
        // Handed over with the transaction ended and the write visible.
        QCOMPARE(push.lockDepth, 0);
        QCOMPARE(push.nameInDb, i == 0 ? QStringLiteral("One") : QStringLiteral("Two"));
    }
}

void TestServerFunction::setPropertiesFailingWriteRollsBackAll()
{
    const QString first = newEntity(TaskType);
    const QString second = newEntity(TaskType);
    // With old names in place, a rollback can be told from a write that never took place, which
    // would also leave an empty name.
    setName(first, QStringLiteral("Old1"));
    setName(second, QStringLiteral("Old2"));
    // "planned" is no status of tasks: the second object's write fails after its name
    // (written first, keys go in order) and the first object were already written.
    const QVariantList objects{QVariantMap{{"guid", first}, {"name", "New1"}},
                               QVariantMap{{"guid", second}, {"name", "New2"}, {"status", "planned"}}};
    const Answer answer = call(QStringLiteral("TaskSetProperties"), {EventData("objects", objects)});
    QCOMPARE(answer.code, int(DispatchResult::ExecError));
    QCOMPARE(storedName(first), QStringLiteral("Old1"));
    QCOMPARE(storedName(second), QStringLiteral("Old2"));
    QVERIFY(m_pushes.isEmpty());

    // A property the bundle does not have is not silently ignored either.
    const Answer unknown = call(QStringLiteral("TaskSetProperties"),
                                {EventData("objects", QVariantList{QVariantMap{{"guid", first}, {"name", "X"}, {"nope", 1}}})});
    // An unknown property is an error of the request and gives ParameterError, while the bad
    // status above fails during the write and gives ExecError. Neither leaves a name or a push
    // behind.
    QCOMPARE(unknown.code, int(DispatchResult::ParameterError));
    QCOMPARE(storedName(first), QStringLiteral("Old1"));
    QVERIFY(m_pushes.isEmpty());
}

void TestServerFunction::setPropertiesDeniedRollsBack()
{
    const QString first = newEntity(TaskType);
    const QString second = newEntity(TaskType);
    const QString third = newEntity(TaskType);
    // No context right restricts the user: every task is within its write_context.
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("writer"), QStringLiteral("pw"));
    QVERIFY(!user.isEmpty());
    const QVariantList objects{QVariantMap{{"guid", first}, {"name", "A"}},
                               QVariantMap{{"guid", second}, {"name", "B"}},
                               QVariantMap{{"guid", third}, {"name", "C"}}};

    // write_context but not write_task: the first object is refused, nothing is written.
    Answer answer = call(QStringLiteral("TaskSetProperties"), {EventData("objects", objects)}, user);
    QCOMPARE(answer.code, int(DispatchResult::AccessDenied));
    // No names were set beforehand, so an empty name shows that the write did not happen.
    QCOMPARE(storedName(first), QString());
    QVERIFY(m_pushes.isEmpty());

    QVERIFY(AccessRightsServer::SharedFunctionality(m_db.get())
                .setAccessRights(user, {QStringLiteral("login"), QStringLiteral("write_task")}, nullptr));
    // The same objects pass once write_task is added, so that right alone made the difference.
    answer = call(QStringLiteral("TaskSetProperties"), {EventData("objects", objects)}, user);
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(storedName(third), QStringLiteral("C"));
    QCOMPARE(m_pushes.size(), 3);
    // The push names the user who sent the request, here the new user and not the administrator.
    QCOMPARE(m_pushes.first().requestUserGuid, user);
}

void TestServerFunction::setPropertiesEdgeCases_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pushes");
    QTest::addColumn<bool>("written");

    // A missing list is an error, but an empty one is a valid request with nothing to do.
    QTest::newRow("objects missing") << "missing" << int(DispatchResult::ParameterError) << 0 << false;
    QTest::newRow("empty list") << "empty" << int(DispatchResult::OK) << 0 << false;
    // In this row and the two below, an object that can't be used comes before a good one. One
    // push and the written name show that the bad object is passed over and the work goes on.
    QTest::newRow("object without guid skipped") << "noguid" << int(DispatchResult::OK) << 1 << true;
    QTest::newRow("unknown guid dropped") << "unknown" << int(DispatchResult::OK) << 1 << true;
    QTest::newRow("entity of another type skipped") << "user" << int(DispatchResult::OK) << 1 << true;
}

void TestServerFunction::setPropertiesEdgeCases()
{
    QFETCH(QString, shape);
    QFETCH(int, code);
    QFETCH(int, pushes);
    QFETCH(bool, written);

    const QString task = newEntity(TaskType);
    const QVariantMap good{{"guid", task}, {"name", "Done"}};
    QList<EventData> params;
    // The shape "missing" has no branch here: the list stays empty and the request goes out
    // without "objects".
    if (shape == QLatin1String("empty"))
        params << EventData("objects", QVariantList());
    else if (shape == QLatin1String("noguid"))
        params << EventData("objects", QVariantList{QVariantMap{{"name", "Lost"}}, good});
    else if (shape == QLatin1String("unknown"))
        params << EventData("objects", QVariantList{
            QVariantMap{{"guid", "{99999999-0000-4000-8000-000000000000}"}, {"name", "Lost"}}, good});
    else if (shape == QLatin1String("user"))
        params << EventData("objects", QVariantList{QVariantMap{{"guid", newEntity(UserType)}, {"name", "Lost"}}, good});

    const Answer answer = call(QStringLiteral("TaskSetProperties"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(m_pushes.size(), pushes);
    QCOMPARE(storedName(task), written ? QStringLiteral("Done") : QString());
}

void TestServerFunction::verifyAndFallback()
{
    const QString task = newEntity(TaskType);
    // Refuses every object, so the outcome depends on the fallback alone: its code is the answer,
    // and the write takes place only if that code is OK.
    auto refuse = [](RequestEvent*, const QJsonObject&) { return false; };
    auto rescue = [](RequestEvent*, const QJsonObject&) { return DispatchResult::OK; };
    auto stillNo = [](RequestEvent*, const QJsonObject&) { return DispatchResult::AccessDenied; };

    struct Case { ServerFunction::FallbackAccessFunc fallback; int code; QString name; };
    // The denied case has to run first. Both use the same task, and after the rescued write its
    // name would be "Saved" and no longer empty.
    const QList<Case> cases{{stillNo, DispatchResult::AccessDenied, QString()},
                            {rescue, DispatchResult::OK, QStringLiteral("Saved")}};
    for (const Case& c : cases) {
        auto event = makeEvent({EventData("objects", QVariantList{QVariantMap{{"guid", task}, {"name", "Saved"}}})},
                               AdminGuid);
        QVERIFY(event);
        int code = -1;
        connect(m_module->setter, &ServerFunction::sigDone, this,
                [&code](ProtocolEvent*, DispatchResult* result) { code = result->responseCode; });
        // Called directly, because the access functions are arguments of this method and can't be
        // sent with a request.
        m_module->setter->processSetProperties(event.get(), TaskBundle, ServerFunction::PushFunc(), refuse, c.fallback);
        // The slot writes to a local of this round and must be gone before the round ends. Only
        // sigDone is disconnected, so the slot for sigPush from init() stays in place.
        disconnect(m_module->setter, &ServerFunction::sigDone, this, nullptr);
        QCOMPARE(code, c.code);
        QCOMPARE(storedName(task), c.name);
    }

    // Not a request: no answer at all.
    QSignalSpy done(m_module->setter, &ServerFunction::sigDone);
    PushEvent push(nullptr, m_hub.get());
    // A push event is no RequestEvent, so both methods return without emitting sigDone.
    m_module->setter->processSetProperties(&push, TaskBundle);
    m_module->setter->processGetProperties(&push, TaskBundle);
    QCOMPARE(done.count(), 0);
}

void TestServerFunction::beforeWriteRunsForCheckedObjectsInsideTheTransaction()
{
    const QString first = newEntity(TaskType);
    const QString second = newEntity(TaskType);
    const QString noted = newEntity(TaskType);
    setName(first, QStringLiteral("Old1"));
    struct Seen { QString guid; QString nameBefore; int lockDepth; };
    QList<Seen> seen;
    // The hook holds this by reference, so changing it between runs decides for which object the
    // hook fails.
    QString failOn;
    // Notes each object with the name it had before its write, writes a row of its own and
    // queues a push; fails the request at failOn.
    const ServerFunction::BeforeWriteFunc hook = [&](RequestEvent* request, const QJsonObject& object) {
        const QString guid = object.value(QStringLiteral("guid")).toString();
        seen.append({guid, storedName(guid), Database::lockDepth()});
        setName(noted, QStringLiteral("noted ") + guid);
        ServerFunction::defaultPushFunc(request, QJsonObject{{"guid", noted}}, QStringLiteral("Noted"));
        if (guid == failOn)
            throw DispatchResult::ExecError;
    };
    // Sends the objects through the setter with the hook and returns the response code, or -1 if
    // no answer came. With no fallback given, a refusal by verify is final.
    const auto run = [&](const QVariantList& objects, const ServerFunction::VerifyAccessFunc& verify) {
        auto event = makeEvent({EventData("objects", objects)}, AdminGuid);
        int code = -1;
        connect(m_module->setter, &ServerFunction::sigDone, this,
                [&code](ProtocolEvent*, DispatchResult* result) { code = result->responseCode; });
        m_module->setter->processSetProperties(event.get(), TaskBundle, ServerFunction::PushFunc(), verify,
                                               ServerFunction::FallbackAccessFunc(), hook);
        disconnect(m_module->setter, &ServerFunction::sigDone, this, nullptr);
        return code;
    };
    const QVariantList objects{QVariantMap{{"guid", first}, {"name", "New1"}},
                               QVariantMap{{"guid", second}, {"name", "New2"}}};

    // The second object fails in the hook: the first object's write and both hooks' rows go.
    failOn = second;
    // The code thrown by the hook becomes the response code of the request.
    QCOMPARE(run(objects, {}), int(DispatchResult::ExecError));
    // The hook ran for the second object too, and threw only after it had noted the object,
    // written its row and queued its push.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.first().nameBefore, QStringLiteral("Old1"));
    QVERIFY(seen.first().lockDepth > 0);
    QCOMPARE(storedName(first), QStringLiteral("Old1"));
    QCOMPARE(storedName(noted), QString());
    QVERIFY(m_pushes.isEmpty());

    // The second object is refused: the hook ran for the first only, and nothing stays.
    seen.clear();
    failOn.clear();
    // Lets the first object through to its hook and write, so that the refusal arrives when there
    // is already something to roll back.
    const auto refuseSecond = [second](RequestEvent*, const QJsonObject& object) {
        return object.value(QStringLiteral("guid")).toString() != second;
    };
    QCOMPARE(run(objects, refuseSecond), int(DispatchResult::AccessDenied));
    // One call shows the order of work: each object is checked just before its own hook, not all
    // objects ahead of the first write.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(storedName(first), QStringLiteral("Old1"));
    QCOMPARE(storedName(noted), QString());
    QVERIFY(m_pushes.isEmpty());

    // Both pass: the hooks' rows stay and their pushes leave after the commit.
    seen.clear();
    QCOMPARE(run(objects, {}), int(DispatchResult::OK));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(storedName(second), QStringLiteral("New2"));
    // Both hook calls write the same row, so the text from the second object is the one that
    // remains.
    QCOMPARE(storedName(noted), QStringLiteral("noted ") + second);
    // Two hook calls make two pushes. The empty push function adds none for the written objects
    // themselves.
    QCOMPARE(m_pushes.size(), 2);
    QCOMPARE(m_pushes.first().eventName, QStringLiteral("Noted"));
    QCOMPARE(m_pushes.first().lockDepth, 0);
}

void TestServerFunction::pushOutsideTransactionIsDropped()
{
    // Needs a spy of its own, since init() records only the pushes of the setter.
    QSignalSpy pushes(m_module->stray, &ServerFunction::sigPush);
    // Has to be announced before the call. Qt Test also fails the test if the message never comes,
    // so this checks that the drop is logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^FAIL push outside a transaction dropped")));
    const Answer answer = call(QStringLiteral("StrayPush"), {});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(pushes.count(), 0);
}

void TestServerFunction::finalizeAndPushToEntity()
{
    const QString task = newEntity(TaskType);
    setName(task, QStringLiteral("Plan"));

    // These functions are static and take the request only for its parameters and session, so no
    // dispatch is needed.
    auto bare = makeEvent({}, AdminGuid);
    QCOMPARE(ServerFunction::finalizeObjectArrayWithProperties(bare.get(), {task}, TaskBundle),
             (QJsonArray{QJsonObject{{"guid", task}}}));
    // Absent "properties": nothing to write, success.
    QVERIFY(ServerFunction::pushPropertiesToEntity(bare.get(), task, TaskBundle));

    auto named = makeEvent({EventData("properties", QStringList{"name"})}, AdminGuid);
    QCOMPARE(ServerFunction::finalizeObjectArrayWithProperties(named.get(), {task}, TaskBundle),
             (QJsonArray{QJsonObject{{"guid", task}, {"name", "Plan"}}}));
    // The list form, also for a guid of no entity.
    const QString unknown = QStringLiteral("{99999999-0000-4000-8000-000000000001}");
    // Runs once without and once with "properties", so both forms have to agree on bare objects as
    // well as on filled ones.
    for (RequestEvent* request : {bare.get(), named.get()}) {
        QCOMPARE(ServerFunction::objectListWithProperties(request, {task, unknown}, TaskBundle),
                 ServerFunction::finalizeObjectArrayWithProperties(request, {task, unknown}, TaskBundle).toVariantList());
    }

    // The same parameter has two shapes: a list of names when reading, and a map of names to
    // values when writing.
    auto write = makeEvent({EventData("properties", QVariantMap{{"name", "Renamed"}})}, AdminGuid);
    QVERIFY(ServerFunction::pushPropertiesToEntity(write.get(), task, TaskBundle));
    QCOMPARE(storedName(task), QStringLiteral("Renamed"));
    // An unknown guid is reported as a failure here, whereas the bundle functions pass over it.
    QVERIFY(!ServerFunction::pushPropertiesToEntity(write.get(), QStringLiteral("{99999999-0000-4000-8000-000000000000}"),
                                                    TaskBundle));

    // The name is written before the status, which fails because tasks have no "planned". The
    // stored name staying "Renamed" and not "Half" shows that the first write was undone.
    auto failing = makeEvent({EventData("properties", QVariantMap{{"name", "Half"}, {"status", "planned"}})}, AdminGuid);
    QVERIFY(!ServerFunction::pushPropertiesToEntity(failing.get(), task, TaskBundle));
    QCOMPARE(storedName(task), QStringLiteral("Renamed"));
    // The function has ended its own transaction on the failing path too.
    QCOMPARE(Database::lockDepth(), 0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output has to be
// included below because the classes with Q_OBJECT are declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestServerFunction)
#include "tst_serverfunction.moc"
