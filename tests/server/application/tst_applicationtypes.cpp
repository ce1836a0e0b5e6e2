/*
 * Checks the schema objects that the application definitions append to lists through eight create
 * operations, both for the base definition alone and for OrvoApplication. A Created object runs
 * all eight operations once and owns the results, and the describe() overloads turn each object
 * into one line of text, so lists can be compared as strings, order included. The data-driven
 * tests pick a list by a kind string or an object by its index, with a _data method filling the
 * rows for the method of the same name. checkAppendsAfter() takes another path and runs a single
 * operation on a list that is already in use. The tests share no objects, so they can run in any
 * order.
 */
#include "application/orvoapplication.h"
#include "functions/servermodule.h"
#include "schema/accesstype.h"
#include "schema/actiontype.h"
#include "schema/classtype.h"
#include "schema/entitytype.h"
#include "schema/linktype.h"
#include "schema/prioritytype.h"
#include "schema/statustype.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace AppServer;

namespace {

// The base definition on its own, as a concrete class.
class BaseOnlyApplication : public BarebonesApplication
{
};

// Can be told apart from real modules because its name is not among the 25 that counts() expects.
// Q_OBJECT in a .cpp file needs the .moc include at the end, or the meta-object code is not linked
// in.
class SentinelModule : public ServerModule
{
    Q_OBJECT

public:
    void createFunctions() override {}
    QString name() const override { return QStringLiteral("Sentinel"); }
};

// One overload per listed type. A new overload must stand above the templates below: unqualified
// lookup sees only earlier declarations there, and argument-dependent lookup does not search this
// unnamed namespace.
QString describe(const ServerModule* m) { return m->name(); }
QString describe(const EntityType* t)
{
    // The bool is promoted to int and prints as 0 or 1, so the user type gives "1|user|2|0".
    return QStringLiteral("%1|%2|%3|%4").arg(t->id).arg(t->name).arg(t->writeAccessType).arg(t->hasDisplayId);
}
QString describe(const AccessType* t) { return QStringLiteral("%1|%2").arg(t->id).arg(t->name); }
QString describe(const LinkType* t)
{
    // A null and an empty dbOption look the same as text, so isNull() gets a column of its own.
    // Link type 0 gives "0|||1|0" and "child" gives "1|child|child|0|0".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(t->id).arg(t->name).arg(t->dbOption).arg(t->dbOption.isNull()).arg(t->direction);
}
QString describe(const StatusType* t)
{
    // Sorting by key makes the text independent of the order in which the container returns its
    // keys. Weights 4 for type 14 and 1 for type 1 always give "1:1,14:4".
    QList<qint32> keys = t->weights.keys();
    std::sort(keys.begin(), keys.end());
    QStringList weights;
    // qAsConst keeps the range loop from detaching the implicitly shared list.
    for (qint32 key : qAsConst(keys))
        weights << QStringLiteral("%1:%2").arg(key).arg(t->weights.value(key));
    // The two-argument arg() fills both markers in one step, so a percent sign and digit inside
    // the name cannot be taken for the marker of the weights.
    return QStringLiteral("%1|%2|%3").arg(t->id).arg(t->name, weights.join(QLatin1Char(',')));
}
QString describe(const PriorityType* t)
{
    return QStringLiteral("%1|%2|%3").arg(t->id).arg(t->name).arg(t->weight);
}
QString describe(const ActionType* t) { return QStringLiteral("%1|%2").arg(t->id).arg(t->name); }
QString describe(const ClassType* t) { return QStringLiteral("%1|%2").arg(t->id).arg(t->name); }

// Everything one application creates, in one go; owns and deletes it.
struct Created
{
    // Fills every list even when a test looks at one kind only. The application is used here and
    // not kept.
    explicit Created(Application& app)
    {
        app.createServerModules(modules);
        app.createEntityTypes(entities);
        app.createAccessTypes(access);
        app.createLinkTypes(links);
        app.createStatusTypes(statuses);
        app.createPriorityTypes(priorities);
        app.createActionTypes(actions);
        app.createClassTypes(classes);
    }
    // The lists hold plain owning pointers, so each object must come from new and stand in exactly
    // one list.
    ~Created()
    {
        qDeleteAll(modules);
        qDeleteAll(entities);
        qDeleteAll(access);
        qDeleteAll(links);
        qDeleteAll(statuses);
        qDeleteAll(priorities);
        qDeleteAll(actions);
        qDeleteAll(classes);
    }
    // A copy would hold the same pointers, and both destructors would delete them.
    Q_DISABLE_COPY(Created)

