// ActionClient against a stand-in that takes the name "ActionServer" in the session: the requests
// it sends, the one signal each answer becomes, and the pushes it maps (the deletion under the
// event name "MailDeleted"). The real module's answers and pushes are in tst_actionfunctions.

#include "actions/actionclient.h"
#include "support/accountusers.h"
#include "support/actionsignals.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/standinserver.h"
#include "support/testserversetup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
// initTestCase() creates the account with this text and client() logs in with it, so both have to
// use this one constant.
const QString Password = QStringLiteral("pw");
const QString Module = QStringLiteral("ActionServer");

} // namespace

class TestActionClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once at the start, init() before each test function or data row,
    // and cleanupTestCase() once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createActionAlwaysSendsThreeParameters_data();
    void createActionAlwaysSendsThreeParameters();
    void otherRequestsSendTheirParameters();
    void answersBecomeOneSignalEach();
    void errorAnswerEmitsOnlyTheError();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();

private:
    // A client of a new session of "ann" against the stand-in, listening to the action pushes
    // and to extraIds.
    ActionClient* client(const QStringList& extraIds = {});

    StandInServer m_standIn{Module,
                            {"ActionGetProperties", "ActionCreate", "ActionDelete", "ActionSetProperties",
                             "ActionList", "ActionSave"}};
};

void TestActionClient::initTestCase()
{
    // A non-null result is the text of the skip. QSKIP in initTestCase() skips the whole class, so
    // no test runs against a server that was not started.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // The account is made while the server starts, before any client logs in. An empty result from
    // createUser() counts as failure and makes the callback return false.
    QVERIFY(m_standIn.start([](Database* db) {
        return !AccountUsers::createUser(db, QStringLiteral("ann"), Password).isEmpty();
    }));
}

void TestActionClient::init()
{
    // The script outlives a single test, while the tests below count the received requests
    // exactly, so each one has to begin with an emptied script.
    m_standIn.script->clear();
}

void TestActionClient::cleanupTestCase()
{
    m_standIn.stop();
}

ActionClient* TestActionClient::client(const QStringList& extraIds)
{
    // The result can be null, so callers check it with QVERIFY before use. They finish with
    // setDone() and never delete the pointer themselves.
    return m_standIn.client<ActionClient>(QStringLiteral("ann"), Password, true, extraIds);
}

void TestActionClient::createActionAlwaysSendsThreeParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");

    // The empty name and the 0 are the values that could be mistaken for "not given"; the test
    // expects them on the wire like any others.
    QTest::newRow("empty name and value 0") << "" << 0;
    QTest::newRow("name and value") << "Check the draft" << 100;
    QTest::newRow("negative value") << "x" << -1;
}

void TestActionClient::createActionAlwaysSendsThreeParameters()
{
    QFETCH(QString, name);
    QFETCH(int, value);

    m_standIn.script->answer("ActionCreate", {{"guid", "{a1}"}});
    ActionClient* actions = client();
    QVERIFY(actions);
    ActionSignals seen(actions);
    actions->createAction("{t1}", name, value);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigActionCreated", true, "{a1}"}}));
    actions->setDone();

    // The answer's signal has already been taken, so the request must have arrived and no further
    // wait is needed.
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("ActionCreate"));
    // The names are expected in alphabetical order, not in the argument order of createAction().
    QCOMPARE(received.first().names, QStringList({"name", "parentObjGuid", "value"}));
    QCOMPARE(received.first().values.value("parentObjGuid").toString(), QStringLiteral("{t1}"));
    QCOMPARE(received.first().values.value("name").toString(), name);
    // An integer on the wire, not a text or a double.
    QCOMPARE(received.first().values.value("value").userType(), int(QMetaType::Int));
    // toInt() would also turn the text "100" into 100, so this check means something only together
    // with the type check before it.
    QCOMPARE(received.first().values.value("value").toInt(), value);
}

