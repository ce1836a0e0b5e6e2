// The module "ActionServer" over the wire: a real server on 127.0.0.1 with projects P and Q,
// their tasks TP and TQ, and the users of RightsAccount plus "both" (write_task, and read_context
// and write_context on P only). Rows are read back with the sqlite3 shell, apart from the
// server; the pushes are taken through ActionClient in two sessions of different users.

#include "actions/actionclient.h"
#include "db/database.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "support/actionsignals.h"
#include "support/failnextfunction.h"
#include "support/pushsubscription.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testmodule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Limit in milliseconds for connecting, for subscribing and for the marker push in init().
constexpr int Wait = 10000;
// Used where the tests create actions directly in the database. actionRows() selects the type by
// the name 'action' instead, so both must mean the same type or its snapshots miss these rows.
constexpr qint32 ActionTypeId = 11;
// The property bundle through which newAction() writes "name" and "value".
constexpr qint32 ActionBundleId = 8;
const QString Module = QStringLiteral("ActionServer");
// A module that exists only in the test server. It carries FailNextFunction, which
// failuresRollBack() asks for to make a chosen SQL statement fail.
const QString HooksModule = QStringLiteral("ActionTestHooks");
// A well-formed guid that no entity has.
const QString Unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

// One user's session, with an ActionClient that receives the action pushes when it listens.
struct ActionPeer
{
    // Holds the session on which client and seen are built, so it has to be released after them.
    std::unique_ptr<ServerPeer> peer;
    // Stays null, like seen, for a peer connected without listening.
    ActionClient* client = nullptr;
    std::unique_ptr<ActionSignals> seen;
};

// An element of the save form.
QVariantMap element(const QString& guid, const QString& name, const QVariant& value = 0)
{
    // An empty guid leaves the key out altogether, which is how a save asks for a new action. With
    // a guid the element refers to an existing one.
    QVariantMap action{{"name", name}, {"value", value}};
    if (!guid.isEmpty())
        action.insert("guid", guid);
    return action;
}

} // namespace

// Requests go out as raw questions through ask(), and their effect is checked on two independent
// paths: what the server lists afterwards and what the sqlite3 shell finds in the database file.
// Objects are mostly named by labels that m_account maps to guids. Tests that change data make a
// task of their own, while the shared TP, TQ and their actions serve for refusals, rollbacks and
// the marker push.
class TestActionFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void objectWithoutActionsListsNone();
    void saveMakesTheListInItsOrder();
    void createdActionRanksWithTheFirstStored();
    void values_data();
    void values();
    void propertiesAreReadAndWritten();
    void deleteIsSoft();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void failuresRollBack_data();
    void failuresRollBack();
    void pushesReachEverySubscribedClient();

private:
    // Creates the shared objects and the extra user directly in the database, before the server
    // starts.
    bool prepareData(Database* db);
    bool connectPeer(ActionPeer& peer, const QString& name, const QString& password, bool listening);
    ActionPeer& peerOf(const QString& user);
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params);
    // A new task under the project labelled project, made directly; labelled label.
    QString newTask(const QString& label, const QString& project);
    // A new action with name, linked below the object labelled parent unless that is empty.
    QString newAction(const QString& label, const QString& name, const QString& parent);
    // "name=value" of each action ActionList answers the writer, in list order.
    QStringList listed(const QString& object);
    // Gives labelOf() of each guid in list order; callers turn the result back into guids with
    // m_account.
    QStringList listedGuids(const QString& object);
    // The rows of every action, their links and the order store, as the shell sees them.
    QStringList actionRows() const;
    QStringList shell(const QString& sql) const;

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Database> m_db;
    RightsAccount m_account;
    // Points at the five members below without owning them. It is filled at the end of
    // initTestCase(), so ask() cannot be used before that.
    QHash<QString, ActionPeer*> m_peers;
    ActionPeer m_admin;
    ActionPeer m_writer;
    ActionPeer m_ctx;
    ActionPeer m_none;
    ActionPeer m_both;
};

void TestActionFunctions::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // Adds the hook module to the server's module list, so its function can be asked over the same
    // connection as the real ones.
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) {
        modules << new TestModule(HooksModule, {new FailNextFunction});
    });
    // The order matters: prepare() comes first because the database location is read from the
    // server's configuration, then the data is written directly, and only then does the server
    // start and accept the users created there.
    QVERIFY(m_server->prepare());
    // A database object of the test's own on the server's file. newTask() and newAction() write
    // through it while the server is running.
    m_db = std::make_unique<Database>();
    m_db->init(m_server->server()->config()->m_dbLocation);
    QVERIFY(prepareData(m_db.get()));
    QVERIFY(m_server->start());
    QVERIFY(connectPeer(m_admin, TestServer::adminName(), TestServer::adminPassword(), false));
    // Only "writer" and "none" listen. One causes most of the pushes and the other has no part in
    // the changes, so the tests can tell a push to every subscriber from an answer to the sender.
    QVERIFY(connectPeer(m_writer, "writer", RightsAccount::password(), true));
    QVERIFY(connectPeer(m_ctx, "ctx", RightsAccount::password(), false));
    QVERIFY(connectPeer(m_none, "none", RightsAccount::password(), true));
    QVERIFY(connectPeer(m_both, "both", RightsAccount::password(), false));
    m_peers = {{"admin", &m_admin}, {"writer", &m_writer}, {"ctx", &m_ctx}, {"none", &m_none}, {"both", &m_both}};
}

