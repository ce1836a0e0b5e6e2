// WbsClient against a real server: the parameters it sends and the one signal each answer and
// push becomes, against a stand-in that takes the name "WbsServer" in one session (it records
// what arrives and answers as scripted), then the placement questions through the real module;
// and the test of saved trees that lists and trees use.

#include "wbs/wbsclient.h"

#include "serialization/serialjsondocument.h"
#include "support/parameternames.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Module = QStringLiteral("WbsServer");

// A WbsClient as the stand-in server hands it out: it listens to the push it maps.
class ListeningWbsClient : public WbsClient
{
public:
    using WbsClient::WbsClient;
    static QStringList pushIds() { return {wbsSavedPushId()}; }
};

// Every signal of a WbsClient in order, as its name followed by its arguments.
class WbsSignals : public SignalLog
{
public:
    // The recording starts here, so a test creates this object before it sends a request; a signal
    // emitted earlier would be missed.
    explicit WbsSignals(WbsClient* client)
    {
        record(client, &WbsClient::loadTreeResult);
        record(client, &WbsClient::saveTreeResult);
        record(client, &WbsClient::canAttachResult);
        record(client, &WbsClient::canDetachResult);
        record(client, &WbsClient::canMoveResult);
        record(client, &WbsClient::pushWbsSaved);
        // Failures join the same ordered log. A "sigError" is therefore seen in place of a result,
        // or after one where both arrive.
        recordFailures(client);
    }
};

using Properties = QMap<QString, QStringList>;

// A tree of root ⊃ child ⊃ grandchild, the guids "{r}", "{c}", "{g}".
QJsonObject threeLevels()
{
    const QJsonObject grandchild{{"guid", "{g}"}, {"entityType", "task"}};
    const QJsonObject child{{"guid", "{c}"}, {"entityType", "task"}, {"children", QJsonArray{grandchild}}};
    // The sibling "{s}" stands before "{c}" in the list of children, so a search that looked no
    // further than the first child would miss both "{c}" and "{g}".
    const QJsonObject sibling{{"guid", "{s}"}, {"entityType", "task"}};
    const QJsonObject root{{"guid", "{r}"}, {"entityType", "project"}, {"children", QJsonArray{sibling, child}}};
    return {{"metaInfo", QJsonObject{{"version", 1}}}, {"rootNode", root}};
}

} // namespace

// The tests share one pattern: get a client of a new session, attach a WbsSignals, send, compare
// what take() returns and end the client with setDone(). The server runs for the whole class,
// while the script is emptied before each test.
class TestWbsClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdAndMapping();
    void loadTreeSendsWhatIsGiven_data();
    void loadTreeSendsWhatIsGiven();
    void otherRequestsSendTheirParameters();
    void answersBecomeOneSignalEach_data();
    void answersBecomeOneSignalEach();
    void savedPushBecomesSignal_data();
    void savedPushBecomesSignal();
    void placementThroughTheRealModule();
    void savedTreeAffectedGuids_data();
    void savedTreeAffectedGuids();

private:
    // A listening client of a new session of user; the session uses the stand-in when scripted.
    WbsClient* client(const QString& user, bool scripted);

    StandInServer m_standIn{Module, {"WbsLoadTree", "WbsSaveTree", "WbsCanAttach", "WbsCanDetach", "WbsCanMove"}};
    // Destroyed before m_standIn, being declared after it. The server started with this account is
    // therefore stopped in cleanupTestCase(), not left to the destructors.
    TaskAccount m_account;
};

