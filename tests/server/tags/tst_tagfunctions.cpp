// The module "TagServer" over the wire: a real server on 127.0.0.1 and the users of a
// RightsAccount plus "tagger" (write_task, write_project and write_tags everywhere) and "wctx"
// (write_task, write_tags, and write_context on P without read_context). Every test starts
// without live tags, with a fresh task "obj" in P. Rows are read back with the sqlite3 shell,
// apart from the server; filters are checked against a plain FTS4 table made there.

#include "db/database.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "support/failnextfunction.h"
#include "support/propertytestmodule.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testmodule.h"

#include <QRegularExpression>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Bounds the wait for a login connection in peer(); ask() does not pass it on to the requests
// themselves.
constexpr int Wait = 10000;
const QString TagModule = QStringLiteral("TagServer");
// The name under which initTestCase registers the module holding FailNextFunction; a request for
// the hook has to be addressed to it instead of TagModule.
const QString HooksModule = QStringLiteral("TagTestHooks");
// The ids of all tags and of the live ones, for statements.
const QString TagIds = QStringLiteral(
    "SELECT e.entity_id FROM entity_data e JOIN types_entity t ON t.id = e.entity_type WHERE t.entity_type = 'tag'");
// Appending works because TagIds ends inside its WHERE clause. TagIds has to stay defined above
// this line, since globals of one source file are initialised in the order they are written.
const QString LiveTagIds = TagIds + QStringLiteral(" AND e.deleted = 0");

// Takes its list by value, so the caller's copy keeps its order. The comparison is by character
// code: "Alpha" comes before "alpha", and "x (2)|0" before "x|0". Expected and actual lists both
// go through it wherever the row order of a statement means nothing.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// A test builds its start state by writing rows straight into the server's database with
// makeTags() and carry(), sends one or more requests through ask(), and reads the outcome with
// shell(). Entities are addressed by labels that m_account maps to guids. Tag labels begin with
// "#", so the name "alpha" and the label "#alpha" stay distinct in request parameters. The server
// and its connections live for the whole run; init() resets tags and labels before every data row.
class TestTagFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void saveCases_data();
    void saveCases();
    void saveRefusalsChangeNothing_data();
    void saveRefusalsChangeNothing();
    void failingStepAnswersItsText();
    void listSizeLimit_data();
    void listSizeLimit();
    void propertyWriteAndTagSaveLeaveIdenticalRows();
    void loadAnswers_data();
    void loadAnswers();
    void recentListStartsWithTheUsersSavedTags();
    void exactNameListsThatNameOnly();
    void filters_data();
    void filters();
    void getProperties();

private:
    ServerPeer* peer(const QString& user);
    // The answer to a request of user, labels in params resolved.
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params,
                  const QString& module = TagModule);
    QStringList shell(const QString& sql) const;
    QString entityIdSql(const QString& label) const;

    // A task below parent, labelled.
    QString makeTask(const QString& label, const QString& parent = QStringLiteral("P"));
    // A tag of that name, made outside the server, labelled "#name" ("#name#2" for the second
    // of a name, and so on).
    QString makeTag(const QString& name);
    void makeTags(const QStringList& names);
    // Attaches the labelled tags to the object directly, at positions 0, 1, ... when ordered.
    void carry(const QString& object, const QStringList& tags, bool ordered);
    // One element per entry: "name" carries only the name, "@label" only the label's guid, ""
    // neither.
    QVariantList elements(const QStringList& entries) const;

    // The names of the tags attached to the object, sorted.
    QStringList attachedTo(const QString& object) const;
    // The object's tag order as "name@position".
    QStringList orderOf(const QString& object) const;
    // Every named tag as "name|deleted", sorted.
    QStringList tagStates() const;
    // The names of the tags that user stamped privately, sorted.
    QStringList stampedBy(const QString& user) const;
    // Every row a tag save may touch.
    QStringList snapshot() const;
    // The guids of an answer's "objects", in order.
    static QStringList guidsOf(const RawAnswer& answer);

    // Set only once initTestCase has found openssl, so it is still null when the run is skipped.
    std::unique_ptr<TestServer> m_server;
    // A second connection to the database file the server uses. The tests write their start state
    // through it and read results through shell() instead.
    Database m_db;
    // The labels of the account's entities and users; m_account adds those of one test.
    RightsAccount m_users;
    RightsAccount m_account;
    // One logged-in connection per user name, filled on demand by peer() and kept across tests.
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    int m_tasks = 0;
};

// The order matters: prepare() comes before the database is opened at the configured location, the
// accounts are written through that connection, and the server starts last, when users and rights
// are in place.
void TestTagFunctions::initTestCase()
{
    // A skip in initTestCase skips every test function of the class; cleanupTestCase still runs
    // and then finds no peers and a null server.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // Adds two modules to the server: the property module, whose taskSetProperties is the other
    // way to save tags, and the one with the hook that makes a chosen statement fail.
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) {
        PropertyTestModule::factory()(modules);
        modules << new TestModule(HooksModule, {new FailNextFunction});
    });
    QVERIFY(m_server->prepare());
    m_db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db.isOpen());
    QVERIFY(m_account.prepare(&m_db));
    const QString login = QStringLiteral("login");
    m_account.insert(QStringLiteral("tagger"),
                     AccountUsers::createUser(&m_db, QStringLiteral("tagger"), RightsAccount::password(),
                                              {login, "write_task", "write_project", "write_tags"}));
    // The right on P needs P's guid, so this has to follow m_account.prepare(). The grant is
    // write_context alone, which lets the tests tell writing an object's tags from reading them.
    m_account.insert(QStringLiteral("wctx"),
                     AccountUsers::createUser(&m_db, QStringLiteral("wctx"), RightsAccount::password(),
                                              {login, "write_task", "write_tags"},
                                              {{m_account.guid("P"), {"write_context"}}}));
    // A label that still resolves to its own text stands for a user that was not created. Without
    // this check the failure would only show later, as logins that do not work.
    QVERIFY(m_account.guid("tagger") != QLatin1String("tagger") && m_account.guid("wctx") != QLatin1String("wctx"));
    // Keeps the labels as they are before any test adds tags or tasks; init() copies them back.
    m_users = m_account;
    QVERIFY(m_server->start());
}

