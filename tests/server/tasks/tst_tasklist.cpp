// "TaskList" and "ProjectList" over the wire: a real server on 127.0.0.1 whose account holds
// sixty tasks spread over ten projects, the tasks each case needs beside them, and 10,001 bare
// tasks of the status "deprecated" for the paging bounds. Asked by the administrator, Anna Berg
// (rights on project P), users without context rights, the owner of the private task and
// project, and a user who may only read project Q. Rows are labelled (AccountLabels); every
// list is compared by the labels it holds, and the values of its objects with reading each
// object alone.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"

#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Milliseconds allowed for one peer to log in and connect. Requests use the longer
// ClientRequestTimeoutMs instead.
constexpr int Wait = 10000;
// Numeric entity types, handed to SqlUtil::createEntity for the tags and start events, which this
// fixture creates itself instead of through TaskAccount.
constexpr qint32 TagType = 3;
constexpr qint32 EventType = 12;
// A multiple of 3, 5 and 10, so the modulo spreads come out even: six tasks to a project, twelve
// to a status, twenty to a responsible entry. Changing it, or adding fixture entities before the
// generated ones, can move display id 42 off a generated task, and readDisplayIds() then fails.
constexpr int GeneratedTasks = 60;
// Bare tasks with status BulkStatus, one more than the largest page.
constexpr int BulkTasks = 10001;
// Absent from Statuses, so the bulk tasks stay out of a list unless a row asks for this status by
// name.
const QString BulkStatus = QStringLiteral("deprecated");
const QString TaskModule = QStringLiteral("TaskServer");
const QString ProjectModule = QStringLiteral("ProjectServer");
// Well formed as a guid, but no step of this fixture gives it to an entity.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// Every status a task may have here except BulkStatus, so that lists leave the bulk out.
const QStringList Statuses{"open", "closed", "planned", "pending", "review", "paused", "deferred"};
// The projects the generated tasks are spread over, by index modulo 10.
const QStringList Projects{"P", "P1", "P2", "Q", "L0", "L1", "L2", "L3", "L4", "L5"};
// Holds "road" and "map" as well as "Roadmap" and "mapping", so that prefix matching has something
// to tell apart: "road*" finds "Roadmap", while "map*" finds "mapping" but not "Roadmap", which
// does not begin with "map".
const QStringList Words{"road", "map", "budget", "launch", "design", "report", "review", "Roadmap", "mapping", "plan"};
// Indexed by i modulo 5. As 5 divides 10, the tasks of one project start with the same status: P
// receives tasks 0, 10, 20 and so on, which are "open".
const QStringList GeneratedStatuses{"open", "closed", "pending", "review", "paused"};
// Whom generated task i is given to: i modulo 3.
const QStringList Responsible{"aberg", "gina", "none"};

// The number is padded to two digits, so task 7 is "G07" and the text order of the labels is their
// numeric order.
QString generated(int i)
{
    return QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Builds an expected list from the rule that spread the tasks: keep sees the index i, not the
// label, so a row can state its expectation as i % 3 == 1.
QStringList generatedWhere(const std::function<bool(int)>& keep)
{
    QStringList labels;
    for (int i = 0; i < GeneratedTasks; ++i) {
        if (keep(i))
            labels << generated(i);
    }
    return labels;
}

// Takes its list by value, so the caller's list keeps the server's order.
QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

// A list of count texts, for the bounds of the list parameters.
QStringList texts(int count)
{
    // The texts have the form of guids and differ from one another, such as
    // "{00000000-0000-4000-8000-000000000007}" for i = 7, so one helper fills both the user and
    // the tag parameter.
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("{00000000-0000-4000-8000-%1}").arg(i, 12, 10, QLatin1Char('0'));
    return list;
}

} // namespace

// Runs table-driven cases against one account that is built once and then only read.
// initTestCase() writes the fixture straight into the database, starts the server and logs in one
// peer per user. The list cases then go through list(), which turns labels into guids on the way
// out and guids into labels on the way back, so rows speak in labels throughout. Qt Test calls the
// data functions after initTestCase(), which is why they may use m_task42 and m_displayIds.
class TestTaskList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test pairs the slots by name: the one ending in _data fills the table, and its partner
    // runs once for each row.
    void displayIdSelectsAlone_data();
    void displayIdSelectsAlone();
    void textNeedsEveryWordInOneField_data();
    void textNeedsEveryWordInOneField();
    void filters_data();
    void filters();
    void relevantMode_data();
    void relevantMode();
    void activeMode_data();
    void activeMode();
    void sorting_data();
    void sorting();
    void paging_data();
    void paging();
    void visibility_data();
    void visibility();
    void projectList_data();
    void projectList();
    void refusals_data();
    void refusals();
    // Stands apart from the cases that compare labels: it compares whole objects, so it sends its
    // requests itself instead of through list(), which keeps the guids alone.
    void answersAsReadOneByOne_data();
    void answersAsReadOneByOne();

private:
    // The time-out of the client modules' requests.
    static constexpr int ClientRequestTimeoutMs = 60000;

    // What the cases look at in one answer: the result code, the listed objects as labels in the
    // server's order, and whether more follow after the page.
    struct Listing
    {
        // Neither 0 nor 3, the codes the rows expect, so a Listing that was never filled in cannot
        // pass for an answer.
        int code = -1;
        QStringList labels;
        bool moreData = false;
    };

    // The columns shared by the list tables: function, user, params (labels resolved; an
    // invalid value leaves the parameter out), the labels looked at (empty: all), the labels
    // expected among them, and whether their order counts.
    static void addListColumns();
    // Runs the current row of a table made by addListColumns(). A failed QCOMPARE returns from
    // this helper alone, not from the slot, so the slots call it as their last statement.
    void checkListRow();
    // The answer of user's list; without "filterStatus" and "offsetCount" in params the
    // Statuses and a page of 10,000 are asked for.
    Listing list(const QString& function, const QString& user, const QVariantMap& params, const QStringList& among);

    // Users, events and tags have labels too, so guid("admin"), guid("E1") and guid("tag a") work
    // as they do for tasks and projects.
    QString guid(const QString& label) const { return m_account.guid(label); }
    QStringList shell(const QString& sql) const;

    // Fixture steps, on the account's database before the server starts.
    bool prepareAccount(Database* db);
    // An empty parent makes a top task. R8 names its creator, because Anna's view of a task
    // without parent rests on having created it.
    bool addTask(Database* db, const QString& label, const QString& parent, const QString& status = "open",
                 const QString& creator = QString());
    // Stores a relation pointing from one entity to another. For "blocking", from is the blocked
    // task and to its blocker; for "begin", from is the task and to the start event; for
    // "favorite", from is the user and to the marked task.
    bool link(Database* db, const QString& option, const QString& from, const QString& to);
    bool setOption(Database* db, const QString& table, const QString& label, const QString& option);
    bool setResponsible(Database* db, const QString& label, const QString& user);
    // Takes the bare tag names, such as "a"; the prefix that makes them the labels "tag a" is
    // added inside.
    bool tag(Database* db, const QString& label, const QStringList& tagLabels);
    // The writer matters as much as the time: sorting by "lastModifiedTime" looks at the change
    // times of the asking user.
    bool stampModified(Database* db, const QString& label, const QString& writer, const QString& time);
    bool markDeleted(Database* db, const QString& label);
    bool addBulk(Database* db);
    // Besides filling m_displayIds it sets m_task42 and changes that task's status, so it has to
    // run after the fixture is complete.
    bool readDisplayIds(Database* db);

    // Declared before m_peers, so that destruction in reverse order also drops the connections
    // before the server.
    std::unique_ptr<TestServer> m_server;
    // One logged-in connection per user, kept for the whole run. Requests fetch it with at(),
    // which throws for a user that initTestCase() did not log in.
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    // The two-way book of labels and guids. An entity created past addEntity(), such as a tag, an
    // event or a bulk task, must be inserted here before a row can name it.
    TaskAccount m_account;
    // By label. Projects have display ids as well, and the row for project Q uses one.
    QHash<QString, qint64> m_displayIds;
    // The generated task that holds display id 42.
    QString m_task42;
};

