/*
 * Exercises the link store against a real SQLite database: adding, removing and replacing links,
 * refusing cycles and rule violations, and listing with filters, date windows, text search and
 * paging. Qt Test calls init() before each test function and data row, so a test starts from a
 * fresh template copy without links. Tests create entities under readable names, which m_guids
 * maps to guids, and mostly turn results back into names before comparing. The rule factory and
 * change callbacks sit in singletons that outlive a test, so cleanup() clears them and a test that
 * needs one installs it itself.
 */
#include "application/orvoapplication.h"
#include "core/server.h"
#include "db/activestatementcheck.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "links/linkserver.h"
#include "relations/linkrestrictions.h"
#include "relations/linkserverquerytype.h"
#include "schema/dbrelationcache.h"
#include "schema/relationchanges.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sqlite3.h>

using namespace AppServer;
using Links = LinkServer::SharedFunctionality;

namespace {

// Link type numbers as LinkServerQueryType assigns them; queryTypeColumns() pins "child" to 1 and
// "parent" to 2. Both are stored under the option "child", so they are two directions of reading
// one row, while Related is a separate kind of link.
constexpr qint32 Child = 1;
constexpr qint32 Parent = 2;
constexpr qint32 Related = 3;
// Entity type numbers. The listing tests tie them to names in the database: 7 comes back as
// "task", and 13 stops matching once the 'note' row of types_entity is gone.
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 NoteType = 13;

// Start and end of a listed item, as stored: UTC text.
const QString StartTable = QStringLiteral("field_startdate_data");
const QString EndTable = QStringLiteral("field_finishdate_data");
// What a missing start or end counts as in a date window. The text format has a fixed width with
// the largest unit first, so comparing strings compares times, and these two sort before and after
// the dates used here.
const QString Earliest = QStringLiteral("0000-01-01 00:00:00");
const QString Latest = QStringLiteral("9999-12-31 23:59:59");

// False covers both a failed prepare and a failed execution, so callers can wrap the call in
// QVERIFY.
bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    return query.prepare(sql) && query.exec();
}

// Works on its own copy of the list. Used where a listing has no requested sort order, so that the
// comparison does not depend on the order in which rows come back.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

int count(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return db->intQuery(query);
}

// Counts the statements a connection compiles while it lives: SQLite asks the authorizer about
// a statement's reads only while compiling it, never when a compiled one runs again.
class CompileCount
{
public:
    // SQLite keeps a pointer to this object as the callback's user data, so the object must stay
    // at its address until the destructor runs. A connection has one authorizer at a time: a
    // second counter on the same connection would replace this one.
    explicit CompileCount(Database* db)
        : m_handle(ActiveStatementCheck::nativeHandle(*db->connection()))
    {
        sqlite3_set_authorizer(m_handle, &CompileCount::authorize, this);
    }
    // Has to run while the connection is still open, and takes the callback away before its user
    // data is gone.
    ~CompileCount() { sqlite3_set_authorizer(m_handle, nullptr, nullptr); }
    int compiled() const { return m_compiled; }

private:
    // SQLITE_SELECT can be raised more than once for a statement with subqueries, so the total may
    // exceed the number of statements. What the test relies on is that running an already compiled
    // statement leaves it unchanged.
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*)
    {
        if (action == SQLITE_SELECT)
            ++static_cast<CompileCount*>(self)->m_compiled;
        // The counter must only observe: SQLITE_DENY would make the compilation fail, and
        // SQLITE_IGNORE would turn a column read into NULL.
        return SQLITE_OK;
    }

    sqlite3* m_handle = nullptr;
    int m_compiled = 0;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, and init() and cleanup()
// run around each of those rows. Inside a test, an entity must go through make() before link() or
// setDate() can refer to it by name.
class TestLinkStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void queryTypeColumns_data();
    void queryTypeColumns();
    void addAndRemoveReportOnlyWhatChanged();
    void refusedCallsChangeNothing();
    void changesAreReported();
    void canLink_data();
    void canLink();
    void restrictionRulesRunInOrderUntilOneRefuses();
    void taskBelongsToOneProject();
    void refusedReplacementKeepsOldLinks();
    void setAndGetKeepManualOrder();
    void listingFlagsAndContexts();
    void listingsOfManyObjectsCompileOnce();
    void dateWindow_data();
    void dateWindow();
    void fullTextSearch_data();
    void fullTextSearch();
    void paging_data();
    void paging();

private:
    // A new entity of the type, named name (the name is also the key of m_guids).
    QString make(qint32 type, const QString& name);
    void setDate(const QString& table, const QString& name, const QString& value);
    // Writes "child" links parent -> each child by the store, failing the test otherwise.
    void link(const QString& parent, const QStringList& children, qint32 type = Child);
    QStringList guidsOf(const QStringList& names) const;
    QStringList namesOf(const QStringList& guids) const;
    // Counts raw rows over all link types and contexts, so one pair linked in two contexts counts
    // twice.
    int linkRows() const { return count(m_db.get(), QStringLiteral("SELECT COUNT(*) FROM field_relative_data")); }

    // Declared before m_db, so it is destroyed after it: the directory is removed only when no
    // database object can still use a file in it.
    QTemporaryDir m_dir;
    // Raised before each copy, which gives successive databases their own file names: links-1.db3,
    // links-2.db3 and so on.
    int m_copy = 0;
    std::unique_ptr<Database> m_db;
    // Entity name to guid for the current database copy. Names must be unique within a test,
    // because inserting a name again replaces its earlier guid.
    QHash<QString, QString> m_guids;
};

// Checks that handing the application to a server installs a rule factory, then removes it again.
// Tests that want the application's rule call configureLinkRestrictions() themselves.
void TestLinkStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    {
        // The server installs the application's link rule when it takes the definition.
        Server server;
        server.setApplication(new OrvoApplication);
        QVERIFY(bool(LinkRestrictions::instance()->ruleFactory));
    }
    OrvoAccount::installApplication();
    // The factory outlives the Server above. Left in place, it would still be active in the first
    // test, since init() does not clear it.
    LinkRestrictions::instance()->ruleFactory = nullptr;
}

