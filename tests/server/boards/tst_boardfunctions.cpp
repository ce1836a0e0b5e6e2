// The module "BoardServer" over the wire: a real server on 127.0.0.1 with a user holding
// write_task, one whose rights are bound to project P, one without rights and the
// administrator, each session listening to the board pushes. Rows are read back with the sqlite3
// shell, apart from the server.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/pushlistener.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserversetup.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <tuple>
#include <memory>

using namespace AppServer;

namespace {

// Upper bound in milliseconds, so ten seconds. It limits the wait for a connection in initTestCase
// and is passed on unchanged for subscribing and for waiting on a push.
constexpr int Wait = 10000;
constexpr qint32 BoardType = 22;
const QString Module = QStringLiteral("BoardServer");
// The three ids are used twice: initTestCase subscribes to exactly these texts, and the push
// checks compare the id of a logged push with them. An id missing from the subscription list there
// leaves its checks waiting for nothing.
const QString Created = QStringLiteral("BoardServer;BoardCreate;BoardCreated");
const QString Deleted = QStringLiteral("BoardServer;BoardDelete;BoardDeleted");
const QString Modified = QStringLiteral("BoardServer;BoardSetProperties;BoardModified");
// Well-formed on purpose: rows using it exercise the lookup of an entity that does not exist, not
// the handling of a malformed text.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// The names the filter rows search among; their boards are labelled filterLabel(name).
const QStringList FilterNames{"Plan Ab", "planning about", "Plan", "abc plan", "Board 42", "x42", "42nd",
                              "Near the end"};

// The prefix keeps a board's label apart from its name. Labels are replaced by guids in every
// request value, so a board labelled plainly "Plan" would turn the name "Plan" in a later request
// into a guid.
QString filterLabel(const QString& name)
{
    return QStringLiteral("filter: ") + name;
}

QStringList filterLabels(const QStringList& names)
{
    QStringList labels;
    for (const QString& name : names)
        labels << filterLabel(name);
    return labels;
}

// Request values that give a new board its name.
QVariantMap named(const QString& name)
{
    // BoardCreate takes its values nested under "properties", whereas BoardSetProperties takes
    // them flat beside the guid inside "objects"; this helper fits the first form only.
    return {{"properties", QVariantMap{{"name", name}}}};
}

// The same below the labelled parent.
QVariantMap namedBelow(const QString& name, const QString& parent)
{
    // The parent is given as a label and stays one here; ask() turns it into a guid when the
    // request goes out.
    QVariantMap params = named(name);
    params.insert(QStringLiteral("parentGuid"), parent);
    return params;
}

// Sorts its own copy and is meant for answers whose order is not under test. Where only the answer
// is sorted, the expected literal must already stand in QString order, with capitals before small
// letters.
QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The slots share one server, one database and a growing set of labelled boards, and Qt Test runs
// them in the order declared here. Boards made by one slot are still there for the next, so a list
// answer is compared only within the labels a slot names, and shared boards such as BP must keep
// their state.
class TestBoardFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots; a skip or failure in it keeps them from running, so they
    // may rely on the peers, the push logs and the shared labels being there.
    void initTestCase();
    void cleanupTestCase();

    void createWritesTheBoard_data();
    void createWritesTheBoard();
    void refusedCreateLeavesNothing_data();
    void refusedCreateLeavesNothing();
    void listPutsOwnRecentWorkFirst();
    void listKeepsArchivedApart();
    void listFilters_data();
    void listFilters();
    void listIgnoresParentAndPaging();
    void listAnswersAsReadOneByOne_data();
    void listAnswersAsReadOneByOne();
    void contextBoundUserChangesButNeverCreatesOrDeletes();
    void deleteIsSoftAndPushesTheGuid();
    void refusedDeleteChangesNothing_data();
    void refusedDeleteChangesNothing();
    void getPropertiesAnswersLiveBoardsOnce();
    void setProperties_data();
    void setProperties();

private:
    QString guid(const QString& label) const { return m_account.guid(label); }
    // Labels anywhere in params are replaced by guids first, so callers write "BP" or "writer"
    // where the server expects a guid. A user without a session makes the map's at() throw.
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params);
    // A new board of user made with params; its guid (empty when refused).
    QString create(const QString& user, const QVariantMap& params = {});
    // The guids of user's BoardList answer among those of the labelled boards, in answer order.
    QStringList listed(const QString& user, const QVariantMap& params, const QStringList& among);
    QStringList shell(const QString& sql) const;
    // The first line of the shell's output, or an empty text when the statement yields no row.
    // QString compares null and empty as equal, so a missing row matches an expected null text.
    QString cell(const QString& sql) const { return shell(sql).value(0); }
    int boardCount() const;
    int deletedFlag(const QString& label) const;
    QString nameOf(const QString& label) const;

    // The count of the user's pushes once the administrator's change of the marker board has
    // arrived, and with it every board push that was on its way to the user's session before.
    int settle(const QString& user);
    // Looks at one push id only. Marker changes carry the id Modified, so they stay out of the way
    // when Created or Deleted is asked for, but would show up among Modified pushes.
    QList<QVariantMap> pushesSince(const QString& user, int from, const QString& id) const
    {
        return m_pushes.at(user).dataSince(from, id);
    }
    bool waitForPush(const QString& user, int from, const QString& id, const QString& guid)
    {
        return m_pushes.at(user).waitForGuid(from, id, guid, Wait);
    }
    // Proves that no board push reached the user after from: up to the administrator's change of
    // the marker board, which it waits for, only marker changes arrived (a session's pushes come
    // in order).
    bool receivedNothingSince(const QString& user, int from);
    // The administrator changes the marker board; whether its push reached the user after from.
    bool changeMarker(const QString& user, int from);

    // The sessions and the test's own database connection depend on the running server and its
    // file, which is why cleanupTestCase lets go of them first and of this last.
    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    // One log for each user, filled by the listener callback. Tests remember a position in it, the
    // value of settle(), and judge only what was appended after that.
    std::map<QString, PushLog> m_pushes;
    RightsAccount m_account;
    // The test's own connection to the server's database, for rows the slots write past the
    // server: modification stamps with fixed times and the private flag.
    Database m_db;
    // Counts up across all slots and data rows. It gives the marker a new icon value on each
    // change and makes labels such as "created 7" unique, so that no label is reused for another
    // board.
    int m_serial = 0;
};

