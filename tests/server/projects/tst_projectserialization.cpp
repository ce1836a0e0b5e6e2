// The export and import handlers of projects in-process, on real sessions of the test users over
// a copy of the template database, through the registry as templates and duplicates call them.

#include "actions/actionserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlutil.h"
#include "generic/genericserversharedfunctionality.h"
#include "links/linkserver.h"
#include "projects/projectserialization.h"
#include "projects/projectserver.h"
#include "protocol/authtoken.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "serialization/modifyinstructions.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "tags/tagserver.h"
#include "tasks/taskserver.h"
#include "users/userserver.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace AppServer;

namespace {

const char ImportFailure[] = "QString AppServer::importProjectEntity(AppServer::SerialDocument *, QJsonObject, "
                             "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions) errorCode = ";

QStringList names(const QJsonArray& array, const QString& key = QStringLiteral("name"))
{
    QStringList result;
    for (const QJsonValue& value : array)
        result.append(value.toObject().value(key).toString());
    return result;
}

QStringList sortedUsernames(const QJsonObject& object)
{
    QStringList result = names(object.value(QStringLiteral("subscribedUsers")).toArray(), QStringLiteral("username"));
    std::sort(result.begin(), result.end());
    return result;
}

QJsonObject branch(const QJsonObject& project, int index)
{
    return project.value(QStringLiteral("branches")).toArray().at(index).toObject();
}

// The value without what a copy cannot keep (new numbers and stamps), at every level.
QJsonValue withoutStamps(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(withoutStamps(element));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    object.remove(QStringLiteral("displayId"));
    object.remove(QStringLiteral("creationDate"));
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = withoutStamps(it.value());
    return object;
}

QJsonObject nestedProjects(int levels)
{
    QJsonObject project{{"name", "Leaf"}, {"priority", "normal"}};
    for (int level = 0; level < levels; ++level) {
        project = QJsonObject{{"name", QStringLiteral("L%1").arg(level)},
                              {"priority", "normal"},
                              {"branches", QJsonArray{QJsonObject{{"name", ""}, {"projects", QJsonArray{project}}}}}};
    }
    return project;
}

} // namespace

class TestProjectSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportOfAProject();
    void exportShowsOnlyWhatTheUserReads_data();
    void exportShowsOnlyWhatTheUserReads();
    void exportEndsOnCyclesAndDeepTrees();
    void roundTripMakesANewEqualProject();
    void instructionsReachTheTree_data();
    void instructionsReachTheTree();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void branchWithoutWriteTagsStaysUntagged();

private:
    std::unique_ptr<Session> session(const QString& label);
    QJsonObject exportAs(const QString& label, const QString& guid);
    QString importAs(const QString& label, const QJsonObject& object,
                     const ModifyInstructions& instructions = Serializer::NoInstructions);
    bool addMembers(const QString& branchLabel, const QStringList& members, const QStringList& order);
    int entityCount();
    QString nameOf(const QString& guid);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    TaskAccount m_account;
};

void TestProjectSerialization::initTestCase()
{
    OrvoAccount::installApplication();
    // As the modules register them when a session starts.
    UserServer().registerSerializationHandlers();
    TagServer().registerSerializationHandlers();
    ActionServer().registerSerializationHandlers();
    TaskServer().registerSerializationHandlers();
    ProjectServer().registerSerializationHandlers();
}