void TestLinkStore::init()
{
    // These guids were made in the previous copy of the database.
    m_guids.clear();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(m_dir, QStringLiteral("links-%1.db3").arg(++m_copy), m_db.get()));
    // The template leaves the administrator's guid to the server; entities need a creator.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE entity_data SET guid = '{0d5e0000-0000-4000-8000-000000000001}', "
                                           "creationdate = '2024-01-01 00:00:00' WHERE entity_id = 1")));
    // The tests compare absolute row counts, so the template must not bring links of its own.
    QCOMPARE(linkRows(), 0);
}

// Qt Test calls this after a failed test as well. That matters for the callbacks: some are lambdas
// that capture a test's local variables by reference and must not be called once the test has
// returned.
void TestLinkStore::cleanup()
{
    LinkRestrictions::instance()->ruleFactory = nullptr;
    RelationChanges::instance()->linksChanged = nullptr;
    RelationChanges::instance()->entityDeleted = nullptr;
    m_db.reset();
}

// Creates the entity through SqlUtil, then writes its name straight into the name table. Field
// tables are keyed by the numeric entity_id, so the new guid is resolved to that id first.
QString TestLinkStore::make(qint32 type, const QString& name)
{
    Utility::SqlUtil util(m_db.get());
    const QString guid = util.createEntity(nullptr, type);
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"));
    query.addBindValue(util.resolveGuidToDbId(guid));
    query.addBindValue(name);
    // qFatal ends the whole run, because any later check would be meaningless without the entity.
    // QVERIFY is no option here: it expands to a plain return, which does not compile in a
    // function that returns a value.
    if (guid.isEmpty() || !query.exec())
        qFatal("cannot create %s", qPrintable(name));
    m_guids.insert(name, guid);
    return guid;
}

// The guid is resolved to entity_id inside the INSERT itself. For a name that make() has not seen,
// the SELECT yields no row and the statement succeeds without writing, so create the entity first.
void TestLinkStore::setDate(const QString& table, const QString& name, const QString& value)
{
    OrvoSqlQuery query(m_db.get());
    // The table name goes in through arg() because SQL parameters can only carry values, not
    // identifiers; the value and the guid are bound.
    query.prepare(QStringLiteral("INSERT INTO %1 (entity_id, field_value) "
                                 "SELECT entity_id, ? FROM entity_data WHERE guid = ?").arg(table));
    query.addBindValue(value);
    query.addBindValue(m_guids.value(name));
    QVERIFY(query.exec());
}

// The store must report exactly the given children in the given order, so a child that is deleted
// or refused by a rule counts as a failure. A failed check returns from this helper only: the test
// is marked as failed, but the calling function carries on.
void TestLinkStore::link(const QString& parent, const QStringList& children, qint32 type)
{
    Links links(m_db.get());
    const auto added = links.addLinks(type, m_guids.value(parent), guidsOf(children));
    QVERIFY(added.first);
    QCOMPARE(added.second, guidsOf(children));
}

// Names without an entry pass through unchanged, so names and raw guids can be mixed:
// guidsOf({"K1", nobody}) gives K1's guid followed by nobody itself.
QStringList TestLinkStore::guidsOf(const QStringList& names) const
{
    QStringList guids;
    for (const QString& name : names)
        guids << m_guids.value(name, name);
    return guids;
}

// The reverse of guidsOf(). A guid that make() did not create stays as it is, so an unexpected
// result remains visible in the failure message.
QStringList TestLinkStore::namesOf(const QStringList& guids) const
{
    QStringList names;
    for (const QString& guid : guids)
        names << m_guids.key(guid, guid);
    return names;
}

// A stored row has the owning entity in entity_id and the linked one in field_value_id. Listing
// children filters on entity_id and joins on field_value_id; listing parents swaps the two.
// Unknown names get type 0 and a null option but keep the forward columns. "Child" with a capital
// is such a name, as matching is case-sensitive.
void TestLinkStore::queryTypeColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("type");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("joinColumn");
    QTest::addColumn<QString>("whereColumn");

    QTest::newRow("child") << "child" << 1 << "child" << "field_value_id" << "entity_id";
    QTest::newRow("parent") << "parent" << 2 << "child" << "entity_id" << "field_value_id";
    QTest::newRow("unknown") << "Child" << 0 << QString() << "field_value_id" << "entity_id";
    QTest::newRow("empty") << "" << 0 << QString() << "field_value_id" << "entity_id";
}

void TestLinkStore::queryTypeColumns()
{
    QFETCH(QString, name);
    QFETCH(qint32, type);
    QFETCH(QString, option);
    QFETCH(QString, joinColumn);
    QFETCH(QString, whereColumn);

    const LinkServerQueryType query(name);
    QCOMPARE(query.type, type);
    QCOMPARE(query.dbOptionName(), option);
    // A null and an empty QString compare equal, so the line above cannot tell them apart.
    QCOMPARE(query.dbOptionName().isNull(), option.isNull());
    QCOMPARE(query.isValid(), type != 0);
    QCOMPARE(query.joinColumn(), joinColumn);
    QCOMPARE(query.whereColumn(), whereColumn);
    QCOMPARE(query.reverseWhereColumn(), joinColumn);
    QCOMPARE(query.reverseJoinColumn(), whereColumn);
}