    template <typename T>
    static QStringList describeAll(const QList<T*>& list)
    {
        // Keeps the list order, so comparing two results also finds objects that changed places.
        QStringList out;
        for (const T* item : list)
            out << describe(item);
        return out;
    }
    // Addresses are kept as const void* so that one set type serves all eight kinds. They identify
    // objects only while the Created they come from is alive, since freed memory may be used
    // again.
    template <typename T>
    static QSet<const void*> addresses(const QList<T*>& list)
    {
        QSet<const void*> out;
        for (const T* item : list)
            out.insert(item);
        return out;
    }

    // The result holds texts, not pointers, so it outlives the object; the tests call this on a
    // temporary Created that is gone at the end of the statement. The strings must match the array
    // kinds and the rows of counts_data(). A kind that is not known here ends the run through
    // qFatal(), which does not return.
    QStringList describeKind(const QString& kind) const
    {
        if (kind == QLatin1String("modules")) return describeAll(modules);
        if (kind == QLatin1String("entities")) return describeAll(entities);
        if (kind == QLatin1String("access")) return describeAll(access);
        if (kind == QLatin1String("links")) return describeAll(links);
        if (kind == QLatin1String("statuses")) return describeAll(statuses);
        if (kind == QLatin1String("priorities")) return describeAll(priorities);
        if (kind == QLatin1String("actions")) return describeAll(actions);
        if (kind == QLatin1String("classes")) return describeAll(classes);
        qFatal("unknown kind");
    }
    // Takes the same kind strings as describeKind(), so a new list needs a branch in both.
    QSet<const void*> addressesOfKind(const QString& kind) const
    {
        if (kind == QLatin1String("modules")) return addresses(modules);
        if (kind == QLatin1String("entities")) return addresses(entities);
        if (kind == QLatin1String("access")) return addresses(access);
        if (kind == QLatin1String("links")) return addresses(links);
        if (kind == QLatin1String("statuses")) return addresses(statuses);
        if (kind == QLatin1String("priorities")) return addresses(priorities);
        if (kind == QLatin1String("actions")) return addresses(actions);
        if (kind == QLatin1String("classes")) return addresses(classes);
        qFatal("unknown kind");
    }

    QList<ServerModule*> modules;
    QList<EntityType*> entities;
    QList<AccessType*> access;
    QList<LinkType*> links;
    QList<StatusType*> statuses;
    QList<PriorityType*> priorities;
    QList<ActionType*> actions;
    QList<ClassType*> classes;
};

// Runs one create operation on a list that already holds a sentinel.
template <typename T>
void checkAppendsAfter(void (Application::*create)(QList<T*>&), T* sentinel, int added)
{
    // Takes over the sentinel, which must come from new because it is deleted with the rest of the
    // list. A failed QCOMPARE leaves only this helper: the failure is recorded and the caller goes
    // on to its next operation.
    OrvoApplication app;
    QList<T*> list{sentinel};
    // Taken before the call, so an operation that edits an object already in the list is noticed.
    // The status sentinel must read "99|x|1:9" both times.
    const QString before = describe(sentinel);
    (app.*create)(list);
    QCOMPARE(list.size(), 1 + added);
    // Compares pointers: the same object has to stay in front, not an equal copy.
    QCOMPARE(list.first(), sentinel);
    QCOMPARE(describe(sentinel), before);
    qDeleteAll(list);
}

} // namespace

class TestApplicationTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void definitionIsAParentlessQObject();
    void counts_data();
    void counts();
    void orvoListsStartWithTheBaseObjects_data();
    void orvoListsStartWithTheBaseObjects();
    void callingTwiceGivesEqualIndependentSets_data();
    void callingTwiceGivesEqualIndependentSets();
    void operationsOnlyAppend();
    void entityTypes_data();
    void entityTypes();
    void accessTypes_data();
    void accessTypes();
    void linkTypes_data();
    void linkTypes();
    void statusWeights_data();
    void statusWeights();
    void baseStatusesCarryUserWeightsOnly();
    void prioritiesActionsAndClasses_data();
    void prioritiesActionsAndClasses();
};