// Pushes of earlier steps may still be on their way: a marker push, once it has reached both
// listening sessions, comes after all of them, and the logs start empty behind it.
void TestActionFunctions::init()
{
    // TQa gets the name it already has, so the lists stay as they were while a push is still sent.
    // Tests take their actionRows() snapshots after this, so a changed modification time does not
    // disturb them.
    const QVariantMap marker{{"objects", QVariantList{QVariantMap{{"guid", "TQa"}, {"name", "tq"}}}}};
    QCOMPARE(ask("writer", "ActionSetProperties", marker).code, 0);
    // The order is action, requesting user, parent object, as ActionClient passes them on.
    const QVariantList pushed{"sigPushActionModified", m_account.guid("TQa"), m_account.guid("writer"),
                              m_account.guid("TQ")};
    for (ActionPeer* peer : {&m_writer, &m_none}) {
        // Collects over several polls, since the marker may arrive later than the pushes before
        // it.
        QList<QVariantList> seen;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // With both arguments 0 this takes what has been logged so far without waiting;
                // qWaitFor runs the event loop between the polls.
                seen += peer->seen->take(0, 0);
                return !seen.isEmpty() && seen.last() == pushed;
            },
            Wait));
    }
}

void TestActionFunctions::cleanupTestCase()
{
    for (ActionPeer* peer : {&m_admin, &m_writer, &m_ctx, &m_none, &m_both}) {
        // Peers that don't listen have no client, and after an early failure or skip the others
        // may lack one too.
        if (peer->client)
            peer->client->setDone();
        // The log was built on a client of the session inside peer, so it goes before the session
        // does.
        peer->seen.reset();
        peer->peer.reset();
    }
    // The server goes down after the sessions are closed, and the test's own database object is
    // released last.
    m_server.reset();
    m_db.reset();
}

bool TestActionFunctions::prepareData(Database* db)
{
    if (!m_account.prepare(db))
        return false;
    // write_task applies everywhere, but the context rights cover P only. The same request from
    // "both" can therefore succeed on a task of P and be refused with code 6 on TQ.
    const QString both = AccountUsers::createUser(
        db, QStringLiteral("both"), RightsAccount::password(), {QStringLiteral("login"), QStringLiteral("write_task")},
        {{m_account.guid("P"), {QStringLiteral("read_context"), QStringLiteral("write_context")}}});
    // From here on the label "both" can be used wherever a guid is expected.
    m_account.insert(QStringLiteral("both"), both);
    // TPa and TQa belong to TP and TQ; "gone" was TP's and is deleted; "orphan" has no object;
    // TX is a deleted task of P.
    const bool made = !both.isEmpty() && !newAction("TPa", "tp", "TP").isEmpty()
                      && !newAction("TQa", "tq", "TQ").isEmpty() && !newAction("gone", "gone", "TP").isEmpty()
                      && !newAction("orphan", "orphan", QString()).isEmpty() && !newTask("TX", "P").isEmpty();
    // The flags are set after the objects were linked, so "gone" still hangs below TP and TX below
    // P. Refusals for them come from the deleted flag and not from a missing link.
    Utility::SqlUtil util(db);
    return made && util.markAsDeleted(m_account.guid("gone")) && util.markAsDeleted(m_account.guid("TX"));
}

bool TestActionFunctions::connectPeer(ActionPeer& peer, const QString& name, const QString& password, bool listening)
{
    // Stored in the peer before the checks, so cleanupTestCase() releases the session even if
    // connecting fails.
    peer.peer = ServerPeer::forUser(*m_server, name, password);
    ServerPeer* server = peer.peer.get();
    if (!server->waitConnected(Wait))
        return false;
    if (!listening)
        return true;
    // The client shares the session that ask() uses, so "writer" can send raw questions and
    // receive pushes over one connection.
    peer.client = server->session.createClient<ActionClient>(OrvoSession::Main);
    if (!peer.client)
        return false;
    // The client is told what to listen to and the log is attached before the subscription is
    // made, so no push can arrive without being recorded.
    for (const QString& id : ActionClient::pushIds())
        peer.client->listenToPushEvent(id);
    peer.seen = std::make_unique<ActionSignals>(peer.client);
    return subscribeAll(server->session, ActionClient::pushIds(), Wait);
}

ActionPeer& TestActionFunctions::peerOf(const QString& user)
{
    // value() gives null for a name that isn't in m_peers, and the result is dereferenced at once:
    // only the five names entered in initTestCase() may be passed.
    return *m_peers.value(user);
}

RawAnswer TestActionFunctions::ask(const QString& user, const QString& function, const QVariantMap& params)
{
    // Labels are replaced inside nested lists and maps too: {"guid": "TPa"} within "objects" goes
    // out with the guid of TPa. Texts that are no label, such as Unknown, go out as they are.
    return peerOf(user).peer->ask(Module, function, m_account.resolved(params));
}

QString TestActionFunctions::newTask(const QString& label, const QString& project)
{
    // Writes past the server, so no rights are checked and no push is sent.
    const QString guid = Utility::SqlUtil(m_db.get())
                             .createEntity(nullptr, RightsAccount::TaskType, nullptr, nullptr, TestServer::adminGuid());
    // The label must be known before the next step, because addChild() takes both ends of the link
    // as labels.
    m_account.insert(label, guid);
    // The && binds tighter than the ?:, so the guid is returned only if the entity exists and the
    // link was made. Empty means failure.
    return !guid.isEmpty() && m_account.addChild(m_db.get(), project, label) ? guid : QString();
}