void TestWbsClient::initTestCase()
{
    // A text means that something the server needs is absent. Skipping here skips the whole class,
    // including the tests that need no server.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

void TestWbsClient::init()
{
    m_standIn.script->clear();
}

void TestWbsClient::cleanupTestCase()
{
    m_standIn.stop();
}

WbsClient* TestWbsClient::client(const QString& user, bool scripted)
{
    // The result can be null, which is why callers check it before use. They don't delete the
    // client but finish with setDone().
    return m_standIn.client<ListeningWbsClient>(user, TaskAccount::password(), scripted);
}

void TestWbsClient::pushIdAndMapping()
{
    // A push id joins module, function and event with semicolons. The mapping below is asked for
    // the last two parts only.
    QCOMPARE(WbsClient::wbsSavedPushId(), QStringLiteral("WbsServer;WbsSaveTree;WbsSaved"));
    WbsClient* wbs = client(QStringLiteral("aberg"), true);
    QVERIFY(wbs);
    QCOMPARE(wbs->resolvePushMapping("WbsSaveTree", "WbsSaved"), int(WbsClient::WbsSavedPush));
    // Function and event must both match. This line changes the event and the next one the
    // function, and either gives -1.
    QCOMPARE(wbs->resolvePushMapping("WbsSaveTree", "WbsLoaded"), -1);
    QCOMPARE(wbs->resolvePushMapping("WbsLoadTree", "WbsSaved"), -1);
    wbs->setDone();
}

void TestWbsClient::loadTreeSendsWhatIsGiven_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantMap>("values");

    // Every load asks for the tree as a document.
    const QString document = QStringLiteral("resultAsDocument");
    // An empty value is not sent as an empty parameter but left out: of the five arguments only
    // the guid remains, next to the fixed request for a document.
    QTest::newRow("empty values: the root only")
        << QString() << QStringList() << QStringList() << Properties() << QStringList{"srcObjGuid", document}
        << QVariantMap{{"srcObjGuid", "{r}"}, {document, true}};
    QTest::newRow("properties as a JSON object")
        << QString() << QStringList() << QStringList() << Properties{{"task", {"dueDate"}}}
        << QStringList{"srcObjGuid", "additionalProperties", document}
        << QVariantMap{{"srcObjGuid", "{r}"},
                       {"additionalProperties", QVariantMap{{"task", QVariantList{"dueDate"}}}},
                       {document, true}};
    // The list for "project" is empty and is still sent, as an empty list. Leaving out applies to
    // the whole map of properties, not to an entry in it.
    QTest::newRow("everything")
        << "road map" << QStringList{"{t1}", "{t2}"} << QStringList{"{u1}"}
        << Properties{{"task", {"annotation", "dueDate"}}, {"project", {}}}
        << QStringList{"srcObjGuid", "filterString", "tagFilter", "userFilter", "additionalProperties", document}
        << QVariantMap{{"srcObjGuid", "{r}"},
                       {"filterString", "road map"},
                       {"tagFilter", QStringList{"{t1}", "{t2}"}},
                       {"userFilter", QStringList{"{u1}"}},
                       {"additionalProperties", QVariantMap{{"task", QVariantList{"annotation", "dueDate"}},
                                                            {"project", QVariantList()}}},
                       {document, true}};
    // Shows that each parameter is left out by itself: the user filter is sent although the text
    // and the tags before it are empty.
    QTest::newRow("users only") << QString() << QStringList() << QStringList{"{u1}"} << Properties()
                                << QStringList{"srcObjGuid", "userFilter", document}
                                << QVariantMap{{"srcObjGuid", "{r}"},
                                               {"userFilter", QStringList{"{u1}"}},
                                               {document, true}};
}

void TestWbsClient::loadTreeSendsWhatIsGiven()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, tags);
    QFETCH(QStringList, users);
    QFETCH(Properties, properties);
    QFETCH(QStringList, names);
    QFETCH(QVariantMap, values);

    // The order of the names is checked on the parameters themselves, because the received values
    // are a QVariantMap, which sorts its keys and would hide a wrong order.
    QCOMPARE(parameterNames(WbsClient::loadTreeParams("{r}", filter, tags, users, properties)), names);
    WbsClient* wbs = client(QStringLiteral("aberg"), true);
    QVERIFY(wbs);
    WbsSignals seen(wbs);
    wbs->loadTree("{r}", filter, tags, users, properties);
    // Nothing is scripted for this function, so the answer is empty and the signal carries two
    // empty objects.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"loadTreeResult", QJsonObject(), QJsonObject()}}));
    wbs->setDone();
    const StandInScript::Request request = m_standIn.takeOneReceived();
    QCOMPARE(request.function, QStringLiteral("WbsLoadTree"));
    QCOMPARE(request.values, values);
}

