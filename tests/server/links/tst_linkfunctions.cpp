// The module "LinkServer" over the wire: a real server on 127.0.0.1 driven by LinkClient and by
// plain requests, as the administrator and as a user who holds read_context on one task only.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/cryptoutil.h"
#include "links/linkclient.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/requestfactory.h"
#include "protocol/responseevent.h"
#include "schema/sqlutil.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/accountusers.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// These integers are what LinkClient takes as a link type. Raw requests through askLinks() carry
// the names instead: contextTravelsAsTheServerReadsIt() checks that Child goes out as "child".
constexpr int Child = 1;
constexpr int Parent = 2;
constexpr int Related = 3;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 NoteType = 13;
// Milliseconds, as the QTest wait functions read it. It is an upper bound: the waits end as soon
// as their condition holds.
constexpr int Wait = 10000;

const QString ReaderName = QStringLiteral("reader");
const QString ReaderPassword = QStringLiteral("reader-secret");
// Well formed, but no fixture entity is registered under it, so guid() and guids() hand it on
// unchanged.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

// Asks the module "LinkServer" as peer.
RawAnswer askLinks(ServerPeer& peer, const QString& function, const QVariantMap& params)
{
    return peer.ask(QStringLiteral("LinkServer"), function, params);
}

// A LinkClient of peer that receives both link pushes once this returns true.
LinkClient* listeningClient(ServerPeer& peer)
{
    // Callers must check the result for null, which stands for a failed creation as well as for a
    // subscription not confirmed within Wait.
    auto* client = peer.session.createClient<LinkClient>(OrvoSession::Main);
    if (!client)
        return nullptr;
    const QStringList ids = {LinkClient::linkAddedPushId(), LinkClient::linkRemovedPushId()};
    for (const QString& id : ids)
        client->listenToPushEvent(id);
    return subscribeAll(peer.session, ids, Wait) ? client : nullptr;
}

// Keeps the order of the answer. An entry without "linkedGuid" becomes an empty string instead of
// being dropped, so a malformed entry still makes the comparison fail.
QStringList linkedGuids(const QVariantList& links)
{
    QStringList guids;
    for (const QVariant& link : links)
        guids << link.toMap().value(QStringLiteral("linkedGuid")).toString();
    return guids;
}


} // namespace

// The slots run in the order of their declaration against one server and one database, and what
// they change stays for the slots after them. They therefore work on separate entities: P2 and T3
// for the first add, T2 and T5 for the refused targets, N1 and N2 for the removal, N4 and N5 for
// the context. The chain P1 > T1 > T2 must survive, because linkTest() and answers() both read it.
class TestLinkFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void addedChildListsItsParent();
    void linkTest_data();
    void linkTest();
    void refusedTargetsAreNeitherReportedNorPushed();
    void removeReportsOnlyRemovedLinks();
    void contextTravelsAsTheServerReadsIt();
    void answers_data();
    void answers();
    void failedTestIsNoAllowance();

private:
    // The fixture: entities by label, links and the reader, written before the server starts.
    bool prepareData(const QString& path);
    // A label missing from m_guids comes back as it is. That lets UnknownGuid stand among labels,
    // but a mistyped label is sent to the server as if it were a guid.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    QStringList guids(const QStringList& labels) const;

    // Declared before the peers, so that it is destroyed after them even when cleanupTestCase()
    // has not reset the pointers.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ServerPeer> m_admin;
    std::unique_ptr<ServerPeer> m_reader;
    // Fixture label to the guid the database gave the entity, for example "P1". Filled by
    // prepareData() and only read afterwards.
    QHash<QString, QString> m_guids;
};

void TestLinkFunctions::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the whole class, not just this one.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    m_admin = ServerPeer::forAdmin(*m_server);
    m_reader = ServerPeer::forUser(*m_server, ReaderName, ReaderPassword);
    // The peers connect while the event loop runs, which this macro keeps going between its
    // checks. The tests send requests at once, so both must be connected here.
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->connected() && m_reader->connected(), Wait);
}

// The peers go before the server they were made for. Resetting a null pointer does nothing, so
// this also holds after a skipped or failed setup.
void TestLinkFunctions::cleanupTestCase()
{
    m_reader.reset();
    m_admin.reset();
    m_server.reset();
}