void TestBoardFunctions::initTestCase()
{
    // Skipping here, in initTestCase, skips the whole test rather than failing it on a machine
    // without the needed tools.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        // The inner block ends this connection before the server is started, so the accounts and
        // the deleted task are in place when the server first opens the database.
        const std::unique_ptr<Database> db = TestServerSetup::accountDatabase(*m_server, m_account);
        QVERIFY(db);
        // A task that was deleted: no parent and no target any more.
        const QString gone = Utility::SqlUtil(db.get()).createEntity(nullptr, RightsAccount::TaskType, nullptr,
                                                                       nullptr, TestServer::adminGuid());
        // The flag is set directly in the table. The task stays as a row with a valid guid, which
        // is what the "deleted parent" row of refusedCreateLeavesNothing needs.
        QVERIFY(SqlRows::run(db.get(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"), {gone}));
        m_account.insert(QStringLiteral("gone task"), gone);
    }
    QVERIFY(m_server->start());
    // Opened only after the start, on the path from the running server's configuration, so the
    // test and the server look at the same file.
    m_db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db.isOpen());

    const QStringList ids{Created, Deleted, Modified};
    for (const QString& user : RightsAccount::users()) {
        m_peers[user] = ServerPeer::forLogin(*m_server, user, RightsAccount::password());
        ServerPeer* peer = m_peers[user].get();
        // Keeps the event loop running while it polls; the connection could not come about in a
        // blocking wait on this thread.
        QTRY_VERIFY_WITH_TIMEOUT(peer->connected(), Wait);
        auto* listener = peer->session.createClient<PushListener>(OrvoSession::Main);
        QVERIFY(listener);
        // Also creates the map entry. The helpers later read the log with at(), which would throw
        // for a user whose log was never touched.
        m_pushes[user].clear();
        // The user is captured by value because the loop variable changes with the next round,
        // while the callback lives on for as long as the listener reports.
        listener->reportPushesTo(this, [this, user](const PushListener::Push& push) { m_pushes[user].append(push); });
        for (const QString& id : ids)
            listener->listenToPushEvent(id);
        // The subscriptions must stand before the first board is made below. settle() relies on
        // the marker's push reaching the user, and it would wait in vain in a session that is not
        // subscribed yet.
        QVERIFY(subscribeAll(peer->session, ids, Wait));
    }

    // The marker comes first because settle() and receivedNothingSince() both change it; neither
    // can be used before this line. No slot may delete it.
    m_account.insert(QStringLiteral("marker"), create(QStringLiteral("admin")));
    // Below TP, so below the context P; below TQ, outside it; without parent.
    m_account.insert(QStringLiteral("BP"), create(QStringLiteral("writer"), namedBelow("in P", "TP")));
    // BP, BQ and BN keep the names "in P", "in Q" and "nowhere", which later slots compare
    // literally.
    m_account.insert(QStringLiteral("BQ"), create(QStringLiteral("writer"), namedBelow("in Q", "TQ")));
    m_account.insert(QStringLiteral("BN"), create(QStringLiteral("writer"), named("nowhere")));
    // Made and deleted through the server itself, unlike the deleted task above. It stays known by
    // its label so that later requests can name a deleted board as parent, as target or in a list
    // of guids.
    m_account.insert(QStringLiteral("gone board"), create(QStringLiteral("writer")));
    QCOMPARE(ask(QStringLiteral("writer"), QStringLiteral("BoardDelete"), {{"guid", "gone board"}}).code, 0);
    for (int i = 0; i < FilterNames.size(); ++i) {
        m_account.insert(filterLabel(FilterNames.at(i)), create(QStringLiteral("writer"), named(FilterNames.at(i))));
    }
    // create() answers a refusal with an empty guid and the inserts above do not look at it, so
    // this one pass catches any shared board that could not be made and names it.
    for (const QString& label : QStringList{"marker", "BP", "BQ", "BN", "gone board"} + filterLabels(FilterNames))
        QVERIFY2(m_account.contains(label) && !guid(label).isEmpty(), qPrintable(label));
}

// Sessions and the test's database connection end before the server does. The order matters: the
// peers were built on the server, and m_db reads its file.
void TestBoardFunctions::cleanupTestCase()
{
    m_pushes.clear();
    m_peers.clear();
    m_db.close();
    m_server.reset();
}

RawAnswer TestBoardFunctions::ask(const QString& user, const QString& function, const QVariantMap& params)
{
    return m_peers.at(user)->ask(Module, function, m_account.resolved(params));
}

QString TestBoardFunctions::create(const QString& user, const QVariantMap& params)
{
    const RawAnswer answer = ask(user, QStringLiteral("BoardCreate"), params);
    // The empty text is how callers learn of a refusal; they check it before using the label,
    // since an empty guid would otherwise go into later requests and statements.
    return answer.code == 0 ? answer.data.value(QStringLiteral("guid")).toString() : QString();
}

QStringList TestBoardFunctions::listed(const QString& user, const QVariantMap& params, const QStringList& among)
{
    const RawAnswer answer = ask(user, QStringLiteral("BoardList"), params);
    // A refusal becomes a list holding the text "code 6", for example. An empty list would be
    // mistaken for a good answer in checks that expect no board, such as the one after a delete;
    // this way the comparison fails and shows the code.
    if (answer.code != 0)
        return {QStringLiteral("code %1").arg(answer.code)};
    // Boards of other slots are in the answer too, so it is narrowed to the ones asked about. The
    // loop keeps the server's order and keeps duplicates, so a board listed twice shows up twice.
    const QStringList wanted = m_account.guids(among);
    QStringList labels;
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
        const QString listedGuid = object.toMap().value(QStringLiteral("guid")).toString();
        if (wanted.contains(listedGuid))
            labels << m_account.labelOf(listedGuid);
    }
    return labels;
}

QStringList TestBoardFunctions::shell(const QString& sql) const
{
    bool ok = false;
    // The rows come from the sqlite3 program, one text per row with the columns separated by "|",
    // which gives texts such as "board|<guid>|0" to compare with.
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

// Counts deleted boards as well, since the deleted flag is not looked at. A refused create that
// left a board behind and merely marked it deleted would therefore still raise the number.
int TestBoardFunctions::boardCount() const
{
    return cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity ON types_entity.id ="
                               " entity_data.entity_type WHERE types_entity.entity_type = 'board'"))
        .toInt();
}

int TestBoardFunctions::deletedFlag(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return cell(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1'").arg(guid(label))).toInt();
}

// Reads the stored name directly, whether or not the board is deleted, which lets
// deleteIsSoftAndPushesTheGuid check that a deleted board keeps its name. Without a name row the
// result is empty.
QString TestBoardFunctions::nameOf(const QString& label) const
{
    return cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data USING (entity_id)"
                               " WHERE guid = '%1'").arg(guid(label)));
}

// The icon is a new number on each call, so each call really changes the board. A refused change
// returns at once, without spending the waiting time on a push that cannot come.
bool TestBoardFunctions::changeMarker(const QString& user, int from)
{
    const QString marker = guid(QStringLiteral("marker"));
    const QVariantMap object{{"guid", marker}, {"icon", QString::number(++m_serial)}};
    const QVariantMap change{{"objects", QVariantList{object}}};
    return ask(QStringLiteral("admin"), QStringLiteral("BoardSetProperties"), change).code == 0
           && waitForPush(user, from, Modified, marker);
}

