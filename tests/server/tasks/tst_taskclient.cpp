// TaskClient against a real server: the requests it sends and the one signal (or none) each
// answer and push becomes, first against a stand-in that takes the name "TaskServer" in one
// session (it records what arrives and answers as scripted, also what the real module never
// answers), then a round trip through the real module.

#include "protocol/pushevent.h"
#include "support/parameternames.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "tasks/taskclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace AppServer;

namespace {

const QString Module = QStringLiteral("TaskServer");

// sigQueueEmpty has no arguments, so its recorded entry is the name alone. Entries are compared as
// whole lists, which makes this constant usable both as an expected value and as a marker to wait
// for.
const QVariantList QueueEmpty{QStringLiteral("sigQueueEmpty")};

// Every signal of a TaskClient in order, as its name followed by its arguments; with
// requestEnds also the end of each request (sigQueueEmpty as QueueEmpty), so that a request
// without an answer signal shows as well.
class TaskSignals : public SignalLog
{
public:
    // Create it right after the client and before the first request. With requestEnds a single
    // listTasks gives two entries, the sigTaskList one and then QueueEmpty; without it just the
    // first.
    explicit TaskSignals(TaskClient* client, bool requestEnds = true)
    {
        record(client, &TaskClient::sigTaskList);
        record(client, &TaskClient::sigTaskCreated);
        record(client, &TaskClient::sigTaskDeleted);
        record(client, &TaskClient::sigGetTaskProperties);
        record(client, &TaskClient::sigSetTaskProperties);
        record(client, &TaskClient::sigSetActiveState);
        record(client, &TaskClient::sigSetSubscriptionState);
        record(client, &TaskClient::sigPushTaskCreated);
        record(client, &TaskClient::sigPushTaskDeleted);
        record(client, &TaskClient::sigPushTaskModified);
        record(client, &TaskClient::sigPushTaskActiveStateChanged);
        record(client, &TaskClient::sigPushTaskProjectChanged);
        record(client, &TaskClient::sigPushTaskSubscriptionStateChanged);
        if (requestEnds)
            record(client, &ClientModule::sigQueueEmpty);
        // A refused or failed request shows up as an entry holding just "sigError", without code
        // or text, so the tests can tell that an error came but not which one.
        recordFailures(client);
    }
};

// A filter with a value in every field; the rows change what they test.
TaskClient::TaskListFilterParameters listFilter(int mode, int options = 0, const QStringList& tags = {},
                                                bool findOnlyTop = false)
{
    // The mode is a plain int so that rows can also pass values outside the named modes, such as 7
    // and -1. Empty tags and a false findOnlyTop stand for "not set": the client leaves those two
    // parameters out instead of sending an empty value.
    TaskClient::TaskListFilterParameters filter;
    filter.filterString = QStringLiteral("road map");
    filter.sortRole = QStringLiteral("synopsis");
    filter.mode = mode;
    filter.sortAscending = false;
    filter.statusFilter = QStringList{"open", "pending"};
    filter.userGuids = QStringList{"{u1}"};
    // Position and count differ on purpose in this record: with 10 and 50, a client that swapped
    // the two would fail the comparison.
    filter.offsetPosition = 10;
    filter.offsetCount = 50;
    filter.tagNames = tags;
    filter.properties = QStringList{"name", "displayId"};
    filter.options = options;
    filter.findOnlyTop = findOnlyTop;
    filter.requireWriteable = true;
    return filter;
}

// The parameters every filter sends, in order, and their values for listFilter.
const QStringList AlwaysSent{"filterUserGuids", "filterStatus", "filterString", "offsetPosition", "offsetCount",
                             "sortRole", "sortAsc", "filterMode", "properties", "requireWriteable"};

// Mirrors the fixed fields of listFilter. A value changed there must be changed here as well, and
// a parameter added for all filters also needs its place in AlwaysSent. The mode is passed as the
// text that goes over the wire, not as the number in the record.
QVariantMap alwaysSentValues(const QString& modeName)
{
    // The C++ types count here, not just the values: listTasksSendsItsFilter compares the type of
    // each entry too. The lists are therefore QStringList, the offsets int and the flags bool.
    return {{"filterUserGuids", QStringList{"{u1}"}},
            {"filterStatus", QStringList{"open", "pending"}},
            {"filterString", "road map"},
            {"offsetPosition", 10},
            {"offsetCount", 50},
            {"sortRole", "synopsis"},
            {"sortAsc", false},
            {"filterMode", modeName},
            {"properties", QStringList{"name", "displayId"}},
            {"requireWriteable", true}};
}

} // namespace

