// BoardClient against a real server: the requests it sends and the one signal each answer and
// push becomes, first against a stand-in that takes the name "BoardServer" in one session (it
// records what arrives and answers as scripted, also what the real module never answers), then a
// round trip through the real module.

#include "boards/boardclient.h"
#include "support/parameternames.h"
#include "support/pushsubscription.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/testserversetup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Module = QStringLiteral("BoardServer");

// Every signal of a BoardClient in order, as its name followed by its arguments.
class BoardSignals : public SignalLog
{
public:
    // Connected in the constructor, so a test has to create this object before it sends the
    // request whose signal it wants to see. The "sigError" entries the tests expect have no
    // record() call here; they come in through recordFailures().
    explicit BoardSignals(BoardClient* client)
    {
        record(client, &BoardClient::sigBoardList);
        record(client, &BoardClient::sigBoardCreated);
        record(client, &BoardClient::sigBoardDeleted);
        record(client, &BoardClient::sigGetBoardProperties);
        record(client, &BoardClient::sigSetBoardProperties);
        record(client, &BoardClient::sigPushBoardModified);
        record(client, &BoardClient::sigPushBoardCreated);
        record(client, &BoardClient::sigPushBoardDeleted);
        recordFailures(client);
    }
};

} // namespace

// QTest::addColumn and QFETCH move a column's type through Qt's meta type system, and this
// declaration makes the list type known to it. The macro has to stand outside any namespace and
// before the first such use.
Q_DECLARE_METATYPE(QList<AppServer::EventData>)

class TestBoardClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void listBoardsSendsItsFilter_data();
    void listBoardsSendsItsFilter();
    void createBoardSendsPropertiesThenParent_data();
    void createBoardSendsPropertiesThenParent();
    void otherRequestsSendTheirParameters();
    void answersBecomeOneSignalEach();
    void pushesBecomeSignals();
    void roundTripThroughTheBoardModule();

private:
    // A listening client of a new session of user; the session uses the stand-in when scripted.
    BoardClient* client(const QString& user, bool scripted);

    StandInServer m_standIn{Module,
                            {"BoardCreate", "BoardList", "BoardDelete", "BoardGetProperties", "BoardSetProperties"}};
    RightsAccount m_account;
};

