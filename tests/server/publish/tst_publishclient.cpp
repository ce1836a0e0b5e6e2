// PublishClient against a real server whose sessions meet a stand-in that takes the name
// "PublishServer" (it records what arrives and answers as scripted): the parameters each request
// sends, the one signal each answer becomes (none for a set), refusals reaching the base's error
// signal alone, and the signals the two publish pushes become.

#include "publish/publishclient.h"

#include "protocol/dispatchresult.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "support/toeventdata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

// Also the first part of the push ids, which have the form module;function;event.
const QString Module = QStringLiteral("PublishServer");
// In the order of PublishClient::Function.
const QStringList Functions{"PublishGetProperties", "PublishSetProperties", "PublishBuildUrl", "PublishSave"};

// Must be created before the request is sent or the push is raised, or early signals would be
// missed. An entry is a list of the signal's name followed by its arguments. The queue signal is
// recorded as well because it marks the end of a request, which gives the tests something to wait
// for even when the answer has no signal.
class PublishSignals : public SignalLog
{
public:
    explicit PublishSignals(PublishClient* client)
    {
        record(client, &PublishClient::sigGetPublishProperties);
        record(client, &PublishClient::sigBuildUrl);
        record(client, &PublishClient::sigSaved);
        record(client, &PublishClient::sigPushPublishModified);
        record(client, &PublishClient::sigPushPublishSaved);
        record(client, &ClientModule::sigQueueEmpty);
        record(client, &ClientModule::sigNotConnected);
        recordFailures(client);
    }
};

// Two of the values are empty on purpose: the save rows expect them to be sent along and not left
// out.
const QJsonObject Record{{"guid", "{p}"}, {"creator", ""}, {"publishToken", ""}};

// Calls the request method of function with args in the order of its parameters.
void request(PublishClient* client, int function, const QVariantList& args)
{
    // value() gives an invalid QVariant for a missing argument, which converts to an empty list,
    // text or object, so a row with too few arguments does not crash here.
    switch (function) {
    case PublishClient::GetPublishProperties:
        client->getPublishProperties(args.value(0).toStringList(), args.value(1).toStringList());
        break;
    case PublishClient::SetPublishProperties:
        client->setPublishProperties(args.value(0).toString(), toEventData(args.value(1).toMap()));
        break;
    case PublishClient::BuildUrl:
        client->buildUrl(args.value(0).toString(), args.value(1).toString());
        break;
    case PublishClient::Save:
        client->save(args.value(0).toJsonObject());
        break;
    default:
        // QFAIL leaves only this helper. The calling test runs on, and its later checks see that
        // no request was made.
        QFAIL("no such function");
    }
}

// Valid arguments for tests that look only at the answer, where the parameters don't matter. The
// default branch serves the request for properties.
QVariantList someArgs(int function)
{
    switch (function) {
    case PublishClient::SetPublishProperties:
        return {"{p}", QVariantMap{{"publishedEntities", QStringList{"{c}"}}}};
    case PublishClient::BuildUrl:
        return {"calendar", "{t}"};
    case PublishClient::Save:
        return {Record};
    default:
        return {QStringList{"{p}"}, QStringList{"publishToken"}};
    }
}

} // namespace

class TestPublishClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() before each data row, not just once per test function, so every row
    // starts with an empty script.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void requestsSendTheirParameters_data();
    void requestsSendTheirParameters();
    void answersBecomeOneSignalEach_data();
    void answersBecomeOneSignalEach();
    void refusalsReachTheErrorSignalOnly_data();
    void refusalsReachTheErrorSignalOnly();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();

private:
    // Can give null, so the tests check the pointer before they use it. They call setDone() on the
    // client once they are through with it. The extra ids are for pushes that are not among
    // PublishClient's own.
    PublishClient* client(const QStringList& extraIds = {})
    {
        return m_standIn.client<PublishClient>(QStringLiteral("gina"), TaskAccount::password(), true, extraIds);
    }

    // Shared by all tests: started once in initTestCase() and stopped in cleanupTestCase(). What
    // differs from test to test is the script and the requests received, so a test takes out the
    // request it caused.
    StandInServer m_standIn{Module, Functions};
    TaskAccount m_account;
};

