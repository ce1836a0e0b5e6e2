// The access validator on a copy of the template database: global rights from the user's
// groups, the write right of an entity's type, the creator check, and the context filter with
// its upward walk, its creator exception and the objects it hides from everyone; the rights
// cache following the database.

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/eventtarget.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/orvoaccount.h"
#include "users/accessrightsserver.h"
#include "users/groupserver.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// The account is opened with this guid, and entity() uses it as the creator unless a case names
// another. Objects made without a creator argument therefore never fall under the creator
// exception of the other users.
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
// Never given to an entity, so a case that passes it asks about an object or a user the database
// does not hold.
const QString UnknownGuid = QStringLiteral("{99999999-0000-4000-8000-000000000000}");
// These numbers go straight into createEntity and writeAccessFromType, so they have to agree with
// the types of the installed application definition.
constexpr qint32 FileType = 2;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 LineItemType = 16;
constexpr qint32 CustomerType = 17;
constexpr qint32 BoardType = 22;
constexpr int ChildLink = 1;
// knownAnswers ties both numbers to their names: 7 must come back as "read_context", and
// "write_context" must give 8.
constexpr int ReadContext = 7;
constexpr int WriteContext = 8;

const QStringList Login{QStringLiteral("login")};

} // namespace

// QtTest calls init() and cleanup() around each test function, and around each data row too, so
// every row starts from a newly built account and may change rights freely. The validator is
// reached through instance() and outlives those accounts, which is why init() ends by clearing its
// cache. Cases name objects and users by label, and m_guids turns a label into the guid made for
// this run.
class TestAccessValidator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void knownAnswers();
    void contextAccessFilter_data();
    void contextAccessFilter();
    void validateAccess_data();
    void validateAccess();
    void administratorHoldsTheBaseRights();
    void typeZeroNeedsNoRightAndCachesNothing();
    void verifyCreatorIgnoresRights();
    void cacheFollowsTheDatabase();
    void rightsAreKeptByDatabaseFile();
    void uncommittedRightsAreNotCached();
    void failedReadRefusesWithoutCaching();

private:
    // Creates an entity and files its guid under the label. Entities and users share one label
    // map, so a reused label replaces the earlier guid.
    QString entity(const QString& label, qint32 type, const QString& creator = AdminGuid);
    QString user(const QString& name, const QStringList& rights, const AccountUsers::ContextRights& contexts = {},
                 const QStringList& groups = {});
    // Runs a statement that must change exactly one row. Values are bound by position, in the
    // order of the question marks.
    void run(const QString& sql, const QVariantList& values);
    // Hangs the labelled file on the labelled owner in that file context.
    void attach(const QString& owner, const QString& file, const QString& context);
    // Gives the caller a parsed request that counts as logged in as the labelled user, or null
    // when parsing fails.
    std::unique_ptr<ProtocolEvent> requestBy(const QString& userLabel);
    // A label that was never filed gives an empty string instead of an error, so a misspelt label
    // shows up only through the check that uses it.
    QString guid(const QString& label) const { return m_guids.value(label); }
    QStringList guids(const QStringList& labels) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ProtocolHub> m_hub;
    // Label to guid, for entities and users alike; refilled by each init().
    QHash<QString, QString> m_guids;
};

// Runs once, before the first init(), because the accounts built there rely on the application's
// entity types.
void TestAccessValidator::initTestCase()
{
    OrvoAccount::installApplication();
}