int TestBoardFunctions::settle(const QString& user)
{
    // The log's size is taken before the change is asked for, so a marker push from an earlier
    // call cannot satisfy this wait.
    if (!changeMarker(user, m_pushes.at(user).size()))
        qWarning() << "marker did not arrive at" << user;
    // Read again after the wait: the position returned lies behind the marker's push. The next
    // push of interest is then the first one at or after it, provided nobody changes the marker in
    // between.
    return m_pushes.at(user).size();
}

bool TestBoardFunctions::receivedNothingSince(const QString& user, int from)
{
    // Unlike pushesSince() this looks at pushes of every id after from. Marker changes are let
    // through however many there are, because settling another user sends the same push to this
    // session as well.
    const QString marker = guid(QStringLiteral("marker"));
    if (!changeMarker(user, from))
        return false;
    const PushLog& pushes = m_pushes.at(user);
    for (int i = from; i < pushes.size(); ++i) {
        const PushListener::Push& push = pushes.at(i);
        // Both parts are needed: a Modified push of another board is unexpected, and so is a
        // Created or Deleted push.
        if (push.id != Modified || push.data.value(QStringLiteral("guid")).toString() != marker) {
            qWarning() << "unexpected push" << push.id << push.data;
            return false;
        }
    }
    return true;
}

// Users, parents and guids in the rows are labels. A row without values expects neither a name nor
// stamps; a row with at least one value expects the requester's stamps.
void TestBoardFunctions::createWritesTheBoard_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    // The name row, a null text for none.
    QTest::addColumn<QString>("name");
    // Whether the requester's modification stamps were written.
    QTest::addColumn<bool>("stamped");
    // The label of the parent, empty for none.
    QTest::addColumn<QString>("parent");

    // The annotation, color, icon and archived values are checked through the read-back in the
    // test, the name also in its table.
    const QVariantMap values{{"name", "Roadmap"}, {"annotation", "what comes"}, {"color", "ff8800"},
                             {"icon", "star"}, {"archived", true}};
    QTest::newRow("bare") << "writer" << QVariantMap() << QString() << false << "";
    QTest::newRow("empty properties") << "writer" << QVariantMap{{"properties", QVariantMap()}} << QString() << false
                                      << "";
    QTest::newRow("every writable value") << "writer" << QVariantMap{{"properties", values}} << "Roadmap" << true << "";
    QTest::newRow("below a task") << "writer" << namedBelow("Sprint", "TP") << "Sprint" << true << "TP";
    QTest::newRow("empty parent") << "writer" << QVariantMap{{"parentGuid", ""}} << QString() << false << "";
    // Only the administrator gets this far below a project: the same parent is refused with code 6
    // for the writer in refusedCreateLeavesNothing_data.
    QTest::newRow("administrator below a project") << "admin" << QVariantMap{{"parentGuid", "P"}} << QString() << false
                                                   << "P";
    // A board without parent needs no rights. With the parent TP the same user is refused, again
    // in refusedCreateLeavesNothing_data.
    QTest::newRow("user without rights") << "none" << QVariantMap{{"properties", QVariantMap{{"name", "Mine"}}}}
                                         << "Mine" << true << "";
}

void TestBoardFunctions::createWritesTheBoard()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(QString, name);
    QFETCH(bool, stamped);
    QFETCH(QString, parent);

    // Settling one user changes the marker for all, so the logs settled earlier in this loop gain
    // further Modified pushes. They do no harm, as only Created pushes are looked at from these
    // positions.
    QMap<QString, int> from;
    for (const QString& peer : RightsAccount::users())
        from.insert(peer, settle(peer));
    const RawAnswer answer = ask(user, QStringLiteral("BoardCreate"), params);
    QCOMPARE(answer.code, 0);
    // The answer holds the guid and nothing else; additional keys would fail here.
    QCOMPARE(answer.data.keys(), QStringList{"guid"});
    const QString board = answer.data.value(QStringLiteral("guid")).toString();
    QVERIFY(!board.isEmpty());
    // The label makes nameOf() usable for the new board, and the serial number keeps the boards of
    // different data rows apart.
    const QString label = QStringLiteral("created %1").arg(++m_serial);
    m_account.insert(label, board);

    // The expected line reads type, creator and deleted flag, so one comparison shows that the
    // board is of the right type, belongs to the requester and is live.
    QCOMPARE(shell(QStringLiteral("SELECT t.entity_type, c.guid, e.deleted FROM entity_data e"
                                  " JOIN types_entity t ON t.id = e.entity_type"
                                  " JOIN entity_data c ON c.entity_id = e.creator WHERE e.guid = '%1'").arg(board)),
             QStringList{QStringLiteral("board|%1|0").arg(guid(user))});
    QCOMPARE(nameOf(label), name);
    // Counts only stamps whose writer is the requester; a stamp written in another user's name
    // counts as 0. The table name stands twice in the statement, and arg() fills both places.
    const QString stamps = QStringLiteral("SELECT count(*) FROM %1 JOIN entity_data e USING (entity_id)"
                                          " JOIN entity_data w ON w.entity_id = %1.writer_id"
                                          " WHERE e.guid = '%2' AND w.guid = '%3'");
    // Both tables are checked with the same statement: the private stamp, by which the list orders
    // for each user, and the common one. They are written together or not at all.
    QCOMPARE(cell(stamps.arg("field_lastmodifiedtime_private_data", board, guid(user))).toInt(), stamped ? 1 : 0);
    QCOMPARE(cell(stamps.arg("field_lastmodifiedtime_data", board, guid(user))).toInt(), stamped ? 1 : 0);
    // The link is a row whose entity_id is the parent and whose field_value_id is the board, with
    // the option 'child'. No parent means no row, and a second parent would appear as a second
    // line.
    QCOMPARE(shell(QStringLiteral("SELECT p.guid FROM field_relative_data r"
                                  " JOIN field_relative_options o ON o.id = r.field_option_id"
                                  " JOIN entity_data p ON p.entity_id = r.entity_id"
                                  " JOIN entity_data b ON b.entity_id = r.field_value_id"
                                  " WHERE o.field_value = 'child' AND b.guid = '%1'")
                       .arg(board)),
             parent.isEmpty() ? QStringList() : QStringList{guid(parent)});

    // What was sent reads back as sent.
    const QVariantMap values = params.value(QStringLiteral("properties")).toMap();
    // Rows that sent no values have nothing to read back. The administrator reads for all users,
    // so the check does not depend on the requester's own rights.
    if (!values.isEmpty()) {
        const RawAnswer read = ask(QStringLiteral("admin"), QStringLiteral("BoardGetProperties"),
                                   {{"guids", QStringList{board}}, {"properties", QStringList(values.keys())}});
        // The whole map is compared: the guid comes in addition to the sent values, and a value
        // missing, altered or added would make the lists differ.
        QVariantMap expected = values;
        expected.insert(QStringLiteral("guid"), board);
        QCOMPARE(read.data.value(QStringLiteral("objects")).toList(), QVariantList{expected});
    }
    // Every session hears of it, by guids only.
    const QVariantMap push{{"guid", board}, {"requestUserGuid", guid(user)}};
    for (const QString& peer : RightsAccount::users()) {
        // Waiting first is necessary, because the answer to the request and the push to another
        // session arrive independently. The comparison after it then expects exactly one push with
        // exactly these two keys.
        QVERIFY2(waitForPush(peer, from.value(peer), Created, board), qPrintable(peer));
        QCOMPARE(pushesSince(peer, from.value(peer), Created), QList<QVariantMap>{push});
    }
}