// The project "W" with the branches (in its stored child order) "Build": "T3", "T4" and the
// sub-project "S", whose stored order lists "T3" and "S" only; "Design": "T2", "T1", the deleted
// "TD" and the private "TX" of "owner"; and the untagged one: "T5". "S" holds "S1" untagged. "W"
// has the responsible user "aberg" and the subscribers "gina" and "none".
void TestProjectSerialization::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), TestServer::adminGuid()));
    m_account = TaskAccount();
    QVERIFY(m_account.prepare(m_db.get()));
    for (const char* label : {"W", "S"})
        QVERIFY(m_account.addEntity(m_db.get(), label, TaskAccount::ProjectType));
    for (const char* label : {"T1", "T2", "T3", "T4", "T5", "TD", "S1"})
        QVERIFY(m_account.addEntity(m_db.get(), label, TaskAccount::TaskType));
    PropertyAccess tag(m_db.get(), BundleIds::Tag);
    for (const char* label : {"Build", "Design"}) {
        const QString made = Utility::SqlUtil(m_db.get()).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr,
                                                                       TestServer::adminGuid());
        m_account.insert(label, made);
        QVERIFY(tag.setEntityFromGuid(made));
        QVERIFY(tag.writeValue(PropertyIds::Name, QString::fromLatin1(label)));
    }
    QVERIFY(addMembers("Build", {"T3", "T4", "S"}, {"T3", "S"}));
    QVERIFY(addMembers("Design", {"T1", "T2", "TD", "TX"}, {"T2", "TD", "T1", "TX"}));
    QVERIFY(addMembers(QString(), {"T5"}, {"T5"}));
    QVERIFY(m_account.addChild(m_db.get(), "S", "S1"));
    QVERIFY(LinkServer::SharedFunctionality(m_db.get())
                .addLinks(LinkTypeIds::Branch, m_account.guid("S"), {m_account.guid("S1")}).first);
    const qint32 childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, m_db.get());
    QVERIFY(GenericServer::SharedFunctionality(m_db.get())
                .setOrderData(m_account.guid("W"), {m_account.guid("Build"), m_account.guid("Design"), QString()},
                              childOption, 0));
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {m_account.guid("TD")}));

    PropertyAccess project(m_db.get(), BundleIds::Project);
    for (const char* label : {"W", "S"}) {
        QVERIFY(project.setEntityFromGuid(m_account.guid(label)));
        QVERIFY(project.writeValue(PropertyIds::Priority, QStringLiteral("normal")));
    }
    QVERIFY(project.setEntityFromGuid(m_account.guid("W")));
    QVERIFY(project.writeValue(PropertyIds::ResponsibleUser, m_account.guid("aberg")));
    PropertyAccess task(m_db.get(), BundleIds::Task);
    for (const char* label : {"T1", "T2", "T3", "T4", "T5", "S1"}) {
        QVERIFY(task.setEntityFromGuid(m_account.guid(label)));
        QVERIFY(task.writeValue(PropertyIds::Priority, QStringLiteral("normal")));
    }
    QVERIFY(LinkServer::SharedFunctionality(m_db.get())
                .addLinks(LinkTypeIds::Subscription, m_account.guid("W"),
                          {m_account.guid("gina"), m_account.guid("none")})
                .first);
}

// Child and branch links from "W" to the members, in the branch's tag (none for the empty
// label), and the branch's stored member order.
bool TestProjectSerialization::addMembers(const QString& branchLabel, const QStringList& members,
                                          const QStringList& order)
{
    const QString tag = branchLabel.isEmpty() ? QString() : m_account.guid(branchLabel);
    for (const QString& member : members) {
        if (!m_account.addChild(m_db.get(), "W", member))
            return false;
    }
    if (!LinkServer::SharedFunctionality(m_db.get())
             .addLinks(LinkTypeIds::Branch, m_account.guid("W"), m_account.guids(members), tag)
             .first)
        return false;
    const qint32 subcontext = tag.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(tag, m_db.get());
    return GenericServer::SharedFunctionality(m_db.get())
        .setOrderData(m_account.guid("W"), m_account.guids(order),
                      DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_db.get()), subcontext);
}