void TestApplicationTypes::definitionIsAParentlessQObject()
{
    // inherits() walks the meta-objects by class name, so a class in the chain is found by its own
    // name only if it is declared with Q_OBJECT.
    OrvoApplication app;
    QCOMPARE(app.parent(), nullptr);
    QVERIFY(app.inherits("AppServer::BarebonesApplication"));
    QVERIFY(app.inherits("AppServer::Application"));
    // The name has no namespace, unlike the two bases in AppServer. Without its own Q_OBJECT the
    // class would report the name of its nearest base that has one.
    QCOMPARE(QString::fromLatin1(app.metaObject()->className()), QStringLiteral("OrvoApplication"));
}

namespace {
// Feeds the rows of two tests. A kind left out here is still counted by counts() but no longer
// checked for base order or for independent sets.
const char* const kinds[] = {"modules", "entities", "access", "links",
                             "statuses", "priorities", "actions", "classes"};
}

// The second number is the whole list of OrvoApplication, base objects included: 25 modules are 11
// from the base and 14 of its own. operationsOnlyAppend() repeats the second numbers, so a new
// object changes both places.
void TestApplicationTypes::counts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("baseCount");
    QTest::addColumn<int>("orvoCount");
    // The modules built so far.
    QTest::newRow("modules") << "modules" << 11 << 25;
    // A new entity type also needs a row at its list position in entityTypes_data().
    QTest::newRow("entities") << "entities" << 7 << 24;
    QTest::newRow("access") << "access" << 8 << 11;
    QTest::newRow("links") << "links" << 11 << 37;
    QTest::newRow("statuses") << "statuses" << 2 << 15;
    QTest::newRow("priorities") << "priorities" << 0 << 4;
    QTest::newRow("actions") << "actions" << 0 << 2;
    QTest::newRow("classes") << "classes" << 0 << 5;
}

void TestApplicationTypes::counts()
{
    QFETCH(QString, kind);
    QFETCH(int, baseCount);
    QFETCH(int, orvoCount);
    BaseOnlyApplication base;
    OrvoApplication orvo;
    // Each Created lives for one statement, and its objects are deleted before the next set is
    // made.
    QCOMPARE(Created(base).describeKind(kind).size(), baseCount);
    QCOMPARE(Created(orvo).describeKind(kind).size(), orvoCount);
    // The base modules in their fixed order, then the application's built so far.
    if (kind == QLatin1String("modules"))
        QCOMPARE(Created(orvo).describeKind(kind),
                 QStringList({"pushEvents", "UserServer", "FileServer", "TagServer", "GenericServer", "SettingsServer",
                              "GroupServer", "AccessRightsServer", "TemplatingServer", "LinkServer", "SnapshotServer",
                              "TaskServer",
                              "ProjectServer", "MailServer", "TimeEffortServer", "ActionServer", "ControllingServer",
                              "WbsServer", "NoteServer", "InvoiceServer", "BusinessServer", "CustomerServer",
                              "CalendarServer", "PublishServer", "BoardServer"}));
}

void TestApplicationTypes::orvoListsStartWithTheBaseObjects_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : kinds)
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestApplicationTypes::orvoListsStartWithTheBaseObjects()
{
    QFETCH(QString, kind);
    BaseOnlyApplication base;
    OrvoApplication orvo;
    // Both sides are texts in list order, so a base object that was moved, changed or dropped
    // fails the comparison.
    QStringList baseItems = Created(base).describeKind(kind);
    // mid() cuts the longer list to the length of the base list. For priorities, actions and
    // classes the base list is empty, so two empty lists are compared.
    QStringList orvoItems = Created(orvo).describeKind(kind).mid(0, baseItems.size());
    if (kind == QLatin1String("statuses")) {
        // The one permitted change to base objects: invoice weights on "active" and "inactive".
        QCOMPARE(baseItems, (QStringList{QStringLiteral("1|active|1:1"), QStringLiteral("2|inactive|1:2")}));
        QCOMPARE(orvoItems, (QStringList{QStringLiteral("1|active|1:1,14:4"),
                                         QStringLiteral("2|inactive|1:2,14:2")}));
        // The general comparison below would fail for statuses, because the added weights are part
        // of their texts.
        return;
    }
    QCOMPARE(orvoItems, baseItems);
}

