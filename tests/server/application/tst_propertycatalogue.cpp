/*
 * Checks the property catalogue of the full application, first as data and then at work on a
 * database. The first group of tests compares ids, names, tables, bundles and flags in PropertyDb
 * with fixed tables. The second group creates entities, writes and reads them through a Property
 * directly or through PropertyAccess, which adds the rules of a bundle, and looks at the stored
 * columns with plain SQL. The application is installed once, while init() gives each test and each
 * data row its own database copy, file directory and session. Some state sits in process-wide
 * instances, so init() clears or redirects it before the session is made.
 */
#include "access/accessvalidator.h"
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "foundation/cryptoutil.h"
#include "protocol/authtoken.h"
#include "schema/actiontype.h"
#include "schema/actiontypedb.h"
#include "schema/classtype.h"
#include "schema/classtypedb.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/fieldvalueproperty.h"
#include "schema/prioritydb.h"
#include "schema/prioritytype.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyids.h"
#include "schema/propertyref.h"
#include "schema/sqlutil.h"
#include "schema/statusdb.h"
#include "schema/statustype.h"
#include "schema/unboundproperty.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "timetracking/controllingserversharedfunctionality.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace AppServer;

namespace {

// init() writes this guid to entity 1, the administrator. newEntity() and storeFile() pass it on,
// so they depend on init() having run.
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");

// Entity type ids, the same numbers as in the application's list of entity types.
constexpr qint32 UserType = 1;
constexpr qint32 FileType = 2;
constexpr qint32 TagType = 3;
constexpr qint32 TaskType = 7;
constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 CustomerType = 17;
constexpr qint32 BoardColumnType = 23;

// Bundle ids are numbered separately from entity types: a task is type 7 but bundle 5. Only user
// and file happen to have the same number in both.
constexpr qint32 UserBundle = 1;
constexpr qint32 FileBundle = 2;
constexpr qint32 TaskBundle = 5;

// Derived properties still waiting for their functions; the list shrinks as they are built.
const QList<QPair<qint32, QString>> ExpectedUnbound = {
};

void setApplication()
{
    OrvoAccount::installApplication();
}

// Keeps the order of the references, which userBundleOrder() relies on.
QStringList refNames(const PropertyBundle* bundle)
{
    QStringList names;
    for (const PropertyRef* ref : bundle->propertyRefs())
        names << ref->property()->name();
    return names;
}

} // namespace

class TestPropertyCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs initTestCase() once, and init() and cleanup() around every test and every data
    // row, so no row sees the entities of another.
    void initTestCase();
    void init();
    void cleanup();

    // The tests from here to unboundComputedProperties() check the catalogue itself. Those from
    // remoteWriteObjectOnTask() on create entities in the database.
    void counts();
    void lookupsAtTheEdges();
    void storedProperties_data();
    void storedProperties();
    void computedProperties_data();
    void computedProperties();
    void bundles_data();
    void bundles();
    void bundleMembership_data();
    void bundleMembership();
    void userBundleOrder();
    void unboundComputedProperties();

    void remoteWriteObjectOnTask();
    void statusValidity_data();
    void statusValidity();
    void dateTimeReadsGiveUtcText();
    void optionProperties();
    void passwordIsWriteOnly();
    void passwordTakesThePlainPassword_data();
    void passwordTakesThePlainPassword();
    void isAdminNamesTheAdministrator();
    void displayIdIsZeroWithoutNumbering();
    void colorRoundTrip();
    void tagsTravelAsNamedObjects();
    void usernameIsUnique();
    void usernameKeepsNamesTaken_data();
    void usernameKeepsNamesTaken();
    void fileExtension_data();
    void fileExtension();
    void fileSize_data();
    void fileSize();
    void avatarGuids_data();
    void avatarGuids();
    void inviteFieldsAcceptWithoutStoring();
    void snapshotPropertiesShareTheirTable();
    void planningDatesOfTasksAndInvoices();

private:
    qint32 newEntity(qint32 entityTypeId);
    // A file of bytes hung at the entity ownerGuid in the context; its guid, or empty.
    QString storeFile(const QString& ownerGuid, const QString& context, const QByteArray& bytes);
    QString guidOf(qint32 entityId);
    QVariant stored(const QString& sql, qint32 entityId);

    // The session points to the database, whose file lies in the directory. Members are destroyed
    // in reverse order, so this order of declaration tears them down correctly even without
    // cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};

void TestPropertyCatalogue::initTestCase()
{
    // Comes before any test reads PropertyDb, whose expected counts are those of the full
    // application.
    setApplication();
}

void TestPropertyCatalogue::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes QTest skip the test itself, so the tests can rely on the
    // directory and the database.
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The cache is one per process and outlives the database of the previous test. Every copy
    // starts from the same template, so a remembered id could stand for a different entity here.
    DbEntityCache::instance()->clearDatabaseState();
    {
        // The template's administrator has no guid until a first start gives it one.
        OrvoSqlQuery query(m_db.get());
        // Tests need this guid wherever the administrator appears as creator or file owner. The
        // surrounding block destroys the query before the session is opened on the same database.
        QVERIFY(query.prepare(QStringLiteral(
            "UPDATE entity_data SET guid = ?, creationdate = '2020-01-01 00:00:00' WHERE entity_id = 1")));
        query.addBindValue(AdminGuid);
        QVERIFY(query.exec());
    }
    // Also a process-wide instance, so what it kept from the previous database has to go.
    AccessValidator::instance()->clearDatabaseState();
    // Puts stored files inside the temporary directory, so they disappear together with the
    // database.
    DbFilePool::defaultPool()->setBasePath(m_dir->filePath(QStringLiteral("files")));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
}

void TestPropertyCatalogue::cleanup()
{
    // Released from user to used: the session works on the database, and the database file lies in
    // the directory.
    m_session.reset();
    m_db.reset();
    m_dir.reset();
    // A lock left behind is reported at the test that caused it, not at a later one.
    QCOMPARE(Database::lockDepth(), 0);
}

qint32 TestPropertyCatalogue::newEntity(qint32 entityTypeId)
{
    Utility::SqlUtil util(m_db.get());
    // createEntity() returns a guid, while Property reads and writes take the numeric id, hence
    // the second lookup. The administrator is passed as the user behind the new entity.
    const QString guid = util.createEntity(m_session.get(), entityTypeId, nullptr, nullptr, AdminGuid);
    return util.resolveGuidToDbId(guid);
}

QString TestPropertyCatalogue::storeFile(const QString& ownerGuid, const QString& context, const QByteArray& bytes)
{
    // The guid is handed out only after close() has succeeded, so a result that is not empty means
    // a completely stored file. Any failure gives an empty string, which the callers check.
    DbFile file(m_db.get());
    if (!file.openNew(ownerGuid, context, AdminGuid))
        return QString();
    // Nothing is written for empty content, because a write() that returns 0 counts as a failure
    // here. An empty file is therefore just opened and closed.
    if (!bytes.isEmpty() && file.write(bytes) == 0)
        return QString();
    return file.close() ? file.fileGuid() : QString();
}

