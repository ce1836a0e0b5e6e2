// The derived properties over the wire: a real server on 127.0.0.1 whose test module reads and
// writes tasks, projects, invoices and mails with the generic property functions, as the
// administrator and as users with narrower rights. Stored rows are read with the sqlite3 shell.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/propertytestmodule.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Entity types as numbers for createEntity. The ancestry and hierarchy tests expect entities made
// with 7 and 8 to be answered as "task" and "project".
constexpr qint32 TagType = 3;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 MailType = 10;
constexpr qint32 InvoiceType = 14;
// Limit that peer() hands to waitConnected for each login; once a login fails, peer() returns
// null.
constexpr int Wait = 10000;
// Option id that prepareData stores in field_status_data for S0 to S7. The status rows expect it
// to read back as "open".
constexpr int OpenStatus = 3;

// Shared by anna, bert and carla, and peer() also logs the administrator in with it, so the test
// server's admin account has to accept the same text.
const QString Password = QStringLiteral("pw");
// No label of the fixture, so guid() passes it through unchanged and the server receives a
// well-formed guid to look up.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// A status history entry as stored, with the time left open.
const QString HistoryEntry = QStringLiteral(R"(\{"status":"%1","time":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d","user":"%2"\})");

// The reads here ask for a single guid, so the first object is the whole result. An empty or
// absent "objects" list gives an empty map, which is how a user without read access sees an
// entity.
QVariantMap objectOf(const RawAnswer& answer)
{
    const QVariantList objects = answer.data.value(QStringLiteral("objects")).toList();
    return objects.isEmpty() ? QVariantMap() : objects.first().toMap();
}

// Nested variant maps become nested JSON objects, so that a whole tree can be compared with a
// literal. A value that is no map turns into an empty object.
QJsonObject jsonOf(const QVariant& value)
{
    return QJsonObject::fromVariantMap(value.toMap());
}

} // namespace

// All test functions share one running server and one set of fixture rows, so what one function
// writes is still there for the next. Writes therefore go to entities set aside for them: Col for
// colours, the S tasks for status, I1 and I2 for moves, TU for subscribers, TG for tags. A new
// test that writes to T, T2, P or Q would upset the hierarchy and ancestry expectations.
class TestComputedProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void colors_data();
    void colors();
    void status_data();
    void status();
    void hierarchy_data();
    void hierarchy();
    void ancestryIsTheChainOfParents();
    void walksEndOnCycles();
    void parentMovesWithinRights_data();
    void parentMovesWithinRights();
    void perUserFacts_data();
    void perUserFacts();
    void mailReadIsPerUser();
    void subscribedUsersKeepTheirOrder();
    void tagsAreNamedObjectsInOrder();
    void untouchedEntityHasNoWriter();

private:
    // Fills the database file directly, without going through the server, and returns false as
    // soon as a checked step has failed.
    bool prepareData(const QString& path);
    // Creates an entity and files its guid under the label. Leaving the name out stores no name
    // row at all, which the nameless branch tag relies on.
    QString make(Database* db, const QString& label, qint32 type, const QString& name = QString());
    // Falls back to the text itself when the label is unknown. That lets the data rows mix labels
    // with a literal guid or an empty text, but a misspelt label is also sent as it stands.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    // The returned peer stays owned by m_peers and is valid until cleanupTestCase. Null means that
    // the login did not connect.
    ServerPeer* peer(const QString& user);
    // One object's properties read through the test module's function of the bundle.
    QVariantMap read(const QString& user, const QString& bundle, const QString& label, const QStringList& properties);
    // Writes one object's values; the answer's code.
    int write(const QString& user, const QString& bundle, const QString& label, const QVariantMap& values);
    QString sqlite(const QString& sql);

    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    // Labels to guids, for the fixture's entities and also for the users anna and bert, so that
    // subscriber lists can name them.
    QHash<QString, QString> m_guids;
};