void TestApplicationTypes::callingTwiceGivesEqualIndependentSets_data()
{
    // Needs the same single column, with one row per kind.
    orvoListsStartWithTheBaseObjects_data();
}

void TestApplicationTypes::callingTwiceGivesEqualIndependentSets()
{
    QFETCH(QString, kind);
    OrvoApplication app;
    // Both sets come from one application object, so an operation that kept its objects and handed
    // them out again would show up. Both stay alive to the end, which makes distinct addresses
    // proof of distinct objects.
    const Created first(app);
    const Created second(app);
    QCOMPARE(second.describeKind(kind), first.describeKind(kind));
    QVERIFY(!first.addressesOfKind(kind).intersects(second.addressesOfKind(kind)));
    // A second call must not add the invoice weights twice or to the first call's objects.
    if (kind == QLatin1String("statuses"))
        QCOMPARE(first.statuses.first()->weights.size(), 2);
}

// The id 99 belongs to no object in the tables of this file. The module sentinel is cast to
// ServerModule* because T is deduced from both arguments and would otherwise come out as two
// different types.
void TestApplicationTypes::operationsOnlyAppend()
{
    // Whatever the list already holds stays first and unchanged (a status with a foreign id
    // gets no invoice weight).
    checkAppendsAfter(&Application::createServerModules, static_cast<ServerModule*>(new SentinelModule), 25);
    checkAppendsAfter(&Application::createEntityTypes, new EntityType(99, QStringLiteral("x"), 1, 1), 24);
    checkAppendsAfter(&Application::createAccessTypes, new AccessType(99, QStringLiteral("x")), 11);
    checkAppendsAfter(&Application::createLinkTypes,
                      new LinkType(99, QStringLiteral("x"), QStringLiteral("y"), LinkType::Reverse), 37);
    // The only weight is 9 for entity type 1. An operation that gave every status in the list an
    // invoice weight would add a key 14 to it.
    checkAppendsAfter(&Application::createStatusTypes, new StatusType(99, QStringLiteral("x"), {{1, 9}}), 15);
    checkAppendsAfter(&Application::createPriorityTypes, new PriorityType(99, QStringLiteral("x"), 9), 4);
    checkAppendsAfter(&Application::createActionTypes, new ActionType(99, QStringLiteral("x")), 2);
    checkAppendsAfter(&Application::createClassTypes, new ClassType(99, QStringLiteral("x")), 5);
}

// The position of a row is the expected list index: "file" has id 2 but index 5. The write column
// holds ids from accessTypes_data(), such as 10, "write_task", for tasks. The first seven rows, up
// to "snapshot", are the base part.
void TestApplicationTypes::entityTypes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("writeAccessType");
    QTest::addColumn<bool>("hasDisplayId");
    // In list order, which is not id order.
    const struct { int id; const char* name; int write; bool display; } rows[] = {
        {0, "any", 0, false},        {1, "user", 2, false},       {3, "tag", 5, false},
        {4, "group", 3, false},      {5, "template", 4, false},   {2, "file", 0, false},
        {6, "snapshot", 0, false},   {7, "task", 10, true},       {8, "project", 9, true},
        {9, "timeEffort", 0, false}, {10, "mail", 0, false},      {11, "action", 0, false},
        {12, "event", 0, false},     {13, "note", 0, false},      {17, "customer", 2, false},
        {16, "lineItem", 11, false}, {14, "invoice", 11, false},  {15, "offer", 11, false},
        {18, "business", 11, false}, {19, "calendar", 0, false},  {20, "alarm", 0, false},
        {21, "publish", 0, false},   {22, "board", 0, false},     {23, "boardColumn", 0, false},
    };
    int index = 0;
    for (const auto& row : rows) {
        QTest::newRow(row.name) << index++ << row.id << QString::fromLatin1(row.name) << row.write
                                << row.display;
    }
}