QString TestPropertyCatalogue::guidOf(qint32 entityId)
{
    return DbEntityCache::instance()->guidFromEntityId(entityId, m_db.get());
}

QVariant TestPropertyCatalogue::stored(const QString& sql, qint32 entityId)
{
    // Goes around the property layer to show the form in which a value is really kept. The SQL
    // must have exactly one placeholder, for the entity id, and the first column of the first row
    // is returned. A failed query and a missing row both give an invalid QVariant.
    OrvoSqlQuery query(m_db.get());
    if (!query.prepare(sql))
        return QVariant();
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

void TestPropertyCatalogue::counts()
{
    const PropertyDb* registry = PropertyDb::instance();
    QCOMPARE(registry->properties().size(), 133);
    QCOMPARE(registry->bundles().size(), 21);

    // Collected in sets, so a duplicate id or name makes the set smaller than 133.
    QSet<qint32> ids;
    QSet<QString> names;
    for (const Property* property : registry->properties()) {
        ids.insert(property->id());
        names.insert(property->name());
    }
    QCOMPARE(ids.size(), 133);
    QCOMPARE(names.size(), 133);

    int references = 0;
    QSet<QString> reachable;
    for (const PropertyBundle* bundle : registry->bundles()) {
        references += bundle->propertyRefs().size();
        for (const QString& name : refNames(bundle))
            reachable.insert(name);
    }
    // This is the sum of the references column in bundles_data(), 20 + 10 + 5 and so on. A
    // reference added to a bundle changes both places.
    QCOMPARE(references, 343);
    // These properties stand in no bundle, so access through a bundle does not find them. They can
    // still be looked up and used directly, as snapshotPropertiesShareTheirTable() does with
    // snapshotContent.
    QSet<QString> unreachable = names - reachable;
    QCOMPARE(unreachable, (QSet<QString>{QStringLiteral("id"), QStringLiteral("snapshotContent"),
                                         QStringLiteral("customers"), QStringLiteral("board")}));
}

void TestPropertyCatalogue::lookupsAtTheEdges()
{
    const PropertyDb* registry = PropertyDb::instance();
    // Id 35 is a gap. The ids 1 to 134 without it make exactly the 133 properties that counts()
    // expects.
    QVERIFY(!registry->propertyFromId(35));
    QVERIFY(!registry->propertyFromId(0));
    QVERIFY(!registry->propertyFromId(135));
    QVERIFY(registry->propertyFromId(134));
    QCOMPARE(registry->propertyFromName(QStringLiteral("entityType"))->id(), 6);
    QCOMPARE(registry->bundleFromEntityType(TaskType)->id(), TaskBundle);
    // Types 4, 5 and 0 (group, template and any) exist as entity types but have no bundle, which
    // leaves 21 bundles for 24 types. Callers have to expect a null pointer for them.
    QVERIFY(!registry->bundleFromEntityType(4));
    QVERIFY(!registry->bundleFromEntityType(5));
    QVERIFY(!registry->bundleFromEntityType(0));
}

// A selection of the properties that map straight to a table. The table name does not always
// follow from the property name: "annotation" is kept in field_explanation_data and "bank" in
// field_bank_name_data.
void TestPropertyCatalogue::storedProperties_data()
{
    QTest::addColumn<qint32>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("type");

    // The type travels as an int, so the enum need not be known to the meta-type system.
    const auto row = [](qint32 id, const char* name, const char* table, FieldValueProperty::Type type) {
        QTest::newRow(name) << id << QString::fromLatin1(name) << QString::fromLatin1(table) << int(type);
    };
    row(8, "statusHistory", "field_status_history", FieldValueProperty::Json);
    row(15, "name", "field_name_data", FieldValueProperty::Standard);
    row(16, "annotation", "field_explanation_data", FieldValueProperty::Standard);
    row(17, "privateObject", "field_private_data", FieldValueProperty::Boolean);
    row(18, "lastModifiedTime", "field_lastmodifiedtime_data", FieldValueProperty::DateTime);
    // Shares its table with snapshotContent, id 58, so a value written through one is read through
    // the other.
    row(21, "snapshotData", "field_snapshot_content_data", FieldValueProperty::Standard);
    row(34, "value", "field_valueunit_data", FieldValueProperty::Standard);
    row(44, "lastLogin", "field_lastlogin_data", FieldValueProperty::Standard);
    row(45, "lastLogout", "field_lastlogout_data", FieldValueProperty::Standard);
    row(50, "startDate", "field_startdate_data", FieldValueProperty::DateTime);
    row(56, "estimatedDuration", "field_durationestimated_data", FieldValueProperty::Standard);
    row(58, "snapshotContent", "field_snapshot_content_data", FieldValueProperty::Standard);
    row(81, "bank", "field_bank_name_data", FieldValueProperty::Standard);
    row(85, "taxes", "field_taxes_data", FieldValueProperty::Json);
    row(91, "numberTemplates", "field_number_templates_data", FieldValueProperty::Json);
    row(111, "expiryDate", "field_expirydate_data", FieldValueProperty::DateTime);
    row(113, "triggerData", "field_trigger_data", FieldValueProperty::Json);
    row(117, "fullday", "field_fullday_data", FieldValueProperty::Boolean);
    row(120, "publishToken", "field_publishtoken_data", FieldValueProperty::Standard);
    row(131, "externalId", "field_external_id_data", FieldValueProperty::Standard);
}

void TestPropertyCatalogue::storedProperties()
{
    QFETCH(qint32, id);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(int, type);

    // The cast gives null both for an unknown id and for a property of another class, so the next
    // check covers both cases.
    const auto* property = dynamic_cast<FieldValueProperty*>(PropertyDb::instance()->propertyFromId(id));
    QVERIFY(property);
    QCOMPARE(property->name(), name);
    QCOMPARE(property->tableName(), table);
    QCOMPARE(int(property->type()), type);
    // Compares pointers: lookup by id and by name must lead to the same object.
    QCOMPARE(PropertyDb::instance()->propertyFromName(name), property);
}

// The ids come from the PropertyIds constants, so a constant with the wrong number shows up as a
// wrong name. The two flags describe the property itself, while a bundle can be stricter: "class"
// is writable here but read-only in the calendar bundle.
void TestPropertyCatalogue::computedProperties_data()
{
    QTest::addColumn<qint32>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");

    const auto row = [](qint32 id, const char* name, bool readable, bool writable) {
        QTest::newRow(name) << id << QString::fromLatin1(name) << readable << writable;
    };
    row(PropertyIds::Id, "id", true, false);
    row(PropertyIds::EntityType, "entityType", true, false);
    row(PropertyIds::Status, "status", true, true);
    row(PropertyIds::ResponsibleUser, "responsibleUser", true, true);
    row(PropertyIds::Password, "password", false, true);
    row(PropertyIds::Username, "username", true, true);
    row(PropertyIds::IsAdmin, "isAdmin", true, false);
    row(PropertyIds::FileSize, "fileSize", true, false);
    row(PropertyIds::FileExtension, "fileExtension", true, false);
    row(PropertyIds::UserAvatarGuid, "userAvatarGuid", true, false);
    row(PropertyIds::UserAvatarPortraitGuid, "userAvatarPortraitGuid", true, false);
    row(PropertyIds::UserAvatarFullGuid, "userAvatarFullGuid", true, false);
    row(PropertyIds::Class, "class", true, true);
    row(PropertyIds::Active, "active", true, false);
    row(PropertyIds::DueDate, "dueDate", true, true);
    row(PropertyIds::StartDateEstimated, "startDateEstimated", true, true);
    row(PropertyIds::Top, "top", true, false);
    row(PropertyIds::BoardColumns, "boardColumns", true, true);
    row(PropertyIds::BoardRevision, "boardRevision", true, false);
    row(PropertyIds::InviteMessage, "inviteMessage", true, true);
}

void TestPropertyCatalogue::computedProperties()
{
    QFETCH(qint32, id);
    QFETCH(QString, name);
    QFETCH(bool, readable);
    QFETCH(bool, writable);

    const Property* property = PropertyDb::instance()->propertyFromId(id);
    QVERIFY(property);
    // Together with the cast in storedProperties() this keeps the two kinds apart: a property
    // listed here must not be a plain table field.
    QVERIFY(!dynamic_cast<const FieldValueProperty*>(property));
    QCOMPARE(property->name(), name);
    QCOMPARE(property->isReadable(), readable);
    QCOMPARE(property->isWritable(), writable);
}

// The last two columns are the number of references and how many of them a remote client may
// write, for example 13 of 38 for a task. Bundle ids do not follow the entity types: action is
// bundle 8 for type 11, mail is bundle 9 for type 10.
void TestPropertyCatalogue::bundles_data()
{
    QTest::addColumn<qint32>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("entityType");
    QTest::addColumn<int>("references");
    QTest::addColumn<int>("writable");

    const auto row = [](qint32 id, const char* name, qint32 type, int refs, int writable) {
        QTest::newRow(name) << id << QString::fromLatin1(name) << type << refs << writable;
    };
    row(1, "user", 1, 20, 10);
    row(2, "file", 2, 10, 1);
    row(3, "tag", 3, 5, 0);
    row(4, "snapshot", 6, 5, 1);
    row(5, "task", 7, 38, 13);
    row(6, "project", 8, 32, 12);
    row(7, "timeEffort", 9, 6, 1);
    row(8, "action", 11, 5, 2);
    row(9, "mail", 10, 11, 2);
    row(10, "note", 13, 5, 2);
    row(11, "invoice", 14, 28, 18);
    row(12, "offer", 15, 26, 17);
    row(13, "business", 18, 34, 25);
    row(14, "customer", 17, 24, 15);
    row(15, "lineItem", 16, 10, 7);
    row(16, "calendar", 19, 16, 7);
    row(17, "event", 12, 23, 0);
    row(18, "alarm", 20, 10, 0);
    row(19, "publish", 21, 9, 1);
    row(20, "board", 22, 13, 6);
    row(21, "boardColumn", 23, 13, 7);
}

void TestPropertyCatalogue::bundles()
{
    QFETCH(qint32, id);
    QFETCH(QString, name);
    QFETCH(qint32, entityType);
    QFETCH(int, references);
    QFETCH(int, writable);

    const PropertyBundle* bundle = PropertyDb::instance()->bundleFromId(id);
    QVERIFY(bundle);
    QCOMPARE(bundle->name(), name);
    // Checked first because the next lines dereference it.
    QVERIFY(bundle->entityType());
    QCOMPARE(bundle->entityType()->id, entityType);
    QCOMPARE(bundle->entityType()->name, name);
    QCOMPARE(PropertyDb::instance()->bundleFromEntityType(entityType), bundle);
    QCOMPARE(bundle->propertyRefs().size(), references);

    int clientWritable = 0;
    for (const PropertyRef* ref : bundle->propertyRefs()) {
        // Every reference is readable, and remote writing only comes on top of that. This holds
        // even for "password", which the bundle marks as readable although the property itself is
        // not.
        QVERIFY(ref->flags() == PropertyRef::Readable
                || ref->flags() == (PropertyRef::Readable | PropertyRef::RemoteWritable));
        clientWritable += ref->isRemoteWritable() ? 1 : 0;
    }
    QCOMPARE(clientWritable, writable);
    // All bundles begin with the entity type, so an addition has to go behind it.
    QCOMPARE(bundle->propertyRefs().first()->property()->name(), QStringLiteral("entityType"));
}

void TestPropertyCatalogue::bundleMembership_data()
{
    QTest::addColumn<qint32>("bundle");
    QTest::addColumn<QString>("property");
    // 0: not in the bundle.
    QTest::addColumn<int>("flags");

    // Flag 1 is readable only, and 3 is readable and remotely writable. The value 0 does not occur
    // on a real reference, so it is free to mean that the bundle lacks the property.
    const auto row = [](const char* tag, qint32 bundle, const char* property, int flags) {
        QTest::newRow(tag) << bundle << QString::fromLatin1(property) << flags;
    };
    row("user password", 1, "password", 3);
    row("user isAdmin", 1, "isAdmin", 1);
    row("user attachedCalendar", 1, "attachedCalendar", 1);
    row("user inviteLanguage", 1, "inviteLanguage", 3);
    row("file name", 2, "name", 3);
    row("tag name", 3, "name", 1);
    row("snapshot snapshotData", 4, "snapshotData", 1);
    row("snapshot snapshotContent", 4, "snapshotContent", 0);
    row("task subscribed", 5, "subscribed", 1);
    row("task subscribedUsers", 5, "subscribedUsers", 3);
    row("task status", 5, "status", 3);
    row("task entityType", 5, "entityType", 1);
    row("task inBranch", 5, "inBranch", 3);
    row("project branches", 6, "branches", 1);
    row("project customers", 6, "customers", 0);
    row("action value", 8, "value", 3);
    row("mail mailRead", 9, "mailRead", 3);
    row("invoice status", 11, "status", 3);
    row("invoice taxSummary", 11, "taxSummary", 1);
    row("offer preamble", 12, "preamble", 3);
    row("business invoiceId", 13, "invoiceId", 3);
    row("lineItem spawnAsType", 15, "spawnAsType", 3);
    row("calendar class", 16, "class", 1);
    row("event name", 17, "name", 1);
    row("alarm action", 18, "action", 1);
    row("publish publishedEntities", 19, "publishedEntities", 3);
    row("board board", 20, "board", 0);
    row("boardColumn status", 21, "status", 3);
}

void TestPropertyCatalogue::bundleMembership()
{
    QFETCH(qint32, bundle);
    QFETCH(QString, property);
    QFETCH(int, flags);

    // The property must exist at all, otherwise a misspelt name in a row with 0 would pass
    // unnoticed.
    const Property* declared = PropertyDb::instance()->propertyFromName(property);
    QVERIFY(declared);
    const PropertyRef* ref = PropertyDb::instance()->bundleFromId(bundle)->propertyRefById(declared->id());
    QCOMPARE(ref ? ref->flags() : 0, flags);
}

// Compares whole lists, so a reference that changes its place fails here, while bundles() would
// still count 20.
void TestPropertyCatalogue::userBundleOrder()
{
    // The full application's four references follow the base's sixteen.
    const QStringList expected = {
        "entityType", "password", "username", "firstname", "lastname", "isAdmin", "email",
        "annotation", "creationDate", "creator", "userAvatarGuid", "userAvatarPortraitGuid",
        "userAvatarFullGuid", "lastLogin", "lastLogout", "archived", "attachedCalendar",
        "subscribedCalendars", "inviteLanguage", "inviteMessage"};
    QCOMPARE(refNames(PropertyDb::instance()->bundleFromId(UserBundle)), expected);
}

void TestPropertyCatalogue::unboundComputedProperties()
{
    QList<QPair<qint32, QString>> unbound;
    for (const Property* property : PropertyDb::instance()->properties()) {
        if (dynamic_cast<const UnboundProperty*>(property))
            unbound.append({property->id(), property->name()});
    }
    // Sorted by id and then by name, so the comparison does not depend on the order of the
    // registry. ExpectedUnbound has to be sorted the same way.
    std::sort(unbound.begin(), unbound.end());
    QCOMPARE(unbound, ExpectedUnbound);

    // Using one is reported, never silently empty (every catalogue entry is bound now: a
    // stand-in shows it).
    const UnboundProperty standIn(9999, QStringLiteral("standIn"), true, true);
    // ignoreMessage() also works as a check: the test fails if the announced message never comes.
    // An unbound read gives an invalid value, and an unbound write returns false.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PROPERTY ERROR\\] No read function bound for \"standIn\"")));
    QVERIFY(!standIn.read(m_session.get(), 1).isValid());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[PROPERTY ERROR\\] No write function bound for \"standIn\"")));
    QVERIFY(!standIn.write(m_session.get(), 1, QStringLiteral("{x}")));
}

