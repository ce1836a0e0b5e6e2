// Rights checks on the real tables: global rights, rights through a group and rights on a
// context entity that reach down "child" links.

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlutil.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/eventtarget.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "schema/accesstype.h"
#include "schema/dbentitycache.h"
#include "schema/orvoapplication.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
const QString UnknownGuid = QStringLiteral("{99999999-0000-4000-8000-000000000000}");
constexpr qint32 UserType = 1;
constexpr qint32 GroupType = 4;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 TimeEffortType = 9;
constexpr int ReadContext = 7;
constexpr int WriteContext = 8;

} // namespace

class TestAccessValidator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void writeAccessTable();
    void contextAccessFilter_data();
    void contextAccessFilter();
    void validateAccess_data();
    void validateAccess();
    void sessionWithoutUserIsDenied();

private:
    QString newEntity(qint32 type);
    void run(const QString& sql, const QVariantList& values);
    void grant(const QString& holder, const QString& right, const QString& context = QString());
    void link(const QString& from, const QString& to, const QString& option);
    // Label to guid; "" is the anonymous requester, "unknown" a guid no entity has.
    QString guid(const QString& label) const;
    QStringList guids(const QStringList& labels) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<ProtocolHub> m_hub;
    QHash<QString, QString> m_guids;
};

void TestAccessValidator::initTestCase()
{
    OrvoApplication app;
    QList<EntityType*> entityTypes;
    app.createEntityTypes(entityTypes);
    DbEntityCache::instance()->setEntityTypes(entityTypes);
    QList<AccessType*> accessTypes;
    app.createAccessTypes(accessTypes);
    AccessValidator::instance()->setAccessTypes(accessTypes, DbEntityCache::instance()->entityTypes());
}

void TestAccessValidator::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    DbEntityCache::instance()->clearDatabaseState();
    run(QStringLiteral("UPDATE entity_data SET guid = ?, creationdate = '2020-01-01 00:00:00' WHERE entity_id = 1"),
        {AdminGuid});
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
    m_hub = std::make_unique<ProtocolHub>();
    m_hub->setSession(m_session.get());

    // project > task1 > task2 along "child" links; task3 stands alone.
    m_guids = {{"admin", AdminGuid}, {"unknown", UnknownGuid}, {"", QString()}};
    for (const QString& user : QStringList{"plain", "globalCtx", "projectCtx", "member", "writer", "groupWriter"})
        m_guids.insert(user, newEntity(UserType));
    for (const QString& task : QStringList{"task1", "task2", "task3"})
        m_guids.insert(task, newEntity(TaskType));
    m_guids.insert("project", newEntity(ProjectType));
    m_guids.insert("effort", newEntity(TimeEffortType));
    m_guids.insert("group", newEntity(GroupType));
    link(guid("project"), guid("task1"), QStringLiteral("child"));
    link(guid("task1"), guid("task2"), QStringLiteral("child"));
    link(guid("group"), guid("member"), QStringLiteral("group"));
    link(guid("group"), guid("groupWriter"), QStringLiteral("group"));

    grant(guid("globalCtx"), QStringLiteral("write_context"));
    grant(guid("projectCtx"), QStringLiteral("write_context"), guid("project"));
    grant(guid("projectCtx"), QStringLiteral("write_task"), guid("project"));
    grant(guid("group"), QStringLiteral("write_context"));
    grant(guid("group"), QStringLiteral("write_task"));
    grant(guid("writer"), QStringLiteral("write_task"));
}

void TestAccessValidator::cleanup()
{
    m_hub.reset();
    m_session.reset();
    m_db.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

QString TestAccessValidator::newEntity(qint32 type)
{
    Utility::SqlUtil util(m_db.get());
    return util.createEntity(m_session.get(), type, nullptr, nullptr, AdminGuid);
}

void TestAccessValidator::run(const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(m_db.get());
    QVERIFY(query.prepare(sql));
    for (const QVariant& value : values)
        query.addBindValue(value);
    QVERIFY(query.exec());
    QVERIFY(query.numRowsAffected() == 1);
}

void TestAccessValidator::grant(const QString& holder, const QString& right, const QString& context)
{
    run(QStringLiteral("INSERT INTO field_access_rights_data (entity_id, field_value_id, field_context_id)"
                       " SELECT h.entity_id, o.id, (SELECT entity_id FROM entity_data WHERE guid = ?)"
                       " FROM entity_data h, field_access_rights_options o WHERE h.guid = ? AND o.field_value = ?"),
        {context, holder, right});
}

void TestAccessValidator::link(const QString& from, const QString& to, const QString& option)
{
    run(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
                       " SELECT a.entity_id, b.entity_id, o.id, 0 FROM entity_data a, entity_data b,"
                       " field_relative_options o WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?"),
        {from, to, option});
}