QString TestActionFunctions::newAction(const QString& label, const QString& name, const QString& parent)
{
    // Like newTask(), this bypasses the server: no push, and no position in the order store.
    const QString guid = Utility::SqlUtil(m_db.get())
                             .createEntity(nullptr, ActionTypeId, nullptr, nullptr, TestServer::adminGuid());
    m_account.insert(label, guid);
    // The entity has to be selected with setEntityFromGuid() before the writes. The chain stops at
    // the first failure, and the value is always 0, so TPa would be listed as "tp=0".
    PropertyAccess access(m_db.get(), ActionBundleId);
    if (guid.isEmpty() || !access.setEntityFromGuid(guid) || !access.writeValue(QStringLiteral("name"), name)
        || !access.writeValue(QStringLiteral("value"), 0))
        return QString();
    // With an empty parent the link is skipped and the guid is still returned. That is how
    // "orphan" comes about; otherwise a failed link gives an empty text.
    return parent.isEmpty() || m_account.addChild(m_db.get(), parent, label) ? guid : QString();
}

QStringList TestActionFunctions::listed(const QString& object)
{
    const RawAnswer answer = ask("writer", "ActionList", {{"parentGuid", object}});
    // A refusal becomes one entry such as "code 6", so a failed comparison shows the reason and
    // can't pass for an empty list.
    if (answer.code != 0)
        return {QStringLiteral("code %1").arg(answer.code)};
    QStringList actions;
    for (const QVariant& action : answer.data.value("objects").toList()) {
        const QVariantMap map = action.toMap();
        // The value is turned into text, so this shows the number but not its type; values()
        // checks the stored type separately.
        actions << QStringLiteral("%1=%2").arg(map.value("name").toString(), map.value("value").toString());
    }
    return actions;
}

QStringList TestActionFunctions::listedGuids(const QString& object)
{
    QStringList guids;
    // The answer's code isn't looked at here: a refused request looks like an empty list.
    for (const QVariant& action : ask("writer", "ActionList", {{"parentGuid", object}}).data.value("objects").toList())
        guids << m_account.labelOf(action.toMap().value("guid").toString());
    return guids;
}

QStringList TestActionFunctions::actionRows() const
{
    // A snapshot to compare before and after a request. The LEFT JOINs keep an action that lacks a
    // name or value row, so a half-made one shows up. Links, positions and modification times are
    // read for all entities, and the fixed sorting makes two snapshots of equal data equal.
    return shell(QStringLiteral(
        "SELECT e.entity_id, e.guid, e.deleted, n.field_value, v.field_value FROM entity_data e"
        " LEFT JOIN field_name_data n ON n.entity_id = e.entity_id"
        " LEFT JOIN field_valueunit_data v ON v.entity_id = e.entity_id"
        " WHERE e.entity_type = (SELECT id FROM types_entity WHERE entity_type = 'action') ORDER BY e.entity_id;"
        " SELECT * FROM field_relative_data ORDER BY 1, 2, 3, 4;"
        " SELECT * FROM field_order_data ORDER BY 1, 2, 3, 4, 5;"
        " SELECT entity_id, field_value FROM field_lastmodifiedtime_data ORDER BY 1;"));
}