// Lets QtTest keep the filter in a data column and fetch it again. The macro has to stand outside
// any namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(AppServer::TaskClient::TaskListFilterParameters)

class TestTaskClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    // Qt Test takes the rows for a test from the slot with the same name plus "_data", so the two
    // must be renamed together.
    void listTasksSendsItsFilter_data();
    void listTasksSendsItsFilter();
    void otherRequestsSendTheirParameters();
    void answersBecomeAtMostOneSignal_data();
    void answersBecomeAtMostOneSignal();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();
    void roundTripThroughTheTaskModule();

private:
    // A client of a new session of user, listening to the task pushes and to extraIds; the
    // session uses the stand-in when scripted.
    TaskClient* client(const QString& user, bool scripted, const QStringList& extraIds = {});

    StandInServer m_standIn{Module,
                            {"TaskList", "TaskGetProperties", "TaskSetProperties", "TaskCreate", "TaskDelete",
                             "TaskSetActive", "TaskSetProject", "TaskSetSubscription"}};
    TaskAccount m_account;
};

void TestTaskClient::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

// Qt Test calls this before each data row, not just once per test slot. The tests that expect
// exactly one received request depend on this, as does the scripted answer of one row not reaching
// the next.
void TestTaskClient::init()
{
    m_standIn.script->clear();
}

// Qt Test also calls this after initTestCase has skipped or failed, so stop() can be reached
// without a successful start().
void TestTaskClient::cleanupTestCase()
{
    m_standIn.stop();
}

// The result can be null, so the callers verify it before use. They end their work with setDone()
// and do not delete the client themselves.
TaskClient* TestTaskClient::client(const QString& user, bool scripted, const QStringList& extraIds)
{
    return m_standIn.client<TaskClient>(user, TaskAccount::password(), scripted, extraIds);
}

void TestTaskClient::pushIdsAndMappings()
{
    // The comparison covers the order as well as the texts. Each id is module, function and event
    // joined by semicolons, the same three parts that pushesBecomeSignals hands to
    // PushEvent::makeId.
    QCOMPARE(TaskClient::pushIds(), QStringList({"TaskServer;TaskCreate;TaskCreated",
                                                 "TaskServer;TaskDelete;TaskDeleted",
                                                 "TaskServer;TaskSetProperties;TaskModified",
                                                 "TaskServer;TaskSetProperties;TaskModifiedSubscription",
                                                 "TaskServer;TaskSetActive;ActiveStateChanged",
                                                 "TaskServer;TaskSetProject;ProjectChanged",
                                                 "TaskServer;TaskSetSubscription;SubscriptionStateChanged"}));
    TaskClient* tasks = client(QStringLiteral("gina"), true);
    QVERIFY(tasks);
    // The mapping number is not the position in pushIds(): "TaskModifiedSubscription" is at index
    // 3 there but maps to 5, while "ActiveStateChanged" is at index 4 and maps to 3.
    QCOMPARE(tasks->resolvePushMapping("TaskCreate", "TaskCreated"), 0);
    QCOMPARE(tasks->resolvePushMapping("TaskDelete", "TaskDeleted"), 1);
    QCOMPARE(tasks->resolvePushMapping("TaskSetProperties", "TaskModified"), 2);
    QCOMPARE(tasks->resolvePushMapping("TaskSetActive", "ActiveStateChanged"), 3);
    QCOMPARE(tasks->resolvePushMapping("TaskSetProject", "ProjectChanged"), 4);
    // Two pushes share the number 5 because a subscription can change through a property write or
    // through its own function, and both become the same signal.
    QCOMPARE(tasks->resolvePushMapping("TaskSetProperties", "TaskModifiedSubscription"), 5);
    QCOMPARE(tasks->resolvePushMapping("TaskSetSubscription", "SubscriptionStateChanged"), 5);
    // Both names are known here, but not as a pair. Function and event have to match together;
    // looking at the event alone would give 5 instead of -1.
    QCOMPARE(tasks->resolvePushMapping("TaskSetActive", "SubscriptionStateChanged"), -1);
    QCOMPARE(tasks->resolvePushMapping("TaskCreate", "TaskModified"), -1);
    tasks->setDone();
}

