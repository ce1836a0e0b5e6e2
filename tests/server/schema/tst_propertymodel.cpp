/*
 * Checks how field value properties turn variants into rows of a SQLite database and back, and how
 * the property registry, its bundles and their references find one another. Each test runs on its
 * own copy of a template database with a freshly filled PropertyDb singleton, so rows and
 * registrations do not leak between tests. The storage tests seed a row through a property or by
 * direct SQL, call write() or read(), then look at the table itself to see whether a refused value
 * left the old row alone. The registry tests depend on order: properties must be registered before
 * references to them are made, and bundles must be emptied before the properties they point to are
 * replaced.
 */
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/fieldvalueproperty.h"
#include "schema/property.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyref.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace AppServer;

namespace {

// Application entity type ids and their rows in the template's "types_entity".
constexpr qint32 TaskType = 7;
constexpr qint32 GroupType = 4;
// Rows in entity_data take this value, while PropertyBundle takes TaskType; the two numberings
// differ, so 7 and 2 cannot be swapped.
constexpr int TaskDbType = 2;

// These ids are passed to PropertyRef and propertyFromId(), so they must match what
// testProperties() registers. Ids outside this set, such as 35 or 60, serve the tests as unknown
// ones.
enum TestPropertyId { NameId = 1, DueDateId = 2, FullDayId = 3, TaxesId = 4, ColorId = 5 };

// A property that counts its deletions, to watch the registry's ownership.
class CountedProperty : public Property
{
public:
    CountedProperty(qint32 id, const QString& name)
        : Property(id, name, ReadFunction(), WriteFunction())
    {
    }
    // The registry holds plain Property pointers; the destructor is virtual in the base, so a
    // delete through such a pointer still reaches this counter.
    ~CountedProperty() override { ++deleted; }

    // Shared by all instances, so a test has to set it back to 0 before it counts.
    static int deleted;
};

int CountedProperty::deleted = 0;

// Fills the entity type cache that PropertyBundle draws on for entityType(). The application
// object ends with this function, but the types have to stay alive because the cache goes on
// handing them out.
void setOrvoEntityTypes()
{
    OrvoApplication app;
    QList<EntityType*> types;
    app.createEntityTypes(types);
    DbEntityCache::instance()->setEntityTypes(types);
}

// Makes new heap objects on each call. setProperties() takes them over and deletes the previous
// set, so a property pointer obtained before such a call must not be used after it. The table
// names have to exist in the template database.
QList<Property*> testProperties()
{
    return {new FieldValueProperty(NameId, QStringLiteral("name"), QStringLiteral("field_name_data"),
                                   FieldValueProperty::Standard),
            new FieldValueProperty(DueDateId, QStringLiteral("duedate"), QStringLiteral("field_duedate_data"),
                                   FieldValueProperty::DateTime),
            new FieldValueProperty(FullDayId, QStringLiteral("fullday"), QStringLiteral("field_fullday_data"),
                                   FieldValueProperty::Boolean),
            new FieldValueProperty(TaxesId, QStringLiteral("taxes"), QStringLiteral("field_taxes_data"),
                                   FieldValueProperty::Json),
            new FieldValueProperty(ColorId, QStringLiteral("color"), QStringLiteral("field_color_data"),
                                   FieldValueProperty::Standard)};
}

// Gives a variant that holds a null pointer value: isNull() is true, yet isValid() is true as
// well. Code that only tests isValid() would take it for a real value, which is why it gets rows
// of its own next to the invalid QVariant.
QVariant jsonNull()
{
    return QJsonValue(QJsonValue::Null).toVariant();
}

} // namespace

class TestPropertyModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once, and init() and cleanup() around every test function and
    // again around every data row. A slot ending in _data supplies the rows for the slot of the
    // same name without that ending.
    void initTestCase();
    void init();
    void cleanup();

    void statementTexts();
    void unknownTypeValueIsStandard();
    void standardWrites_data();
    void standardWrites();
    void noRowIsWrittenForEntityZero_data();
    void noRowIsWrittenForEntityZero();
    void dateTimeWrites_data();
    void dateTimeWrites();
    void dateTimeReadsUtc();
    void jsonWrites_data();
    void jsonWrites();
    void jsonReads_data();
    void jsonReads();
    void booleanWrites_data();
    void booleanWrites();
    void booleanReads();
    void sessionWithoutDatabase();
    void emptyFunctions();

    void referenceResolvesWhenMade();
    void bundleDropsUnknownReferences();
    void bundleIndexGivesLaterDuplicate();
    void bundleLookups();
    void replacingLeavesNoStaleBundle();
    void registryOwnsProperties();

private:
    qint32 newTask();
    QVariant stored(const QString& table, qint32 entityId);
    int rowCount(const QString& table, qint32 entityId);
    bool store(const QString& table, qint32 entityId, const QVariant& value);
    FieldValueProperty* fieldProperty(qint32 id) const;

    // Declared in order of dependence: members are destroyed in reverse, so the session goes
    // before the database it points to, and the database before the directory holding its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};

void TestPropertyModel::initTestCase()
{
    setOrvoEntityTypes();
}

// A failed check returns early from here and leaves the later members unset, so the database must
// open before the session is built on it.
void TestPropertyModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);

    // Bundles go first because their references hold pointers to the properties that the next line
    // deletes.
    PropertyDb::instance()->setBundles({});
    PropertyDb::instance()->setProperties(testProperties());
}

// Undoes init() from the top down: bundles before properties, then session, database and
// directory, so that nothing outlives what it points to and the database file is closed before its
// directory is removed.
void TestPropertyModel::cleanup()
{
    PropertyDb::instance()->setBundles({});
    PropertyDb::instance()->setProperties({});
    m_session.reset();
    m_db.reset();
    m_dir.reset();
    // A depth other than 0 means some call in the test took the database lock and did not release
    // it, which would otherwise only show up in a later test.
    QCOMPARE(Database::lockDepth(), 0);
}

// Inserts a minimal task row and returns its id. On failure it returns 0, an id that property
// writes refuse, so a broken insert makes the calling test fail at its first write through a
// property.
qint32 TestPropertyModel::newTask()
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid) "
                                 "VALUES (?, 1, '2026-01-01 00:00:00', ?)"));
    query.addBindValue(TaskDbType);
    query.addBindValue(QUuid::createUuid().toString());
    // The guid is new for each call, so a test can create several tasks, as booleanReads() does.
    if (!query.exec())
        return 0;
    return query.lastInsertId().toInt();
}

// Reads the raw column without going through a property. A missing row and a failed query both
// give an invalid QVariant, so a test that must know the row is gone also asks rowCount().
QVariant TestPropertyModel::stored(const QString& table, qint32 entityId)
{
    OrvoSqlQuery query(m_db.get());
    // A table name cannot be a bound parameter, so it is put into the text; the id is bound.
    query.prepare(QStringLiteral("SELECT field_value FROM %1 WHERE entity_id = ?").arg(table));
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

int TestPropertyModel::rowCount(const QString& table, qint32 entityId)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE entity_id = ?").arg(table));
    query.addBindValue(entityId);
    return m_db->intQuery(query);
}

// Puts a value into the table without the property's own checks, which lets tests plant content
// that write() would refuse or change, such as text that is not JSON or a 2 in a boolean field.
bool TestPropertyModel::store(const QString& table, qint32 entityId, const QVariant& value)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value) VALUES (?, ?)").arg(table));
    query.addBindValue(entityId);
    query.addBindValue(value);
    return query.exec();
}

// The static cast holds only while the registry contains nothing but FieldValueProperty objects,
// as after init(). Tests that register other kinds must use propertyFromId() directly. An unknown
// id gives null.
FieldValueProperty* TestPropertyModel::fieldProperty(qint32 id) const
{
    return static_cast<FieldValueProperty*>(PropertyDb::instance()->propertyFromId(id));
}

