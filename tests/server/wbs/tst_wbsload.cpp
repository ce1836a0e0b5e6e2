// "WbsLoadTree" of the module "WbsServer" over the wire: a real server on 127.0.0.1 with the task
// account's users and "billing" (login and write_invoice only), raw requests and their answers.
//
// The fixture project W holds every case of one tree: branches A and B in the stored order
// "A, empty, B", children with and without stored positions, a task below a task, a sub-project,
// colours, priorities, efforts, an invoice and an offer, a node without name row, another
// user's private task. Its document, guids replaced by "{label}", is compared with
// data/wbsload.json. Beside it: a stored cycle (C1), a task below two tasks (G1), a project with
// 1,001 branch members (M) and a chain of 300 tasks (D0 ... D299).

#include "db/database.h"
#include "db/sqlsavepoint.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "serialization/serialjsondocument.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

const QString Module = QStringLiteral("WbsServer");
const QString LoadTree = QStringLiteral("WbsLoadTree");
// Serves in initTestCase both as the marker push and as the one push id the fixture is set up
// with, so the two settings stay in step.
const QString TaskModified = QStringLiteral("TaskServer;TaskSetProperties;TaskModified");
// The session names that load() can be given. "billing" is not one of the account's own users:
// prepare() creates it, so its name here and the label in addUser() must stay the same.
const QStringList Sessions{"admin", "aberg", "gina", "owner", "billing"};
// Raw type ids for the entities that Rows creates itself; tasks and projects take theirs from
// TaskAccount.
constexpr qint32 TagType = 3;
constexpr qint32 EffortType = 9;
constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 LineItemType = 16;
// D0 has 299 levels below it. depthBound_data() counts roots back from the last task, so its row
// for 257 levels needs at least 258 tasks; with fewer the root index would turn negative and name
// no entity. The row "299 levels" also states this length in its name.
constexpr int ChainLength = 300;
// More branch links than one page of the link store's listing.
constexpr int WideCount = 1001;

// Shared by addChain(), which creates the entities, and depthBound(), which asks for them, so that
// both mean the same entity by an index.
QString chainLabel(int index)
{
    return QStringLiteral("D%1").arg(index);
}

// The children of the project W in link order: label, type, branch ("-": a branch link without
// tag, empty: none), display id, creator. W itself has display id 100.
struct Member
{
    const char* label;
    qint32 type;
    const char* branch;
    // Must be 12 or lie between 100 and 120, the ids that prepare() clears of other holders. 100,
    // 108, 111 and 113 are taken by W, WSa, WA1a and WA1b.
    int displayId;
    // A label of a user of the account. It matters for WX: that task is made private, so it shows
    // up for "owner" and not for the other sessions.
    const char* creator;
};
// Short name that keeps the table below readable. The order of the table's rows is itself test
// data: prepare() adds the links row by row, and members without a stored position are expected in
// that order.
constexpr qint32 Task = TaskAccount::TaskType;
const Member WMembers[] = {
    {"WB1", Task, "B", 101, "admin"}, {"WN3", Task, "", 12, "admin"},   {"WN1", Task, "-", 103, "admin"},
    {"WA1", Task, "A", 104, "admin"}, {"WA2", Task, "A", 105, "admin"}, {"WN2", Task, "", 112, "admin"},
    {"WS", TaskAccount::ProjectType, "A", 107, "admin"},                 {"WX", Task, "", 109, "owner"},
    {"WL", Task, "", 110, "admin"},
};

// The labels of the tree's nodes, in document order, with "!" after each filtered one.
void collectFiltered(const QJsonObject& node, QStringList& labels)
{
    // A node without the key "filtered" reads as false and gives its bare label, so a tree loaded
    // without conditions yields plain labels: "WA1" passes, "WA1!" is flagged. A parent is written
    // before its children, which is the order filters() lists.
    labels << node.value(QStringLiteral("guid")).toString()
                  + (node.value(QStringLiteral("filtered")).toBool() ? QStringLiteral("!") : QString());
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        collectFiltered(child.toObject(), labels);
}

// "C1(C2(C3))": the labels of a tree with their children.
QString shape(const QJsonObject& node)
{
    // Expects guids already replaced by labels, as tree() does with its default pattern. A missing
    // "children" key reads as an empty array, so a leaf is its label alone, and a node reached on
    // two paths is written twice: "G1(G2(G4),G3(G4))".
    QStringList children;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        children << shape(child.toObject());
    const QString label = node.value(QStringLiteral("guid")).toString();
    return children.isEmpty() ? label : QStringLiteral("%1(%2)").arg(label, children.join(QLatin1Char(',')));
}

int depthOf(const QJsonObject& node)
{
    // Counts the steps to the deepest leaf, not the nodes: a leaf has depth 0 and "C1(C2(C3))" has
    // depth 2. Thus the depth of a tree rooted at D43 is 299 - 43 = 256.
    int depth = 0;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        depth = qMax(depth, 1 + depthOf(child.toObject()));
    return depth;
}