void TestTaskClient::listTasksSendsItsFilter_data()
{
    QTest::addColumn<bool>("null");
    QTest::addColumn<TaskClient::TaskListFilterParameters>("filter");
    // In the order the client builds them.
    QTest::addColumn<QStringList>("names");
    // Holds the same parameters as the names column, but as a map, which is sorted by key. The
    // order in which the client builds them can therefore only be checked through names.
    QTest::addColumn<QVariantMap>("values");

    // Starts from the values sent for each filter and lays the row's extras over them. For
    // example, values("classic", {{"findOnlyTop", true}}) gives the ten fixed entries plus one.
    const auto values = [](const QString& mode, const QVariantMap& more = {}) {
        QVariantMap all = alwaysSentValues(mode);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            all.insert(it.key(), it.value());
        return all;
    };
    // The order of this list is part of the expectation: the row with all bits set prepends it as
    // it stands, so it must follow the order in which the client goes through the bits.
    const QStringList options{"optionIgnoreProjectState", "optionIgnoreBlocked", "optionIgnoreStartDate"};
    const QVariantMap allOptions{{options.at(0), true}, {options.at(1), true}, {options.at(2), true}};
    const int allBits = TaskClient::IgnoreProjectState | TaskClient::IgnoreBlocked | TaskClient::IgnoreStartDate;

    // The filter in this row is filled but not used, as the test passes a null pointer instead.
    // The request is still sent and answered, just with an empty parameter map.
    QTest::newRow("null record: no parameters") << true << listFilter(0) << QStringList() << QVariantMap();
    // All three bits are set and yet the names are just AlwaysSent: the option bits count in
    // relevant mode and are dropped in classic and active mode.
    QTest::newRow("classic with option bits: no options")
        << false << listFilter(TaskClient::Classic, allBits) << AlwaysSent << values("classic");
    QTest::newRow("relevant with all option bits, in bit order")
        << false << listFilter(TaskClient::Relevant, allBits) << options + AlwaysSent
        << values("relevant", allOptions);
    // With one bit set, one option is sent as true and the other two are absent, not sent as
    // false.
    QTest::newRow("relevant with the start-date bit only")
        << false << listFilter(TaskClient::Relevant, TaskClient::IgnoreStartDate)
        << QStringList{"optionIgnoreStartDate"} + AlwaysSent
        << values("relevant", {{"optionIgnoreStartDate", true}});
    QTest::newRow("relevant without bits") << false << listFilter(TaskClient::Relevant) << AlwaysSent
                                           << values("relevant");
    QTest::newRow("active with all option bits: no options")
        << false << listFilter(TaskClient::Active, allBits) << AlwaysSent << values("active");
    // An unknown mode does not suppress the request or the parameter: "filterMode" is still sent,
    // as an empty text. The option bits are dropped here too.
    QTest::newRow("mode 7: empty mode") << false << listFilter(7, allBits) << AlwaysSent << values("");
    QTest::newRow("mode -1: empty mode") << false << listFilter(-1) << AlwaysSent << values("");
    QTest::newRow("tag names last") << false << listFilter(TaskClient::Classic, 0, {"a", "b c"})
                                    << AlwaysSent + QStringList{"filterTagNames"}
                                    << values("classic", {{"filterTagNames", QStringList{"a", "b c"}}});
    QTest::newRow("find only top before the rest")
        << false << listFilter(TaskClient::Classic, 0, {}, true) << QStringList{"findOnlyTop"} + AlwaysSent
        << values("classic", {{"findOnlyTop", true}});
    // Combines the optional parts to pin their relative order: the option first, then
    // "findOnlyTop", then the ten fixed names and "filterTagNames" at the end, thirteen names in
    // all.
    QTest::newRow("options, find only top, the rest, tags")
        << false << listFilter(TaskClient::Relevant, TaskClient::IgnoreBlocked, {"a"}, true)
        << QStringList{"optionIgnoreBlocked", "findOnlyTop"} + AlwaysSent + QStringList{"filterTagNames"}
        << values("relevant",
                  {{"optionIgnoreBlocked", true}, {"findOnlyTop", true}, {"filterTagNames", QStringList{"a"}}});
}