// Each request that sends a map of properties carries the name "Ghost", which no accepted request
// uses, so that a leftover can be found by its name. In these rows 6 answers missing rights, 3 a
// request naming something unusable, and 5 a value that cannot be stored.
void TestBoardFunctions::refusedCreateLeavesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");

    // Takes the map by value, adds the name to the copy and leaves keys such as parentGuid in
    // place.
    const auto withName = [](QVariantMap params) {
        params.insert(QStringLiteral("properties"), QVariantMap{{"name", "Ghost"}});
        return params;
    };
    QTest::newRow("context-bound user") << "ctx" << withName({}) << 6;
    // Even the project the user's rights are bound to does not help: creating is refused to this
    // user everywhere.
    QTest::newRow("context-bound user below its context") << "ctx" << withName({{"parentGuid", "P"}}) << 6;
    const auto ghostWith = [](const QString& key, const QVariant& value) {
        return QVariantMap{{"properties", QVariantMap{{"name", "Ghost"}, {key, value}}}};
    };
    QTest::newRow("read-only property") << "writer" << ghostWith("creator", "writer") << 3;
    QTest::newRow("unknown property") << "writer" << ghostWith("nonsense", 1) << 3;
    QTest::newRow("properties not a map") << "writer" << QVariantMap{{"properties", "Ghost"}} << 3;
    // The name itself is acceptable here and only the color fails, so this row shows that a
    // half-accepted request leaves neither board nor name.
    QTest::newRow("failing value") << "writer" << ghostWith("color", "zz") << 5;
    QTest::newRow("unknown parent") << "writer" << withName({{"parentGuid", UnknownGuid}}) << 3;
    QTest::newRow("deleted parent") << "writer" << withName({{"parentGuid", "gone task"}}) << 3;
    QTest::newRow("deleted board as parent") << "writer" << withName({{"parentGuid", "gone board"}}) << 3;
    // The writer may write tasks but not projects. "below a task" with TP succeeds in
    // createWritesTheBoard_data, so the parent's type makes the difference.
    QTest::newRow("parent of a type the user may not write") << "writer" << withName({{"parentGuid", "P"}}) << 6;
    QTest::newRow("parent without rights") << "none" << withName({{"parentGuid", "TP"}}) << 6;
}

void TestBoardFunctions::refusedCreateLeavesNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);

    // Counts are taken before and after because earlier slots have already left boards and links;
    // settling in between only changes the marker's icon and adds neither.
    const int boards = boardCount();
    const int links = cell(QStringLiteral("SELECT count(*) FROM field_relative_data")).toInt();
    const int from = settle(user);
    // The user without rights serves as a bystander, so a push that leaked only to other sessions
    // is noticed too.
    const int others = settle(QStringLiteral("none"));
    const RawAnswer answer = ask(user, QStringLiteral("BoardCreate"), params);
    QCOMPARE(answer.code, code);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(boardCount(), boards);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM field_relative_data")).toInt(), links);
    // Searches the whole table rather than one board, since a refused request gives no guid to
    // look for.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM field_name_data WHERE field_value = 'Ghost'")),
             QStringLiteral("0"));
    QVERIFY(receivedNothingSince(user, from));
    // For the user "none" the line above has already checked the same log.
    if (user != QLatin1String("none"))
        QVERIFY(receivedNothingSince(QStringLiteral("none"), others));
}

void TestBoardFunctions::listPutsOwnRecentWorkFirst()
{
    QStringList boards;
    // All four boards are made without values, and such a create writes no stamps (the row "bare"
    // of createWritesTheBoard). The stamps inserted below are therefore the only ones, and they
    // alone decide the order.
    for (int i = 1; i <= 4; ++i) {
        boards << QStringLiteral("recent %1").arg(i);
        m_account.insert(boards.last(), create(i == 4 ? QStringLiteral("admin") : QStringLiteral("writer")));
        QVERIFY(!guid(boards.last()).isEmpty());
    }
    // Times far apart and of one user each, written directly: each user sees its own order.
    const QList<std::tuple<QString, QString, QString>> stamps{
        {"recent 2", "writer", "2030-01-03 00:00:00"}, {"recent 1", "writer", "2030-01-02 00:00:00"},
        {"recent 3", "writer", "2030-01-01 00:00:00"}, {"recent 4", "admin", "2030-01-05 00:00:00"},
        {"recent 3", "admin", "2030-01-04 00:00:00"}};
    for (const auto& stamp : stamps) {
        // The two entity rows are picked by guid, which gives exactly one combination of board and
        // user. OR REPLACE covers the case that a stamp is already there.
        QVERIFY(SqlRows::run(&m_db,
                             QStringLiteral("INSERT OR REPLACE INTO field_lastmodifiedtime_private_data (entity_id,"
                                            " field_value, writer_id) SELECT b.entity_id, ?, w.entity_id FROM"
                                            " entity_data b, entity_data w WHERE b.guid = ? AND w.guid = ?"),
                             {std::get<2>(stamp), guid(std::get<0>(stamp)), guid(std::get<1>(stamp))}));
    }
    // The writer's stamps run from January 3 over 2 to 1, hence 2, 1, 3. Board 4 comes last
    // although its stamp of January 5 is the latest of all, because that one is the
    // administrator's.
    QCOMPARE(listed(QStringLiteral("writer"), {}, boards),
             QStringList({"recent 2", "recent 1", "recent 3", "recent 4"}));
    const QStringList admin = listed(QStringLiteral("admin"), {}, boards);
    // The administrator's own stamps are January 5 for board 4 and January 4 for board 3. Boards 1
    // and 2 carry only the writer's stamps and follow in an order the test leaves open, so they
    // are sorted before comparing.
    QCOMPARE(admin.mid(0, 2), QStringList({"recent 4", "recent 3"}));
    QCOMPARE(sortedList(admin.mid(2)), QStringList({"recent 1", "recent 2"}));
}