// The document without "invoices" and "offers", at the top and on every node.
QJsonObject withoutDocuments(QJsonObject object)
{
    // The object is taken by value, so the caller's document stays whole; documentMatchesTheFile()
    // compares with it again afterwards.
    object.remove(QStringLiteral("invoices"));
    object.remove(QStringLiteral("offers"));
    // Recurses just where the key exists. Inserting it regardless would give an empty "rootNode"
    // to every node and an empty "children" to every leaf, and the comparison with the loaded tree
    // would fail on keys the server never sent.
    if (object.contains(QStringLiteral("rootNode")))
        object.insert(QStringLiteral("rootNode"),
                      withoutDocuments(object.value(QStringLiteral("rootNode")).toObject()));
    if (object.contains(QStringLiteral("children"))) {
        QJsonArray children;
        for (const QJsonValue& child : object.value(QStringLiteral("children")).toArray())
            children.append(withoutDocuments(child.toObject()));
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

} // namespace

// All tests share one running server and one database, filled once by prepare(). Qt Test runs the
// private slots in the order of their declaration, between initTestCase() and cleanupTestCase().
// The tests only load trees, apart from failedOptionReadIsRetried(), which hides a table and
// brings it back, so a new test that changes rows would alter what the later ones find.
class TestWbsLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // First: the option names must not have been read yet in this process.
    void failedOptionReadIsRetried();
    void documentMatchesTheFile();
    // Qt Test pairs a slot with its "_data" slot by name: the data slot fills a table and the test
    // runs once for each row. Renaming one without the other leaves QFETCH without data.
    void readersSeeWhatTheyMayRead_data();
    void readersSeeWhatTheyMayRead();
    void filters_data();
    void filters();
    void refusals_data();
    void refusals();
    void storedCycleIsCut();
    void nodeOnTwoPathsHasItsValuesTwice();
    void everyBranchLinkIsRead();
    void additionalPropertiesAsSingleReads();
    void depthBound_data();
    void depthBound();

private:
    // Hands the parameters on as they are, so tests write labels where the request needs guids,
    // such as "W" for srcObjGuid.
    RawAnswer load(const QString& session, const QVariantMap& params)
    {
        return m_fixture.ask(session, LoadTree, params);
    }
    // The answer's tree with every guid written as its label ("{W}" style in the file, plain
    // labels for shape()).
    QJsonValue labelled(const QJsonValue& value, const QString& pattern) const;
    QJsonObject tree(const RawAnswer& answer, const QString& pattern = QStringLiteral("%1")) const
    {
        // A missing "jsonResult" becomes an empty map and then an empty object, so a failed load
        // gives an empty tree, not a crash. Callers therefore compare the answer's code first. A
        // result sent as a document is not a map; documentMatchesTheFile() unpacks that one
        // itself.
        return labelled(QJsonObject::fromVariantMap(answer.data.value(QStringLiteral("jsonResult")).toMap()), pattern)
            .toObject();
    }

    // Static, because initTestCase() hands it to the fixture as a function without an object. It
    // works on the database and account it is given and never on m_fixture.
    static bool prepare(Database* db, TaskAccount& account);
    // D0 > D1 > ... > D299, tasks.
    static bool addChain(Database* db, TaskAccount& account);
    // The project M with the tasks M0 ... M1000, all in branch B.
    static bool addWideProject(Database* db, TaskAccount& account);
    // The project V with the tasks V1 (stored values of every kind) and V2 (none) and the
    // sub-project VS.
    static bool addValuedProject(Database* db, TaskAccount& account);

    // Holds the server's setup, the account with its labels and guids, and the access to the
    // database; prepare() fills that same account, so the labels it adds can be used by the tests.
    TaskServerFixture m_fixture;
};

// Walks the value recursively and rewrites strings alone; object keys, numbers, booleans and null
// come back unchanged. Works on a copy at each level, so the answer keeps its guids.
QJsonValue TestWbsLoad::labelled(const QJsonValue& value, const QString& pattern) const
{
    if (value.isString()) {
        const QString text = value.toString();
        const QString label = m_fixture.account.labelOf(text);
        // labelOf() gives back the text itself when it knows no label for it, so ordinary strings
        // pass through untouched. This keeps a name apart from a guid: with the pattern "{%1}" the
        // guid of W becomes "{W}", while a name "W" stays "W".
        return label == text ? value : QJsonValue(pattern.arg(label));
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(labelled(element, pattern));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Assigning through the iterator replaces the value under an existing key; no key is added
        // or removed, so the iteration stays valid.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = labelled(it.value(), pattern);
        return object;
    }
    return value;
}

namespace {

// Rows of the fixture, written past the server's checks.
class Rows
{
public:
    // Keeps the pointer and the reference without owning them. Labels go into the shared account,
    // not into this object, which is why the Rows of addWideProject() can link to "#B", created
    // through the Rows of prepare().
    Rows(Database* db, TaskAccount& account)
        : m_db(db)
        , m_account(account)
    {
    }

