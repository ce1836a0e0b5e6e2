/*
 * Tests how declared types are owned and looked up, first on the TypeRegistry template with a
 * small counting type, then on the process-wide registries of statuses, priorities, actions and
 * classes. init() refills those registries before every run, so a test may replace their contents
 * without affecting the next. A lookup that finds nothing gives a null pointer, a null string or
 * the id 0, depending on what was asked for. The last tests leave the registries aside and check
 * status weights and the display id flag on objects of their own.
 */
#include "application/orvoapplication.h"
#include "schema/actiontypedb.h"
#include "schema/classtypedb.h"
#include "schema/entitytype.h"
#include "schema/prioritydb.h"
#include "schema/statusdb.h"
#include "schema/typeregistry.h"

#include <QTest>

using namespace AppServer;

namespace {

// A declared type that counts its deletions, to watch the registry's ownership.
struct CountedType
{
    // The registry template finds its types by the members id and name, so a stand-alone type
    // needs just these two to be registered.
    CountedType(qint32 id, const QString& name)
        : id(id), name(name)
    {
    }
    // Counting in the destructor exposes both mistakes in ownership: a type that is never deleted
    // leaves the count too low, and one deleted twice raises it too far.
    ~CountedType() { ++deleted; }

    qint32 id;
    QString name;
    // Static, so that the count can still be read after the objects are gone. init() sets it back
    // to 0 for each run.
    static int deleted;
};

int CountedType::deleted = 0;

// Fills the four process-wide registries the way the server does at start-up.
void fillRegistries()
{
    // The application object and the lists end with this function, but the types must live on,
    // because the registries keep handing out pointers to them.
    OrvoApplication app;
    QList<StatusType*> statuses;
    QList<PriorityType*> priorities;
    QList<ActionType*> actions;
    QList<ClassType*> classes;
    app.createStatusTypes(statuses);
    app.createPriorityTypes(priorities);
    app.createActionTypes(actions);
    app.createClassTypes(classes);
    StatusDb::instance()->setStatusTypes(statuses);
    PriorityDb::instance()->setPriorityTypes(priorities);
    ActionTypeDb::instance()->setActionTypes(actions);
    ClassTypeDb::instance()->setClassTypes(classes);
}

} // namespace

// Tests with a "_data" partner run once per row, and init() comes before each of those runs too.
class TestTypeRegistries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void settingAgainDeletesThePreviousTypes();
    void destructionDeletesTheTypes();
    void sharedKeysFindTheLaterType_data();
    void sharedKeysFindTheLaterType();
    void emptyRegistryFindsNothing();

    void instanceIsOneObject();
    void declaredTypesByIdAndName_data();
    void declaredTypesByIdAndName();
    void unknownKeys();
    void listsKeepTheDeclaredOrder();
    void statusDbFindsTheLaterOfTwoEqualNames();
    void statusValidityByEntityType_data();
    void statusValidityByEntityType();

    void statusWeightMapping();
    void entityTypeDisplayFlag_data();
    void entityTypeDisplayFlag();
};

// Resets the count that earlier tests left behind, then restores the declared types in case the
// previous test replaced them.
void TestTypeRegistries::init()
{
    CountedType::deleted = 0;
    fillRegistries();
}

void TestTypeRegistries::settingAgainDeletesThePreviousTypes()
{
    TypeRegistry<CountedType> registry;
    auto* a = new CountedType(1, QStringLiteral("a"));
    auto* b = new CountedType(2, QStringLiteral("b"));
    // The registry takes ownership here, so the test never deletes a or b itself.
    registry.setTypes({a, b});
    QCOMPARE(CountedType::deleted, 0);

    auto* c = new CountedType(3, QStringLiteral("c"));
    registry.setTypes({c});
    // Setting the new list must delete a and b but not c. From here on the pointers a and b are
    // dangling and may not be used.
    QCOMPARE(CountedType::deleted, 2);
    QCOMPARE(registry.types(), QList<CountedType*>{c});
    // The old keys are gone with their objects.
    QCOMPARE(registry.fromId(1), nullptr);
    QCOMPARE(registry.fromName(QStringLiteral("b")), nullptr);
    QCOMPARE(registry.fromId(3), c);
    QCOMPARE(registry.fromName(QStringLiteral("c")), c);
}