void TestBoardFunctions::listKeepsArchivedApart()
{
    const auto archived = [](bool flag) { return QVariantMap{{"properties", QVariantMap{{"archived", flag}}}}; };
    // Not labelled "archived": labels stand for guids in every request value, a property name too.
    m_account.insert(QStringLiteral("archived board"), create(QStringLiteral("writer"), archived(true)));
    // Two ways of not being archived are kept apart: here the value false is stored, while the
    // next board gets no value at all. The list has to treat both alike.
    m_account.insert(QStringLiteral("not archived"), create(QStringLiteral("writer"), archived(false)));
    m_account.insert(QStringLiteral("never archived"), create(QStringLiteral("writer")));
    const QStringList boards{"archived board", "not archived", "never archived"};
    // Makes sure the third board really lacks a row, without which the comparisons below would not
    // cover that case.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM field_archived_data JOIN entity_data USING (entity_id)"
                                 " WHERE guid = '%1'").arg(guid("never archived"))),
             QStringLiteral("0"));
    // Leaving the parameter out must answer the same as archived = false in the next check; only
    // true switches to the archived boards, and then to those alone.
    QCOMPARE(sortedList(listed(QStringLiteral("writer"), {}, boards)), QStringList({"never archived", "not archived"}));
    QCOMPARE(sortedList(listed(QStringLiteral("writer"), {{"archived", false}}, boards)),
             QStringList({"never archived", "not archived"}));
    QCOMPARE(listed(QStringLiteral("writer"), {{"archived", true}}, boards), QStringList{"archived board"});
    // The same when the list's statement reads the values too.
    const QVariant color = QStringList{"color"};
    QCOMPARE(sortedList(listed(QStringLiteral("writer"), {{"properties", color}}, boards)),
             QStringList({"never archived", "not archived"}));
    QCOMPARE(listed(QStringLiteral("writer"), {{"archived", true}, {"properties", color}}, boards),
             QStringList{"archived board"});
}

// The expected names follow from one rule: each word typed must begin some word of the name, in
// any order and regardless of case. The reference column states the same search in FTS4 syntax, so
// the expected lists are themselves checked.
void TestBoardFunctions::listFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    // The same search written for a plain FTS4 table, empty where none applies.
    QTest::addColumn<QString>("reference");

    // "planning about" matches because plan begins "planning" and ab begins "about"; "abc plan"
    // matches with the words the other way round. "Plan" drops out, having no word that begins
    // with ab.
    QTest::newRow("every word starts a name word") << "plan ab" << QStringList{"Plan Ab", "abc plan", "planning about"}
                                                   << "plan* ab*";
    // "x42" is not expected: 42 stands inside its only word, not at the start.
    QTest::newRow("a number is a word") << "42" << QStringList{"42nd", "Board 42"} << "42*";
    QTest::newRow("case") << "PLAN" << QStringList{"Plan", "Plan Ab", "abc plan", "planning about"} << "plan*";
    // The star a user types changes nothing, as each word is already searched by its beginning.
    QTest::newRow("typed star") << "ab*" << QStringList{"Plan Ab", "abc plan", "planning about"} << "ab*";
    // As an operator OR would find the four names with plan. As a word it must begin some word of
    // the name, and none has one starting with "or" or "zz". The reference uses small letters
    // because FTS4 reads only the capitals as an operator.
    QTest::newRow("OR is a word") << "plan OR zz" << QStringList() << "plan* or* zz*";
    QTest::newRow("NEAR with a parenthesis is a word") << "NEAR(" << QStringList{"Near the end"} << "near*";
    // Read as a column filter this would find the names with plan. Read as a phrase it needs the
    // word name followed by plan, which no board has.
    QTest::newRow("column syntax is a phrase") << "name:plan" << QStringList() << "";
    // No word is left to search for, so the filter must let all names through, just like the empty
    // text below, and not end in a syntax error.
    QTest::newRow("a lone quote filters nothing") << "\"" << FilterNames << "";
    QTest::newRow("empty") << "" << FilterNames << "";
}

void TestBoardFunctions::listFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QFETCH(QString, reference);

    // Compared as sorted labels: this shows which boards match, while their order is the subject
    // of listPutsOwnRecentWorkFirst.
    QCOMPARE(sortedList(listed(QStringLiteral("writer"), {{"filterString", filter}}, filterLabels(FilterNames))),
             sortedList(filterLabels(names)));
    // With the names asked for, the statement that searches reads them as well.
    const QVariantMap params{{"filterString", filter}, {"properties", QStringList{"name"}}};
    // Asked directly rather than through listed(), which returns labels only; here the names in
    // the answer are the point.
    const RawAnswer withNames = ask(QStringLiteral("writer"), QStringLiteral("BoardList"), params);
    QCOMPARE(withNames.code, 0);
    QStringList answeredNames;
    for (const QVariant& object : withNames.data.value(QStringLiteral("objects")).toList()) {
        const QVariantMap map = object.toMap();
        // Boards of other slots may match the filter too, so only those carrying one of the filter
        // labels count.
        if (filterLabels(FilterNames).contains(m_account.labelOf(map.value(QStringLiteral("guid")).toString())))
            answeredNames << map.value(QStringLiteral("name")).toString();
    }
    QCOMPARE(sortedList(answeredNames), sortedList(names));
    if (reference.isEmpty())
        return;
    // The reference is the sqlite3 shell's own FTS4 over the same names.
    QStringList rows;
    // The names go into the statement as quoted literals, which works because none of them
    // contains an apostrophe.
    for (const QString& name : FilterNames)
        rows << QStringLiteral("('%1')").arg(name);
    bool ok = false;
    // The shell runs on a database in memory, so nothing of the server's takes part. Of the three
    // statements only the SELECT yields rows.
    const QStringList matched = SqlRows::shell(
        QStringLiteral(":memory:"),
        QStringLiteral("CREATE VIRTUAL TABLE ref USING fts4(name); INSERT INTO ref (name) VALUES %1;"
                       " SELECT name FROM ref WHERE name MATCH '%2';")
            .arg(rows.join(QLatin1Char(',')), reference),
        &ok);
    QVERIFY(ok);
    // A wrong expectation in a data row fails here even if the server answers it the same way.
    QCOMPARE(sortedList(matched), sortedList(names));
}