    bool entity(const QString& label, qint32 type, const QString& creator = QString())
    {
        // An empty guid means that the entity could not be created. The creator has to be a label
        // the account already knows; without one the entity belongs to "admin".
        const QString made = Utility::SqlUtil(m_db).createEntity(
            nullptr, type, nullptr, nullptr, m_account.guid(creator.isEmpty() ? QStringLiteral("admin") : creator));
        m_account.insert(label, made);
        return !made.isEmpty();
    }
    bool named(const QString& label, qint32 type, const QString& name)
    {
        // The entity comes first, since text() finds its row through the guid stored for the
        // label.
        return entity(label, type) && text(QStringLiteral("field_name_data"), label, name);
    }
    bool text(const QString& table, const QString& label, const QVariant& value)
    {
        // The table name is put in with arg(), as SQL placeholders can stand for values only; pass
        // fixed names here, no data. Where entity_id is unique in the table, OR REPLACE overwrites
        // the row, so the name that addEntity() gave WB1 can become "12 Schrauben". A guid without
        // entity selects no row, which SQL treats as success: nothing is written and no error
        // raised.
        return run(QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value)"
                                  " SELECT entity_id, ? FROM entity_data WHERE guid = ?").arg(table),
                   {value, m_account.guid(label)});
    }
    // A link of the stored option, in the context of the labelled entity (none when empty).
    bool link(const QString& option, const QString& from, const QString& to, const QString& context = QString())
    {
        // Both ends and the option are looked up by one joined SELECT, so the link is written only
        // if all three exist; otherwise the statement inserts nothing and still succeeds. The
        // context differs: IFNULL turns an unknown one into 0, so a misspelt tag label gives a
        // branch link without tag instead of no link. The placeholders follow the SQL text,
        // context first, not the order of the parameters.
        return run(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                  " field_context_id) SELECT a.entity_id, b.entity_id, o.id,"
                                  " IFNULL((SELECT entity_id FROM entity_data WHERE guid = ?), 0)"
                                  " FROM entity_data a, entity_data b, field_relative_options o"
                                  " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?"),
                   {m_account.guid(context), m_account.guid(from), m_account.guid(to), option});
    }
    // The stored order of owner under the option and the subcontext of the labelled entity (0
    // when empty); an empty label is an empty entry.
    bool order(const QString& owner, const QString& option, const QString& subcontext, const QStringList& labels)
    {
        // The index becomes the stored position. For W under "child" the list {"#A", "", "#B"}
        // writes three rows: tag A at 0, entity 0 at 1 and tag B at 2. Under "branch" with the
        // subcontext "#A" the list {"WA2", "WS", "WA1"} gives those members 0, 1 and 2.
        for (int i = 0; i < labels.size(); ++i) {
            // The owner goes into field_context_id and the ordered entity into entity_id, the
            // reverse of link(), where the owning side is entity_id. Rows written before a failure
            // stay; prepare() then fails as a whole.
            if (!run(QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                                    " field_relative_option_id, field_subcontext_id)"
                                    " SELECT IFNULL((SELECT entity_id FROM entity_data WHERE guid = ?), 0), ?,"
                                    " owner.entity_id, o.id,"
                                    " IFNULL((SELECT entity_id FROM entity_data WHERE guid = ?), 0)"
                                    " FROM entity_data owner, field_relative_options o"
                                    " WHERE owner.guid = ? AND o.field_value = ?"),
                     {m_account.guid(labels.at(i)), i, m_account.guid(subcontext), m_account.guid(owner), option}))
                return false;
        }
        return true;
    }
    bool priority(const QString& label, const QString& option)
    {
        // The option is found by its text, so it has to be in field_priority_options beforehand:
        // prepare() inserts 'urgent' before it uses it, while 'high' is expected to be there.
        return run(QStringLiteral("INSERT OR REPLACE INTO field_priority_data (entity_id, field_value_id)"
                                  " SELECT e.entity_id, o.id FROM entity_data e, field_priority_options o"
                                  " WHERE e.guid = ? AND o.field_value = ?"),
                   {m_account.guid(label), option});
    }
    // Refers to the entity of the other label (responsible user, tag).
    bool reference(const QString& table, const QString& label, const QString& other)
    {
        // A plain INSERT, without OR REPLACE, because one entity may have several rows: WA1 refers
        // to both "#red" and "#blue".
        return run(QStringLiteral("INSERT INTO %1 (entity_id, field_value_id) SELECT a.entity_id, b.entity_id"
                                  " FROM entity_data a, entity_data b WHERE a.guid = ? AND b.guid = ?").arg(table),
                   {m_account.guid(label), m_account.guid(other)});
    }
    bool displayId(const QString& label, int id)
    {
        // Changes an existing row and adds none, so the entity needs a display id before this
        // call; for an entity without one the UPDATE touches nothing and reports no error.
        return run(QStringLiteral("UPDATE field_displayid_data SET display_id = ?"
                                  " WHERE entity_id = (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                   {id, m_account.guid(label)});
    }
    // A time effort of the task, started and perhaps finished.
    bool effort(const QString& label, const QString& task, const QString& start, const QString& finish)
    {
        // The entity must exist before the link and the dates can find it. With an empty finish no
        // finish row is written at all, and that open effort is what makes a task run: E1 leaves
        // WN2 running, E2 ended after an hour and does not count for WN3.
        return entity(label, EffortType) && link(QStringLiteral("effort"), task, label)
               && text(QStringLiteral("field_startdate_data"), label, start)
               && (finish.isEmpty() || text(QStringLiteral("field_finishdate_data"), label, finish));
    }
    bool run(const QString& sql, const QVariantList& values = {}) { return SqlRows::run(m_db, sql, values); }

private:
    Database* m_db;
    TaskAccount& m_account;
};

} // namespace