QStringList TestActionFunctions::shell(const QString& sql) const
{
    bool ok = false;
    // The shell is a separate process with its own connection, so it sees committed rows and
    // nothing from an open transaction. A failure is only logged here, and the lines are returned
    // as they came.
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

void TestActionFunctions::objectWithoutActionsListsNone()
{
    QVERIFY(!newTask("empty", "Q").isEmpty());
    const RawAnswer answer = ask("writer", "ActionList", {{"parentGuid", "empty"}});
    QCOMPARE(answer.code, 0);
    // toList() of a missing key would be empty as well, so the key itself has to be checked first.
    QVERIFY(answer.data.contains("objects"));
    QCOMPARE(answer.data.value("objects").toList(), QVariantList());
}

void TestActionFunctions::saveMakesTheListInItsOrder()
{
    QVERIFY(!newTask("saved", "Q").isEmpty());
    // Neither element has a guid, so both are created, and their place in the array decides the
    // order.
    RawAnswer answer = ask("writer", "ActionSave",
                           {{"srcObjGuid", "saved"}, {"actions", QVariantList{element("", "a"), element("", "b", 100)}}});
    QCOMPARE(answer.code, 0);
    // Comparing the whole map shows that the answer holds the object's guid and nothing else.
    QCOMPARE(answer.data, QVariantMap({{"parentObjGuid", m_account.guid("saved")}}));
    QCOMPARE(listed("saved"), QStringList({"a=0", "b=100"}));
    // In list order: index 0 is "a" and index 1 is "b". The next save refers to them by these
    // guids.
    const QStringList guids = m_account.guids(listedGuids("saved"));
    QCOMPARE(guids.size(), 2);

    // Reordered, one new in between: positions follow the array; names and values are rewritten.
    answer = ask("writer", "ActionSave",
                 {{"srcObjGuid", "saved"},
                  {"actions", QVariantList{element(guids.at(1), "b", 1), element("", "c"), element(guids.at(0), "A")}}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(listed("saved"), QStringList({"b=1", "c=0", "A=0"}));
    const QStringList three = m_account.guids(listedGuids("saved"));
    // The old "b" and "a" must be the same entities at new places, not new ones with the same
    // names. Only the middle one, "c", is new.
    QCOMPARE(three.at(0), guids.at(1));
    QCOMPARE(three.at(2), guids.at(0));
    // The order rows from outside: the "related" option, subcontext 0, positions 0, 1, 2.
    QCOMPARE(shell(QStringLiteral("SELECT a.guid, o.field_value_id, o.field_subcontext_id FROM field_order_data o"
                                  " JOIN entity_data a ON a.entity_id = o.entity_id"
                                  " JOIN entity_data t ON t.entity_id = o.field_context_id"
                                  " JOIN field_relative_options r ON r.id = o.field_relative_option_id"
                                  " WHERE t.guid = '%1' AND r.field_value = 'related' ORDER BY o.field_value_id")
                       .arg(m_account.guid("saved"))),
             QStringList({three.at(0) + "|0|0", three.at(1) + "|1|0", three.at(2) + "|2|0"}));

    // Dropped from the array: soft-deleted, its rows kept.
    QCOMPARE(ask("writer", "ActionSave", {{"srcObjGuid", "saved"}, {"actions", QVariantList{element(three.at(1), "c")}}})
                 .code,
             0);
    QCOMPARE(listed("saved"), QStringList({"c=0"}));
    // Reads one action by guid regardless of its flag, giving "flag|name": "1|b" is the deleted b,
    // "0|c" the c that was kept.
    const QString deleted = QStringLiteral("SELECT e.deleted, n.field_value FROM entity_data e JOIN field_name_data n"
                                           " ON n.entity_id = e.entity_id WHERE e.guid = '%1'");
    QCOMPARE(shell(deleted.arg(three.at(0))), QStringList{"1|b"});
    QCOMPARE(shell(deleted.arg(three.at(1))), QStringList{"0|c"});

    // An empty array deletes every action and leaves no order.
    QCOMPARE(ask("writer", "ActionSave", {{"srcObjGuid", "saved"}, {"actions", QVariantList()}}).code, 0);
    QCOMPARE(listed("saved"), QStringList());
    QCOMPARE(shell(deleted.arg(three.at(1))), QStringList{"1|c"});
    // Counts every order row that has the task as its context, so rows left behind by deleted
    // actions would be found too.
    QCOMPARE(shell(QStringLiteral("SELECT COUNT(*) FROM field_order_data o JOIN entity_data t"
                                  " ON t.entity_id = o.field_context_id WHERE t.guid = '%1'")
                       .arg(m_account.guid("saved"))),
             QStringList{"0"});
}

void TestActionFunctions::createdActionRanksWithTheFirstStored()
{
    QVERIFY(!newTask("ranked", "Q").isEmpty());
    QCOMPARE(ask("writer", "ActionSave", {{"srcObjGuid", "ranked"}, {"actions", QVariantList{element("", "x"), element("", "y")}}})
                 .code,
             0);
    // The save gave x position 0 and y position 1; this call stores no position for z. The value
    // is left out and reads as 0.
    const RawAnswer created = ask("admin", "ActionCreate", {{"parentObjGuid", "ranked"}, {"name", "z"}});
    QCOMPARE(created.code, 0);
    // z has no position: it ranks with x, the first stored, and the older entity comes first.
    QCOMPARE(listed("ranked"), QStringList({"x=0", "z=0", "y=0"}));
    // The name alone would not prove it: the entity in the middle must be the one the create call
    // answered with.
    QCOMPARE(listedGuids("ranked").at(1), m_account.labelOf(created.data.value("guid").toString()));

    // The next save gives every action a position.
    const QStringList guids = m_account.guids(listedGuids("ranked"));
    QCOMPARE(ask("writer", "ActionSave",
                 {{"srcObjGuid", "ranked"},
                  {"actions", QVariantList{element(guids.at(2), "y"), element(guids.at(0), "x"), element(guids.at(1), "z")}}})
                 .code,
             0);
    QCOMPARE(listed("ranked"), QStringList({"y=0", "x=0", "z=0"}));
}

void TestActionFunctions::values_data()
{
    QTest::addColumn<QString>("function");
    // An invalid variant stands for a request without the "value" key.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");
    // The stored value after an OK answer.
    QTest::addColumn<QString>("stored");

    // Both ways of making an action get the same nine values, so they have to agree: whole numbers
    // pass, negative ones and 2.0 included, while a text, a fraction and a boolean are refused
    // with code 3.
    for (const QString function : {"ActionCreate", "ActionSave"}) {
        const auto row = [&function](const char* tag) {
            // Returns the address because a plain auto return type would try to copy the row that
            // newRow() refers to. The rows below dereference it to stream their values in.
            return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(function, QLatin1String(tag))));
        };
        *row("1") << function << QVariant(1) << 0 << "1";
        *row("100") << function << QVariant(100) << 0 << "100";
        *row("0") << function << QVariant(0) << 0 << "0";
        *row("absent") << function << QVariant() << 0 << "0";
        *row("whole double") << function << QVariant(2.0) << 0 << "2";
        *row("negative") << function << QVariant(-3) << 0 << "-3";
        *row("text") << function << QVariant("2") << 3 << "";
        *row("fraction") << function << QVariant(2.5) << 3 << "";
        *row("boolean") << function << QVariant(true) << 3 << "";
    }
}

void TestActionFunctions::values()
{
    QFETCH(QString, function);
    QFETCH(QVariant, value);
    QFETCH(int, code);
    QFETCH(QString, stored);

    // "both" holds write_task and write_context on P: enough for a task of P.
    const QString task = QStringLiteral("valued %1").arg(QTest::currentDataTag());
    // The data tag is part of the label, so each row has its own task and the lists below hold one
    // action.
    QVERIFY(!newTask(task, "P").isEmpty());
    // Taken after newTask(), whose own link row would otherwise count as a change.
    const QStringList before = actionRows();
    QVariantMap action{{"name", "v"}};
    if (value.isValid())
        action.insert("value", value);
    // For a create, name and value are parameters of the request itself; for a save they sit in an
    // element of "actions".
    QVariantMap params = function == QLatin1String("ActionCreate") ? action : QVariantMap();
    if (function == QLatin1String("ActionCreate"))
        params.insert("parentObjGuid", task);
    else
        params = {{"srcObjGuid", task}, {"actions", QVariantList{action}}};
    const RawAnswer answer = ask("both", function, params);
    QCOMPARE(answer.code, code);
    if (code != 0) {
        // A refused value must not leave an action without a value, a link or a position behind.
        QCOMPARE(actionRows(), before);
        return;
    }
    QCOMPARE(listed(task), QStringList{"v=" + stored});
    // typeof() shows how SQLite holds the value: the row with 2.0 must read "2|integer", which the
    // listing alone could not tell from a stored real number.
    QCOMPARE(shell(QStringLiteral("SELECT v.field_value, typeof(v.field_value) FROM field_valueunit_data v"
                                  " JOIN entity_data e ON e.entity_id = v.entity_id WHERE e.guid = '%1'")
                       .arg(m_account.guid(listedGuids(task).value(0)))),
             QStringList{stored + "|integer"});
}

void TestActionFunctions::propertiesAreReadAndWritten()
{
    QVERIFY(!newTask("props", "P").isEmpty());
    const RawAnswer created = ask("both", "ActionCreate", {{"parentObjGuid", "props"}, {"name", "draft"}, {"value", 0}});
    QCOMPARE(created.code, 0);
    const QString guid = created.data.value("guid").toString();
    // The label lets the read request below name the action; ask() resolves it inside the string
    // list.
    m_account.insert("propsAction", guid);

    const QVariantMap write{{"objects", QVariantList{QVariantMap{{"guid", guid}, {"name", "final"}, {"value", 100}}}}};
    const RawAnswer written = ask("both", "ActionSetProperties", write);
    QCOMPARE(written.code, 0);
    // A property write is answered without data.
    QCOMPARE(written.data, QVariantMap());

    // ctx reads what lies in P: read_context on the object is enough for reading.
    const QVariantMap read{{"guids", QStringList{"propsAction", "propsAction"}},
                           {"properties", QStringList{"name", "value", "creator", "entityType"}}};
    // The read names the same action twice and the answer must hold it once.
    const RawAnswer answer = ask("ctx", "ActionGetProperties", read);
    QCOMPARE(answer.code, 0);
    // "guid" is expected although it was not among the requested properties. "creator" is the user
    // who sent the create request.
    const QVariantMap expected{{"guid", guid},
                               {"name", "final"},
                               {"value", 100},
                               {"creator", m_account.guid("both")},
                               {"entityType", "action"}};
    QCOMPARE(answer.data.value("objects").toList().size(), 1);
    const QVariantMap object = answer.data.value("objects").toList().first().toMap();
    QCOMPARE(object.keys(), expected.keys());
    // The values are compared as text, so this checks the contents and not the types they arrive
    // with.
    for (const QString& key : expected.keys())
        QCOMPARE(object.value(key).toString(), expected.value(key).toString());
    QCOMPARE(ask("ctx", "ActionList", {{"parentGuid", "props"}}).code, 0);

    // Only name and value are a client's to write; the refused write keeps what was there.
    const QStringList before = actionRows();
    const RawAnswer refused = ask("both", "ActionSetProperties",
                                  {{"objects", QVariantList{QVariantMap{{"guid", guid}, {"creationDate", "x"}}}}});
    // Just that it is refused is checked, not the code; the rows show that nothing was written.
    QVERIFY(refused.code != 0);
    QCOMPARE(actionRows(), before);
}

void TestActionFunctions::deleteIsSoft()
{
    QVERIFY(!newTask("deleting", "Q").isEmpty());
    // "keep" gets position 0 and "drop" position 1. The shell line read further down,
    // "1|drop|0|1|1", is then: deleted flag 1, the name, value 0, one link, position 1.
    QCOMPARE(ask("writer", "ActionSave",
                 {{"srcObjGuid", "deleting"}, {"actions", QVariantList{element("", "keep"), element("", "drop")}}})
                 .code,
             0);
    // value(1) gives an empty text if the list is too short, so a failed save shows in the
    // comparisons and doesn't crash the test.
    const QString drop = m_account.guid(listedGuids("deleting").value(1));
    const RawAnswer answer = ask("writer", "ActionDelete", {{"guid", drop}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data, QVariantMap({{"guid", drop}}));
    QCOMPARE(listed("deleting"), QStringList{"keep=0"});
    // Flag set; name, value, link and position stay.
    QCOMPARE(shell(QStringLiteral("SELECT e.deleted, n.field_value, v.field_value,"
                                  " (SELECT COUNT(*) FROM field_relative_data WHERE field_value_id = e.entity_id),"
                                  " (SELECT field_value_id FROM field_order_data WHERE entity_id = e.entity_id)"
                                  " FROM entity_data e JOIN field_name_data n ON n.entity_id = e.entity_id"
                                  " JOIN field_valueunit_data v ON v.entity_id = e.entity_id WHERE e.guid = '%1'")
                       .arg(drop)),
             QStringList{"1|drop|0|1|1"});
    // Deleted is no action to act on any more.
    QCOMPARE(ask("writer", "ActionDelete", {{"guid", drop}}).code, 3);
}

void TestActionFunctions::refusalsChangeNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    // In this table 6 stands for a refusal over rights and 3 for unusable input or objects. A
    // missing main parameter gives 5 for create and delete but 3 for list and save.
    QTest::addColumn<int>("code");
    // The answer's message; a label stands for a message that names that label's guid.
    QTest::addColumn<QString>("message");

    const auto list = [](const QString& object) { return QVariantMap{{"parentGuid", object}}; };
    const auto get = [](const QStringList& guids) {
        return QVariantMap{{"guids", guids}, {"properties", QStringList{"name"}}};
    };
    const auto set = [](const QVariantList& objects) { return QVariantMap{{"objects", objects}}; };
    const auto save = [](const QString& object, const QVariant& actions) {
        return QVariantMap{{"srcObjGuid", object}, {"actions", actions}};
    };
    // A change that "both" may make. The mixed row below pairs it with one on TQa that is not
    // allowed.
    const QVariantMap rename{{"guid", "TPa"}, {"name", "renamed"}};
    QVariantList tooMany;
    // Each element is valid by itself, so only the number of them can be the reason for the
    // refusal.
    for (int i = 0; i < 10001; ++i)
        tooMany << element("", "x");

    QTest::newRow("list without parentGuid") << "writer" << "ActionList" << QVariantMap() << 3 << "Missing parentGuid";
    QTest::newRow("list an empty parentGuid") << "writer" << "ActionList" << list("") << 3 << "";
    QTest::newRow("list an unknown object") << "writer" << "ActionList" << list(Unknown) << 3 << "";
    QTest::newRow("list a deleted object") << "writer" << "ActionList" << list("TX") << 3 << "";
    // "ctx" may read what lies in P, as propertiesAreReadAndWritten() shows, but TQ belongs to Q.
    QTest::newRow("list outside read_context") << "ctx" << "ActionList" << list("TQ") << 6 << "";

    QTest::newRow("get a task") << "writer" << "ActionGetProperties" << get({"TP"}) << 3 << "";
    QTest::newRow("get a deleted action") << "writer" << "ActionGetProperties" << get({"gone"}) << 3 << "";
    // Rights are judged through the object an action belongs to. An orphan has none, so even
    // "writer" is refused here, and the admin is refused when deleting it.
    QTest::newRow("get an action without object") << "writer" << "ActionGetProperties" << get({"orphan"}) << 6 << "";
    // TPa alone would be readable for "ctx"; a single action outside its context refuses the whole
    // request.
    QTest::newRow("get outside read_context") << "ctx" << "ActionGetProperties" << get({"TPa", "TQa"}) << 6 << "";
    QTest::newRow("get without properties") << "writer" << "ActionGetProperties"
                                            << QVariantMap{{"guids", QStringList{"TPa"}}} << 3 << "";

    QTest::newRow("create without parent") << "writer" << "ActionCreate" << QVariantMap{{"name", "n"}} << 5
                                           << "Missing parentObjGuid";
    QTest::newRow("create under an unknown object") << "writer" << "ActionCreate"
                                                    << QVariantMap{{"parentObjGuid", Unknown}} << 3 << "";
    QTest::newRow("create under a deleted object") << "writer" << "ActionCreate"
                                                   << QVariantMap{{"parentObjGuid", "TX"}} << 3 << "";
    QTest::newRow("create without write_task") << "none" << "ActionCreate" << QVariantMap{{"parentObjGuid", "TP"}}
                                               << 6 << "";
    // Together with its neighbours this row shows that two things are needed: context rights
    // without write_task are not enough, and neither is write_task without write_context on the
    // object.
    QTest::newRow("create with context rights only") << "ctx" << "ActionCreate"
                                                     << QVariantMap{{"parentObjGuid", "TP"}} << 6 << "";
    QTest::newRow("create outside write_context") << "both" << "ActionCreate"
                                                  << QVariantMap{{"parentObjGuid", "TQ"}} << 6 << "";

    QTest::newRow("delete without guid") << "writer" << "ActionDelete" << QVariantMap() << 5 << "Missing guid";
    // TP exists and isn't deleted, so the refusal shows that the type of the entity is checked.
    QTest::newRow("delete a task") << "writer" << "ActionDelete" << QVariantMap{{"guid", "TP"}} << 3 << "";
    QTest::newRow("delete an unknown guid") << "writer" << "ActionDelete" << QVariantMap{{"guid", Unknown}} << 3 << "";
    QTest::newRow("delete a deleted action") << "writer" << "ActionDelete" << QVariantMap{{"guid", "gone"}} << 3 << "";
    QTest::newRow("delete an action without object") << "admin" << "ActionDelete" << QVariantMap{{"guid", "orphan"}}
                                                      << 6 << "";
    QTest::newRow("delete without write_task") << "none" << "ActionDelete" << QVariantMap{{"guid", "TPa"}} << 6 << "";
    QTest::newRow("delete outside write_context") << "both" << "ActionDelete" << QVariantMap{{"guid", "TQa"}} << 6
                                                  << "";

    QTest::newRow("set without objects") << "writer" << "ActionSetProperties" << QVariantMap() << 3 << "";
    QTest::newRow("set a task") << "writer" << "ActionSetProperties"
                                << set({QVariantMap{{"guid", "TP"}, {"name", "x"}}}) << 3 << "";
    QTest::newRow("set an action without object") << "writer" << "ActionSetProperties"
                                                  << set({QVariantMap{{"guid", "orphan"}, {"name", "x"}}}) << 6 << "";
    QTest::newRow("set a value that is a text") << "writer" << "ActionSetProperties"
                                                << set({QVariantMap{{"guid", "TPa"}, {"value", "2"}}}) << 3 << "";
    // The allowed rename comes first in the list. If the objects were written one by one until the
    // refusal, TPa would be renamed and the row comparison would fail.
    QTest::newRow("set inside and outside write_context")
        << "both" << "ActionSetProperties" << set({rename, QVariantMap{{"guid", "TQa"}, {"name", "x"}}}) << 6 << "";
    QTest::newRow("set without write_task") << "none" << "ActionSetProperties" << set({rename}) << 6 << "";

    QTest::newRow("save without srcObjGuid") << "writer" << "ActionSave" << QVariantMap{{"actions", QVariantList()}}
                                             << 3 << "Missing srcObjGuid";
    QTest::newRow("save an unknown object") << "writer" << "ActionSave" << save(Unknown, QVariantList()) << 3 << "";
    // The last column is a label: the message has to contain the guid of TQa, the element that
    // caused the refusal.
    QTest::newRow("save another object's action")
        << "writer" << "ActionSave" << save("TP", QVariantList{element("TQa", "stolen")}) << 3 << "TQa";
    // The first element is fine, so the message must name the second one, and TPa must stay as it
    // was.
    QTest::newRow("save a deleted action of the object")
        << "writer" << "ActionSave" << save("TP", QVariantList{element("TPa", "tp"), element("gone", "back")}) << 3
        << "gone";
    QTest::newRow("save an unknown action") << "writer" << "ActionSave" << save("TP", QVariantList{element(Unknown, "x")})
                                            << 3 << Unknown;
    // The same guid twice would ask for two names and two positions for one action.
    QTest::newRow("save an action twice") << "writer" << "ActionSave"
                                          << save("TP", QVariantList{element("TPa", "a"), element("TPa", "b")}) << 3
                                          << "TPa";
    QTest::newRow("save actions that are a text") << "writer" << "ActionSave" << save("TP", "x") << 3 << "";
    // The list itself is valid, but its element is a text and not a map with a guid and a name.
    QTest::newRow("save elements that are no maps") << "writer" << "ActionSave" << save("TP", QVariantList{"TPa"}) << 3
                                                    << "";
    QTest::newRow("save 10,001 actions") << "writer" << "ActionSave"
                                         << save("TP", tooMany) << 3 << "";
    // An empty array would delete TP's actions if it were let through, so the row comparison has
    // something to catch.
    QTest::newRow("save without write_task") << "none" << "ActionSave" << save("TP", QVariantList()) << 6 << "";
    QTest::newRow("save with context rights only") << "ctx" << "ActionSave" << save("TP", QVariantList()) << 6 << "";
    QTest::newRow("save outside write_context") << "both" << "ActionSave" << save("TQ", QVariantList()) << 6 << "";
}

void TestActionFunctions::refusalsChangeNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QStringList before = actionRows();
    // A snapshot that failed would be empty both times and make the final comparison pass without
    // proof.
    QVERIFY(!before.isEmpty());
    const RawAnswer answer = ask(user, function, params);
    QCOMPARE(answer.code, code);
    // For a label such as "TQa", or for Unknown, the message has to contain the guid. Other texts
    // must match exactly, and an empty one means that no message is expected.
    if (m_account.contains(message) || message == Unknown)
        QVERIFY2(answer.message.contains(m_account.guid(message)), qPrintable(answer.message));
    else
        QCOMPARE(answer.message, message);
    QCOMPARE(actionRows(), before);
}