void TestPropertyCatalogue::remoteWriteObjectOnTask()
{
    const qint32 task = newEntity(TaskType);
    QVERIFY(task > 0);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(task));
    // These three are the properties readObject() returns below. Writing is decided by the flags
    // in the bundle, so naming "entityType" here does not make it writable.
    QVERIFY(access.setProperties(QStringList{"name", "status", "entityType"}));

    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Remote write access DENIED to \"entityType\" in bundle \"task\"");
    // The result is false because one member was refused, but the other two are stored all the
    // same, as the reads below show. A false from writeObject() therefore does not mean that
    // nothing was changed.
    QVERIFY(!access.writeObject(QJsonObject{{"name", "Plan"}, {"status", "closed"}, {"entityType", "project"}}));

    const QJsonObject object = access.readObject();
    QCOMPARE(object.value("name").toString(), QStringLiteral("Plan"));
    QCOMPARE(object.value("status").toString(), QStringLiteral("closed"));
    QCOMPARE(object.value("entityType").toString(), QStringLiteral("task"));

    // Read by name, although setProperties() did not include it.
    const QVariantList history = access.readValue(QStringLiteral("statusHistory")).toList();
    // A new task has no history, so the single entry comes from the write above. Each entry
    // carries the status, the time as text and the user.
    QCOMPARE(history.size(), 1);
    const QVariantMap entry = history.first().toMap();
    QCOMPARE(entry.value("status").toString(), QStringLiteral("closed"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(entry.value("time").toString())
                .hasMatch());
    QVERIFY(entry.contains("user"));
}