// Follows the number of link rows through a chain of adds and removes, next to the guids that each
// call reports.
void TestLinkStore::addAndRemoveReportOnlyWhatChanged()
{
    make(ProjectType, QStringLiteral("P"));
    make(TaskType, QStringLiteral("K1"));
    make(TaskType, QStringLiteral("K2"));
    make(TaskType, QStringLiteral("Gone"));
    make(ProjectType, QStringLiteral("C1"));
    make(ProjectType, QStringLiteral("C2"));
    Utility::SqlUtil(m_db.get()).markAsDeleted(m_guids.value(QStringLiteral("Gone")));
    const QString nobody = QStringLiteral("{00000000-0000-4000-8000-00000000dead}");
    const QString p = m_guids.value(QStringLiteral("P"));

    Links links(m_db.get());
    // Four targets go in; the unknown guid and the deleted entity are dropped without failing the
    // call. K1 and K2 come back in input order, and two rows are written.
    auto added = links.addLinks(Child, p, guidsOf({"K1", nobody, "Gone", "K2"}));
    QVERIFY(added.first);
    QCOMPARE(namesOf(added.second), QStringList({"K1", "K2"}));
    QCOMPARE(linkRows(), 2);
    // One row, read from both sides.
    QCOMPARE(namesOf(links.enumerateLinksFast(m_guids.value(QStringLiteral("K1")), Parent, {})), QStringList{"P"});
    QCOMPARE(sorted(namesOf(links.enumerateLinksFast(p, Child, {}))), QStringList({"K1", "K2"}));

    // The reverse type writes the same row as the forward one.
    added = links.addLinks(Parent, m_guids.value(QStringLiteral("K2")), {p});
    // The link from P to K2 is already stored. The call still reports p, while the row count stays
    // at 2.
    QCOMPARE(added, qMakePair(true, QStringList{p}));
    QCOMPARE(linkRows(), 2);

    // In two contexts; a removal without context takes both.
    QVERIFY(links.addLinks(Related, p, guidsOf({"K1"}), m_guids.value(QStringLiteral("C1"))).first);
    // The context is part of what identifies a link: the same pair and type in C1 and in C2 makes
    // two rows, 2 + 2 = 4.
    QVERIFY(links.addLinks(Related, p, guidsOf({"K1"}), m_guids.value(QStringLiteral("C2"))).first);
    QCOMPARE(linkRows(), 4);
    auto removed = links.removeLinks(Related, p, guidsOf({"K1"}), m_guids.value(QStringLiteral("C1")));
    QCOMPARE(namesOf(removed.second), QStringList{"K1"});
    QCOMPARE(linkRows(), 3);
    // C1's row went in the call before, so this one takes the row in C2. K2 never had a Related
    // link and is therefore missing from the result.
    removed = links.removeLinks(Related, p, guidsOf({"K1", "K2"}));
    QVERIFY(removed.first);
    QCOMPARE(namesOf(removed.second), QStringList{"K1"});
    QCOMPARE(linkRows(), 2);

    // Links that do not exist, or to guids that name nothing, are not reported as removed.
    removed = links.removeLinks(Parent, m_guids.value(QStringLiteral("K1")), {p, nobody, p});
    QVERIFY(removed.first);
    // p was passed twice but is listed once, and only K1's link goes; the row that is left joins P
    // and K2.
    QCOMPARE(namesOf(removed.second), QStringList{"P"});
    QCOMPARE(linkRows(), 1);

    // Nothing to do: success without a statement.
    QCOMPARE(links.addLinks(Child, p, {}), qMakePair(true, QStringList()));
}

void TestLinkStore::refusedCallsChangeNothing()
{
    make(ProjectType, QStringLiteral("P"));
    make(TaskType, QStringLiteral("K1"));
    make(TaskType, QStringLiteral("K2"));
    const QString p = m_guids.value(QStringLiteral("P"));
    const QString nobody = QStringLiteral("{00000000-0000-4000-8000-00000000dead}");
    // What a rejected call returns. It differs from a call whose targets are merely filtered out
    // or refused by a rule, which returns true with a shorter list.
    const QPair<bool, QStringList> refused(false, {});

    Links links(m_db.get());
    // Unknown link types are no type at all.
    QCOMPARE(links.addLinks(LinkServerQueryType(QStringLiteral("sibling")).type, p, guidsOf({"K1"})), refused);
    QCOMPARE(links.addLinks(99, p, guidsOf({"K1"})), refused);
    QCOMPARE(links.removeLinks(0, p, guidsOf({"K1"})), refused);
    // Listing an unknown link type is not an error, unlike writing one: the answer is a success
    // with an empty array.
    Links::EnumerateLinksParameters unknown;
    unknown.linkType = 99;
    unknown.srcGuid = p;
    QCOMPARE(links.enumerateLinks(unknown),
             QJsonObject({{"success", true}, {"links", QJsonArray()}}));
    // A source that names no entity would leave a link hanging from entity 0.
    QCOMPARE(links.addLinks(Child, nobody, guidsOf({"K1"})), refused);
    QCOMPARE(linkRows(), 0);

    // A failing statement takes back the rows the same call wrote before it.
    QVERIFY(run(m_db.get(), QStringLiteral("CREATE TRIGGER refuse_k2 BEFORE INSERT ON field_relative_data "
                                           "WHEN NEW.field_value_id = (SELECT entity_id FROM entity_data WHERE guid = '%1') "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(m_guids.value(QStringLiteral("K2")))));
    // RAISE(ABORT) undoes only the statement that raised it. A row for K1 written by an earlier
    // statement of this call therefore disappears only if the store rolls the whole call back.
    QCOMPARE(links.addLinks(Child, p, guidsOf({"K1", "K2"})), refused);
    QCOMPARE(linkRows(), 0);
}

// What the store and SqlUtil report to RelationChanges: the links really written or deleted,
// each call once, and soft deletes; refusals and targets without a row report nothing.
void TestLinkStore::changesAreReported()
{
    for (const char* name : {"P", "K1", "K2", "K3", "Gone"})
        make(name == QLatin1String("P") ? ProjectType : TaskType, QLatin1String(name));
    QStringList reports;
    // Turns a notification into a line such as "3 P: K2,K3", that is type, source and targets. It
    // captures local variables by reference, which is why cleanup() has to remove it.
    RelationChanges::instance()->linksChanged = [&](Database* db, qint32 type, const QString& src,
                                                    const QStringList& targets) {
        // A failure here returns from the lambda before the line is added, so a wrong database
        // also shows up as a missing report at the end.
        QCOMPARE(db, m_db.get());
        reports << QStringLiteral("%1 %2: %3").arg(type).arg(namesOf({src}).constFirst(), namesOf(targets).join(','));
    };
    RelationChanges::instance()->entityDeleted = [&](Database*, const QString& guid) {
        reports << QStringLiteral("deleted %1").arg(namesOf({guid}).constFirst());
    };

    Links links(m_db.get());
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(m_guids.value("Gone")));
    QVERIFY(links.addLinks(Child, m_guids.value("P"), guidsOf({"K1", "Gone"})).first);
    QVERIFY(links.addLinks(Child, m_guids.value("K1"), guidsOf({"K1"})).first);
    QVERIFY(links.removeLinks(Child, m_guids.value("P"), guidsOf({"K1", "K2"})).first);
    QVERIFY(links.removeLinks(Child, m_guids.value("P"), guidsOf({"K2"})).first);
    QVERIFY(links.setLinks(Related, m_guids.value("P"), {TaskType}, guidsOf({"K2", "K3"})));
    QVERIFY(links.setLinks(Related, m_guids.value("P"), {TaskType}, guidsOf({"K3", "K1"})));
    QVERIFY(links.setLinks(Related, m_guids.value("P"), {TaskType}, guidsOf({"K3", "K1"})));
    // Eight calls give five reports. Silent are K1 linked to itself, the removal of K2 that was
    // not linked, and the last setLinks(), which repeats the stored set. The setLinks() before it
    // turns {K2, K3} into {K3, K1}: K2 removed and K1 added arrive as one report, the unchanged K3
    // is left out.
    QCOMPARE(reports, QStringList({"deleted Gone", "1 P: K1", "1 P: K1", "3 P: K2,K3", "3 P: K2,K1"}));
}