void TestTaskClient::listTasksSendsItsFilter()
{
    QFETCH(bool, null);
    QFETCH(TaskClient::TaskListFilterParameters, filter);
    QFETCH(QStringList, names);
    QFETCH(QVariantMap, values);

    // The pointer refers to the local filter, which stays alive until the answer has been taken.
    const TaskClient::TaskListFilterParameters* sent = null ? nullptr : &filter;
    // Checks the order on the list the client builds, before anything is sent. Once received, the
    // values are in a map and the order is gone.
    QCOMPARE(parameterNames(TaskClient::listTasksParams(sent)), names);
    m_standIn.script->answer("TaskList", {{"objects", QVariantList()}, {"moreData", true}});
    TaskClient* tasks = client(QStringLiteral("gina"), true);
    QVERIFY(tasks);
    TaskSignals seen(tasks);
    tasks->listTasks(sent);
    // The scripted answer has an empty object list and "moreData" true, which become an empty
    // array and the number 1. QueueEmpty in second place shows that the list signal comes before
    // the request's end.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigTaskList", QJsonArray(), 1}, QueueEmpty}));
    tasks->setDone();

    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("TaskList"));
    // Compares whole maps, so a parameter too many fails just like a missing one. For the null
    // record this means that nothing at all may be sent along.
    QCOMPARE(received.first().values, values);
    // Equal values may still differ in type on the wire (a number as a text, a list of
    // variants for a list of texts).
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY2(received.first().values.value(it.key()).userType() == it.value().userType(), qPrintable(it.key()));
}

void TestTaskClient::otherRequestsSendTheirParameters()
{
    TaskClient* tasks = client(QStringLiteral("gina"), true);
    QVERIFY(tasks);
    TaskSignals seen(tasks);
    // One after the other: answers of one module may come in any order.
    QStringList ids;
    // The lambdas capture by reference and run in the loop below, while tasks and ids are still in
    // scope. Their order must match the expected list, since the two are compared by index.
    const std::vector<std::function<void()>> requests{
        [&] { ids << tasks->getTaskProperties({"{t1}", "{t2}"}, {"name", "status"}); },
        [&] { ids << tasks->getTaskProperties({"{t2}"}, {"name"}); },
        [&] { ids << tasks->setTaskProperties("{t1}", {EventData("name", "x"), EventData("priority", "high")}); },
        [&] {
            // "name" is given twice and the later value wins: the properties are sent as a map,
            // which can hold a key once, so the expected request has "last" and no trace of
            // "first".
            tasks->createTask({EventData("name", "first"), EventData("status", "planned"), EventData("name", "last")});
        },
        [&] { tasks->createTask({}); },
        [&] { tasks->deleteTask("{t1}"); },
        [&] { tasks->setTaskActive("{t1}", true); },
        [&] { tasks->setTaskProject("{t1}", "{p1}"); },
        [&] { tasks->setTaskProject("{t1}", QString()); },
        [&] { tasks->setTaskSubscribed("{t1}", false); },
    };
    for (const auto& request : requests) {
        request();
        // Waits for this request to end before the next one is sent. This keeps the received
        // requests in the order of the list; any answer signal before the end is taken along and
        // not examined here.
        QVERIFY(seen.takeThrough(QueueEmpty));
    }
    tasks->setDone();
    // The two reads and the write each return an id. It must not be empty, and the set of three
    // keeps its size only if no id occurs twice.
    QCOMPARE(ids.size(), 3);
    QVERIFY(!ids.contains(QString()));
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 3);

    // Entry i belongs to request i, and the type checks at the end use fixed positions: 6 is
    // "TaskSetActive" and 9 is "TaskSetSubscription". Inserting a request earlier in the list
    // shifts both. Note that the project request names its task "taskGuid", where the other
    // single-task requests use "guid", and that a property write puts the guid beside the
    // properties in one map.
    const QList<QPair<QString, QVariantMap>> expected{
        {"TaskGetProperties", {{"guids", QStringList{"{t1}", "{t2}"}}, {"properties", QStringList{"name", "status"}}}},
        {"TaskGetProperties", {{"guids", QStringList{"{t2}"}}, {"properties", QStringList{"name"}}}},
        {"TaskSetProperties",
         {{"objects", QVariantList{QVariantMap{{"guid", "{t1}"}, {"name", "x"}, {"priority", "high"}}}}}},
        {"TaskCreate", {{"properties", QVariantMap{{"name", "last"}, {"status", "planned"}}}}},
        {"TaskCreate", {{"properties", QVariantMap()}}},
        {"TaskDelete", {{"guid", "{t1}"}}},
        {"TaskSetActive", {{"guid", "{t1}"}, {"activeState", true}}},
        {"TaskSetProject", {{"taskGuid", "{t1}"}, {"projectGuid", "{p1}"}}},
        // An empty project is still sent: the server takes it for "out of every project".
        {"TaskSetProject", {{"taskGuid", "{t1}"}, {"projectGuid", ""}}},
        {"TaskSetSubscription", {{"guid", "{t1}"}, {"subscriptionState", false}}},
    };
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    // Checked before the loop so that received.at(i) cannot run past the end when a request is
    // missing.
    QCOMPARE(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(received.at(i).function, expected.at(i).first);
        QCOMPARE(received.at(i).values, expected.at(i).second);
    }
    // States cross as bools, not as texts.
    QCOMPARE(received.at(6).values.value("activeState").userType(), int(QMetaType::Bool));
    // Comparing the maps alone would not settle this, because variants of different types can
    // compare equal after a conversion.
    QCOMPARE(received.at(9).values.value("subscriptionState").userType(), int(QMetaType::Bool));
}