void TestActionFunctions::failuresRollBack_data()
{
    QTest::addColumn<QString>("function");
    // Part of the SQL text of the statement that is to fail. If the server's statement is
    // reworded, the fragment has to follow, or the request goes through and the test fails on the
    // code.
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("message");

    QTest::newRow("save: a new entity") << "ActionSave" << "INSERT INTO entity_data (entity_type"
                                        << "Failed to create new action";
    QTest::newRow("save: a value") << "ActionSave" << "INSERT OR REPLACE INTO field_valueunit_data"
                                   << "Failed to write property value";
    QTest::newRow("save: the links") << "ActionSave" << "INSERT OR REPLACE INTO field_relative_data"
                                     << "Failed to link actions";
    QTest::newRow("save: the order") << "ActionSave" << "INSERT OR REPLACE INTO field_order_data"
                                     << "Failed to set order of actions";
    QTest::newRow("create: the entity") << "ActionCreate" << "INSERT INTO entity_data (entity_type"
                                        << "Action creation failed";
    // The link needs the new entity, so that entity is already there when this statement fails and
    // has to be undone with it.
    QTest::newRow("create: the link") << "ActionCreate" << "INSERT OR REPLACE INTO field_relative_data"
                                      << "Linking action to source failed";
    QTest::newRow("delete: the flag") << "ActionDelete" << "UPDATE entity_data SET deleted = 1 WHERE guid"
                                      << "Failed to delete Action";
}