void TestProjectSerialization::cleanup()
{
    m_db.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

std::unique_ptr<Session> TestProjectSerialization::session(const QString& label)
{
    auto made = std::make_unique<Session>(m_db.get(), nullptr);
    AuthToken token;
    token.setUserGuid(m_account.guid(label));
    token.setAccessGranted();
    made->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    return made;
}

QJsonObject TestProjectSerialization::exportAs(const QString& label, const QString& guid)
{
    const std::unique_ptr<Session> user = session(label);
    SerialDocument document(user.get());
    return Serializer(&document, EntityTypeIds::Project).exportEntity(guid);
}

QString TestProjectSerialization::importAs(const QString& label, const QJsonObject& object,
                                           const ModifyInstructions& instructions)
{
    const std::unique_ptr<Session> user = session(label);
    SerialDocument document(user.get());
    return Serializer(&document, EntityTypeIds::Project, Serializer::UseDefaultProperties, instructions)
        .importEntity(object);
}

int TestProjectSerialization::entityCount()
{
    OrvoSqlQuery query(m_db.get());
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM entity_data")) || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

QString TestProjectSerialization::nameOf(const QString& guid)
{
    if (guid.isEmpty())
        return QString();
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, m_db.get());
    const qint32 bundle = type == EntityTypeIds::Task ? BundleIds::Task
        : type == EntityTypeIds::Project            ? BundleIds::Project
                                                    : BundleIds::Tag;
    PropertyAccess access(m_db.get(), bundle);
    return access.setEntityFromGuid(guid) ? access.readValue(PropertyIds::Name).toString() : QString();
}

void TestProjectSerialization::exportOfAProject()
{
    const QJsonObject project = exportAs("admin", m_account.guid("W"));
    QCOMPARE(project.value("name").toString(), QStringLiteral("W"));
    QCOMPARE(names(project.value("branches").toArray()), QStringList({"Build", "Design", ""}));
    // "T4" is missing from the stored order: it follows the listed ones.
    QCOMPARE(names(branch(project, 0).value("tasks").toArray()), QStringList({"T3", "T4"}));
    const QJsonArray subProjects = branch(project, 0).value("projects").toArray();
    QCOMPARE(names(subProjects), QStringList{"S"});
    QCOMPARE(names(branch(subProjects.first().toObject(), 0).value("tasks").toArray()), QStringList{"S1"});
    // "TD" is deleted, "TX" another user's private task.
    QCOMPARE(names(branch(project, 1).value("tasks").toArray()), QStringList({"T2", "T1"}));
    QCOMPARE(names(branch(project, 2).value("tasks").toArray()), QStringList{"T5"});
    QCOMPARE(project.value("responsibleUser").toObject().value("username").toString(), QStringLiteral("aberg"));
    QCOMPARE(sortedUsernames(project), QStringList({"gina", "none"}));
    QCOMPARE(project.value("status").toString(), QStringLiteral("open"));
    QCOMPARE(project.value("priority").toString(), QStringLiteral("normal"));
    // No guid of any kind: a copy must not point back at the original.
    const QString text = QString::fromUtf8(QJsonDocument(project).toJson(QJsonDocument::Compact));
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\{[0-9a-fA-F]{8}-"))), qPrintable(text));
}

void TestProjectSerialization::exportShowsOnlyWhatTheUserReads_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("shown");

    QTest::newRow("another user's private project") << "admin" << "PX" << false;
    QTest::newRow("own private project") << "owner" << "PX" << true;
    QTest::newRow("outside the user's contexts") << "aberg" << "Q" << false;
    QTest::newRow("inside the user's contexts") << "aberg" << "P" << true;
    QTest::newRow("a task, not a project") << "admin" << "TP" << false;
}

void TestProjectSerialization::exportShowsOnlyWhatTheUserReads()
{
    QFETCH(QString, user);
    QFETCH(QString, project);
    QFETCH(bool, shown);

    const QJsonObject exported = exportAs(user, m_account.guid(project));
    QCOMPARE(!exported.isEmpty(), shown);
    if (shown)
        QCOMPARE(exported.value("name").toString(), project);
}

void TestProjectSerialization::exportEndsOnCyclesAndDeepTrees()
{
    // Stored data can hold what the link store refuses to make: a cycle back to "W", and a chain
    // of sub-projects deeper than any walk may follow.
    LinkServer::SharedFunctionality links(m_db.get());
    QString parent = QStringLiteral("S");
    for (int level = 0; level < ProjectSerialization::MaxTreeDepth + 5; ++level) {
        const QString label = QStringLiteral("D%1").arg(level);
        QVERIFY(m_account.addEntity(m_db.get(), label, TaskAccount::ProjectType));
        QVERIFY(links.addLinks(LinkTypeIds::Branch, m_account.guid(parent), {m_account.guid(label)}).first);
        parent = label;
    }
    QVERIFY(SqlRows::run(m_db.get(),
                         QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                        " field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0"
                                        " FROM entity_data a, entity_data b, field_relative_options o"
                                        " WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'branch'"),
                         {m_account.guid("D0"), m_account.guid("W")}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("sub-project .* left out below depth 256")));
    const QJsonObject project = exportAs("admin", m_account.guid("W"));
    const QJsonObject s = branch(project, 0).value("projects").toArray().at(0).toObject();
    const QJsonObject d0 = branch(s, 0).value("projects").toArray().at(0).toObject();
    QCOMPARE(d0.value("name").toString(), QStringLiteral("D0"));
    QCOMPARE(names(branch(d0, 0).value("projects").toArray()), QStringList{"D1"});
    int depth = 0;
    for (QJsonObject level = s; !level.isEmpty();
         level = branch(level, 0).value("projects").toArray().at(0).toObject())
        ++depth;
    QCOMPARE(depth, ProjectSerialization::MaxTreeDepth);
}

