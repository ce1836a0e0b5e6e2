// The group types and the group store, and the writing side of the rights store, on a copy of
// the template database; the lock order of the group-type cache under two threads.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"
#include "users/accessrightsserver.h"
#include "users/groupserver.h"
#include "users/userserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
// Belongs to no entity in the test database; used where a right or a context must be rejected
// because its guid can't be resolved.
const QString UnknownGuid = QStringLiteral("{99999999-0000-4000-8000-000000000000}");
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
using Semantics = GroupServer::GroupSemantics;
using Flags = GroupServer::SharedFunctionality::EnumerateFlag;

// Sorts the guids because they are random and the order of a listing is not part of what these
// tests check.
QStringList groupGuids(const QJsonArray& groups)
{
    QStringList guids;
    for (const QJsonValue& group : groups)
        guids << group.toObject().value(QStringLiteral("guid")).toString();
    guids.sort();
    return guids;
}

// Takes the list by value, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Each test gets its own account file and a group store on it. Users and groups are mostly made
// through AccountUsers, then read back through the store's listing functions or counted in the
// tables.
class TestGroupStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void groupTypesKnownAnswers();
    void groupObjects();
    void listingByTypeContextAndName_data();
    void listingByTypeContextAndName();
    void deleteNeedsAnEmptyGroup();
    void userRightsSitOnTheImplicitGroup();
    void setAccessRights_data();
    void setAccessRights();
    void contextRightsOfTwoGroupsMerge();
    void typeLookupInsideATransactionDoesNotDeadlock();

private:
    QString entity(qint32 type);
    // Expects a statement that yields one number, such as SELECT COUNT(*).
    int count(const QString& sql);

    // Directory, database and store depend on one another in this order; cleanup() releases them
    // from the last to the first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<GroupServer::SharedFunctionality> m_groups;
};

void TestGroupStore::initTestCase()
{
    OrvoAccount::installApplication();
}

void TestGroupStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
    // The store works on the database pointer it is given, so it is created only after the account
    // has been opened.
    m_groups = std::make_unique<GroupServer::SharedFunctionality>(m_db.get());
}

void TestGroupStore::cleanup()
{
    m_groups.reset();
    m_db.reset();
    m_dir.reset();
    // A test that leaves the database lock held fails here and not in whichever test runs next.
    QCOMPARE(Database::lockDepth(), 0);
}

QString TestGroupStore::entity(qint32 type)
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, AdminGuid);
}

int TestGroupStore::count(const QString& sql)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(sql);
    return m_db->intQuery(query);
}

void TestGroupStore::groupTypesKnownAnswers()
{
    Semantics* semantics = Semantics::instance();
    // The template numbers its options "role", "implicit", "chat".
    QCOMPARE(semantics->dbIdFromType(Semantics::Role, m_db.get()), 1);
    QCOMPARE(semantics->dbIdFromType(Semantics::Implicit, m_db.get()), 2);
    QCOMPARE(semantics->dbIdFromType(Semantics::Chat, m_db.get()), 3);
    // None has no option row and maps to 0, an id none of the three real types has.
    QCOMPARE(semantics->dbIdFromType(Semantics::None, m_db.get()), 0);
    QCOMPARE(Semantics::typeFromDbName(QStringLiteral("role")), Semantics::Role);
    // Database names are matched with case, and an unknown name gives None instead of an error.
    QCOMPARE(Semantics::typeFromDbName(QStringLiteral("Role")), Semantics::None);
    QCOMPARE(Semantics::dbNameFromType(Semantics::Chat), QStringLiteral("chat"));
    // A number outside the enumeration gives an empty name; this 7 has nothing to do with
    // TaskType.
    QCOMPARE(Semantics::dbNameFromType(Semantics::GroupType(7)), QString());
    QVERIFY(Semantics::typeRequiresName(Semantics::Role));
    QVERIFY(!Semantics::typeRequiresName(Semantics::Implicit));
}