// Compares the SQL character by character, double spaces included, so even a harmless change of
// layout in the statement builder fails here. The standard and JSON properties have no delete
// statement; the date-time one has, because writing an empty value to it removes the row.
void TestPropertyModel::statementTexts()
{
    const FieldValueProperty* name = fieldProperty(NameId);
    QCOMPARE(name->selectSql(), QStringLiteral("SELECT field_value  FROM field_name_data WHERE entity_id = ?"));
    QCOMPARE(name->writeSql(),
             QStringLiteral("INSERT OR REPLACE INTO field_name_data (  entity_id,  field_value ) VALUES (  ?,  ? )"));
    QVERIFY(name->deleteSql().isEmpty());
    QVERIFY(fieldProperty(TaxesId)->deleteSql().isEmpty());
    QCOMPARE(fieldProperty(DueDateId)->deleteSql(), QStringLiteral("DELETE FROM field_duedate_data WHERE entity_id = ?"));
}

// 7 is cast to a type that the enum does not name; the constructor is expected to fall back to
// Standard. The object is never registered, which shows that read() and write() need only a
// session and an id.
void TestPropertyModel::unknownTypeValueIsStandard()
{
    FieldValueProperty odd(99, QStringLiteral("odd"), QStringLiteral("field_name_data"),
                           static_cast<FieldValueProperty::Type>(7));
    QCOMPARE(odd.type(), FieldValueProperty::Standard);
    const qint32 task = newTask();
    QVERIFY(odd.write(m_session.get(), task, QStringLiteral("plain")));
    QCOMPARE(odd.read(m_session.get(), task), QVariant(QStringLiteral("plain")));
}

void TestPropertyModel::standardWrites_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");

    // Refused rows expect this earlier text, which standardWrites() writes first; a refusal must
    // neither clear nor overwrite it.
    const QVariant old = QStringLiteral("Altes Ziel");
    QTest::newRow("text") << QVariant(QStringLiteral("Wäsche falten")) << true
                          << QVariant(QStringLiteral("Wäsche falten"));
    // Empty and null text differ: an empty literal is a real value and is stored, while the
    // default-constructed QString below is null and is refused.
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << true << QVariant(QStringLiteral(""));
    QTest::newRow("invalid") << QVariant() << false << old;
    QTest::newRow("null text") << QVariant(QString()) << false << old;
    QTest::newRow("json null") << jsonNull() << false << old;
    QTest::newRow("list") << QVariant(QVariantList{1, 2}) << false << old;
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), 1}}) << false << old;
}

void TestPropertyModel::standardWrites()
{
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);

    const qint32 task = newTask();
    Property* name = PropertyDb::instance()->propertyFromName(QStringLiteral("name"));
    QVERIFY(name->write(m_session.get(), task, QStringLiteral("Altes Ziel")));
    QCOMPARE(name->write(m_session.get(), task, value), ok);
    // The table and read() are compared separately, so a mistake in writing cannot be hidden by a
    // matching one in reading.
    QCOMPARE(stored(QStringLiteral("field_name_data"), task), expected);
    QCOMPARE(name->read(m_session.get(), task), expected);
}

void TestPropertyModel::noRowIsWrittenForEntityZero_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("standard") << int(NameId) << QStringLiteral("field_name_data") << QVariant(QStringLiteral("x"));
    QTest::newRow("date-time") << int(DueDateId) << QStringLiteral("field_duedate_data")
                               << QVariant(QStringLiteral("2026-03-14 09:26:53"));
    // An invalid value normally clears a date by deleting its row. For ids 0 and -4 there is no
    // row either way, so here only the false result of write() shows that the call was refused.
    QTest::newRow("date-time clear") << int(DueDateId) << QStringLiteral("field_duedate_data") << QVariant();
    QTest::newRow("boolean") << int(FullDayId) << QStringLiteral("field_fullday_data") << QVariant(true);
    QTest::newRow("json") << int(TaxesId) << QStringLiteral("field_taxes_data") << QVariant(QVariantList{1});
}