// The order matters: prepare() sets up the server whose configuration names the database file, the
// fixture rows are written into that file, and only then does the server start. The
// administrator's login at the end makes a server that cannot be reached fail here and not in the
// first test.
void TestComputedProperties::initTestCase()
{
    // A skip inside initTestCase skips all test functions, so a machine without the tool reports a
    // skip and no failures.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed to check stored rows");
    m_server = std::make_unique<TestServer>(PropertyTestModule::factory());
    QVERIFY(m_server->prepare());
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    QVERIFY(peer(QStringLiteral("admin")));
}

void TestComputedProperties::cleanupTestCase()
{
    // The clients go before the server that they are connected to.
    m_peers.clear();
    m_server.reset();
}

QString TestComputedProperties::make(Database* db, const QString& label, qint32 type, const QString& name)
{
    // The administrator is the creator of every fixture entity, whichever user reads or writes it
    // later.
    const QString created =
        Utility::SqlUtil(db).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
    m_guids.insert(label, created);
    // createEntity returns a guid while the field tables are keyed by entity_id, so the statement
    // looks the id up itself. The test is for null, not for empty: an empty but non-null name
    // would still get a row.
    if (!name.isNull())
        SqlRows::run(db, QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) "
                                        "SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                     {name, created});
    return created;
}

