// ProjectClient against a real server: the requests it sends and the one signal (or none) each
// answer and push becomes, first against a stand-in that takes the name "ProjectServer" in one
// session (it records what arrives and answers as scripted, also what the real module never
// answers), then a round trip through the real module.

#include "projects/projectclient.h"
#include "protocol/pushevent.h"
#include "support/parameternames.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace AppServer;

namespace {

const QString Module = QStringLiteral("ProjectServer");
const QVariantList QueueEmpty{QStringLiteral("sigQueueEmpty")};

// Every signal of a ProjectClient in order, as its name followed by its arguments; with
// requestEnds also the end of each request (sigQueueEmpty as QueueEmpty), so that a request
// without an answer signal shows as well.
class ProjectSignals : public SignalLog
{
public:
    // The log starts at construction, so a ProjectSignals has to exist before the request or push
    // it is meant to see. The tests therefore create it right after the client.
    explicit ProjectSignals(ProjectClient* client, bool requestEnds = true)
    {
        record(client, &ProjectClient::sigProjectList);
        record(client, &ProjectClient::sigProjectCreated);
        record(client, &ProjectClient::sigGetProjectProperties);
        record(client, &ProjectClient::sigSetProjectProperties);
        record(client, &ProjectClient::sigSetSubscriptionState);
        record(client, &ProjectClient::sigPushProjectCreated);
        record(client, &ProjectClient::sigPushProjectModified);
        record(client, &ProjectClient::sigPushProjectSubscriptionStateChanged);
        // sigQueueEmpty is declared in the base class ClientModule. The round trip turns it off
        // because there pushes mix with answers, and the end of a request would have no fixed
        // place among them.
        if (requestEnds)
            record(client, &ClientModule::sigQueueEmpty);
        // Failures land in the same log as the module's signals, under the name sigError alone. A
        // refused request can so be compared as a row with one element.
        recordFailures(client);
    }
};

// A filter with a value in every field; the rows change what they test.
ProjectClient::ProjectListFilterParameters listFilter(int mode, const QStringList& tags = {}, bool findOnlyTop = false)
{
    ProjectClient::ProjectListFilterParameters filter;
    filter.filterString = QStringLiteral("road map");
    filter.sortRole = QStringLiteral("displayId");
    // mode is a plain int, not the enum, so that a row can pass a number without a name, as the
    // "mode 2" row does.
    filter.mode = mode;
    filter.sortAscending = false;
    filter.statusFilter = QStringList{"open", "closed"};
    filter.userGuids = QStringList{"{u1}", "{u2}"};
    filter.offsetPosition = 100000;
    filter.offsetCount = 1;
    filter.tagNames = tags;
    filter.properties = QStringList{"name"};
    // tagNames and findOnlyTop are the two fields whose parameters depend on their value: no tags
    // means no filterTagNames, false means no findOnlyTop. requireWriteable is sent even when
    // false.
    filter.findOnlyTop = findOnlyTop;
    filter.requireWriteable = false;
    return filter;
}

// The parameters every filter sends, in order.
const QStringList AlwaysSent{"filterUserGuids", "filterStatus", "filterString", "offsetPosition", "offsetCount",
                             "sortRole", "sortAsc", "filterMode", "properties", "requireWriteable"};

// The values of listFilter with mode's name, and more.
QVariantMap sentValues(const QString& modeName, const QVariantMap& more = {})
{
    // The value types matter as much as the values, since the list test compares userType() for
    // every key. Text lists must stay QStringList, and flags and numbers must not become text.
    QVariantMap values{{"filterUserGuids", QStringList{"{u1}", "{u2}"}},
                       {"filterStatus", QStringList{"open", "closed"}},
                       {"filterString", "road map"},
                       {"offsetPosition", 100000},
                       {"offsetCount", 1},
                       {"sortRole", "displayId"},
                       {"sortAsc", false},
                       {"filterMode", modeName},
                       {"properties", QStringList{"name"}},
                       {"requireWriteable", false}};
    // insert() replaces the value of a key that is already there, so more can override a standard
    // value as well as add one.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

} // namespace

// QTest::addColumn and QFETCH store the filter in a QVariant, which needs this declaration. The
// macro specialises a template of Qt's global namespace, so it stands outside the anonymous
// namespace and spells out the full type name.
Q_DECLARE_METATYPE(AppServer::ProjectClient::ProjectListFilterParameters)

class TestProjectClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs the private slots in the order they are declared. initTestCase and
    // cleanupTestCase run once around them all, init runs before each test function and each of
    // its data rows, and a slot ending in _data fills the table for the slot of the same name.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void listProjectsSendsItsFilter_data();
    void listProjectsSendsItsFilter();
    void otherRequestsSendTheirParameters();
    void answersBecomeAtMostOneSignal_data();
    void answersBecomeAtMostOneSignal();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();
    void roundTripThroughTheProjectModule();

private:
    // A client of a new session of user, listening to the project pushes and to extraIds; the
    // session uses the stand-in when scripted.
    ProjectClient* client(const QString& user, bool scripted, const QStringList& extraIds = {});