void TestProjectSerialization::roundTripMakesANewEqualProject()
{
    const QJsonObject original = exportAs("admin", m_account.guid("W"));
    const QString copy = importAs("admin", original);
    QVERIFY(!copy.isEmpty());
    QVERIFY(copy != m_account.guid("W"));

    // The branch list and each branch's members, stored in order, every member new.
    const QStringList branches = GenericServer::SharedFunctionality(m_db.get())
                                     .getOrderData(copy, DbRelationCache::instance()->dbIdFromType(
                                                             LinkTypeIds::Child, m_db.get()), 0)
                                     .second;
    QStringList branchNames;
    for (const QString& guid : branches)
        branchNames.append(nameOf(guid));
    QCOMPARE(branchNames, QStringList({"Build", "Design", ""}));
    const qint32 subcontext = DbEntityCache::instance()->entityIdFromGuid(m_account.guid("Build"), m_db.get());
    QStringList memberNames;
    for (const QString& guid : GenericServer::SharedFunctionality(m_db.get())
                                   .getOrderData(copy, DbRelationCache::instance()->dbIdFromType(
                                                           LinkTypeIds::Branch, m_db.get()), subcontext)
                                   .second) {
        QVERIFY(!m_account.guids({"T3", "T4", "S"}).contains(guid));
        memberNames.append(nameOf(guid));
    }
    QCOMPARE(memberNames, QStringList({"T3", "T4", "S"}));

    const QJsonObject again = exportAs("admin", copy);
    QCOMPARE(sortedUsernames(again), QStringList({"gina", "none"}));
    QCOMPARE(withoutStamps(again), withoutStamps(original));
}

void TestProjectSerialization::instructionsReachTheTree_data()
{
    QTest::addColumn<QJsonObject>("instructions");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QStringList>("subscribers");

    // Colours are stored without their "#".
    QTest::newRow("colour on every project and task")
        << QJsonObject{{"setProperties", QJsonObject{{"color", "#00ff00"}}}} << "00ff00" << QStringList{"gina", "none"};
    QTest::newRow("subscribers by username")
        << QJsonObject{{"add", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                 QJsonArray{QJsonObject{{"username", "owner"}}}}}}}},
                       {"remove", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                    QJsonArray{QJsonObject{{"username", "gina"}}}}}}}}}
        << QString() << QStringList{"none", "owner"};
}