void TestBoardClient::initTestCase()
{
    // A null pointer means nothing is missing; otherwise the text becomes the skip message. QSKIP
    // inside initTestCase skips every test function of the class, not just this one.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

// Qt Test calls this before each test function and again before each data row. What one row
// scripted or left recorded would otherwise count in the next, and the rows that take exactly one
// received request would pick up a foreign one.
void TestBoardClient::init()
{
    m_standIn.script->clear();
}

void TestBoardClient::cleanupTestCase()
{
    m_standIn.stop();
}

// Callers check the pointer with QVERIFY before using it and finish with setDone(); none of them
// deletes it. The password takes no user, so the accounts used here share one.
BoardClient* TestBoardClient::client(const QString& user, bool scripted)
{
    return m_standIn.client<BoardClient>(user, RightsAccount::password(), scripted);
}

void TestBoardClient::pushIdsAndMappings()
{
    // The order here differs from the numbers below: BoardDeleted stands second in this list but
    // resolves to 2, and BoardModified stands third but resolves to 1. A mapping number is
    // therefore no index into pushIds().
    QCOMPARE(BoardClient::pushIds(), QStringList({"BoardServer;BoardCreate;BoardCreated",
                                                  "BoardServer;BoardDelete;BoardDeleted",
                                                  "BoardServer;BoardSetProperties;BoardModified"}));
    BoardClient* boards = client(QStringLiteral("writer"), true);
    QVERIFY(boards);
    QCOMPARE(boards->resolvePushMapping("BoardCreate", "BoardCreated"), 0);
    QCOMPARE(boards->resolvePushMapping("BoardSetProperties", "BoardModified"), 1);
    QCOMPARE(boards->resolvePushMapping("BoardDelete", "BoardDeleted"), 2);
    // Both halves of these pairs are known on their own, yet the pair is not. The function and the
    // event have to match together, or the result is -1.
    QCOMPARE(boards->resolvePushMapping("BoardSetProperties", "BoardDeleted"), -1);
    QCOMPARE(boards->resolvePushMapping("BoardCreate", "BoardModified"), -1);
    boards->setDone();
}

void TestBoardClient::listBoardsSendsItsFilter_data()
{
    QTest::addColumn<BoardClient::FilterParameters>("filter");
    // The names get a column of their own because a QVariantMap sorts its keys and so cannot show
    // the order in which the parameters are sent.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantMap>("values");

    // "parentGuid" and "properties" go out even when empty, while an empty search text leaves out
    // "filterString" and a false flag leaves out "archived".
    QTest::newRow("empty search, archive flag off")
        << BoardClient::FilterParameters{QString(), QString(), {}, false} << QStringList{"parentGuid", "properties"}
        << QVariantMap{{"parentGuid", ""}, {"properties", QStringList()}};
    QTest::newRow("search and archive flag")
        << BoardClient::FilterParameters{"{p}", "plan ab", {"name", "color"}, true}
        << QStringList{"parentGuid", "properties", "filterString", "archived"}
        << QVariantMap{{"parentGuid", "{p}"}, {"properties", QStringList{"name", "color"}}, {"filterString", "plan ab"},
                       {"archived", true}};
    // The two optional parameters are independent of each other: here only the search is set, in
    // the next row only the flag. A false flag is not sent as false; its name is missing
    // altogether.
    QTest::newRow("search only") << BoardClient::FilterParameters{"{p}", "42", {"name"}, false}
                                 << QStringList{"parentGuid", "properties", "filterString"}
                                 << QVariantMap{{"parentGuid", "{p}"}, {"properties", QStringList{"name"}},
                                                {"filterString", "42"}};
    QTest::newRow("archive flag only") << BoardClient::FilterParameters{QString(), QString(), {}, true}
                                       << QStringList{"parentGuid", "properties", "archived"}
                                       << QVariantMap{{"parentGuid", ""}, {"properties", QStringList()},
                                                      {"archived", true}};
}

void TestBoardClient::listBoardsSendsItsFilter()
{
    QFETCH(BoardClient::FilterParameters, filter);
    QFETCH(QStringList, names);
    QFETCH(QVariantMap, values);

    // The static function gives the parameters in sending order, so the order is checked here
    // without a server. The request below then shows that the same values arrive.
    QCOMPARE(parameterNames(BoardClient::listBoardsParams(filter)), names);
    BoardClient* boards = client(QStringLiteral("writer"), true);
    QVERIFY(boards);
    BoardSignals seen(boards);
    boards->listBoards(filter);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigBoardList", QJsonArray()}}));
    boards->setDone();
    // The request is certain to be recorded by now, because take(1) above has already waited for
    // the signal its answer caused.
    const StandInScript::Request request = m_standIn.takeOneReceived();
    QCOMPARE(request.function, QStringLiteral("BoardList"));
    QCOMPARE(request.values, values);
}

void TestBoardClient::createBoardSendsPropertiesThenParent_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QList<EventData>>("properties");
    QTest::addColumn<QVariantMap>("values");

    QTest::newRow("no values") << QString() << QList<EventData>()
                               << QVariantMap{{"properties", QVariantMap()}, {"parentGuid", ""}};
    // The list of properties becomes a map keyed by name, so of "first" and "last", both under
    // "name", only "last" is left beside the color. The server never sees the duplicate.
    QTest::newRow("a later name replaces an earlier one")
        << "{p}"
        << QList<EventData>{EventData("name", "first"), EventData("color", "ff0000"), EventData("name", "last")}
        << QVariantMap{{"properties", QVariantMap{{"name", "last"}, {"color", "ff0000"}}}, {"parentGuid", "{p}"}};
}

void TestBoardClient::createBoardSendsPropertiesThenParent()
{
    QFETCH(QString, parent);
    QFETCH(QList<EventData>, properties);
    QFETCH(QVariantMap, values);

    // The parameters are sent in the opposite order to the arguments: the properties come first
    // although createBoard takes the parent first.
    QCOMPARE(parameterNames(BoardClient::createBoardParams(parent, properties)),
             QStringList({"properties", "parentGuid"}));
    m_standIn.script->answer(QStringLiteral("BoardCreate"), {{"guid", "{new}"}});
    BoardClient* boards = client(QStringLiteral("writer"), true);
    QVERIFY(boards);
    BoardSignals seen(boards);
    boards->createBoard(parent, properties);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigBoardCreated", "{new}"}}));
    boards->setDone();
    const StandInScript::Request request = m_standIn.takeOneReceived();
    QCOMPARE(request.function, QStringLiteral("BoardCreate"));
    QCOMPARE(request.values, values);
}