void TestBoardFunctions::listIgnoresParentAndPaging()
{
    const QStringList boards{"BP", "BQ", "BN"};
    // Were these honoured, the parent would leave only BP and the paging at most one board. All
    // three boards must come back, for the writer and for the administrator.
    const QVariantMap params{{"parentGuid", "TP"}, {"offsetPosition", 1}, {"offsetCount", 1}};
    QCOMPARE(sortedList(listed(QStringLiteral("writer"), params, boards)), QStringList({"BN", "BP", "BQ"}));
    QCOMPARE(sortedList(listed(QStringLiteral("admin"), params, boards)), QStringList({"BN", "BP", "BQ"}));
}

void TestBoardFunctions::listAnswersAsReadOneByOne_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("properties");
    // Name and colour alone the list statement reads itself; with anything else the bundle's
    // properties read them all.
    const QList<QPair<QString, QStringList>> selections{{"own values", {"name", "color"}},
                                                        {"own name", {"name"}},
                                                        {"own colour", {"color"}},
                                                        {"through the properties", {"name", "color", "archived"}}};
    // Each user is combined with each of the four selections, under row names such as "writer, own
    // name".
    for (const QString& user : RightsAccount::users()) {
        for (const auto& selection : selections)
            QTest::newRow(qPrintable(user + QStringLiteral(", ") + selection.first)) << user << selection.second;
    }
}

// The list reads its boards' values in one go and sorts out other users' private boards in its
// statement; each user still gets exactly the boards, and values, that reading them one by one
// answers: no deleted board, no private board of another user (the administrator's included),
// nothing outside a context-bound user's context, a board without name or colour as such.
void TestBoardFunctions::listAnswersAsReadOneByOne()
{
    QFETCH(QString, user);
    QFETCH(QStringList, properties);
    const QStringList privateBoards{"private of writer in P", "private of admin in P"};
    // The test function runs once for each data row. The boards are made in the first run and
    // found by their labels afterwards, so all rows judge the same set.
    for (const QString& label : privateBoards) {
        if (m_account.contains(label))
            continue;
        const QString creator = label.contains(QLatin1String("writer")) ? "writer" : "admin";
        QVariantMap params = namedBelow(label, "TP");
        params.insert(QStringLiteral("properties"), QVariantMap{{"name", label}, {"color", "00aa11"}});
        // The board's name equals its label. That works because create() sends the request before
        // the label is registered; afterwards the same text in a request would be replaced by the
        // guid.
        m_account.insert(label, create(creator, params));
        QVERIFY(!guid(label).isEmpty());
        // The private flag is written straight into the table after the create, so both kinds of
        // read meet it as stored data.
        QVERIFY(SqlRows::run(&m_db,
                             QStringLiteral("INSERT INTO field_private_data (entity_id, field_value)"
                                            " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"),
                             {guid(label)}));
    }
    if (!m_account.contains(QStringLiteral("bare"))) {
        m_account.insert(QStringLiteral("bare"), create(QStringLiteral("writer")));
        QVERIFY(!guid(QStringLiteral("bare")).isEmpty());
    }
    // Confirms that "bare" has no name row, so the comparison below includes a board whose name is
    // missing rather than empty.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN field_name_data USING (entity_id)"
                                 " WHERE guid = '%1'").arg(guid("bare"))),
             QStringLiteral("0"));
    const QStringList among =
        QStringList{"BP", "BQ", "BN", "bare", "gone board"} + privateBoards + filterLabels(FilterNames);

    // The one-by-one read leaves a board out that reads as empty, where the list answers its guid
    // alone: "archived", which every live board reads, keeps each board the user may read in
    // the answer, and goes again where the list was not asked for it.
    const QString archived = QStringLiteral("archived");
    QVariantList oneByOne;
    for (const QString& label : among) {
        // One request for each label, so that every board is judged by itself. Boards the user may
        // not read, and the deleted one, must give an empty list with code 0, not an error.
        const RawAnswer read = ask(user, QStringLiteral("BoardGetProperties"),
                                   {{"guids", QStringList{label}}, {"properties", properties + QStringList{archived}}});
        QCOMPARE(read.code, 0);
        for (const QVariant& object : read.data.value(QStringLiteral("objects")).toList()) {
            QVariantMap map = object.toMap();
            QVERIFY(map.contains(archived));
            if (!properties.contains(archived))
                map.remove(archived);
            oneByOne << map;
        }
    }
    // The list is asked for exactly the properties under test, without the helper value, because
    // this request is the one being examined.
    const RawAnswer list = ask(user, QStringLiteral("BoardList"), {{"properties", properties}});
    QCOMPARE(list.code, 0);
    const QStringList wanted = m_account.guids(among);
    QVariantList listed;
    for (const QVariant& object : list.data.value(QStringLiteral("objects")).toList()) {
        if (wanted.contains(object.toMap().value(QStringLiteral("guid")).toString()))
            listed << object;
    }
    const auto byGuid = [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("guid")).toString() < b.toMap().value(QStringLiteral("guid")).toString();
    };
    // The list comes in its own order and the single reads in the order of the labels. Sorting
    // both by guid makes them comparable, since the guid is in every object and unique among these
    // boards.
    std::sort(oneByOne.begin(), oneByOne.end(), byGuid);
    std::sort(listed.begin(), listed.end(), byGuid);
    // Compares whole maps, so a board too many or too few fails, and so does a value present on
    // one side only.
    QCOMPARE(listed, oneByOne);
}

void TestBoardFunctions::contextBoundUserChangesButNeverCreatesOrDeletes()
{
    const QString ctx = QStringLiteral("ctx");
    const QStringList boards{"BP", "BQ", "BN"};
    // Only the board below its context; a board without parent lies in no context.
    QCOMPARE(listed(ctx, {{"properties", QStringList{"name"}}}, boards), QStringList{"BP"});
    // Boards outside the context are left out of the answer without turning it into an error:
    // three guids go in, code 0 and one object come back.
    const RawAnswer read = ask(ctx, QStringLiteral("BoardGetProperties"),
                               {{"guids", QStringList{"BP", "BQ", "BN"}}, {"properties", QStringList{"name"}}});
    QCOMPARE(read.code, 0);
    const QVariantMap inP{{"guid", guid("BP")}, {"name", "in P"}};
    QCOMPARE(read.data.value(QStringLiteral("objects")).toList(), QVariantList{inP});

    // The watcher is the user without rights, who hears of the change like everyone else. Nothing
    // may change the marker between here and the comparison of the pushes, as marker pushes have
    // the id Modified too and would join the list.
    const int from = settle(QStringLiteral("none"));
    const QVariantMap change{{"objects", QVariantList{QVariantMap{{"guid", "BP"}, {"name", "renamed in P"}}}}};
    QCOMPARE(ask(ctx, QStringLiteral("BoardSetProperties"), change).code, 0);
    QCOMPARE(nameOf(QStringLiteral("BP")), QStringLiteral("renamed in P"));
    QVERIFY(waitForPush(QStringLiteral("none"), from, Modified, guid("BP")));
    QCOMPARE(pushesSince(QStringLiteral("none"), from, Modified),
             QList<QVariantMap>{QVariantMap({{"guid", guid("BP")}, {"requestUserGuid", guid(ctx)}})});
    // Outside the context the object is passed over.
    const int later = settle(QStringLiteral("none"));
    const QVariantMap outside{{"objects", QVariantList{QVariantMap{{"guid", "BQ"}, {"name", "renamed in Q"}}}}};
    // Code 0 alone does not tell that anything was changed, so the stored name and the absence of
    // a push are checked as well.
    QCOMPARE(ask(ctx, QStringLiteral("BoardSetProperties"), outside).code, 0);
    QCOMPARE(nameOf(QStringLiteral("BQ")), QStringLiteral("in Q"));
    QVERIFY(receivedNothingSince(QStringLiteral("none"), later));

    QCOMPARE(ask(ctx, QStringLiteral("BoardCreate"), {}).code, 6);
    // BP is the very board this user has just renamed, so the refusal concerns deleting as such
    // and not access to the board.
    QCOMPARE(ask(ctx, QStringLiteral("BoardDelete"), {{"guid", "BP"}}).code, 6);
    QCOMPARE(deletedFlag(QStringLiteral("BP")), 0);
    // The writer puts the old name back, so that the shared board leaves this slot as it entered
    // it.
    QCOMPARE(ask(QStringLiteral("writer"), QStringLiteral("BoardSetProperties"),
                 {{"objects", QVariantList{QVariantMap{{"guid", "BP"}, {"name", "in P"}}}}})
                 .code,
             0);
}