bool TestComputedProperties::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    // Q > P > T > T2 and P > T3 along "child"; branch tags of P: "Phase" (T, T2), a nameless
    // one (T3). Cycles as old data may hold them: C1 <> C2 (tasks), K1 <> K2 (projects, KT
    // below K1).
    make(&db, "Q", ProjectType, "Quartal");
    make(&db, "P", ProjectType, "Plan");
    for (const char* task : {"T", "T2", "T3", "C1", "C2", "KT", "X9"})
        make(&db, task, TaskType);
    for (const char* project : {"K1", "K2", "P1", "P1a", "P2"})
        make(&db, project, ProjectType);
    make(&db, "Phase", TagType, "Phase");
    make(&db, "Nameless", TagType);
    make(&db, "M", MailType);
    for (const char* invoice : {"I1", "I2"})
        make(&db, invoice, InvoiceType);
    for (int i = 0; i < 8; ++i)
        make(&db, QStringLiteral("S%1").arg(i), TaskType);
    make(&db, "Col", TaskType);
    make(&db, "TU", TaskType);
    make(&db, "TG", TaskType);

    // The values are bound as context, from, to and link type. A context guid that matches no
    // entity gives context 0. If either end or the link type is not found, the SELECT yields no
    // row and nothing is inserted, without an SQL error, so the entities must be made before their
    // links.
    const QString link = QStringLiteral(
        "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
        " SELECT a.entity_id, b.entity_id, o.id, COALESCE((SELECT entity_id FROM entity_data WHERE guid = ?), 0)"
        " FROM entity_data a, entity_data b, field_relative_options o"
        " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?");
    // Each list is from, to, link type and, for branches, the tag as context. P1 holds the
    // invoices I1 and I2 and the project P1a, and X9 hangs below I1 so that moving I1 under X9
    // would close a cycle. The "related" link runs from the task T to the mail M, and the mail's
    // property has to find it from the far end.
    const QList<QStringList> links{
        {"Q", "P", "child"},      {"P", "T", "child"},       {"T", "T2", "child"},    {"P", "T3", "child"},
        {"C1", "C2", "child"},    {"C2", "C1", "child"},     {"K1", "K2", "child"},   {"K2", "K1", "child"},
        {"K1", "KT", "child"},    {"P1", "I1", "child"},     {"I1", "X9", "child"},   {"P1", "I2", "child"},
        {"P1", "P1a", "child"},   {"T", "M", "related"},
        {"P", "T", "branch", "Phase"}, {"P", "T2", "branch", "Phase"}, {"P", "T3", "branch", "Nameless"},
    };
    bool ok = true;
    // Once a statement has failed, the && keeps the remaining ones from running, and the false
    // value reaches the QVERIFY in initTestCase.
    for (const QStringList& l : links)
        ok = ok && SqlRows::run(&db, link, {l.size() > 3 ? guid(l.at(3)) : QString(), guid(l.at(0)), guid(l.at(1)), l.at(2)});

    // Anna differs from bert by write_tags, which is why the tag test writes as anna and uses bert
    // as a reader.
    const QString anna = AccountUsers::createUser(
        &db, "anna", Password, {"login", "read_context", "write_context", "write_task", "write_project", "write_tags"});
    const QString bert = AccountUsers::createUser(
        &db, "bert", Password, {"login", "read_context", "write_context", "write_task", "write_project"});
    // Carla may write invoices, but only in project P1 and below it.
    const QString carla = AccountUsers::createUser(&db, "carla", Password, {"login", "write_invoice"},
                                                   {{guid("P1"), {"read_context", "write_context"}}});
    m_guids.insert("anna", anna);
    m_guids.insert("bert", bert);
    // The direction differs by link type: a favourite runs from the user to the entity, a
    // subscription from the entity to the user. The same "favorite" link is read as "favorited" on
    // the mail and as "active" on the task.
    ok = ok && !anna.isEmpty() && !bert.isEmpty() && !carla.isEmpty()
         // Anna chose the mail as a favourite and T as active; Bert subscribed to T.
         && SqlRows::run(&db, link, {QString(), anna, guid("M"), "favorite"})
         && SqlRows::run(&db, link, {QString(), anna, guid("T"), "favorite"})
         && SqlRows::run(&db, link, {QString(), guid("T"), bert, "subscription"});

    // Status tasks: "open" without history, S4 with a history that is no array, S5 with one entry.
    for (int i = 0; i < 8; ++i)
        ok = ok && SqlRows::run(&db, QStringLiteral("INSERT INTO field_status_data (entity_id, field_value_id) "
                                                    "SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                                {OpenStatus, guid(QStringLiteral("S%1").arg(i))});
    // Values are bound as history text, then task guid. S4 gets valid JSON that is an object
    // instead of an array. S5 gets a complete entry with a fixed time, so the test can look for it
    // unchanged in front of the new one.
    const QString history = QStringLiteral("INSERT INTO field_status_history (entity_id, field_value) "
                                           "SELECT entity_id, ? FROM entity_data WHERE guid = ?");
    ok = ok && SqlRows::run(&db, history, {QStringLiteral(R"({"status":"open"})"), guid("S4")})
         && SqlRows::run(&db, history,
                         {QStringLiteral(R"([{"status":"open","time":"2026-01-01 00:00:00","user":"%1"}])")
                              .arg(TestServer::adminGuid()),
                          guid("S5")});
    return ok;
}

// Logs a user in on first use and hands out the same connection afterwards, so the many data rows
// do not each pay for a new login.
ServerPeer* TestComputedProperties::peer(const QString& user)
{
    auto known = m_peers.find(user);
    if (known == m_peers.end()) {
        std::unique_ptr<ServerPeer> made = ServerPeer::forLogin(*m_server, user, Password);
        ServerPeer* raw = made.get();
        if (!raw->waitConnected(Wait))
            return nullptr;
        // Stored only after the connection stands. A failed login is destroyed on return and the
        // next call tries again.
        known = m_peers.emplace(user, std::move(made)).first;
    }
    return known->second.get();
}

// The function name is put together from the bundle, so "task" asks for "taskGetProperties". A
// user who cannot connect and an answer without objects both come back as an empty map.
QVariantMap TestComputedProperties::read(const QString& user, const QString& bundle, const QString& label,
                                         const QStringList& properties)
{
    ServerPeer* asking = peer(user);
    if (!asking)
        return {};
    return objectOf(asking->ask(PropertyTestModule::staticName(), bundle + QStringLiteral("GetProperties"),
                                {{"guids", QStringList{guid(label)}}, {"properties", properties}}));
}

// Counterpart of read(): "invoice" calls "invoiceSetProperties" with a single object. -1 stands
// for a user who could not connect and so cannot pass for the success code 0.
int TestComputedProperties::write(const QString& user, const QString& bundle, const QString& label,
                                  const QVariantMap& values)
{
    ServerPeer* asking = peer(user);
    if (!asking)
        return -1;
    // The label is translated for the written entity alone. Guids inside the values, such as a new
    // parent or a list of subscribers, must already have gone through guid().
    QVariantMap object = values;
    object.insert(QStringLiteral("guid"), guid(label));
    return asking
        ->ask(PropertyTestModule::staticName(), bundle + QStringLiteral("SetProperties"),
              {{"objects", QVariantList{object}}})
        .code;
}

// Reads the file past the server, so the tests see what was really stored and not what the server
// answers. No row gives an empty text, and a failed shell therefore returns a text of its own to
// keep the two apart.
QString TestComputedProperties::sqlite(const QString& sql)
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    return ok ? lines.join(QLatin1Char('\n')) : QStringLiteral("(sqlite3 failed)");
}