void TestActionClient::otherRequestsSendTheirParameters()
{
    ActionClient* actions = client();
    QVERIFY(actions);
    ActionSignals seen(actions);
    // One element has a guid and one has an empty guid. Both must reach the wire unchanged; the
    // client is not expected to drop the empty one.
    const QJsonArray list{QJsonObject{{"guid", "{a1}"}, {"name", "one"}, {"value", 0}},
                          QJsonObject{{"guid", ""}, {"name", "new"}, {"value", 100}}};
    // One after the other: answers of one module may come in any order.
    const std::vector<std::function<void()>> requests{
        [actions] { actions->deleteAction("{a1}"); },
        [actions] { actions->getActionProperties({"{a1}", "{a2}"}, {"name", "value"}); },
        [actions] { actions->setActionProperties("{a1}", {EventData("name", "renamed"), EventData("value", 1)}); },
        [actions] { actions->listActions("{t1}"); },
        [actions, list] { actions->saveActions("{t1}", list); },
        [actions] { actions->saveActions("{t1}", QJsonArray()); },
    };
    // No answers are scripted here. It is enough that each request produces one signal, which
    // shows it is finished before the next one starts and fixes the order of the received list.
    for (const auto& request : requests) {
        request();
        QCOMPARE(seen.take(1).size(), 1);
    }
    actions->setDone();

    // Entry i belongs to request i above, so the two lists must be kept in the same order.
    const QList<QPair<QString, QVariantMap>> expected{
        {"ActionDelete", {{"guid", "{a1}"}}},
        {"ActionGetProperties", {{"guids", QStringList{"{a1}", "{a2}"}}, {"properties", QStringList{"name", "value"}}}},
        {"ActionSetProperties",
         {{"objects", QVariantList{QVariantMap{{"guid", "{a1}"}, {"name", "renamed"}, {"value", 1}}}}}},
        {"ActionList", {{"parentGuid", "{t1}"}}},
        {"ActionSave", {{"srcObjGuid", "{t1}"}, {"actions", list.toVariantList()}}},
        // An empty array is still sent, as an empty list: the server then deletes every action.
        {"ActionSave", {{"srcObjGuid", "{t1}"}, {"actions", QVariantList()}}},
    };
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), expected.size());
    // The sizes were compared first, so at(i) stays in range for both lists.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(received.at(i).function, expected.at(i).first);
        QCOMPARE(received.at(i).values, expected.at(i).second);
    }
    // The last request is the save with the empty array: the parameter "actions" must be there by
    // name, not left out because it has no elements.
    QCOMPARE(received.last().names, QStringList({"actions", "srcObjGuid"}));
}

void TestActionClient::answersBecomeOneSignalEach()
{
    // The same content is held twice: as a variant list for the scripted answer and as a JSON
    // array for the expected signal.
    const QVariantList objects{QVariantMap{{"guid", "{a1}"}, {"name", "a"}, {"value", 0}}};
    const QJsonArray array = QJsonArray::fromVariantList(objects);
    ActionClient* actions = client();
    QVERIFY(actions);
    ActionSignals seen(actions);
    // Scripts the answer right before its request, because several functions are asked twice with
    // different answers. Returns the one signal taken.
    const auto answerOf = [&](const QString& function, const QVariantMap& answer,
                              const std::function<void()>& request) {
        m_standIn.script->answer(function, answer);
        request();
        return seen.take(1);
    };
    QCOMPARE(answerOf("ActionCreate", {{"guid", "{a1}"}}, [actions] { actions->createAction("{t1}", "a", 0); }),
             QList<QVariantList>({{"sigActionCreated", true, "{a1}"}}));
    // The success flag follows from the guid in the answer: without one the signal carries false
    // and an empty text, although the answer is no error.
    QCOMPARE(answerOf("ActionCreate", {}, [actions] { actions->createAction("{t1}", "a", 0); }),
             QList<QVariantList>({{"sigActionCreated", false, ""}}));
    QCOMPARE(answerOf("ActionDelete", {{"guid", "{a1}"}}, [actions] { actions->deleteAction("{a1}"); }),
             QList<QVariantList>({{"sigActionDeleted", true, "{a1}"}}));
    QCOMPARE(answerOf("ActionDelete", {}, [actions] { actions->deleteAction("{a1}"); }),
             QList<QVariantList>({{"sigActionDeleted", false, ""}}));
    QCOMPARE(answerOf("ActionGetProperties", {{"objects", objects}},
                      [actions] { actions->getActionProperties({"{a1}"}, {"name"}); }),
             QList<QVariantList>({{"sigGetActionProperties", array}}));
    // The server answers a property write without data.
    QCOMPARE(answerOf("ActionSetProperties", {}, [actions] { actions->setActionProperties("{a1}", {}); }),
             QList<QVariantList>({{"sigSetActionProperties", ""}}));
    QCOMPARE(answerOf("ActionList", {{"objects", objects}}, [actions] { actions->listActions("{t1}"); }),
             QList<QVariantList>({{"sigActionList", array}}));
    // An answer without "objects" still gives the signal, with an empty array.
    QCOMPARE(answerOf("ActionList", {}, [actions] { actions->listActions("{t1}"); }),
             QList<QVariantList>({{"sigActionList", QJsonArray()}}));
    // The signal's guid comes from "parentObjGuid" in the answer, whereas the request names the
    // same object "srcObjGuid".
    QCOMPARE(answerOf("ActionSave", {{"parentObjGuid", "{t1}"}}, [actions] { actions->saveActions("{t1}", {}); }),
             QList<QVariantList>({{"sigActionsSaved", "{t1}"}}));
    actions->setDone();
}