// Runs before each data row, not just before each test function, so rows of one table cannot see
// each other's tags. The entity rows of old tags stay behind, marked deleted.
void TestTagFunctions::init()
{
    // No live tag, no attachment, and no name, position or stamp of a tag is left from before;
    // neither are the labels of earlier tags and tasks.
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("DELETE FROM field_tag_data")));
    // Deleting the names matters as much as deleting the tags: tagStates() reports deleted tags
    // too, so a leftover name would turn up as an extra "alpha|1" in the next test. TagIds rather
    // than LiveTagIds is used here so that tags deleted by an earlier save are covered.
    for (const char* table : {"field_order_data", "field_name_data", "field_lastmodifiedtime_data",
                              "field_lastmodifiedtime_private_data"}) {
        QVERIFY(SqlRows::run(&m_db, QStringLiteral("DELETE FROM %1 WHERE entity_id IN (%2)")
                                        .arg(QLatin1String(table), TagIds)));
    }
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id IN (%1)")
                                    .arg(TagIds)));
    // Without this reset makeTag() would find "#alpha" taken and label the new tag "#alpha#2",
    // while the test went on using "#alpha" for a deleted one. It has to come before makeTask(),
    // which adds the label "obj".
    m_account = m_users;
    QVERIFY(!makeTask(QStringLiteral("obj")).isEmpty());
}

void TestTagFunctions::cleanupTestCase()
{
    // The connections go first, while the server they were made for still exists.
    m_peers.clear();
    m_server.reset();
}

// Logs the user in on first use and hands out the same connection afterwards. The pointer belongs
// to m_peers and stays valid until cleanupTestCase. Reuse is more than a saving:
// failingStepAnswersItsText needs its hook request and its save on one connection.
ServerPeer* TestTagFunctions::peer(const QString& user)
{
    auto known = m_peers.find(user);
    if (known == m_peers.end()) {
        std::unique_ptr<ServerPeer> made = ServerPeer::forLogin(*m_server, user, RightsAccount::password());
        ServerPeer* raw = made.get();
        // A connection that did not come up is dropped with the local owner and never stored, so
        // the next request of that user tries again.
        if (!raw->waitConnected(Wait))
            return nullptr;
        known = m_peers.emplace(user, std::move(made)).first;
    }
    return known->second.get();
}

// Labels are replaced by guids just before sending, which lets data tables name entities that do
// not exist yet when the table is built. Without a connection the answer is a default-constructed
// RawAnswer.
RawAnswer TestTagFunctions::ask(const QString& user, const QString& function, const QVariantMap& params,
                                const QString& module)
{
    ServerPeer* asking = peer(user);
    return asking ? asking->ask(module, function, m_account.resolved(params)) : RawAnswer();
}

// Runs the sqlite3 program on the database file and returns one entry per output line.
QStringList TestTagFunctions::shell(const QString& sql) const
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    // A failed shell run gives a marker line instead of an empty list, so a test that expects no
    // rows cannot pass because the statement never ran.
    return ok ? lines : QStringList{QStringLiteral("(sqlite3 failed)")};
}

// The result is a scalar subquery in parentheses, ready to stand after "=". For a guid that is not
// in the table it yields NULL, and the comparison then matches no row.
QString TestTagFunctions::entityIdSql(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside a statement.
    return QStringLiteral("(SELECT entity_id FROM entity_data WHERE guid = '%1')").arg(m_account.guid(label));
}

// Writes the task directly to the database, not through a server function. Returns an empty string
// on failure, which callers check with QVERIFY.
QString TestTagFunctions::makeTask(const QString& label, const QString& parent)
{
    const QString guid = Utility::SqlUtil(&m_db).createEntity(nullptr, RightsAccount::TaskType, nullptr, nullptr,
                                                              TestServer::adminGuid());
    // The label has to be known before addChild(), which is given parent and child as labels.
    m_account.insert(label, guid);
    if (guid.isEmpty() || !m_account.addChild(&m_db, parent, label))
        return QString();
    return guid;
}

// Creates the entity first and then its name row, finding the entity id through the new guid. No
// check for an existing name is made, which is how tests get several tags of one name.
QString TestTagFunctions::makeTag(const QString& name)
{
    const QString guid =
        Utility::SqlUtil(&m_db).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr, TestServer::adminGuid());
    // A failure ends the whole program, because QVERIFY returns without a value and cannot be used
    // in a function that returns a string.
    if (guid.isEmpty()
        || !SqlRows::run(&m_db,
                         QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) "
                                        "SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                         {name, guid}))
        qFatal("cannot make tag %s", qPrintable(name));
    QString label = QLatin1Char('#') + name;
    // Counts up to the first free label: three tags named "x" become "#x", "#x#2" and "#x#3". An
    // empty name gets the label "#".
    for (int k = 2; m_account.contains(label); ++k)
        label = QStringLiteral("#%1#%2").arg(name).arg(k);
    m_account.insert(label, guid);
    return guid;
}