void TestAccessValidator::init()
{
    // Built from the bottom up: the directory holds the database file, the session points at the
    // database and the hub at the session. cleanup() takes them down in the opposite order.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
    m_hub = std::make_unique<ProtocolHub>();
    m_hub->setSession(m_session.get());
    // Assigning the whole map, rather than inserting into it, drops the labels of the previous
    // run.
    m_guids = {{"admin", AdminGuid}, {"unknown", UnknownGuid}};

    // P > T1 > T2 along "child" links; C1 and C2 are each other's parent (written past the
    // link store, which refuses cycles).
    entity("P", ProjectType);
    entity("T1", TaskType);
    entity("T2", TaskType);
    entity("Tforeign", TaskType);
    entity("Tdel", TaskType);
    entity("C1", TaskType);
    entity("C2", TaskType);
    entity("F", FileType);
    entity("L", LineItemType);
    entity("K", CustomerType);
    LinkServer::SharedFunctionality links(m_db.get());
    // Tdel is linked below P like T1, so a user with rights on P would reach it. Only its
    // deletion, further down, keeps it out of the answers.
    QVERIFY(links.addLinks(ChildLink, guid("P"), guids({"T1", "Tdel"})).first);
    QVERIFY(links.addLinks(ChildLink, guid("T1"), {guid("T2")}).first);
    // The WHERE clause picks one row from each of the three tables, so one link is inserted. With
    // the second statement, the upward walk from C1 goes to C2 and back to C1; it has to end, and
    // without having met P.
    run(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
                       " SELECT a.entity_id, b.entity_id, o.id, 0 FROM entity_data a, entity_data b,"
                       " field_relative_options o WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'child'"),
        {guid("C1"), guid("C2")});
    run(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
                       " SELECT a.entity_id, b.entity_id, o.id, 0 FROM entity_data a, entity_data b,"
                       " field_relative_options o WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'child'"),
        {guid("C2"), guid("C1")});
    // Files answer for their stored owner: F hangs on T1, its preview Fp on F, Fd on the deleted
    // Tdel; Fx on the reader's private Tpriv (below).
    entity("Fp", FileType);
    entity("Fd", FileType);
    entity("Fx", FileType);
    attach("T1", "F", "attachment");
    attach("F", "Fp", "preview");
    attach("Tdel", "Fd", "attachment");
    // Deleted only after its link and its file are in place, so that Fd is left with an owner that
    // exists but is deleted.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(guid("Tdel")));

    const AccountUsers::ContextRights readP{{guid("P"), {QStringLiteral("read_context")}}};
    // Holds no context right at all, which leaves the context filter open: the "no context rights"
    // row expects the same list as for the administrator.
    user("plain", Login);
    user("reader", Login, readP);
    user("writer", Login, {{guid("P"), {QStringLiteral("write_context")}}});
    user("nologin", {});
    user("taskWriter", {QStringLiteral("login"), QStringLiteral("write_task")});
    // Holds write_task on P alone. validateAccess must not take it for the global right, even for
    // T1, which lies below P.
    user("onlyContextWrite", Login, {{guid("P"), {QStringLiteral("write_task")}}});
    user("invoicer", {QStringLiteral("login"), QStringLiteral("write_invoice")});
    // The member created next gets no rights of its own, so whatever it may do, login included,
    // comes through this group.
    const QString role = AccountUsers::createGroup(m_db.get(), QStringLiteral("Team"), {},
                                                   {QStringLiteral("login"), QStringLiteral("write_task")}, readP);
    QVERIFY(!role.isEmpty());
    user("member", {}, {}, {role});
    const QString gone = AccountUsers::createGroup(m_db.get(), QStringLiteral("Gone"), {},
                                                   {QStringLiteral("login"), QStringLiteral("write_task")});
    user("formerMember", {}, {}, {gone});
    GroupServer::SharedFunctionality groups(m_db.get());
    QVERIFY(groups.removeGroupMembers(gone, {guid("formerMember")}));
    QVERIFY(groups.deleteGroup(gone));
    // Added again after the group was deleted, so a membership in a deleted group is on record.
    // The "write_task of a deleted group" row then shows that such a group gives nothing, which a
    // missing membership would not prove.
    QVERIFY(groups.addGroupMembers(gone, {guid("formerMember")}));

    // The reader's own parentless task and board; a private task of the reader's.
    entity("Town", TaskType, guid("reader"));
    // The reader created both Town and B, yet the reader's rows expect Town and not B: the creator
    // exception does not reach this board.
    entity("B", BoardType, guid("reader"));
    entity("Tpriv", TaskType, guid("reader"));
    // Marks Tpriv private. From then on even the administrator's list leaves it out, along with
    // the file attached to it below.
    run(QStringLiteral("INSERT INTO field_private_data (entity_id, field_value)"
                       " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"),
        {guid("Tpriv")});
    attach("Tpriv", "Fx", "attachment");
    // Setup is done; drop whatever the validator kept from an earlier account or while this one
    // was being built, so that the first question of a case reads the database.
    AccessValidator::instance()->clearCache();
}