void TestTaskList::initTestCase()
{
    // A QSKIP in initTestCase() skips the whole test case, so a machine without the tool reports a
    // skip, not failures.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is the oracle of the text filter");
    // The order is fixed: prepare() comes before the database location is read from the
    // configuration, the account is written next, and start() follows once the file is complete.
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        // The inner block ends the life of this Database before the server starts on the same
        // file.
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(m_account.prepare(&db));
        QVERIFY(prepareAccount(&db));
        QVERIFY(readDisplayIds(&db));
    }
    QVERIFY(m_server->start());

    // "reader" is created by prepareAccount() and is not one of TaskAccount's own users, so it has
    // to be added here to get a peer.
    QStringList users = TaskAccount::users();
    users << QStringLiteral("reader");
    for (const QString& user : qAsConst(users)) {
        m_peers[user] = ServerPeer::forLogin(*m_server, user, TaskAccount::password());
        // Waits for each login in turn, so that no case sends a request through a peer that is
        // still connecting.
        QTRY_VERIFY_WITH_TIMEOUT(m_peers[user]->connected(), Wait);
    }
}

void TestTaskList::cleanupTestCase()
{
    // The connections go first, while the server they belong to still exists.
    m_peers.clear();
    m_server.reset();
}

// Writes the whole fixture in one pass and stops at the first step that fails. The order of
// creation is part of the data: it decides the entity ids and display ids, on which the rows for
// display id 42, the sort by "displayId" and the ties between equal values rest.
bool TestTaskList::prepareAccount(Database* db)
{
    // The remaining projects, named apart from every label; LD deleted; RP, pending, below P.
    const QStringList projectNames{"Harbour works", "Lighthouse", "Garden", "Orchard", "Bridge", "Tunnel"};
    // Makes L0 to L5. L0, "Harbour works", is the one the text row of the project list finds with
    // "harb".
    for (int i = 0; i < projectNames.size(); ++i) {
        const QString label = QStringLiteral("L%1").arg(i);
        if (!m_account.addEntity(db, label, TaskAccount::ProjectType)
            || !m_account.setText(db, QStringLiteral("field_name_data"), label, projectNames.at(i)))
            return false;
    }
    // LD must stay out of each project list. RP serves the relevant mode, whose rows expect work
    // below a pending project and leave out work below an open one.
    if (!m_account.addEntity(db, QStringLiteral("LD"), TaskAccount::ProjectType)
        || !markDeleted(db, QStringLiteral("LD"))
        || !m_account.addEntity(db, QStringLiteral("RP"), TaskAccount::ProjectType)
        || !m_account.addChild(db, QStringLiteral("P"), QStringLiteral("RP"))
        || !m_account.setStatus(db, QStringLiteral("RP"), QStringLiteral("pending")))
        return false;
    // Besides the right to log in, this user holds "read_context" on Q and no writing right, which
    // sets the list of readable tasks apart from the list of writable ones. createUser() answers
    // an empty text on failure.
    if (AccountUsers::createUser(db, QStringLiteral("reader"), TaskAccount::password(), {QStringLiteral("login")},
                                 {{guid(QStringLiteral("Q")), {QStringLiteral("read_context")}}})
            .isEmpty())
        return false;

    // Sixty tasks of two words from Words, with two more in the explanation.
    for (int i = 0; i < GeneratedTasks; ++i) {
        // Task 5, for example, becomes G05 below L1, "open", named "report review", with the
        // explanation "mapping road" (words 38 % 10 = 8 and 10 % 10 = 0), given to "none". It
        // therefore matches "road map" by its explanation, as G00 does by its name, and so do the
        // tasks ten, twenty and more places after these two.
        const QString label = generated(i);
        if (!addTask(db, label, Projects.at(i % 10), GeneratedStatuses.at(i % 5))
            || !m_account.setText(db, QStringLiteral("field_name_data"), label,
                                  Words.at(i % 10) + QLatin1Char(' ') + Words.at((i * 3 + 1) % 10))
            || !m_account.setText(db, QStringLiteral("field_explanation_data"), label,
                                  Words.at((i * 7 + 3) % 10) + QLatin1Char(' ') + Words.at((i + 5) % 10))
            || !setResponsible(db, label, Responsible.at(i % 3)))
            return false;
    }

    // Text: both words in the name, split over name and explanation, both in the explanation,
    // one word only, both as prefixes of other words; a deleted task that would match.
    const struct { const char* label; const char* name; const char* explanation; const char* status; } texts[] = {
        {"X1", "Road map review", "", "open"},       {"X2", "Road works", "map of the town", "open"},
        {"X3", "Quarter", "the road map for spring", "open"}, {"X4", "Roadmap", "", "open"},
        {"X5", "mapping roads", "", "closed"},       {"D1", "road map deleted", "road map", "open"},
    };
    for (const auto& task : texts) {
        const QString label = QString::fromLatin1(task.label);
        // An empty explanation writes no row at all, so X1, X4 and X5 have no explanation instead
        // of an empty one.
        if (!addTask(db, label, QStringLiteral("L0"), QString::fromLatin1(task.status))
            || !m_account.setText(db, QStringLiteral("field_name_data"), label, QString::fromUtf8(task.name))
            || (*task.explanation
                && !m_account.setText(db, QStringLiteral("field_explanation_data"), label,
                                      QString::fromUtf8(task.explanation))))
            return false;
    }

    // Tags: K1 a and b, K2 a, K3 b, K4 a and "big a", K5 a, b and c, K6 "road map", K7 "map road".
    const QStringList tagNames{"a", "b", "c", "big a", "road map", "map road"};
    // Tags are entities with a name of their own. The label gets the prefix "tag " so that a bare
    // tag name in a request is not taken for a label and replaced by a guid.
    for (const QString& name : tagNames) {
        const QString label = QStringLiteral("tag ") + name;
        const QString made = Utility::SqlUtil(db).createEntity(nullptr, TagType, nullptr, nullptr,
                                                               TestServer::adminGuid());
        m_account.insert(label, made);
        if (made.isEmpty() || !m_account.setText(db, QStringLiteral("field_name_data"), label, name))
            return false;
    }
    const QList<QPair<QString, QStringList>> tagged{
        {"K1", {"a", "b"}}, {"K2", {"a"}}, {"K3", {"b"}}, {"K4", {"a", "big a"}},
        {"K5", {"a", "b", "c"}}, {"K6", {"road map"}}, {"K7", {"map road"}},
    };
    // All seven lie below L1, and filters_data() looks at just these labels, so other tasks cannot
    // disturb the tag rows.
    for (const auto& task : tagged) {
        if (!addTask(db, task.first, QStringLiteral("L1")) || !tag(db, task.first, task.second))
            return false;
    }
    // K1 and K4 both belong to Gina and both carry the tag "a", but K4 also has "big a". The row
    // "users and tags" uses the pair to show that the number of matching tags has to equal the
    // number of names asked for.
    if (!setResponsible(db, QStringLiteral("K1"), QStringLiteral("gina"))
        || !setResponsible(db, QStringLiteral("K4"), QStringLiteral("gina")))
        return false;
    // L0 is a project with both tags, which gives the project list something to find by tag.
    if (!tag(db, QStringLiteral("D1"), {"a", "b"}) || !tag(db, QStringLiteral("L0"), {"a", "b"}))
        return false;

    // Relevant work of Anna (all "open", below the pending RP unless said): R1 plain, R2 below
    // the open P1, R3 blocked by the open B1, R4 by the closed B2, R5 starting in 2999, R6
    // started in 2000, R7 given to Gina, R8 without parent, created by Anna.
    if (!addTask(db, QStringLiteral("B1"), QStringLiteral("RP"))
        || !addTask(db, QStringLiteral("B2"), QStringLiteral("RP"), QStringLiteral("closed")))
        return false;
    // Each of R2, R3, R5 and R7 fails exactly one condition of Anna's relevant work, so a row that
    // lifts one condition gains exactly one task.
    const QList<QPair<QString, QString>> relevant{{"R1", "RP"}, {"R2", "P1"}, {"R3", "RP"}, {"R4", "RP"},
                                                   {"R5", "RP"}, {"R6", "RP"}, {"R7", "RP"}, {"R8", ""}};
    for (const auto& task : relevant) {
        if (!addTask(db, task.first, task.second, QStringLiteral("open"),
                     task.second.isEmpty() ? guid(QStringLiteral("aberg")) : QString())
            || !setResponsible(db, task.first, task.first == QLatin1String("R7") ? "gina" : "aberg"))
            return false;
    }
    // A start date belongs to an event entity, not to the task, so each date needs its event
    // first; the "begin" link below ties it to R5 or R6. The years 2999 and 2000 lie far enough
    // from the present to stay future and past.
    const QList<QPair<QString, QString>> starts{{"E1", "2999-01-01 00:00:00"}, {"E2", "2000-01-01 00:00:00"}};
    for (const auto& start : starts) {
        const QString made = Utility::SqlUtil(db).createEntity(nullptr, EventType, nullptr, nullptr,
                                                               TestServer::adminGuid());
        m_account.insert(start.first, made);
        if (made.isEmpty()
            || !m_account.setText(db, QStringLiteral("field_startdateestimated_data"), start.first, start.second))
            return false;
    }
    // Each pair differs in one thing: R3 and R4 in the status of their blocker, R5 and R6 in the
    // side of today on which their start lies.
    if (!link(db, QStringLiteral("blocking"), QStringLiteral("R3"), QStringLiteral("B1"))
        || !link(db, QStringLiteral("blocking"), QStringLiteral("R4"), QStringLiteral("B2"))
        || !link(db, QStringLiteral("begin"), QStringLiteral("R5"), QStringLiteral("E1"))
        || !link(db, QStringLiteral("begin"), QStringLiteral("R6"), QStringLiteral("E2")))
        return false;

    // Sorting: names, statuses, priorities and the administrator's own change times apart; S3's
    // only change is Gina's. S5 is "planned", which ranks nowhere.
    const struct { const char* label; const char* name; const char* status; const char* priority; const char* time; }
        sorted[] = {
            {"S1", "sort beta", "review", "high", "2030-01-03 00:00:00"},
            {"S2", "Sort alpha", "open", "low", "2030-01-01 00:00:00"},
            {"S3", "sort Delta", "closed", "", ""},
            {"S4", "sort gamma", "pending", "critical", "2030-01-02 00:00:00"},
            {"S5", "sort epsilon", "planned", "", ""},
        };
    // Empty texts in the table mean "write nothing": S3 and S5 get no priority and drop out when
    // sorting by it. The tasks are created in the order S1 to S5, which the "displayId" rows rely
    // on.
    for (const auto& task : sorted) {
        const QString label = QString::fromLatin1(task.label);
        if (!addTask(db, label, QStringLiteral("L2"), QString::fromLatin1(task.status))
            || !m_account.setText(db, QStringLiteral("field_name_data"), label, QString::fromLatin1(task.name))
            || (*task.priority
                && !setOption(db, QStringLiteral("priority"), label, QString::fromLatin1(task.priority)))
            || (*task.time && !stampModified(db, label, QStringLiteral("admin"), QString::fromLatin1(task.time))))
            return false;
    }
    // Gina's time is later than the others, so S3 would lead the descending order if her change
    // counted. The rows expect it last, as a task without a time.
    if (!stampModified(db, QStringLiteral("S3"), QStringLiteral("gina"), QStringLiteral("2031-01-01 00:00:00")))
        return false;
    // The administrator's active tasks, marked in this order.
    for (const QString label : {"S3", "S1", "S5", "S4", "S2", "D1"}) {
        // Each mark is a row of its own, so the insertion order is the marking order the active
        // rows expect. D1 is marked too, and must still not be listed once it is deleted.
        if (!link(db, QStringLiteral("favorite"), QStringLiteral("admin"), label))
            return false;
    }

    // Tops: U1 and U2 without parent, U3 below the task U1.
    if (!addTask(db, QStringLiteral("U1"), QString()) || !addTask(db, QStringLiteral("U2"), QString())
        || !addTask(db, QStringLiteral("U3"), QStringLiteral("U1")))
        return false;
    // The bulk comes last, so that its tasks take display ids after those of the labelled ones.
    // Added before the generated tasks, it would take number 42.
    return markDeleted(db, QStringLiteral("D1")) && addBulk(db);
}

