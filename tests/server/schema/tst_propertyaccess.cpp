/*
 * Checks PropertyAccess, which reads and writes an entity's properties through a bundle, either
 * for a client (Remote) or for the server's own work (Local). declareTestSchema() fills the shared
 * registries once with a small schema, and init() gives each test its own account copy and
 * session. A typical test creates a row with newEntity(), writes through PropertyAccess and then
 * looks into the field tables with stored() and rowCount(), past the code under test. Expected log
 * messages are announced with QTest::ignoreMessage() before the call that causes them, and a test
 * fails when an announced message doesn't come.
 */
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/fieldvalueproperty.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyref.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace AppServer;

namespace {

// Entity types have two numberings. TaskType and ProjectType are the numbers that bundles and log
// messages use; TaskDbType and ProjectDbType are what entity_data stores. A row with entity_type 3
// is therefore reported as type 8.
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr int TaskDbType = 2;
constexpr int ProjectDbType = 3;

constexpr qint32 TaskBundle = 1;
constexpr qint32 ProjectBundle = 2;

// Expected log texts contain some of these numbers, such as id 3 for fullday, and
// unknownSelectionsAreSkipped() needs 77 to stay unused.
enum TestPropertyId { NameId = 1, DueDateId = 2, FullDayId = 3, TaxesId = 4, EntityTypeId = 5 };

constexpr qint32 ClientWritable = PropertyRef::Readable | PropertyRef::RemoteWritable;
constexpr qint32 ClientReadOnly = PropertyRef::Readable;

const char* const Denied = "[PROPERTY ERROR] Remote write access DENIED to \"%1\" in bundle \"%2\"";

void declareTestSchema()
{
    OrvoApplication app;
    QList<EntityType*> types;
    app.createEntityTypes(types);
    DbEntityCache::instance()->setEntityTypes(types);

    // A derived, read-only property like the catalogue's entityType.
    auto* entityType = new Property(
        EntityTypeId, QStringLiteral("entityType"),
        [](Session* session, qint32 entityId) -> QVariant {
            // Entity 0 means no entity and reads as an invalid value. Otherwise the id is turned
            // into a type and the type into its name: a row with entity_type 2 gives type 7 and
            // then task. The empty write function passed below makes a write fail even for Local
            // access.
            if (entityId == 0)
                return QVariant();
            DbEntityCache* cache = DbEntityCache::instance();
            return cache->entityNameFromId(cache->entityTypeIdFromEntityId(entityId, session->database()));
        },
        Property::WriteFunction());

    PropertyDb* registry = PropertyDb::instance();
    // Bundles refer to properties by id, so the old bundles go before the properties are
    // exchanged, and the new bundles come after the properties they name.
    registry->setBundles({});
    registry->setProperties(
        {new FieldValueProperty(NameId, QStringLiteral("name"), QStringLiteral("field_name_data"),
                                FieldValueProperty::Standard),
         new FieldValueProperty(DueDateId, QStringLiteral("duedate"), QStringLiteral("field_duedate_data"),
                                FieldValueProperty::DateTime),
         new FieldValueProperty(FullDayId, QStringLiteral("fullday"), QStringLiteral("field_fullday_data"),
                                FieldValueProperty::Boolean),
         new FieldValueProperty(TaxesId, QStringLiteral("taxes"), QStringLiteral("field_taxes_data"),
                                FieldValueProperty::Json),
         entityType});
    // Both fullday and entityType are read-only for clients but differ for Local access: fullday
    // can be written, entityType cannot. The project bundle holds name alone, so the other
    // properties are registered without belonging to it.
    registry->setBundles(
        {new PropertyBundle(TaskBundle, QStringLiteral("task"), TaskType,
                            {new PropertyRef(NameId, ClientWritable), new PropertyRef(DueDateId, ClientWritable),
                             new PropertyRef(FullDayId, ClientReadOnly), new PropertyRef(TaxesId, ClientWritable),
                             new PropertyRef(EntityTypeId, ClientReadOnly)}),
         new PropertyBundle(ProjectBundle, QStringLiteral("project"), ProjectType,
                            {new PropertyRef(NameId, ClientWritable)})});
}

} // namespace

class TestPropertyAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void remoteWriteObjectStopsAtNonWritable();
    void localWriteObjectReportsReadOnly();
    void remoteWriteValueHonoursFlag();
    void remoteWriteObjectWithoutKey();
    void dateTimeTextThroughRequest_data();
    void dateTimeTextThroughRequest();
    void containersThroughRequest();
    void unknownSelectionsAreSkipped();
    void unknownGuidIsRefused_data();
    void unknownGuidIsRefused();
    void noWriteWithoutEntity();
    void entityMustMatchBundleType();
    void dateTimeReadForms();
    void readObjectAndMerge();
    void multipleSelection();
    void unknownBundleIsInvalid();
    void accessOverBareDatabase();

private:
    qint32 newEntity(int dbType, const QString& guid = QString());
    QVariant stored(const QString& table, qint32 entityId);
    int rowCount(const QString& table, qint32 entityId);

    // Later members depend on earlier ones: the session uses the database, whose file lies in the
    // directory. cleanup() therefore releases them in reverse order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};

void TestPropertyAccess::initTestCase()
{
    declareTestSchema();
}

void TestPropertyAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The entity cache instance outlives each test's database. Its database state is dropped here
    // so that nothing remembered from the last copy can answer for this one.
    DbEntityCache::instance()->clearDatabaseState();
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
}

void TestPropertyAccess::cleanup()
{
    m_session.reset();
    m_db.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

// Takes the type number stored in the table, not the one bundles use. An empty guid is replaced by
// a random one. A failed insert gives 0, which PropertyAccess treats as no entity, so later writes
// in the test would be refused.
qint32 TestPropertyAccess::newEntity(int dbType, const QString& guid)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid) "
                                 "VALUES (?, 1, '2026-01-01 00:00:00', ?)"));
    query.addBindValue(dbType);
    query.addBindValue(guid.isEmpty() ? QUuid::createUuid().toString() : guid);
    if (!query.exec())
        return 0;
    return query.lastInsertId().toInt();
}

// Gives the raw column value, before any conversion by a property. An invalid value means that no
// row was found or that the query failed, so tests that must prove the absence of a row use
// rowCount() instead. The table name goes in as text because SQL parameters can't stand for
// identifiers.
QVariant TestPropertyAccess::stored(const QString& table, qint32 entityId)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT field_value FROM %1 WHERE entity_id = ?").arg(table));
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

int TestPropertyAccess::rowCount(const QString& table, qint32 entityId)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE entity_id = ?").arg(table));
    query.addBindValue(entityId);
    return m_db->intQuery(query);
}

// writeObject() follows the order of the selection, not of the object: QJsonObject sorts its keys,
// so by key order entityType would come before name, and name would stay unwritten. A refused
// property ends the run with false, but the values written before it stay.
void TestPropertyAccess::remoteWriteObjectStopsAtNonWritable()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.setProperties(QStringList{QStringLiteral("name"), QStringLiteral("duedate"),
                                             QStringLiteral("entityType"), QStringLiteral("taxes")}));

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(Denied).arg(QStringLiteral("entityType"),
                                                                                 QStringLiteral("task"))));
    const QJsonObject object{{QStringLiteral("name"), QStringLiteral("Angebot schreiben")},
                             {QStringLiteral("duedate"), QStringLiteral("2026-03-14 09:26:53")},
                             {QStringLiteral("entityType"), QStringLiteral("project")},
                             {QStringLiteral("taxes"), QJsonArray{1}}};
    QVERIFY(!access.writeObject(object));

    QCOMPARE(stored(QStringLiteral("field_name_data"), task), QVariant(QStringLiteral("Angebot schreiben")));
    QCOMPARE(stored(QStringLiteral("field_duedate_data"), task), QVariant(QStringLiteral("2026-03-14 09:26:53")));
    // Nothing after the refused property is written.
    QCOMPARE(rowCount(QStringLiteral("field_taxes_data"), task), 0);
}