void TestWbsClient::otherRequestsSendTheirParameters()
{
    WbsClient* wbs = client(QStringLiteral("aberg"), true);
    QVERIFY(wbs);
    WbsSignals seen(wbs);
    const QJsonObject tree = threeLevels();
    // One after the other: answers of one module may come in any order.
    wbs->saveTree(tree);
    // Waits for the answer before the next request goes out, which fixes the order of the recorded
    // requests. What the signals carry is the subject of answersBecomeOneSignalEach().
    QCOMPARE(seen.take(1).size(), 1);
    wbs->canAttach("{s}", "{t}");
    QCOMPARE(seen.take(1).size(), 1);
    wbs->canDetach("{s}", "{t}");
    QCOMPARE(seen.take(1).size(), 1);
    wbs->canMove("{o}", "{s}", "{t}");
    QCOMPARE(seen.take(1).size(), 1);
    wbs->setDone();

    QList<StandInScript::Request> requests = m_standIn.script->takeReceived();
    QVERIFY(!requests.isEmpty());
    // The tree travels as compact JSON text; a variant of it compares by identity only.
    const QVariant sent = requests.first().values.take(QStringLiteral("wbsTree"));
    QCOMPARE(sent.userType(), qMetaTypeId<SerialJsonDocument>());
    QCOMPARE(sent.value<SerialJsonDocument>().object(), tree);
    const QList<QPair<QString, QVariantMap>> expected{
        {"WbsSaveTree", {}},
        {"WbsCanAttach", {{"srcGuid", "{s}"}, {"tgtGuid", "{t}"}}},
        {"WbsCanDetach", {{"srcGuid", "{s}"}, {"tgtGuid", "{t}"}}},
        {"WbsCanMove", {{"moveObjGuid", "{o}"}, {"moveSrcGuid", "{s}"}, {"moveTgtGuid", "{t}"}}},
    };
    // The sizes are compared first, as the loop reads both lists with the same index.
    QCOMPARE(requests.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(requests.at(i).function, expected.at(i).first);
        QCOMPARE(requests.at(i).values, expected.at(i).second);
    }
}

void TestWbsClient::answersBecomeOneSignalEach_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariantList>("signal");

    const QVariantMap done{{"success", true}};
    const QVariantMap failed{{"success", false}, {"reason", "Erforderliches Attribut 'guid' in WbsNode fehlt."}};
    const QVariantMap tree = threeLevels().toVariantMap();
    // The full answer, with the outcome under "errorInfo" and the tree under "jsonResult". The
    // client passes them on as two separate arguments.
    const QVariantMap both{{"errorInfo", done}, {"jsonResult", tree}};
    const QJsonObject doneObject = QJsonObject::fromVariantMap(done);
    const QJsonObject treeObject = threeLevels();
    // Stored as an int because QTest requires the type of a value to match its column exactly; the
    // refusal codes below are converted for the same reason.
    const int ok = DispatchResult::OK;

    QTest::newRow("load") << "WbsLoadTree" << both << ok << QVariantList{"loadTreeResult", doneObject, treeObject};
    // The tree may arrive as a plain map or as a SerialJsonDocument. Both must give the same
    // signal, so the receiver need not know which was sent.
    QTest::newRow("load, tree as a serial document")
        << "WbsLoadTree"
        << QVariantMap{{"errorInfo", done}, {"jsonResult", QVariant::fromValue(SerialJsonDocument(treeObject))}} << ok
        << QVariantList{"loadTreeResult", doneObject, treeObject};
    QTest::newRow("load, nothing answered")
        << "WbsLoadTree" << QVariantMap() << ok << QVariantList{"loadTreeResult", QJsonObject(), QJsonObject()};
    // Values of the wrong type, here a text and a number, are read as empty objects. The signal
    // still comes, so a caller waiting for it is not left hanging.
    QTest::newRow("load, no map") << "WbsLoadTree" << QVariantMap{{"errorInfo", "x"}, {"jsonResult", 3}} << ok
                                  << QVariantList{"loadTreeResult", QJsonObject(), QJsonObject()};
    QTest::newRow("save") << "WbsSaveTree" << QVariantMap{{"errorInfo", failed}} << ok
                          << QVariantList{"saveTreeResult", QJsonObject::fromVariantMap(failed)};
    QTest::newRow("attach") << "WbsCanAttach" << both << ok
                            << QVariantList{"canAttachResult", doneObject, treeObject};
    // A failed check brings no tree. The reason arrives in the first argument and the second is
    // empty.
    QTest::newRow("attach, error info only")
        << "WbsCanAttach" << QVariantMap{{"errorInfo", failed}} << ok
        << QVariantList{"canAttachResult", QJsonObject::fromVariantMap(failed), QJsonObject()};
    QTest::newRow("detach") << "WbsCanDetach" << QVariantMap{{"errorInfo", done}} << ok
                            << QVariantList{"canDetachResult", doneObject};
    QTest::newRow("move") << "WbsCanMove" << QVariantMap{{"errorInfo", done}} << ok
                          << QVariantList{"canMoveResult", doneObject};
    // A refusal reaches the base's error signal only.
    QTest::newRow("load refused") << "WbsLoadTree" << both << int(DispatchResult::AccessDenied)
                                  << QVariantList{"sigError"};
    QTest::newRow("save refused") << "WbsSaveTree" << QVariantMap() << int(DispatchResult::ExecError)
                                  << QVariantList{"sigError"};
    QTest::newRow("attach refused") << "WbsCanAttach" << QVariantMap() << int(DispatchResult::ParameterError)
                                    << QVariantList{"sigError"};
}