// Tags are created in list order, and tests rely on it: of two equal names the one listed first is
// the older.
void TestTagFunctions::makeTags(const QStringList& names)
{
    for (const QString& name : names)
        makeTag(name);
}

// A statement that fails is recorded as a failure of the running test. With ordered false only the
// attachment is written, so orderOf() finds nothing for the object.
void TestTagFunctions::carry(const QString& object, const QStringList& tags, bool ordered)
{
    for (int i = 0; i < tags.size(); ++i) {
        // Here the object is the entity and the tag the value; in the order row below the roles
        // are turned round.
        QVERIFY(SqlRows::run(&m_db,
                             QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id) "
                                            "SELECT o.entity_id, t.entity_id FROM entity_data o, entity_data t "
                                            "WHERE o.guid = ? AND t.guid = ?"),
                             {m_account.guid(object), m_account.guid(tags.at(i))}));
        if (ordered) {
            // The tag is the entity, its position the value and the object the context; the two
            // zeros are the same ones orderOf() filters on. The bound values follow the question
            // marks: position first, then the object's guid, then the tag's.
            QVERIFY(SqlRows::run(&m_db,
                                 QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, "
                                                "field_context_id, field_relative_option_id, field_subcontext_id) "
                                                "SELECT t.entity_id, ?, o.entity_id, 0, 0 "
                                                "FROM entity_data o, entity_data t WHERE o.guid = ? AND t.guid = ?"),
                                 {i, m_account.guid(object), m_account.guid(tags.at(i))}));
        }
    }
}

// For example {"beta", "@#alpha", ""} becomes a map with the name "beta", a map with the guid of
// the tag labelled "#alpha", and an empty map. The labels must already exist, so tags are made
// before this is called.
QVariantList TestTagFunctions::elements(const QStringList& entries) const
{
    QVariantList list;
    for (const QString& entry : entries) {
        if (entry.isEmpty())
            list << QVariantMap();
        else if (entry.startsWith(QLatin1Char('@')))
            list << QVariantMap{{"guid", m_account.guid(entry.mid(1))}};
        else
            list << QVariantMap{{"name", entry}};
    }
    return list;
}

// Reads the attachments only and ignores the deleted flag; whether a tag is still live is left to
// tagStates().
QStringList TestTagFunctions::attachedTo(const QString& object) const
{
    return sorted(shell(QStringLiteral("SELECT n.field_value FROM field_tag_data t JOIN field_name_data n "
                                       "ON n.entity_id = t.field_value_id WHERE t.entity_id = %1")
                            .arg(entityIdSql(object))));
}

// Deliberately not passed through sorted(), since the order by position is what gets compared.
// Positions may have gaps: a list naming alpha, beta, alpha gives "beta@1", "alpha@2".
QStringList TestTagFunctions::orderOf(const QString& object) const
{
    return shell(QStringLiteral("SELECT n.field_value || '@' || o.field_value_id FROM field_order_data o "
                                "JOIN field_name_data n ON n.entity_id = o.entity_id WHERE o.field_context_id = %1 "
                                "AND o.field_relative_option_id = 0 AND o.field_subcontext_id = 0 "
                                "ORDER BY o.field_value_id, o.entity_id")
                     .arg(entityIdSql(object)));
}

// Looks at the whole database, not at one object, so it also shows tags that a save created,
// renamed or deleted without leaving them attached.
QStringList TestTagFunctions::tagStates() const
{
    return sorted(shell(QStringLiteral("SELECT n.field_value || '|' || e.deleted FROM field_name_data n "
                                       "JOIN entity_data e USING (entity_id) JOIN types_entity t "
                                       "ON t.id = e.entity_type WHERE t.entity_type = 'tag'")));
}

// The statement does not ask for the entity type: a private stamp by this user on another named
// entity would be listed as well.
QStringList TestTagFunctions::stampedBy(const QString& user) const
{
    return sorted(shell(QStringLiteral("SELECT n.field_value FROM field_lastmodifiedtime_private_data p "
                                       "JOIN field_name_data n USING (entity_id) WHERE p.writer_id = %1")
                            .arg(entityIdSql(user))));
}

// Covers the whole database, so a change to another object's rows shows up too. For entities it
// takes the id and the deleted flag, which reveals a created entity as an extra row and a deletion
// as a changed one.
QStringList TestTagFunctions::snapshot() const
{
    QStringList rows;
    // The table name leads each row, which tells rows of equal values in different tables apart.
    // Rows are sorted per table because the statement sets no order.
    for (const char* table : {"field_tag_data", "field_order_data", "field_name_data", "field_lastmodifiedtime_data",
                              "field_lastmodifiedtime_private_data"})
        rows << sorted(shell(QStringLiteral("SELECT '%1', * FROM %1").arg(QLatin1String(table))));
    return rows << shell(QStringLiteral("SELECT entity_id, deleted FROM entity_data ORDER BY 1"));
}

// An answer without "objects" gives an empty list, the same as an answer with none in it, so
// callers that expect emptiness have to check the code themselves.
QStringList TestTagFunctions::guidsOf(const RawAnswer& answer)
{
    QStringList guids;
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList())
        guids << object.toMap().value(QStringLiteral("guid")).toString();
    return guids;
}