void TestTaskClient::answersBecomeAtMostOneSignal_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariantMap>("answer");
    // Before the end of the request; empty: no signal of the module.
    QTest::addColumn<QVariantList>("signal");

    // One list serves as the answer and, converted to JSON, as the expected argument, so the
    // objects must reach the signal unchanged.
    const QVariantList objects{QVariantMap{{"guid", "{t1}"}, {"name", "a"}}};
    const QJsonArray array = QJsonArray::fromVariantList(objects);
    // A bool variant that is null: it has a type but no value, and toBool() on it gives false. It
    // separates a check for a value from a plain conversion.
    const QVariant nullFlag(QVariant::Bool);

    QTest::newRow("list, more data") << "TaskList" << 0 << QVariantMap{{"objects", objects}, {"moreData", true}}
                                     << QVariantList{"sigTaskList", array, 1};
    QTest::newRow("list, no more data") << "TaskList" << 0
                                        << QVariantMap{{"objects", objects}, {"moreData", false}}
                                        << QVariantList{"sigTaskList", array, 0};
    // The last argument has three states: 1 for more data, 0 for none and -1 when the answer does
    // not say. Treating a missing flag as false would wrongly tell the receiver that the list is
    // complete.
    QTest::newRow("list without moreData") << "TaskList" << 0 << QVariantMap{{"objects", objects}}
                                           << QVariantList{"sigTaskList", array, -1};
    // The null flag counts as missing and gives -1, where a plain toBool() would lead to 0. The
    // answer also lacks "objects", which becomes an empty array and does not hold back the signal.
    QTest::newRow("list with a null moreData") << "TaskList" << 0 << QVariantMap{{"moreData", nullFlag}}
                                               << QVariantList{"sigTaskList", QJsonArray(), -1};
    QTest::newRow("properties read") << "TaskGetProperties" << 0 << QVariantMap{{"objects", objects}}
                                     << QVariantList{"sigGetTaskProperties", array};
    // The signal does carry a text argument, but it is empty when the answer brings no data.
    QTest::newRow("properties written: no data") << "TaskSetProperties" << 0 << QVariantMap()
                                                 << QVariantList{"sigSetTaskProperties", ""};
    QTest::newRow("created") << "TaskCreate" << 0 << QVariantMap{{"guid", "{t1}"}}
                             << QVariantList{"sigTaskCreated", true, "{t1}"};
    // The success flag follows from the guid in the answer, not from the result code: the code is
    // 0 here, yet the signal reports false. Deleting works the same way.
    QTest::newRow("created without guid") << "TaskCreate" << 0 << QVariantMap()
                                          << QVariantList{"sigTaskCreated", false, ""};
    QTest::newRow("deleted") << "TaskDelete" << 0 << QVariantMap{{"guid", "{t1}"}}
                             << QVariantList{"sigTaskDeleted", true, "{t1}"};
    QTest::newRow("deleted without guid") << "TaskDelete" << 0 << QVariantMap()
                                          << QVariantList{"sigTaskDeleted", false, ""};
    QTest::newRow("active state") << "TaskSetActive" << 0 << QVariantMap{{"guid", "{t1}"}, {"activeState", false}}
                                  << QVariantList{"sigSetActiveState", "{t1}", false};
    // Unlike creation and deletion, a state answer that lacks a part gives no signal at all
    // instead of a false one, because a made-up state could be taken for the real one. Both the
    // guid and a non-null state are needed.
    QTest::newRow("active state without state") << "TaskSetActive" << 0 << QVariantMap{{"guid", "{t1}"}}
                                                << QVariantList();
    QTest::newRow("active state with a null state")
        << "TaskSetActive" << 0 << QVariantMap{{"guid", "{t1}"}, {"activeState", nullFlag}} << QVariantList();
    QTest::newRow("active state without guid") << "TaskSetActive" << 0 << QVariantMap{{"activeState", true}}
                                              << QVariantList();
    QTest::newRow("project set: never a signal") << "TaskSetProject" << 0
                                                 << QVariantMap{{"taskGuid", "{t1}"}, {"projectGuid", "{p1}"}}
                                                 << QVariantList();
    QTest::newRow("subscription") << "TaskSetSubscription" << 0
                                  << QVariantMap{{"guid", "{t1}"}, {"subscriptionState", true}}
                                  << QVariantList{"sigSetSubscriptionState", "{t1}", true};
    QTest::newRow("subscription without state")
        << "TaskSetSubscription" << 0 << QVariantMap{{"guid", "{t1}"}} << QVariantList();
    // The answer carries a guid that would otherwise give a creation signal. A result code other
    // than 0 takes precedence: the values are ignored and just the error is reported.
    QTest::newRow("refused creation: the error only")
        << "TaskCreate" << int(DispatchResult::AccessDenied) << QVariantMap{{"guid", "{t1}"}}
        << QVariantList{"sigError"};
    QTest::newRow("refused list: the error only") << "TaskList" << int(DispatchResult::ParameterError)
                                                  << QVariantMap{{"objects", objects}, {"moreData", true}}
                                                  << QVariantList{"sigError"};
    QTest::newRow("failed active state: the error only")
        << "TaskSetActive" << int(DispatchResult::ExecError)
        << QVariantMap{{"guid", "{t1}"}, {"activeState", true}} << QVariantList{"sigError"};
}