// The entity has to exist before its status and its parent can refer to it; the chain of && keeps
// that order and stops at the first failure.
bool TestTaskList::addTask(Database* db, const QString& label, const QString& parent, const QString& status,
                           const QString& creator)
{
    return m_account.addEntity(db, label, TaskAccount::TaskType, creator)
           && m_account.setStatus(db, label, status)
           && (parent.isEmpty() || m_account.addChild(db, parent, label));
}

// The statement looks up both entities and the option by text and inserts what the SELECT yields.
// With an unknown guid or option the SELECT is empty, which SQL does not treat as an error, so a
// new call needs an option value present in field_relative_options.
bool TestTaskList::link(Database* db, const QString& option, const QString& from, const QString& to)
{
    return SqlRows::run(db,
                        QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                       " field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0"
                                       " FROM entity_data a, entity_data b, field_relative_options o"
                                       " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?"),
                        {guid(from), guid(to), option});
}

// A table name cannot be bound as a parameter, so it is placed in the text; arg() replaces both
// occurrences of the marker. With "priority" the tables are field_priority_data and
// field_priority_options.
bool TestTaskList::setOption(Database* db, const QString& table, const QString& label, const QString& option)
{
    return SqlRows::run(db,
                        QStringLiteral("INSERT OR REPLACE INTO field_%1_data (entity_id, field_value_id)"
                                       " SELECT e.entity_id, o.id FROM entity_data e, field_%1_options o"
                                       " WHERE e.guid = ? AND o.field_value = ?").arg(table),
                        {guid(label), option});
}

// The value is the user's entity itself, not an option, so both sides are looked up in
// entity_data. OR REPLACE lets a new row take the place of one it conflicts with on a unique key.
bool TestTaskList::setResponsible(Database* db, const QString& label, const QString& user)
{
    return SqlRows::run(db,
                        QStringLiteral("INSERT OR REPLACE INTO field_responsibleuser_data (entity_id, field_value_id)"
                                       " SELECT e.entity_id, u.entity_id FROM entity_data e, entity_data u"
                                       " WHERE e.guid = ? AND u.guid = ?"),
                        {guid(label), guid(user)});
}

// A plain INSERT for each name, as a task may carry several tags. On a failure the rows written
// before it stay.
bool TestTaskList::tag(Database* db, const QString& label, const QStringList& tagNames)
{
    for (const QString& name : tagNames) {
        if (!SqlRows::run(db,
                          QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id)"
                                         " SELECT e.entity_id, t.entity_id FROM entity_data e, entity_data t"
                                         " WHERE e.guid = ? AND t.guid = ?"),
                          {guid(label), guid(QStringLiteral("tag ") + name)}))
            return false;
    }
    return true;
}

// The time is the first bound value because its marker stands in the SELECT list, ahead of the two
// guids in the WHERE clause.
bool TestTaskList::stampModified(Database* db, const QString& label, const QString& writer, const QString& time)
{
    return SqlRows::run(db,
                        QStringLiteral("INSERT INTO field_lastmodifiedtime_private_data (entity_id, field_value,"
                                       " writer_id) SELECT e.entity_id, ?, w.entity_id FROM entity_data e,"
                                       " entity_data w WHERE e.guid = ? AND w.guid = ?"),
                        {time, guid(label), guid(writer)});
}