void TestGroupStore::groupObjects()
{
    const QString project = entity(ProjectType);
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), QStringLiteral("pw"));
    const QString named = AccountUsers::createGroup(m_db.get(), QStringLiteral("Team"), {user},
                                                    {QStringLiteral("write_task")},
                                                    {{project, {QStringLiteral("read_context")}}});
    // A chat group may be created without a name, as typeRequiresName() demands one for roles but
    // not for every type. The last argument is the context, here the project.
    const QString bare = m_groups->createGroup(nullptr, Semantics::Chat, QString(), {}, project);
    QVERIFY(!named.isEmpty() && !bare.isEmpty());

    const QJsonArray full = m_groups->enumerateGroups({Semantics::Role, Semantics::Chat},
                                                      Flags::IncludeMembers | Flags::IncludeRights, QString(), QString());
    QJsonObject team;
    QJsonObject chat;
    // Everything that isn't the named group lands in chat, so a surplus group would overwrite it
    // unnoticed; the size check after the loop rules that out.
    for (const QJsonValue& group : full)
        (group.toObject().value(QStringLiteral("guid")) == named ? team : chat) = group.toObject();
    QCOMPARE(full.size(), 2);
    // Compares the whole object, so an extra key or a changed type text fails as well as a wrong
    // value.
    QCOMPARE(team, QJsonObject({
                       {"guid", named},
                       {"groupType", "role"},
                       {"name", "Team"},
                       {"access", QJsonArray{"write_task"}},
                       {"contextAccess", QJsonObject{{project, QJsonObject{{"type", "project"},
                                                                           {"access", QJsonArray{"read_context"}}}}}},
                       {"members", QJsonArray{QJsonObject{{"guid", user}, {"entityType", "user"}}}},
                   }));
    // The context given at creation is listed like a member, with its own type.
    QCOMPARE(chat.value(QStringLiteral("members")),
             QJsonArray({QJsonObject{{"guid", project}, {"entityType", "project"}}}));
    // For a nameless group the key is left out, not sent as an empty string.
    QVERIFY(!chat.contains(QStringLiteral("name")));

    // Without the flags: empty rights, no members.
    const QJsonArray plain = m_groups->enumerateGroups({Semantics::Role}, 0, QString(), QString());
    QCOMPARE(plain, QJsonArray({QJsonObject{{"guid", named},
                                            {"groupType", "role"},
                                            {"name", "Team"},
                                            {"access", QJsonArray()},
                                            {"contextAccess", QJsonObject()}}}));
}

// Contexts and expected groups are given as labels, because the guids exist only once the test has
// created the entities for its row.
void TestGroupStore::listingByTypeContextAndName_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("nameFilter");
    QTest::addColumn<QStringList>("expected");

    const QList<int> roles{Semantics::Role};
    QTest::newRow("roles") << roles << "" << "" << QStringList{"design", "sales", "support"};
    QTest::newRow("two types") << QList<int>{Semantics::Role, Semantics::Chat} << "" << ""
                               << QStringList{"chat", "design", "sales", "support"};
    QTest::newRow("no type") << QList<int>() << "" << "" << QStringList();
    // "sa" finds "Sales Nord": a word matches from its beginning and without regard to case.
    QTest::newRow("name prefix") << roles << "" << "sa" << QStringList{"sales"};
    QTest::newRow("two words must both match") << roles << "" << "Sales Nord" << QStringList{"sales"};
    // A filter that matches no group is ignored and the full list comes back. A context without
    // groups behaves differently, as the last row shows: its result is empty.
    QTest::newRow("matching nothing filters nothing") << roles << "" << "zzz"
                                                      << QStringList{"design", "sales", "support"};
    QTest::newRow("groups of a member") << roles << "anna" << "" << QStringList{"design", "sales"};
    QTest::newRow("member and name") << roles << "anna" << "design" << QStringList{"design"};
    QTest::newRow("a user's implicit group") << QList<int>{Semantics::Implicit} << "anna" << ""
                                             << QStringList{"annaImplicit"};
    QTest::newRow("context without groups") << roles << "task" << "" << QStringList();
}