void TestApplicationTypes::entityTypes()
{
    QFETCH(int, index);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(int, writeAccessType);
    QFETCH(bool, hasDisplayId);
    OrvoApplication app;
    const Created created(app);
    // at() needs an index inside the list, so the rows must follow the list one to one.
    const EntityType* type = created.entities.at(index);
    QCOMPARE(type->name, name);
    QCOMPARE(type->id, id);
    QCOMPARE(type->writeAccessType, writeAccessType);
    QCOMPARE(type->hasDisplayId, hasDisplayId);
}

// Id 6 is not used, so index and id part there: "read_context" has id 7 at index 6. The first
// eight rows come from the base, and OrvoApplication adds 9, 10 and 11.
void TestApplicationTypes::accessTypes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    const struct { int id; const char* name; } rows[] = {
        {0, ""}, {1, "login"}, {2, "write_user"}, {3, "write_groups"}, {4, "write_template"},
        {5, "write_tags"}, {7, "read_context"}, {8, "write_context"}, {9, "write_project"},
        {10, "write_task"}, {11, "write_invoice"},
    };
    int index = 0;
    for (const auto& row : rows) {
        // Named by id because the name of type 0 is empty.
        QTest::addRow("%d", row.id) << index++ << row.id << QString::fromLatin1(row.name);
    }
}

void TestApplicationTypes::accessTypes()
{
    QFETCH(int, index);
    QFETCH(int, id);
    QFETCH(QString, name);
    OrvoApplication app;
    const Created created(app);
    QCOMPARE(created.access.at(index)->id, id);
    QCOMPARE(created.access.at(index)->name, name);
}

// The row position is the id. After type 0 come 18 pairs, 37 rows in all: an odd id with direction
// 0 and the next even id with direction 1, both with the same option. So 3 "related" and 4
// "relatedBy" share the option "related". Inserting a row in the middle shifts every later id.
void TestApplicationTypes::linkTypes_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dbOption");
    QTest::addColumn<int>("direction");
    const struct { const char* name; const char* option; int direction; } rows[] = {
        {"", nullptr, 0},
        {"child", "child", 0},                  {"parent", "child", 1},
        {"related", "related", 0},              {"relatedBy", "related", 1},
        {"group", "group", 0},                  {"refByGroup", "group", 1},
        {"subscription", "subscription", 0},    {"subscribedTo", "subscription", 1},
        {"favorite", "favorite", 0},            {"favoritedBy", "favorite", 1},
        {"blocking", "blocking", 0},            {"blocked", "blocking", 1},
        {"initiation", "initiation", 0},        {"initiationFor", "initiation", 1},
        {"planning", "planning", 0},            {"planningFor", "planning", 1},
        {"implementation", "implementation", 0}, {"implementationFor", "implementation", 1},
        {"controlling", "controlling", 0},      {"controllinFor", "controlling", 1},
        {"closing", "closing", 0},              {"closingFor", "closing", 1},
        {"effort", "effort", 0},                {"refByEffort", "effort", 1},
        {"meeting", "meeting", 0},              {"refByMeeting", "meeting", 1},
        {"event", "event", 0},                  {"refByEvent", "event", 1},
        {"notification", "notification", 0},    {"refByNotification", "notification", 1},
        {"begin", "begin", 0},                  {"refByBegin", "begin", 1},
        {"end", "end", 0},                      {"refByEnd", "end", 1},
        {"branch", "branch", 0},                {"refByBranch", "branch", 1},
    };
    int id = 0;
    for (const auto& row : rows) {
        // A missing option must stay a null string, since linkTypes() tells null from empty.
        QTest::addRow("%d", id) << id << QString::fromLatin1(row.name)
                                << (row.option ? QString::fromLatin1(row.option) : QString())
                                << row.direction;
        ++id;
    }
}

void TestApplicationTypes::linkTypes()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, dbOption);
    QFETCH(int, direction);
    OrvoApplication app;
    const Created created(app);
    // Link types are appended in id order.
    const LinkType* type = created.links.at(id);
    QCOMPARE(type->id, id);
    QCOMPARE(type->name, name);
    QCOMPARE(type->dbOption, dbOption);
    // The comparison above treats a null and an empty string as equal, so nullness is checked
    // separately.
    QCOMPARE(type->dbOption.isNull(), dbOption.isNull());
    QCOMPARE(int(type->direction), direction);
    if (id == 0) {
        // "No link type": an empty, not a null, name.
        QVERIFY(!type->name.isNull());
    }
}