void TestComputedProperties::colors_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("stored");
    // Each row starts from the colour 123456; a refused text keeps it.
    QTest::newRow("number sign") << "#ff0000" << true << "ff0000" << "16711680";
    // The column holds a signed 32-bit number: 0x80ff0000 is 2164195328, and less 4294967296 that
    // is -2130771968.
    QTest::newRow("alpha") << "80ff0000" << true << "80ff0000" << "-2130771968";
    // Full alpha is kept in the stored number (0xffff0000 is -65536) but dropped from the answer,
    // so this row reads the same as "#ff0000", which is stored as 16711680.
    QTest::newRow("opaque alpha") << "ffff0000" << true << "ff0000" << "-65536";
    // An odd number of digits is filled up with a leading zero: 12345 becomes 01 23 45, which is
    // 0x012345 or 74565.
    QTest::newRow("five digits are three bytes") << "#12345" << true << "012345" << "74565";
    QTest::newRow("no hex") << "xyz" << false << "123456" << "1193046";
    // Four digits make two bytes, one short of a colour. The refused text leaves 0x123456, which
    // is 1193046, in place.
    QTest::newRow("two bytes") << "#1234" << false << "123456" << "1193046";
    QTest::newRow("five bytes") << "1234567890" << false << "123456" << "1193046";
    // The empty stored text means that the query found no row, not that a row holds an empty
    // value.
    QTest::newRow("empty removes") << "" << true << "" << "";
}

void TestComputedProperties::colors()
{
    QFETCH(QString, written);
    QFETCH(bool, accepted);
    QFETCH(QString, read);
    QFETCH(QString, stored);
    // One task for all rows: every row sets its own starting colour.
    QCOMPARE(write("admin", "task", "Col", {{"color", "123456"}}), 0);
    QCOMPARE(write("admin", "task", "Col", {{"color", written}}), accepted ? 0 : int(DispatchResult::ExecError));
    // The fetched column "read" hides the member function of that name, hence the explicit this.
    QCOMPARE(this->read("admin", "task", "Col", {"color"}).value("color"), QVariant(read));
    QCOMPARE(sqlite(QStringLiteral("SELECT c.field_value FROM field_color_data c JOIN entity_data e "
                                   "USING (entity_id) WHERE e.guid = '%1'")
                        .arg(guid("Col"))),
             stored);
}