void TestBoardFunctions::deleteIsSoftAndPushesTheGuid()
{
    const QVariantMap values{{"name", "Short-lived"}, {"boardColumns", QVariantList{QVariantMap{{"name", "To do"}}}}};
    const QString board = create(QStringLiteral("writer"), {{"parentGuid", "TP"}, {"properties", values}});
    QVERIFY(!board.isEmpty());
    m_account.insert(QStringLiteral("short-lived"), board);
    // Three counts for one board: its name rows, the links pointing to it from a parent, and the
    // live entities linked below it. With one name, the parent TP and one column that gives
    // "1|1|1".
    const QString rows = QStringLiteral(
        "SELECT (SELECT count(*) FROM field_name_data WHERE entity_id = b.entity_id),"
        " (SELECT count(*) FROM field_relative_data WHERE field_value_id = b.entity_id),"
        " (SELECT count(*) FROM field_relative_data r JOIN entity_data c ON c.entity_id = r.field_value_id"
        "  WHERE r.entity_id = b.entity_id AND c.deleted = 0)"
        " FROM entity_data b WHERE b.guid = '%1'").arg(board);
    QCOMPARE(shell(rows), QStringList{"1|1|1"});

    // The positions are taken after the create, so its pushes lie before them and only the delete
    // is judged.
    QMap<QString, int> from;
    for (const QString& peer : RightsAccount::users())
        from.insert(peer, settle(peer));
    const RawAnswer answer = ask(QStringLiteral("writer"), QStringLiteral("BoardDelete"), {{"guid", board}});
    QCOMPARE(answer.code, 0);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(deletedFlag(QStringLiteral("short-lived")), 1);
    // Its name, parent link and live column stay.
    QCOMPARE(shell(rows), QStringList{"1|1|1"});
    for (const QString& peer : RightsAccount::users()) {
        QVERIFY2(waitForPush(peer, from.value(peer), Deleted, board), qPrintable(peer));
        // A delete is announced with the guid alone; unlike the push for a new board it does not
        // name the requesting user.
        const QVariantMap push{{"guid", board}};
        QCOMPARE(pushesSince(peer, from.value(peer), Deleted), QList<QVariantMap>{push});
    }

    // An error would appear as a "code" text in this list, so the empty result really means an
    // accepted request without the board.
    QCOMPARE(listed(QStringLiteral("writer"), {}, {"short-lived"}), QStringList());
    const RawAnswer read = ask(QStringLiteral("writer"), QStringLiteral("BoardGetProperties"),
                               {{"guids", QStringList{board}}, {"properties", QStringList{"name"}}});
    QCOMPARE(read.data.value(QStringLiteral("objects")).toList(), QVariantList());
    // Deleting twice is refused with 3, the code the data rows below expect for an unknown guid.
    QCOMPARE(ask(QStringLiteral("writer"), QStringLiteral("BoardDelete"), {{"guid", board}}).code, 3);
    // A deleted board is passed over by changes too.
    const int later = settle(QStringLiteral("none"));
    QCOMPARE(ask(QStringLiteral("writer"), QStringLiteral("BoardSetProperties"),
                 {{"objects", QVariantList{QVariantMap{{"guid", board}, {"name", "Revived"}}}}})
                 .code,
             0);
    QCOMPARE(nameOf(QStringLiteral("short-lived")), QStringLiteral("Short-lived"));
    QVERIFY(receivedNothingSince(QStringLiteral("none"), later));
}

void TestBoardFunctions::refusedDeleteChangesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Guids of tasks, projects and users exist but belong to no board, and even the administrator
    // cannot delete them through this function.
    QTest::newRow("a task") << "writer" << QVariantMap{{"guid", "TP"}} << 3 << "";
    QTest::newRow("a project as administrator") << "admin" << QVariantMap{{"guid", "P"}} << 3 << "";
    QTest::newRow("a user") << "admin" << QVariantMap{{"guid", "none"}} << 3 << "";
    QTest::newRow("unknown guid") << "writer" << QVariantMap{{"guid", UnknownGuid}} << 3 << "";
    QTest::newRow("empty guid") << "writer" << QVariantMap{{"guid", ""}} << 3 << "";
    QTest::newRow("deleted board") << "writer" << QVariantMap{{"guid", "gone board"}} << 3 << "";
    // The one row with a message text. An empty guid, two rows above, gives the same code without
    // it.
    QTest::newRow("missing guid") << "writer" << QVariantMap() << 3 << "Missing guid";
    QTest::newRow("context-bound user") << "ctx" << QVariantMap{{"guid", "BP"}} << 6 << "";
    // With no guid sent the answer is still 6 and not 3, which shows that the rights are judged
    // before the parameters.
    QTest::newRow("context-bound user, nothing read") << "ctx" << QVariantMap() << 6 << "";
}