// Sets a flag and keeps the row, so names, tags and marks of a deleted entity remain in their
// tables. That is what lets D1 test whether the lists leave it out.
bool TestTaskList::markDeleted(Database* db, const QString& label)
{
    return SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"), {guid(label)});
}

bool TestTaskList::addBulk(Database* db)
{
    // Guids "{00000000-0000-4000-8000-b00000000001}" and on, labelled "bulk <n>".
    const QString bulkGuid = QStringLiteral("'{00000000-0000-4000-8000-b' || printf('%011d', i) || '}'");
    // The recursion yields 1 to BulkTasks, as its last step runs for i = BulkTasks - 1. bulkGuid
    // goes in with the last arg(), since its own %011d would be read as a marker by a later one.
    // Display ids are then handed out in the order of entity ids, so that sorting by them gives
    // bulk 1, 2, 3. The later statements find the tasks by the guid prefix ending in "b".
    if (!SqlRows::run(db,
                      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                                     " INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
                                     " SELECT t.id, 1, '2024-01-01 00:00:00', %2 FROM n, types_entity t"
                                     " WHERE t.entity_type = 'task'").arg(BulkTasks).arg(bulkGuid))
        || !SqlRows::run(db, QStringLiteral("INSERT INTO field_displayid_data (entity_id) SELECT entity_id"
                                            " FROM entity_data WHERE guid LIKE '{00000000-0000-4000-8000-b%'"
                                            " ORDER BY entity_id"))
        || !SqlRows::run(db, QStringLiteral("INSERT INTO field_status_data (entity_id, field_value_id)"
                                            " SELECT e.entity_id, o.id FROM entity_data e, field_status_options o"
                                            " WHERE e.guid LIKE '{00000000-0000-4000-8000-b%' AND o.field_value = ?"),
                         {BulkStatus}))
        return false;
    // Registers just the four bulk tasks that rows name. The padding to eleven digits has to agree
    // with the printf above, or the labels would point to guids that no task has.
    for (int i : {1, 2, 3, BulkTasks})
        m_account.insert(QStringLiteral("bulk %1").arg(i),
                         QStringLiteral("{00000000-0000-4000-8000-b%1}").arg(i, 11, 10, QLatin1Char('0')));
    return true;
}

bool TestTaskList::readDisplayIds(Database* db)
{
    // Reads the numbers back from the database, because the inserts leave display_id out and the
    // table assigns it.
    OrvoSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT guid, display_id FROM entity_data JOIN field_displayid_data"
                                      " USING (entity_id)"))
        || !query.exec())
        return false;
    // Goes over tasks and projects alike, as both have display ids.
    while (query.next()) {
        const QString label = m_account.labelOf(query.value(0).toString());
        m_displayIds.insert(label, query.value(1).toLongLong());
        if (query.value(1).toLongLong() == 42)
            m_task42 = label;
    }
    // The task of display id 42 is a generated one, which no row filters out otherwise; it
    // becomes "deferred", a status the rows below do not ask for alone.
    if (!m_task42.startsWith(QLatin1Char('G'))) {
        // Reached as well when nothing holds the number, since the label is empty then. It usually
        // means that entities were added or removed ahead of the generated tasks.
        qWarning() << "display id 42 belongs to" << m_task42;
        return false;
    }
    // "deferred" is one of Statuses, so the task stays in lists that ask for the default statuses.
    return m_account.setStatus(db, m_task42, QStringLiteral("deferred"));
}

// Runs the sqlite3 program on the file the server is using, so the oracle does not pass through
// the server's own query code.
QStringList TestTaskList::shell(const QString& sql) const
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

TestTaskList::Listing TestTaskList::list(const QString& function, const QString& user, const QVariantMap& params,
                                         const QStringList& among)
{
    // Defaults first, then the row's own parameters over them. Without "filterStatus" a plain list
    // would be refused with code 3, and without "offsetCount" it would come back empty.
    QVariantMap request{{"filterStatus", Statuses}, {"offsetCount", 10000}};
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // An invalid QVariant, written {} in the rows, takes a default out of the request. An
        // empty QStringList is valid and is sent as an empty list, so the two test different
        // requests.
        if (it.value().isValid())
            request.insert(it.key(), m_account.resolved(it.value()));
        else
            request.remove(it.key());
    }
    const QString module = function == QLatin1String("ProjectList") ? ProjectModule : TaskModule;
    // As long as a client module waits: a filter of 10,000 names takes the server about two
    // seconds of one core, and a loaded machine may stretch that past a peer's usual wait.
    const RawAnswer answer = m_peers.at(user)->ask(module, function, request, ClientRequestTimeoutMs);
    Listing listing;
    listing.code = answer.code;
    listing.moreData = answer.data.value(QStringLiteral("moreData")).toBool();
    // The labels to look at become guids once, before the loop compares them with the listed
    // objects.
    const QStringList wanted = m_account.guids(among);
    // Objects outside among are skipped and the others keep the server's order, so a row can check
    // the relative order of a few tasks within a long list.
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
        const QString listed = object.toMap().value(QStringLiteral("guid")).toString();
        if (among.isEmpty() || wanted.contains(listed))
            listing.labels << m_account.labelOf(listed);
    }
    return listing;
}

// The columns are filled by position: a row has to supply its values in exactly this order and
// with these types.
void TestTaskList::addListColumns()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QStringList>("among");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("ordered");
}

void TestTaskList::checkListRow()
{
    QFETCH(QString, function);
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(QStringList, among);
    QFETCH(QStringList, expected);
    QFETCH(bool, ordered);

    // The code is compared before the labels, so a refused request shows up as its code and not as
    // an empty list.
    const Listing listing = list(function, user, params, among);
    QCOMPARE(listing.code, 0);
    if (ordered)
        QCOMPARE(listing.labels, expected);
    else
        QCOMPARE(sortedList(listing.labels), sortedList(expected));
}

void TestTaskList::displayIdSelectsAlone_data()
{
    addListColumns();
    const QString task = QStringLiteral("TaskList");
    const QStringList only42{m_task42};
    // Shared by the rows that send nothing but the number; list() adds the default statuses.
    const QVariantMap by42{{"filterString", "42"}};
    // The {} leaves "filterStatus" out, which refusals_data() expects to be answered with 3 when
    // there is no number.
    QTest::newRow("42 without a status") << task << "admin" << QVariantMap{{"filterString", "42"}, {"filterStatus", {}}}
                                         << QStringList() << only42 << true;
    // None of these filters would let the task through: it is "deferred", not "closed", is not the
    // owner's, has no tag and lies below a project. It is listed because the number decides alone.
    QTest::newRow("42 whatever the other filters")
        << task << "admin"
        << QVariantMap{{"filterString", "42"}, {"filterStatus", QStringList{"closed"}},
                       {"filterUserGuids", QStringList{"owner"}}, {"filterTagNames", QStringList{"zzz"}},
                       {"findOnlyTop", true}}
        << QStringList() << only42 << true;
    // The generated tasks are given to Anna, Gina or "none", so this one is not the
    // administrator's relevant work, and is listed all the same.
    QTest::newRow("42 in the relevant mode")
        << task << "admin" << QVariantMap{{"filterString", "42"}, {"filterMode", "relevant"}} << QStringList()
        << only42 << true;
    QTest::newRow("42 to a user without context rights") << task << "gina" << by42 << QStringList() << only42 << true;
    // The answer is an empty list with code 0, not a refusal, as checkListRow() compares the code
    // as well.
    QTest::newRow("the number of a deleted task")
        << task << "admin" << QVariantMap{{"filterString", QString::number(m_displayIds.value("D1"))}}
        << QStringList() << QStringList() << true;
    // TX is the owner's private task. The three rows show that its number opens it to its creator
    // alone and not even to the administrator.
    const QVariantMap byTX{{"filterString", QString::number(m_displayIds.value("TX"))}};
    QTest::newRow("a private task's number to its creator") << task << "owner" << byTX << QStringList()
                                                           << QStringList{"TX"} << true;
    QTest::newRow("a private task's number to another user") << task << "gina" << byTX << QStringList()
                                                             << QStringList() << true;
    QTest::newRow("a private task's number to the administrator") << task << "admin" << byTX << QStringList()
                                                                 << QStringList() << true;
    // No number and no text: the status filter alone.
    const QStringList sorts{"S1", "S2", "S3", "S4", "S5"};
    for (const char* text : {"-5", "0", "   "}) {
        // The default statuses and a full page apply here, so the five S tasks appear. ProjectList
        // takes "-5" differently, as its own row shows.
        QTest::addRow("TaskList \"%s\" filters nothing", text)
            << task << "admin" << QVariantMap{{"filterString", text}} << sorts << sorts << false;
    }
}