void TestGroupStore::listingByTypeContextAndName()
{
    QFETCH(QList<int>, types);
    QFETCH(QString, context);
    QFETCH(QString, nameFilter);
    QFETCH(QStringList, expected);

    // Maps the labels to guids. A label that isn't in it, such as the empty context, yields an
    // empty string, which means no restriction by context.
    QHash<QString, QString> guids;
    guids["anna"] = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), QStringLiteral("pw"));
    guids["task"] = entity(TaskType);
    guids["design"] = AccountUsers::createGroup(m_db.get(), QStringLiteral("Design"), {guids["anna"]}, {});
    guids["sales"] = AccountUsers::createGroup(m_db.get(), QStringLiteral("Sales Nord"), {guids["anna"]}, {});
    guids["support"] = AccountUsers::createGroup(m_db.get(), QStringLiteral("Support"), {}, {});
    guids["chat"] = m_groups->createGroup(nullptr, Semantics::Chat, QStringLiteral("Kaffee"), {}, QString());
    // Anna's implicit group was made along with her user. first() needs a non-empty array, so this
    // line relies on that group being there.
    guids["annaImplicit"] = m_groups->enumerateGroups({Semantics::Implicit}, 0, guids["anna"], QString())
                                .first()
                                .toObject()
                                .value(QStringLiteral("guid"))
                                .toString();
    // A deleted role group is never listed.
    const QString gone = AccountUsers::createGroup(m_db.get(), QStringLiteral("Sales Alt"), {}, {});
    // "Sales Alt" would match both name filters that start with "sa", so a deleted group that
    // still took part in the search would show up as an extra guid.
    QVERIFY(m_groups->deleteGroup(gone));

    // The data column holds plain ints, so they are converted to the enumeration here.
    QList<Semantics::GroupType> asked;
    for (int type : types)
        asked << Semantics::GroupType(type);
    QStringList expectedGuids;
    for (const QString& label : expected)
        expectedGuids << guids.value(label);
    QCOMPARE(groupGuids(m_groups->enumerateGroups(asked, 0, guids.value(context), nameFilter)), sorted(expectedGuids));
}

// Walks through the refusals first: a group with a member can't be deleted, a user's guid is not
// accepted as a group, and a user can't be given members. Once its only member is removed, the
// same group can be deleted.
void TestGroupStore::deleteNeedsAnEmptyGroup()
{
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), QStringLiteral("pw"));
    const QString group = AccountUsers::createGroup(m_db.get(), QStringLiteral("Team"), {user}, {});
    QVERIFY(!m_groups->deleteGroup(group));
    QVERIFY(!m_groups->deleteGroup(user));
    QVERIFY(!m_groups->addGroupMembers(user, {group}));
    QVERIFY(m_groups->removeGroupMembers(group, {user}));
    QVERIFY(m_groups->deleteGroup(group));
    QVERIFY(m_groups->enumerateGroups({Semantics::Role}, 0, QString(), QString()).isEmpty());
    // The deleted group has left the listing, but its guid still resolves to a group, so this
    // check alone doesn't tell whether a group is live.
    QVERIFY(m_groups->verifyGuidEntityType(group));
    QVERIFY(!m_groups->verifyGuidEntityType(user));
}