// The conflict column names the entity that canLink() is expected to hand back, which in these
// rows is the source of the refused link.
void TestLinkStore::canLink_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint32>("type");
    QTest::addColumn<QString>("conflict");

    // Stored: A > B > C; R > A2, R > B2, A2 > C2, B2 > C2; K > K1 > K2 (all "child").
    // conflict "" means the link may be written.
    QTest::newRow("itself") << "A" << "A" << Child << "A";
    // C already lies below A by way of B, so A as a child of C would close a loop.
    QTest::newRow("target is an ancestor") << "C" << "A" << Child << "C";
    QTest::newRow("target is a parent") << "B" << "A" << Child << "B";
    // A > C next to A > B > C is a shortcut and not a loop, so it is allowed.
    QTest::newRow("second path from above") << "A" << "C" << Child << "";
    // X has no links at all. The refusal comes from the source's own ancestry, where R is reached
    // twice, once over A2 and once over B2.
    QTest::newRow("two paths to one ancestor") << "C2" << "X" << Child << "C2";
    QTest::newRow("unrelated") << "X" << "A" << Child << "";
    // Only links of the requested type are walked; the stored child links do not count for
    // Related.
    QTest::newRow("other type") << "C" << "A" << Related << "";
    // With Parent, K2 would become the parent of K. As K > K1 > K2 is stored, this is the same
    // loop as with Child, asked from the other end.
    QTest::newRow("reverse: grandchild") << "K" << "K2" << Parent << "K";
    // K2 already has the parent K1. A second parent is fine here, because X is not below K2.
    QTest::newRow("reverse: new parent below") << "K2" << "X" << Parent << "";
}

void TestLinkStore::canLink()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(qint32, type);
    QFETCH(QString, conflict);

    for (const char* name : {"A", "B", "C", "R", "A2", "B2", "C2", "K", "K1", "K2", "X"})
        make(TaskType, QLatin1String(name));
    link(QStringLiteral("A"), {"B"});
    link(QStringLiteral("B"), {"C"});
    link(QStringLiteral("R"), {"A2", "B2"});
    link(QStringLiteral("A2"), {"C2"});
    link(QStringLiteral("B2"), {"C2"});
    link(QStringLiteral("K"), {"K1"});
    link(QStringLiteral("K1"), {"K2"});

    Links links(m_db.get());
    // The preset text shows that canLink() leaves the out parameter alone when it allows the link.
    QString conflicting = QStringLiteral("untouched");
    const bool allowed = links.canLink(m_guids.value(source), m_guids.value(target), LinkServerQueryType(type), conflicting);
    QCOMPARE(allowed, conflict.isEmpty());
    QCOMPARE(conflicting, conflict.isEmpty() ? QStringLiteral("untouched") : m_guids.value(conflict));
}

// Logs each factory and rule call to show when rules are consulted, in which order, and that
// evaluation stops at the first refusal.
void TestLinkStore::restrictionRulesRunInOrderUntilOneRefuses()
{
    const QString a = make(TaskType, QStringLiteral("A"));
    const QString b = make(TaskType, QStringLiteral("B"));
    QStringList calls;
    LinkRestrictions::instance()->ruleFactory = [&calls](Database*, const LinkServerQueryType& type, const QString&,
                                                         const QString&) {
        calls << QStringLiteral("factory %1").arg(type.type);
        // A rule returns true to refuse the link and names the conflict through the out parameter;
        // false hands over to the next rule.
        const LinkRestrictions::Rule refuse = [&calls](Database*, const QString& src, const QString&,
                                                       const LinkServerQueryType&, QString& conflicting, QueryCache&) {
            calls << QStringLiteral("refuse");
            conflicting = QStringLiteral("rule:") + src;
            return true;
        };
        const LinkRestrictions::Rule pass = [&calls](Database*, const QString&, const QString&,
                                                     const LinkServerQueryType&, QString&, QueryCache&) {
            calls << QStringLiteral("pass");
            return false;
        };
        // The second pass is there to prove the early stop: it must not appear in calls after
        // refuse.
        return type.type == Child ? QList<LinkRestrictions::Rule>{pass, refuse, pass} : QList<LinkRestrictions::Rule>{};
    };

    Links links(m_db.get());
    QString conflicting;
    QVERIFY(!links.canLink(a, a, LinkServerQueryType(Child), conflicting));
    // Linking an entity to itself is refused before the factory is even asked.
    QCOMPARE(calls, QStringList());
    QVERIFY(!links.canLink(a, b, LinkServerQueryType(Child), conflicting));
    QCOMPARE(conflicting, QStringLiteral("rule:") + a);
    QCOMPARE(calls, QStringList({"factory 1", "pass", "refuse"}));
    calls.clear();
    // No rules for the type: only the cycle walk decides.
    QVERIFY(links.addLinks(Related, a, {b}).first);
    QCOMPARE(calls, QStringList({"factory 3"}));
    // A refusal by a rule does not fail the call: the flag is true and the list is empty. The one
    // remaining row is the Related link from above.
    QCOMPARE(links.addLinks(Child, a, {b}), qMakePair(true, QStringList()));
    QCOMPARE(linkRows(), 1);
}