    StandInServer m_standIn{Module,
                            {"ProjectList", "ProjectGetProperties", "ProjectSetProperties", "ProjectCreate",
                             "ProjectSetSubscription"}};
    TaskAccount m_account;
};

void TestProjectClient::initTestCase()
{
    // missingTools returns null when nothing is missing. A QSKIP in initTestCase skips all test
    // functions, not just this one, so a machine without the tools reports a skip instead of
    // failures.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

void TestProjectClient::init()
{
    // Runs before each data row too. The rows count the received requests exactly and some tests
    // never fetch them, so requests or scripted answers left by an earlier row would spoil the
    // next one.
    m_standIn.script->clear();
}

void TestProjectClient::cleanupTestCase()
{
    m_standIn.stop();
}

// All users of the test account log in with the same password. The result can be null, so each
// caller checks it with QVERIFY before use and calls setDone() on it when finished.
ProjectClient* TestProjectClient::client(const QString& user, bool scripted, const QStringList& extraIds)
{
    return m_standIn.client<ProjectClient>(user, TaskAccount::password(), scripted, extraIds);
}

void TestProjectClient::pushIdsAndMappings()
{
    // An id is module, function and event joined by semicolons. The comparison covers the order of
    // the list as well as its content.
    QCOMPARE(ProjectClient::pushIds(), QStringList({"ProjectServer;ProjectCreate;ProjectCreated",
                                                    "ProjectServer;ProjectSetProperties;ProjectModified",
                                                    "ProjectServer;ProjectSetProperties;ProjectModifiedSubscription",
                                                    "ProjectServer;ProjectSetSubscription;SubscriptionStateChanged"}));
    ProjectClient* projects = client(QStringLiteral("gina"), true);
    QVERIFY(projects);
    // The result is the number of the signal a push becomes: 0 created, 1 modified, 2 subscription
    // changed. Two different pairs give 2, since a subscription can change through a property
    // write or through its own function.
    QCOMPARE(projects->resolvePushMapping("ProjectCreate", "ProjectCreated"), 0);
    QCOMPARE(projects->resolvePushMapping("ProjectSetProperties", "ProjectModified"), 1);
    QCOMPARE(projects->resolvePushMapping("ProjectSetProperties", "ProjectModifiedSubscription"), 2);
    QCOMPARE(projects->resolvePushMapping("ProjectSetSubscription", "SubscriptionStateChanged"), 2);
    // Function and event are both known here but do not belong together. The mapping has to look
    // at the pair, and -1 stands for no signal.
    QCOMPARE(projects->resolvePushMapping("ProjectSetProperties", "SubscriptionStateChanged"), -1);
    QCOMPARE(projects->resolvePushMapping("ProjectCreate", "ProjectModified"), -1);
    projects->setDone();
}

void TestProjectClient::listProjectsSendsItsFilter_data()
{
    // A column can't hold a pointer to a filter, so this flag makes the test pass nullptr. The
    // filter of such a row is just a filler.
    QTest::addColumn<bool>("null");
    QTest::addColumn<ProjectClient::ProjectListFilterParameters>("filter");
    // In the order the client builds them.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantMap>("values");

    QTest::newRow("null record: no parameters") << true << listFilter(0) << QStringList() << QVariantMap();
    QTest::newRow("classic") << false << listFilter(ProjectClient::Classic) << AlwaysSent << sentValues("classic");
    QTest::newRow("relevant") << false << listFilter(ProjectClient::Relevant) << AlwaysSent
                              << sentValues("relevant");
    // 2 is neither Classic nor Relevant. filterMode is still sent, with an empty text, so the list
    // of names stays the same as for a known mode.
    QTest::newRow("mode 2: empty mode") << false << listFilter(2) << AlwaysSent << sentValues("");
    QTest::newRow("find only top last, without tags")
        << false << listFilter(ProjectClient::Classic, {}, true) << AlwaysSent + QStringList{"findOnlyTop"}
        << sentValues("classic", {{"findOnlyTop", true}});
    // Both optional parameters follow the fixed ten, tags first. With the tags left out, as in the
    // row above, findOnlyTop moves up to directly follow requireWriteable.
    QTest::newRow("tags, then find only top")
        << false << listFilter(ProjectClient::Classic, {"a", "b"}, true)
        << AlwaysSent + QStringList{"filterTagNames", "findOnlyTop"}
        << sentValues("classic", {{"filterTagNames", QStringList{"a", "b"}}, {"findOnlyTop", true}});
}

void TestProjectClient::listProjectsSendsItsFilter()
{
    QFETCH(bool, null);
    QFETCH(ProjectClient::ProjectListFilterParameters, filter);
    QFETCH(QStringList, names);
    QFETCH(QVariantMap, values);

    const ProjectClient::ProjectListFilterParameters* sent = null ? nullptr : &filter;
    // The order is checked on the static builder, because the received values are a QVariantMap,
    // which sorts by key and no longer shows the order of sending.
    QCOMPARE(parameterNames(ProjectClient::listProjectsParams(sent)), names);
    // Scripted before the client sends anything. The empty list and the false flag come back below
    // as an empty array and 0.
    m_standIn.script->answer("ProjectList", {{"objects", QVariantList()}, {"moreData", false}});
    ProjectClient* projects = client(QStringLiteral("gina"), true);
    QVERIFY(projects);
    ProjectSignals seen(projects);
    projects->listProjects(sent);
    // The answer signal has to come before the end of the request; in the opposite order the
    // comparison fails.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigProjectList", QJsonArray(), 0}, QueueEmpty}));
    projects->setDone();

    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("ProjectList"));
    // Comparing the whole maps also catches a parameter too many: for the null record the received
    // map must be empty.
    QCOMPARE(received.first().values, values);
    // Equal values may still differ in type on the wire (a number as a text, a list of
    // variants for a list of texts).
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY2(received.first().values.value(it.key()).userType() == it.value().userType(), qPrintable(it.key()));
}