// Entity ids have to be positive: both 0 and a negative id must be refused, whatever the property
// type, and must leave no row behind.
void TestPropertyModel::noRowIsWrittenForEntityZero()
{
    QFETCH(int, propertyId);
    QFETCH(QString, table);
    QFETCH(QVariant, value);

    Property* property = PropertyDb::instance()->propertyFromId(propertyId);
    QVERIFY(!property->write(m_session.get(), 0, value));
    QVERIFY(!property->write(m_session.get(), -4, value));
    QCOMPARE(rowCount(table, 0), 0);
    QCOMPARE(rowCount(table, -4), 0);
}

void TestPropertyModel::dateTimeWrites_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    // A null QVariant: the row is gone.
    QTest::addColumn<QVariant>("expected");

    // Text that is refused leaves this date in place. Accepted text has the exact form yyyy-MM-dd
    // HH:mm:ss and must name a real day, so 2026-02-30 fails although its shape is right.
    const QVariant old = QStringLiteral("2000-01-01 00:00:00");
    const QVariant written = QStringLiteral("2026-03-14 09:26:53");
    QTest::newRow("utc text") << written << true << written;
    QTest::newRow("end of leap day") << QVariant(QStringLiteral("2024-02-29 23:59:59")) << true
                                     << QVariant(QStringLiteral("2024-02-29 23:59:59"));
    QTest::newRow("german date") << QVariant(QStringLiteral("14.03.2026")) << false << old;
    QTest::newRow("iso with T") << QVariant(QStringLiteral("2026-03-14T09:26:53")) << false << old;
    QTest::newRow("no seconds") << QVariant(QStringLiteral("2026-03-14 09:26")) << false << old;
    QTest::newRow("no such day") << QVariant(QStringLiteral("2026-02-30 09:26:53")) << false << old;
    QTest::newRow("words") << QVariant(QStringLiteral("morgen")) << false << old;
    QTest::newRow("number") << QVariant(42) << false << old;
    QTest::newRow("list") << QVariant(QVariantList{written}) << false << old;
    QTest::newRow("utc date-time") << QVariant(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC)) << true
                                   << written;
    // Date-times are converted to UTC before they are stored: 10:26:53 at one hour ahead becomes
    // 09:26:53.
    QTest::newRow("date-time at +01:00")
        << QVariant(QDateTime(QDate(2026, 3, 14), QTime(10, 26, 53), Qt::OffsetFromUTC, 3600)) << true << written;
    // 21:30 on 1 July plus five hours is 02:30 on 2 July, so the date has to move along with the
    // time.
    QTest::newRow("date-time at -05:00 crossing midnight")
        << QVariant(QDateTime(QDate(2026, 7, 1), QTime(21, 30), Qt::OffsetFromUTC, -5 * 3600)) << true
        << QVariant(QStringLiteral("2026-07-02 02:30:00"));
    // From here on, empty values succeed and delete the row. That sets date-time apart from the
    // standard and JSON types, which refuse an invalid value and keep the old one.
    QTest::newRow("invalid date-time") << QVariant(QDateTime()) << true << QVariant();
    QTest::newRow("invalid") << QVariant() << true << QVariant();
    QTest::newRow("json null") << jsonNull() << true << QVariant();
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << true << QVariant();
}