void TestTaskClient::answersBecomeAtMostOneSignal()
{
    QFETCH(QString, function);
    QFETCH(int, code);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, signal);

    m_standIn.script->answer(function, answer, code);
    TaskClient* tasks = client(QStringLiteral("gina"), true);
    QVERIFY(tasks);
    TaskSignals seen(tasks);
    // Has to outlive the call below, because the list request takes its address.
    const TaskClient::TaskListFilterParameters filter = listFilter(TaskClient::Classic);
    // One plain request per function; its parameters do not matter here, as the scripted answer
    // decides the signal. A row that names a function missing from this table would call an empty
    // std::function, which throws.
    const QHash<QString, std::function<void()>> requests{
        {"TaskList", [&] { tasks->listTasks(&filter); }},
        {"TaskGetProperties", [&] { tasks->getTaskProperties({"{t1}"}, {"name"}); }},
        {"TaskSetProperties", [&] { tasks->setTaskProperties("{t1}", {EventData("name", "a")}); }},
        {"TaskCreate", [&] { tasks->createTask({EventData("name", "a")}); }},
        {"TaskDelete", [&] { tasks->deleteTask("{t1}"); }},
        {"TaskSetActive", [&] { tasks->setTaskActive("{t1}", true); }},
        {"TaskSetProject", [&] { tasks->setTaskProject("{t1}", "{p1}"); }},
        {"TaskSetSubscription", [&] { tasks->setTaskSubscribed("{t1}", true); }},
    };
    requests.value(function)();
    // With a signal the expectation is two entries, for example sigTaskCreated and then
    // QueueEmpty; without one it is QueueEmpty alone. An unwanted signal would come before the end
    // and fail the comparison.
    QList<QVariantList> expected{QueueEmpty};
    if (!signal.isEmpty())
        expected.prepend(signal);
    QCOMPARE(seen.take(expected.size()), expected);
    tasks->setDone();
    // One request per call, also for the error rows: the client does not repeat a request that was
    // refused or failed.
    QCOMPARE(m_standIn.script->takeReceived().size(), 1);
}

void TestTaskClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    // The signal the push becomes; empty: none.
    QTest::addColumn<QVariantList>("signal");

    QTest::newRow("created") << "TaskCreate" << "TaskCreated" << QVariantList{"sigPushTaskCreated", "{t1}", "{u1}"};
    QTest::newRow("deleted") << "TaskDelete" << "TaskDeleted" << QVariantList{"sigPushTaskDeleted", "{t1}"};
    QTest::newRow("modified") << "TaskSetProperties" << "TaskModified"
                              << QVariantList{"sigPushTaskModified", "{t1}", "{u1}"};
    QTest::newRow("active state") << "TaskSetActive" << "ActiveStateChanged"
                                  << QVariantList{"sigPushTaskActiveStateChanged", "{t1}", true};
    // The order of the arguments is task, new project, requesting user, old project. The four
    // values differ, so a mix-up of the two projects or the user shows.
    QTest::newRow("project changed, four values in order")
        << "TaskSetProject" << "ProjectChanged"
        << QVariantList{"sigPushTaskProjectChanged", "{t1}", "{p2}", "{u1}", "{p1}"};
    QTest::newRow("subscription through a property write")
        << "TaskSetProperties" << "TaskModifiedSubscription"
        << QVariantList{"sigPushTaskSubscriptionStateChanged", "{t1}", true};
    QTest::newRow("subscription through its own function")
        << "TaskSetSubscription" << "SubscriptionStateChanged"
        << QVariantList{"sigPushTaskSubscriptionStateChanged", "{t1}", true};
    // The two rows without a signal cover a known event under the wrong function and an event
    // unknown to the client. Both pushes reach the client, which has to drop them silently.
    QTest::newRow("event of another function") << "TaskSetActive" << "SubscriptionStateChanged" << QVariantList();
    QTest::newRow("unknown event") << "TaskSetProject" << "ProjectModified" << QVariantList();
}

void TestTaskClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantList, signal);

    // The extra id subscribes the session to the row's own event. Without it the unmapped pushes
    // might not arrive, and their rows would pass without testing the client.
    TaskClient* tasks = client(QStringLiteral("gina"), true, {PushEvent::makeId(Module, function, event)});
    QVERIFY(tasks);
    TaskSignals seen(tasks);
    // One map for all rows: it holds both "guid" and "taskGuid", as the project push reads the
    // latter and the others the former. Each signal picks out its own values, and the surplus ones
    // must not disturb it.
    const QVariantMap data{{"guid", "{t1}"},          {"taskGuid", "{t1}"},     {"projectGuid", "{p2}"},
                           {"oldProjectGuid", "{p1}"}, {"requestUserGuid", "{u1}"}, {"activeState", true},
                           {"subscriptionState", true}};
    QCOMPARE(m_standIn.raise(function, event, data), 0);
    // A mapped push with missing values follows; it reads them empty and false.
    QCOMPARE(m_standIn.raise("TaskSetProject", "ProjectChanged", {{"taskGuid", "{t9}"}}), 0);
    QCOMPARE(m_standIn.raise("TaskSetActive", "ActiveStateChanged", {{"guid", "{t9}"}}), 0);
    // These two entries also mark the end. In a row without a signal they must be the first things
    // recorded; had the dropped push become a signal, it would stand before them.
    QList<QVariantList> expected{{"sigPushTaskProjectChanged", "{t9}", "", "", ""},
                                 {"sigPushTaskActiveStateChanged", "{t9}", false}};
    if (!signal.isEmpty())
        expected.prepend(signal);
    QCOMPARE(seen.take(expected.size()), expected);
    tasks->setDone();
}