void TestProjectClient::otherRequestsSendTheirParameters()
{
    ProjectClient* projects = client(QStringLiteral("gina"), true);
    QVERIFY(projects);
    ProjectSignals seen(projects);
    // One after the other: answers of one module may come in any order.
    QStringList ids;
    // The order here has to match the order of expected below, as both lists are compared by
    // index. No answers are scripted, since this test is about what is sent.
    const std::vector<std::function<void()>> requests{
        [&] { ids << projects->getProjectProperties({"{p1}", "{p2}"}, {"name", "color"}); },
        [&] { ids << projects->setProjectProperties("{p1}", {EventData("name", "x"), EventData("color", "ff0000")}); },
        [&] {
            // The same name twice: the later value wins, so "first" is dropped and the request
            // carries name "last" beside priority "high".
            projects->createProject(
                {EventData("name", "first"), EventData("priority", "high"), EventData("name", "last")});
        },
        [&] { projects->createProject({}); },
        [&] { projects->setProjectSubscribed("{p1}", true); },
    };
    for (const auto& request : requests) {
        request();
        // Waits for the end of this request before the next one starts, whatever signals come
        // before it. This keeps the record in the order of the calls.
        QVERIFY(seen.takeThrough(QueueEmpty));
    }
    projects->setDone();
    // The two property calls return an id for their request. The ids must be filled and must
    // differ, or a caller could not tell two requests apart.
    QCOMPARE(ids.size(), 2);
    QVERIFY(!ids.contains(QString()));
    QVERIFY(ids.first() != ids.last());

    // A property write becomes a list with one object in which guid stands beside the properties.
    // A creation nests its properties in a map of their own, which is sent even when empty.
    const QList<QPair<QString, QVariantMap>> expected{
        {"ProjectGetProperties",
         {{"guids", QStringList{"{p1}", "{p2}"}}, {"properties", QStringList{"name", "color"}}}},
        {"ProjectSetProperties",
         {{"objects", QVariantList{QVariantMap{{"guid", "{p1}"}, {"name", "x"}, {"color", "ff0000"}}}}}},
        {"ProjectCreate", {{"properties", QVariantMap{{"name", "last"}, {"priority", "high"}}}}},
        {"ProjectCreate", {{"properties", QVariantMap()}}},
        {"ProjectSetSubscription", {{"guid", "{p1}"}, {"subscriptionState", true}}},
    };
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    // Comes before the loop because at() must not be called beyond the end. QCOMPARE leaves the
    // function on a mismatch.
    QCOMPARE(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(received.at(i).function, expected.at(i).first);
        QCOMPARE(received.at(i).values, expected.at(i).second);
    }
    // Comparing variants may convert between types, so a text "true" could pass as equal to true.
    // The type is therefore checked separately.
    QCOMPARE(received.last().values.value("subscriptionState").userType(), int(QMetaType::Bool));
}