// The outcomes agree with the weight table in statusWeights_data(): a status is accepted where its
// weight for the entity type is above 0. "closed" has 6 for tasks but 0 for invoices and offers,
// and "planned" has 0 for every type.
void TestPropertyCatalogue::statusValidity_data()
{
    QTest::addColumn<qint32>("entityType");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<bool>("accepted");
    // What the status reads afterwards; it starts as "open" (valid for every type used here
    // except users, which start "active").
    QTest::addColumn<QString>("after");

    QTest::newRow("closed on invoice") << InvoiceType << QVariant("closed") << false << "open";
    QTest::newRow("closed on offer") << OfferType << QVariant("closed") << false << "open";
    QTest::newRow("paid on invoice") << InvoiceType << QVariant("paid") << true << "paid";
    QTest::newRow("rejected on offer") << OfferType << QVariant("rejected") << true << "rejected";
    QTest::newRow("closed on task") << TaskType << QVariant("closed") << true << "closed";
    QTest::newRow("closed on boardColumn") << BoardColumnType << QVariant("closed") << true << "closed";
    QTest::newRow("planned on task") << TaskType << QVariant("planned") << false << "open";
    QTest::newRow("paid on task") << TaskType << QVariant("paid") << false << "open";
    QTest::newRow("unknown name") << TaskType << QVariant("clossed") << false << "open";
    // 4 is the id of "closed", but a number is not taken in place of the name.
    QTest::newRow("not a text") << TaskType << QVariant(4) << false << "open";
    // Empty text is a valid write that clears the status, and it adds a history entry with an
    // empty status.
    QTest::newRow("empty removes") << TaskType << QVariant("") << true << "";
    QTest::newRow("inactive on user") << UserType << QVariant("inactive") << true << "inactive";
    QTest::newRow("open on user") << UserType << QVariant("open") << false << "active";
}