// The context is given by name and looked up in the options table. A name or label that matches
// nothing inserts no row, and run() reports that as a failure.
void TestAccessValidator::attach(const QString& owner, const QString& file, const QString& context)
{
    run(QStringLiteral("INSERT INTO field_file_data (entity_id, field_value_id, field_index, field_context)"
                       " SELECT owner.entity_id, file.entity_id, 0, options.id FROM entity_data owner,"
                       " entity_data file, field_file_context_options options"
                       " WHERE owner.guid = ? AND file.guid = ? AND options.name = ?"),
        {guid(owner), guid(file), context});
}

// Users go before what they point at: hub, session, database, and last the directory, whose
// destructor removes the files. Resetting an empty pointer does nothing, so this also works after
// an init() that stopped early.
void TestAccessValidator::cleanup()
{
    m_hub.reset();
    m_session.reset();
    m_db.reset();
    m_dir.reset();
    // A case that leaves a database lock held fails here, instead of disturbing the next one.
    QCOMPARE(Database::lockDepth(), 0);
}

QString TestAccessValidator::entity(const QString& label, qint32 type, const QString& creator)
{
    const QString created = Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, creator);
    m_guids.insert(label, created);
    return created;
}

QString TestAccessValidator::user(const QString& name, const QStringList& rights,
                                  const AccountUsers::ContextRights& contexts, const QStringList& groups)
{
    const QString created = AccountUsers::createUser(m_db.get(), name, name, rights, contexts, groups);
    m_guids.insert(name, created);
    return created;
}

void TestAccessValidator::run(const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(m_db.get());
    QVERIFY(query.prepare(sql));
    for (const QVariant& value : values)
        query.addBindValue(value);
    QVERIFY(query.exec());
    // An INSERT from a SELECT that finds nothing still succeeds, with 0 rows. This check turns
    // such a silent miss into a failure. It returns only from run(), so the caller goes on with
    // the test already marked as failed.
    QCOMPARE(query.numRowsAffected(), 1);
}

// The credentials handed to build() do not decide who is asking. Once the event is parsed, its
// token gets the labelled user's guid and is marked as granted, so cases can act as a user without
// going through a login.
std::unique_ptr<ProtocolEvent> TestAccessValidator::requestBy(const QString& userLabel)
{
    QString requestGuid;
    std::unique_ptr<RequestProtocol> protocol(
        RequestFactory::build(EventTarget(QStringLiteral("TaskServer"), QStringLiteral("X")),
                              AuthData(QStringLiteral("u"), QStringLiteral("p")), {}, requestGuid));
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(m_hub.get()));
    if (!event->parse())
        return nullptr;
    event->authToken()->setUserGuid(guid(userLabel));
    event->authToken()->setAccessGranted();
    return event;
}

// Keeps order and repeats, which the filter cases rely on when they compare lists.
QStringList TestAccessValidator::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