void TestProjectClient::answersBecomeAtMostOneSignal_data()
{
    QTest::addColumn<QString>("function");
    // 0 is success; the last two rows use codes of DispatchResult to refuse the request.
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariantMap>("answer");
    // Before the end of the request; empty: no signal of the module.
    QTest::addColumn<QVariantList>("signal");

    const QVariantList objects{QVariantMap{{"guid", "{p1}"}, {"name", "a"}}};
    const QJsonArray array = QJsonArray::fromVariantList(objects);
    // A variant of type bool that is null. toBool() would read it as false, so these rows prove
    // that the client tells "no value" from "false".
    const QVariant nullFlag(QVariant::Bool);

    // The last argument has three states: 1 for true, 0 for false and -1 when moreData is missing
    // or null.
    QTest::newRow("list, more data") << "ProjectList" << 0 << QVariantMap{{"objects", objects}, {"moreData", true}}
                                     << QVariantList{"sigProjectList", array, 1};
    QTest::newRow("list, no more data") << "ProjectList" << 0
                                        << QVariantMap{{"objects", objects}, {"moreData", false}}
                                        << QVariantList{"sigProjectList", array, 0};
    QTest::newRow("list without moreData") << "ProjectList" << 0 << QVariantMap{{"objects", objects}}
                                           << QVariantList{"sigProjectList", array, -1};
    // objects is missing here as well and becomes an empty array, with the signal still sent.
    QTest::newRow("list with a null moreData") << "ProjectList" << 0 << QVariantMap{{"moreData", nullFlag}}
                                               << QVariantList{"sigProjectList", QJsonArray(), -1};
    QTest::newRow("properties read") << "ProjectGetProperties" << 0 << QVariantMap{{"objects", objects}}
                                     << QVariantList{"sigGetProjectProperties", array};
    QTest::newRow("properties written: no data") << "ProjectSetProperties" << 0 << QVariantMap()
                                                 << QVariantList{"sigSetProjectProperties", ""};
    QTest::newRow("created") << "ProjectCreate" << 0 << QVariantMap{{"guid", "{p1}"}}
                             << QVariantList{"sigProjectCreated", true, "{p1}"};
    // Success without a guid counts as not created: the flag is false and the guid empty, but the
    // signal comes all the same.
    QTest::newRow("created without guid") << "ProjectCreate" << 0 << QVariantMap()
                                          << QVariantList{"sigProjectCreated", false, ""};
    // The request below asks for true while the answer says false. The signal has to carry the
    // state from the answer, not the one asked for.
    QTest::newRow("subscription") << "ProjectSetSubscription" << 0
                                  << QVariantMap{{"guid", "{p1}"}, {"subscriptionState", false}}
                                  << QVariantList{"sigSetSubscriptionState", "{p1}", false};
    // In this and the next two rows half of the answer is unusable. The client then sends no
    // signal rather than one with a made-up value, and just the end of the request shows.
    QTest::newRow("subscription without state")
        << "ProjectSetSubscription" << 0 << QVariantMap{{"guid", "{p1}"}} << QVariantList();
    QTest::newRow("subscription with a null state")
        << "ProjectSetSubscription" << 0 << QVariantMap{{"guid", "{p1}"}, {"subscriptionState", nullFlag}}
        << QVariantList();
    QTest::newRow("subscription without guid")
        << "ProjectSetSubscription" << 0 << QVariantMap{{"subscriptionState", true}} << QVariantList();
    // The answer holds a guid that would make a sigProjectCreated with code 0. This shows that a
    // refusal keeps the data from being read.
    QTest::newRow("refused creation: the error only")
        << "ProjectCreate" << int(DispatchResult::AccessDenied) << QVariantMap{{"guid", "{p1}"}}
        << QVariantList{"sigError"};
    QTest::newRow("refused list: the error only") << "ProjectList" << int(DispatchResult::ParameterError)
                                                  << QVariantMap{{"objects", objects}, {"moreData", true}}
                                                  << QVariantList{"sigError"};
}