QString TestAccessValidator::guid(const QString& label) const
{
    return m_guids.value(label);
}

QStringList TestAccessValidator::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

void TestAccessValidator::writeAccessTable()
{
    AccessValidator* validator = AccessValidator::instance();
    QCOMPARE(validator->writeAccessFromType(TaskType), 10);
    QCOMPARE(validator->writeAccessFromType(UserType), 2);
    QCOMPARE(validator->writeAccessFromType(TimeEffortType), 0);
    QCOMPARE(validator->writeAccessFromType(999), 0);
    QCOMPARE(validator->accessTypeName(WriteContext), QStringLiteral("write_context"));
    QCOMPARE(validator->adminGuid(m_db.get()), AdminGuid);
}

void TestAccessValidator::contextAccessFilter_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("right");
    QTest::addColumn<QStringList>("expected");

    // Asked for each time: task1, unknown, task2, task3, task1.
    const QStringList allKnown{"task1", "task2", "task3", "task1"};
    QTest::newRow("admin keeps every known guid") << "admin" << WriteContext << allKnown;
    QTest::newRow("no rights") << "plain" << WriteContext << QStringList();
    QTest::newRow("anonymous") << "" << WriteContext << QStringList();
    QTest::newRow("unknown user") << "unknown" << WriteContext << QStringList();
    QTest::newRow("global right") << "globalCtx" << WriteContext << allKnown;
    QTest::newRow("global right of another type") << "globalCtx" << ReadContext << QStringList();
    QTest::newRow("right through a group") << "member" << WriteContext << allKnown;
    QTest::newRow("right on an ancestor") << "projectCtx" << WriteContext
                                          << QStringList{"task1", "task2", "task1"};
    QTest::newRow("unknown access type") << "globalCtx" << 6 << QStringList();
}

void TestAccessValidator::contextAccessFilter()
{
    QFETCH(QString, user);
    QFETCH(int, right);
    QFETCH(QStringList, expected);

    const QStringList asked = guids({"task1", "unknown", "task2", "task3", "task1"});
    QCOMPARE(AccessValidator::instance()->contextAccessFilter(m_db.get(), guid(user), asked, right),
             guids(expected));
}

void TestAccessValidator::validateAccess_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("admin") << "admin" << "task3" << true;
    QTest::newRow("admin, unknown guid") << "admin" << "unknown" << false;
    QTest::newRow("without the write right") << "plain" << "task3" << false;
    QTest::newRow("write_context is not write_task") << "globalCtx" << "task3" << false;
    QTest::newRow("global write right") << "writer" << "task3" << true;
    QTest::newRow("write right through a group") << "groupWriter" << "task3" << true;
    QTest::newRow("write right only on a context") << "projectCtx" << "task1" << false;
    QTest::newRow("type without a write right") << "plain" << "effort" << true;
    QTest::newRow("anonymous") << "" << "task3" << false;
    QTest::newRow("writing a user") << "writer" << "plain" << false;
}

void TestAccessValidator::validateAccess()
{
    QFETCH(QString, user);
    QFETCH(QString, target);
    QFETCH(bool, allowed);

    QString requestGuid;
    RequestProtocol* protocol = RequestFactory::build(EventTarget(QStringLiteral("TaskServer"), QStringLiteral("X")),
                                                      AuthData(QStringLiteral("u"), QStringLiteral("p")), {},
                                                      requestGuid);
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(m_hub.get()));
    QVERIFY(event->parse());
    event->authToken()->setUserGuid(guid(user));
    event->authToken()->setAccessGranted();
    QCOMPARE(AccessValidator::instance()->validateAccess(event.get(), guid(target)), allowed);
}

void TestAccessValidator::sessionWithoutUserIsDenied()
{
    // A session with no signed-in user is nobody: not even known guids pass.
    QCOMPARE(AccessValidator::instance()->contextAccessFilter(m_session.get(), guids({"task1"}), WriteContext),
             QStringList());
    QCOMPARE(AccessValidator::instance()->contextAccessFilter(nullptr, guids({"task1"}), WriteContext),
             QStringList());
}

QTEST_GUILESS_MAIN(TestAccessValidator)
#include "tst_accessvalidator.moc"