void TestComputedProperties::status_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("status");
    // The whole history row, as a pattern: %1 stands for an entry of the written value.
    QTest::addColumn<QString>("history");
    // The two-argument arg() replaces both places in one pass, so the "%1" put in for the status
    // survives as a placeholder for the rows below. Two chained calls would put the guid into the
    // status place instead. The guid is escaped because it becomes part of a pattern.
    const QString entry = HistoryEntry.arg(QStringLiteral("%1"), QRegularExpression::escape(TestServer::adminGuid()));
    // An empty history column means that the stored row must be the same before and after the
    // write. S0 has no history, and setting the status it already has must not start one.
    QTest::newRow("current value adds nothing") << "S0" << "open" << true << QVariant("open") << "";
    QTest::newRow("not for tasks") << "S1" << "paid" << false << QVariant("open") << "";
    QTest::newRow("misspelt") << "S2" << "closd" << false << QVariant("open") << "";
    // Clearing is a change like any other: the status is gone from the answer, yet the history
    // gains an entry with an empty status.
    QTest::newRow("empty clears") << "S3" << "" << true << QVariant() << "\\[" + entry.arg("") + "\\]";
    // The stored object cannot be appended to, so it gives way to a new array that holds just the
    // new entry.
    QTest::newRow("history no array") << "S4" << "closed" << true << QVariant("closed")
                                      << "\\[" + entry.arg("closed") + "\\]";
    // The old entry is escaped and must be found character for character, followed by a comma and
    // the new entry.
    QTest::newRow("appends") << "S5" << "pending" << true << QVariant("pending")
                             << QRegularExpression::escape(
                                    QStringLiteral(R"([{"status":"open","time":"2026-01-01 00:00:00","user":"%1"},)")
                                        .arg(TestServer::adminGuid()))
                                    + entry.arg("pending") + "\\]";
}

void TestComputedProperties::status()
{
    QFETCH(QString, task);
    QFETCH(QString, written);
    QFETCH(bool, accepted);
    QFETCH(QVariant, status);
    QFETCH(QString, history);
    // Taken before the write, as it is the reference for the rows that expect an unchanged
    // history. Each row has a task of its own, so no row sees another's entries.
    const QString before = sqlite(QStringLiteral("SELECT h.field_value FROM field_status_history h JOIN entity_data e "
                                                 "USING (entity_id) WHERE e.guid = '%1'")
                                      .arg(guid(task)));
    QCOMPARE(write("admin", "task", task, {{"status", written}}), accepted ? 0 : int(DispatchResult::ExecError));
    QCOMPARE(read("admin", "task", task, {"status"}).value("status"), status);
    const QString after = sqlite(QStringLiteral("SELECT h.field_value FROM field_status_history h JOIN entity_data e "
                                                "USING (entity_id) WHERE e.guid = '%1'")
                                     .arg(guid(task)));
    // The pattern is anchored at both ends, so an extra or a lost entry fails as well as a wrong
    // one.
    if (history.isEmpty())
        QCOMPARE(after, before);
    else
        QVERIFY2(QRegularExpression("^" + history + "$").match(after).hasMatch(), qPrintable(after));
}

void TestComputedProperties::hierarchy_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // T2 lies below the task T, which lies below P: the walk passes over the task and stops at the
    // first project. The root rows go on from P to Q, where the chain ends.
    QTest::newRow("parent project through a parent task") << "task" << "T2" << "parentProject" << QVariant(guid("P"));
    QTest::newRow("root project") << "task" << "T2" << "rootProject" << QVariant(guid("Q"));
    QTest::newRow("root project name") << "task" << "T2" << "rootProjectName" << QVariant("Quartal");
    QTest::newRow("project in a project") << "project" << "P" << "rootProject" << QVariant(guid("Q"));
    // A project at the top does not count as its own root, so the answer is an empty text and not
    // "Quartal".
    QTest::newRow("top project has no root") << "project" << "Q" << "rootProjectName" << QVariant("");
    QTest::newRow("task without parent") << "task" << "S0" << "parentProject" << QVariant("");
    QTest::newRow("in branch") << "task" << "T" << "inBranch"
                               << QVariant(QVariantMap{{"name", "Phase"}, {"guid", guid("Phase")}});
    // T3 does have a branch link, but its tag has no name, and the answer is the same empty object
    // as for no branch.
    QTest::newRow("nameless branch") << "task" << "T3" << "inBranch" << QVariant(QVariantMap());
    // P has three branch links. The two with Phase, to T and T2, give one entry, and the nameless
    // one to T3 gives none.
    QTest::newRow("branches once, named only") << "project" << "P" << "branches"
                                               << QVariant(QVariantList{QVariantMap{{"name", "Phase"}, {"guid", guid("Phase")}}});
    QTest::newRow("related tasks of a mail") << "mail" << "M" << "mailRelatedTasks"
                                             << QVariant(QVariantList{guid("T")});
    QTest::newRow("parent") << "task" << "T" << "parent"
                            << QVariant(QVariantMap{{"guid", guid("P")}, {"type", "project"}});
    QTest::newRow("no parent") << "project" << "Q" << "parent" << QVariant(QVariantMap());
}