void TestPropertyModel::dateTimeWrites()
{
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);

    const QString table = QStringLiteral("field_duedate_data");
    const qint32 task = newTask();
    Property* dueDate = PropertyDb::instance()->propertyFromId(DueDateId);
    // Gives each data row something to lose: clearing must remove this row, and a refused value
    // must leave it as it is.
    QVERIFY(dueDate->write(m_session.get(), task, QStringLiteral("2000-01-01 00:00:00")));

    QCOMPARE(dueDate->write(m_session.get(), task, value), ok);
    QCOMPARE(rowCount(table, task), expected.isValid() ? 1 : 0);
    QCOMPARE(stored(table, task), expected);
    const QVariant read = dueDate->read(m_session.get(), task);
    // The expected time is rebuilt from the stored text: the first 10 characters are the date,
    // position 10 is the space, and the time starts at 11. Building it as UTC makes the comparison
    // independent of the machine's time zone.
    if (expected.isValid())
        QCOMPARE(read.toDateTime(),
                 QDateTime(QDate::fromString(expected.toString().left(10), Qt::ISODate),
                           QTime::fromString(expected.toString().mid(11), Qt::ISODate), Qt::UTC));
    else
        QVERIFY(!read.isValid());
}

void TestPropertyModel::dateTimeReadsUtc()
{
    const qint32 task = newTask();
    QVERIFY(store(QStringLiteral("field_duedate_data"), task, QStringLiteral("2026-03-14 09:26:53")));
    const QVariant read = fieldProperty(DueDateId)->readFieldValueDateTime(m_session.get(), task);
    QCOMPARE(read.userType(), int(QMetaType::QDateTime));
    // QDateTime compares points in time, so a local time for the same moment would pass the next
    // check. The time spec therefore needs a check of its own.
    QCOMPARE(read.toDateTime().timeSpec(), Qt::UTC);
    QCOMPARE(read.toDateTime(), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));
}

// Lists, maps and JSON containers are stored as compact text, with object keys in sorted order:
// vat and name go in, name comes out first.
void TestPropertyModel::jsonWrites_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");

    const QVariant old = QStringLiteral("{\"old\":true}");
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a b"), QVariantMap{{QStringLiteral("k"), 2.5}}})
                          << true << QVariant(QStringLiteral("[1,\"a b\",{\"k\":2.5}]"));
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")}) << true
                                 << QVariant(QStringLiteral("[\"x\",\"y\"]"));
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("vat"), 19}, {QStringLiteral("name"), QStringLiteral("MwSt")}})
                         << true << QVariant(QStringLiteral("{\"name\":\"MwSt\",\"vat\":19}"));
    QTest::newRow("empty list") << QVariant(QVariantList()) << true << QVariant(QStringLiteral("[]"));
    QTest::newRow("json object") << QVariant(QJsonObject{{QStringLiteral("a"), 1}}) << true
                                 << QVariant(QStringLiteral("{\"a\":1}"));
    // A default-constructed QJsonValue is JSON null and is kept as an element of the array, even
    // though a null value on its own is not a container.
    QTest::newRow("json array") << QVariant(QJsonArray{true, QJsonValue()}) << true
                                << QVariant(QStringLiteral("[true,null]"));
    QTest::newRow("json value object") << QVariant(QJsonValue(QJsonObject{{QStringLiteral("b"), 2}})) << true
                                       << QVariant(QStringLiteral("{\"b\":2}"));
    QTest::newRow("number") << QVariant(5) << false << old;
    // Text is refused even when it would parse as JSON; callers have to pass the container itself,
    // not its serialized form.
    QTest::newRow("text") << QVariant(QStringLiteral("[1]")) << false << old;
    QTest::newRow("invalid") << QVariant() << false << old;
}

void TestPropertyModel::jsonWrites()
{
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);

    const qint32 task = newTask();
    // Seeded by direct SQL, so the old content does not depend on the write() under test.
    QVERIFY(store(QStringLiteral("field_taxes_data"), task, QStringLiteral("{\"old\":true}")));
    QCOMPARE(fieldProperty(TaxesId)->write(m_session.get(), task, value), ok);
    QCOMPARE(stored(QStringLiteral("field_taxes_data"), task), expected);
}