// Local access is not held back by the missing client flag; the write fails because entityType has
// no write function. The result is false although two of the three values were stored.
void TestPropertyAccess::localWriteObjectReportsReadOnly()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.setProperties(QList<qint32>{NameId, EntityTypeId, DueDateId}));

    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Error writing \"entityType\"");
    const QJsonObject object{{QStringLiteral("name"), QStringLiteral("Angebot schreiben")},
                             {QStringLiteral("entityType"), QStringLiteral("project")},
                             {QStringLiteral("duedate"), QStringLiteral("2026-03-14 09:26:53")}};
    QVERIFY(!access.writeObject(object));

    // A failed write does not stop the ones after it.
    QCOMPARE(stored(QStringLiteral("field_name_data"), task), QVariant(QStringLiteral("Angebot schreiben")));
    QCOMPARE(stored(QStringLiteral("field_duedate_data"), task), QVariant(QStringLiteral("2026-03-14 09:26:53")));
    QCOMPARE(access.readValue(EntityTypeId), QVariant(QStringLiteral("task")));
}

void TestPropertyAccess::remoteWriteValueHonoursFlag()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess local(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(local.setEntityId(task));
    QVERIFY(local.writeValue(QStringLiteral("fullday"), true));

    PropertyAccess remote(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(remote.setEntityId(task));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(Denied).arg(QStringLiteral("fullday"),
                                                                                 QStringLiteral("task"))));
    QVERIFY(!remote.writeValue(QStringLiteral("fullday"), false));
    // The column holds 1, and readValue() turns it back into a bool. The remote side may read
    // fullday, since its reference has the Readable bit.
    QCOMPARE(stored(QStringLiteral("field_fullday_data"), task).toInt(), 1);
    QCOMPARE(remote.readValue(FullDayId), QVariant(true));

    QVERIFY(remote.writeValue(NameId, QStringLiteral("Neu")));
    QCOMPARE(stored(QStringLiteral("field_name_data"), task), QVariant(QStringLiteral("Neu")));
}

void TestPropertyAccess::remoteWriteObjectWithoutKey()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.setProperties(QStringList{QStringLiteral("taxes"), QStringLiteral("name")}));

    // A selected property without a key in the object is logged and skipped. That counts neither
    // as an error nor as clearing the value: writeObject() still returns true, goes on to name and
    // creates no taxes row.
    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] No value in object to write for \"taxes\"");
    QVERIFY(access.writeObject(QJsonObject{{QStringLiteral("name"), QStringLiteral("Nur der Name")}}));
    QCOMPARE(stored(QStringLiteral("field_name_data"), task), QVariant(QStringLiteral("Nur der Name")));
    QCOMPARE(rowCount(QStringLiteral("field_taxes_data"), task), 0);
}

void TestPropertyAccess::dateTimeTextThroughRequest_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");

    // The test stores this value first, and a refused value must leave it in place.
    const QVariant old = QStringLiteral("2026-01-01 08:00:00");
    QTest::newRow("utc text") << QJsonValue(QStringLiteral("2026-03-14 09:26:53")) << true
                              << QVariant(QStringLiteral("2026-03-14 09:26:53"));
    QTest::newRow("german date") << QJsonValue(QStringLiteral("14.03.2026")) << false << old;
    QTest::newRow("number") << QJsonValue(20260314) << false << old;
    // An explicit null is a valid write that empties the property, unlike a missing key, which
    // leaves it alone.
    QTest::newRow("null clears") << QJsonValue(QJsonValue::Null) << true << QVariant();
}

void TestPropertyAccess::dateTimeTextThroughRequest()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);

    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.writeValue(DueDateId, QStringLiteral("2026-01-01 08:00:00")));

    // Only the refused rows announce a message, since an announced message that never comes would
    // fail the accepted ones.
    if (!ok)
        QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Error writing \"duedate\"");
    // No setProperties() call is needed: writeValue() with an id has left duedate selected, and
    // writeObject() works on that selection.
    QCOMPARE(access.writeObject(QJsonObject{{QStringLiteral("duedate"), value}}), ok);
    QCOMPARE(stored(QStringLiteral("field_duedate_data"), task), expected);
}