// The six columns stand for the entity type ids 1, 7, 8, 14, 15 and 23 in statusWeights(), and
// both orders must match. A 0 means that the status has no entry for that type.
void TestApplicationTypes::statusWeights_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("weights"); // user, task, project, invoice, offer, boardColumn
    const struct { const char* name; QList<int> weights; } rows[] = {
        {"active", {1, 0, 0, 4, 0, 0}},    {"inactive", {2, 0, 0, 2, 0, 0}},
        {"open", {0, 1, 1, 1, 1, 1}},      {"closed", {0, 6, 4, 0, 0, 6}},
        {"planned", {0, 0, 0, 0, 0, 0}},   {"pending", {0, 2, 2, 2, 2, 2}},
        {"review", {0, 3, 0, 3, 3, 3}},    {"paused", {0, 4, 3, 0, 0, 4}},
        {"deferred", {0, 2, 0, 0, 0, 2}},  {"deprecated", {0, 7, 5, 5, 4, 7}},
        {"rejected", {0, 0, 0, 0, 5, 0}},  {"overdue", {0, 0, 0, 4, 0, 0}},
        {"paid", {0, 0, 0, 7, 0, 0}},      {"uncollectable", {0, 0, 0, 6, 0, 0}},
        {"commissioned", {0, 0, 0, 0, 6, 0}},
    };
    // Status ids start at 1, so the test finds a status at index id - 1.
    int id = 1;
    for (const auto& row : rows)
        QTest::newRow(row.name) << id++ << QString::fromLatin1(row.name) << row.weights;
}

void TestApplicationTypes::statusWeights()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QList<int>, weights);
    OrvoApplication app;
    const Created created(app);
    const StatusType* status = created.statuses.at(id - 1);
    QCOMPARE(status->id, id);
    QCOMPARE(status->name, name);
    const int entityTypes[] = {1, 7, 8, 14, 15, 23};
    int entries = 0;
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(status->weightByEntityType(entityTypes[column]), weights.at(column));
        // Counts the entries the map should hold: "deprecated" has five weights above 0, "planned"
        // none. An entry stored with weight 0 would pass the line above but make the map larger
        // than this count.
        entries += weights.at(column) > 0 ? 1 : 0;
    }
    // No stray entries for other types, e.g. "note" (13) or "any" (0).
    QCOMPARE(status->weights.size(), entries);
    QCOMPARE(status->weightByEntityType(13), 0);
}

// The counterpart to the weights 4 and 2 that OrvoApplication puts on these two statuses for type
// 14, the invoice: under the base definition both must read 0.
void TestApplicationTypes::baseStatusesCarryUserWeightsOnly()
{
    BaseOnlyApplication app;
    const Created created(app);
    QCOMPARE(created.statuses.at(0)->weightByEntityType(14), 0);
    QCOMPARE(created.statuses.at(1)->weightByEntityType(14), 0);
}

// The expected texts are in the form of describe(): id, name and weight for a priority, id and
// name for an action or a class.
void TestApplicationTypes::prioritiesActionsAndClasses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("low") << "priorities" << 0 << "1|low|1";
    QTest::newRow("normal") << "priorities" << 1 << "2|normal|2";
    QTest::newRow("high") << "priorities" << 2 << "3|high|3";
    QTest::newRow("critical") << "priorities" << 3 << "4|critical|4";
    QTest::newRow("display") << "actions" << 0 << "1|display";
    QTest::newRow("email") << "actions" << 1 << "2|email";
    QTest::newRow("confidential") << "classes" << 0 << "1|confidential";
    QTest::newRow("private") << "classes" << 1 << "2|private";
    QTest::newRow("public") << "classes" << 2 << "3|public";
    QTest::newRow("allProjects") << "classes" << 3 << "4|allProjects";
    QTest::newRow("currentUser") << "classes" << 4 << "5|currentUser";
}

void TestApplicationTypes::prioritiesActionsAndClasses()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(QString, expected);
    OrvoApplication app;
    // The temporary set and its list of texts live until the comparison is finished.
    QCOMPARE(Created(app).describeKind(kind).at(index), expected);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestApplicationTypes)
#include "tst_applicationtypes.moc"