void TestPropertyModel::jsonReads_data()
{
    QTest::addColumn<QVariant>("storedText");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("array") << QVariant(QStringLiteral("[1,\"a\"]")) << QVariant(QVariantList{1, QStringLiteral("a")});
    QTest::newRow("object") << QVariant(QStringLiteral("{\"a\":[true]}"))
                            << QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{true}}});
    // The invalid QVariant tells jsonReads() to store nothing. A missing row and unparsable text
    // both read as an empty map, so a caller cannot tell them apart.
    QTest::newRow("no row") << QVariant() << QVariant(QVariantMap());
    QTest::newRow("not json") << QVariant(QStringLiteral("19%")) << QVariant(QVariantMap());
}

void TestPropertyModel::jsonReads()
{
    QFETCH(QVariant, storedText);
    QFETCH(QVariant, expected);

    const qint32 task = newTask();
    if (storedText.isValid())
        QVERIFY(store(QStringLiteral("field_taxes_data"), task, storedText));
    const QVariant read = fieldProperty(TaxesId)->read(m_session.get(), task);
    // Pins list against map first. The comparison after it converts between number types, so the
    // nested 1 does not have to come back as an int.
    QCOMPARE(read.userType(), expected.userType());
    QCOMPARE(read, expected);
}

// Any value is accepted and reduced to 0 or 1. Text counts as false when it is empty, "0" or
// "false" in any letter case; other text, "yes" and "2" included, is true. An invalid value stores
// 0 rather than removing the row.
void TestPropertyModel::booleanWrites_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("5") << QVariant(5) << 1;
    QTest::newRow("true") << QVariant(true) << 1;
    QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << 1;
    QTest::newRow("text 2") << QVariant(QStringLiteral("2")) << 1;
    QTest::newRow("0") << QVariant(0) << 0;
    QTest::newRow("false") << QVariant(false) << 0;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << 0;
    QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << 0;
    QTest::newRow("text FaLsE") << QVariant(QStringLiteral("FaLsE")) << 0;
    QTest::newRow("invalid") << QVariant() << 0;
}

void TestPropertyModel::booleanWrites()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);

    const qint32 task = newTask();
    Property* fullDay = PropertyDb::instance()->propertyFromId(FullDayId);
    QVERIFY(fullDay->write(m_session.get(), task, value));
    QCOMPARE(stored(QStringLiteral("field_fullday_data"), task).toLongLong(), qint64(expected));
    // The text form catches what the number check alone would miss: the column must hold exactly 1
    // or 0, not some other spelling of the same number.
    QCOMPARE(stored(QStringLiteral("field_fullday_data"), task).toString(), QString::number(expected));
    const QVariant read = fullDay->read(m_session.get(), task);
    QCOMPARE(read.userType(), int(QMetaType::Bool));
    QCOMPARE(read.toBool(), expected == 1);
}

// Reading is more lenient than writing: a stored 2, which write() would have turned into 1, still
// reads as true. A task with no row reads as false instead of an invalid value.
void TestPropertyModel::booleanReads()
{
    const qint32 two = newTask();
    const qint32 none = newTask();
    QVERIFY(store(QStringLiteral("field_fullday_data"), two, 2));
    Property* fullDay = PropertyDb::instance()->propertyFromId(FullDayId);
    QCOMPARE(fullDay->read(m_session.get(), two), QVariant(true));
    QCOMPARE(fullDay->read(m_session.get(), none), QVariant(false));
}

// A session without a database and a null session must both make write() return false instead of
// crashing. The task itself is created through m_db, so the last check can look in the real table
// for a stray row.
void TestPropertyModel::sessionWithoutDatabase()
{
    Session bare(static_cast<Database*>(nullptr), nullptr);
    const qint32 task = newTask();
    Property* name = PropertyDb::instance()->propertyFromId(NameId);
    QVERIFY(!name->write(&bare, task, QStringLiteral("x")));
    QVERIFY(!name->write(nullptr, task, QStringLiteral("x")));
    QVERIFY(!name->read(&bare, task).isValid());
    QCOMPARE(rowCount(QStringLiteral("field_name_data"), task), 0);
}