// A row gives the start state, the sent entries and the full expected end state. The last column
// must list every tag of the test, deleted ones included, and the order column also supplies the
// expected stamps.
void TestTagFunctions::saveCases_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("made");
    // Labels of made tags that obj carries at positions 0, 1, ..., and that TQ carries.
    QTest::addColumn<QStringList>("carried");
    QTest::addColumn<QStringList>("elsewhere");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("sendTags");
    QTest::addColumn<QStringList>("attached");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("tags");

    using L = QStringList;
    // Only beta exists beforehand; alpha is created by the save. Positions come from the places in
    // the sent list.
    QTest::newRow("a new and an existing name") << "tagger" << L{"beta"} << L() << L() << L{"alpha", "beta"} << true
                                                << L{"alpha", "beta"} << L{"alpha@0", "beta@1"}
                                                << L{"alpha|0", "beta|0"};
    // Alpha loses its only carrier and becomes deleted. The next row differs just in TQ carrying
    // alpha too, and there it stays live.
    QTest::newRow("a dropped tag is deleted")
        << "tagger" << L{"alpha", "beta"} << L{"#alpha", "#beta"} << L() << L{"beta"} << true << L{"beta"}
        << L{"beta@0"} << L{"alpha|1", "beta|0"};
    QTest::newRow("a dropped tag carried elsewhere stays")
        << "tagger" << L{"alpha", "beta"} << L{"#alpha", "#beta"} << L{"#alpha"} << L{"beta"} << true << L{"beta"}
        << L{"beta@0"} << L{"alpha|0", "beta|0"};
    QTest::newRow("another order only moves")
        << "tagger" << L{"alpha", "beta", "gamma"} << L{"#alpha", "#beta", "#gamma"} << L()
        << L{"gamma", "alpha", "beta"} << true << L{"alpha", "beta", "gamma"} << L{"gamma@0", "alpha@1", "beta@2"}
        << L{"alpha|0", "beta|0", "gamma|0"};
    // The oldest tag keeps the name and is the one attached; the others become "x (2)" and "x (3)"
    // and stay live though nothing carries them. With filler made between them, the numbers count
    // the duplicates and not the places in creation order, which would be 3 and 4.
    QTest::newRow("younger duplicates are numbered") << "tagger" << L{"x", "filler", "x", "x"} << L() << L() << L{"x"}
                                                     << true << L{"x"} << L{"x@0"}
                                                     << L{"filler|0", "x (2)|0", "x (3)|0", "x|0"};
    // An empty list detaches all three and still renames the younger two. Only "x (3)" survives,
    // because TQ carries it.
    QTest::newRow("duplicates are detached with their name")
        << "tagger" << L{"x", "filler", "x", "x"} << L{"#x", "#x#2", "#x#3"} << L{"#x#3"} << L() << true << L() << L()
        << L{"filler|0", "x (2)|1", "x (3)|0", "x|1"};
    // The attachment goes by the name: "Phase 1" is cleaned to "Phase", and a tag of that name is
    // created and attached. The position and the stamp go by the guid, so they stay with "Phase
    // 1", which ends up deleted.
    QTest::newRow("a guid alone stands for its cleaned name")
        << "tagger" << L{"Phase 1"} << L{"#Phase 1"} << L() << L{"@#Phase 1"} << true << L{"Phase"}
        << L{"Phase 1@0"} << L{"Phase 1|1", "Phase|0"};
    QTest::newRow("names differing in case are different tags")
        << "tagger" << L{"alpha"} << L{"#alpha"} << L() << L{"Alpha"} << true << L{"Alpha"} << L{"Alpha@0"}
        << L{"Alpha|0", "alpha|1"};
    // In contrast to a name derived from a guid, a name that is sent is not cleaned: punctuation,
    // double spaces and outer spaces all survive.
    QTest::newRow("names are kept as given") << "tagger" << L() << L() << L() << L{"C++ & co.", " two  words "}
                                             << true << L{" two  words ", "C++ & co."}
                                             << L{"C++ & co.@0", " two  words @1"}
                                             << L{" two  words |0", "C++ & co.|0"};
    // The ignored element takes no position either: beta, third in the list, ends at 1 and not at
    // 2.
    QTest::newRow("an element without guid and name is ignored")
        << "tagger" << L() << L() << L() << L{"alpha", "", "beta"} << true << L{"alpha", "beta"}
        << L{"alpha@0", "beta@1"} << L{"alpha|0", "beta|0"};
    // Alpha stands at places 0 and 2 and ends at 2, attached once. Beta keeps 1, and nothing moves
    // up to 0.
    QTest::newRow("a repeated name keeps its last place")
        << "tagger" << L() << L() << L() << L{"alpha", "beta", "alpha"} << true << L{"alpha", "beta"}
        << L{"beta@1", "alpha@2"} << L{"alpha|0", "beta|0"};
    // Here the request has no "tags" key at all, which has the same effect as an empty list.
    QTest::newRow("without tags every tag is detached")
        << "tagger" << L{"alpha", "beta"} << L{"#alpha", "#beta"} << L() << L() << false << L() << L()
        << L{"alpha|1", "beta|1"};
    // Both tags exist, one given by name and one by guid, so nothing has to be created and
    // write_tags is not needed. The refusal table holds the counterpart with a new name.
    QTest::newRow("without write_tags an existing tag attaches")
        << "writer" << L{"alpha", "beta"} << L{"#alpha"} << L() << L{"beta", "@#alpha"} << true << L{"alpha", "beta"}
        << L{"beta@0", "alpha@1"} << L{"alpha|0", "beta|0"};
    QTest::newRow("a write_context-only user replaces the tags")
        << "wctx" << L{"alpha", "beta"} << L{"#alpha", "#beta"} << L() << L{"beta", "gamma"} << true
        << L{"beta", "gamma"} << L{"beta@0", "gamma@1"} << L{"alpha|1", "beta|0", "gamma|0"};
    QTest::newRow("the administrator") << "admin" << L{"alpha"} << L{"#alpha"} << L() << L{"beta"} << true
                                       << L{"beta"} << L{"beta@0"} << L{"alpha|1", "beta|0"};
}