void TestPublishClient::initTestCase()
{
    // A skip here skips all tests of the class, so a machine that lacks the tools reports a skip
    // and not a row of failures.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

void TestPublishClient::init()
{
    // Drops the answers of the row before. Without this a scripted refusal would still be given to
    // the next row that calls the same function.
    m_standIn.script->clear();
}

void TestPublishClient::cleanupTestCase()
{
    m_standIn.stop();
}

void TestPublishClient::pushIdsAndMappings()
{
    // The order matters: resolvePushMapping() returns the position in this list, 0 for the
    // modified push and 1 for the saved one.
    QCOMPARE(PublishClient::pushIds(), QStringList({"PublishServer;PublishSetProperties;PublishModified",
                                                    "PublishServer;PublishSave;Saved"}));
    PublishClient* publish = client();
    QVERIFY(publish);
    QCOMPARE(publish->resolvePushMapping("PublishSetProperties", "PublishModified"), 0);
    QCOMPARE(publish->resolvePushMapping("PublishSave", "Saved"), 1);
    // Both names are known, but not as a pair. The function and the event have to match together,
    // or the result is -1.
    QCOMPARE(publish->resolvePushMapping("PublishSave", "PublishModified"), -1);
    QCOMPARE(publish->resolvePushMapping("PublishBuildUrl", "Saved"), -1);
    publish->setDone();
}

void TestPublishClient::requestsSendTheirParameters_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariantMap>("values");

    QTest::newRow("get properties")
        << int(PublishClient::GetPublishProperties)
        << QVariantList{QStringList{"{p1}", "{p2}"}, QStringList{"publishToken", "creator"}}
        << QVariantMap{{"guids", QStringList{"{p1}", "{p2}"}}, {"properties", QStringList{"publishToken", "creator"}}};
    // The client puts the guid into the same map as the changed properties and wraps that map in a
    // list, so {p} and its entities arrive as one object under "objects".
    QTest::newRow("set properties")
        << int(PublishClient::SetPublishProperties)
        << QVariantList{"{p}", QVariantMap{{"publishedEntities", QStringList{"{c}"}}}}
        << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "{p}"}, {"publishedEntities", QStringList{"{c}"}}}}}};
    QTest::newRow("build url") << int(PublishClient::BuildUrl) << QVariantList{"calendar", "{t}"}
                               << QVariantMap{{"type", "calendar"}, {"token", "{t}"}};
    // Empty texts are still sent under their keys. The whole map is compared, so a key left out
    // would fail the row.
    QTest::newRow("build url, empty texts") << int(PublishClient::BuildUrl) << QVariantList{"", ""}
                                            << QVariantMap{{"type", ""}, {"token", ""}};
    QTest::newRow("save a record") << int(PublishClient::Save) << QVariantList{Record}
                                   << QVariantMap{{"publish", Record.toVariantMap()}};
    QTest::newRow("save an empty record") << int(PublishClient::Save) << QVariantList{QJsonObject()}
                                          << QVariantMap{{"publish", QVariantMap()}};
}

void TestPublishClient::requestsSendTheirParameters()
{
    QFETCH(int, function);
    QFETCH(QVariantList, args);
    QFETCH(QVariantMap, values);

    PublishClient* publish = client();
    QVERIFY(publish);
    PublishSignals seen(publish);
    request(publish, function, args);
    // A set has no answer signal, so only sigQueueEmpty is awaited. The other requests give their
    // answer signal first and then sigQueueEmpty, which is why the last entry is the one checked.
    const bool silent = function == PublishClient::SetPublishProperties;
    const QList<QVariantList> answered = seen.take(silent ? 1 : 2);
    QCOMPARE(answered.size(), silent ? 1 : 2);
    QCOMPARE(answered.last(), QVariantList{"sigQueueEmpty"});
    publish->setDone();
    const StandInScript::Request received = m_standIn.takeOneReceived();
    QCOMPARE(received.function, Functions.at(function));
    QCOMPARE(received.values, values);
}

void TestPublishClient::answersBecomeOneSignalEach_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QVariantList>("signal");

    const QVariantMap object{{"guid", "{p}"}, {"publishToken", "{t}"}};
    const QVariantMap saved{{"guid", "{p}"}, {"creator", "{u}"}, {"publishToken", "{t}"}};
    QTest::newRow("get properties") << int(PublishClient::GetPublishProperties)
                                    << QVariantMap{{"objects", QVariantList{object}}}
                                    << QVariantList{"sigGetPublishProperties", QJsonArray{QJsonObject::fromVariantMap(object)}};
    // An answer without the expected key still gives its signal, with an empty array, so a caller
    // waiting for it is not left hanging. The save row without a record does the same with an
    // empty object.
    QTest::newRow("get properties, no objects") << int(PublishClient::GetPublishProperties) << QVariantMap()
                                                << QVariantList{"sigGetPublishProperties", QJsonArray()};
    // The answer carries objects on purpose: even then a set must raise nothing but sigQueueEmpty.
    // An empty list in the signal column stands for "no signal".
    QTest::newRow("set properties: nothing") << int(PublishClient::SetPublishProperties)
                                             << QVariantMap{{"objects", QVariantList{object}}} << QVariantList();
    QTest::newRow("build url") << int(PublishClient::BuildUrl) << QVariantMap{{"url", "https://h/orvo/published/calendar/x"}}
                               << QVariantList{"sigBuildUrl", "https://h/orvo/published/calendar/x"};
    QTest::newRow("save") << int(PublishClient::Save) << QVariantMap{{"savedPublish", saved}}
                          << QVariantList{"sigSaved", QJsonObject::fromVariantMap(saved)};
    QTest::newRow("save, no record") << int(PublishClient::Save) << QVariantMap()
                                     << QVariantList{"sigSaved", QJsonObject()};
}