// Each step may use only labels made by earlier ones, so the order counts: user and W, free
// display ids, tags, members, then orders and values. The chain, M and V come last, the latter two
// because they link to the tags "#A" and "#B". The first step that reports failure ends the whole
// preparation.
bool TestWbsLoad::prepare(Database* db, TaskAccount& account)
{
    Rows rows(db, account);
    if (!account.addUser(db, QStringLiteral("billing"), {QStringLiteral("Bea"), QStringLiteral("Billing")},
                         {QStringLiteral("login"), QStringLiteral("write_invoice")})
        || !account.addEntity(db, QStringLiteral("W"), TaskAccount::ProjectType)
        // Whoever holds 12 makes room for WN3; new entities count on from 100000, so the display
        // ids given below stay free.
        || !rows.run(QStringLiteral("UPDATE field_displayid_data SET display_id = display_id + 200000"
                                    " WHERE display_id = 12 OR display_id BETWEEN 100 AND 120"))
        || !rows.run(QStringLiteral("INSERT INTO field_displayid_data (entity_id, display_id) VALUES (NULL, 100000)"))
        || !rows.displayId(QStringLiteral("W"), 100))
        return false;
    // The label has a "#" in front, the stored name has none. A node's "branch" therefore reads
    // "B", while the fixture addresses the tag as "#B".
    for (const QString& tag :
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("red"), QStringLiteral("blue")}) {
        if (!rows.named(QStringLiteral("#") + tag, TagType, tag))
            return false;
    }
    for (const Member& member : WMembers) {
        const QString label = QString::fromLatin1(member.label);
        const QString branch = QString::fromLatin1(member.branch);
        // Every member gets a child link to W and, depending on its branch, a second one: WB1 a
        // branch link in the context of "#B", WN1 one with context 0 and WN3 none. WN1 and WN3
        // still land in the same empty branch of the tree, which is the case these two forms are
        // there to cover.
        if (!account.addEntity(db, label, member.type, account.guid(QString::fromLatin1(member.creator)))
            || !rows.displayId(label, member.displayId) || !account.addChild(db, QStringLiteral("W"), label)
            || (!branch.isEmpty()
                && !rows.link(QStringLiteral("branch"), QStringLiteral("W"), label,
                              branch == QLatin1String("-") ? QString() : QStringLiteral("#") + branch)))
            return false;
    }
    // WXc is not private itself, so its absence for other readers shows that a hidden node takes
    // its subtree along. Removing the name row of WL checks that such a node stays in the tree.
    // WN3, WX and WL are left out of the stored order on purpose and have to follow WN2 and WN1.
    // The steps are joined by &&, so a new one must go behind those whose labels it uses.
    return account.setPrivate(db, QStringLiteral("WX"))
           && account.addEntity(db, QStringLiteral("WXc"), TaskAccount::TaskType)
           && account.addChild(db, QStringLiteral("WX"), QStringLiteral("WXc"))
           && rows.run(QStringLiteral("DELETE FROM field_name_data WHERE entity_id ="
                                      " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                       {account.guid(QStringLiteral("WL"))})
           // A task below a task, its children without stored order: link order (WA1b first).
           && account.addEntity(db, QStringLiteral("WA1b"), TaskAccount::TaskType)
           && account.addEntity(db, QStringLiteral("WA1a"), TaskAccount::TaskType)
           && rows.displayId(QStringLiteral("WA1b"), 113) && rows.displayId(QStringLiteral("WA1a"), 111)
           && account.addChild(db, QStringLiteral("WA1"), QStringLiteral("WA1b"))
           && account.addChild(db, QStringLiteral("WA1"), QStringLiteral("WA1a"))
           && account.addEntity(db, QStringLiteral("WSa"), TaskAccount::TaskType)
           && rows.displayId(QStringLiteral("WSa"), 108)
           && account.addChild(db, QStringLiteral("WS"), QStringLiteral("WSa"))
           // Stored orders: branches A, empty, B; within A and within the empty branch.
           && rows.order(QStringLiteral("W"), QStringLiteral("child"), QString(), {"#A", "", "#B"})
           && rows.order(QStringLiteral("W"), QStringLiteral("branch"), QStringLiteral("#A"), {"WA2", "WS", "WA1"})
           && rows.order(QStringLiteral("W"), QStringLiteral("branch"), QString(), {"WN2", "WN1"})
           // Values.
           && rows.text(QStringLiteral("field_name_data"), QStringLiteral("WB1"), QStringLiteral("12 Schrauben"))
           && rows.text(QStringLiteral("field_name_data"), QStringLiteral("WN1"), QStringLiteral("Road map or nearly"))
           && rows.text(QStringLiteral("field_name_data"), QStringLiteral("WA2"), QStringLiteral("Road map"))
           && rows.text(QStringLiteral("field_explanation_data"), QStringLiteral("WA1"),
                        QStringLiteral("Ticket 123 offen"))
           && rows.text(QStringLiteral("field_explanation_data"), QStringLiteral("WS"),
                        QStringLiteral("roads and maps"))
           && rows.text(QStringLiteral("field_color_data"), QStringLiteral("WA1"), 0xff0000)
           && rows.text(QStringLiteral("field_color_data"), QStringLiteral("WA2"), 0)
           && rows.run(QStringLiteral("INSERT INTO field_priority_options (field_value) VALUES ('urgent')"))
           && rows.priority(QStringLiteral("WN1"), QStringLiteral("urgent"))
           && rows.priority(QStringLiteral("WA1"), QStringLiteral("high"))
           && account.setStatus(db, QStringLiteral("WA2"), QStringLiteral("closed"))
           && rows.reference(QStringLiteral("field_tag_data"), QStringLiteral("WA1"), QStringLiteral("#red"))
           && rows.reference(QStringLiteral("field_tag_data"), QStringLiteral("WA1"), QStringLiteral("#blue"))
           && rows.reference(QStringLiteral("field_tag_data"), QStringLiteral("WA2"), QStringLiteral("#red"))
           && rows.reference(QStringLiteral("field_responsibleuser_data"), QStringLiteral("WN1"),
                             QStringLiteral("aberg"))
           && rows.reference(QStringLiteral("field_responsibleuser_data"), QStringLiteral("WB1"),
                             QStringLiteral("gina"))
           // Time runs on WN2 only.
           && rows.effort(QStringLiteral("E1"), QStringLiteral("WN2"), QStringLiteral("2026-01-05 08:00:00"), QString())
           && rows.effort(QStringLiteral("E2"), QStringLiteral("WN3"), QStringLiteral("2026-01-05 08:00:00"),
                          QStringLiteral("2026-01-05 09:00:00"))
           // The invoice reaches WA1 directly and through its line item, the offer reaches WS.
           && rows.named(QStringLiteral("INV"), InvoiceType, QStringLiteral("Rechnung 1"))
           && account.setStatus(db, QStringLiteral("INV"), QStringLiteral("paid"))
           && rows.entity(QStringLiteral("LI"), LineItemType)
           && rows.link(QStringLiteral("related"), QStringLiteral("LI"), QStringLiteral("WA1"))
           && rows.link(QStringLiteral("related"), QStringLiteral("INV"), QStringLiteral("WA1"))
           && rows.link(QStringLiteral("child"), QStringLiteral("INV"), QStringLiteral("LI"))
           && rows.named(QStringLiteral("OF"), OfferType, QStringLiteral("Angebot 1"))
           && rows.link(QStringLiteral("related"), QStringLiteral("OF"), QStringLiteral("WS"))
           // A cycle C1 > C2 > C3 > C2, stored past the link store's checks.
           && account.addEntity(db, QStringLiteral("C1"), TaskAccount::ProjectType)
           && account.addEntity(db, QStringLiteral("C2"), TaskAccount::TaskType)
           && account.addEntity(db, QStringLiteral("C3"), TaskAccount::TaskType)
           && account.addChild(db, QStringLiteral("C1"), QStringLiteral("C2"))
           && account.addChild(db, QStringLiteral("C2"), QStringLiteral("C3"))
           && account.addChild(db, QStringLiteral("C3"), QStringLiteral("C2"))
           // G4 below G2 and below G3; time runs on G4 and, by an effort link, on the project G1.
           && account.addEntity(db, QStringLiteral("G1"), TaskAccount::ProjectType)
           && account.addEntity(db, QStringLiteral("G2"), TaskAccount::TaskType)
           && account.addEntity(db, QStringLiteral("G3"), TaskAccount::TaskType)
           && account.addEntity(db, QStringLiteral("G4"), TaskAccount::TaskType)
           && account.addChild(db, QStringLiteral("G1"), QStringLiteral("G2"))
           && account.addChild(db, QStringLiteral("G1"), QStringLiteral("G3"))
           && account.addChild(db, QStringLiteral("G2"), QStringLiteral("G4"))
           && account.addChild(db, QStringLiteral("G3"), QStringLiteral("G4"))
           && rows.text(QStringLiteral("field_color_data"), QStringLiteral("G4"), 0x123456)
           && rows.effort(QStringLiteral("E3"), QStringLiteral("G4"), QStringLiteral("2026-01-05 08:00:00"), QString())
           && rows.effort(QStringLiteral("E4"), QStringLiteral("G1"), QStringLiteral("2026-01-05 08:00:00"), QString())
           && addChain(db, account) && addWideProject(db, account) && addValuedProject(db, account);
}

bool TestWbsLoad::addValuedProject(Database* db, TaskAccount& account)
{
    Rows rows(db, account);
    // V1 has text, a date, a JSON array and a stored 0, V2 no such rows, VS a JSON object. The
    // stored 0 in field_private_data differs from V2's absent row though both mean not private,
    // and the single reads have to agree with the tree on each. "#A" has to exist already.
    return account.addEntity(db, QStringLiteral("V"), TaskAccount::ProjectType)
           && account.addEntity(db, QStringLiteral("V1"), TaskAccount::TaskType)
           && account.addEntity(db, QStringLiteral("V2"), TaskAccount::TaskType)
           && account.addEntity(db, QStringLiteral("VS"), TaskAccount::ProjectType)
           && account.addChild(db, QStringLiteral("V"), QStringLiteral("V1"))
           && account.addChild(db, QStringLiteral("V"), QStringLiteral("V2"))
           && account.addChild(db, QStringLiteral("V"), QStringLiteral("VS"))
           && rows.link(QStringLiteral("branch"), QStringLiteral("V"), QStringLiteral("V1"), QStringLiteral("#A"))
           && rows.text(QStringLiteral("field_explanation_data"), QStringLiteral("V1"), QStringLiteral("Notiz"))
           && rows.text(QStringLiteral("field_startdate_data"), QStringLiteral("V1"),
                        QStringLiteral("2026-01-05 08:00:00"))
           && rows.text(QStringLiteral("field_status_history"), QStringLiteral("V1"),
                        QStringLiteral("[{\"status\":1}]"))
           && rows.text(QStringLiteral("field_private_data"), QStringLiteral("V1"), 0)
           && rows.text(QStringLiteral("field_status_history"), QStringLiteral("VS"), QStringLiteral("{\"a\":2}"))
           && rows.text(QStringLiteral("field_explanation_data"), QStringLiteral("VS"), QStringLiteral("Teil"));
}

bool TestWbsLoad::addChain(Database* db, TaskAccount& account)
{
    // One scope that holds the database lock: a raw BEGIN would keep the transaction open
    // between statements while other connections run.
    SqlSavepoint chain(db);
    // An inactive savepoint skips the loop and the commit, so the function returns false without
    // writing anything.
    bool ok = chain.isActive();
    for (int i = 0; ok && i < ChainLength; ++i) {
        // D0 has no parent; each later task is created first and then linked below the one before
        // it, giving 300 entities and 299 links.
        ok = account.addEntity(db, chainLabel(i), TaskAccount::TaskType)
             && (i == 0 || account.addChild(db, chainLabel(i - 1), chainLabel(i)));
    }
    // Commits only a complete chain; a failed commit counts as a failed preparation too.
    return ok && chain.commit();
}

bool TestWbsLoad::addWideProject(Database* db, TaskAccount& account)
{
    Rows rows(db, account);
    // Puts the 1,001 tasks and their 2,002 links into one transaction instead of one for each
    // statement.
    SqlSavepoint project(db);
    bool ok = project.isActive() && account.addEntity(db, QStringLiteral("M"), TaskAccount::ProjectType);
    for (int i = 0; ok && i < WideCount; ++i) {
        const QString label = QStringLiteral("M%1").arg(i);
        // Two links for each task: the child link puts it below M, the branch link in the context
        // of "#B" names its branch. No order is stored.
        ok = account.addEntity(db, label, TaskAccount::TaskType) && account.addChild(db, QStringLiteral("M"), label)
             && rows.link(QStringLiteral("branch"), QStringLiteral("M"), label, QStringLiteral("#B"));
    }
    return ok && project.commit();
}

void TestWbsLoad::initTestCase()
{
    // QSKIP leaves this function, and Qt Test then runs none of the tests. It has to come before
    // the start, which needs those tools.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The setup is read when the server starts, so all its fields are set before start() is
    // called.
    m_fixture.setup.module = Module;
    m_fixture.setup.markerPush = TaskModified;
    m_fixture.setup.pushIds = QStringList{TaskModified};
    m_fixture.setup.sessions = Sessions;
    QVERIFY(m_fixture.start(&TestWbsLoad::prepare));
}

void TestWbsLoad::cleanupTestCase()
{
    // Qt Test calls this after a failed or skipped initTestCase() as well, so stop() can run on a
    // fixture that was not started.
    m_fixture.stop();
}

namespace {

QJsonObject findNode(const QJsonObject& node, const QString& label)
{
    // Searches depth first and returns the first match, so of a node on two paths it gives the one
    // on the earlier path. An empty object means not found; its values read as empty strings, so a
    // test that expects an empty value should also check one that is set.
    if (node.value(QStringLiteral("guid")).toString() == label)
        return node;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray()) {
        const QJsonObject found = findNode(child.toObject(), label);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QJsonObject rootOf(const QJsonObject& tree)
{
    return tree.value(QStringLiteral("rootNode")).toObject();
}

// Property names by entity type. Projects are not listed, so the loads with this map ask for
// nothing extra on W and WS.
const QVariantMap Properties{{"task", QVariantList{"annotation"}}, {"invoice", QVariantList{"name"}}};

} // namespace

// The table is read again on the load after a failed read, not kept empty.
void TestWbsLoad::failedOptionReadIsRetried()
{
    m_fixture.shell(QStringLiteral("ALTER TABLE field_priority_options RENAME TO wbs_hidden_priorities"));
    // Makes sure the table is really gone before the load. If the renaming failed, the test ends
    // here with nothing to undo.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'wbs_hidden_priorities'")),
             QStringLiteral("1"));
    // The answer is kept and compared only after the table has its name back: a failing QCOMPARE
    // leaves the function at once, and the table would stay hidden from all later tests.
    const RawAnswer blind = load(QStringLiteral("gina"), {{"srcObjGuid", "W"}});
    m_fixture.shell(QStringLiteral("ALTER TABLE wbs_hidden_priorities RENAME TO field_priority_options"));
    QCOMPARE(blind.code, 0);
    QCOMPARE(findNode(rootOf(tree(blind)), QStringLiteral("WA1")).value(QStringLiteral("priority")).toString(),
             QString());
    // An absent node would give an empty priority as well. The status "open" shows that WA1 was
    // loaded and that only its priority is lacking.
    QCOMPARE(findNode(rootOf(tree(blind)), QStringLiteral("WA1")).value(QStringLiteral("status")).toString(),
             QStringLiteral("open"));

    const RawAnswer seeing = load(QStringLiteral("gina"), {{"srcObjGuid", "W"}});
    QCOMPARE(seeing.code, 0);
    QCOMPARE(findNode(rootOf(tree(seeing)), QStringLiteral("WA1")).value(QStringLiteral("priority")).toString(),
             QStringLiteral("high"));
}

// Billing holds write_invoice and sees the documents; gina, without it, the same tree without
// them.
void TestWbsLoad::documentMatchesTheFile()
{
    QFile file(QFINDTESTDATA("data/wbsload.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject expected = QJsonDocument::fromJson(file.readAll(), &error).object();
    // Unparsable text gives an empty object, so the parse error is checked here, where it is
    // reported as such and not as a difference between documents.
    QCOMPARE(error.error, QJsonParseError::NoError);

    const RawAnswer answer =
        load(QStringLiteral("billing"), {{"srcObjGuid", "W"}, {"additionalProperties", Properties}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value(QStringLiteral("errorInfo")).toMap(), (QVariantMap{{"success", true}}));
    const QJsonObject actual = tree(answer, QStringLiteral("{%1}"));
    // The failure message of QCOMPARE does not show where two large documents differ. The printed
    // tree has its guids as "{label}" already, in the form of the file, and can be compared with
    // it directly.
    if (actual != expected)
        qWarning().noquote() << QJsonDocument(actual).toJson();
    QCOMPARE(actual, expected);

    const RawAnswer without = load(QStringLiteral("gina"), {{"srcObjGuid", "W"}, {"additionalProperties", Properties}});
    QCOMPARE(without.code, 0);
    // The expectation is derived from the same file, so the two readers' trees may differ in
    // "invoices" and "offers" and in nothing else.
    QCOMPARE(tree(without, QStringLiteral("{%1}")), withoutDocuments(expected));

    // Asked for it, the same tree comes as compact JSON text.
    const RawAnswer asDocument = load(
        QStringLiteral("billing"),
        {{"srcObjGuid", "W"}, {"additionalProperties", Properties}, {"resultAsDocument", true}});
    QCOMPARE(asDocument.code, 0);
    QCOMPARE(asDocument.data.value(QStringLiteral("errorInfo")).toMap(), (QVariantMap{{"success", true}}));
    const QVariant document = asDocument.data.value(QStringLiteral("jsonResult"));
    // The type is checked before the value is taken out: value() on a variant of another type
    // gives a default-constructed document, and the next comparison would blame the content.
    QCOMPARE(document.userType(), qMetaTypeId<SerialJsonDocument>());
    QCOMPARE(labelled(document.value<SerialJsonDocument>().object(), QStringLiteral("{%1}")).toObject(), expected);
}

void TestWbsLoad::readersSeeWhatTheyMayRead_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("shape");
    // 1: invoices and offers shown, 0: not shown, -1: not checked.
    QTest::addColumn<int>("documents");

    // Branches come in the stored order A, empty, B, so WB1 is last although it was linked first.
    // Within A the stored order WA2, WS, WA1 holds. In the empty branch WN2 and WN1 have
    // positions; WN3, WX and WL follow in link order. WA1b precedes WA1a, again by link order. The
    // placeholder marks the place of WX, filled for its owner and replaced by nothing for the
    // others.
    const QString inW = QStringLiteral("W(WA2,WS(WSa),WA1(WA1b,WA1a),WN2,WN1,WN3,%1WL,WB1)");
    QTest::newRow("write_invoice") << "billing" << inW.arg(QString()) << 1;
    QTest::newRow("global rights only") << "gina" << inW.arg(QString()) << 0;
    QTest::newRow("administrator: not others' private objects") << "admin" << inW.arg(QString()) << -1;
    QTest::newRow("the owner of the private task") << "owner" << inW.arg(QStringLiteral("WX(WXc),")) << 0;
}

// Another user's private task is left out with its subtree; invoices and offers only for
// write_invoice.
void TestWbsLoad::readersSeeWhatTheyMayRead()
{
    QFETCH(QString, session);
    QFETCH(QString, shape);
    QFETCH(int, documents);

    const RawAnswer answer = load(session, {{"srcObjGuid", "W"}});
    QCOMPARE(answer.code, 0);
    const QJsonObject loaded = tree(answer);
    // The fetched variable "shape" hides the function of that name, hence the "::".
    QCOMPARE(::shape(rootOf(loaded)), shape);
    if (documents < 0)
        return;
    // Compares in both directions: the keys must be there for write_invoice and entirely absent
    // otherwise, not merely empty.
    QCOMPARE(loaded.contains(QStringLiteral("invoices")), documents == 1);
    QCOMPARE(loaded.contains(QStringLiteral("offers")), documents == 1);
    // WA1 is reached by the invoice INV and WS by the offer OF, so these two nodes show whether
    // documents are also given below the top.
    QCOMPARE(findNode(rootOf(loaded), QStringLiteral("WA1")).contains(QStringLiteral("invoices")), documents == 1);
    QCOMPARE(findNode(rootOf(loaded), QStringLiteral("WS")).contains(QStringLiteral("offers")), documents == 1);
}

void TestWbsLoad::filters_data()
{
    QTest::addColumn<QVariantMap>("params");
    // The nodes that pass; every other node is flagged. Empty: no node carries "filtered".
    QTest::addColumn<QStringList>("passing");

    QTest::newRow("none") << QVariantMap{} << QStringList{};
    // Without a letter or digit there is nothing to search for; the result equals that of no
    // filter, not a tree in which every node is flagged.
    QTest::newRow("only punctuation: no text condition") << QVariantMap{{"filterString", " -: "}} << QStringList{};
    // WN3 has the display id 12, WB1 is named "12 Schrauben" and WA1 has "Ticket 123 offen" as
    // annotation. WN2 with display id 112 stays flagged: the id must match as a whole, and a word
    // must begin with the digits.
    QTest::newRow("number: display id 12 or a word beginning with 12")
        << QVariantMap{{"filterString", "12"}} << QStringList{"WA1", "WN3", "WB1"};
    // Each word has to begin some word of the node, in either case: "Road map" on WA2, "Road map
    // or nearly" on WN1, and "roads and maps" in the annotation of WS.
    QTest::newRow("words") << QVariantMap{{"filterString", "road map"}} << QStringList{"WA2", "WS", "WN1"};
    // Leaves four plain words: road, map, or, near. Only "Road map or nearly" has a word for each
    // of them. Read as operators, OR or the minus sign would select other nodes, such as WA2.
    QTest::newRow("syntax characters are plain text")
        << QVariantMap{{"filterString", "\"Road\" -map: OR NEAR"}} << QStringList{"WN1"};
    // Several tags must all be present: WA1 has both, WA2 only red and is flagged.
    QTest::newRow("two tags") << QVariantMap{{"tagFilter", QStringList{"red", "blue"}}} << QStringList{"WA1"};
    // Several users are alternatives, unlike tags: WN1 belongs to aberg and WB1 to gina, and both
    // pass.
    QTest::newRow("users") << QVariantMap{{"userFilter", QStringList{"aberg", "gina"}}} << QStringList{"WN1", "WB1"};
    // Text and user conditions must both hold. The words alone let WA2, WS and WN1 pass; of these
    // only WN1 has aberg as responsible user.
    QTest::newRow("words and a user")
        << QVariantMap{{"filterString", "road map"}, {"userFilter", QStringList{"aberg"}}} << QStringList{"WN1"};
}

void TestWbsLoad::filters()
{
    QFETCH(QVariantMap, params);
    QFETCH(QStringList, passing);

    params.insert(QStringLiteral("srcObjGuid"), QStringLiteral("W"));
    const RawAnswer answer = load(QStringLiteral("gina"), params);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value(QStringLiteral("errorInfo")).toMap(), (QVariantMap{{"success", true}}));
    QStringList labels;
    collectFiltered(rootOf(tree(answer)), labels);
    QStringList expected;
    // The complete tree as gina sees it, without WX and WXc, in document order. A filter only
    // flags nodes, so the list is the same for each row. Even W is flagged when it does not match
    // itself, although nodes below it pass.
    for (const char* node : {"W", "WA2", "WS", "WSa", "WA1", "WA1b", "WA1a", "WN2", "WN1", "WN3", "WL", "WB1"}) {
        const QString label = QString::fromLatin1(node);
        expected << label
                        + (passing.isEmpty() || passing.contains(label) ? QString() : QStringLiteral("!"));
    }
    QCOMPARE(labels, expected);
}

void TestWbsLoad::refusals_data()
{
    // An empty message means that the text is not compared; it does not demand an empty one.
    QTest::addColumn<QString>("session");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("no srcObjGuid") << "gina" << QVariantMap{{"filterString", "road"}} << 3 << "Missing srcObjGuid";
    QTest::newRow("no read_context on the root") << "aberg" << QVariantMap{{"srcObjGuid", "W"}} << 6 << "";
    // A private root, one the reader has no right to and one that does not exist give the same
    // code 6, so the code does not tell a reader which of them applies.
    QTest::newRow("another user's private root") << "gina" << QVariantMap{{"srcObjGuid", "TX"}} << 6 << "";
    QTest::newRow("no entity") << "gina" << QVariantMap{{"srcObjGuid", TaskServerFixture::unknownGuid()}} << 6 << "";
    QTest::newRow("root neither task nor project: only metaInfo")
        << "gina" << QVariantMap{{"srcObjGuid", "#red"}} << 0 << "";
}

void TestWbsLoad::refusals()
{
    QFETCH(QString, session);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const RawAnswer answer = load(session, params);
    QCOMPARE(answer.code, code);
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    if (code != 0) {
        // A refused load must not carry a partial tree beside its code.
        QVERIFY(answer.data.isEmpty());
        return;
    }
    // Compares the whole object, so a "rootNode", even an empty one, would fail the test.
    QCOMPARE(tree(answer), (QJsonObject{{"metaInfo", QJsonObject{{"version", 1}}}}));
    QCOMPARE(answer.data.value(QStringLiteral("errorInfo")).toMap(), (QVariantMap{{"success", true}}));
}

// C1 > C2 > C3 > C2: C2 is not repeated below C3.
void TestWbsLoad::storedCycleIsCut()
{
    const RawAnswer answer = load(QStringLiteral("gina"), {{"srcObjGuid", "C1"}});
    QCOMPARE(answer.code, 0);
    // The cut is made where an entity already stands on the path from the root: C2 is an ancestor
    // of C3 here. Loaded from C3, the same links are cut one step later, at C3 below C2, which
    // gives "C3(C2)".
    QCOMPARE(shape(rootOf(tree(answer))), QStringLiteral("C1(C2(C3))"));
    QCOMPARE(load(QStringLiteral("gina"), {{"srcObjGuid", "C3"}}).code, 0);
    QCOMPARE(shape(rootOf(tree(load(QStringLiteral("gina"), {{"srcObjGuid", "C3"}})))), QStringLiteral("C3(C2)"));
}

// G1 > G2 > G4 and G1 > G3 > G4: both nodes of G4 are complete; the project G1 never runs.
void TestWbsLoad::nodeOnTwoPathsHasItsValuesTwice()
{
    const RawAnswer answer = load(QStringLiteral("gina"), {{"srcObjGuid", "G1"}});
    QCOMPARE(answer.code, 0);
    const QJsonObject root = rootOf(tree(answer));
    QCOMPARE(shape(root), QStringLiteral("G1(G2(G4),G3(G4))"));
    // G1 has the open effort E4, which would make a task run; on a project the key must be absent.
    QVERIFY(!root.contains(QStringLiteral("running")));
    const QJsonObject first = root.value(QStringLiteral("children")).toArray().at(0).toObject()
                                  .value(QStringLiteral("children")).toArray().at(0).toObject();
    const QJsonObject second = root.value(QStringLiteral("children")).toArray().at(1).toObject()
                                   .value(QStringLiteral("children")).toArray().at(0).toObject();
    // Two bare nodes would be equal as well, so the lines that follow check that the values are
    // really there.
    QCOMPARE(first, second);
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("G4"));
    QCOMPARE(first.value(QStringLiteral("entityType")).toString(), QStringLiteral("task"));
    // The colour is stored as the number 0x123456 and comes out as its hexadecimal digits without
    // prefix.
    QCOMPARE(first.value(QStringLiteral("color")).toString(), QStringLiteral("123456"));
    QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("open"));
    // The fixture gives G4 no fixed display id, so only its presence can be checked.
    QVERIFY(first.value(QStringLiteral("displayId")).toInt() > 0);
    QVERIFY(first.value(QStringLiteral("running")).toBool());
}