// Fixed answers for types, guids and names. Right 0 stands for "no right needed", as for files,
// and is also the answer for an undeclared type such as 999 and for a name that differs only in
// case.
void TestAccessValidator::knownAnswers()
{
    AccessValidator* validator = AccessValidator::instance();
    QCOMPARE(validator->writeAccessFromType(TaskType), 10);
    QCOMPARE(validator->writeAccessFromType(1), 2);
    QCOMPARE(validator->writeAccessFromType(FileType), 0);
    QCOMPARE(validator->writeAccessFromType(999), 0);
    // Starts from a guid, so the entity's type has to be read from the database first: L is of
    // type 16, whose write right is 11.
    QCOMPARE(validator->writeAccessFromGuid(guid("L"), m_db.get()), 11);
    QCOMPARE(validator->accessType(QStringLiteral("write_context")), WriteContext);
    QCOMPARE(validator->accessType(QStringLiteral("Write_context")), 0);
    QCOMPARE(validator->accessString(ReadContext), QStringLiteral("read_context"));
    QCOMPARE(validator->accessString(6), QString());
    QCOMPARE(validator->adminGuid(m_db.get()), AdminGuid);
}

void TestAccessValidator::contextAccessFilter_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("right");
    QTest::addColumn<QStringList>("expected");

    // Asked each time: T1, T2, Tforeign, Town, F, B, Tpriv, Tdel, unknown, C1, T2, Fp, Fd, Fx.
    // Tdel, unknown and Fd (on Tdel) never pass, Tpriv and Fx (on it) only for its creator; F and
    // Fp pass where T1 does.
    const QStringList everything{"T1", "T2", "Tforeign", "Town", "F", "B", "C1", "T2", "Fp"};
    // Of the 14 guids asked, Tpriv, Tdel, unknown, Fd and Fx drop out, which leaves these 9 in the
    // order asked, T2 twice.
    QTest::newRow("administrator") << "admin" << ReadContext << everything;
    QTest::newRow("no context rights") << "plain" << WriteContext << everything;
    // T1 and T2 pass by walking up to P, and Town, Tpriv and Fx through the creator exception.
    // Tforeign has no parent and C1 only circles, so neither reaches P.
    QTest::newRow("read_context on the project")
        << "reader" << ReadContext << QStringList{"T1", "T2", "Town", "F", "Tpriv", "T2", "Fp", "Fx"};
    // One context right of either kind restricts the user for both. With nothing granted for
    // writing, only the creator exception is left.
    QTest::newRow("read_context, writing") << "reader" << WriteContext << QStringList{"Town", "Tpriv", "Fx"};
    // write_context does not include reading, and the writer created nothing, so the list is
    // empty.
    QTest::newRow("only write_context, reading") << "writer" << ReadContext << QStringList{};
    QTest::newRow("only write_context, writing")
        << "writer" << WriteContext << QStringList{"T1", "T2", "F", "T2", "Fp"};
    // The same as the reader's row without Town, Tpriv and Fx, which belong to the reader as
    // creator and not to the group.
    QTest::newRow("read_context through a group")
        << "member" << ReadContext << QStringList{"T1", "T2", "F", "T2", "Fp"};
    // Without login nothing passes, although this user has no context rights and would otherwise
    // be unrestricted.
    QTest::newRow("without login") << "nologin" << ReadContext << QStringList();
    QTest::newRow("access type no one declared") << "reader" << 6 << QStringList{"Town", "Tpriv", "Fx"};
}

void TestAccessValidator::contextAccessFilter()
{
    QFETCH(QString, user);
    QFETCH(int, right);
    QFETCH(QStringList, expected);

    const QStringList asked =
        guids({"T1", "T2", "Tforeign", "Town", "F", "B", "Tpriv", "Tdel", "unknown", "C1", "T2", "Fp", "Fd", "Fx"});
    // The first call after init() cleared the cache, so this answer comes from the database.
    QCOMPARE(AccessValidator::instance()->contextAccessFilter(m_db.get(), guid(user), asked, right), guids(expected));
    // Cached now: the same answer again.
    QCOMPARE(AccessValidator::instance()->contextAccessFilter(m_db.get(), guid(user), asked, right), guids(expected));
    // Each guid asked alone answers as within the list, whose records are looked up together
    // (a file's owner among them or not).
    QStringList oneByOne;
    for (const QString& one : asked)
        oneByOne += AccessValidator::instance()->contextAccessFilter(m_db.get(), guid(user), {one}, right);
    QCOMPARE(oneByOne, guids(expected));
}