void TestComputedProperties::hierarchy()
{
    QFETCH(QString, bundle);
    QFETCH(QString, entity);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    const QVariantMap object = read("admin", bundle, entity, {property});
    // Checked on its own because value() also returns a variant for a missing key, and several
    // rows expect a value that is present but empty.
    QVERIFY2(object.contains(property), qPrintable(property));
    QCOMPARE(object.value(property), expected);
}

void TestComputedProperties::ancestryIsTheChainOfParents()
{
    // The chain starts at the parent of the asked entity, so T2 itself does not appear. Q is the
    // last link and carries no "parent" key at all.
    const QJsonObject expected{
        {"guid", guid("T")},
        {"type", "task"},
        {"parent", QJsonObject{{"guid", guid("P")},
                               {"type", "project"},
                               {"parent", QJsonObject{{"guid", guid("Q")}, {"type", "project"}}}}}};
    QCOMPARE(jsonOf(read("admin", "task", "T2", {"ancestry"}).value("ancestry")), expected);
    // A project without parent has none.
    QVERIFY(!read("admin", "project", "Q", {"ancestry", "name"}).contains("ancestry"));
}

void TestComputedProperties::walksEndOnCycles()
{
    // C1's parent is C2, whose parent is C1 again. The walk ends there, so the ancestry holds C2
    // alone, and as no project was met both project properties are empty texts.
    const QVariantMap cycle = read("admin", "task", "C1", {"ancestry", "parentProject", "rootProject"});
    QCOMPARE(jsonOf(cycle.value("ancestry")), (QJsonObject{{"guid", guid("C2")}, {"type", "task"}}));
    QCOMPARE(cycle.value("parentProject"), QVariant(""));
    QCOMPARE(cycle.value("rootProject"), QVariant(""));
    // From KT the walk meets K1, then K2, then K1 once more. The first project is the parent
    // project, and the last one before the repetition is the root.
    const QVariantMap projects = read("admin", "task", "KT", {"parentProject", "rootProject"});
    QCOMPARE(projects.value("parentProject"), QVariant(guid("K1")));
    QCOMPARE(projects.value("rootProject"), QVariant(guid("K2")));
}

void TestComputedProperties::parentMovesWithinRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<QString>("newParent");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("parentAfter");
    // In order: I1 starts below P1, X9 below I1; I2 starts below P1, P1a below P1.
    QTest::newRow("moved") << "admin" << "I1" << "P2" << true << "P2";
    // X9 lies below I1, so this move would make I1 its own ancestor. The expected P2 comes from
    // the row before, so the rows for I1 have to run in this order.
    QTest::newRow("cycle keeps the old parent") << "admin" << "I1" << "X9" << false << "P2";
    QTest::newRow("unknown parent") << "admin" << "I1" << UnknownGuid << false << "P2";
    QTest::newRow("empty detaches") << "admin" << "I1" << "" << true << "";
    // Carla's context rights cover P1 and what is below it. She may write I2 where it is, but the
    // target P2 lies outside, so the move is refused; P1a in the next row lies below P1.
    QTest::newRow("outside the writer's context") << "carla" << "I2" << "P2" << false << "P1";
    QTest::newRow("inside the writer's context") << "carla" << "I2" << "P1a" << true << "P1a";
}