// The inner scope destroys the registry without a second setTypes(), so the count of 2 comes from
// its destructor alone.
void TestTypeRegistries::destructionDeletesTheTypes()
{
    {
        TypeRegistry<CountedType> registry;
        registry.setTypes({new CountedType(1, QStringLiteral("a")), new CountedType(2, QStringLiteral("b"))});
    }
    QCOMPARE(CountedType::deleted, 2);
}

// The first type is always id 1 named "first". Each row gives a second type that shares its id,
// its name or both, and the later one must win the shared key.
void TestTypeRegistries::sharedKeysFindTheLaterType_data()
{
    QTest::addColumn<int>("secondId");
    QTest::addColumn<QString>("secondName");
    QTest::newRow("same id") << 1 << "second";
    QTest::newRow("same name") << 2 << "first";
    QTest::newRow("same id and name") << 1 << "first";
}

void TestTypeRegistries::sharedKeysFindTheLaterType()
{
    QFETCH(int, secondId);
    QFETCH(QString, secondName);
    {
        TypeRegistry<CountedType> registry;
        auto* first = new CountedType(1, QStringLiteral("first"));
        auto* second = new CountedType(secondId, secondName);
        registry.setTypes({first, second});
        // Losing a key doesn't remove the first type from the list, which keeps both in the order
        // they were given.
        QCOMPARE(registry.types(), (QList<CountedType*>{first, second}));
        QCOMPARE(registry.fromId(secondId), second);
        QCOMPARE(registry.fromName(secondName), second);
        // The derived lookups must follow the same winner. In the "same name" row, "first" has to
        // give id 2 and not 1.
        QCOMPARE(registry.idFromName(secondName), secondId);
        QCOMPARE(registry.nameFromId(secondId), secondName);
    }
    // Both stay owned, so both are deleted, each once.
    QCOMPARE(CountedType::deleted, 2);
}

// The registry is const, which also proves that lookups don't need to modify it. As 0 is the
// answer for an unknown name, it can't serve as a real type's id.
void TestTypeRegistries::emptyRegistryFindsNothing()
{
    const TypeRegistry<CountedType> registry;
    QVERIFY(registry.types().isEmpty());
    QCOMPARE(registry.fromId(0), nullptr);
    QCOMPARE(registry.fromName(QString()), nullptr);
    QVERIFY(registry.nameFromId(1).isNull());
    QCOMPARE(registry.idFromName(QStringLiteral("a")), 0);
}

// Compares addresses: types set through one call of instance() have to be visible through the
// next, which fillRegistries() relies on.
void TestTypeRegistries::instanceIsOneObject()
{
    QVERIFY(StatusDb::instance());
    QCOMPARE(StatusDb::instance(), StatusDb::instance());
    QCOMPARE(PriorityDb::instance(), PriorityDb::instance());
    QCOMPARE(ActionTypeDb::instance(), ActionTypeDb::instance());
    QCOMPARE(ClassTypeDb::instance(), ClassTypeDb::instance());
}

// The first column selects the registry by name, so that one test function can serve all four. The
// rows are samples that include the first and last status, not the full lists.
void TestTypeRegistries::declaredTypesByIdAndName_data()
{
    QTest::addColumn<QString>("registry");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("status active") << "status" << 1 << "active";
    QTest::newRow("status open") << "status" << 3 << "open";
    QTest::newRow("status planned") << "status" << 5 << "planned";
    QTest::newRow("status commissioned") << "status" << 15 << "commissioned";
    QTest::newRow("priority low") << "priority" << 1 << "low";
    QTest::newRow("priority critical") << "priority" << 4 << "critical";
    QTest::newRow("action display") << "action" << 1 << "display";
    QTest::newRow("action email") << "action" << 2 << "email";
    QTest::newRow("class confidential") << "class" << 1 << "confidential";
    QTest::newRow("class allProjects") << "class" << 4 << "allProjects";
    QTest::newRow("class currentUser") << "class" << 5 << "currentUser";
}