void TestTagFunctions::saveCases()
{
    QFETCH(QString, user);
    QFETCH(QStringList, made);
    QFETCH(QStringList, carried);
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, entries);
    QFETCH(bool, sendTags);
    QFETCH(QStringList, attached);
    QFETCH(QStringList, order);
    QFETCH(QStringList, tags);

    makeTags(made);
    carry(QStringLiteral("obj"), carried, true);
    carry(QStringLiteral("TQ"), elsewhere, false);
    QVariantMap params{{"guid", "obj"}};
    // Without this the parameter is left out entirely; an empty list is sent as a list.
    if (sendTags)
        params.insert(QStringLiteral("tags"), elements(entries));
    const RawAnswer answer = ask(user, QStringLiteral("TagSave"), params);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data, QVariantMap());

    QCOMPARE(attachedTo(QStringLiteral("obj")), sorted(attached));
    QCOMPARE(orderOf(QStringLiteral("obj")), order);
    QCOMPARE(tagStates(), sorted(tags));
    // Every listed tag, and only those, stamped for the saver.
    QStringList listed;
    // Cuts off just the part after the last "@", so a name containing that character would stay
    // whole: "a@b@0" gives "a@b".
    for (const QString& position : order)
        listed << position.section(QLatin1Char('@'), 0, -2);
    QCOMPARE(stampedBy(user), sorted(listed));
}

// In this table code 5 answers a missing or empty guid, 3 an entity that is not there or tags of
// the wrong shape, and 6 a missing right.
void TestTagFunctions::saveRefusalsChangeNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    // "$label" stands for the label's guid.
    QTest::addColumn<QString>("message");

    // Beta already exists when the save runs, so the rows using it can be refused for the object
    // or the user's rights but not for creating a tag.
    const QVariantList beta{QVariantMap{{"name", "beta"}}};
    const auto save = [&beta](const QString& guid) { return QVariantMap{{"guid", guid}, {"tags", beta}}; };
    QTest::newRow("no guid") << "tagger" << QVariantMap{{"tags", beta}} << 5 << "Missing guid";
    QTest::newRow("an empty guid") << "tagger" << save("") << 5 << "";
    QTest::newRow("an unknown guid") << "tagger" << save("{00000000-0000-4000-8000-0000000000ff}") << 3 << "";
    QTest::newRow("a deleted task") << "tagger" << save("deadTask") << 3 << "";
    QTest::newRow("without the type's write right") << "ctx" << save("obj") << 6 << "";
    QTest::newRow("without any right") << "none" << save("obj") << 6 << "";
    // The write_context right of wctx was granted on P alone, and TQ is not covered by it.
    QTest::newRow("without write_context") << "wctx" << save("TQ") << 6 << "";
    QTest::newRow("without write_tags a new name")
        << "writer" << QVariantMap{{"guid", "obj"}, {"tags", QVariantList{QVariantMap{{"name", "beta"}},
                                                                            QVariantMap{{"name", "gamma"}}}}}
        << 6 << "Creating tag 'gamma' needs the right write_tags";
    // The new name gamma comes before the bad element, so a save that created tags while still
    // checking the list would leave a trace in the snapshot.
    QTest::newRow("a task guid as element")
        << "tagger" << QVariantMap{{"guid", "obj"}, {"tags", QVariantList{QVariantMap{{"name", "gamma"}},
                                                                            QVariantMap{{"guid", "TQ"}}}}}
        << 3 << "'$TQ' names no tag";
    QTest::newRow("a deleted tag as element")
        << "tagger" << QVariantMap{{"guid", "obj"}, {"tags", QVariantList{QVariantMap{{"guid", "#gone"}}}}} << 3
        << "'$#gone' names no tag";
    QTest::newRow("tags that are no list") << "tagger" << QVariantMap{{"guid", "obj"}, {"tags", "beta"}} << 3 << "";
    QTest::newRow("an element that is no map")
        << "tagger" << QVariantMap{{"guid", "obj"}, {"tags", QVariantList{QVariantMap{{"name", "gamma"}}, "beta"}}}
        << 3 << "";
}

// The snapshot is taken after all preparation and right before the request, so any difference
// afterwards comes from the refused save.
void TestTagFunctions::saveRefusalsChangeNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    makeTags({"alpha", "beta", "gone"});
    carry(QStringLiteral("obj"), {"#alpha"}, true);
    carry(QStringLiteral("TQ"), {"#alpha"}, true);
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {m_account.guid("#gone")}));
    QVERIFY(!makeTask(QStringLiteral("deadTask")).isEmpty());
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {m_account.guid("deadTask")}));
    const QStringList before = snapshot();

    const RawAnswer answer = ask(user, QStringLiteral("TagSave"), params);
    QCOMPARE(answer.code, code);
    QString expected = message;
    // Fills in guids that are known only at run time: "'$TQ' names no tag" becomes the same
    // sentence with TQ's guid in the quotes.
    for (const char* label : {"#gone", "TQ"})
        expected.replace(QLatin1Char('$') + QLatin1String(label), m_account.guid(QLatin1String(label)));
    QCOMPARE(answer.message, expected);
    QCOMPARE(snapshot(), before);
}