void TestComputedProperties::parentMovesWithinRights()
{
    QFETCH(QString, user);
    QFETCH(QString, invoice);
    QFETCH(QString, newParent);
    QFETCH(bool, accepted);
    QFETCH(QString, parentAfter);
    QCOMPARE(write(user, "invoice", invoice, {{"parent", guid(newParent)}}),
             accepted ? 0 : int(DispatchResult::ExecError));
    // Read as the administrator, so the check of the result does not depend on the rights of the
    // user who wrote.
    const QVariantMap parent = read("admin", "invoice", invoice, {"parent"}).value("parent").toMap();
    QCOMPARE(parent.value("guid").toString(), parentAfter.isEmpty() ? QString() : guid(parentAfter));
    // Never two parents.
    QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r JOIN entity_data e ON "
                                   "e.entity_id = r.field_value_id JOIN field_relative_options o ON o.id = "
                                   "r.field_option_id WHERE e.guid = '%1' AND o.field_value = 'child'")
                        .arg(guid(invoice))),
             parentAfter.isEmpty() ? QString("0") : QString("1"));
}

void TestComputedProperties::perUserFacts_data()
{
    // The expected values come from the three user links at the end of prepareData: anna's
    // favourites M and T, and bert's subscription to T. The same entity is asked as the other user
    // to show that the facts do not leak between users.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("expected");
    QTest::newRow("favourite of anna") << "anna" << "mail" << "M" << "favorited" << true;
    QTest::newRow("not bert's favourite") << "bert" << "mail" << "M" << "favorited" << false;
    QTest::newRow("active for anna") << "anna" << "task" << "T" << "active" << true;
    QTest::newRow("not active for bert") << "bert" << "task" << "T" << "active" << false;
    QTest::newRow("bert subscribed") << "bert" << "task" << "T" << "subscribed" << true;
    QTest::newRow("anna did not") << "anna" << "task" << "T" << "subscribed" << false;
    QTest::newRow("nobody subscribed") << "admin" << "task" << "T2" << "subscribed" << false;
}

void TestComputedProperties::perUserFacts()
{
    QFETCH(QString, user);
    QFETCH(QString, bundle);
    QFETCH(QString, entity);
    QFETCH(QString, property);
    QFETCH(bool, expected);
    QCOMPARE(read(user, bundle, entity, {property}).value(property), QVariant(expected));
}

void TestComputedProperties::mailReadIsPerUser()
{
    QCOMPARE(read("anna", "mail", "M", {"mailRead"}).value("mailRead"), QVariant(false));
    QCOMPARE(write("anna", "mail", "M", {{"mailRead", true}}), 0);
    QCOMPARE(read("anna", "mail", "M", {"mailRead"}).value("mailRead"), QVariant(true));
    // Bert reads the same mail, and anna's flag must not show for him.
    QCOMPARE(read("bert", "mail", "M", {"mailRead"}).value("mailRead"), QVariant(false));
    // Only a boolean is a read flag.
    QCOMPARE(write("anna", "mail", "M", {{"mailRead", "no"}}), int(DispatchResult::ExecError));
    QCOMPARE(read("anna", "mail", "M", {"mailRead"}).value("mailRead"), QVariant(true));
}