void TestWbsClient::answersBecomeOneSignalEach()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, answer);
    QFETCH(int, code);
    QFETCH(QVariantList, signal);

    m_standIn.script->answer(function, answer, code);
    WbsClient* wbs = client(QStringLiteral("aberg"), true);
    QVERIFY(wbs);
    WbsSignals seen(wbs);
    // Turns the function name of a row into the client call that sends it. The arguments don't
    // matter, as the scripted answer does not depend on them.
    const QMap<QString, std::function<void()>> requests{
        {"WbsLoadTree", [wbs] { wbs->loadTree("{r}", {}, {}, {}, {}); }},
        {"WbsSaveTree", [wbs] { wbs->saveTree(threeLevels()); }},
        {"WbsCanAttach", [wbs] { wbs->canAttach("{s}", "{t}"); }},
        {"WbsCanDetach", [wbs] { wbs->canDetach("{s}", "{t}"); }},
        {"WbsCanMove", [wbs] { wbs->canMove("{o}", "{s}", "{t}"); }},
    };
    // value() gives an empty function for an unknown name, and calling that throws, so a new row
    // must use one of the names above.
    requests.value(function)();
    QCOMPARE(seen.take(1), QList<QVariantList>{signal});
    // Nothing follows the one signal.
    QVERIFY(!seen.wait(1, 200));
    // Ends the client after the extra wait, so that a late second signal would still have been
    // recorded.
    wbs->setDone();
}

void TestWbsClient::savedPushBecomesSignal_data()
{
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QVariantList>("signal");

    const QJsonObject tree = threeLevels();
    QTest::newRow("tree as a serial document")
        << QVariantMap{{"wbsTree", QVariant::fromValue(SerialJsonDocument(tree))}, {"requestUserGuid", "{u1}"}}
        << QVariantList{"pushWbsSaved", tree, "{u1}"};
    QTest::newRow("tree as a map") << QVariantMap{{"wbsTree", tree.toVariantMap()}, {"requestUserGuid", "{u1}"}}
                                   << QVariantList{"pushWbsSaved", tree, "{u1}"};
    // Neither a tree that is a number nor a missing user suppresses the signal; they become an
    // empty object and an empty text.
    QTest::newRow("nothing usable") << QVariantMap{{"wbsTree", 12}}
                                    << QVariantList{"pushWbsSaved", QJsonObject(), ""};
    QTest::newRow("no data") << QVariantMap() << QVariantList{"pushWbsSaved", QJsonObject(), ""};
}

void TestWbsClient::savedPushBecomesSignal()
{
    QFETCH(QVariantMap, data);
    QFETCH(QVariantList, signal);

    // The tree travels inside the request that raises the push.
    SerialJsonDocument::registerMetaType();
    WbsClient* wbs = client(QStringLiteral("aberg"), true);
    QVERIFY(wbs);
    WbsSignals seen(wbs);
    // A pair it listens to but has no mapping for comes first and is dropped.
    const QString odd = QStringLiteral("WbsServer;WbsSaveTree;WbsRemoved");
    wbs->listenToPushEvent(odd);
    // The session has to be subscribed before the push is raised. Otherwise the push would never
    // reach the client, and its being dropped there would go untested.
    QVERIFY(subscribeAll(m_standIn.lastPeer().session, {odd}, Wait));
    QCOMPARE(m_standIn.raise("WbsSaveTree", "WbsRemoved", data), 0);
    QCOMPARE(m_standIn.raise("WbsSaveTree", "WbsSaved", data), 0);
    // The unmapped push was raised first, so had it caused a signal, that one would stand here in
    // place of the expected one.
    QCOMPARE(seen.take(1), QList<QVariantList>{signal});
    wbs->setDone();
}