// Shows that a save is all or nothing: when a step fails midway, the equal snapshots mean that the
// entity and name already made for gamma are gone again. Arming the hook and saving must both use
// "tagger", because peer() then returns the same connection for both.
void TestTagFunctions::failingStepAnswersItsText()
{
    makeTags({"alpha"});
    carry(QStringLiteral("obj"), {"#alpha"}, true);
    const QStringList before = snapshot();
    // The hook fails the next attachment on the saving connection, after the new tag was made.
    QCOMPARE(ask("tagger", QStringLiteral("FailNext"),
                 {{"fragment", "INSERT OR REPLACE INTO field_tag_data"}, {"count", 1}}, HooksModule)
                 .code,
             0);
    const RawAnswer answer = ask("tagger", QStringLiteral("TagSave"),
                                 {{"guid", "obj"}, {"tags", elements({"alpha", "gamma"})}});
    QCOMPARE(answer.code, 5);
    // The message contains the tag's entity id, which the test does not know, so a pattern is
    // matched instead of a fixed text.
    QVERIFY2(QRegularExpression(QStringLiteral("^Attaching tag \\d+ failed$")).match(answer.message).hasMatch(),
             qPrintable(answer.message));
    QCOMPARE(snapshot(), before);
}

// The limit counts sent elements, not different tags: 10,000 pass and one more is refused with
// code 3.
void TestTagFunctions::listSizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");
    QTest::newRow("10,000 elements") << 10000 << 0;
    QTest::newRow("10,001 elements") << 10001 << 3;
}

void TestTagFunctions::listSizeLimit()
{
    QFETCH(int, size);
    QFETCH(int, code);

    makeTags({"alpha", "beta"});
    carry(QStringLiteral("obj"), {"#beta"}, true);
    // The same existing name over and over: the save itself stays small.
    QVariantList tags;
    for (int i = 0; i < size; ++i)
        tags << QVariantMap{{"name", "alpha"}};
    QCOMPARE(ask("tagger", QStringLiteral("TagSave"), {{"guid", "obj"}, {"tags", tags}}).code, code);
    QCOMPARE(attachedTo(QStringLiteral("obj")), code == 0 ? QStringList{"alpha"} : QStringList{"beta"});
    // As a repeated name keeps its last place, 10,000 elements with places 0 to 9999 leave alpha
    // at 9999. The refused list leaves beta where it was.
    QCOMPARE(orderOf(QStringLiteral("obj")), code == 0 ? QStringList{"alpha@9999"} : QStringList{"beta@0"});
}

void TestTagFunctions::propertyWriteAndTagSaveLeaveIdenticalRows()
{
    // The same start twice, under the prefixes "a-" and "b-": one object is saved through the
    // "tags" property, the other through TagSave; their rows must read alike without prefix.
    QVERIFY(!makeTask(QStringLiteral("objB")).isEmpty());
    // Tags are found by name across all objects, so the two saves need separate names to not
    // affect each other. Both prefixes are two characters long, which is why the statements below
    // strip them with substr(..., 3).
    const QHash<QString, QString> objects{{"a-", "obj"}, {"b-", "objB"}};
    for (const QString& prefix : {QStringLiteral("a-"), QStringLiteral("b-")}) {
        makeTags({prefix + "keep", prefix + "drop", prefix + "exists", prefix + "dup", prefix + "dup"});
        carry(objects.value(prefix), {"#" + prefix + "keep", "#" + prefix + "drop"}, true);
    }
    // Covers a name to create, a tag given by guid, an existing unattached name and a duplicated
    // name, at positions 0 to 3; "drop" is left out and thereby removed.
    const auto list = [this](const QString& prefix) {
        return elements({prefix + "new", "@#" + prefix + "keep", prefix + "exists", prefix + "dup"});
    };
    QCOMPARE(ask("tagger", QStringLiteral("taskSetProperties"),
                 {{"objects", QVariantList{QVariantMap{{"guid", "obj"}, {"tags", list("a-")}}}}},
                 PropertyTestModule::staticName())
                 .code,
             0);
    QCOMPARE(ask("tagger", QStringLiteral("TagSave"), {{"guid", "objB"}, {"tags", list("b-")}}).code, 0);

    // Each statement joins the tag names of one prefix, which it strips.
    const auto rows = [this](const QString& prefix, const QString& object) {
        const QString id = entityIdSql(object);
        // The last percent sign is the wildcard of LIKE: it has no digit after it, so arg() leaves
        // it alone.
        const auto named = [&prefix](const char* column) {
            return QStringLiteral("JOIN field_name_data n ON n.entity_id = %1 AND n.field_value LIKE '%2%'")
                .arg(QLatin1String(column), prefix);
        };
        QStringList all;
        all << shell(QStringLiteral("SELECT 'tag', substr(n.field_value, 3) FROM field_tag_data t %1 "
                                    "WHERE t.entity_id = %2 ORDER BY 2")
                         .arg(named("t.field_value_id"), id));
        all << shell(QStringLiteral("SELECT 'order', substr(n.field_value, 3), o.field_value_id, "
                                    "o.field_relative_option_id, o.field_subcontext_id FROM field_order_data o %1 "
                                    "WHERE o.field_context_id = %2 ORDER BY 3")
                         .arg(named("o.entity_id"), id));
        all << shell(QStringLiteral("SELECT 'entity', substr(n.field_value, 3), e.deleted, e.creator "
                                    "FROM entity_data e %1 ORDER BY 2, e.entity_id")
                         .arg(named("e.entity_id")));
        all << shell(QStringLiteral("SELECT 'stamp', substr(n.field_value, 3), p.writer_id "
                                    "FROM field_lastmodifiedtime_data p %1 UNION ALL "
                                    "SELECT 'private', substr(n.field_value, 3), p.writer_id "
                                    "FROM field_lastmodifiedtime_private_data p %1 ORDER BY 1, 2")
                         .arg(named("p.entity_id")));
        return all;
    };
    const QStringList a = rows(QStringLiteral("a-"), QStringLiteral("obj"));
    QCOMPARE(rows(QStringLiteral("b-"), QStringLiteral("objB")), a);
    // And they are what the save should leave: the new tag first in the order, the younger
    // duplicate renamed, the dropped tag deleted.
    for (const char* row : {"order|new|0|0|0", "entity|dup (2)|0|1", "entity|drop|1|1"})
        QVERIFY2(a.contains(QLatin1String(row)), qPrintable(a.join(QLatin1Char('\n'))));
}