// Stops at the first step that fails and returns false, which ends the setup before the server is
// started. The entities come first because the links and the reader's right refer to their guids.
bool TestLinkFunctions::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    Utility::SqlUtil util(&db);
    const QList<QPair<QString, qint32>> entities{
        {"P1", ProjectType}, {"P2", ProjectType}, {"T1", TaskType}, {"T2", TaskType}, {"T3", TaskType},
        {"T4", TaskType},    {"T5", TaskType},    {"N1", NoteType}, {"N2", NoteType}, {"N3", NoteType},
        {"N4", NoteType},    {"N5", NoteType},
    };
    for (const auto& entity : entities) {
        const QString created = util.createEntity(nullptr, entity.second, nullptr, nullptr, TestServer::adminGuid());
        if (created.isEmpty())
            return false;
        m_guids.insert(entity.first, created);
    }
    // The SELECT turns two guids and an option name into row ids. If one of them matches nothing,
    // it yields no row and the INSERT adds none without an SQL error, so a wrong label shows up
    // only in the tests that read the link.
    const QString link = QStringLiteral(
        "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
        " SELECT a.entity_id, b.entity_id, o.id, 0 FROM entity_data a, entity_data b, field_relative_options o"
        " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?");
    // P1 > T1 > T2 along "child"; N1 related to N2.
    return SqlRows::run(&db, link, {guid("P1"), guid("T1"), QStringLiteral("child")})
           && SqlRows::run(&db, link, {guid("T1"), guid("T2"), QStringLiteral("child")})
           && SqlRows::run(&db, link, {guid("N1"), guid("N2"), QStringLiteral("related")})
           // The reader may log in and read T1 and what lies below it, nothing else.
           && !AccountUsers::createUser(&db, ReaderName, ReaderPassword, {QStringLiteral("login")},
                                        {{guid("T1"), {QStringLiteral("read_context")}}})
                   .isEmpty();
}

// Keeps the order of the labels, which matters because the results are compared as ordered lists.
QStringList TestLinkFunctions::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

// Adds the link from the parent's side and reads it back from the child's, so the server must
// answer "parent" for a link that was given as "child".
void TestLinkFunctions::addedChildListsItsParent()
{
    LinkClient* listener = listeningClient(*m_admin);
    QVERIFY(listener);
    // Both spies must exist before the request, since a spy does not record signals emitted
    // earlier.
    QSignalSpy added(listener, &LinkClient::sigPushLinksAdded);
    QSignalSpy listed(listener, &LinkClient::sigLinkList);

    listener->addLinks(guid("P2"), {guid("T3")}, Child);
    QVERIFY(QTest::qWaitFor([&] { return !added.isEmpty(); }, Wait));
    // The push carries the source, the list of targets and the guid of the user who made the
    // change, here the administrator.
    QCOMPARE(added.first(), QVariantList({guid("P2"), QStringList{guid("T3")}, TestServer::adminGuid()}));

    // With true as last argument the entries are expected to bear "linkedType" too. The listings
    // by context leave it out and expect "linkedGuid" alone.
    listener->listLinks(guid("T3"), Parent, 0, QString(), 0, true);
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, Wait));
    QCOMPARE(listed.first().at(0).toString(), guid("T3"));
    QCOMPARE(listed.first().at(1).toInt(), Parent);
    const QJsonArray expected{QJsonObject{{"linkedGuid", guid("P2")}, {"linkedType", "project"}}};
    QCOMPARE(listed.first().at(2).toJsonArray(), expected);
    listener->setDone();
}

// The column conflict holds the label of the entity the server is expected to name, or an empty
// string where the link is allowed.
void TestLinkFunctions::linkTest_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("tgt");
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QString>("conflict");
    // Stored: P1 > T1 > T2 along "child".
    QTest::newRow("task of another project") << "P2" << "T1" << Child << "P2";
    // T2 already lies below T1, so T1 as a child of T2 would give T1 > T2 > T1. The source is the
    // entity named.
    QTest::newRow("closes a cycle") << "T2" << "T1" << Child << "T2";
    // The same loop asked from the other end: T2 as parent of T1. Again the source is named, which
    // is now T1.
    QTest::newRow("closes a cycle, read upwards") << "T1" << "T2" << Parent << "T1";
    QTest::newRow("with itself") << "N3" << "N3" << Related << "N3";
    // T4 has no links yet. Asking must not store one: answers() later expects T2 as the sole child
    // of T1.
    QTest::newRow("allowed") << "T1" << "T4" << Child << "";
}

void TestLinkFunctions::linkTest()
{
    QFETCH(QString, src);
    QFETCH(QString, tgt);
    QFETCH(int, linkType);
    QFETCH(QString, conflict);

    auto* client = m_admin->session.createClient<LinkClient>(OrvoSession::Main);
    QVERIFY(client);
    QSignalSpy tested(client, &LinkClient::sigLinkTested);
    client->testLink(guid(src), guid(tgt), linkType);
    QVERIFY(QTest::qWaitFor([&] { return !tested.isEmpty(); }, Wait));
    // The spy keeps its own copies of the arguments, so they can still be compared after this
    // call.
    client->setDone();
    QCOMPARE(tested.first(), QVariantList({guid(src), guid(tgt), linkType, conflict.isEmpty() ? QString() : guid(conflict)}));
}