void TestPublishClient::answersBecomeOneSignalEach()
{
    QFETCH(int, function);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, signal);

    m_standIn.script->answer(Functions.at(function), answer);
    PublishClient* publish = client();
    QVERIFY(publish);
    PublishSignals seen(publish);
    request(publish, function, someArgs(function));
    QList<QVariantList> expected;
    if (!signal.isEmpty())
        expected << signal;
    expected << QVariantList{"sigQueueEmpty"};
    QCOMPARE(seen.take(expected.size()), expected);
    // take() returns once the expected number has come, so a doubled signal would go unnoticed
    // without this further wait.
    QVERIFY(!seen.wait(1, 200));
    publish->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, Functions.at(function));
}

void TestPublishClient::refusalsReachTheErrorSignalOnly_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("code");
    // The arguments sent are valid ones from someArgs(). The refusal comes from the script alone,
    // so the row names only tell which case the code stands for.
    QTest::newRow("get without guids") << int(PublishClient::GetPublishProperties) << int(DispatchResult::ParameterError);
    QTest::newRow("set denied") << int(PublishClient::SetPublishProperties) << int(DispatchResult::AccessDenied);
    QTest::newRow("build without type") << int(PublishClient::BuildUrl) << int(DispatchResult::ParameterError);
    QTest::newRow("save denied") << int(PublishClient::Save) << int(DispatchResult::AccessDenied);
    QTest::newRow("save failed") << int(PublishClient::Save) << int(DispatchResult::ExecError);
}

void TestPublishClient::refusalsReachTheErrorSignalOnly()
{
    QFETCH(int, function);
    QFETCH(int, code);

    // The refusal carries data: none of it may reach an answer signal.
    const QString name = Functions.at(function);
    // One answer holds the keys of all the answer signals, so the same script serves each row. A
    // client that read the data before the code would raise a signal too many.
    m_standIn.script->answer(name, {{"objects", QVariantList{QVariantMap{{"guid", "{p}"}}}},
                                    {"url", "https://h/x"},
                                    {"savedPublish", QVariantMap{{"guid", "{p}"}}}}, code);
    PublishClient* publish = client();
    QVERIFY(publish);
    PublishSignals seen(publish);
    request(publish, function, someArgs(function));
    // The error takes the place of the answer signal, also for a set, which is silent when it
    // succeeds. The queue still empties afterwards, so a refusal does not block later requests.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigError"}, {"sigQueueEmpty"}}));
    QVERIFY(!seen.wait(1, 200));
    publish->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, name);
}

void TestPublishClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QVariantList>("signal");

    const QVariantMap data{{"guid", "{p}"}, {"requestUserGuid", "{u}"}};
    QTest::newRow("modified") << "PublishSetProperties" << "PublishModified" << data
                              << QVariantList{"sigPushPublishModified", "{p}", "{u}"};
    QTest::newRow("saved") << "PublishSave" << "Saved" << data << QVariantList{"sigPushPublishSaved", "{p}", "{u}"};
    // Missing values become empty texts, and the push is still signalled.
    QTest::newRow("saved, values missing") << "PublishSave" << "Saved" << QVariantMap()
                                           << QVariantList{"sigPushPublishSaved", "", ""};
    QTest::newRow("not a pair of the mapping") << "PublishSave" << "PublishModified" << data << QVariantList();
}

void TestPublishClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantMap, data);
    QFETCH(QVariantList, signal);

    // The pair under test is passed as an extra id. This matters for the last row, whose pair is
    // not in pushIds(): the client asks for it all the same, and it is the mapping that must drop
    // it.
    PublishClient* publish = client({QStringLiteral("PublishServer;%1;%2").arg(function, event)});
    QVERIFY(publish);
    PublishSignals seen(publish);
    QCOMPARE(m_standIn.raise(function, event, data), 0);
    if (signal.isEmpty()) {
        // Pushes arrive in order: a mapped one after it shows that the first came and went.
        QCOMPARE(m_standIn.raise("PublishSave", "Saved", {{"guid", "{after}"}}), 0);
        // The second push carries no requestUserGuid, so the last argument is empty. As this must
        // be the first signal taken, one raised for the unmapped push would stand in its place and
        // fail the comparison.
        signal = QVariantList{"sigPushPublishSaved", "{after}", ""};
    }
    QCOMPARE(seen.take(1), QList<QVariantList>{signal});
    QVERIFY(!seen.wait(1, 200));
    publish->setDone();
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPublishClient)
#include "tst_publishclient.moc"