void TestTaskList::displayIdSelectsAlone()
{
    checkListRow();
}

void TestTaskList::textNeedsEveryWordInOneField_data()
{
    QTest::addColumn<QString>("filterString");
    // The oracle's MATCH expression.
    QTest::addColumn<QString>("match");
    // found must appear in the oracle and so in the list, and missed must not be listed. Neither
    // is the complete result, as generated tasks match as well.
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("missed");

    // X2 has one word in its name and the other in its explanation, X4 has the single word
    // "Roadmap", which does not begin with "map", and D1 is deleted.
    const QStringList split{"X2", "X4", "D1"};
    QTest::newRow("road map") << "road map" << "road* map*" << QStringList{"X1", "X3", "X5"} << split;
    // Expects the same tasks as "road map": stars are dropped and case does not matter.
    QTest::newRow("stars and capitals") << "ROAD* *Map" << "road* map*" << QStringList{"X1", "X3", "X5"} << split;
    QTest::newRow("reversed") << "map road" << "road* map*" << QStringList{"X1", "X3", "X5"} << split;
    // With one word there is nothing to split, so X2 and X4 join the result and D1 alone stays
    // out.
    QTest::newRow("one word") << "road" << "road*" << QStringList{"X1", "X2", "X3", "X4", "X5"}
                              << QStringList{"D1"};
    // If OR worked as an operator, X1 would match through "road". As plain text it is a third word
    // to be found, and no task has "zebra".
    QTest::newRow("query syntax is text") << "road OR zebra" << "\"road*\" \"or*\" \"zebra*\"" << QStringList()
                                          << QStringList{"X1"};
}

void TestTaskList::textNeedsEveryWordInOneField()
{
    QFETCH(QString, filterString);
    QFETCH(QString, match);
    QFETCH(QStringList, found);
    QFETCH(QStringList, missed);

    // Live, non-private tasks matching in their name or in their explanation, as the sqlite3
    // shell finds them in the same file.
    const QString oracleSql = QStringLiteral(
        "SELECT e.guid FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
        " WHERE t.entity_type = 'task' AND e.deleted = 0"
        " AND e.entity_id NOT IN (SELECT entity_id FROM field_private_data WHERE field_value = 1)"
        " AND e.entity_id IN (SELECT entity_id FROM field_name_fts WHERE field_value MATCH '%1'"
        " UNION SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH '%1')");
    // Each field has its own full-text table, and MATCH wants the words together in one row, so a
    // word in the name and another in the explanation do not add up. UNION lists a task once when
    // both fields match.
    const QStringList oracle = m_account.labels(shell(oracleSql.arg(match)));
    // Checks the oracle itself first, so that a wrong MATCH expression fails here and not in the
    // comparison with the server.
    for (const QString& label : found)
        QVERIFY2(oracle.contains(label), qPrintable(label));

    const Listing listing = list(QStringLiteral("TaskList"), QStringLiteral("admin"),
                                 {{"filterString", filterString}}, {});
    QCOMPARE(listing.code, 0);
    // The complete result is compared, generated tasks included. For "road map" these are the ones
    // whose index ends in 0, by name, and in 5, by explanation.
    QCOMPARE(sortedList(listing.labels), sortedList(oracle));
    for (const QString& label : missed)
        QVERIFY2(!listing.labels.contains(label), qPrintable(label));
    // The generated names give the word pairs their weight, not just the hand-made tasks.
    if (found.size() > 1)
        QVERIFY(oracle.size() > found.size());
}

void TestTaskList::filters_data()
{
    addListColumns();
    const QString task = QStringLiteral("TaskList");
    const QStringList tagged{"K1", "K2", "K3", "K4", "K5", "K6", "K7"};
    const auto tags = [](const QStringList& names) { return QVariantMap{{"filterTagNames", names}}; };
    // Two tags matching a count as two, as K4 shows.
    QTest::newRow("tags a and b") << task << "admin" << tags({"a", "b"}) << tagged << QStringList{"K1", "K4", "K5"}
                                  << false;
    // Names match without regard to case. K4 stays out, since it has "a" and "big a" but no "b".
    QTest::newRow("tag B matches b") << task << "admin" << tags({"B"}) << tagged << QStringList{"K1", "K3", "K5"}
                                     << false;
    // K7 holds the same two words the other way round and must not match.
    QTest::newRow("a tag name is one phrase") << task << "admin" << tags({"road map"}) << tagged
                                              << QStringList{"K6"} << false;
    // Were these read as query syntax, the request could fail or match K tasks. The row expects
    // code 0 and an empty result.
    QTest::newRow("quotes and operators stay text")
        << task << "admin" << tags({"a\" OR \"b", "NEAR(a b)", "*"}) << tagged << QStringList() << false;
    // An empty list of tags means no tag filter, so the seven tasks are listed as if it were not
    // there.
    QTest::newRow("no tags") << task << "admin" << tags({}) << tagged << tagged << false;

    const QStringList all = generatedWhere([](int) { return true; });
    // The values are labels, which list() replaces with the guids the server expects; UnknownGuid
    // is already one.
    const auto users = [](const QStringList& guids) { return QVariantMap{{"filterUserGuids", guids}}; };
    QTest::newRow("one user") << task << "admin" << users({"gina"}) << all
                              << generatedWhere([](int i) { return i % 3 == 1; }) << false;
    // Users are alternatives, whereas several tag names have to be met together.
    QTest::newRow("any of two users") << task << "admin" << users({"gina", "none"}) << all
                                      << generatedWhere([](int i) { return i % 3 != 0; }) << false;
    QTest::newRow("an unknown user") << task << "admin" << users({UnknownGuid}) << all << QStringList() << false;
    // Both filters apply at once. K1 has one tag matching "a" and passes. K4 has two, "a" and "big
    // a", against one name asked for, and is not expected, though it is Gina's as well.
    QTest::newRow("users and tags") << task << "admin"
                                    << QVariantMap{{"filterUserGuids", QStringList{"gina"}},
                                                   {"filterTagNames", QStringList{"a"}}}
                                    << all + tagged << QStringList{"K1"} << false;

    // An unknown status beside a known one is dropped.
    const QStringList sorts{"S1", "S2", "S3", "S4", "S5"};
    const auto statuses = [](const QStringList& names) { return QVariantMap{{"filterStatus", names}}; };
    QTest::newRow("open and an unknown status") << task << "admin" << statuses({"open", "nonsense"}) << sorts
                                                << QStringList{"S2"} << false;
    QTest::newRow("pending and closed") << task << "admin" << statuses({"pending", "closed"}) << sorts
                                        << QStringList{"S3", "S4"} << false;
    // "planned" can be asked for as a filter even though it has no rank when sorting by status.
    QTest::newRow("planned") << task << "admin" << statuses({"planned"}) << sorts << QStringList{"S5"} << false;

    const QStringList tops{"U1", "U2", "U3", "TP", "G00", "TX"};
    // U3 lies below the task U1, so a parent task is enough to stop it being a top. TX is a top
    // too, but private, and shows up in the owner's row alone.
    QTest::newRow("only tops") << task << "admin" << QVariantMap{{"findOnlyTop", true}} << tops
                               << QStringList{"U1", "U2"} << false;
    QTest::newRow("only tops of the owner") << task << "owner" << QVariantMap{{"findOnlyTop", true}} << tops
                                            << QStringList{"U1", "U2", "TX"} << false;
}