// Rights given to a user are stored on the user's implicit group. The test looks at the rows
// directly, because the listing functions would show the same rights wherever they were kept.
void TestGroupStore::userRightsSitOnTheImplicitGroup()
{
    const QString project = entity(ProjectType);
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), QStringLiteral("pw"),
                                                  {QStringLiteral("login"), QStringLiteral("write_task")},
                                                  {{project, {QStringLiteral("read_context")}}});
    QVERIFY(!user.isEmpty());
    const qint32 userId = DbEntityCache::instance()->entityIdFromGuid(user, m_db.get());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_access_rights_data WHERE entity_id = %1").arg(userId)), 0);
    // Counts the whole table: login and write_task as global rights plus read_context on the
    // project make 3.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_access_rights_data")), 3);
    // A second call finds the implicit group instead of making another one.
    QVERIFY(UserServer::SharedFunctionality(m_db.get()).ensureImplicitUserGroup(nullptr, user));
    QCOMPARE(m_groups->enumerateGroups({Semantics::Implicit}, 0, user, QString()).size(), 1);
    // Neither a task nor an unknown guid holds rights.
    AccessRightsServer::SharedFunctionality rights(m_db.get());
    // The project exists but can't hold rights, and the unknown guid doesn't exist; both are
    // refused. Reading the rights of the project gives empty results instead of a failure.
    QVERIFY(!rights.setAccessRights(project, {QStringLiteral("login")}, nullptr));
    QVERIFY(!rights.setAccessRights(UnknownGuid, {QStringLiteral("login")}, nullptr));
    QCOMPARE(rights.enumerateAccessRights(project, QString()), QStringList());
    QVERIFY(rights.enumerateContextAccess(project).isEmpty());
    // With a context given, only the rights on that context are returned; login and write_task are
    // global and stay out.
    QCOMPARE(rights.enumerateAccessRights(user, project), QStringList{QStringLiteral("read_context")});
}

// Every row starts from a user with login globally and read_context on the project, so the last
// two columns show whether those rights were replaced or kept.
void TestGroupStore::setAccessRights_data()
{
    QTest::addColumn<QStringList>("rights");
    // null: no context map given; otherwise context label to right names.
    QTest::addColumn<QVariant>("contexts");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("global");
    QTest::addColumn<QStringList>("onProject");

    const QStringList writeTask{"write_task"};
    // Without a map the context rights are left untouched, while the next row's empty map replaces
    // them with nothing. The contexts column is a QVariant to keep these two cases apart.
    QTest::newRow("null map keeps context rights") << writeTask << QVariant() << true << writeTask
                                                   << QStringList{"read_context"};
    QTest::newRow("empty map removes them") << writeTask << QVariant(QVariantMap()) << true << writeTask
                                            << QStringList();
    // Each right is given twice and must be read back once, both globally and on the context.
    QTest::newRow("repeats are written once")
        << QStringList{"write_task", "write_task"}
        << QVariant(QVariantMap{{"project", QStringList{"write_context", "write_context"}}}) << true << writeTask
        << QStringList{"write_context"};
    // The valid write_task comes before the unknown name, yet the old login right remains: the
    // call replaces everything or nothing.
    QTest::newRow("unknown global right keeps the old rows")
        << QStringList{"write_task", "fly"} << QVariant() << false << QStringList{"login"}
        << QStringList{"read_context"};
    // The global rights are valid here, but the bad context right still keeps them from being
    // written, so both parts succeed or fail together.
    QTest::newRow("unknown context right") << writeTask << QVariant(QVariantMap{{"project", QStringList{"fly"}}})
                                           << false << QStringList{"login"} << QStringList{"read_context"};
    QTest::newRow("context naming no entity")
        << writeTask << QVariant(QVariantMap{{"unknown", QStringList{"read_context"}}}) << false
        << QStringList{"login"} << QStringList{"read_context"};
}

void TestGroupStore::setAccessRights()
{
    QFETCH(QStringList, rights);
    QFETCH(QVariant, contexts);
    QFETCH(bool, ok);
    QFETCH(QStringList, global);
    QFETCH(QStringList, onProject);

    const QString project = entity(ProjectType);
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), QStringLiteral("pw"),
                                                  {QStringLiteral("login")},
                                                  {{project, {QStringLiteral("read_context")}}});
    // Translates the labels: "project" becomes the guid of this row's project, any other key the
    // unknown guid.
    AccountUsers::ContextRights map;
    const QVariantMap given = contexts.toMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        map.insert(it.key() == QLatin1String("project") ? project : UnknownGuid, it.value().toStringList());

    AccessRightsServer::SharedFunctionality store(m_db.get());
    // An invalid QVariant has to become a null pointer. Passing the empty map instead would remove
    // the context rights that the first row expects to keep.
    QCOMPARE(store.setAccessRights(user, rights, contexts.isValid() ? &map : nullptr), ok);
    QCOMPARE(sorted(store.enumerateAccessRights(user, QString())), global);
    // value() returns a default entry for a context that isn't listed, so a removed context
    // compares equal to an empty list.
    QCOMPARE(store.enumerateContextAccess(user).value(project).accessRights, onProject);
}