// Runs with the application's own rule: a task that is already a child of a project cannot be
// added as a child of a project again, while other combinations stay possible.
void TestLinkStore::taskBelongsToOneProject()
{
    OrvoApplication app;
    app.configureLinkRestrictions(*LinkRestrictions::instance());
    const QString p1 = make(ProjectType, QStringLiteral("P1"));
    const QString p2 = make(ProjectType, QStringLiteral("P2"));
    const QString p3 = make(ProjectType, QStringLiteral("P3"));
    const QString k = make(TaskType, QStringLiteral("K"));
    const QString k2 = make(TaskType, QStringLiteral("K2"));

    Links links(m_db.get());
    QString conflicting;
    QVERIFY(links.canLink(p1, k, LinkServerQueryType(Child), conflicting));
    QCOMPARE(links.addLinks(Child, p1, {k}), qMakePair(true, QStringList{k}));
    // K belongs to P1. The conflict handed back is the project that was asked for, P2, and not the
    // present owner. Asking for P1 again is refused too, as the rule makes no exception for a link
    // that already exists.
    QVERIFY(!links.canLink(p2, k, LinkServerQueryType(Child), conflicting));
    QCOMPARE(conflicting, p2);
    QVERIFY(!links.canLink(p1, k, LinkServerQueryType(Child), conflicting));
    QCOMPARE(conflicting, p1);
    QCOMPARE(links.addLinks(Child, p2, {k}), qMakePair(true, QStringList()));

    // Projects under projects, tasks under tasks, and the reverse type are not subject to it.
    QCOMPARE(links.addLinks(Child, p1, {p3}), qMakePair(true, QStringList{p3}));
    QCOMPARE(links.addLinks(Child, p2, {p3}), qMakePair(true, QStringList{p3}));
    QCOMPARE(links.addLinks(Child, k, {k2}), qMakePair(true, QStringList{k2}));
    QCOMPARE(links.addLinks(Parent, k, {p2}), qMakePair(true, QStringList{p2}));
    // The add from the task's side went past the rule, so K is now listed under both projects.
    QCOMPARE(sorted(namesOf(links.enumerateLinksFast(k, Parent, {ProjectType}))), QStringList({"P1", "P2"}));
}

// Replacing links means removing some and adding others; this checks that a refused addition
// leaves the earlier links in place.
void TestLinkStore::refusedReplacementKeepsOldLinks()
{
    // The application object is a temporary and is gone after this statement, while the factory
    // stays in the singleton. The factory must therefore not refer back to the application.
    OrvoApplication().configureLinkRestrictions(*LinkRestrictions::instance());
    for (const char* name : {"P1", "P2"})
        make(ProjectType, QLatin1String(name));
    for (const char* name : {"K", "K1", "K2", "L"})
        make(TaskType, QLatin1String(name));
    link(QStringLiteral("P1"), {"K"});
    link(QStringLiteral("K"), {"K1"});
    link(QStringLiteral("K1"), {"K2"});
    link(QStringLiteral("P2"), {"L"});
    // Compared again after both refused calls, to catch a lost or extra row that the two listings
    // would not show.
    const int rows = linkRows();

    Links links(m_db.get());
    // Moving K below its own grandchild would close a cycle: K keeps its parent P1.
    QVERIFY(!links.setLinks(Parent, m_guids.value(QStringLiteral("K")), {}, guidsOf({"K2"})));
    // setLinks() returns false when a wanted link is refused, whereas addLinks() returns true and
    // leaves the target out of its list.
    QCOMPARE(namesOf(links.enumerateLinksFast(m_guids.value(QStringLiteral("K")), Parent, {})), QStringList{"P1"});
    // K is P1's: P2 keeps L instead of ending up with nothing.
    QVERIFY(!links.setLinks(Child, m_guids.value(QStringLiteral("P2")), {}, guidsOf({"K"})));
    QCOMPARE(namesOf(links.enumerateLinksFast(m_guids.value(QStringLiteral("P2")), Child, {})), QStringList{"L"});
    QCOMPARE(linkRows(), rows);

    // The same move by the reverse type removes the old link first and passes.
    QVERIFY(links.setLinks(Parent, m_guids.value(QStringLiteral("K")), {}, guidsOf({"P2"})));
    QCOMPARE(namesOf(links.enumerateLinksFast(m_guids.value(QStringLiteral("K")), Parent, {})), QStringList{"P2"});
}