// Checks each sample in both directions, through the returned object and through the shortcuts
// that return just the name or id.
void TestTypeRegistries::declaredTypesByIdAndName()
{
    QFETCH(QString, registry);
    QFETCH(int, id);
    QFETCH(QString, name);
    if (registry == QLatin1String("status")) {
        const StatusDb* db = StatusDb::instance();
        QCOMPARE(db->statusFromId(id)->name, name);
        QCOMPARE(db->statusFromName(name)->id, id);
        QCOMPARE(db->statusNameFromId(id), name);
        QCOMPARE(db->statusIdFromName(name), id);
    } else if (registry == QLatin1String("priority")) {
        const PriorityDb* db = PriorityDb::instance();
        QCOMPARE(db->priorityFromId(id)->name, name);
        QCOMPARE(db->priorityFromName(name)->id, id);
        // For the sampled priorities the weight equals the id: low has 1 and critical has 4.
        QCOMPARE(db->priorityFromName(name)->weight, id);
        QCOMPARE(db->priorityNameFromId(id), name);
        QCOMPARE(db->priorityIdFromName(name), id);
    } else if (registry == QLatin1String("action")) {
        const ActionTypeDb* db = ActionTypeDb::instance();
        QCOMPARE(db->actionFromId(id)->name, name);
        QCOMPARE(db->actionFromName(name)->id, id);
        QCOMPARE(db->actionNameFromId(id), name);
        QCOMPARE(db->actionIdFromName(name), id);
    } else {
        const ClassTypeDb* db = ClassTypeDb::instance();
        QCOMPARE(db->classFromId(id)->name, name);
        QCOMPARE(db->classFromName(name)->id, id);
        QCOMPARE(db->classNameFromId(id), name);
        QCOMPARE(db->classIdFromName(name), id);
    }
}

void TestTypeRegistries::unknownKeys()
{
    const StatusDb* statuses = StatusDb::instance();
    // Names compare exactly.
    QCOMPARE(statuses->statusIdFromName(QStringLiteral("Open")), 0);
    // A trailing space is enough to miss, so names aren't trimmed before the comparison.
    QCOMPARE(statuses->statusFromName(QStringLiteral("open ")), nullptr);
    QCOMPARE(statuses->statusFromId(0), nullptr);
    QVERIFY(statuses->statusNameFromId(99).isNull());
    QCOMPARE(statuses->statusIdFromName(QString()), 0);

    // One past the highest declared id, as the four priorities end with critical at 4. The ids 3
    // for actions and 6 for classes below probe the same edge.
    QCOMPARE(PriorityDb::instance()->priorityFromId(5), nullptr);
    QVERIFY(PriorityDb::instance()->priorityNameFromId(0).isNull());
    QCOMPARE(PriorityDb::instance()->priorityIdFromName(QStringLiteral("Low")), 0);
    QCOMPARE(ActionTypeDb::instance()->actionFromName(QStringLiteral("mail")), nullptr);
    QVERIFY(ActionTypeDb::instance()->actionNameFromId(3).isNull());
    QCOMPARE(ClassTypeDb::instance()->classIdFromName(QStringLiteral("allprojects")), 0);
    QCOMPARE(ClassTypeDb::instance()->classFromId(6), nullptr);
}

// The sizes guard against a type being dropped or added unnoticed, and the first, last and middle
// names show that the order isn't changed by sorting.
void TestTypeRegistries::listsKeepTheDeclaredOrder()
{
    QCOMPARE(StatusDb::instance()->statusTypes().size(), 15);
    QCOMPARE(StatusDb::instance()->statusTypes().first()->name, QStringLiteral("active"));
    QCOMPARE(StatusDb::instance()->statusTypes().last()->name, QStringLiteral("commissioned"));
    QCOMPARE(PriorityDb::instance()->priorityTypes().size(), 4);
    QCOMPARE(ActionTypeDb::instance()->actionTypes().size(), 2);
    QCOMPARE(ClassTypeDb::instance()->classTypes().size(), 5);
    QCOMPARE(ClassTypeDb::instance()->classTypes().at(2)->name, QStringLiteral("public"));
}