void TestPropertyCatalogue::statusValidity()
{
    QFETCH(qint32, entityType);
    QFETCH(QVariant, status);
    QFETCH(bool, accepted);
    QFETCH(QString, after);

    const qint32 entity = newEntity(entityType);
    QVERIFY(entity > 0);
    const Property* property = PropertyDb::instance()->propertyFromId(PropertyIds::Status);
    // "open" has no weight for users, so a user must start from another status.
    const QString initial = entityType == UserType ? QStringLiteral("active") : QStringLiteral("open");
    QVERIFY(property->write(m_session.get(), entity, initial));
    // Writing the current status again changes nothing and records nothing.
    QVERIFY(property->write(m_session.get(), entity, initial));

    QCOMPARE(property->write(m_session.get(), entity, status), accepted);
    QCOMPARE(property->read(m_session.get(), entity).toString(), after);
    const QVariantList history =
        PropertyDb::instance()->propertyFromId(PropertyIds::StatusHistory)->read(m_session.get(), entity).toList();
    // The two equal writes above leave one entry. "closed" on a task adds a second, while "closed"
    // on an invoice is refused and the history stays at one.
    QCOMPARE(history.size(), accepted ? 2 : 1);
    QCOMPARE(history.last().toMap().value("status").toString(), after);
}

void TestPropertyCatalogue::dateTimeReadsGiveUtcText()
{
    const qint32 task = newEntity(TaskType);
    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Local);
    QVERIFY(access.setEntityId(task));

    // Berlin is one hour ahead of UTC on 1 March, before summer time starts, so 10:30 there must
    // be stored as 09:30.
    const QDateTime berlin(QDate(2024, 3, 1), QTime(10, 30), QTimeZone("Europe/Berlin"));
    QVERIFY(access.writeValue(QStringLiteral("startDate"), berlin));
    QCOMPARE(stored(QStringLiteral("SELECT field_value FROM field_startdate_data WHERE entity_id = ?"), task)
                 .toString(),
             QStringLiteral("2024-03-01 09:30:00"));

    const QVariant value = access.readValue(QStringLiteral("startDate"));
    QCOMPARE(value.userType(), int(QMetaType::QDateTime));
    // Checked on its own because the next comparison looks at the instant only and would also
    // accept a value in Berlin time.
    QCOMPARE(value.toDateTime().timeSpec(), Qt::UTC);
    QCOMPARE(value.toDateTime(), berlin);

    QVERIFY(access.setProperties(QStringList{"startDate", "creationDate"}));
    const QJsonObject object = access.readObject();
    // JSON carries the stored UTC text unchanged, while readValue() gives a QDateTime.
    QCOMPARE(object.value("startDate").toString(), QStringLiteral("2024-03-01 09:30:00"));
    // The creation date is a column of entity_data, not a field table. It depends on when the test
    // runs, so the expected text is read from the database.
    const QString created =
        stored(QStringLiteral("SELECT creationdate FROM entity_data WHERE entity_id = ?"), task).toString();
    QCOMPARE(object.value("creationDate").toString(), created);
    QCOMPARE(access.readValue(QStringLiteral("creationDate")).toDateTime().timeSpec(), Qt::UTC);
}

void TestPropertyCatalogue::optionProperties()
{
    const qint32 task = newEntity(TaskType);
    const Property* priority = PropertyDb::instance()->propertyFromId(PropertyIds::Priority);
    // A priority that was never set reads as an invalid value, not as empty text.
    QVERIFY(!priority->read(m_session.get(), task).isValid());
    QVERIFY(priority->write(m_session.get(), task, QStringLiteral("high")));
    QCOMPARE(priority->read(m_session.get(), task).toString(), QStringLiteral("high"));
    // The table keeps the id of the option, not its name: "high" is priority 3.
    QCOMPARE(stored(QStringLiteral("SELECT field_value_id FROM field_priority_data WHERE entity_id = ?"), task).toInt(), 3);
    // An unknown name is refused and the earlier choice stays.
    QVERIFY(!priority->write(m_session.get(), task, QStringLiteral("urgent")));
    QCOMPARE(priority->read(m_session.get(), task).toString(), QStringLiteral("high"));
    // An invalid QVariant removes the option, after which it reads as it did before the first
    // write.
    QVERIFY(priority->write(m_session.get(), task, QVariant()));
    QVERIFY(!priority->read(m_session.get(), task).isValid());

    // These writes go to the properties directly, so no bundle decides whether a task may have
    // them.
    const Property* classType = PropertyDb::instance()->propertyFromId(PropertyIds::Class);
    QVERIFY(classType->write(m_session.get(), task, QStringLiteral("allProjects")));
    QCOMPARE(classType->read(m_session.get(), task).toString(), QStringLiteral("allProjects"));
    const Property* action = PropertyDb::instance()->propertyFromId(PropertyIds::Action);
    QVERIFY(action->write(m_session.get(), task, QStringLiteral("email")));
    QCOMPARE(action->read(m_session.get(), task).toString(), QStringLiteral("email"));
}

void TestPropertyCatalogue::passwordIsWriteOnly()
{
    const qint32 user = newEntity(UserType);
    PropertyAccess access(m_session.get(), UserBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(user));
    QVERIFY(access.writeValue(QStringLiteral("password"), QStringLiteral("secret")));

    const QString guid = DbEntityCache::instance()->guidFromEntityId(user, m_db.get());
    // The user's guid goes into the stored hash, so the expected text can only be built once the
    // user exists.
    QCOMPARE(stored(QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = ?"), user).toString(),
             CryptoUtil::bigShuffleHash(guid, CryptoUtil::makePassHash(QStringLiteral("secret"))));
    QVERIFY(!access.readValue(QStringLiteral("password")).isValid());
    QVERIFY(access.setProperties(QStringList{"password", "isAdmin", "entityType"}));
    const QJsonObject object = access.readObject();
    // Left out of the object although it was asked for by name, and without an error.
    QVERIFY(!object.contains("password"));
    // The default is true, so a missing "isAdmin" would fail here instead of passing as false.
    QCOMPARE(object.value("isAdmin").toBool(true), false);
    QCOMPARE(object.value("entityType").toString(), QStringLiteral("user"));

    // In the user bundle "isAdmin" is readable only, so a remote write stops at the bundle.
    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Remote write access DENIED to \"isAdmin\" in bundle \"user\"");
    QVERIFY(!access.writeValue(QStringLiteral("isAdmin"), true));
}

void TestPropertyCatalogue::passwordTakesThePlainPassword_data()
{
    QTest::addColumn<QVariant>("value");
    // The pass form that the stored hash is built from; empty when the write is refused.
    QTest::addColumn<QString>("passForm");

    // The letter outside ASCII makes sure that it survives the way into the hash.
    QTest::newRow("plain password") << QVariant(QStringLiteral("s3cret \u00e4")) << CryptoUtil::makePassHash(QStringLiteral("s3cret \u00e4"));
    // The client's form is hashed again: sending it is no way around the password.
    QTest::newRow("a pass form is a password too") << QVariant(CryptoUtil::makePassHash(QStringLiteral("x")))
                                                   << CryptoUtil::makePassHash(CryptoUtil::makePassHash(QStringLiteral("x")));
    // A QVariant that holds an empty string is a value and is accepted. The row depends on
    // makePassHash() giving a text that is not empty, because an empty form stands for a refusal.
    QTest::newRow("empty text: the empty password") << QVariant(QString()) << CryptoUtil::makePassHash(QString());
    QTest::newRow("null refused") << QVariant() << QString();
    // A number is not converted to the text "1234".
    QTest::newRow("number refused") << QVariant(1234) << QString();
}