// An array suits the Json property taxes, which stores it as compact JSON text, but not the
// Standard property name. The refused name creates no row, so readObject() leaves its key out,
// while taxes comes back as an array.
void TestPropertyAccess::containersThroughRequest()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.setProperties(QStringList{QStringLiteral("taxes"), QStringLiteral("name")}));

    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Error writing \"name\"");
    const QJsonObject object{{QStringLiteral("taxes"), QJsonArray{QJsonObject{{QStringLiteral("vat"), 19}}}},
                             {QStringLiteral("name"), QJsonArray{QStringLiteral("kein Name")}}};
    QVERIFY(!access.writeObject(object));
    QCOMPARE(stored(QStringLiteral("field_taxes_data"), task), QVariant(QStringLiteral("[{\"vat\":19}]")));
    QCOMPARE(rowCount(QStringLiteral("field_name_data"), task), 0);
    QCOMPARE(access.readObject(),
             (QJsonObject{{QStringLiteral("taxes"), QJsonArray{QJsonObject{{QStringLiteral("vat"), 19}}}}}));
}

// Setting a selection is not all or nothing. Unknown entries are logged and make the call return
// false, but the known ones are selected, whether they stand before or after the unknown one.
void TestPropertyAccess::unknownSelectionsAreSkipped()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.writeValue(NameId, QStringLiteral("Bleibt")));

    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Property with name \"nosuch\" not found in bundle \"task\"");
    QVERIFY(!access.setProperties(QStringList{QStringLiteral("name"), QStringLiteral("nosuch")}));
    QCOMPARE(access.selection().size(), 1);
    QCOMPARE(access.readObject(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Bleibt")}}));

    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Property with id 77 does not exist in bundle \"task\"");
    QVERIFY(!access.setProperties(QList<qint32>{77, NameId}));
    QCOMPARE(access.selection().size(), 1);

    // The property fullday is registered under id 3 but is not part of the project bundle, so the
    // message can give both its id and its name. The selection stays empty, which leaves
    // writeValue() without a property to act on.
    PropertyAccess project(m_session.get(), ProjectBundle, PropertyAccess::Local);
    QTest::ignoreMessage(QtDebugMsg,
                         "[PROPERTY ERROR] Property with id 3 and name \"fullday\" not found in bundle \"project\"");
    QVERIFY(!project.setProperty(QStringLiteral("fullday")));
    QVERIFY(project.selection().isEmpty());
    QVERIFY(!project.writeValue(true));
}

void TestPropertyAccess::unknownGuidIsRefused_data()
{
    QTest::addColumn<QString>("guid");

    QTest::newRow("unknown") << QStringLiteral("{00000000-0000-0000-0000-0000000000ff}");
    QTest::newRow("empty") << QString();
}

void TestPropertyAccess::unknownGuidIsRefused()
{
    QFETCH(QString, guid);

    const QString taskGuid = QUuid::createUuid().toString();
    const qint32 task = newEntity(TaskDbType, taskGuid);
    PropertyAccess access(m_session.get(), TaskBundle, taskGuid, PropertyAccess::Remote);
    QCOMPARE(access.entityId(), task);
    QVERIFY(access.writeValue(NameId, QStringLiteral("Vorher")));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PROPERTY ERROR\\] .*no entity with guid")));
    // A failed lookup must reset the entity to 0. If the old id stayed, the write below would
    // change the task that was set before.
    QVERIFY(!access.setEntityFromGuid(guid));
    QCOMPARE(access.entityId(), 0);
    QVERIFY(access.setProperty(NameId));
    QCOMPARE(access.readObject(), QJsonObject());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PROPERTY ERROR\\] .*no entity set before writing")));
    QVERIFY(!access.writeValue(QStringLiteral("Nachher")));
    QCOMPARE(rowCount(QStringLiteral("field_name_data"), 0), 0);
    QCOMPARE(stored(QStringLiteral("field_name_data"), task), QVariant(QStringLiteral("Vorher")));

    // The constructor that takes a guid reports the same error. It has no return value, so an
    // entityId() of 0 is the sign of failure.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PROPERTY ERROR\\] .*no entity with guid")));
    PropertyAccess fromGuid(m_session.get(), TaskBundle, guid, PropertyAccess::Local);
    QCOMPARE(fromGuid.entityId(), 0);
}