// The order given to setLinks() is stored apart from the links and only by a store that was built
// from a session, so the test uses one store with a session and one without.
void TestLinkStore::setAndGetKeepManualOrder()
{
    const QString p = make(ProjectType, QStringLiteral("P"));
    for (const char* name : {"X", "Y", "Z", "W"})
        make(TaskType, QLatin1String(name));
    make(ProjectType, QStringLiteral("Other"));
    link(QStringLiteral("P"), {"Y", "Z"});
    // The second row for Z lies in a context, which brings P to three rows: Y, Z, and Z within
    // Other.
    QVERIFY(Links(m_db.get()).addLinks(Child, p, guidsOf({"Z"}), m_guids.value(QStringLiteral("Other"))).first);

    Session session(m_db.get(), nullptr);
    Links links(&session);
    // The project is dropped as another entity type; Z goes in every context.
    QVERIFY(links.setLinks(Child, p, {TaskType}, guidsOf({"X", "Other", "Y"})));
    QCOMPARE(namesOf(links.getLinks(p, Child, {TaskType})), QStringList({"X", "Y"}));
    // From three rows, both for Z are removed and one for X is added: 3 - 2 + 1 = 2. Other is a
    // project and the call is limited to tasks, so it is not linked.
    QCOMPARE(linkRows(), 2);

    QVERIFY(links.setLinks(Child, p, {}, guidsOf({"Y", "X"})));
    // The same two links are read in both orders, so neither creation order nor name order could
    // satisfy both checks.
    QCOMPARE(namesOf(links.getLinks(p, Child, {})), QStringList({"Y", "X"}));
    QVERIFY(links.setLinks(Child, p, {}, guidsOf({"X", "Y"})));
    QCOMPARE(namesOf(links.getLinks(p, Child, {})), QStringList({"X", "Y"}));

    // A link without a stored place ranks with the first ordered guid.
    QVERIFY(links.addLinks(Child, p, guidsOf({"W"})).first);
    // The stored order is X, Y. W ranks level with X, so either may come first; only the size and
    // the last place are certain.
    const QStringList ordered = namesOf(links.getLinks(p, Child, {}));
    QCOMPARE(ordered.size(), 3);
    QCOMPARE(ordered.last(), QStringLiteral("Y"));

    // Without a session the links change but no order is stored.
    Links plain(m_db.get());
    QVERIFY(plain.setLinks(Child, p, {}, guidsOf({"Y", "X"})));
    // W is gone because it was not in the new set, but the listing does not take on the requested
    // order Y, X.
    QCOMPARE(namesOf(plain.getLinks(p, Child, {})), QStringList({"X", "Y"}));
}

void TestLinkStore::listingFlagsAndContexts()
{
    const QString p = make(ProjectType, QStringLiteral("P"));
    const QString c1 = make(ProjectType, QStringLiteral("C1"));
    const QString c2 = make(ProjectType, QStringLiteral("C2"));
    const QString k = make(TaskType, QStringLiteral("K"));
    Links links(m_db.get());
    QVERIFY(links.addLinks(Related, p, {k}, c1).first);
    QVERIFY(links.addLinks(Related, p, {k}, c2).first);
    QVERIFY(links.addLinks(Child, p, {k}).first);

    // This call returns one guid per row, so K appears once for each of its two contexts. The
    // result of enumerateLinks() below yields it once.
    QCOMPARE(links.enumerateLinksFast(p, Related, {}), QStringList({k, k}));
    Links::EnumerateLinksParameters params;
    params.linkType = Related;
    params.srcGuid = p;
    QCOMPARE(Links::linkedGuidsFromEnumerateResult(links.enumerateLinks(params)), QStringList{k});
    params.filterContextGuid = c2;
    params.flags = Links::ResolveContextGuid | Links::ResolveEntityType;
    // The context filter leaves C2's row, and the two flags add linkedType and contextGuid.
    // Comparing whole objects also proves that no further key is present.
    QCOMPARE(links.enumerateLinks(params).value("links").toArray(),
             QJsonArray({QJsonObject{{"linkedGuid", k}, {"linkedType", "task"}, {"contextGuid", c2}}}));
    // Zero is a filter too and not the absence of one: both Related links have a context, so
    // nothing matches, although the guid of C2 is still set.
    params.filterContextId = 0;
    QCOMPARE(links.enumerateLinks(params).value("links").toArray(), QJsonArray());

    // Filtering by entity type; a type this database does not number matches nothing.
    Links::EnumerateLinksParameters typed;
    typed.linkType = Child;
    typed.srcGuid = p;
    typed.filterEntityType = TaskType;
    QCOMPARE(Links::linkedGuidsFromEnumerateResult(links.enumerateLinks(typed)), QStringList{k});
    typed.filterEntityType = ProjectType;
    QCOMPARE(Links::linkedGuidsFromEnumerateResult(links.enumerateLinks(typed)), QStringList());
    QVERIFY(run(m_db.get(), QStringLiteral("DELETE FROM types_entity WHERE entity_type = 'note'")));
    typed.filterEntityType = NoteType;
    const QJsonObject none = links.enumerateLinks(typed);
    QCOMPARE(none.value("success"), QJsonValue(true));
    QCOMPARE(Links::linkedGuidsFromEnumerateResult(none), QStringList());

    // Read from the task: the option's name, and both types one after the other.
    Links::EnumerateLinksParameters fromTask;
    // 4 is the reverse of Related: asked from the task, it finds the links that P holds.
    fromTask.linkTypes = {Parent, 4};
    fromTask.srcGuid = k;
    fromTask.flags = Links::ResolveLinkType | Links::ResolveContextGuid;
    const QJsonArray rows = links.enumerateLinks(fromTask).value("links").toArray();
    // One child link and two related links, one for each context, in the order of linkTypes.
    QCOMPARE(rows.size(), 3);
    // The type is given as the stored option name, so a link asked for as Parent says "child". A
    // link without a context has an empty contextGuid.
    QCOMPARE(rows.at(0).toObject(), (QJsonObject{{"linkedGuid", p}, {"linkType", "child"}, {"contextGuid", ""}}));
    QCOMPARE(rows.at(1).toObject().value("linkType").toString(), QStringLiteral("related"));
}