void TestProjectSerialization::instructionsReachTheTree()
{
    QFETCH(QJsonObject, instructions);
    QFETCH(QString, color);
    QFETCH(QStringList, subscribers);

    const ModifyInstructions parsed = ModifyInstructions::fromJson(instructions);
    QVERIFY(!parsed.isEmpty());
    const QString copy = importAs("admin", exportAs("admin", m_account.guid("W")), parsed);
    QVERIFY(!copy.isEmpty());
    const QJsonObject again = exportAs("admin", copy);
    QCOMPARE(sortedUsernames(again), subscribers);
    if (color.isEmpty())
        return;
    const QJsonObject subProject = branch(again, 0).value("projects").toArray().first().toObject();
    QCOMPARE(again.value("color").toString(), color);
    QCOMPARE(subProject.value("color").toString(), color);
    QCOMPARE(branch(subProject, 0).value("tasks").toArray().first().toObject().value("color").toString(), color);
    for (const QJsonValue& task : branch(again, 1).value("tasks").toArray())
        QCOMPARE(task.toObject().value("color").toString(), color);
}

void TestProjectSerialization::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<int>("errorCode");

    QJsonObject failingTask{{"priority", "normal"}};
    for (const char* level : {"L3", "L2", "L1"})
        failingTask = QJsonObject{{"name", level}, {"priority", "normal"}, {"childTasks", QJsonArray{failingTask}}};
    const QJsonObject fine{{"name", "Fine"}, {"priority", "normal"}};

    QTest::newRow("no name") << "admin" << QJsonObject{{"priority", "normal"}} << 11;
    QTest::newRow("no write_project") << "none" << QJsonObject{{"name", "X"}, {"priority", "normal"}} << 0;
    QTest::newRow("a task failing three levels down")
        << "admin"
        << QJsonObject{{"name", "X"},
                       {"priority", "normal"},
                       {"branches", QJsonArray{QJsonObject{{"name", "Build"}, {"tasks", QJsonArray{fine, failingTask}}},
                                               QJsonObject{{"name", ""}, {"tasks", QJsonArray{fine}}}}}}
        << 2;
    QTest::newRow("a failing sub-project")
        << "admin"
        << QJsonObject{{"name", "X"},
                       {"priority", "normal"},
                       {"branches", QJsonArray{QJsonObject{{"name", "Fresh"},
                                                           {"projects", QJsonArray{QJsonObject{{"name", "Sub"}}}}}}}}
        << 4;
    QTest::newRow("sub-projects deeper than the bound")
        << "admin" << nestedProjects(ProjectSerialization::MaxTreeDepth + 2) << 4;
    QTest::newRow("a new tag without write_tags")
        << "gina"
        << QJsonObject{{"name", "X"}, {"priority", "normal"}, {"tags", QJsonArray{QJsonObject{{"name", "brandnew"}}}}}
        << 1;
}

void TestProjectSerialization::failuresLeaveNothing()
{
    QFETCH(QString, user);
    QFETCH(QJsonObject, object);
    QFETCH(int, errorCode);

    const int before = entityCount();
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(ImportFailure) + QString::number(errorCode)));
    QCOMPARE(importAs(user, object), QString());
    QCOMPARE(entityCount(), before);
    QCOMPARE(Database::lockDepth(), 0);
}

void TestProjectSerialization::branchWithoutWriteTagsStaysUntagged()
{
    // "gina" may write projects and tasks but not tags.
    const QJsonObject task{{"name", "t"}, {"priority", "normal"}};
    const QJsonObject object{
        {"name", "X"},
        {"priority", "normal"},
        {"branches", QJsonArray{QJsonObject{{"name", "Unknown"}, {"tasks", QJsonArray{task}}}}}};
    const QString copy = importAs("gina", object);
    QVERIFY(!copy.isEmpty());
    QVERIFY(Utility::SqlUtil(m_db.get()).guidFromName(QStringLiteral("Unknown"), EntityTypeIds::Tag).isEmpty());
    const QJsonObject again = exportAs("gina", copy);
    QCOMPARE(names(again.value("branches").toArray()), QStringList{""});
    QCOMPARE(names(branch(again, 0).value("tasks").toArray()), QStringList{"t"});
}

QTEST_GUILESS_MAIN(TestProjectSerialization)
#include "tst_projectserialization.moc"