void TestPropertyAccess::noWriteWithoutEntity()
{
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    // Setting 0 succeeds because it means no entity, not a wrong one. The refusal comes with the
    // write, and clearing a value with an invalid QVariant counts as a write too.
    QVERIFY(access.setEntityId(0));
    QVERIFY(access.setProperties(QStringList{QStringLiteral("name"), QStringLiteral("duedate")}));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no entity set before writing")));
    QVERIFY(!access.writeObject(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")},
                                            {QStringLiteral("duedate"), QStringLiteral("2026-03-14 09:26:53")}}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("no entity set before writing")));
    QVERIFY(!access.writeValue(DueDateId, QVariant()));
    QCOMPARE(rowCount(QStringLiteral("field_name_data"), 0), 0);
    QCOMPARE(rowCount(QStringLiteral("field_duedate_data"), 0), 0);
}

// setEntityId() compares the entity's type with the bundle's. The project row has entity_type 3,
// which becomes 8, while the task bundle wants 7. On a mismatch the task set before is dropped as
// well, and entityId() becomes 0.
void TestPropertyAccess::entityMustMatchBundleType()
{
    const qint32 task = newEntity(TaskDbType);
    const qint32 project = newEntity(ProjectDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[PROPERTY ERROR] Type of entity id %1 ( 8 ) does not "
                                                               "match type \"task\" ( 7 ) of bundle \"task\"")
                                                    .arg(project)));
    QVERIFY(!access.setEntityId(project));
    QCOMPARE(access.entityId(), 0);

    // An id without a row has type 0, which can't match the bundle's 7, so a missing entity fails
    // through the same check.
    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Type of entity id 9999 ( 0 ) does not match type \"task\" "
                                     "( 7 ) of bundle \"task\"");
    QVERIFY(!access.setEntityId(9999));
    QCOMPARE(access.entityId(), 0);

    PropertyAccess projectAccess(m_session.get(), ProjectBundle, PropertyAccess::Local);
    QVERIFY(projectAccess.setEntityId(project));
    QCOMPARE(projectAccess.entityId(), project);
}

void TestPropertyAccess::dateTimeReadForms()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));
    // The time 10:26:53 at an offset of 3600 seconds is 09:26:53 in UTC. readValue() returns that
    // as a QDateTime in UTC, and readObject() returns it as text without an offset.
    QVERIFY(access.writeValue(DueDateId, QDateTime(QDate(2026, 3, 14), QTime(10, 26, 53), Qt::OffsetFromUTC, 3600)));

    QCOMPARE(access.readValue(DueDateId), QVariant(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC)));
    QCOMPARE(access.readObject(), (QJsonObject{{QStringLiteral("duedate"), QStringLiteral("2026-03-14 09:26:53")}}));
}

void TestPropertyAccess::readObjectAndMerge()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.writeValue(NameId, QStringLiteral("Plan")));
    QVERIFY(access.setProperties(QStringList{QStringLiteral("name"), QStringLiteral("duedate"),
                                             QStringLiteral("fullday"), QStringLiteral("taxes"),
                                             QStringLiteral("entityType")}));

    // No due date stored: the key is absent. No fullday or taxes row: they read as false and {}.
    const QJsonObject expected{{QStringLiteral("name"), QStringLiteral("Plan")},
                               {QStringLiteral("fullday"), false},
                               {QStringLiteral("taxes"), QJsonObject()},
                               {QStringLiteral("entityType"), QStringLiteral("task")}};
    QCOMPARE(access.readObject(), expected);

    // Keys outside the selection stay, and selected ones are overwritten or added: guid and name
    // are already there, and fullday, taxes and entityType join them, which makes 5. duedate has
    // no value and adds nothing. The returned reference is target itself, so the call can be used
    // inside a larger expression.
    QJsonObject target{{QStringLiteral("guid"), QStringLiteral("{g}")}, {QStringLiteral("name"), QStringLiteral("alt")}};
    QCOMPARE(&access.readToObject(target), &target);
    QCOMPARE(target.value(QStringLiteral("guid")), QJsonValue(QStringLiteral("{g}")));
    QCOMPARE(target.value(QStringLiteral("name")), QJsonValue(QStringLiteral("Plan")));
    QCOMPARE(target.size(), 5);
}