void TestActionFunctions::failuresRollBack()
{
    QFETCH(QString, function);
    QFETCH(QString, fragment);
    QFETCH(QString, message);

    // The save creates one action and changes the value of TQa from 0 to 1, so it needs new rows
    // as well as changed ones. A part that survives the failure shows in actionRows().
    const QVariantMap params =
        function == QLatin1String("ActionSave")
            ? QVariantMap{{"srcObjGuid", "TQ"}, {"actions", QVariantList{element("", "new", 1), element("TQa", "tq", 1)}}}
            : function == QLatin1String("ActionCreate") ? QVariantMap{{"parentObjGuid", "TQ"}, {"name", "new"}}
                                                        : QVariantMap{{"guid", "TQa"}};
    const QStringList before = actionRows();
    // Asked directly on the peer, because ask() always addresses the module under test. With the
    // count 1 a single matching statement fails.
    QCOMPARE(m_writer.peer->ask(HooksModule, "FailNext", {{"fragment", fragment}, {"count", 1}}).code, 0);
    const RawAnswer answer = ask("writer", function, params);
    // Sets the count back to 0 before anything is compared. A failure that was not used up could
    // otherwise hit the requests below or a later row.
    QCOMPARE(m_writer.peer->ask(HooksModule, "FailNext", {{"fragment", fragment}, {"count", 0}}).code, 0);
    QCOMPARE(answer.code, 5);
    QCOMPARE(answer.message, message);
    QCOMPARE(actionRows(), before);
    // Nothing was pushed: the first push the others see is that of a later change.
    QCOMPARE(ask("writer", "ActionSetProperties", {{"objects", QVariantList{QVariantMap{{"guid", "TQa"}, {"name", "tq"}}}}}).code, 0);
    const QVariantList modified{"sigPushActionModified", m_account.guid("TQa"), m_account.guid("writer"),
                                m_account.guid("TQ")};
    // A push from the failed request would be first in the log and take the place of this one.
    QCOMPARE(m_none.seen->take(1), QList<QVariantList>({modified}));
    // The writer's log holds just the push as well: answers to ask() do not become signals of its
    // ActionClient.
    QCOMPARE(m_writer.seen->take(1), QList<QVariantList>({modified}));
}