void TestTaskList::filters()
{
    checkListRow();
}

void TestTaskList::relevantMode_data()
{
    addListColumns();
    const QString task = QStringLiteral("TaskList");
    const QStringList among{"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "B1", "B2"};
    // R1 meets the conditions plainly, R4 because its blocker is closed, R6 because its start has
    // passed, and R8 because a task without parent has no project state to fail on.
    const QStringList base{"R1", "R4", "R6", "R8"};
    const auto relevant = [](const QVariantMap& options) {
        QVariantMap params = options;
        params.insert(QStringLiteral("filterMode"), QStringLiteral("relevant"));
        return params;
    };
    QTest::newRow("no option") << task << "aberg" << relevant({}) << among << base << false;
    QTest::newRow("ignoring the project state") << task << "aberg" << relevant({{"optionIgnoreProjectState", true}})
                                                << among << base + QStringList{"R2"} << false;
    QTest::newRow("ignoring blockers") << task << "aberg" << relevant({{"optionIgnoreBlocked", true}}) << among
                                       << base + QStringList{"R3"} << false;
    QTest::newRow("ignoring start dates") << task << "aberg" << relevant({{"optionIgnoreStartDate", true}}) << among
                                          << base + QStringList{"R5"} << false;
    // Even with the three conditions lifted, R7 stays out as Gina's, and B1 and B2 because they
    // are given to nobody.
    QTest::newRow("ignoring all three")
        << task << "aberg"
        << relevant({{"optionIgnoreProjectState", true}, {"optionIgnoreBlocked", true},
                     {"optionIgnoreStartDate", true}})
        << among << base + QStringList{"R2", "R3", "R5"} << false;
    // The mode looks at the asking user's work: a filter on Gina neither adds R7 nor removes
    // Anna's tasks.
    QTest::newRow("other users are no matter")
        << task << "aberg" << relevant({{"filterUserGuids", QStringList{"gina"}}}) << among << base << false;
    QTest::newRow("another user's relevant work") << task << "gina" << relevant({}) << among << QStringList{"R7"}
                                                  << false;
    // The mode name is case-sensitive. With a capital it selects no mode, and the ten tasks come
    // back as in a plain list.
    QTest::newRow("Relevant is the plain list") << task << "aberg" << QVariantMap{{"filterMode", "Relevant"}} << among
                                                << among << false;
}

void TestTaskList::relevantMode()
{
    checkListRow();
}

void TestTaskList::activeMode_data()
{
    addListColumns();
    const QString task = QStringLiteral("TaskList");
    // D1 is looked at but never expected: it is marked as active and deleted.
    const QStringList among{"S1", "S2", "S3", "S4", "S5", "D1"};
    const auto active = [](const QString& role, bool ascending) {
        return QVariantMap{{"filterMode", "active"}, {"sortRole", role}, {"sortAsc", ascending}};
    };
    QTest::newRow("in marking order") << task << "admin" << active("", true) << among
                                      << QStringList{"S3", "S1", "S5", "S4", "S2"} << true;
    QTest::newRow("in reverse marking order") << task << "admin" << active("", false) << among
                                              << QStringList{"S2", "S4", "S5", "S1", "S3"} << true;
    // Case does not count: "sort Delta" comes after "sort beta", where a comparison by character
    // code would put the capital D first.
    QTest::newRow("synopsis") << task << "admin" << active("synopsis", true) << among
                              << QStringList{"S2", "S1", "S3", "S5", "S4"} << true;
    QTest::newRow("displayId descending") << task << "admin" << active("displayId", false) << among
                                          << QStringList{"S5", "S4", "S3", "S2", "S1"} << true;
    // The expected ranks run open, pending, review, closed. S5 is "planned", has no rank and drops
    // out of the answer instead of going to an end.
    QTest::newRow("status") << task << "admin" << active("status", true) << among
                            << QStringList{"S2", "S4", "S1", "S3"} << true;
    QTest::newRow("priority") << task << "admin" << active("priority", true) << among
                              << QStringList{"S2", "S1", "S4"} << true;
    // S1, S4 and S2 carry the administrator's times from January 3 down to January 1. S5 and S3
    // have none of his and follow, the higher entity id first.
    QTest::newRow("lastModifiedTime descending") << task << "admin" << active("lastModifiedTime", false) << among
                                                 << QStringList{"S1", "S4", "S2", "S5", "S3"} << true;
    QTest::newRow("dueDate keeps the marking order") << task << "admin" << active("dueDate", true) << among
                                                     << QStringList{"S3", "S1", "S5", "S4", "S2"} << true;
    // Taken at their word, the text would keep S2 alone, the status S3 alone and the top filter
    // none of them. The active mode lists its five tasks regardless.
    QVariantMap filtered = active("", true);
    filtered.insert(QStringLiteral("filterString"), QStringLiteral("alpha"));
    filtered.insert(QStringLiteral("filterStatus"), QStringList{"closed"});
    filtered.insert(QStringLiteral("findOnlyTop"), true);
    QTest::newRow("filters have no effect") << task << "admin" << filtered << among
                                            << QStringList{"S3", "S1", "S5", "S4", "S2"} << true;
    // The marks start from the administrator's entity, so Gina's list holds none of these tasks.
    QTest::newRow("another user's active tasks") << task << "gina" << active("", true) << among << QStringList()
                                                 << true;
}

void TestTaskList::activeMode()
{
    checkListRow();
}

void TestTaskList::sorting_data()
{
    addListColumns();
    const QString task = QStringLiteral("TaskList");
    const QStringList among{"S1", "S2", "S3", "S4", "S5"};
    // Leaves the mode out, so these rows sort the plain list, while activeMode_data() sorts the
    // marked tasks by much the same roles.
    const auto sorted = [](const QString& role, bool ascending) {
        return QVariantMap{{"sortRole", role}, {"sortAsc", ascending}};
    };
    // Objects without a rank, a priority or a name drop out; equal values go by entity id
    // descending; the administrator's own change times count, Gina's do not.
    const struct { const char* role; bool ascending; QStringList order; } rows[] = {
        {"synopsis", true, {"S2", "S1", "S3", "S5", "S4"}},
        {"name", false, {"S4", "S5", "S3", "S1", "S2"}},
        {"displayId", true, {"S1", "S2", "S3", "S4", "S5"}},
        {"status", true, {"S2", "S4", "S1", "S3"}},
        {"status", false, {"S3", "S1", "S4", "S2"}},
        {"priority", false, {"S4", "S1", "S2"}},
        {"lastModifiedTime", true, {"S5", "S3", "S2", "S4", "S1"}},
    };
    // The tie rule shows in "lastModifiedTime": S5 and S3 have no time that counts, and S5,
    // created later, comes first here in ascending order just as it does in the descending active
    // row.
    for (const auto& row : rows) {
        QTest::addRow("%s %s", row.role, row.ascending ? "ascending" : "descending")
            << task << "admin" << sorted(row.role, row.ascending) << among << row.order << true;
    }
    // Roles whose tables the list does not join list unsorted.
    for (const char* role : {"dueDate", "firstname", "lastname", "unknown"}) {
        // The order is left unchecked, since an unsorted list promises none; what counts is that
        // no object drops out and the code is 0.
        QTest::addRow("%s", role) << task << "admin" << sorted(role, true) << among << among << false;
        QTest::addRow("project list by %s", role) << "ProjectList" << "admin" << sorted(role, true)
                                                  << QStringList{"P", "Q"} << QStringList{"P", "Q"} << false;
    }
}

void TestTaskList::sorting()
{
    checkListRow();
}

void TestTaskList::paging_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("count");
    // The labels expected among the first objects (all of them when count is small).
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<bool>("moreData");

    // Position and count are QVariants so that a row can pass an invalid one, which makes list()
    // take the parameter out of the request.
    const auto bulk = [](const QVariant& position, const QVariant& count) {
        return QVariantMap{{"filterStatus", QStringList{BulkStatus}}, {"sortRole", "displayId"}, {"sortAsc", true},
                           {"offsetPosition", position}, {"offsetCount", count}};
    };
    const QStringList firstThree{"bulk 1", "bulk 2", "bulk 3"};
    // No count, 0 and a negative count alike give an empty page, and moreData is true because
    // tasks lie beyond it.
    QTest::newRow("no count") << "admin" << bulk(0, QVariant()) << 0 << QStringList() << true;
    QTest::newRow("count 0") << "admin" << bulk(0, 0) << 0 << QStringList() << true;
    QTest::newRow("count -1") << "admin" << bulk(0, -1) << 0 << QStringList() << true;
    // The count is cut down to 10,000. One bulk task remains after that page, so moreData has to
    // be true.
    QTest::newRow("count 20,000 is 10,000") << "admin" << bulk(0, 20000) << 10000 << firstThree << true;
    QTest::newRow("position -1 is 0") << "admin" << bulk(-1, 3) << 3 << firstThree << true;
    // Positions count from 0: position 10,000 is the 10,001st and last task, so one object comes
    // back and nothing follows.
    QTest::newRow("short last page") << "admin" << bulk(BulkTasks - 1, 10000) << 1
                                     << QStringList{QStringLiteral("bulk %1").arg(BulkTasks)} << false;
    // A position past the end is an empty page with code 0, and moreData is false.
    QTest::newRow("position 200,000") << "admin" << bulk(200000, 10) << 0 << QStringList() << false;
    // Deleted tasks and other users' private ones are left out before the page is cut.
    QTest::newRow("a deleted task fills no page")
        << "admin" << QVariantMap{{"filterString", "deleted"}, {"offsetCount", 1}} << 0 << QStringList() << false;
    QTest::newRow("another user's private task fills no page")
        << "gina" << QVariantMap{{"filterString", QString::number(m_displayIds.value("TX"))}, {"offsetCount", 1}} << 0
        << QStringList() << false;
    // The first three tasks by display id are TP, TP2 and TQ; Anna reads only the first two.
    const QVariantMap thinned{{"sortRole", "displayId"}, {"sortAsc", true}, {"offsetCount", 3}};
    // Three tasks are cut for the page and Anna's rights remove TQ afterwards. She gets two
    // objects although she asked for three and more follow, so a short page does not mean the end
    // of the list.
    QTest::newRow("a page thinned by the access filter") << "aberg" << thinned << 2 << QStringList{"TP", "TP2"}
                                                         << true;
}