void TestPropertyAccess::multipleSelection()
{
    const qint32 task = newEntity(TaskDbType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));
    QVERIFY(access.writeValue(NameId, QStringLiteral("Erste")));
    QVERIFY(access.setProperties(QList<qint32>{NameId, FullDayId}));

    // With two properties selected, readValue() and writeValue() without a property argument take
    // the first one and log the call. The log text holds the method's full signature, so changing
    // its parameters, namespace or constness breaks these patterns. The addresses can differ from
    // run to run and are matched loosely.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^QVariant AppServer::PropertyAccess::readValue\\(\\) const "
                                                           "called on std::vector\\(0x[0-9a-f]+, 0x[0-9a-f]+\\)$")));
    QCOMPARE(access.readValue(), QVariant(QStringLiteral("Erste")));

    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^\\[PROPERTY ERROR\\] bool AppServer::PropertyAccess::"
                                                           "writeValue\\(const QVariant &\\) const called on std::vector")));
    QVERIFY(access.writeValue(QStringLiteral("Zweite")));
    QCOMPARE(stored(QStringLiteral("field_name_data"), task), QVariant(QStringLiteral("Zweite")));
    QCOMPARE(rowCount(QStringLiteral("field_fullday_data"), task), 0);
}

void TestPropertyAccess::unknownBundleIsInvalid()
{
    const qint32 task = newEntity(TaskDbType);
    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Bundle with id 999 does not exist.");
    // The constructor has no return value, so isValid() tells whether the bundle was found. The
    // calls below can still be made on the invalid object and answer with false, an invalid value
    // or an empty object.
    PropertyAccess access(m_session.get(), 999, PropertyAccess::Local);
    QVERIFY(!access.isValid());
    QVERIFY(!access.setProperty(NameId));
    QVERIFY(!access.setProperties(QStringList{QStringLiteral("name")}));
    QVERIFY(!access.readValue(QStringLiteral("name")).isValid());
    QCOMPARE(access.readObject(), QJsonObject());
    QVERIFY(!access.writeValue(NameId, QStringLiteral("x")));
    QVERIFY(!access.writeObject(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}));

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[PROPERTY ERROR] bool AppServer::PropertyAccess::"
                                                               "setEntityId(int) no valid bundle set before accessing "
                                                               "entity %1")
                                                    .arg(task)));
    QVERIFY(!access.setEntityId(task));
    QCOMPARE(rowCount(QStringLiteral("field_name_data"), task), 0);
}

void TestPropertyAccess::accessOverBareDatabase()
{
    const qint32 task = newEntity(TaskDbType);
    // With only a database and a bundle given, the object provides a session over that database
    // and works as Local.
    PropertyAccess access(m_db.get(), TaskBundle);
    QVERIFY(access.isValid());
    QCOMPARE(access.origin(), PropertyAccess::Local);
    QCOMPARE(access.session()->database(), m_db.get());
    QVERIFY(access.setEntityId(task));
    // Local work may write what clients may not.
    QVERIFY(access.writeValue(QStringLiteral("fullday"), 1));
    // The Boolean property accepts the number 1 as well as a bool and stores 1 either way.
    QCOMPARE(stored(QStringLiteral("field_fullday_data"), task).toInt(), 1);
}

// Builds a main() with QCoreApplication, so the tests need no display. The .moc include that
// follows is required because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPropertyAccess)
#include "tst_propertyaccess.moc"