// Alpha is made before beta but carried after it, so the expected order can come only from the
// positions, not from names or creation.
void TestTagFunctions::loadAnswers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("tags");

    const QStringList carried{"beta", "alpha"};
    QTest::newRow("in tag order") << "tagger" << QVariantMap{{"guid", "obj"}} << 0 << "" << carried;
    QTest::newRow("read_context below P") << "ctx" << QVariantMap{{"guid", "obj"}} << 0 << "" << carried;
    // Lacking the read right is not an error: the answer succeeds with an empty list. The
    // administrator's row on the same object shows that a tag is there.
    QTest::newRow("no read_context on Q") << "ctx" << QVariantMap{{"guid", "TQ"}} << 0 << "" << QStringList();
    QTest::newRow("the administrator on Q") << "admin" << QVariantMap{{"guid", "TQ"}} << 0 << ""
                                            << QStringList{"alpha"};
    // The same user may replace these tags, as saveCases shows, but gets none of them to read.
    QTest::newRow("write_context only") << "wctx" << QVariantMap{{"guid", "obj"}} << 0 << "" << QStringList();
    QTest::newRow("no guid") << "tagger" << QVariantMap() << 5 << "Missing guid" << QStringList();
    QTest::newRow("an empty guid") << "tagger" << QVariantMap{{"guid", ""}} << 5 << "" << QStringList();
    QTest::newRow("an unknown guid") << "tagger" << QVariantMap{{"guid", "{00000000-0000-4000-8000-0000000000ff}"}}
                                     << 3 << "" << QStringList();
    QTest::newRow("a deleted task") << "admin" << QVariantMap{{"guid", "deadTask"}} << 3 << "" << QStringList();
}