void TestPropertyCatalogue::passwordTakesThePlainPassword()
{
    QFETCH(QVariant, value);
    QFETCH(QString, passForm);

    const qint32 user = newEntity(UserType);
    const Property* password = PropertyDb::instance()->propertyFromId(PropertyIds::Password);
    // Stored first so that a refused write can be seen to leave the earlier hash in place.
    QVERIFY(password->write(m_session.get(), user, QStringLiteral("old")));
    const QString old = CryptoUtil::bigShuffleHash(guidOf(user), CryptoUtil::makePassHash(QStringLiteral("old")));

    // The expected result follows from the row: true exactly when a pass form is given.
    QCOMPARE(password->write(m_session.get(), user, value), !passForm.isEmpty());
    const QString expected = passForm.isEmpty() ? old : CryptoUtil::bigShuffleHash(guidOf(user), passForm);
    QCOMPARE(stored(QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = ?"), user).toString(),
             expected);
}

void TestPropertyCatalogue::isAdminNamesTheAdministrator()
{
    const Property* isAdmin = PropertyDb::instance()->propertyFromId(PropertyIds::IsAdmin);
    // Entity 1 is the administrator of the template, and any user created later must read false.
    QCOMPARE(isAdmin->read(m_session.get(), 1), QVariant(true));
    QCOMPARE(isAdmin->read(m_session.get(), newEntity(UserType)), QVariant(false));
}

void TestPropertyCatalogue::displayIdIsZeroWithoutNumbering()
{
    const Property* displayId = PropertyDb::instance()->propertyFromId(PropertyIds::DisplayId);
    // Users have no display id by their entity type, tasks do. A type without numbering reads as
    // 0, not as an invalid value.
    QCOMPARE(displayId->read(m_session.get(), newEntity(UserType)), QVariant(0));
    QVERIFY(displayId->read(m_session.get(), newEntity(TaskType)).toInt() > 0);
}

void TestPropertyCatalogue::colorRoundTrip()
{
    const qint32 task = newEntity(TaskType);
    const Property* color = PropertyDb::instance()->propertyFromId(PropertyIds::Color);
    // A colour that was never set reads as empty text, unlike a priority, which reads as invalid.
    QCOMPARE(color->read(m_session.get(), task), QVariant(QString()));
    QVERIFY(color->write(m_session.get(), task, QStringLiteral("#FF8000")));
    // Stored as a number: "#FF8000" becomes 16744448. Reading gives the digits back in lower case
    // and without the leading sign.
    QCOMPARE(stored(QStringLiteral("SELECT field_value FROM field_color_data WHERE entity_id = ?"), task).toLongLong(),
             Q_INT64_C(0x00ff8000));
    QCOMPARE(color->read(m_session.get(), task).toString(), QStringLiteral("ff8000"));
    // With eight digits the value is 2148606515, more than a signed 32-bit integer can hold, so
    // the path to the database and back must use a wider type.
    QVERIFY(color->write(m_session.get(), task, QStringLiteral("80112233")));
    QCOMPARE(color->read(m_session.get(), task).toString(), QStringLiteral("80112233"));
    QVERIFY(!color->write(m_session.get(), task, QStringLiteral("no colour")));
    // A number is refused even if it would be a valid colour. Only text is accepted, and the
    // earlier colour stays.
    QVERIFY(!color->write(m_session.get(), task, 0x112233));
    QCOMPARE(color->read(m_session.get(), task).toString(), QStringLiteral("80112233"));
    QVERIFY(color->write(m_session.get(), task, QString()));
    QCOMPARE(color->read(m_session.get(), task), QVariant(QString()));
}

void TestPropertyCatalogue::tagsTravelAsNamedObjects()
{
    // Tags are read within the reader's rights: act as the administrator.
    AuthToken token;
    // Uses the guid that init() gave to entity 1. The token goes into the session's cache, where
    // the tag code finds the acting user.
    token.setUserGuid(DbEntityCache::instance()->guidFromEntityId(1, m_db.get()));
    token.setAccessGranted();
    m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    const qint32 task = newEntity(TaskType);

    PropertyAccess access(m_session.get(), TaskBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(task));
    // A task without tags reads as an empty array, so callers need no special case.
    QCOMPARE(access.readValue(QStringLiteral("tags")).toJsonArray(), QJsonArray());
    // Selects the property for the readValue() and writeValue() calls below that take no name.
    QVERIFY(access.setProperty(QStringLiteral("tags")));
    // Only names are sent. The tags read back also carry a guid, and they keep the order in which
    // they were written, "beta" before "alpha".
    QVERIFY(access.writeObject(QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "beta"}}, QJsonObject{{"name", "alpha"}}}}}));
    const QJsonArray tags = access.readValue().toJsonArray();
    QCOMPARE(tags.size(), 2);
    QCOMPARE(tags.at(0).toObject().value("name").toString(), QStringLiteral("beta"));
    QCOMPARE(tags.at(1).toObject().value("name").toString(), QStringLiteral("alpha"));
    QVERIFY(!tags.at(0).toObject().value("guid").toString().isEmpty());

    // A value that is no list of tag objects is refused and keeps the tags.
    QVERIFY(!access.writeValue(QStringLiteral("beta")));
    // The outer type is right, but the entries are plain texts instead of objects with a name.
    QVERIFY(!access.writeValue(QVariantList{QStringLiteral("beta")}));
    QCOMPARE(access.readValue().toJsonArray(), tags);

    // An empty list is a valid value and removes all tags, in contrast to the refused values
    // above.
    QVERIFY(access.writeValue(QVariantList()));
    QCOMPARE(access.readValue().toJsonArray(), QJsonArray());
}

void TestPropertyCatalogue::usernameIsUnique()
{
    const qint32 user = newEntity(UserType);
    const Property* username = PropertyDb::instance()->propertyFromId(PropertyIds::Username);
    // A refused name leaves nothing behind, so the username still reads as invalid afterwards.
    QVERIFY(!username->write(m_session.get(), user, QStringLiteral("admin")));
    QVERIFY(!username->read(m_session.get(), user).isValid());
    QVERIFY(username->write(m_session.get(), user, QStringLiteral("anna")));
    QCOMPARE(username->read(m_session.get(), user).toString(), QStringLiteral("anna"));
    // Renaming to its own name is no clash.
    QVERIFY(username->write(m_session.get(), user, QStringLiteral("anna")));
    // A username cannot be cleared: empty text is refused, although it is the way to remove a
    // status or a colour.
    QVERIFY(!username->write(m_session.get(), user, QString()));
}