void TestPropertyModel::emptyFunctions()
{
    // The write function returns true only for entity 3, so a true result shows that the id
    // arrived and that the function's answer was passed back. The empty read function must give an
    // invalid value.
    Property writeOnly(50, QStringLiteral("secret"), Property::ReadFunction(),
                       [](Session*, qint32 entityId, const QVariant&) { return entityId == 3; });
    QVERIFY(!writeOnly.isReadable());
    QVERIFY(!writeOnly.read(m_session.get(), 3).isValid());
    QVERIFY(writeOnly.write(m_session.get(), 3, 1));

    Property readOnly(51, QStringLiteral("kind"), [](Session*, qint32 entityId) { return QVariant(entityId * 2); },
                      Property::WriteFunction());
    QVERIFY(!readOnly.isWritable());
    // The read function doubles the id, so 21 gives 42, a value that can only come from the
    // function having been called with the right id.
    QCOMPARE(readOnly.read(m_session.get(), 21), QVariant(42));
    QVERIFY(!readOnly.write(m_session.get(), 21, 1));
}

void TestPropertyModel::referenceResolvesWhenMade()
{
    // init() has already registered the properties, so they are removed to make the first
    // reference while its id is unknown.
    PropertyDb::instance()->setProperties({});
    PropertyRef early(NameId, PropertyRef::Readable | PropertyRef::RemoteWritable);
    PropertyDb::instance()->setProperties(testProperties());
    PropertyRef late(NameId, PropertyRef::Readable);

    // A reference looks up its property once, in its constructor. The early one stays null
    // although the id is registered by now; its flags are kept all the same.
    QCOMPARE(early.property(), nullptr);
    QCOMPARE(late.property(), PropertyDb::instance()->propertyFromId(NameId));
    QCOMPARE(late.property()->name(), QStringLiteral("name"));
    QVERIFY(!late.isRemoteWritable());
    QVERIFY(early.isRemoteWritable());
    QCOMPARE(early.flags(), 3);
}

// References whose property is unknown are dropped, whether they come through the constructor or
// addPropertyRef(). Of the five given here, 35 and 36 go, and the other three keep their order, so
// positions in the list can differ from those passed in.
void TestPropertyModel::bundleDropsUnknownReferences()
{
    PropertyBundle bundle(1, QStringLiteral("task"), TaskType,
                          {new PropertyRef(NameId, 3), new PropertyRef(35, 3), new PropertyRef(DueDateId, 1)});
    bundle.addPropertyRef(new PropertyRef(36, 1));
    bundle.addPropertyRef(new PropertyRef(FullDayId, 1));

    QCOMPARE(bundle.propertyRefs().size(), 3);
    QCOMPARE(bundle.propertyRefs().at(0)->property()->id(), qint32(NameId));
    QCOMPARE(bundle.propertyRefs().at(1)->property()->id(), qint32(DueDateId));
    QCOMPARE(bundle.propertyRefs().at(2)->property()->id(), qint32(FullDayId));
    QCOMPARE(bundle.propertyRefById(35), nullptr);
    QCOMPARE(bundle.propertyRefById(FullDayId), bundle.propertyRefs().at(2));
    QCOMPARE(bundle.entityType()->name, QStringLiteral("task"));
}

// Both references stay in the list, but the index by id holds one entry per property and the later
// one replaces the earlier.
void TestPropertyModel::bundleIndexGivesLaterDuplicate()
{
    auto* first = new PropertyRef(NameId, 1);
    auto* second = new PropertyRef(NameId, 3);
    PropertyBundle bundle(1, QStringLiteral("task"), TaskType, {first, second});
    QCOMPARE(bundle.propertyRefs().size(), 2);
    QCOMPARE(bundle.propertyRefById(NameId), second);
}