void TestTagFunctions::loadAnswers()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QStringList, tags);

    makeTags({"alpha", "beta"});
    carry(QStringLiteral("obj"), {"#beta", "#alpha"}, true);
    carry(QStringLiteral("TQ"), {"#alpha"}, true);
    QVERIFY(!makeTask(QStringLiteral("deadTask")).isEmpty());
    // The deleted task carries a tag as well, so the refusal cannot be mistaken for an object
    // without tags.
    carry(QStringLiteral("deadTask"), {"#alpha"}, true);
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {m_account.guid("deadTask")}));

    const RawAnswer answer = ask(user, QStringLiteral("TagLoad"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    if (code != 0) {
        QCOMPARE(answer.data, QVariantMap());
        return;
    }
    QVariantList expected;
    for (const QString& name : tags)
        expected << QVariantMap{{"guid", m_account.guid("#" + name)}, {"name", name}};
    QCOMPARE(answer.data, QVariantMap({{"tags", expected}}));
}

// Beta is the oldest tag, t000 to t104 follow, and alpha, created by the save, is the youngest:
// 107 tags for a list that ends at 100.
void TestTagFunctions::recentListStartsWithTheUsersSavedTags()
{
    makeTag(QStringLiteral("beta"));
    for (int i = 0; i < 105; ++i)
        makeTag(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')));
    QCOMPARE(ask("tagger", QStringLiteral("TagSave"), {{"guid", "obj"}, {"tags", elements({"alpha", "beta"})}}).code,
             0);
    // The server made this tag, so it has no label and its guid has to be looked up. The name is
    // unique here because init() removed all earlier ones.
    const QString alpha = shell(QStringLiteral("SELECT guid FROM entity_data JOIN field_name_data USING (entity_id) "
                                               "WHERE field_value = 'alpha'"))
                              .value(0);

    // Saved in one go, so at one time: by entity id. Then the tags never saved, by entity id,
    // up to 100.
    const RawAnswer tagger = ask("tagger", QStringLiteral("TagList"), {{"properties", QStringList{"name"}}});
    QCOMPARE(tagger.code, 0);
    const QVariantList objects = tagger.data.value("objects").toList();
    QCOMPARE(objects.size(), 100);
    // The request named alpha before beta, yet beta leads: neither the sent order nor the position
    // counts, only the time and then the id.
    QCOMPARE(objects.at(0).toMap(), QVariantMap({{"guid", m_account.guid("#beta")}, {"name", "beta"}}));
    QCOMPARE(objects.at(1).toMap(), QVariantMap({{"guid", alpha}, {"name", "alpha"}}));
    QCOMPARE(objects.at(2).toMap(), QVariantMap({{"guid", m_account.guid("#t000")}, {"name", "t000"}}));
    // Two saved tags take places 0 and 1, so t000 is at 2 and place 99 holds t097.
    QCOMPARE(objects.at(99).toMap().value("name").toString(), QStringLiteral("t097"));

    // Another user saved none of them: creation order, and the newest one falls off.
    const QStringList other = guidsOf(ask("writer", QStringLiteral("TagList"), {}));
    QCOMPARE(other.size(), 100);
    QCOMPARE(other.first(), m_account.guid("#beta"));
    QCOMPARE(other.at(1), m_account.guid("#t000"));
    QVERIFY(!other.contains(alpha));
    // Without "properties": the guids alone.
    QCOMPARE(ask("writer", QStringLiteral("TagList"), {}).data.value("objects").toList().first().toMap(),
             QVariantMap({{"guid", m_account.guid("#beta")}}));
}

// The comparison is exact and case-sensitive, and it lists all live tags of that name, the older
// first.
void TestTagFunctions::exactNameListsThatNameOnly()
{
    makeTags({"alpha", "Alpha", "alpha x", "alpha", ""});
    // Answers become labels again to keep the expectations readable. A refused request gives the
    // entry "code", which keeps it apart from a successful empty list, as the last check expects.
    const auto listed = [this](const QVariantMap& params) {
        const RawAnswer answer = ask("none", QStringLiteral("TagList"), params);
        return answer.code == 0 ? m_account.labels(guidsOf(answer)) : QStringList{"code"};
    };
    QCOMPARE(listed({{"tagName", "alpha"}}), QStringList({"#alpha", "#alpha#2"}));
    // With both parameters present the exact name decides; the filter alone would also match
    // "alpha" and "alpha x".
    QCOMPARE(listed({{"tagName", "Alpha"}, {"filter", "alpha"}}), QStringList({"#Alpha"}));
    // An empty name is a name too, not the recent list.
    QCOMPARE(listed({{"tagName", ""}}), QStringList({"#"}));
    QCOMPARE(listed({{"tagName", "alp"}}), QStringList());
}

// Each row pairs what a user types with the full-text query it should amount to. Characters and
// words with a meaning in that query language must act as plain text, and every typed word matches
// as the beginning of a word.
void TestTagFunctions::filters_data()
{
    QTest::addColumn<QString>("filter");
    // A plain full-text query written for the reference table; empty: the list without filter.
    QTest::addColumn<QString>("reference");

    // Matches at the start of any word and regardless of case, so "Alpine route", "beta al" and
    // "colour alarm" are found but "plain" is not.
    QTest::newRow("a word") << "al" << "al*";
    // Both words must occur, in this data only in "alpha or omega".
    QTest::newRow("two words") << "al om" << "al* om*";
    // The reference is in lower case because FTS4 reads OR in capitals as an operator.
    QTest::newRow("OR is a word") << "al OR" << "al* or*";
    QTest::newRow("NEAR( is a word") << "NEAR(" << "near*";
    QTest::newRow("a quote before a word") << "\"al" << "al*";
    QTest::newRow("a quote alone filters nothing") << "\"" << "";
    // Punctuation inside a word joins its parts into one phrase, as the name index splits them.
    QTest::newRow("a column is no column") << "col:al" << "\"col al*\"";
    QTest::newRow("a star is the prefix") << "al*" << "al*";
    // Finds "route 42", "42 alpha" and "420", but not "x42", where the digits do not begin the
    // word.
    QTest::newRow("a number is a word of the name") << "42" << "42*";
}

void TestTagFunctions::filters()
{
    QFETCH(QString, filter);
    QFETCH(QString, reference);

    makeTags({"alpha", "Alpine route", "also here", "beta al", "or gate", "alpha or omega", "col:al", "colour alarm",
              "near field", "NEAR", "route 42", "42 alpha", "420", "x42", "plain"});
    // Recency must not decide the set: one of them saved recently.
    QCOMPARE(ask("tagger", QStringLiteral("TagSave"), {{"guid", "obj"}, {"tags", elements({"@#plain"})}}).code, 0);

    const RawAnswer answer = ask("none", QStringLiteral("TagList"), {{"filter", filter}});
    QCOMPARE(answer.code, 0);
    // Both lists are compared unsorted here, so a filter without any word must give the same order
    // as no filter.
    if (reference.isEmpty()) {
        QCOMPARE(guidsOf(answer), guidsOf(ask("none", QStringLiteral("TagList"), {})));
        return;
    }
    // All three statements run in one shell call because a temp table lasts only as long as its
    // connection; it also leaves the server's tables untouched. The docid is the entity id, which
    // leads from a match back to the guid.
    const QStringList expected = shell(
        QStringLiteral("CREATE VIRTUAL TABLE temp.ref USING fts4(name); "
                       "INSERT INTO ref (docid, name) SELECT entity_id, field_value FROM field_name_data "
                       "WHERE entity_id IN (%1); "
                       "SELECT e.guid FROM ref JOIN entity_data e ON e.entity_id = ref.docid WHERE ref MATCH '%2';")
            .arg(LiveTagIds, reference));
    // A reference that matched nothing would also agree with a filter that finds nothing, so each
    // query must hit at least one name.
    QVERIFY(!expected.isEmpty());
    // Sorted on both sides, as the reference gives only the set of matches and not their order.
    QCOMPARE(sorted(guidsOf(answer)), sorted(expected));
}

// A guid asked for twice is answered once. Leaving out "properties" is refused with code 3,
// whereas TagList then answers with the guids alone.
void TestTagFunctions::getProperties()
{
    makeTags({"alpha"});
    const RawAnswer answer = ask("none", QStringLiteral("TagGetProperties"),
                                 {{"guids", QStringList{"#alpha", "#alpha"}}, {"properties", QStringList{"name"}}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value("objects").toList(),
             QVariantList({QVariantMap{{"guid", m_account.guid("#alpha")}, {"name", "alpha"}}}));
    QCOMPARE(ask("none", QStringLiteral("TagGetProperties"), {{"guids", QStringList{"#alpha"}}}).code, 3);
}

// Runs the tests with a core application, without a GUI. The include below it is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTagFunctions)
#include "tst_tagfunctions.moc"