void TestPropertyCatalogue::usernameKeepsNamesTaken_data()
{
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<bool>("accepted");
    // The debug line of a refusal; empty when none is expected.
    QTest::addColumn<QString>("message");

    QTest::newRow("own name") << QVariant("anna") << true << QString();
    QTest::newRow("free name") << QVariant("anja") << true << QString();
    // Names are compared with regard to case, so "Bert" is free while "bert" is taken.
    QTest::newRow("differs in case") << QVariant("Bert") << true << QString();
    QTest::newRow("another user's") << QVariant("bert") << false << "Name \"bert\" already in use.";
    // Deleting a user does not free the name.
    QTest::newRow("a deleted user's") << QVariant("carla") << false << "Name \"carla\" already in use.";
    // A name that is already held twice is refused with a message of its own.
    QTest::newRow("held by two users") << QVariant("twice") << false
                                       << "Cannot write Username: \"twice\" in use by multiple entities already!";
    // Only the names of users count, although a task keeps its name in the same field.
    QTest::newRow("a task's name") << QVariant("plan") << true << QString();
    QTest::newRow("empty") << QVariant(QString()) << false << QString();
    QTest::newRow("not a text") << QVariant(7) << false << QString();
}

void TestPropertyCatalogue::usernameKeepsNamesTaken()
{
    QFETCH(QVariant, name);
    QFETCH(bool, accepted);
    QFETCH(QString, message);

    const Property* username = PropertyDb::instance()->propertyFromId(PropertyIds::Username);
    // Username and name use the same stored field, but only Username checks for clashes. Writing
    // through Name is therefore the way to set up a duplicate.
    const Property* plainName = PropertyDb::instance()->propertyFromId(PropertyIds::Name);
    const qint32 anna = newEntity(UserType);
    QVERIFY(username->write(m_session.get(), anna, QStringLiteral("anna")));
    QVERIFY(username->write(m_session.get(), newEntity(UserType), QStringLiteral("bert")));
    const qint32 carla = newEntity(UserType);
    QVERIFY(username->write(m_session.get(), carla, QStringLiteral("carla")));
    // Deletion works by guid, so the numeric id is translated first.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(guidOf(carla)));
    // Older data may hold a name twice; the name field itself does not forbid it.
    QVERIFY(plainName->write(m_session.get(), newEntity(UserType), QStringLiteral("twice")));
    QVERIFY(plainName->write(m_session.get(), newEntity(UserType), QStringLiteral("twice")));
    QVERIFY(plainName->write(m_session.get(), newEntity(TaskType), QStringLiteral("plan")));

    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    // Always anna who is renamed, so the row "own name" writes the name she already has.
    QCOMPARE(username->write(m_session.get(), anna, name), accepted);
    QCOMPARE(username->read(m_session.get(), anna).toString(), accepted ? name.toString() : QStringLiteral("anna"));
    // The deleted user keeps her stored name, which is why it still counts as taken.
    QCOMPARE(username->read(m_session.get(), carla).toString(), QStringLiteral("carla"));
}

void TestPropertyCatalogue::fileExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");

    // The extension runs from the last dot to the end, dot included. A name that begins with its
    // only dot is all extension, and one that ends in a dot gives just ".".
    QTest::newRow("last dot counts") << "report.final.pdf" << ".pdf";
    QTest::newRow("no dot") << "README" << "";
    QTest::newRow("only dot first") << ".profile" << ".profile";
    QTest::newRow("dot last") << "notes." << ".";
    QTest::newRow("no name") << "" << "";
}

// Read as the stream sender reads it for a download's header: through the file bundle.
void TestPropertyCatalogue::fileExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);

    const qint32 file = newEntity(FileType);
    PropertyAccess access(m_session.get(), FileBundle, guidOf(file), PropertyAccess::Local);
    // The row without a name leaves the file entity unnamed instead of writing an empty name.
    if (!name.isEmpty())
        QVERIFY(access.writeValue(PropertyIds::Name, name));
    const QVariant value = access.readValue(PropertyIds::FileExtension);
    // Even without a name the result is a string and not an invalid value.
    QCOMPARE(value.userType(), int(QMetaType::QString));
    QCOMPARE(value.toString(), extension);
}

void TestPropertyCatalogue::fileSize_data()
{
    QTest::addColumn<int>("size");

    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // One byte more than a chunk, so a size taken from a single chunk would be wrong.
    QTest::newRow("beyond one chunk") << DbFile::ChunkSize + 1;
}

void TestPropertyCatalogue::fileSize()
{
    QFETCH(int, size);

    const QString guid = storeFile(AdminGuid, QStringLiteral("attachment"), QByteArray(size, 'x'));
    QVERIFY(!guid.isEmpty());
    // Makes sure the stored file can be opened, so a wrong size below is not the fault of a
    // missing file.
    QVERIFY(DbFile(m_db.get()).openRead(guid));
    PropertyAccess access(m_session.get(), FileBundle, guid, PropertyAccess::Local);
    const QVariant value = access.readValue(PropertyIds::FileSize);
    // The size is a 64-bit value for every row, including the empty file.
    QCOMPARE(value.userType(), int(QMetaType::LongLong));
    QCOMPARE(value.toLongLong(), qint64(size));

    // A file entity without stored bytes reads 0, and says why.
    const qint32 bare = newEntity(FileType);
    // The message must end with the numeric id of the entity. A missing file is reported in the
    // log only, since the value 0 looks the same as for an empty file.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("readPropertyFileSize.*Failed to open file %1$").arg(bare)));
    QCOMPARE(PropertyDb::instance()->propertyFromId(PropertyIds::FileSize)->read(m_session.get(), bare), QVariant(qint64(0)));
}

void TestPropertyCatalogue::avatarGuids_data()
{
    QTest::addColumn<qint32>("ownerType");
    QTest::addColumn<QStringList>("contexts");
    // Index into the stored files per property (thumb, portrait, full); -1: the empty text.
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("none") << UserType << QStringList() << QList<int>{-1, -1, -1};
    QTest::newRow("attachment only") << UserType << QStringList{"attachment"} << QList<int>{-1, -1, -1};
    // The files are stored as full 0, portrait 1 and thumb 2, and the properties are read as
    // thumb, portrait, full, hence 2, 1, 0.
    QTest::newRow("full set") << UserType << QStringList{"avatarFull", "avatarPortrait", "avatarThumb"}
                              << QList<int>{2, 1, 0};
    // With two files in one context the first one stored wins, so a newer picture does not replace
    // an older one that is still there.
    QTest::newRow("oldest of a context") << UserType << QStringList{"avatarThumb", "avatarThumb"}
                                         << QList<int>{0, -1, -1};
    // The prefix "deleted " is a marker for the test only. It is cut off before the file is
    // stored, and the file is then marked as deleted, so the second file is the expected one.
    QTest::newRow("deleted one skipped") << UserType << QStringList{"deleted avatarThumb", "avatarThumb"}
                                         << QList<int>{1, -1, -1};
    // The pictures are not tied to users: a customer entity reads them the same way.
    QTest::newRow("customer") << CustomerType << QStringList{"avatarPortrait"} << QList<int>{-1, 0, -1};
}