// A view reads the links of every object it shows, each through a store of its own: the
// listing statements are compiled on the first object only (an agenda of a thousand events
// compiled them a thousand times, which took longer than a client waits under a sanitizer).
void TestLinkStore::listingsOfManyObjectsCompileOnce()
{
    // Must be larger than the number of SELECTs the two listings compile, or the final check could
    // not tell compiling once from compiling per object.
    constexpr int Objects = 20;
    const QString p = make(ProjectType, QStringLiteral("P"));
    QStringList tasks;
    for (int i = 0; i < Objects; ++i)
        tasks << make(TaskType, QStringLiteral("K%1").arg(i));
    link(QStringLiteral("P"), tasks);

    // Creates a new store for every task, so any reuse of statements has to come from something
    // that outlives a store. Each task has one parent and two calls find it, hence 2 * Objects.
    const auto readAll = [&] {
        int found = 0;
        for (const QString& task : tasks) {
            Links links(m_db.get());
            Links::EnumerateLinksParameters parents;
            parents.linkType = Parent;
            parents.srcGuid = task;
            parents.flags = Links::ResolveEntityType;
            found += Links::linkedGuidsFromEnumerateResult(links.enumerateLinks(parents)).size();
            found += links.enumerateLinksFast(task, Parent, {ProjectType}).size();
        }
        return found;
    };
    // One count over both rounds: installing an authorizer expires every compiled statement of
    // the connection, so a second count would see them compiled again.
    const CompileCount count(m_db.get());
    QCOMPARE(readAll(), 2 * Objects);
    const int first = count.compiled();
    // Without this, a counter that sees nothing would satisfy the two comparisons that follow.
    QVERIFY(first > 0);
    QCOMPARE(readAll(), 2 * Objects);
    QCOMPARE(count.compiled(), first);
    // The first round compiled each statement once, not once per object.
    QVERIFY2(first < Objects, qPrintable(QString::number(first)));
}

// With both bounds set, an item is expected when it overlaps the window: its start is not after
// high and its end is not before low. With a single bound, the column of the named table is
// compared directly. Deleted and Outside must not appear in any row.
void TestLinkStore::dateWindow_data()
{
    QTest::addColumn<QString>("lowTable");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("highTable");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QStringList>("expected");

    // T1 03-01 08:00 .. 03-10 17:00, T2 03-05 .. 03-20, T3 04-01 .. 04-02, T4 from 03-15 open,
    // T5 without dates: a missing start counts as earliest, a missing end as latest.
    const QString s = StartTable;
    const QString e = EndTable;
    QTest::newRow("covers all") << s << "2024-01-01 00:00:00" << e << "2024-12-31 00:00:00"
                                << QStringList{"T1", "T2", "T3", "T4", "T5"};
    QTest::newRow("before all") << s << "2024-01-01 00:00:00" << e << "2024-02-29 23:59:59" << QStringList{"T5"};
    QTest::newRow("inside T1") << s << "2024-03-02 00:00:00" << e << "2024-03-03 00:00:00"
                               << QStringList{"T1", "T5"};
    // The bounds are inclusive: T1 ends at exactly 17:00:00 and is listed, while the next row
    // begins one second later and loses it.
    QTest::newRow("touches T1's end") << s << "2024-03-10 17:00:00" << e << "2024-03-12 00:00:00"
                                      << QStringList{"T1", "T2", "T5"};
    QTest::newRow("a second after T1") << s << "2024-03-10 17:00:01" << e << "2024-03-12 00:00:00"
                                       << QStringList{"T2", "T5"};
    QTest::newRow("touches T4's start") << s << "2024-03-12 00:00:00" << e << "2024-03-15 00:00:00"
                                        << QStringList{"T2", "T4", "T5"};
    QTest::newRow("gap before T3") << s << "2024-03-21 00:00:00" << e << "2024-03-31 23:59:59"
                                   << QStringList{"T4", "T5"};
    // T5 has no start, counts as earliest and so falls before the bound. T1 and T2 began before
    // 03-15.
    QTest::newRow("starting from") << s << "2024-03-15 00:00:00" << QString() << QString()
                                   << QStringList{"T3", "T4"};
    // T4 and T5 have no end, count as latest and so fall after the bound. T2 ends on 03-20, which
    // leaves T1.
    QTest::newRow("ending by") << QString() << QString() << e << "2024-03-15 00:00:00" << QStringList{"T1"};
    // Here only the start is tested: T1 began on 03-01, a day too early, and T3 on 04-01, a day
    // too late. T5 without a start is still listed, unlike in the row "starting from".
    QTest::newRow("both on one table") << s << "2024-03-02 00:00:00" << s << "2024-03-31 00:00:00"
                                       << QStringList{"T2", "T4", "T5"};
}

void TestLinkStore::dateWindow()
{
    QFETCH(QString, lowTable);
    QFETCH(QString, low);
    QFETCH(QString, highTable);
    QFETCH(QString, high);
    QFETCH(QStringList, expected);

    make(ProjectType, QStringLiteral("P"));
    make(ProjectType, QStringLiteral("Elsewhere"));
    for (const char* name : {"T1", "T2", "T3", "T4", "T5", "Outside", "Deleted"})
        make(TaskType, QLatin1String(name));
    // An empty end means that no end row is written, and T5 gets no dates at all. Outside and
    // Deleted span 03-01 to 12-31, so the row "covers all" would show them if the listing ignored
    // the source entity or the deletion.
    const QList<QStringList> dates{{"T1", "2024-03-01 08:00:00", "2024-03-10 17:00:00"},
                                   {"T2", "2024-03-05 00:00:00", "2024-03-20 00:00:00"},
                                   {"T3", "2024-04-01 00:00:00", "2024-04-02 00:00:00"},
                                   {"T4", "2024-03-15 00:00:00", ""},
                                   {"Outside", "2024-03-01 00:00:00", "2024-12-31 00:00:00"},
                                   {"Deleted", "2024-03-01 00:00:00", "2024-12-31 00:00:00"}};
    for (const QStringList& d : dates) {
        setDate(StartTable, d.at(0), d.at(1));
        if (!d.at(2).isEmpty())
            setDate(EndTable, d.at(0), d.at(2));
    }
    link(QStringLiteral("P"), {"T1", "T2", "T3", "T4", "T5", "Deleted"});
    link(QStringLiteral("Elsewhere"), {"Outside"});
    // Has to come after link(): addLinks() leaves deleted targets out, and the helper's comparison
    // would then fail.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(m_guids.value(QStringLiteral("Deleted"))));

    Links::EnumerateLinksParameters params;
    params.linkType = Child;
    params.srcGuid = m_guids.value(QStringLiteral("P"));
    // Sorting by name makes the result order fixed, so it can be compared with the expected list
    // directly.
    params.sortColumn = QStringLiteral("field_name_data.field_value");
    params.lowLimitTable = lowTable;
    // An invalid QVariant, not an empty string, stands for a bound that is not set.
    params.lowLimit = low.isEmpty() ? QVariant() : QVariant(low);
    params.lowNullValue = Earliest;
    params.highLimitTable = highTable;
    params.highLimit = high.isEmpty() ? QVariant() : QVariant(high);
    params.highNullValue = Latest;
    const QJsonObject result = Links(m_db.get()).enumerateLinks(params);
    QCOMPARE(result.value("success"), QJsonValue(true));
    QCOMPARE(namesOf(Links::linkedGuidsFromEnumerateResult(result)), expected);
}