// Repeats the shared name case on the real status registry. The earlier status loses the name
// "open" but can still be found by its own id 20.
void TestTypeRegistries::statusDbFindsTheLaterOfTwoEqualNames()
{
    auto* first = new StatusType(20, QStringLiteral("open"));
    auto* second = new StatusType(21, QStringLiteral("open"));
    // Replaces the contents of the process-wide registry. The next test sees the declared statuses
    // again because init() refills it.
    StatusDb::instance()->setStatusTypes({first, second});
    QCOMPARE(StatusDb::instance()->statusFromName(QStringLiteral("open")), second);
    QCOMPARE(StatusDb::instance()->statusIdFromName(QStringLiteral("open")), 21);
    QCOMPARE(StatusDb::instance()->statusFromId(20), first);
    QCOMPARE(StatusDb::instance()->statusTypes().size(), 2);
    // The declared set is gone with the replacement.
    QCOMPARE(StatusDb::instance()->statusFromId(3), nullptr);
}

// A weight of 0 means that the status has no place for that entity type. The same status can weigh
// differently by type: closed has 6 for type 7, 4 for type 8 and 0 for type 14.
void TestTypeRegistries::statusValidityByEntityType_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("entityType");
    QTest::addColumn<int>("weight");
    QTest::newRow("closed task") << "closed" << 7 << 6;
    QTest::newRow("closed project") << "closed" << 8 << 4;
    QTest::newRow("closed board column") << "closed" << 23 << 6;
    QTest::newRow("closed invoice") << "closed" << 14 << 0;
    QTest::newRow("closed offer") << "closed" << 15 << 0;
    QTest::newRow("planned task") << "planned" << 7 << 0;
    QTest::newRow("active user") << "active" << 1 << 1;
    QTest::newRow("active invoice") << "active" << 14 << 4;
    QTest::newRow("inactive invoice") << "inactive" << 14 << 2;
    QTest::newRow("rejected offer") << "rejected" << 15 << 5;
    QTest::newRow("rejected invoice") << "rejected" << 14 << 0;
    QTest::newRow("paid invoice") << "paid" << 14 << 7;
    QTest::newRow("open note") << "open" << 13 << 0;
}

void TestTypeRegistries::statusValidityByEntityType()
{
    QFETCH(QString, status);
    QFETCH(int, entityType);
    QFETCH(int, weight);
    const StatusType* type = StatusDb::instance()->statusFromName(status);
    // Stops the test with a failure if the name is unknown, before the pointer is used.
    QVERIFY(type);
    QCOMPARE(type->weightByEntityType(entityType), weight);
}

// Starts with the single mapping of type 7 to 3. Adding 7 again replaces the 3 with 5, while
// adding 8 creates a new entry, so two mappings remain and not three. The status is a local
// object, outside any registry.
void TestTypeRegistries::statusWeightMapping()
{
    StatusType status(1, QStringLiteral("s"), {{7, 3}});
    QCOMPARE(status.weightByEntityType(7), 3);
    QCOMPARE(status.weightByEntityType(8), 0);
    status.addWeightMapping(7, 5);
    status.addWeightMapping(8, 2);
    QCOMPARE(status.weightByEntityType(7), 5);
    QCOMPARE(status.weightByEntityType(8), 2);
    QCOMPARE(status.weights.size(), 2);
}

// Only the exact value 1 turns the flag on. The rows for 2 and -1 would fail if any non-zero
// number were taken as true.
void TestTypeRegistries::entityTypeDisplayFlag_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("hasDisplayId");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("-1") << -1 << false;
}

void TestTypeRegistries::entityTypeDisplayFlag()
{
    QFETCH(int, flag);
    QFETCH(bool, hasDisplayId);
    QCOMPARE(EntityType(7, QStringLiteral("task"), 10, flag).hasDisplayId, hasDisplayId);
}

// Provides a main() without a GUI. Including the moc file afterwards is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTypeRegistries)
#include "tst_typeregistries.moc"