void TestPropertyCatalogue::avatarGuids()
{
    QFETCH(qint32, ownerType);
    QFETCH(QStringList, contexts);
    QFETCH(QList<int>, expected);

    const qint32 owner = newEntity(ownerType);
    // Another user's pictures never show.
    QVERIFY(!storeFile(guidOf(newEntity(UserType)), QStringLiteral("avatarThumb"), "other").isEmpty());
    QStringList files;
    // Taken by value because the marker is removed from it.
    for (QString context : contexts) {
        const bool deleted = context.startsWith(QStringLiteral("deleted "));
        context.remove(QStringLiteral("deleted "));
        files << storeFile(guidOf(owner), context, context.toUtf8());
        QVERIFY(!files.last().isEmpty());
        if (deleted)
            QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(files.last()));
    }

    // The order must match the three positions in the expected column.
    const QList<qint32> properties{PropertyIds::UserAvatarGuid, PropertyIds::UserAvatarPortraitGuid,
                                   PropertyIds::UserAvatarFullGuid};
    for (int i = 0; i < properties.size(); ++i) {
        const QVariant value = PropertyDb::instance()->propertyFromId(properties.at(i))->read(m_session.get(), owner);
        // Without a picture the property still gives a string, an empty one.
        QCOMPARE(value.userType(), int(QMetaType::QString));
        QCOMPARE(value.toString(), expected.at(i) < 0 ? QString() : files.at(expected.at(i)));
    }
}

void TestPropertyCatalogue::inviteFieldsAcceptWithoutStoring()
{
    const qint32 user = newEntity(UserType);
    PropertyAccess access(m_session.get(), UserBundle, PropertyAccess::Remote);
    QVERIFY(access.setEntityId(user));
    QVERIFY(access.setProperties(QStringList{"inviteLanguage", "inviteMessage", "firstname"}));
    // The write reports success for all three members, although the two invite fields are not
    // kept. A true result therefore does not promise that a value can be read again.
    QVERIFY(access.writeObject(QJsonObject{{"inviteLanguage", "de"}, {"inviteMessage", "Hallo"}, {"firstname", "Anna"}}));
    const QJsonObject object = access.readObject();
    // The whole object is compared, so the invite fields must be absent and not just empty.
    QCOMPARE(object, (QJsonObject{{"firstname", "Anna"}}));
}

void TestPropertyCatalogue::snapshotPropertiesShareTheirTable()
{
    // Type 6 is the snapshot, and type 11 further down is the action.
    const qint32 snapshot = newEntity(6);
    const Property* content = PropertyDb::instance()->propertyFromId(PropertyIds::SnapshotContent);
    const Property* data = PropertyDb::instance()->propertyFromId(PropertyIds::SnapshotData);
    // Written through the property that no bundle contains and read through the one that the
    // snapshot bundle offers.
    QVERIFY(content->write(m_session.get(), snapshot, QStringLiteral("{\"a\":1}")));
    QCOMPARE(data->read(m_session.get(), snapshot).toString(), QStringLiteral("{\"a\":1}"));

    const qint32 action = newEntity(11);
    // The table is field_valueunit_data, although the property is called "value".
    QVERIFY(PropertyDb::instance()->propertyFromId(PropertyIds::Value)->write(m_session.get(), action, 42));
    QCOMPARE(stored(QStringLiteral("SELECT field_value FROM field_valueunit_data WHERE entity_id = ?"), action).toInt(), 42);
}

void TestPropertyCatalogue::planningDatesOfTasksAndInvoices()
{
    using DateEvents = ControllingServer::SharedFunctionality;
    const Property* due = PropertyDb::instance()->propertyFromId(PropertyIds::DueDate);
    const Property* start = PropertyDb::instance()->propertyFromId(PropertyIds::StartDateEstimated);
    const QDateTime date(QDate(2027, 4, 1), QTime(10, 0), Qt::UTC);

    // An invoice keeps its due date in its own field.
    const qint32 invoice = newEntity(14);
    // Written as text and read back as a QDateTime in UTC.
    QVERIFY(due->write(m_session.get(), invoice, QStringLiteral("2027-04-01 10:00:00")));
    QCOMPARE(due->read(m_session.get(), invoice), QVariant(date));
    QCOMPARE(stored(QStringLiteral("SELECT field_value FROM field_duedate_data WHERE entity_id = ?"), invoice).toString(),
             QStringLiteral("2027-04-01 10:00:00"));

    // A task reads its dates from its date events and refuses writes.
    const qint32 task = newEntity(7);
    QVERIFY(!due->read(m_session.get(), task).isValid());
    // Refused for tasks, because their dates come from date events. The count below shows that no
    // row was left in the invoice field's table either.
    QVERIFY(!due->write(m_session.get(), task, QStringLiteral("2027-04-01 10:00:00")));
    QVERIFY(!start->write(m_session.get(), task, QStringLiteral("2027-04-01 10:00:00")));
    QVERIFY(!stored(QStringLiteral("SELECT count(*) FROM field_duedate_data WHERE entity_id = ?"), task).toBool());
    {
        // The helper lives only inside this block and is gone before the property is read.
        DateEvents events(m_session.get());
        QVERIFY(events.setDateEvent(DateEvents::DueDate, guidOf(task), QString(), date, QString(), nullptr));
    }
    QCOMPARE(due->read(m_session.get(), task), QVariant(date));
    // The due date event must not appear as a start date: each property looks for its own kind of
    // event.
    QVERIFY(!start->read(m_session.get(), task).isValid());
    {
        DateEvents events(m_session.get());
        // The start lies one day before the due date, on 31 March 2027, so a mix-up of the two
        // would be visible.
        QVERIFY(events.setDateEvent(DateEvents::EstimatedStart, guidOf(task), QString(), date.addDays(-1), QString(),
                                    nullptr));
    }
    QCOMPARE(start->read(m_session.get(), task), QVariant(date.addDays(-1)));
    // Setting the start must leave the due date event as it was.
    QCOMPARE(due->read(m_session.get(), task), QVariant(date));
}

QTEST_GUILESS_MAIN(TestPropertyCatalogue)

#include "tst_propertycatalogue.moc"