// Anna gets the same rights through two groups. The context appears once with the rights of both
// groups appended, so read_context is listed twice, while the global login is listed once. Callers
// that count context rights must allow for repeats.
void TestGroupStore::contextRightsOfTwoGroupsMerge()
{
    const QString project = entity(ProjectType);
    const QString user = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), QStringLiteral("pw"), {});
    const AccountUsers::ContextRights read{{project, {QStringLiteral("read_context")}}};
    AccountUsers::createGroup(m_db.get(), QStringLiteral("A"), {user}, {QStringLiteral("login")}, read);
    AccountUsers::createGroup(m_db.get(), QStringLiteral("B"), {user}, {QStringLiteral("login")}, read);
    AccessRightsServer::SharedFunctionality store(m_db.get());
    const auto contexts = store.enumerateContextAccess(user);
    QCOMPARE(contexts.keys(), QStringList{project});
    QCOMPARE(contexts.value(project).type, QStringLiteral("project"));
    QCOMPARE(contexts.value(project).accessRights, QStringList({"read_context", "read_context"}));
    QCOMPARE(store.enumerateAccessRights(user, QString()), QStringList{QStringLiteral("login")});
}

void TestGroupStore::typeLookupInsideATransactionDoesNotDeadlock()
{
    // One thread holds the database in a transaction and asks for a type not yet cached while
    // another thread resolves a different uncached type: the second must not hold the type
    // cache's lock while it waits for the database.
    const QString path = m_dir->filePath(QStringLiteral("orvo.db3"));
    // These values are shared by the two worker threads and the test thread, hence atomic. The ids
    // are compared at the end, after both workers have been joined.
    std::atomic<int> opened{0};
    std::atomic<bool> inTransaction{false};
    std::atomic<int> finished{0};
    std::atomic<int> chatId{0};
    std::atomic<int> roleId{0};

    // Each thread opens its own Database on the same file, so the two meet only at the database
    // lock and in the shared type cache.
    std::thread holder([&] {
        Database db;
        db.init(path);
        ++opened;
        // Waits until both connections are open, because opening one while the transaction is held
        // could block and the lookups would not overlap.
        while (opened < 2)
            std::this_thread::yield();
        {
            SqlTransaction transaction(&db);
            inTransaction = true;
            // Give the resolver time to reach the database lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // This needs the type cache while the database is held. If the resolver kept the cache
            // locked during its wait for the database, each thread would wait for the other.
            chatId = Semantics::instance()->dbIdFromType(Semantics::Chat, &db);
            transaction.commit();
        }
        // Counted only after the block has ended and the transaction is gone.
        ++finished;
    });
    std::thread resolver([&] {
        Database db;
        db.init(path);
        ++opened;
        // Starts the lookup only when the database is surely held, so the resolver has to wait for
        // it until the other thread commits.
        while (!inTransaction)
            std::this_thread::yield();
        roleId = Semantics::instance()->dbIdFromType(Semantics::Role, &db);
        ++finished;
    });
    // Threads stuck in a deadlock can't be joined, so an ordinary failed check would not get the
    // test out of here. After 20 seconds qFatal() ends the process with a message that names the
    // cause.
    if (!QTest::qWaitFor([&] { return finished == 2; }, 20000))
        qFatal("The type lookups deadlocked");
    holder.join();
    resolver.join();
    QCOMPARE(chatId.load(), 3);
    QCOMPARE(roleId.load(), 1);
}

QTEST_GUILESS_MAIN(TestGroupStore)
#include "tst_groupstore.moc"