void TestActionFunctions::pushesReachEverySubscribedClient()
{
    QVERIFY(!newTask("pushed", "Q").isEmpty());
    const QString task = m_account.guid("pushed");
    const QString writer = m_account.guid("writer");

    // This test sends through ActionClient, so the writer's log gets the signal of the answer in
    // addition to the push.
    m_writer.client->createAction(task, QStringLiteral("first"), 0);
    // Answer and push may arrive in either order. Sorting puts "sigActionCreated" before
    // "sigPushActionCreated", so the guid can be read from index 2 of the first entry.
    QList<QVariantList> seen = m_writer.seen->takeSorted(2);
    // Checked before at(0), which needs an entry to be there.
    QCOMPARE(seen.size(), 2);
    const QString guid = seen.at(0).value(2).toString();
    QCOMPARE(seen, QList<QVariantList>({{"sigActionCreated", true, guid}, {"sigPushActionCreated", guid, task}}));
    // The other user gets the push and no answer signal, even though it could not have made the
    // change itself.
    QCOMPARE(m_none.seen->take(1), QList<QVariantList>({{"sigPushActionCreated", guid, task}}));

    m_writer.client->setActionProperties(guid, {EventData("value", 100)});
    const QVariantList modified{"sigPushActionModified", guid, writer, task};
    // In sorted order "sigPush..." comes before "sigSet...", so the push is the first of the two.
    QCOMPARE(m_writer.seen->takeSorted(2), QList<QVariantList>({modified, {"sigSetActionProperties", ""}}));
    QCOMPARE(m_none.seen->take(1), QList<QVariantList>({modified}));

    // A save and a refused deletion send nothing; the deletion arrives as "MailDeleted".
    m_writer.client->saveActions(task, QJsonArray{QJsonObject{{"guid", guid}, {"name", "first"}, {"value", 100}}});
    QCOMPARE(m_writer.seen->take(1), QList<QVariantList>({{"sigActionsSaved", task}}));
    // A task is not an action, so the deletion is refused and the client emits just its error.
    m_writer.client->deleteAction(task);
    QCOMPARE(m_writer.seen->take(1), QList<QVariantList>({{"sigError"}}));
    m_writer.client->deleteAction(guid);
    QCOMPARE(m_writer.seen->takeSorted(2),
             QList<QVariantList>({{"sigActionDeleted", true, guid}, {"sigPushActionDeleted", guid, task}}));
    // The next thing "none" sees after the modification is this deletion, which shows that neither
    // the save nor the refused request pushed anything to it.
    QCOMPARE(m_none.seen->take(1), QList<QVariantList>({{"sigPushActionDeleted", guid, task}}));

    // The list is empty after the deletion. Its answer being the writer's next signal also shows
    // that no extra push came in between.
    m_writer.client->listActions(task);
    QCOMPARE(m_writer.seen->take(1), QList<QVariantList>({{"sigActionList", QJsonArray()}}));
}

// Provides a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestActionFunctions)
#include "tst_actionfunctions.moc"