void TestProjectClient::answersBecomeAtMostOneSignal()
{
    QFETCH(QString, function);
    QFETCH(int, code);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, signal);

    m_standIn.script->answer(function, answer, code);
    ProjectClient* projects = client(QStringLiteral("gina"), true);
    QVERIFY(projects);
    ProjectSignals seen(projects);
    const ProjectClient::ProjectListFilterParameters filter = listFilter(ProjectClient::Classic);
    // The lambdas capture projects and filter by reference, and both outlive the call. Each
    // function name used in the data rows needs an entry here.
    const QHash<QString, std::function<void()>> requests{
        {"ProjectList", [&] { projects->listProjects(&filter); }},
        {"ProjectGetProperties", [&] { projects->getProjectProperties({"{p1}"}, {"name"}); }},
        {"ProjectSetProperties", [&] { projects->setProjectProperties("{p1}", {EventData("name", "a")}); }},
        {"ProjectCreate", [&] { projects->createProject({EventData("name", "a")}); }},
        {"ProjectSetSubscription", [&] { projects->setProjectSubscribed("{p1}", true); }},
    };
    // value() gives an empty std::function for an unknown name, and calling that throws
    // std::bad_function_call.
    requests.value(function)();
    QList<QVariantList> expected{QueueEmpty};
    // For an empty signal just QueueEmpty is expected. A signal sent against expectation would
    // come first in the log and fail the comparison.
    if (!signal.isEmpty())
        expected.prepend(signal);
    QCOMPARE(seen.take(expected.size()), expected);
    projects->setDone();
    // Exactly one request must have arrived, so a refused one is not sent again.
    QCOMPARE(m_standIn.script->takeReceived().size(), 1);
}

void TestProjectClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    // The signal the push becomes; empty: none.
    QTest::addColumn<QVariantList>("signal");

    QTest::newRow("created") << "ProjectCreate" << "ProjectCreated"
                             << QVariantList{"sigPushProjectCreated", "{p1}", "{u1}"};
    QTest::newRow("modified") << "ProjectSetProperties" << "ProjectModified"
                              << QVariantList{"sigPushProjectModified", "{p1}", "{u1}"};
    QTest::newRow("subscription through a property write")
        << "ProjectSetProperties" << "ProjectModifiedSubscription"
        << QVariantList{"sigPushProjectSubscriptionStateChanged", "{p1}", true};
    QTest::newRow("subscription through its own function")
        << "ProjectSetSubscription" << "SubscriptionStateChanged"
        << QVariantList{"sigPushProjectSubscriptionStateChanged", "{p1}", true};
    // Both names are in use, but not as a pair, so the client has to drop the push.
    QTest::newRow("event of another function") << "ProjectCreate" << "ProjectModified" << QVariantList();
    QTest::newRow("event of another module's function")
        << "ProjectSetProperties" << "CalendarModified" << QVariantList();
}

void TestProjectClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantList, signal);

    // The client listens to the row's id on top of its own. Without that, an unmapped push would
    // never reach it and the rows without a signal would prove nothing. For mapped rows the id is
    // one the client has already, and the signal is still expected once.
    ProjectClient* projects = client(QStringLiteral("gina"), true, {PushEvent::makeId(Module, function, event)});
    QVERIFY(projects);
    ProjectSignals seen(projects);
    // One payload serves all rows, and each signal takes its part: created and modified read guid
    // and requestUserGuid, subscription reads guid and subscriptionState.
    QCOMPARE(m_standIn.raise(function, event,
                             {{"guid", "{p1}"}, {"requestUserGuid", "{u1}"}, {"subscriptionState", true}}),
             0);
    // A mapped push with missing values follows; it reads them empty and false.
    QCOMPARE(m_standIn.raise("ProjectSetSubscription", "SubscriptionStateChanged", {{"guid", "{p9}"}}), 0);
    QCOMPARE(m_standIn.raise("ProjectCreate", "ProjectCreated", {}), 0);
    // These two signals also mark the end for rows that expect none: the test waits for them
    // instead of a timeout, and a wrong signal from the first push would stand before them.
    QList<QVariantList> expected{{"sigPushProjectSubscriptionStateChanged", "{p9}", false},
                                 {"sigPushProjectCreated", "", ""}};
    if (!signal.isEmpty())
        expected.prepend(signal);
    QCOMPARE(seen.take(expected.size()), expected);
    projects->setDone();
}