void TestAccessValidator::validateAccess_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("administrator") << "admin" << "Tforeign" << true;
    // No entity means no type to take a right from, so even the administrator is refused.
    QTest::newRow("administrator, unknown guid") << "admin" << "unknown" << false;
    QTest::newRow("without the write right") << "plain" << "Tforeign" << false;
    QTest::newRow("write_task in the implicit group") << "taskWriter" << "Tforeign" << true;
    QTest::newRow("write_task through a group") << "member" << "Tforeign" << true;
    QTest::newRow("write_task of a deleted group") << "formerMember" << "Tforeign" << false;
    QTest::newRow("write_task on a context only") << "onlyContextWrite" << "T1" << false;
    // The write right of a file's type is 0, so the check passes even for a user without login.
    QTest::newRow("a file needs no right") << "nologin" << "F" << true;
    QTest::newRow("a line item needs write_invoice") << "invoicer" << "L" << true;
    QTest::newRow("a customer needs write_user") << "invoicer" << "K" << false;
}

void TestAccessValidator::validateAccess()
{
    QFETCH(QString, user);
    QFETCH(QString, target);
    QFETCH(bool, allowed);

    const auto event = requestBy(user);
    // A request that failed to parse comes back as null and must stop the case before the event is
    // used.
    QVERIFY(event);
    QCOMPARE(AccessValidator::instance()->validateAccess(event.get(), guid(target)), allowed);
}

void TestAccessValidator::administratorHoldsTheBaseRights()
{
    AccessValidator* validator = AccessValidator::instance();
    // The names have to be exact: accessType gives 0 for one it does not know, and validateAccess
    // accepts 0 for everyone, so a misspelt name would pass unnoticed. The name doubles as the
    // failure message.
    for (const char* right : {"login", "write_user", "write_groups", "write_template", "write_tags", "write_project",
                              "write_task", "write_invoice"})
        QVERIFY2(validator->validateAccess(AdminGuid, validator->accessType(QLatin1String(right)), m_db.get()), right);
    // read_context is not among the administrator's global rights. That the filter below still
    // lets everything through is an exemption in the filter itself.
    QVERIFY(!validator->validateAccess(AdminGuid, ReadContext, m_db.get()));
    // The administrator's list comes back unchanged, repeats included.
    QCOMPARE(validator->contextAccessFilter(m_db.get(), AdminGuid, guids({"T2", "T2", "P"}), ReadContext),
             guids({"T2", "T2", "P"}));
}

void TestAccessValidator::typeZeroNeedsNoRightAndCachesNothing()
{
    AccessValidator* validator = AccessValidator::instance();
    // Right 0 is granted before the user matters, even to a guid no user has; line by line below,
    // the same question about the reader leaves the cache empty, and right 1 fills it.
    QVERIFY(validator->validateAccess(UnknownGuid, 0, m_db.get()));
    QVERIFY(validator->validateAccess(guid("reader"), 0, m_db.get()));
    QVERIFY(!validator->hasCachedContextAccess(guid("reader"), m_db.get()));
    QVERIFY(validator->validateAccess(guid("reader"), 1, m_db.get()));
    QVERIFY(validator->hasCachedContextAccess(guid("reader"), m_db.get()));
    // The cache holds just the project the right was given on, not T1 or T2 beneath it. Objects
    // below are matched by the upward walk when the filter is asked.
    QCOMPARE(validator->cachedContextAccess(guid("reader"), ReadContext, m_db.get()), QSet<QString>{guid("P")});
    QCOMPARE(validator->cachedContextAccess(guid("reader"), WriteContext, m_db.get()), QSet<QString>());
    QVERIFY(!validator->validateAccess(UnknownGuid, 1, m_db.get()));
}