void TestActionClient::errorAnswerEmitsOnlyTheError()
{
    ActionClient* actions = client();
    QVERIFY(actions);
    ActionSignals seen(actions);
    // The refusal with code 6 carries a guid on purpose: the data of an error answer must not lead
    // to sigActionCreated.
    m_standIn.script->answer("ActionCreate", {{"guid", "{a1}"}}, 6);
    actions->createAction("{t1}", "a", 0);
    actions->listActions("{t1}");
    // The refusal comes as the base's error, and the list answer is the next signal.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigError"}, {"sigActionList", QJsonArray()}}));
    actions->setDone();
}

void TestActionClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    // The signal the push becomes; empty: none.
    QTest::addColumn<QVariantList>("signal");

    // All rows raise the same values, {a1}, {u1} and {t1}. Only the modified signal passes on the
    // user, between the action and its parent.
    QTest::newRow("created") << "ActionCreate" << "ActionCreated"
                             << QVariantList{"sigPushActionCreated", "{a1}", "{t1}"};
    QTest::newRow("modified") << "ActionSetProperties" << "ActionModified"
                              << QVariantList{"sigPushActionModified", "{a1}", "{u1}", "{t1}"};
    QTest::newRow("deleted under the message module's name")
        << "ActionDelete" << "MailDeleted" << QVariantList{"sigPushActionDeleted", "{a1}", "{t1}"};
    // Function and event must both match. "ActionDeleted" fits the function but is not mapped, and
    // "ActionCreated" is ignored when it comes from "ActionSave".
    QTest::newRow("deleted under its own name") << "ActionDelete" << "ActionDeleted" << QVariantList();
    QTest::newRow("saved") << "ActionSave" << "ActionsSaved" << QVariantList();
    QTest::newRow("created under another function") << "ActionSave" << "ActionCreated" << QVariantList();
}

void TestActionClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantList, signal);

    // Subscribing to the row's own id makes sure that an unmapped push is delivered as well. A
    // missing signal then shows the client's mapping, not a missing subscription.
    const QString id = QStringLiteral("%1;%2;%3").arg(Module, function, event);
    ActionClient* actions = client({id});
    QVERIFY(actions);
    ActionSignals seen(actions);
    QCOMPARE(m_standIn.raise(function, event,
                             {{"guid", "{a1}"}, {"requestUserGuid", "{u1}"}, {"parentObjGuid", "{t1}"}}),
             0);
    // A mapped push with missing values follows; it reads them empty.
    QCOMPARE(m_standIn.raise("ActionCreate", "ActionCreated", {{"guid", "{a9}"}}), 0);
    const QVariantList last{"sigPushActionCreated", "{a9}", ""};
    // The second push is the marker. For "ActionsSaved" one signal is taken and must already be
    // {a9}; a wrongly mapped push would come first and fail the comparison.
    QCOMPARE(seen.take(signal.isEmpty() ? 1 : 2),
             signal.isEmpty() ? QList<QVariantList>({last}) : QList<QVariantList>({signal, last}));
    actions->setDone();
}

QTEST_GUILESS_MAIN(TestActionClient)
#include "tst_actionclient.moc"