void TestBoardFunctions::refusedDeleteChangesNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    // Joins the deleted flags of all entities, in the order of their ids, into one text such as
    // "00100". A flag flipped on any entity changes it, and so does a row added, which makes the
    // check cover more than the board named in the request.
    const QString flags =
        QStringLiteral("SELECT group_concat(deleted, '') FROM (SELECT deleted FROM entity_data ORDER BY entity_id)");
    const QString before = cell(flags);
    const int from = settle(user);
    const RawAnswer answer = ask(user, QStringLiteral("BoardDelete"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(cell(flags), before);
    QVERIFY(receivedNothingSince(user, from));
}

void TestBoardFunctions::getPropertiesAnswersLiveBoardsOnce()
{
    // Of the six guids BN stands there twice, and the others are a deleted board, a task, an
    // unknown guid and a user. One object is expected: the duplicate is answered once and the rest
    // is passed over without an error.
    const QVariantMap params{{"guids", QStringList{"BN", "gone board", "TP", UnknownGuid, "BN", "none"}},
                             {"properties", QStringList{"name", "entityType"}}};
    const RawAnswer answer = ask(QStringLiteral("writer"), QStringLiteral("BoardGetProperties"), params);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value(QStringLiteral("objects")).toList(),
             QVariantList{QVariantMap({{"guid", guid("BN")}, {"name", "nowhere"}, {"entityType", "board"}})});
    const QString function = QStringLiteral("BoardGetProperties");
    // Both parameters are required; leaving out either one is refused with 3.
    QCOMPARE(ask(QStringLiteral("writer"), function, {{"guids", QStringList{"BN"}}}).code, 3);
    QCOMPARE(ask(QStringLiteral("writer"), function, {{"properties", QStringList{"name"}}}).code, 3);
}

void TestBoardFunctions::setProperties_data()
{
    QTest::addColumn<QVariantMap>("object");
    QTest::addColumn<int>("code");
    // The name of the board afterwards.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pushed");
    // The board's revision the save names: none, the one read just before, or one it had before
    // another save.
    QTest::addColumn<QString>("revision");

    const QVariantMap renamed{{"name", "Renamed"}, {"icon", "flag"}};
    QTest::newRow("writable values") << renamed << 0 << "Renamed" << true << "";
    // The creator is refused with 5 here, while BoardCreate answers 3 for the same property. In
    // the refused rows the name would be acceptable by itself, so "Original" shows that nothing of
    // the request was kept.
    QTest::newRow("read-only value") << QVariantMap{{"name", "Renamed"}, {"creator", "none"}} << 5 << "Original"
                                     << false << "";
    QTest::newRow("unknown property") << QVariantMap{{"name", "Renamed"}, {"nonsense", 1}} << 3 << "Original" << false
                                      << "";
    QTest::newRow("failing value") << QVariantMap{{"name", "Renamed"}, {"color", "zz"}} << 5 << "Original" << false
                                   << "";
    QTest::newRow("current revision") << renamed << 0 << "Renamed" << true << "current";
    // The same values as in the row above; only the outdated revision makes the difference between
    // saved and refused.
    QTest::newRow("older revision") << renamed << 5 << "Original" << false << "older";
}

void TestBoardFunctions::setProperties()
{
    QFETCH(QVariantMap, object);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(bool, pushed);
    QFETCH(QString, revision);

    // Made by the administrator so that the creation stamp is not the writer's. The count of the
    // writer's stamps further down can then come only from the save under test.
    const QString board = create(QStringLiteral("admin"), named("Original"));
    QVERIFY(!board.isEmpty());
    const QString label = QStringLiteral("set %1").arg(++m_serial);
    m_account.insert(label, board);
    object.insert(QStringLiteral("guid"), board);
    QVariantMap params{{"objects", QVariantList{object}}};
    if (!revision.isEmpty()) {
        // Reads the revision as the writer sees it. A board that is not answered gives an empty
        // text, which the length check below turns into a failure.
        const auto read = [&] {
            const RawAnswer answer = ask(QStringLiteral("writer"), QStringLiteral("BoardGetProperties"),
                                         {{"guids", QStringList{label}}, {"properties", QStringList{"boardRevision"}}});
            const QVariantList objects = answer.data.value(QStringLiteral("objects")).toList();
            return objects.isEmpty() ? QString() : objects.first().toMap().value(QStringLiteral("boardRevision")).toString();
        };
        const QString seen = read();
        // Forty hexadecimal digits of SHA-1.
        QCOMPARE(seen.size(), 40);
        // The save in between touches the columns and leaves the name alone, so "Original" is
        // still the right name after the refusal.
        if (revision == QLatin1String("older")) {
            // Another save changes the board after this one read it: its columns, here.
            QCOMPARE(ask(QStringLiteral("admin"), QStringLiteral("BoardSetProperties"),
                         {{"objects", QVariantList{QVariantMap{{"guid", board},
                                                               {"boardColumns", QVariantList{QVariantMap{{"name", "Neu"}}}}}}}})
                         .code,
                     0);
            // Proves that the revision has moved on; otherwise the row would test a current
            // revision under the wrong heading.
            QVERIFY(read() != seen);
        }
        // The revision stands beside "objects" in the request, not inside the object it belongs
        // to.
        params.insert(QStringLiteral("boardRevision"), seen);
    }
    // Taken after the administrator's save above, whose push thereby lies before this position and
    // is not mistaken for one of the writer's.
    const int from = settle(QStringLiteral("none"));
    const RawAnswer answer = ask(QStringLiteral("writer"), QStringLiteral("BoardSetProperties"), params);
    QCOMPARE(answer.code, code);
    const QVariantMap refusal{{"boardChanged", true}};
    // Only the outdated revision is answered with data, which lets a client tell it from the other
    // refusals with code 5.
    QCOMPARE(answer.data, revision == QLatin1String("older") ? refusal : QVariantMap());
    QCOMPARE(nameOf(label), name);
    const QString stamp = QStringLiteral("SELECT count(*) FROM field_lastmodifiedtime_private_data p JOIN entity_data b"
                                         " USING (entity_id) JOIN entity_data w ON w.entity_id = p.writer_id WHERE"
                                         " b.guid = '%1' AND w.guid = '%2'");
    // A refused save must leave no stamp either, or the board would move up in the writer's list
    // without having been changed.
    QCOMPARE(cell(stamp.arg(board, guid("writer"))).toInt(), pushed ? 1 : 0);
    if (!pushed) {
        QVERIFY(receivedNothingSince(QStringLiteral("none"), from));
        return;
    }
    QVERIFY(waitForPush(QStringLiteral("none"), from, Modified, board));
    // No marker change lies between settle() and this comparison, because receivedNothingSince()
    // runs only in the branch that has returned. A marker push would otherwise stand in this list.
    QCOMPARE(pushesSince(QStringLiteral("none"), from, Modified),
             QList<QVariantMap>{QVariantMap({{"guid", board}, {"requestUserGuid", guid("writer")}})});
}

// Runs with a QCoreApplication and no display; its event loop is what the sessions and pushes
// depend on.
QTEST_GUILESS_MAIN(TestBoardFunctions)
#include "tst_boardfunctions.moc"