void TestProjectClient::roundTripThroughTheProjectModule()
{
    // gina holds no context right and so reaches every project; aberg reaches P and below.
    ProjectClient* gina = client(QStringLiteral("gina"), false);
    ProjectClient* aberg = client(QStringLiteral("aberg"), false);
    QVERIFY(gina && aberg);
    // Without the ends of requests: an answer and a push come in no fixed order.
    ProjectSignals ginaSeen(gina, false);
    ProjectSignals abergSeen(aberg, false);
    const QString ginaGuid = m_account.guid(QStringLiteral("gina"));
    const QString abergGuid = m_account.guid(QStringLiteral("aberg"));

    gina->createProject({EventData("name", "Round trip")});
    // Sorting makes the mixed order of answer and push comparable. "sigProjectCreated" sorts
    // before "sigPushProjectCreated", so index 0 is the answer and its value 2 the new guid.
    QList<QVariantList> seen = ginaSeen.takeSorted(2);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).value(0).toString(), QStringLiteral("sigProjectCreated"));
    const QString project = seen.at(0).value(2).toString();
    QVERIFY(!project.isEmpty());
    // Compares both rows in full now that the guid is known. The requester gets the push for its
    // own creation too.
    QCOMPARE(seen, QList<QVariantList>({{"sigProjectCreated", true, project},
                                        {"sigPushProjectCreated", project, ginaGuid}}));
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigPushProjectCreated", project, ginaGuid}}));

    // "moreData" as the real list answers it: false for a short page, true for a count of 0.
    ProjectClient::ProjectListFilterParameters filter;
    // In lower case on purpose: the project is named "Round trip", so the filter has to match
    // regardless of case.
    filter.filterString = QStringLiteral("round trip");
    filter.statusFilter = QStringList{"open"};
    // One match for a page of 10 is a short page, hence the 0 in the signal below.
    filter.offsetCount = 10;
    filter.properties = QStringList{"name", "status"};
    gina->listProjects(&filter);
    // guid comes back although filter.properties names just name and status.
    const QJsonObject listed{{"guid", project}, {"name", "Round trip"}, {"status", "open"}};
    QCOMPARE(ginaSeen.take(1), QList<QVariantList>({{"sigProjectList", QJsonArray{listed}, 0}}));
    filter.offsetCount = 0;
    gina->listProjects(&filter);
    QCOMPARE(ginaSeen.take(1), QList<QVariantList>({{"sigProjectList", QJsonArray(), 1}}));

    // The own subscription reaches the requester only; adding aberg as a subscriber reaches
    // aberg as the same signal, beside the modification every listener sees.
    gina->setProjectSubscribed(project, true);
    QCOMPARE(ginaSeen.takeSorted(2), QList<QVariantList>({{"sigPushProjectSubscriptionStateChanged", project, true},
                                                            {"sigSetSubscriptionState", project, true}}));
    // gina is subscribed already, so naming her again brings her no second subscription push.
    // aberg is new in the list and gets one.
    gina->setProjectProperties(project, {EventData("name", "Round trip renamed"),
                                         EventData("subscribedUsers", QStringList{ginaGuid, abergGuid})});
    QCOMPARE(ginaSeen.takeSorted(2), QList<QVariantList>({{"sigPushProjectModified", project, ginaGuid},
                                                            {"sigSetProjectProperties", ""}}));
    // This also proves that gina's own subscription above reached nobody else: a push from it
    // would still be in aberg's log and show up here.
    QCOMPARE(abergSeen.takeSorted(2),
             QList<QVariantList>({{"sigPushProjectModified", project, ginaGuid},
                                  {"sigPushProjectSubscriptionStateChanged", project, true}}));

    // PX is left out of the answer without an error, and the new name shows that the write above
    // took effect.
    gina->getProjectProperties({project, m_account.guid(QStringLiteral("PX"))}, {"name"});
    QCOMPARE(ginaSeen.take(1), QList<QVariantList>({{"sigGetProjectProperties",
                                                     QJsonArray{QJsonObject{{"guid", project},
                                                                            {"name", "Round trip renamed"}}}}}));
    // Refused: Q is outside aberg's contexts. The error only, and nothing pushed.
    aberg->setProjectSubscribed(m_account.guid(QStringLiteral("Q")), true);
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigError"}}));
    // Checks two things at once: the client still works after an error, and no push from the
    // refused call came in between, as it would be taken first.
    aberg->getProjectProperties({m_account.guid(QStringLiteral("P2"))}, {"name"});
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"sigGetProjectProperties",
                                                      QJsonArray{QJsonObject{{"guid", m_account.guid("P2")},
                                                                             {"name", "P2"}}}}}));
    gina->setDone();
    aberg->setDone();
}

// No test needs a window, so the GUI-less main is enough. As the class with Q_OBJECT is defined in
// this source, moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestProjectClient)
#include "tst_projectclient.moc"