void TestPropertyModel::bundleLookups()
{
    auto* task = new PropertyBundle(1, QStringLiteral("task"), TaskType, {new PropertyRef(NameId, 3)});
    // No entity type has the id 999, so this bundle's entity type is null.
    auto* ghost = new PropertyBundle(2, QStringLiteral("ghost"), 999, {new PropertyRef(NameId, 3)});
    auto* later = new PropertyBundle(3, QStringLiteral("task again"), TaskType, {});
    QCOMPARE(ghost->entityType(), nullptr);
    PropertyDb::instance()->setBundles({task, ghost, later});

    // The list keeps all three bundles, but the one without an entity type gets no index entry, so
    // it cannot be found by id or by type.
    QCOMPARE(PropertyDb::instance()->bundles().size(), 3);
    QCOMPARE(PropertyDb::instance()->bundleFromId(1), task);
    QCOMPARE(PropertyDb::instance()->bundleFromId(2), nullptr);
    QCOMPARE(PropertyDb::instance()->bundleFromId(3), later);
    // Two bundles share TaskType and the later one wins here, while the earlier can still be
    // reached through its own id.
    QCOMPARE(PropertyDb::instance()->bundleFromEntityType(TaskType), later);
    QCOMPARE(PropertyDb::instance()->bundleFromEntityType(999), nullptr);
    QCOMPARE(PropertyDb::instance()->bundleFromEntityType(GroupType), nullptr);
}

void TestPropertyModel::replacingLeavesNoStaleBundle()
{
    PropertyDb* registry = PropertyDb::instance();
    registry->setBundles({new PropertyBundle(1, QStringLiteral("task"), TaskType, {new PropertyRef(NameId, 3)})});
    QVERIFY(registry->bundleFromId(1));

    // The server's order when an application replaces another: bundles first, then properties.
    registry->setBundles({});
    registry->setProperties({});
    QCOMPARE(registry->bundleFromId(1), nullptr);
    QCOMPARE(registry->bundleFromEntityType(TaskType), nullptr);
    QCOMPARE(registry->propertyFromId(NameId), nullptr);
    QCOMPARE(registry->propertyFromName(QStringLiteral("name")), nullptr);

    // Filling runs the other way round from emptying: the new references are resolved as they are
    // constructed, so the properties have to be registered before the bundle is built.
    registry->setProperties(testProperties());
    registry->setBundles({new PropertyBundle(8, QStringLiteral("project"), 8, {new PropertyRef(NameId, 1)})});
    QCOMPARE(registry->bundleFromId(1), nullptr);
    QCOMPARE(registry->bundleFromEntityType(TaskType), nullptr);
    QCOMPARE(registry->bundleFromEntityType(8)->name(), QStringLiteral("project"));
    // The new reference must point to the property registered just now, not to the deleted one
    // that had the same id.
    QCOMPARE(registry->bundleFromId(8)->propertyRefById(NameId)->property(), registry->propertyFromName(QStringLiteral("name")));
}

// The ids and names overlap so that second replaces first under id 60 and third replaces it under
// "shared". No lookup finds first any more, yet it is still in the list.
void TestPropertyModel::registryOwnsProperties()
{
    CountedProperty::deleted = 0;
    PropertyDb* registry = PropertyDb::instance();
    auto* first = new CountedProperty(60, QStringLiteral("shared"));
    auto* second = new CountedProperty(60, QStringLiteral("other"));
    auto* third = new CountedProperty(61, QStringLiteral("shared"));
    registry->setProperties({first, second, third});
    QCOMPARE(registry->properties().size(), 3);
    QCOMPARE(registry->propertyFromId(60), second);
    QCOMPARE(registry->propertyFromName(QStringLiteral("shared")), third);
    QCOMPARE(registry->propertyFromName(QStringLiteral("other")), second);

    registry->setProperties(testProperties());
    // All three are deleted, including the one no lookup could reach, so deletion has to go by the
    // list and not by an index.
    QCOMPARE(CountedProperty::deleted, 3);
    QCOMPARE(registry->propertyFromId(60), nullptr);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPropertyModel)
#include "tst_propertymodel.moc"