void TestTaskList::paging()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    QFETCH(bool, moreData);

    // No labels are given to look at, so the size is that of the whole page.
    const Listing listing = list(QStringLiteral("TaskList"), user, params, {});
    QCOMPARE(listing.code, 0);
    QCOMPARE(listing.labels.size(), count);
    // Compares the leading labels alone, because most bulk tasks have no label of their own.
    QCOMPARE(listing.labels.mid(0, first.size()), first);
    QCOMPARE(listing.moreData, moreData);
}

void TestTaskList::visibility_data()
{
    addListColumns();
    const QString task = QStringLiteral("TaskList");
    // One task for each reason to show or hide: below P, below Q, private, top, and deleted.
    const QStringList among{"TP", "TP2", "TQ", "TX", "R8", "D1"};
    QTest::newRow("everything live and not private to the administrator")
        << task << "admin" << QVariantMap() << among << QStringList{"TP", "TP2", "TQ", "R8"} << false;
    // TQ lies in Q, where Anna has no right. R8 has no project to give her one, and she sees it as
    // its creator.
    QTest::newRow("Anna two levels below P and her own top task")
        << task << "aberg" << QVariantMap() << among << QStringList{"TP", "TP2", "R8"} << false;
    QTest::newRow("the private task to its creator") << task << "owner" << QVariantMap() << among
                                                     << QStringList{"TP", "TP2", "TQ", "TX", "R8"} << false;
    // A user bound to no context sees the same as the administrator. Rights on a context, as Anna
    // and the reader have them, narrow the list to what they cover.
    QTest::newRow("a user with login only") << task << "none" << QVariantMap() << among
                                            << QStringList{"TP", "TP2", "TQ", "R8"} << false;
    QTest::newRow("a reader of Q") << task << "reader" << QVariantMap() << among << QStringList{"TQ"} << false;
    // "read_context" is not enough for writing, so TQ goes and nothing remains.
    QTest::newRow("a reader of Q asked for writable tasks")
        << task << "reader" << QVariantMap{{"requireWriteable", true}} << among << QStringList() << false;
    QTest::newRow("Anna's writable tasks") << task << "aberg" << QVariantMap{{"requireWriteable", true}} << among
                                           << QStringList{"TP", "TP2", "R8"} << false;
    QTest::newRow("a deleted task by its words") << task << "admin" << QVariantMap{{"filterString", "deleted"}}
                                                 << QStringList() << QStringList() << false;
}

void TestTaskList::visibility()
{
    checkListRow();
}

void TestTaskList::projectList_data()
{
    addListColumns();
    const QString project = QStringLiteral("ProjectList");
    // LD is deleted and PX private; RP lies below P, so Anna's right reaches it.
    const QStringList among{"P", "P1", "P2", "Q", "PX", "LD", "RP", "L0", "L1"};
    QTest::newRow("live and not private") << project << "admin" << QVariantMap() << among
                                          << QStringList{"P", "P1", "P2", "Q", "RP", "L0", "L1"} << false;
    QTest::newRow("the private project to its creator") << project << "owner" << QVariantMap() << among
                                                        << QStringList{"P", "P1", "P2", "Q", "PX", "RP", "L0", "L1"}
                                                        << false;
    QTest::newRow("Anna's projects") << project << "aberg" << QVariantMap() << among
                                     << QStringList{"P", "P1", "P2", "RP"} << false;
    // The unknown "x" is dropped and "pending" decides, as in the task list.
    QTest::newRow("pending") << project << "admin" << QVariantMap{{"filterStatus", QStringList{"pending", "x"}}}
                             << among << QStringList{"RP"} << false;
    // Unlike the rows with a status filter alone, the number lets Q through whether or not it is
    // "closed".
    QTest::newRow("a display id admits every status")
        << project << "admin" << QVariantMap{{"filterString", QString::number(m_displayIds.value("Q"))},
                                             {"filterStatus", QStringList{"closed"}}}
        << QStringList() << QStringList{"Q"} << true;
    // No project has this number, so the answer is empty, whereas the task list takes "-5" as no
    // filter.
    QTest::newRow("a negative number is a display id") << project << "admin" << QVariantMap{{"filterString", "-5"}}
                                                       << QStringList() << QStringList() << true;
    // The text matches the start of a word, here "Harbour works".
    QTest::newRow("text") << project << "admin" << QVariantMap{{"filterString", "harb"}} << QStringList()
                          << QStringList{"L0"} << true;
    QTest::newRow("tags") << project << "admin" << QVariantMap{{"filterTagNames", QStringList{"a", "b"}}}
                          << QStringList() << QStringList{"L0"} << true;
    // P1, P2 and RP lie below another project and are no tops.
    QTest::newRow("only tops") << project << "admin" << QVariantMap{{"findOnlyTop", true}} << among
                               << QStringList{"P", "Q", "L0", "L1"} << false;
    // "active" would mean the marked entities in the task list. Here the mode is ignored and the
    // projects are listed as usual.
    QTest::newRow("no modes") << project << "admin" << QVariantMap{{"filterMode", "active"}} << among
                              << QStringList{"P", "P1", "P2", "Q", "RP", "L0", "L1"} << false;
    QTest::newRow("synopsis descending") << project << "admin"
                                         << QVariantMap{{"sortRole", "synopsis"}, {"sortAsc", false}}
                                         << QStringList{"P", "P1", "P2", "Q"} << QStringList{"Q", "P2", "P1", "P"}
                                         << true;
}