void TestLinkFunctions::refusedTargetsAreNeitherReportedNorPushed()
{
    LinkClient* listener = listeningClient(*m_admin);
    QVERIFY(listener);
    QSignalSpy added(listener, &LinkClient::sigPushLinksAdded);

    // T1 would close a cycle, the unknown guid names nothing, T2 is the source itself.
    const auto answer = askLinks(*m_admin, QStringLiteral("LinkAdd"),
                                     {{"linkType", "child"}, {"srcGuid", guid("T2")},
                                      {"tgtGuids", guids({"T1", UnknownGuid, "T2", "T5"})}});
    // Refused targets do not fail the call. Of the four sent, T5 alone is added, and the code is
    // still OK.
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(answer.data.value("addedGuids").toStringList(), QStringList{guid("T5")});
    // The push may come before or after the answer.
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, Wait);
    QCOMPARE(added.first().at(1).toStringList(), QStringList{guid("T5")});
    listener->setDone();

    // The refused cycle left the old link: T1 is still T2's parent, not its child.
    QCOMPARE(linkedGuids(askLinks(*m_admin, "LinkList", {{"linkType", "parent"}, {"guid", guid("T2")}}).data.value("links").toList()),
             QStringList{guid("T1")});
    // T5 stays below T2 from here on.
    QCOMPARE(linkedGuids(askLinks(*m_admin, "LinkList", {{"linkType", "child"}, {"guid", guid("T2")}}).data.value("links").toList()),
             QStringList{guid("T5")});
}

void TestLinkFunctions::removeReportsOnlyRemovedLinks()
{
    LinkClient* listener = listeningClient(*m_admin);
    QVERIFY(listener);
    QSignalSpy removed(listener, &LinkClient::sigPushLinksRemoved);

    // Only N2 is linked from N1; N3 is not, the unknown guid names nothing.
    const auto answer = askLinks(*m_admin, QStringLiteral("LinkRemove"),
                                     {{"linkType", "related"}, {"srcGuid", guid("N1")},
                                      {"tgtGuids", guids({"N3", "N2", UnknownGuid})}});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    // N3 exists but is not linked, and the unknown guid has no entity. Both are left out of the
    // answer without turning it into an error.
    QCOMPARE(answer.data.value("removedGuids").toStringList(), QStringList{guid("N2")});
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, Wait);
    QCOMPARE(removed.first(), QVariantList({guid("N1"), QStringList{guid("N2")}, TestServer::adminGuid()}));
    listener->setDone();

    const auto listing = askLinks(*m_admin, "LinkList", {{"linkType", "related"}, {"guid", guid("N1")}});
    // Checked before the list, because a failed request without "links" would also read as an
    // empty list.
    QCOMPARE(listing.code, int(DispatchResult::OK));
    QCOMPARE(linkedGuids(listing.data.value("links").toList()), QStringList());
}

void TestLinkFunctions::contextTravelsAsTheServerReadsIt()
{
    // The parameters bear the server's names.
    const QList<EventData> plain = LinkClient::listLinksParams(guid("N4"), Child, 0, QString(), false);
    // The 0, the empty context and the false add no parameters, which leaves the link type and the
    // guid.
    QCOMPARE(plain.size(), 2);
    QCOMPARE(plain.at(0).name + "=" + plain.at(0).value.toString(), QStringLiteral("linkType=child"));
    QCOMPARE(plain.at(1).name, QStringLiteral("guid"));
    const QList<EventData> change = LinkClient::changeLinksParams(guid("N4"), {guid("N5")}, Related, guid("P1"));
    QCOMPARE(change.last().name, QStringLiteral("contextGuid"));

    LinkClient* listener = listeningClient(*m_admin);
    QVERIFY(listener);
    QSignalSpy added(listener, &LinkClient::sigPushLinksAdded);
    QSignalSpy listed(listener, &LinkClient::sigLinkList);
    listener->addLinks(guid("N4"), {guid("N5")}, Related, guid("P1"));
    QVERIFY(QTest::qWaitFor([&] { return !added.isEmpty(); }, Wait));
    QCOMPARE(added.first().at(1).toStringList(), QStringList{guid("N5")});

    // Written in P1's context: listed there, not in P2's.
    listener->listLinks(guid("N4"), Related, 0, guid("P1"));
    QVERIFY(QTest::qWaitFor([&] { return !listed.isEmpty(); }, Wait));
    // Sent after the first listing has arrived, so that index 0 belongs to P1's context and index
    // 1 to P2's.
    listener->listLinks(guid("N4"), Related, 0, guid("P2"));
    QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 2, Wait);
    listener->setDone();
    const QJsonArray inContext{QJsonObject{{"linkedGuid", guid("N5")}}};
    QCOMPARE(listed.at(0).at(2).toJsonArray(), inContext);
    // An empty listing is still signalled, otherwise the wait for two signals would run out.
    QCOMPARE(listed.at(1).at(2).toJsonArray(), QJsonArray());
}