void TestComputedProperties::subscribedUsersKeepTheirOrder()
{
    // A function and not a value, because the list is read afresh from the server after each
    // write.
    const auto subscribers = [this] { return read("admin", "task", "TU", {"subscribedUsers"}).value("subscribedUsers"); };
    // Bert was created after anna, so an answer with him first cannot come from the order of
    // creation. The second write swaps the same two users, which changes nothing but the order.
    QCOMPARE(write("admin", "task", "TU", {{"subscribedUsers", QStringList{guid("bert"), guid("anna")}}}), 0);
    QCOMPARE(subscribers(), QVariant(QVariantList{guid("bert"), guid("anna")}));
    QCOMPARE(write("admin", "task", "TU", {{"subscribedUsers", QStringList{guid("anna"), guid("bert")}}}), 0);
    QCOMPARE(subscribers(), QVariant(QVariantList{guid("anna"), guid("bert")}));

    // A task among the users fails the request, which changes nothing (the name neither).
    QCOMPARE(write("admin", "task", "TU",
                   {{"name", "renamed"}, {"subscribedUsers", QStringList{guid("anna"), guid("T")}}}),
             int(DispatchResult::ExecError));
    QCOMPARE(subscribers(), QVariant(QVariantList{guid("anna"), guid("bert")}));
    // TU was made without a name, so a missing name shows that the valid half of the refused
    // request was not kept either.
    QVERIFY(!read("admin", "task", "TU", {"name"}).contains("name"));

    // An empty list removes all subscribers, and the property is then answered as an empty list.
    QCOMPARE(write("admin", "task", "TU", {{"subscribedUsers", QVariantList()}}), 0);
    QCOMPARE(subscribers(), QVariant(QVariantList()));
}

void TestComputedProperties::tagsAreNamedObjectsInOrder()
{
    // The tags are given by name alone. The size check after reading them back also guards the two
    // index accesses.
    QCOMPARE(write("anna", "task", "TG", {{"tags", QVariantList{QVariantMap{{"name", "alpha"}}, QVariantMap{{"name", "beta"}}}}}),
             0);
    const QVariantList tags = read("anna", "task", "TG", {"tags"}).value("tags").toList();
    QCOMPARE(tags.size(), 2);
    QCOMPARE(tags.at(0).toMap().value("name"), QVariant("alpha"));
    QCOMPARE(tags.at(1).toMap().value("name"), QVariant("beta"));
    QCOMPARE(read("bert", "task", "TG", {"tags"}).value("tags").toList(), tags);

    // Reordered by guid and name alike.
    QCOMPARE(write("anna", "task", "TG",
                   {{"tags", QVariantList{QVariantMap{{"guid", tags.at(1).toMap().value("guid")}},
                                          QVariantMap{{"name", "alpha"}}}}}),
             0);
    const QVariantList reordered = read("anna", "task", "TG", {"tags"}).value("tags").toList();
    // Whole objects are compared, guids included, so naming "alpha" must have found the existing
    // tag and not made a second one.
    QCOMPARE(reordered, (QVariantList{tags.at(1), tags.at(0)}));

    // Tags as plain texts are no tag objects: refused, the tags stay.
    QCOMPARE(write("anna", "task", "TG", {{"tags", QStringList{"alpha"}}}), int(DispatchResult::ExecError));
    QCOMPARE(read("anna", "task", "TG", {"tags"}).value("tags").toList(), reordered);
    // Carla may not read the task at all, so no tag reaches her either.
    QVERIFY(read("carla", "task", "TG", {"tags"}).isEmpty());
}

void TestComputedProperties::untouchedEntityHasNoWriter()
{
    // No test writes to T2, which this check depends on. Without a writer the property is still an
    // object, with an empty guid and the type "any".
    QCOMPARE(jsonOf(read("admin", "task", "T2", {"lastModifiedWriter"}).value("lastModifiedWriter")),
             (QJsonObject{{"guid", ""}, {"entityType", "any"}}));
    // A write names its writer.
    QCOMPARE(write("admin", "task", "S7", {{"name", "touched"}}), 0);
    // S7 got its status row by plain SQL and is not used by the status rows, so this write through
    // the server is the first to leave a writer.
    QCOMPARE(jsonOf(read("admin", "task", "S7", {"lastModifiedWriter"}).value("lastModifiedWriter")),
             (QJsonObject{{"guid", TestServer::adminGuid()}, {"entityType", "user"}}));
}

// Runs on a QCoreApplication: the server and its peers get their event loop without the need for a
// display.
QTEST_GUILESS_MAIN(TestComputedProperties)
#include "tst_computedproperties.moc"