void TestAccessValidator::verifyCreatorIgnoresRights()
{
    AccessValidator* validator = AccessValidator::instance();
    QVERIFY(validator->verifyCreator(requestBy("reader").get(), guid("Town")));
    MessageCapture capture;
    // The administrator did not create Town, and no right makes up for that.
    QVERIFY(!validator->verifyCreator(requestBy("admin").get(), guid("Town")));
    QVERIFY(!validator->verifyCreator(requestBy("reader").get(), UnknownGuid));
    // Comparing the whole list shows that each refusal logs one line, with the user first and the
    // object second, and that nothing else is logged.
    QCOMPARE(capture.lines(),
             QStringList({QStringLiteral("Denied access verifyCreator to \"%1\" for \"%2\"").arg(AdminGuid, guid("Town")),
                          QStringLiteral("Denied access verifyCreator to \"%1\" for \"%2\"")
                              .arg(guid("reader"), UnknownGuid)}));
}

void TestAccessValidator::cacheFollowsTheDatabase()
{
    AccessValidator* validator = AccessValidator::instance();
    AccessRightsServer::SharedFunctionality rights(m_db.get());
    GroupServer::SharedFunctionality groups(m_db.get());
    // True when T2 passes the filter for reading. T2 sits two links below P, so a context right on
    // P counts only through the walk.
    const auto reads = [&](const QString& user) {
        return validator->contextAccessFilter(m_db.get(), guid(user), {guid("T2")}, ReadContext).size() == 1;
    };

    // A right revoked through the store, outside any save of groups.
    QVERIFY(validator->validateAccess(guid("taskWriter"), 10, m_db.get()));
    // The new list holds login alone, so write_task is gone. The answer cached by the check before
    // must not survive this.
    QVERIFY(rights.setAccessRights(guid("taskWriter"), Login, nullptr));
    QVERIFY(!validator->validateAccess(guid("taskWriter"), 10, m_db.get()));

    // A member removed from the group that gave the context right.
    QVERIFY(reads("member"));
    // init() keeps the group's guid only in a local variable, so it is looked up here as the role
    // group the member belongs to.
    const QString team = groups.enumerateGroups({GroupServer::GroupSemantics::Role}, 0, guid("member"), QString())
                             .first()
                             .toObject()
                             .value(QStringLiteral("guid"))
                             .toString();
    QVERIFY(groups.removeGroupMembers(team, {guid("member")}));
    // The member's login came from the group as well, so leaving it takes away this right too.
    QVERIFY(!validator->validateAccess(guid("member"), 1, m_db.get()));

    // A context right granted: the user is restricted from then on.
    QVERIFY(reads("plain"));
    const AccountUsers::ContextRights onForeign{{guid("Tforeign"), {QStringLiteral("read_context")}}};
    // Until now plain could read T2 because it had no context rights. With one on Tforeign the
    // filter applies, and T2 does not lie below Tforeign.
    QVERIFY(rights.setAccessRights(guid("plain"), Login, &onForeign));
    QVERIFY(!reads("plain"));
}