void TestWbsLoad::everyBranchLinkIsRead()
{
    const RawAnswer answer = load(QStringLiteral("gina"), {{"srcObjGuid", "M"}});
    QCOMPARE(answer.code, 0);
    const QJsonArray children = rootOf(tree(answer)).value(QStringLiteral("children")).toArray();
    // The number of children alone would not show a lost branch link, as each task has a child
    // link too; the loop below looks at the branch of every one.
    QCOMPARE(children.size(), WideCount);
    for (const QJsonValue& child : children)
        QCOMPARE(child.toObject().value(QStringLiteral("branch")).toString(), QStringLiteral("B"));
}

// Every node's additional properties are what reading its entity alone gives: stored values of
// every kind, missing rows, computed properties and names the bundle lacks.
void TestWbsLoad::additionalPropertiesAsSingleReads()
{
    // One list for each type, used for the request and for the single reads, so both sides ask for
    // the same names.
    const QMap<qint32, QStringList> names{
        {TaskAccount::TaskType,
         {"annotation", "startDate", "statusHistory", "privateObject", "lastModifiedTime", "parent", "noSuchName"}},
        {TaskAccount::ProjectType, {"annotation", "statusHistory", "privateObject", "branches"}}};
    const QVariantMap requested{{"task", names.value(TaskAccount::TaskType)},
                                {"project", names.value(TaskAccount::ProjectType)}};
    const RawAnswer answer = load(QStringLiteral("gina"), {{"srcObjGuid", "V"}, {"additionalProperties", requested}});
    QCOMPARE(answer.code, 0);
    // Guids as they came: the values are compared with reads that give guids.
    const QVariantMap document = answer.data.value(QStringLiteral("jsonResult")).toMap();
    const QJsonObject root = rootOf(QJsonObject::fromVariantMap(document));

    QStringList seen;
    // Works as a queue: nodes are taken from the front and their children appended, so the tree is
    // visited level by level, V first and then V1, V2, VS.
    QList<QJsonObject> nodes{root};
    while (!nodes.isEmpty()) {
        const QJsonObject node = nodes.takeFirst();
        for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
            nodes << child.toObject();
        const QString guid = node.value(QStringLiteral("guid")).toString();
        const bool task = node.value(QStringLiteral("entityType")).toString() == QLatin1String("task");
        // Reads the entity directly from the database, past the server's tree. The bundle and the
        // list of names must both fit the node's type, or the two objects would not be comparable.
        PropertyAccess access(m_fixture.database(), task ? BundleIds::Task : BundleIds::Project);
        access.setProperties(names.value(task ? TaskAccount::TaskType : TaskAccount::ProjectType));
        QVERIFY(access.setEntityFromGuid(guid));
        QCOMPARE(node.value(QStringLiteral("additionalProperties")).toObject(), access.readObject());
        seen << m_fixture.account.labelOf(guid);
    }
    // Proves that the loop reached all four nodes; with a shorter tree the comparisons above would
    // pass without having checked them.
    QCOMPARE(seen, (QStringList{"V", "V1", "V2", "VS"}));
    // The stored kinds are all there: the test would pass on empty objects otherwise.
    QCOMPARE(root.value("children").toArray().at(0).toObject().value("additionalProperties").toObject().keys(),
             (QStringList{"annotation", "parent", "privateObject", "startDate", "statusHistory"}));
}