void TestLinkStore::fullTextSearch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // Words match from their beginning and without regard to case. "Angebot senden" would match as
    // well, but it belongs to Q and not to P.
    QTest::newRow("word prefix") << "angeb" << QStringList{"Angebot schreiben", "Angebotsprüfung"};
    // The order of the words does not matter, but each must match; "Angebotsprüfung" has no word
    // beginning with "schreib".
    QTest::newRow("every word") << "schreib angebot" << QStringList{"Angebot schreiben"};
    QTest::newRow("not inside a word") << "gebot" << QStringList();
    // Read as operators, the star and OR would find names under P. Read as plain text they do not,
    // since no name contains all the words.
    QTest::newRow("syntax is text") << "angeb* OR rechnung" << QStringList();
    // "Rechnung 2024" is among P's tasks, so the empty result comes from how the search treats the
    // number and not from missing data.
    QTest::newRow("a number matches nothing") << "2024" << QStringList();
}

void TestLinkStore::fullTextSearch()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    make(ProjectType, QStringLiteral("P"));
    make(ProjectType, QStringLiteral("Q"));
    // fromUtf8 instead of QLatin1String, because the umlaut takes more than one byte in the source
    // text.
    for (const char* name : {"Angebot schreiben", "Angebotsprüfung", "Rechnung 2024", "Angebot senden"})
        make(TaskType, QString::fromUtf8(name));
    link(QStringLiteral("P"), {"Angebot schreiben", "Angebotsprüfung", "Rechnung 2024"});
    link(QStringLiteral("Q"), {"Angebot senden"});

    Links::EnumerateLinksParameters params;
    params.linkType = Child;
    params.srcGuid = m_guids.value(QStringLiteral("P"));
    params.filterFieldTable = QStringLiteral("field_name_fts");
    params.filterFieldValue = search;
    params.sortColumn = QStringLiteral("field_name_data.field_value");
    const QJsonObject result = Links(m_db.get()).enumerateLinks(params);
    QCOMPARE(result.value("success"), QJsonValue(true));
    QCOMPARE(namesOf(Links::linkedGuidsFromEnumerateResult(result)), expected);
}

void TestLinkStore::paging_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");

    // The expected order ignores case: a, B, c, D, e. Plain byte order would put B and D before a.
    QTest::newRow("first page") << 0 << 2 << true << QStringList{"a", "B"};
    QTest::newRow("second page") << 2 << 2 << true << QStringList{"c", "D"};
    // Position 4 of five items leaves a single one, although two are asked for.
    QTest::newRow("last page short") << 4 << 2 << true << QStringList{"e"};
    QTest::newRow("past the end") << 5 << 2 << true << QStringList();
    QTest::newRow("descending") << 0 << 3 << false << QStringList{"e", "D", "c"};
    QTest::newRow("no limit ignores position") << 3 << 0 << true << QStringList{"a", "B", "c", "D", "e"};
    // A negative position acts like 0, so the page begins with the first item.
    QTest::newRow("negative position") << -5 << 1 << true << QStringList{"a"};
}

void TestLinkStore::paging()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);

    make(ProjectType, QStringLiteral("P"));
    // The names are created and linked out of order, so the expected order can only come from the
    // sort column.
    for (const char* name : {"D", "a", "e", "c", "B"})
        make(TaskType, QLatin1String(name));
    link(QStringLiteral("P"), {"D", "a", "e", "c", "B"});
    for (const char* name : {"D", "a", "e", "c", "B"})
        setDate(StartTable, QLatin1String(name), QStringLiteral("2024-05-01 00:00:00"));

    Links::EnumerateLinksParameters params;
    params.linkType = Child;
    params.srcGuid = m_guids.value(QStringLiteral("P"));
    params.sortColumn = QStringLiteral("field_name_data.field_value");
    params.sortAscending = ascending;
    params.offsetPosition = position;
    params.offsetCount = count;
    Links links(m_db.get());
    const QJsonObject result = links.enumerateLinks(params);
    QCOMPARE(result.value("success"), QJsonValue(true));
    QCOMPARE(namesOf(Links::linkedGuidsFromEnumerateResult(result)), expected);

    // Paging applies per link type; sorting by a table that a range bound joins works too.
    params.linkType = 0;
    // The same type twice gives two pages that can be counted: for "last page short" that is 1 + 1
    // = 2 links. Paging the combined list instead would give other totals.
    params.linkTypes = {Child, Child};
    params.sortColumn = QStringLiteral("%1.field_value").arg(StartTable);
    params.lowLimitTable = StartTable;
    // Lies before the start date that all five tasks share, so the bound brings in its table
    // without removing an item.
    params.lowLimit = QStringLiteral("2024-01-01 00:00:00");
    const QJsonObject twice = links.enumerateLinks(params);
    QCOMPARE(twice.value("success"), QJsonValue(true));
    QCOMPARE(twice.value("links").toArray().size(), 2 * expected.size());
}

// Runs the tests on a QCoreApplication, without a display. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLinkStore)
#include "tst_linkstore.moc"