void TestAccessValidator::rightsAreKeptByDatabaseFile()
{
    // A copy of the account, as a second server of the process may serve it: the same user
    // guids, holding other rights.
    const QString copyPath = m_dir->filePath(QStringLiteral("copy.db3"));
    {
        // SQLite writes the copy into a new file. The inner scope ends the query before that file
        // is opened.
        OrvoSqlQuery vacuum(m_db.get());
        QVERIFY(vacuum.prepare(QStringLiteral("VACUUM INTO ?")));
        vacuum.addBindValue(copyPath);
        QVERIFY(vacuum.exec());
    }
    Database copy;
    copy.init(copyPath);
    QVERIFY(copy.isOpen());
    AccessRightsServer::SharedFunctionality copyRights(&copy);
    // The two files now disagree both ways: plain may write tasks only in the copy, taskWriter
    // only in the original.
    QVERIFY(copyRights.setAccessRights(guid("plain"), {QStringLiteral("login"), QStringLiteral("write_task")}, nullptr));
    QVERIFY(copyRights.setAccessRights(guid("taskWriter"), {}, nullptr));

    AccessValidator* validator = AccessValidator::instance();
    // The first round fills the cache for both files and the second is answered with both filled.
    // A cache kept by user guid alone would hand one file's answer to the other.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(!validator->validateAccess(guid("plain"), 10, m_db.get()));
        QVERIFY(validator->validateAccess(guid("plain"), 10, &copy));
        QVERIFY(validator->validateAccess(guid("taskWriter"), 10, m_db.get()));
        QVERIFY(!validator->validateAccess(guid("taskWriter"), 1, &copy));
    }
    // A change in one file is seen there, and the other file keeps its answers.
    QVERIFY(copyRights.setAccessRights(guid("plain"), {QStringLiteral("login")}, nullptr));
    QVERIFY(!validator->validateAccess(guid("plain"), 10, &copy));
    QVERIFY(validator->validateAccess(guid("taskWriter"), 10, m_db.get()));
    QVERIFY(!validator->validateAccess(guid("plain"), 10, m_db.get()));
}

void TestAccessValidator::uncommittedRightsAreNotCached()
{
    AccessValidator* validator = AccessValidator::instance();
    // Leaves a refusal in the cache, so the transaction below starts from a cached answer that
    // differs from its own.
    QVERIFY(!validator->validateAccess(guid("plain"), 10, m_db.get()));
    {
        SqlTransaction transaction(m_db.get());
        QVERIFY(transaction.isActive());
        QVERIFY(AccessRightsServer::SharedFunctionality(m_db.get())
                    .setAccessRights(guid("plain"), {QStringLiteral("login"), QStringLiteral("write_task")}, nullptr));
        // This connection sees its own change, but keeps nothing of it: it is rolled back.
        QVERIFY(validator->validateAccess(guid("plain"), 10, m_db.get()));
    }
    // Had the answer given inside the transaction been kept, this would still be allowed.
    QVERIFY(!validator->validateAccess(guid("plain"), 10, m_db.get()));
    {
        SqlTransaction transaction(m_db.get());
        QVERIFY(AccessRightsServer::SharedFunctionality(m_db.get())
                    .setAccessRights(guid("plain"), {QStringLiteral("login"), QStringLiteral("write_task")}, nullptr));
        // Once committed, the change must replace the refusal cached just above.
        QVERIFY(transaction.commit());
    }
    QVERIFY(validator->validateAccess(guid("plain"), 10, m_db.get()));
}

void TestAccessValidator::failedReadRefusesWithoutCaching()
{
    AccessValidator* validator = AccessValidator::instance();
    // Makes one statement that names this table fail, so the rights cannot be read for the next
    // question.
    Database::failStatements(QStringLiteral("field_access_rights_options"), 1);
    // plain does hold this right, so the refusal comes from the failed read alone.
    QVERIFY(!validator->validateAccess(guid("plain"), 1, m_db.get()));
    QVERIFY(!validator->hasCachedContextAccess(guid("reader"), m_db.get()));
    Database::failStatements(QStringLiteral("field_access_rights_options"), 1);
    // A failed read gives an empty list. Treating it as "no context rights" would have let
    // everything through.
    QCOMPARE(validator->contextAccessFilter(m_db.get(), guid("reader"), {guid("F")}, ReadContext), QStringList());
    Database::failStatements(QString(), 0);
    // The same questions now succeed without clearing the cache, which shows that neither refusal
    // was kept. F passes for the reader by way of T1 and P.
    QVERIFY(validator->validateAccess(guid("plain"), 1, m_db.get()));
    QCOMPARE(validator->contextAccessFilter(m_db.get(), guid("reader"), {guid("F")}, ReadContext), QStringList{guid("F")});
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAccessValidator)
#include "tst_accessvalidator.moc"