void TestTaskClient::roundTripThroughTheTaskModule()
{
    // gina holds no context right and so reaches every task; aberg reaches P's tasks only.
    TaskClient* gina = client(QStringLiteral("gina"), false);
    TaskClient* aberg = client(QStringLiteral("aberg"), false);
    QVERIFY(gina && aberg);
    // Without the ends of requests: two requests in a row may end once or twice.
    TaskSignals ginaSeen(gina, false);
    TaskSignals abergSeen(aberg, false);
    const QString ginaGuid = m_account.guid(QStringLiteral("gina"));
    const QString projectP = m_account.guid(QStringLiteral("P"));

    gina->createTask({EventData("name", "Round trip")});
    // The push and the answer to the same request can arrive in either order, so they are taken
    // sorted. Names starting with "sigPush" sort before "sigTask" and "sigSet", which puts the
    // answer at index 1.
    QList<QVariantList> seen = ginaSeen.takeSorted(2);
    // Guards the access to index 1 below when fewer than two signals came.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).value(0).toString(), QStringLiteral("sigTaskCreated"));
    const QString task = seen.at(1).value(2).toString();
    QVERIFY(!task.isEmpty());
    QCOMPARE(seen, QList<QVariantList>({{"sigPushTaskCreated", task, ginaGuid},
                                        {"sigTaskCreated", true, task}}));
    // The creation push reaches aberg although the task is not yet in a project that aberg can
    // read.
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigPushTaskCreated", task, ginaGuid}}));

    // "moreData" as the real list answers it: false for a short page, true for a count of 0.
    TaskClient::TaskListFilterParameters filter;
    // Lower case on purpose: the task is called "Round trip", so the match has to ignore case. The
    // status filter likewise relies on a new task being "open", as createTask gave no status.
    filter.filterString = QStringLiteral("round trip");
    filter.statusFilter = QStringList{"open"};
    filter.offsetCount = 10;
    filter.properties = QStringList{"name", "status"};
    gina->listTasks(&filter);
    const QJsonObject listed{{"guid", task}, {"name", "Round trip"}, {"status", "open"}};
    QCOMPARE(ginaSeen.take(1), QList<QVariantList>({{"sigTaskList", QJsonArray{listed}, 0}}));
    // The record is reused, which is fine because the first answer has already been taken.
    filter.offsetCount = 0;
    gina->listTasks(&filter);
    QCOMPARE(ginaSeen.take(1), QList<QVariantList>({{"sigTaskList", QJsonArray(), 1}}));

    gina->setTaskProperties(task, {EventData("name", "Round trip renamed")});
    QCOMPARE(ginaSeen.takeSorted(2), QList<QVariantList>({{"sigPushTaskModified", task, ginaGuid},
                                                            {"sigSetTaskProperties", ""}}));
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigPushTaskModified", task, ginaGuid}}));

    // Active state and subscription are the requester's own: their pushes reach its sessions
    // only, which the next push to aberg shows (it would have come first).
    gina->setTaskActive(task, true);
    QCOMPARE(ginaSeen.takeSorted(2), QList<QVariantList>({{"sigPushTaskActiveStateChanged", task, true},
                                                            {"sigSetActiveState", task, true}}));
    gina->setTaskSubscribed(task, true);
    QCOMPARE(ginaSeen.takeSorted(2), QList<QVariantList>({{"sigPushTaskSubscriptionStateChanged", task, true},
                                                            {"sigSetSubscriptionState", task, true}}));
    // The move has no answer signal: the push tells it, to every listener.
    gina->setTaskProject(task, projectP);
    // The last argument, the old project, is empty because the task was in no project before.
    const QVariantList moved{"sigPushTaskProjectChanged", task, projectP, ginaGuid, ""};
    QCOMPARE(ginaSeen.takeSorted(1), QList<QVariantList>({moved}));
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({moved}));

    // Now in P, aberg reads it; two reads are two requests with their own ids.
    const QString first = aberg->getTaskProperties({task}, {"name"});
    // TQ is out of aberg's reach. The server leaves it out of the answer instead of refusing the
    // whole request, so both reads give the same single object and the order of their answers does
    // not matter.
    const QString second = aberg->getTaskProperties({task, m_account.guid(QStringLiteral("TQ"))}, {"name"});
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    const QJsonArray read{QJsonObject{{"guid", task}, {"name", "Round trip renamed"}}};
    QCOMPARE(abergSeen.take(2),
             QList<QVariantList>({{"sigGetTaskProperties", read}, {"sigGetTaskProperties", read}}));

    // Refused: TQ is outside aberg's contexts. The error only, and nothing pushed.
    aberg->deleteTask(m_account.guid(QStringLiteral("TQ")));
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigError"}}));
    // Runs after the refused deletion, which makes the next entries proof of its silence: a push
    // for TQ would have been recorded before the ones expected here for gina and aberg.
    gina->deleteTask(task);
    QCOMPARE(ginaSeen.takeSorted(2),
             QList<QVariantList>({{"sigPushTaskDeleted", task}, {"sigTaskDeleted", true, task}}));
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigPushTaskDeleted", task}}));
    gina->setDone();
    aberg->setDone();
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the class with Q_OBJECT is defined in a source file instead of a header.
QTEST_GUILESS_MAIN(TestTaskClient)
#include "tst_taskclient.moc"