void TestLinkFunctions::answers_data()
{
    QTest::addColumn<bool>("asReader");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("links");

    // The expected links are given as labels and translated here, whereas guids inside params must
    // be translated by the caller. Leaving links out of a LinkList row that ends in OK means an
    // empty list is expected.
    const auto row = [this](const char* name, bool asReader, const char* function, const QVariantMap& params,
                            DispatchResult::ResponseCode code, const QStringList& links = {}) {
        QTest::newRow(name) << asReader << QString::fromLatin1(function) << params << int(code) << guids(links);
    };
    using R = DispatchResult;
    row("unknown link type", false, "LinkList", {{"linkType", "nope"}, {"guid", guid("P1")}}, R::ParameterError);
    // An empty guid and an absent one are both parameter errors, not empty listings.
    row("empty guid", false, "LinkList", {{"linkType", "child"}, {"guid", ""}}, R::ParameterError);
    row("no guid", false, "LinkList", {{"linkType", "child"}}, R::ParameterError);
    row("add with unknown type", false, "LinkAdd",
        {{"linkType", "nope"}, {"srcGuid", guid("P1")}, {"tgtGuids", guids({"T4"})}}, R::ParameterError);
    row("remove without targets", false, "LinkRemove", {{"linkType", "child"}, {"srcGuid", guid("P1")}},
        R::ParameterError);
    row("test without target", false, "LinkTest", {{"linkType", "child"}, {"srcGuid", guid("P1")}},
        R::ParameterError);
    // T2 is not expected, since a listing covers direct children and not the whole subtree.
    row("admin lists", false, "LinkList", {{"linkType", "child"}, {"guid", guid("P1")}}, R::OK, {"T1"});
    row("reader lists unreadable", true, "LinkList", {{"linkType", "child"}, {"guid", guid("P1")}},
        R::AccessDenied);
    // T2 is readable through the right on T1. T5, by now a child of T2, does not appear.
    row("reader's readable child", true, "LinkList", {{"linkType", "child"}, {"guid", guid("T1")}}, R::OK, {"T2"});
    // T1 itself is readable, so the answer is OK, but P1 above it is not and is silently left out.
    // Compare the row that asks for P1 directly and is denied.
    row("reader's unreadable parent", true, "LinkList", {{"linkType", "parent"}, {"guid", guid("T1")}}, R::OK);
    // T1 is readable to the reader, so the denial shows that read_context does not allow changing
    // links.
    row("reader adds", true, "LinkAdd", {{"linkType", "child"}, {"srcGuid", guid("T1")}, {"tgtGuids", guids({"T4"})}},
        R::AccessDenied);
}

// The links are compared for successful listings only; in the other rows that column carries no
// expectation.
void TestLinkFunctions::answers()
{
    QFETCH(bool, asReader);
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QStringList, links);

    const auto answer = askLinks(asReader ? *m_reader : *m_admin, function, params);
    QCOMPARE(answer.code, code);
    if (function == QLatin1String("LinkList") && code == DispatchResult::OK)
        QCOMPARE(linkedGuids(answer.data.value("links").toList()), links);
}

void TestLinkFunctions::failedTestIsNoAllowance()
{
    // Without the option table the cycle walk cannot run; the answer must not read as "no
    // conflict".
    Database db;
    // A second connection to the database the running server uses, so the rename takes effect
    // under it.
    db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(SqlRows::run(&db, "ALTER TABLE field_relative_options RENAME TO broken_options", {}));
    const auto answer =
        askLinks(*m_admin, QStringLiteral("LinkTest"), {{"linkType", "related"}, {"srcGuid", guid("N3")}, {"tgtGuid", guid("N4")}});
    // Renamed back before the answer is checked: a failing QCOMPARE returns at once and would
    // leave the table under the wrong name.
    QVERIFY(SqlRows::run(&db, "ALTER TABLE broken_options RENAME TO field_relative_options", {}));
    QCOMPARE(answer.code, int(DispatchResult::ExecError));
}

// Runs the tests in a QCoreApplication: the waits and the network get their event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(TestLinkFunctions)
#include "tst_linkfunctions.moc"