void TestBoardClient::otherRequestsSendTheirParameters()
{
    BoardClient* boards = client(QStringLiteral("writer"), true);
    QVERIFY(boards);
    BoardSignals seen(boards);
    // One after the other: answers of one module may come in any order.
    boards->getBoardProperties({"{b1}", "{b2}"}, {"name", "boardColumns"});
    QCOMPARE(seen.take(1).size(), 1);
    // The board's guid and its new values travel in one flat map, the single entry of "objects":
    // {guid: {b1}, name: x, archived: true}. A property called "guid" would therefore share its
    // key with the board's own.
    boards->setBoardProperties("{b1}", {EventData("name", "x"), EventData("archived", true)});
    QCOMPARE(seen.take(1).size(), 1);
    boards->deleteBoard("{b1}");
    QCOMPARE(seen.take(1).size(), 1);
    boards->setDone();

    // The order of the recorded requests is fixed only because each one above waited for its
    // signal before the next was sent.
    const QList<StandInScript::Request> requests = m_standIn.script->takeReceived();
    const QList<QPair<QString, QVariantMap>> expected{
        {"BoardGetProperties",
         {{"guids", QStringList{"{b1}", "{b2}"}}, {"properties", QStringList{"name", "boardColumns"}}}},
        {"BoardSetProperties",
         {{"objects", QVariantList{QVariantMap{{"guid", "{b1}"}, {"name", "x"}, {"archived", true}}}}}},
        {"BoardDelete", {{"guid", "{b1}"}}},
    };
    // Compared before the loop because a failed QCOMPARE leaves the function; with fewer requests
    // than expected, requests.at(i) would otherwise read past the end.
    QCOMPARE(requests.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(requests.at(i).function, expected.at(i).first);
        QCOMPARE(requests.at(i).values, expected.at(i).second);
    }
}

void TestBoardClient::answersBecomeOneSignalEach()
{
    const QVariantList objects{QVariantMap{{"guid", "{b1}"}, {"name", "a"}}};
    const QJsonArray array = QJsonArray::fromVariantList(objects);
    BoardClient* boards = client(QStringLiteral("writer"), true);
    QVERIFY(boards);
    BoardSignals seen(boards);
    // Scripts the answer, sends the request, then waits for one signal, in that order. The
    // comparison stays with the caller because QCOMPARE leaves its function with a bare return,
    // which does not fit a lambda that returns a value.
    const auto answerOf = [&](const QString& function, const QVariantMap& answer,
                              const std::function<void()>& request) {
        m_standIn.script->answer(function, answer);
        request();
        return seen.take(1);
    };
    QCOMPARE(answerOf("BoardGetProperties", {{"objects", objects}},
                      [boards] { boards->getBoardProperties({"{b1}"}, {"name"}); }),
             QList<QVariantList>({{"sigGetBoardProperties", array}}));
    QCOMPARE(answerOf("BoardSetProperties", {}, [boards] { boards->setBoardProperties("{b1}", {}); }),
             QList<QVariantList>({{"sigSetBoardProperties", ""}}));
    QCOMPARE(answerOf("BoardList", {{"objects", objects}}, [boards] { boards->listBoards({}); }),
             QList<QVariantList>({{"sigBoardList", array}}));
    // An answer without "objects" is no error: it becomes the same signal as a filled list, with
    // an empty array.
    QCOMPARE(answerOf("BoardList", {}, [boards] { boards->listBoards({}); }),
             QList<QVariantList>({{"sigBoardList", QJsonArray()}}));
    QCOMPARE(answerOf("BoardCreate", {{"guid", "{b2}"}}, [boards] { boards->createBoard({}, {}); }),
             QList<QVariantList>({{"sigBoardCreated", "{b2}"}}));
    QCOMPARE(answerOf("BoardDelete", {}, [boards] { boards->deleteBoard("{b2}"); }),
             QList<QVariantList>({{"sigBoardDeleted", ""}}));
    // A refusal reaches the base's error signal only.
    m_standIn.script->answerCode(QStringLiteral("BoardCreate"), DispatchResult::AccessDenied);
    // The scripted refusal takes the place of the "{b2}" answer set for the same function above,
    // so no sigBoardCreated may follow.
    boards->createBoard({}, {});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    boards->setDone();
}