void TestWbsLoad::depthBound_data()
{
    QTest::addColumn<int>("root");
    QTest::addColumn<int>("code");

    // The root is counted back from the last task, D299, so that the wanted number of levels lies
    // below it: 200 gives D99, 256 gives D43 and 257 gives D42. The last two are neighbours on
    // either side of the bound.
    QTest::newRow("200 levels") << ChainLength - 1 - 200 << 0;
    QTest::newRow("256 levels") << ChainLength - 1 - 256 << 0;
    QTest::newRow("257 levels") << ChainLength - 1 - 257 << 5;
    QTest::newRow("299 levels") << 0 << 5;
}

// Trees as deep as the bound cross the wire; deeper ones fail, and the server goes on.
void TestWbsLoad::depthBound()
{
    QFETCH(int, root);
    QFETCH(int, code);

    const RawAnswer answer = load(QStringLiteral("gina"), {{"srcObjGuid", chainLabel(root)}});
    QCOMPARE(answer.code, code);
    if (code == 0) {
        const QJsonObject node = rootOf(tree(answer));
        QCOMPARE(node.value(QStringLiteral("guid")).toString(), chainLabel(root));
        // Code 0 is not enough: a tree cut off silently at some depth would have it too. From D43
        // the depth must be exactly 256.
        QCOMPARE(depthOf(node), ChainLength - 1 - root);
    } else {
        QVERIFY(answer.data.isEmpty());
    }
    QCOMPARE(load(QStringLiteral("gina"), {{"srcObjGuid", "C1"}}).code, 0);
}

// Provides main() with an application object. The include after it is needed because a class with
// Q_OBJECT is defined in a .cpp file, so its generated code has to be compiled here.
QTEST_MAIN(TestWbsLoad)
#include "tst_wbsload.moc"