// WbsCanDetach and WbsCanMove answer yes, WbsCanAttach refuses a cycle in its "errorInfo" and
// a user without rights by the error signal.
void TestWbsClient::placementThroughTheRealModule()
{
    WbsClient* aberg = client(QStringLiteral("aberg"), false);
    WbsClient* none = client(QStringLiteral("none"), false);
    QVERIFY(aberg && none);
    WbsSignals abergSeen(aberg);
    WbsSignals noneSeen(none);
    const QJsonObject yes{{"success", true}};
    const QString p = m_account.guid(QStringLiteral("P"));
    const QString p2 = m_account.guid(QStringLiteral("P2"));

    aberg->canDetach(p2, p);
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"canDetachResult", yes}}));
    aberg->canMove(p2, p, m_account.guid(QStringLiteral("Q")));
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"canMoveResult", yes}}));
    // The opposite direction of the calls before: P2 belongs beneath P, so placing P beneath P2
    // would close a circle.
    aberg->canAttach(p, p2);
    // The reason names the target before the source: canAttach(p, p2) gives a text with P2 as %1
    // and P as %2.
    const QJsonObject cycle{
        {"success", false},
        {"reason", QStringLiteral("Verknüpfung von objekt %1 zu %2 konnte nicht erstellt werden").arg(p2, p)}};
    QCOMPARE(abergSeen.take(1), QList<QVariantList>({{"canAttachResult", cycle, QJsonObject()}}));
    aberg->canAttach(p2, p);
    // Compared piece by piece, because the tree holds more than this test wants to fix. What
    // counts is that its root is the object to be attached, P2.
    const QList<QVariantList> attached = abergSeen.take(1);
    QCOMPARE(attached.size(), 1);
    QCOMPARE(attached.first().value(0).toString(), QStringLiteral("canAttachResult"));
    QCOMPARE(attached.first().value(1).toJsonObject(), yes);
    QCOMPARE(attached.first().value(2).toJsonObject().value("rootNode").toObject().value("guid").toString(), p2);

    none->canAttach(p2, p);
    QCOMPARE(noneSeen.take(1), QList<QVariantList>({{"sigError"}}));
    // The same user who is refused by canAttach() gets a yes here, even for a move from P to P, so
    // a yes says nothing about the user's rights.
    none->canMove(p2, p, p);
    QCOMPARE(noneSeen.take(1), QList<QVariantList>({{"canMoveResult", yes}}));
    aberg->setDone();
    none->setDone();
}

void TestWbsClient::savedTreeAffectedGuids_data()
{
    QTest::addColumn<QJsonObject>("tree");
    QTest::addColumn<QStringList>("guids");
    QTest::addColumn<bool>("affected");

    const QJsonObject tree = threeLevels();
    const QJsonObject noRoot{{"metaInfo", QJsonObject{{"version", 1}}}};
    QTest::newRow("empty set") << tree << QStringList() << false;
    QTest::newRow("empty set, empty tree") << QJsonObject() << QStringList() << false;
    QTest::newRow("root only") << tree << QStringList{"{r}"} << true;
    // One match is enough: "{x}" is in no node, and "{g}" is found two levels below the root.
    QTest::newRow("grandchild only") << tree << QStringList{"{x}", "{g}"} << true;
    QTest::newRow("later child") << tree << QStringList{"{c}"} << true;
    QTest::newRow("none of them") << tree << QStringList{"{x}", "{y}"} << false;
    QTest::newRow("no rootNode") << noRoot << QStringList{"{r}"} << false;
    // A missing root reads as a node with the empty guid.
    QTest::newRow("no rootNode, the empty text in the set") << noRoot << QStringList{"{r}", ""} << true;
    // Counterpart of the row above: the empty text matches a node without a guid, and this tree
    // has none.
    QTest::newRow("the empty text, every node with a guid") << tree << QStringList{""} << false;
}

void TestWbsClient::savedTreeAffectedGuids()
{
    QFETCH(QJsonObject, tree);
    QFETCH(QStringList, guids);
    QFETCH(bool, affected);

    // The function is static and works on the tree alone, so no client is created. The rows hold
    // lists for easy writing, and the set is built here.
    QCOMPARE(WbsClient::savedTreeAffectedGuids(tree, QSet<QString>(guids.cbegin(), guids.cend())), affected);
}

QTEST_GUILESS_MAIN(TestWbsClient)
#include "tst_wbsclient.moc"