void TestTaskList::projectList()
{
    checkListRow();
}

void TestTaskList::refusals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");

    // The same limits hold for both functions, so each row is made twice, under a name that begins
    // with the function.
    for (const char* function : {"TaskList", "ProjectList"}) {
        QTest::addRow("%s without a status", function) << function << "admin" << QVariantMap{{"filterStatus", {}}} << 3;
        // Status names are case-sensitive, so "Open" is as unknown as "nonsense". With no known
        // status left the request is refused, where one known name beside unknown ones is enough
        // for an answer.
        QTest::addRow("%s with unknown statuses only", function)
            << function << "admin" << QVariantMap{{"filterStatus", QStringList{"Open", "nonsense", ""}}} << 3;
        // 10,000 entries are still accepted and one more is refused, for users and tags alike. The
        // names match nobody, but that gives code 0 and not a refusal.
        QTest::addRow("%s with 10,000 users", function) << function << "gina"
                                                        << QVariantMap{{"filterUserGuids", texts(10000)}} << 0;
        QTest::addRow("%s with 10,001 users", function) << function << "gina"
                                                        << QVariantMap{{"filterUserGuids", texts(10001)}} << 3;
        QTest::addRow("%s with 10,000 tags", function) << function << "gina"
                                                       << QVariantMap{{"filterTagNames", texts(10000)}} << 0;
        QTest::addRow("%s with 10,001 tags", function) << function << "gina"
                                                       << QVariantMap{{"filterTagNames", texts(10001)}} << 3;
    }
    // The active mode ignores the statuses it is given, yet still refuses a request that names
    // none.
    QTest::newRow("the active mode without a status")
        << "TaskList" << "admin" << QVariantMap{{"filterMode", "active"}, {"filterStatus", QStringList()}} << 3;
}

void TestTaskList::refusals()
{
    QFETCH(QString, function);
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);

    const Listing listing = list(function, user, params, {});
    QCOMPARE(listing.code, code);
    // A refusal must not carry objects along with its code.
    if (code != 0)
        QVERIFY(listing.labels.isEmpty());
}

void TestTaskList::answersAsReadOneByOne_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QStringList>("properties");

    // Name, status and priority, together or alone, the list reads itself; with anything else
    // the bundle's properties read them all.
    const QList<QPair<QString, QStringList>> selections{{"own values", {"name", "status", "priority"}},
                                                        {"own priority", {"priority"}},
                                                        {"through the properties", {"name", "status", "annotation"}}};
    // Pages of 20 with and without names, priorities and explanations; the deleted D1 matches
    // the text, the private TX lies among the first by display id. The rights thin a page after
    // it is cut, so the users bound to a context read the whole list.
    const QVariantMap byName{{"sortRole", "name"}, {"sortAsc", true}};
    // The sort by display id starts at the lowest numbers, where TP, TP2, TQ and TX lie.
    const QVariantMap byDisplayId{{"sortRole", "displayId"}, {"sortAsc", true}};
    // The default page is 20 objects, so position 20 starts exactly where the first page ended.
    const QVariantMap secondPage{{"sortRole", "name"}, {"sortAsc", false}, {"offsetPosition", 20}};
    const QVariantMap text{{"filterString", "road map"}};
    const QVariantMap byPriority{{"sortRole", "priority"}, {"sortAsc", false}};
    const QVariantMap active{{"filterMode", "active"}};
    const struct { const char* list; const char* function; QStringList users; QVariantMap params; } lists[] = {
        {"by name", "TaskList", {"admin", "aberg", "reader", "owner"}, byName},
        {"by display id", "TaskList", {"admin", "aberg", "owner"}, byDisplayId},
        {"second page", "TaskList", {"admin", "aberg"}, secondPage},
        {"text with a deleted match", "TaskList", {"admin", "none"}, text},
        {"by priority", "TaskList", {"admin", "owner"}, byPriority},
        {"active", "TaskList", {"admin"}, active},
        {"projects", "ProjectList", {"admin", "aberg", "owner"}, byName},
    };
    // Each list is crossed with its users and the three selections, which makes 17 × 3 = 51 rows.
    for (const auto& list : lists) {
        for (const QString& user : list.users) {
            // A copy for this user, so the larger page of a user bound to a context does not carry
            // over to the next one.
            QVariantMap params = list.params;
            if (user == QLatin1String("aberg") || user == QLatin1String("reader"))
                params.insert(QStringLiteral("offsetCount"), 200);
            for (const auto& selection : selections)
                QTest::addRow("%s, %s, %s", list.list, qPrintable(user), qPrintable(selection.first))
                    << list.function << user << params << selection.second;
        }
    }
}

// The list reads the values of its page in one go; each object still holds exactly what
// reading its task or project alone answers: the same keys (none for a value the object lacks)
// and the same values.
void TestTaskList::answersAsReadOneByOne()
{
    QFETCH(QString, function);
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(QStringList, properties);

    const bool projects = function == QLatin1String("ProjectList");
    const QString module = projects ? ProjectModule : TaskModule;
    // Unlike list(), this request keeps each parameter it is given, as no row here uses an invalid
    // value to leave one out.
    QVariantMap request{{"filterStatus", Statuses}, {"offsetCount", 20}};
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        request.insert(it.key(), m_account.resolved(it.value()));
    // Set after the labels are resolved: labels stand for guids in every request value.
    request.insert(QStringLiteral("properties"), properties);
    const RawAnswer list = m_peers.at(user)->ask(module, function, request, ClientRequestTimeoutMs);
    QCOMPARE(list.code, 0);
    const QVariantList listed = list.data.value(QStringLiteral("objects")).toList();
    // Two empty lists would compare equal, so a row that lists nothing has to fail here.
    QVERIFY(!listed.isEmpty());

    // The single read leaves out an object that reads as empty, where the list answers its
    // guid: "status", which every listed object holds, keeps each in, and goes again where the
    // list was not asked for it.
    const QString status = QStringLiteral("status");
    const QString getter = projects ? QStringLiteral("ProjectGetProperties") : QStringLiteral("TaskGetProperties");
    QVariantList oneByOne;
    // One request for each listed object, sent by the same user so that the same rights apply to
    // both ways of reading.
    for (const QVariant& object : listed) {
        const QString guid = object.toMap().value(QStringLiteral("guid")).toString();
        const RawAnswer read = m_peers.at(user)->ask(
            module, getter, {{"guids", QStringList{guid}}, {"properties", properties + QStringList{status}}},
            ClientRequestTimeoutMs);
        QCOMPARE(read.code, 0);
        const QVariantList objects = read.data.value(QStringLiteral("objects")).toList();
        // Exactly one object has to come back: none would mean that the list shows something this
        // user cannot read alone.
        QCOMPARE(objects.size(), 1);
        QVariantMap map = objects.first().toMap();
        QVERIFY(map.contains(status));
        // Without this the single reads would hold a key the list was not asked for, and the row
        // "own priority" could not compare equal.
        if (!properties.contains(status))
            map.remove(status);
        oneByOne << map;
    }
    // Compares order, keys and values at once, so a key present on one side with an empty value
    // and absent on the other is a difference.
    QCOMPARE(listed, oneByOne);
}

// Runs the slots in the order of their declaration. As the class with Q_OBJECT is defined in this
// source file, the moc output has to be included after it.
QTEST_MAIN(TestTaskList)
#include "tst_tasklist.moc"