void TestBoardClient::pushesBecomeSignals()
{
    BoardClient* boards = client(QStringLiteral("writer"), true);
    QVERIFY(boards);
    BoardSignals seen(boards);
    // Pairs it listens to but has no mapping for, then mapped ones.
    const QStringList odd{"BoardServer;BoardSetProperties;BoardRenamed", "BoardServer;BoardCreate;BoardDeleted"};
    for (const QString& id : odd)
        boards->listenToPushEvent(id);
    // The pushes below would be lost if they were raised before the server knows the
    // subscriptions, so the test waits for both. lastPeer() belongs to the client made at the top
    // of this function.
    QVERIFY(subscribeAll(m_standIn.lastPeer().session, odd, Wait));
    QCOMPARE(m_standIn.raise("BoardSetProperties", "BoardRenamed", {{"guid", "{x}"}}), 0);
    QCOMPARE(m_standIn.raise("BoardCreate", "BoardDeleted", {{"guid", "{x}"}}), 0);
    // The two unmapped pushes were raised first, so a signal caused by either would come out of
    // take(1) ahead of this one. The push also carries "requestUserGuid", but sigPushBoardCreated
    // passes on only the board's guid.
    QCOMPARE(m_standIn.raise("BoardCreate", "BoardCreated", {{"guid", "{b1}"}, {"requestUserGuid", "{u1}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushBoardCreated", "{b1}"}}));
    QCOMPARE(m_standIn.raise("BoardSetProperties", "BoardModified",
                             {{"guid", "{b1}"}, {"requestUserGuid", "{u1}"}}),
             0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushBoardModified", "{b1}", "{u1}"}}));
    // Missing values read empty.
    QCOMPARE(m_standIn.raise("BoardSetProperties", "BoardModified", {{"guid", "{b2}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushBoardModified", "{b2}", ""}}));
    QCOMPARE(m_standIn.raise("BoardDelete", "BoardDeleted", {{"guid", "{b1}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushBoardDeleted", "{b1}"}}));
    boards->setDone();
}

void TestBoardClient::roundTripThroughTheBoardModule()
{
    // Three sessions on the real module: the writer makes the changes, while the other two show
    // that pushes reach users who sent nothing.
    BoardClient* writer = client(QStringLiteral("writer"), false);
    BoardClient* other = client(QStringLiteral("none"), false);
    BoardClient* bound = client(QStringLiteral("ctx"), false);
    QVERIFY(writer && other && bound);
    BoardSignals writerSeen(writer);
    BoardSignals otherSeen(other);
    BoardSignals boundSeen(bound);
    const QString writerGuid = m_account.guid(QStringLiteral("writer"));

    writer->createBoard(m_account.guid(QStringLiteral("TP")), {EventData("name", "Round trip")});
    // The answer and the writer's own push may arrive in either order. Sorting by signal name puts
    // sigBoardCreated before sigPushBoardCreated, so the indexes below are stable.
    QList<QVariantList> seen = writerSeen.takeSorted(2);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).value(0).toString(), QStringLiteral("sigBoardCreated"));
    // The guid is made by the server, so it is taken from the answer and then used to check the
    // pushes of all three sessions.
    const QString board = seen.at(0).value(1).toString();
    QVERIFY(!board.isEmpty());
    QCOMPARE(seen.at(1), QVariantList({"sigPushBoardCreated", board}));
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigPushBoardCreated", board}}));
    QCOMPARE(boundSeen.take(1), QList<QVariantList>({{"sigPushBoardCreated", board}}));

    // Both list forms: the board is not archived, and "parentGuid" restricts nothing.
    writer->listBoards({QString(), "round", {"name"}, false});
    QCOMPARE(writerSeen.take(1),
             QList<QVariantList>({{"sigBoardList", QJsonArray{QJsonObject{{"guid", board}, {"name", "Round trip"}}}}}));
    // Empty because the archive flag asks for archived boards and this one is not archived yet.
    // The same search with the flag finds it after the change below.
    writer->listBoards({m_account.guid(QStringLiteral("Q")), "round", {"name"}, true});
    QCOMPARE(writerSeen.take(1), QList<QVariantList>({{"sigBoardList", QJsonArray()}}));

    writer->setBoardProperties(board, {EventData("archived", true)});
    // Every listener's push names the user who made the change, the writer included. In sorted
    // order the push comes before the answer, as "sigP" sorts before "sigS".
    QCOMPARE(writerSeen.takeSorted(2),
             QList<QVariantList>({{"sigPushBoardModified", board, writerGuid}, {"sigSetBoardProperties", ""}}));
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigPushBoardModified", board, writerGuid}}));
    QCOMPARE(boundSeen.take(1), QList<QVariantList>({{"sigPushBoardModified", board, writerGuid}}));
    // With no properties requested an entry consists of the guid alone.
    writer->listBoards({QString(), "round", {}, true});
    QCOMPARE(writerSeen.take(1), QList<QVariantList>({{"sigBoardList", QJsonArray{QJsonObject{{"guid", board}}}}}));
    bound->getBoardProperties({board}, {"name", "archived"});
    const QJsonObject read{{"guid", board}, {"name", "Round trip"}, {"archived", true}};
    QCOMPARE(boundSeen.take(1), QList<QVariantList>({{"sigGetBoardProperties", QJsonArray{read}}}));

    // Refused for a context-bound user: the error only.
    bound->deleteBoard(board);
    QCOMPARE(boundSeen.take(1), QList<QVariantList>({{"sigError"}}));
    writer->deleteBoard(board);
    QCOMPARE(writerSeen.takeSorted(2),
             QList<QVariantList>({{"sigBoardDeleted", ""}, {"sigPushBoardDeleted", board}}));
    // The other session gets its next signal only now, so the refused delete above sent it no
    // push.
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigPushBoardDeleted", board}}));
    writer->setDone();
    other->setDone();
    bound->setDone();
}

// Runs on a QCoreApplication, which gives the clients an event loop without needing a display. The
// moc output is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestBoardClient)
#include "tst_boardclient.moc"
