// "WbsSaveTree" of the module "WbsServer" over the wire: a real server on 127.0.0.1 with the task
// account's users, each session listening to "WbsSaved", to the messages created for it and to
// the marker's change. Link rows (field_relative_data) and order rows (field_order_data) are
// read back with the sqlite3 shell, apart from the server.
//
// Each row builds its own entities, labelled "<row>.<label>" so that rows never share objects;
// tags are shared by name, as the server shares them, and labelled "#<name>".

#include "db/database.h"
#include "serialization/serialjsondocument.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Module = QStringLiteral("WbsServer");
const QString SaveTree = QStringLiteral("WbsSaveTree");
// Push ids join module, method and push name with semicolons. initTestCase() registers these
// texts, and onlyMarkerSince() compares them with the id of each logged push, so both sides must
// use the same constants.
const QString Saved = QStringLiteral("WbsServer;WbsSaveTree;WbsSaved");
const QString TaskModified = QStringLiteral("TaskServer;TaskSetProperties;TaskModified");
const QString MailCreated = QStringLiteral("MailServer;MailCreate;MailCreated");
// settle() counts the pushes of each of these sessions, and the checks for silence run over the
// same list. A user missing here could receive a push unnoticed.
const QStringList Sessions{"admin", "aberg", "gina", "none", "owner"};
// Compared as the whole "reason" in failedWalkStoresNothing(), so a change of the server's wording
// shows up as a failure there.
const QString MissingGuid = QStringLiteral("Erforderliches Attribut 'guid' in WbsNode fehlt.");
const QString InvalidChild = QStringLiteral("WbsNode in array 'children' ist kein gültiges Objekt.");
// Tags made by tag() carry this type. It has to be the id that types_entity names 'tag', since
// shown() and the noTag query recognise tags by that text and not by the number.
constexpr qint32 TagType = 3;

// A node of a request's tree: guid (a label), children and further keys.
QVariantMap node(const QString& guid, const QVariantList& children = {}, QVariantMap keys = {})
{
    keys.insert(QStringLiteral("guid"), guid);
    // An empty list leaves the key out altogether, so a leaf is sent without "children" and not
    // with an empty list. The "leaf marked moved" rows rely on this.
    if (!children.isEmpty())
        keys.insert(QStringLiteral("children"), children);
    return keys;
}

// A child with an action ("add", "remove" or none) in a branch.
QVariantMap child(const QString& guid, const QString& action = QString(), const QString& branch = QString(),
                  const QVariantList& children = {})
{
    QVariantMap keys;
    // Empty texts leave their key out too: child("b") sends a guid alone, and child("a", "",
    // "New0") a guid and a branch but no action.
    if (!action.isEmpty())
        keys.insert(QStringLiteral("action"), action);
    if (!branch.isEmpty())
        keys.insert(QStringLiteral("branch"), branch);
    return node(guid, children, keys);
}

// Marks the node itself, not its children: the flag asks for the listed order of its direct
// children to be stored. Children with children of their own need a mark of their own, as the row
// "reorder only" shows with "a".
QVariantMap moved(const QString& guid, const QVariantList& children)
{
    return node(guid, children, {{"nodesMoved", true}});
}

// The metaInfo must not be empty, because the server refuses an empty one as missing; see
// malformedRequestsAreRefused_data().
QVariantMap request(const QVariantMap& root)
{
    return {{"wbsTree", QVariantMap{{"metaInfo", QVariantMap{{"version", 1}}}, {"rootNode", root}}}};
}

// A chain of depth nodes below root, each the only child of the one above, all with guid label.
QVariantMap chain(const QString& root, int depth, const std::function<QString(int)>& label, const QString& action)
{
    QVariantMap below;
    // Built from the deepest node upwards, since a map placed in a list is a copy and could not be
    // extended afterwards. With depth 3 and labels d1 to d3, d3 is made first, wrapped by d2, then
    // by d1, and d1 goes below root. The depth must be at least 1, or root would get an empty map
    // as its child.
    for (int level = depth; level >= 1; --level) {
        QVariantList children;
        if (!below.isEmpty())
            children << below;
        below = child(label(level), action, QString(), children);
    }
    return node(root, {below});
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The tree of a push may arrive as a JSON document or as a plain map. Both become a QJsonObject
// here, so one expected value serves for either form.
QJsonObject treeOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<SerialJsonDocument>())
        return value.value<SerialJsonDocument>().object();
    return QJsonObject::fromVariantMap(value.toMap());
}

} // namespace

// All tests share one server and one database, so rows are kept apart by labels and not by a
// reset. A test sets m_row, builds its entities straight in the database, saves over the wire,
// then reads link and order rows back through the shell. Tests that expect no effect also take the
// push counts with settle() and a snapshot before the save, and compare both afterwards, with the
// marker's change as proof that no push is still on its way.
class TestWbsSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void saveStoresLinksAndOrders_data();
    void saveStoresLinksAndOrders();
    void moveSendsOneNotice_data();
    void moveSendsOneNotice();
    void removalAndAdditionNotices();
    void failedWalkStoresNothing_data();
    void failedWalkStoresNothing();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void tooDeepTreeIsRefused();
    void deepTreeSavesOverTheWire();
    void pushReachesReadersOfTheRoot();
    void loadShowsTheSavedTree_data();
    void loadShowsTheSavedTree();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // Reads m_row through scoped(), so a test has to set m_row before it calls this. The tree is
    // passed with the short labels of the row.
    RawAnswer save(const QString& session, const QVariantMap& root)
    {
        return m_fixture.ask(session, SaveTree, request(scoped(root).toMap()));
    }

    // Labels of the current row: "<row>.<label>"; account labels (P, TP, ...) and tags stay.
    QString scopedLabel(const QString& label) const;
    QVariant scoped(const QVariant& value) const;
    QString unscoped(const QString& label) const;
    // Builds the row's fixture: "R:p<P" (project R below P), "n:t!aberg" (task n created by
    // aberg, without parent), "R>a@Name" (a branch link from R to a in the tag Name, "@" alone:
    // without tag), "R branch #Name: a,b" / "R child 0: #Name,-" (stored order rows).
    bool build(const QStringList& items);
    bool addEntity(const QString& item);
    bool addBranchLink(const QString& item);
    bool addOrder(const QString& item);
    QString tag(const QString& name);
    // The row's child and branch links from or to its entities ("R child a", "R branch a
    // @#Name" or "@0") and the orders of its entities
    // ("R branch #Name: a,b", "-" for an empty entry), sorted.
    QStringList links() const;
    QStringList orders() const;
    QString rowGuids() const;
    QString shown(const QString& guid, const QString& type, const QString& name) const;
    // "R(c#Alpha,a#Alpha(l,k))": a loaded node with its branch and children, row labels shown
    // without their row.
    QString loadedShape(const QVariantMap& node) const;
    // The messages since the entity id from, with row labels shown without their row.
    QStringList messagesSince(int from) const;

    // The marker's change, made by the administrator of the task module: once it reached a
    // session, every push sent to it before has too.
    QMap<QString, int> settle();
    bool onlyMarkerSince(const QMap<QString, int>& from);
    bool changeMarker(const QMap<QString, int>& from);

    // m_account and m_db below are initialised from this member, so it must stay declared before
    // them.
    TaskServerFixture m_fixture;
    TaskAccount& m_account = m_fixture.account;
    Database* const m_db = m_fixture.database();
    // The name of the current data row, or of the test function where there are no rows. Names
    // must differ between test functions as well, because the labels of all rows live in the same
    // account. While it is empty, labels are used as they stand.
    QString m_row;
    // Counts up with each marker change, so that each one sets a name the marker did not have
    // before.
    int m_serial = 0;
};

void TestWbsSave::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the class, so a machine without the
    // tools reports a skip instead of a row of failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = Module;
    // Has to be the push that changeMarker() waits for, and it must be among the pushIds below as
    // well.
    m_fixture.setup.markerPush = TaskModified;
    m_fixture.setup.pushIds = QStringList{Saved, TaskModified, MailCreated};
    m_fixture.setup.sessions = Sessions;
    // The && chain stops at the first step that fails, and QVERIFY then ends the setup. "gone" is
    // linked below P before it is flagged as deleted, so the rows using it meet a deleted entity
    // whose link still exists. These labels belong to no row and are shared by all tests.
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        return account.addEntity(db, QStringLiteral("gone"), TaskAccount::TaskType)
               && account.addChild(db, QStringLiteral("P"), QStringLiteral("gone"))
               && SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                               {account.guid(QStringLiteral("gone"))})
               // Not private, but below owner's private project: nobody else may write PX.
               && account.addEntity(db, QStringLiteral("inPX"), TaskAccount::TaskType)
               && account.addChild(db, QStringLiteral("PX"), QStringLiteral("inPX"));
    }));
}

void TestWbsSave::cleanupTestCase()
{
    m_fixture.stop();
}

// Four kinds of label stay as they are: tags (#), guids ({), labels the account already holds, and
// any label while m_row is empty. In the row "remove", "a" becomes "remove.a" while "P" stays "P".
// A row must therefore not name an entity of its own like one of the account's, or it would work
// on the shared one.
QString TestWbsSave::scopedLabel(const QString& label) const
{
    if (label.startsWith(QLatin1Char('#')) || label.startsWith(QLatin1Char('{')) || m_account.contains(label)
        || m_row.isEmpty())
        return label;
    return m_row + QLatin1Char('.') + label;
}

// Walks lists and maps to any depth and returns a changed copy; the argument stays as it was.
QVariant TestWbsSave::scoped(const QVariant& value) const
{
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << scoped(item);
        return list;
    }
    // Numbers and texts outside a "guid" key pass through untouched, so malformed children such as
    // 7 or "a" reach the server just as the row wrote them.
    if (value.userType() != QMetaType::QVariantMap)
        return value;
    QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Looks at the key and not just at the text: a branch may have the same name as a label
        // and must not get the row's prefix.
        if (it.key() == QLatin1String("guid") && it.value().userType() == QMetaType::QString)
            it.value() = scopedLabel(it.value().toString());
        else
            it.value() = scoped(it.value());
    }
    return map;
}

// The reverse of scopedLabel() for the current row: "remove.a" gives "a", and "P" stays "P". The
// results can then be compared with the short labels the rows are written in.
QString TestWbsSave::unscoped(const QString& label) const
{
    const QString prefix = m_row + QLatin1Char('.');
    return label.startsWith(prefix) ? label.mid(prefix.size()) : label;
}

bool TestWbsSave::build(const QStringList& items)
{
    for (const QString& item : items) {
        // The order of the tests matters: an order item is known by its space, a branch link by
        // ">", and the rest are entities. Entity and link items must therefore hold no space.
        // Items are worked off as listed, so an entity has to stand before the links and orders
        // that name it, and a parent before its child.
        const bool ok = item.contains(QLatin1Char(' '))   ? addOrder(item)
                        : item.contains(QLatin1Char('>')) ? addBranchLink(item)
                                                          : addEntity(item);
        if (!ok) {
            qWarning() << "fixture item failed:" << item;
            return false;
        }
    }
    return true;
}

bool TestWbsSave::addEntity(const QString& item)
{
    // "label:t<parent!creator": type t or p, parent and creator optional.
    const QString label = scopedLabel(item.section(QLatin1Char(':'), 0, 0));
    // Traced for "x:t<R!owner": the rest is "t<R!owner", the creator is what follows "!", thus
    // "owner", and the parent is what stands between "<" and "!", thus "R". "n:t!aberg" has no "<"
    // and gives an empty parent.
    const QString rest = item.section(QLatin1Char(':'), 1);
    // Just a leading "p" makes a project; any other letter gives a task.
    const qint32 type = rest.startsWith(QLatin1Char('p')) ? TaskAccount::ProjectType : TaskAccount::TaskType;
    const QString creator = rest.section(QLatin1Char('!'), 1);
    const QString parent = rest.section(QLatin1Char('!'), 0, 0).section(QLatin1Char('<'), 1);
    // The creator is looked up without the row's prefix, so it has to be a user of the account. A
    // parent given here yields a child link alone; the branch link that goes with it needs an item
    // of its own, as in "a:t<R" followed by "R>a@".
    return m_account.addEntity(m_db, label, type, creator.isEmpty() ? QString() : guid(creator))
           && (parent.isEmpty() || m_account.addChild(m_db, scopedLabel(parent), label));
}

// A tag made once is found again under "#name", so rows that use the same name share one entity.
// An empty result means that the tag could not be made. A name expected in a noTag column must not
// be passed here by any row, since that check counts over the whole database.
QString TestWbsSave::tag(const QString& name)
{
    const QString label = QLatin1Char('#') + name;
    if (!m_account.contains(label)
        && !(m_account.addEntity(m_db, label, TagType) && m_account.setText(m_db, "field_name_data", label, name)))
        return QString();
    return guid(label);
}

bool TestWbsSave::addBranchLink(const QString& item)
{
    // Traced for "R>a@Existing": from is R, to is a, and the name is "Existing". "R>a@" leaves the
    // name empty, and the link is stored with context 0.
    const QString from = scopedLabel(item.section(QLatin1Char('>'), 0, 0));
    const QString rest = item.section(QLatin1Char('>'), 1);
    const QString to = scopedLabel(rest.section(QLatin1Char('@'), 0, 0));
    const QString name = rest.section(QLatin1Char('@'), 1);
    const QString context = name.isEmpty() ? QString() : tag(name);
    // An empty context is right only where no name was given. With a name it means that tag()
    // failed, and the IFNULL would quietly store the link without a tag. The INSERT takes its row
    // from a SELECT, so an unknown guid at either end adds no row and raises no SQL error; both
    // entities must exist already.
    return (name.isEmpty() || !context.isEmpty())
           && SqlRows::run(m_db,
                           QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                          " field_context_id) SELECT a.entity_id, b.entity_id, o.id, IFNULL((SELECT"
                                          " entity_id FROM entity_data WHERE guid = ?), 0) FROM entity_data a,"
                                          " entity_data b, field_relative_options o WHERE a.guid = ? AND b.guid = ?"
                                          " AND o.field_value = 'branch'"),
                           {context, guid(from), guid(to)});
}

bool TestWbsSave::addOrder(const QString& item)
{
    // "owner option sub: e1,e2"
    const QString head = item.section(QLatin1Char(':'), 0, 0);
    // Traced for "R branch #Existing: a,b": the owner is R, the option "branch", the sub
    // "#Existing", and the entries a and b get the positions 0 and 1.
    const QString owner = scopedLabel(head.section(QLatin1Char(' '), 0, 0));
    const QString option = head.section(QLatin1Char(' '), 1, 1);
    const QString sub = head.section(QLatin1Char(' '), 2, 2);
    // "0" stands for no tag and is stored as 0. Any other sub loses its first character unchecked,
    // so it has to be written with the "#".
    const QString subGuid = sub == QLatin1String("0") ? QString() : tag(sub.mid(1));
    // Just the ends of the list are trimmed: entries are separated by a bare comma, and "a, b"
    // would look for a label with a leading space.
    const QStringList entries = item.section(QLatin1Char(':'), 1).trimmed().split(QLatin1Char(','));
    for (int position = 0; position < entries.size(); ++position) {
        const QString entry = entries.at(position);
        // "-" gives an empty guid, which the INSERT stores as entity 0: the entry has a row and a
        // position of its own but names nothing.
        const QString entryGuid = entry == QLatin1String("-")          ? QString()
                                  : entry.startsWith(QLatin1Char('#')) ? tag(entry.mid(1))
                                                                       : guid(scopedLabel(entry));
        // The owner goes into field_context_id, the entry into entity_id and the position into
        // field_value_id. orders() reads the columns back in the same roles, so a change here has
        // to be made there too.
        if (!SqlRows::run(m_db,
                          QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                                         " field_relative_option_id, field_subcontext_id) SELECT IFNULL((SELECT"
                                         " entity_id FROM entity_data WHERE guid = ?), 0), ?, (SELECT entity_id FROM"
                                         " entity_data WHERE guid = ?), (SELECT id FROM field_relative_options WHERE"
                                         " field_value = ?), IFNULL((SELECT entity_id FROM entity_data WHERE guid ="
                                         " ?), 0)"),
                          {entryGuid, position, guid(owner), option, subGuid}))
            return false;
    }
    return true;
}

// The dot in the prefix keeps rows apart whose names begin alike: "cycle." does not match the
// labels of "cycle below a project". Tags and account entities are left out, as their labels have
// no row prefix. A row without entities gives an empty text, and SQLite takes the resulting IN ()
// as a list that matches nothing.
QString TestWbsSave::rowGuids() const
{
    QStringList quoted;
    const QString prefix = m_row + QLatin1Char('.');
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    for (const QString& row : m_fixture.shell(QStringLiteral("SELECT guid FROM entity_data"))) {
        if (m_account.labelOf(row).startsWith(prefix))
            quoted << QStringLiteral("'%1'").arg(row);
    }
    return quoted.join(QLatin1Char(','));
}

// Tags are shown by their stored name and not by label, because a tag the server made during a
// save, such as "Fresh", is unknown to the account. An empty guid, from a 0 in the database, shows
// as "-".
QString TestWbsSave::shown(const QString& guid, const QString& type, const QString& name) const
{
    if (guid.isEmpty())
        return QStringLiteral("-");
    if (type == QLatin1String("tag"))
        return QLatin1Char('#') + name;
    return unscoped(m_account.labelOf(guid));
}

QStringList TestWbsSave::links() const
{
    QStringList result;
    // The context is joined with LEFT JOIN because context 0 has no entity, and an inner join
    // would drop the branch links without a tag. It is enough that one end belongs to the row:
    // that is how "P child R" appears, although P belongs to the account.
    const QStringList rows = m_fixture.shell(
        QStringLiteral("SELECT a.guid, o.field_value, b.guid, IFNULL(c.guid, ''), IFNULL(t.entity_type, ''),"
                       " IFNULL(n.field_value, '') FROM field_relative_data r"
                       " JOIN entity_data a ON a.entity_id = r.entity_id"
                       " JOIN entity_data b ON b.entity_id = r.field_value_id"
                       " JOIN field_relative_options o ON o.id = r.field_option_id"
                       " LEFT JOIN entity_data c ON c.entity_id = r.field_context_id AND r.field_context_id <> 0"
                       " LEFT JOIN types_entity t ON t.id = c.entity_type"
                       " LEFT JOIN field_name_data n ON n.entity_id = c.entity_id"
                       " WHERE o.field_value IN ('child', 'branch') AND (a.guid IN (%1) OR b.guid IN (%1))")
            .arg(rowGuids()));
    for (const QString& row : rows) {
        // The shell separates columns with "|", so names used in these tests must not contain one.
        // Empty cells are kept by split(), which keeps the later columns in their places.
        const QStringList cells = row.split(QLatin1Char('|'));
        QString link = QStringLiteral("%1 %2 %3").arg(shown(cells.value(0), QString(), QString()), cells.value(1),
                                                      shown(cells.value(2), QString(), QString()));
        // The context is shown for branch links alone; a child link is listed without it. shown()
        // gives "-" for no tag, which is turned into the "0" the rows are written with.
        if (cells.value(1) == QLatin1String("branch")) {
            const QString context = shown(cells.value(3), cells.value(4), cells.value(5));
            link += QStringLiteral(" @") + (context == QLatin1String("-") ? QStringLiteral("0") : context);
        }
        result << link;
    }
    return sorted(result);
}

QStringList TestWbsSave::orders() const
{
    const QStringList rows = m_fixture.shell(
        QStringLiteral("SELECT a.guid, o.field_value, IFNULL(s.guid, ''), IFNULL(st.entity_type, ''),"
                       " IFNULL(sn.field_value, ''), r.field_value_id, IFNULL(e.guid, ''),"
                       " IFNULL(et.entity_type, ''), IFNULL(en.field_value, '') FROM field_order_data r"
                       " JOIN entity_data a ON a.entity_id = r.field_context_id"
                       " JOIN field_relative_options o ON o.id = r.field_relative_option_id"
                       " LEFT JOIN entity_data s ON s.entity_id = r.field_subcontext_id AND r.field_subcontext_id <> 0"
                       " LEFT JOIN types_entity st ON st.id = s.entity_type"
                       " LEFT JOIN field_name_data sn ON sn.entity_id = s.entity_id"
                       " LEFT JOIN entity_data e ON e.entity_id = r.entity_id AND r.entity_id <> 0"
                       " LEFT JOIN types_entity et ON et.id = e.entity_type"
                       " LEFT JOIN field_name_data en ON en.entity_id = e.entity_id"
                       " WHERE a.guid IN (%1) ORDER BY a.guid, o.field_value, r.field_subcontext_id, r.field_value_id")
            .arg(rowGuids()));
    // One list for each owner, option and tag. The query sorts by position within these, which the
    // filling of gaps below depends on.
    QMap<QString, QStringList> byKey;
    for (const QString& row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        const QString sub = shown(cells.value(2), cells.value(3), cells.value(4));
        const QString key = QStringLiteral("%1 %2 %3:").arg(shown(cells.value(0), QString(), QString()), cells.value(1),
                                                            sub == QLatin1String("-") ? QStringLiteral("0") : sub);
        QStringList& entries = byKey[key];
        const int position = cells.value(5).toInt();
        // Fills missing positions: rows at 0 and 2 give "y,-,x". An entry stored as 0 shows as "-"
        // too, so a gap and an empty entry look the same in the result. Two rows at one position
        // are both appended and make the list longer, so a duplicate does not go unnoticed.
        while (entries.size() < position)
            entries << QStringLiteral("-");
        entries << shown(cells.value(6), cells.value(7), cells.value(8));
    }
    QStringList result;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        result << it.key() + QLatin1Char(' ') + it.value().join(QLatin1Char(','));
    return sorted(result);
}

// Calls itself for the children and keeps them in the order received, so the text compares order
// as well as content. A node without a "branch" key shows its label alone; one in the branch Alpha
// with the children l and k shows as "a#Alpha(l,k)".
QString TestWbsSave::loadedShape(const QVariantMap& node) const
{
    QString shape = unscoped(m_account.labelOf(node.value(QStringLiteral("guid")).toString()));
    if (node.contains(QStringLiteral("branch")))
        shape += QLatin1Char('#') + node.value(QStringLiteral("branch")).toString();
    QStringList children;
    for (const QVariant& child : node.value(QStringLiteral("children")).toList())
        children << loadedShape(child.toMap());
    return children.isEmpty() ? shape : QStringLiteral("%1(%2)").arg(shape, children.join(QLatin1Char(',')));
}

QStringList TestWbsSave::messagesSince(int from) const
{
    QStringList result;
    for (const QString& message : m_fixture.messagesSince(from)) {
        // Each line holds text, entity label and receivers, divided by " | ". Just the label loses
        // the row's prefix; entity names inside the text keep theirs, so tests expecting a message
        // have to allow for it.
        const QStringList parts = message.split(QStringLiteral(" | "));
        result << QStringLiteral("%1 | %2 | %3").arg(parts.value(0), unscoped(parts.value(1)), parts.value(2));
    }
    return result;
}

// Returns the push count of each session once older pushes have arrived. A session with 4 entries
// gets the marker's push as its fifth, and with nothing else on the way the count returned is 5.
// Without this, a late push from an earlier test would be blamed on the next one. The marker's
// change writes to the database, so a snapshot has to be taken after this call.
QMap<QString, int> TestWbsSave::settle()
{
    QMap<QString, int> from;
    for (const QString& session : Sessions)
        from.insert(session, m_fixture.pushes(session).size());
    if (!changeMarker(from))
        qWarning() << "the marker change did not arrive";
    // Counted again after the marker's arrival, since the first counts do not cover the marker's
    // push or what came before it.
    for (const QString& session : Sessions)
        from[session] = m_fixture.pushes(session).size();
    return from;
}

// The keys of from choose the sessions to wait for, and their values the log position to search
// from. Returns false if the change is refused or if one session does not see it within Wait.
bool TestWbsSave::changeMarker(const QMap<QString, int>& from)
{
    const QString marker = guid(QStringLiteral("marker"));
    const QVariantMap object{{"guid", marker}, {"name", QStringLiteral("marker %1").arg(++m_serial)}};
    if (m_fixture.peer(QStringLiteral("admin"))
            .ask(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"), {{"objects", QVariantList{object}}})
            .code
        != 0)
        return false;
    for (const QString& session : from.keys()) {
        if (!m_fixture.pushes(session).waitForGuid(from.value(session), TaskModified, marker, Wait))
            return false;
    }
    return true;
}

// Shows that nothing else was sent, without waiting for a timeout: the marker is changed last, and
// whatever was pushed earlier must then be in the log. Each entry from the given position on has
// to be a change of the marker. Sessions missing from the map are not looked at.
bool TestWbsSave::onlyMarkerSince(const QMap<QString, int>& from)
{
    if (!changeMarker(from))
        return false;
    const QString marker = guid(QStringLiteral("marker"));
    for (const QString& session : from.keys()) {
        const PushLog& log = m_fixture.pushes(session);
        for (int i = from.value(session); i < log.size(); ++i) {
            // Id and guid are both compared, so a TaskModified for another entity counts as an
            // unwanted push too.
            if (log.at(i).id != TaskModified || log.at(i).data.value(QStringLiteral("guid")).toString() != marker) {
                qWarning() << session << "received" << log.at(i).id << log.at(i).data;
                return false;
            }
        }
    }
    return true;
}

void TestWbsSave::saveStoresLinksAndOrders_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QVariantMap>("root");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("orders");
    // The name of a tag that must not exist after the save; empty where the row makes no such
    // check.
    QTest::addColumn<QString>("noTag");

    // R with three children in the branch without a tag. Each child needs both a child link from
    // "<R" and a branch link from "R>a@", and both kinds show up in flatLinks.
    const QStringList flat{"R:p<P", "a:t<R", "b:t<R", "c:t<R", "R>a@", "R>b@", "R>c@"};
    const QStringList flatLinks{"P child R", "R branch a @0", "R branch b @0", "R branch c @0",
                                "R child a",  "R child b",     "R child c"};

    // The request lists c, a, b and a new branch name for a, but no node carries an action or the
    // moved mark. The different order and the name therefore have no effect: the stored order
    // stays a,b,c and no tag New0 is made.
    QTest::newRow("nothing changed") << "aberg" << flat + QStringList{"R branch 0: a,b,c"}
                                     << node("R", {child("c"), child("a", "", "New0"), child("b")})
                                     << flatLinks << QStringList{"R branch 0: a,b,c"} << "New0";
    // Only the node marked moved is merged; "a" keeps its order, and no tag is made for
    // the branch name of an unchanged node.
    QTest::newRow("reorder only")
        << "aberg"
        << flat + QStringList{"x:t<a", "y:t<a", "R child 0: -", "R branch 0: a,b,c", "a branch 0: x,y"}
        << moved("R", {child("c"), child("a", "", "", {child("y"), child("x")}), child("b")})
        << flatLinks + QStringList{"a child x", "a child y"}
        << QStringList{"R branch 0: c,a,b", "R child 0: -", "a branch 0: x,y"} << "";
    // A node marked moved that lists no children merges nothing: its stored orders stay as they
    // are, gap and empty entry included.
    QTest::newRow("leaf marked moved")
        << "aberg"
        << QStringList{"R:p<P", "a:t<R", "x:t<a", "y:t<a", "R>a@", "R branch 0: a", "R child 0: -",
                       "a branch 0: y,-,x", "a child 0: -"}
        << moved("R", {moved("a", {})})
        << QStringList{"P child R", "R branch a @0", "R child a", "a child x", "a child y"}
        << QStringList{"R branch 0: a", "R child 0: -", "a branch 0: y,-,x", "a child 0: -"} << "";
    // R is not marked moved here: the "add" below it is enough for the order of its children to be
    // merged, which puts n behind a.
    QTest::newRow("add in an existing branch")
        << "aberg"
        << QStringList{"R:p<P", "a:t<R", "R>a@Existing", "n:t!aberg", "R child 0: #Existing",
                       "R branch #Existing: a"}
        << node("R", {child("a", "", "Existing"), child("n", "add", "Existing")})
        << QStringList{"P child R", "R branch a @#Existing", "R branch n @#Existing", "R child a", "R child n"}
        << QStringList{"R branch #Existing: a,n", "R child 0: #Existing"} << "";
    // "R child 0" holds the order of R's branches, with "-" for the branch without a tag.
    // "-,#Fresh" thus means the untagged branch first and then the new one, while the "R branch"
    // rows hold the order within each branch.
    QTest::newRow("add in a new branch with write_tags")
        << "admin" << QStringList{"R:p<P", "a:t<R", "R>a@", "n:t"}
        << node("R", {child("a"), child("n", "add", "Fresh")})
        << QStringList{"P child R", "R branch a @0", "R branch n @#Fresh", "R child a", "R child n"}
        << QStringList{"R branch #Fresh: n", "R branch 0: a", "R child 0: -,#Fresh"} << "";
    // The same request from a user who may not make tags still succeeds: n goes into the branch
    // without a tag, and no tag "Unmade" is left behind.
    QTest::newRow("add in a new branch without write_tags")
        << "aberg" << QStringList{"R:p<P", "a:t<R", "R>a@", "n:t!aberg"}
        << node("R", {child("a"), child("n", "add", "Unmade")})
        << QStringList{"P child R", "R branch a @0", "R branch n @0", "R child a", "R child n"}
        << QStringList{"R branch 0: a,n", "R child 0: -"} << "Unmade";
    // R has no order rows before the save, so the add has to create both: the order of the
    // branches and the order within the untagged one.
    QTest::newRow("add in the empty branch")
        << "aberg" << QStringList{"R:p<P", "n:t!aberg"} << node("R", {child("n", "add")})
        << QStringList{"P child R", "R branch n @0", "R child n"}
        << QStringList{"R branch 0: n", "R child 0: -"} << "";
    // The order rows belong to k, the direct parent of the added task. R gets none, as nothing
    // changes among its own children. Below a task there is just the child link, without a branch
    // link.
    QTest::newRow("add below a task")
        << "aberg" << QStringList{"R:p<P", "k:t<R", "n:t!aberg"}
        << node("R", {child("k", "", "", {child("n", "add")})})
        << QStringList{"P child R", "R child k", "k child n"} << QStringList{"k branch 0: n", "k child 0: -"} << "";
    // The removed child keeps its stored place: a merge moves only the children it lists.
    QTest::newRow("remove")
        << "aberg"
        << QStringList{"R:p<P", "a:t<R", "b:t<R", "R>a@Existing", "R>b@Existing", "R child 0: #Existing",
                       "R branch #Existing: a,b"}
        << node("R", {child("a", "remove", "Existing"), child("b", "", "Existing")})
        << QStringList{"P child R", "R branch b @#Existing", "R child b"}
        << QStringList{"R branch #Existing: a,b", "R child 0: #Existing"} << "";
    // Removing a from R does not end the walk at a: n is still attached below it, and a gets its
    // order rows. R keeps a branch order but has no entry left within the branch.
    QTest::newRow("instructions below a removed child")
        << "aberg" << QStringList{"R:p<P", "a:t<R", "R>a@", "n:t!aberg"}
        << node("R", {child("a", "remove", "", {child("n", "add")})})
        << QStringList{"P child R", "a child n"} << QStringList{"R child 0: -", "a branch 0: n", "a child 0: -"}
        << "";
}

void TestWbsSave::saveStoresLinksAndOrders()
{
    QFETCH(QString, actor);
    QFETCH(QStringList, fixture);
    QFETCH(QVariantMap, root);
    QFETCH(QStringList, links);
    QFETCH(QStringList, orders);
    QFETCH(QString, noTag);
    // Set before build(), which derives the row's labels from it.
    m_row = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(build(fixture));

    const RawAnswer answer = save(actor, root);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value("errorInfo").toMap(), (QVariantMap{{"success", true}}));
    // The this-> is needed: QFETCH declares locals named links and orders, which hide the member
    // functions of the same names.
    QCOMPARE(this->links(), sorted(links));
    QCOMPARE(this->orders(), sorted(orders));
    if (!noTag.isEmpty()) {
        // Counts over the whole database and not just the row's entities, because a tag has no
        // link back to the row that caused it.
        QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM field_name_data n JOIN entity_data e USING (entity_id)"
                                     " JOIN types_entity t ON t.id = e.entity_type WHERE t.entity_type = 'tag'"
                                     " AND n.field_value = '%1'").arg(noTag)),
                 QStringLiteral("0"));
    }
}

void TestWbsSave::moveSendsOneNotice_data()
{
    QTest::addColumn<QVariantMap>("root");

    // The tree of P with both projects; the task moves from A to B.
    QTest::newRow("one add") << node("P", {child("A"), child("B", "", "", {child("T", "add", "Moved")})});
    // Names the removal from A as well, while the row above sends the add alone. Both must lead to
    // the same links and messages, so an add has to take the task from its old project and the
    // pair must not be reported twice.
    QTest::newRow("remove and add")
        << node("P", {child("A", "", "", {child("T", "remove")}), child("B", "", "", {child("T", "add", "Moved")})});
}

void TestWbsSave::moveSendsOneNotice()
{
    QFETCH(QVariantMap, root);
    m_row = QString::fromLatin1(QTest::currentDataTag());
    // T starts in A under the tag Old. After the save neither the child link nor the branch link
    // from A may be left.
    QVERIFY(build({"A:p<P", "B:p<P", "T:t<A", "A>T@Old"}));
    // aberg may not make tags: the branch exists.
    QVERIFY(!tag("Moved").isEmpty());
    // Gives the three entities their short labels as names, so that the expected message is the
    // same text for both rows.
    for (const QString label : {"A", "B", "T"})
        QVERIFY(m_account.setText(m_db, "field_name_data", scopedLabel(label), label));
    // gina is subscribed to both projects and has to get one message, the one for B. aberg is
    // subscribed to A but does the saving, and so gets none.
    QVERIFY(m_fixture.addLink("subscription", scopedLabel("B"), "gina"));
    for (const QString user : {"gina", "owner", "none", "aberg"})
        QVERIFY(m_fixture.addLink("subscription", scopedLabel("A"), user));
    // Taken after the fixture is built and before the save, so that just the messages created by
    // the save are read.
    const int lastEntity = m_fixture.lastEntityId();

    const RawAnswer answer = save("aberg", root);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value("errorInfo").toMap(), (QVariantMap{{"success", true}}));
    QCOMPARE(links(), (QStringList{"B branch T @#Moved", "B child T", "P child A", "P child B"}));
    const QString text = QStringLiteral("Anna Berg (@aberg) hat die Aufgabe \"T\" aus dem Projekt \"A\" in das"
                                        " Projekt \"B\" verschoben.");
    // B's subscribers first, then A's others; never the acting user.
    QCOMPARE(messagesSince(lastEntity), (QStringList{text + " | B | gina", text + " | A | none,owner"}));
}

void TestWbsSave::removalAndAdditionNotices()
{
    // There are no data rows here, so the function's name serves as the prefix of the labels.
    m_row = QString::fromLatin1(QTest::currentTestFunction());
    QVERIFY(build({"R:p<P", "x:t<R", "y:t!aberg"}));
    QVERIFY(m_fixture.addLink("subscription", scopedLabel("R"), "gina"));
    QVERIFY(m_fixture.addLink("subscription", scopedLabel("R"), "aberg"));
    const int lastEntity = m_fixture.lastEntityId();

    const RawAnswer answer = save("aberg", node("R", {child("x", "remove"), child("y", "add")}));
    QCOMPARE(answer.code, 0);
    const QString actor = QStringLiteral("Anna Berg (@aberg) hat die Aufgabe \"%1\" ");
    // The two texts are joined before arg() is called, so that %1 and %2 are filled together. The
    // names are the scoped labels because, unlike in moveSendsOneNotice(), no short names are set.
    const QString removed = (actor + "aus dem Projekt \"%2\" entfernt.").arg(scopedLabel("x"), scopedLabel("R"));
    const QString added = (actor + "zu dem Projekt \"%2\" hinzugefügt.").arg(scopedLabel("y"), scopedLabel("R"));
    QCOMPARE(messagesSince(lastEntity), (QStringList{removed + " | R | gina", added + " | R | gina"}));
}

void TestWbsSave::failedWalkStoresNothing_data()
{
    QTest::addColumn<QVariantMap>("root");
    QTest::addColumn<QString>("reason");

    // Written as a bare map, because node() would add the "guid" key whose absence is tested.
    QTest::newRow("root without guid") << QVariantMap{{"nodesMoved", true}} << MissingGuid;
    // The removal of a stands before the faulty node, so a save that stored as it walked would
    // leave a visible trace in the snapshot.
    QTest::newRow("child without guid") << node("R", {child("a", "remove"), QVariantMap{{"action", "add"}}})
                                        << MissingGuid;
    QTest::newRow("grandchild without guid")
        << node("R", {child("n", "add", "", {QVariantMap{{"branch", "X"}}})}) << MissingGuid;
    // The children after the number are not read: their guids would fail otherwise.
    QTest::newRow("child a number") << node("R", {child("a", "remove"), 7, QVariantMap{{"action", "add"}}})
                                    << InvalidChild;
    QTest::newRow("child a text") << node("R", {child("n", "add"), "a"}) << InvalidChild;
    // An empty map is reported as an invalid child and not as a missing guid. The admin may make
    // tags, so a tag "Never" left over from the valid child before it would show in the snapshot.
    QTest::newRow("empty child") << node("R", {child("n", "add", "Never"), QVariantMap()}) << InvalidChild;
}

void TestWbsSave::failedWalkStoresNothing()
{
    QFETCH(QVariantMap, root);
    QFETCH(QString, reason);
    m_row = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(build({"R:p<P", "a:t<R", "n:t!aberg"}));
    const QMap<QString, int> from = settle();
    // Taken after settle() and compared again before onlyMarkerSince(), because both of these
    // change the marker and with it the database.
    const QString before = m_fixture.snapshot();

    const RawAnswer answer = save("admin", root);
    QCOMPARE(answer.code, 0);
    // A tree that fails during the walk is answered with code 0; the failure is told in errorInfo
    // alone. The refusals in refusalsChangeNothing() carry a code and no data instead.
    QCOMPARE(answer.data.value("errorInfo").toMap(), (QVariantMap{{"reason", reason}, {"success", false}}));
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(onlyMarkerSince(from));
}

void TestWbsSave::refusalsChangeNothing_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QVariantMap>("root");
    // The rows expect 3 for a deleted, unknown or missing object, 5 for a link that would close a
    // cycle, and 6 for a missing right.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // b lies below a below R: putting R below b closes a cycle, which the link store refuses
    // after R was taken from P.
    QTest::newRow("cycle") << "aberg" << QStringList{"R:p<P", "a:t<R", "b:t<a"}
                           << node("b", {child("R", "add")}) << 5
                           << "Verknüpfung von objekt {b} zu {R} konnte nicht erstellt werden";
    // R already has S below it, so S cannot take R as a child. The new branch "Loop" would be a
    // new tag, which the admin may make, so the snapshot also shows whether one was left over.
    QTest::newRow("cycle below a project") << "admin" << QStringList{"R:p<P", "S:p<R"}
                                           << node("S", {child("R", "add", "Loop")}) << 5
                                           << "Verknüpfung von objekt {S} zu {R} konnte nicht erstellt werden";
    // gina may write the task and Q, but not owner's private project the task is taken from.
    QTest::newRow("old parent not writable") << "gina" << QStringList{} << node("Q", {child("inPX", "add")}) << 6
                                             << "{inPX-parent}";
    // A node marked moved is checked whether or not it lists children.
    QTest::newRow("leaf marked moved not writable") << "gina" << QStringList{} << node("Q", {moved("PX", {})})
                                                    << 6 << "{inPX-parent}";
    QTest::newRow("no write right on the root") << "none" << QStringList{"R:p<P", "a:t<R", "b:t<R"}
                                                << moved("R", {child("b"), child("a")}) << 6 << "{R}";
    QTest::newRow("no write context on the root") << "aberg" << QStringList{} << moved("Q", {child("TQ")}) << 6
                                                  << "{Q}";
    // R is writable for aberg but TQ is not, and the message has to name the child. The next row
    // expects the same for a removal.
    QTest::newRow("child not writable") << "aberg" << QStringList{"R:p<P"} << node("R", {child("TQ", "add")})
                                        << 6 << "{TQ}";
    QTest::newRow("removed child not writable")
        << "aberg" << QStringList{"R:p<P"} << node("R", {child("TQ", "remove")}) << 6 << "{TQ}";
    QTest::newRow("deleted task") << "aberg" << QStringList{"R:p<P"} << node("R", {child("gone", "add")}) << 3
                                  << "{gone}";
    QTest::newRow("unknown guid") << "aberg" << QStringList{"R:p<P"}
                                  << node("R", {child(TaskServerFixture::unknownGuid(), "add")}) << 3
                                  << TaskServerFixture::unknownGuid();
    QTest::newRow("deleted root") << "aberg" << QStringList{} << moved("gone", {child("TP")}) << 3 << "{gone}";
    QTest::newRow("empty rootNode") << "aberg" << QStringList{} << QVariantMap() << 3
                                 << "JSON schema error: rootNode missing";
}

void TestWbsSave::refusalsChangeNothing()
{
    QFETCH(QString, actor);
    QFETCH(QStringList, fixture);
    QFETCH(QVariantMap, root);
    QFETCH(int, code);
    QFETCH(QString, message);
    m_row = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(build(fixture));
    // Kept beside the snapshot because a difference in short labels is far easier to read than one
    // in the whole database.
    const QStringList linksBefore = links();
    // "{label}" in the expected message stands for the label's guid.
    QString expected = message;
    expected.replace("{inPX-parent}", guid("PX"));
    for (const QString label : {"b", "R", "S", "TQ", "Q", "gone"})
        expected.replace(QStringLiteral("{%1}").arg(label), guid(scopedLabel(label)));
    const QMap<QString, int> from = settle();
    const QString before = m_fixture.snapshot();

    const RawAnswer answer = save(actor, root);
    QCOMPARE(answer.code, code);
    // Just a part is compared, since the rows with a bare guid do not spell out the text around
    // it.
    QVERIFY2(answer.message.contains(expected), qPrintable(answer.message));
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(m_fixture.snapshot(), before);
    // The child of a refused attachment keeps its old parents.
    QCOMPARE(links(), linksBefore);
    QVERIFY(onlyMarkerSince(from));
}

void TestWbsSave::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("message");

    // A tree with nothing wrong in it, so that each row is refused for the one part it leaves out
    // or replaces.
    const QVariantMap root = moved("P", {child("TP")});
    const QVariantMap meta{{"version", 1}};
    QTest::newRow("no wbsTree") << QVariantMap() << "Parameter wbsTree ";
    // A value of the wrong type gets the same answer as a missing one, including the trailing
    // space, which the exact comparison in the test covers.
    QTest::newRow("wbsTree a text") << QVariantMap{{"wbsTree", "tree"}} << "Parameter wbsTree ";
    QTest::newRow("no metaInfo") << QVariantMap{{"wbsTree", QVariantMap{{"rootNode", root}}}}
                                 << "JSON schema error: metaInfo missing";
    QTest::newRow("empty metaInfo")
        << QVariantMap{{"wbsTree", QVariantMap{{"metaInfo", QVariantMap()}, {"rootNode", root}}}}
        << "JSON schema error: metaInfo missing";
    // The list holds a valid root node, yet counts as a missing rootNode: the server does not look
    // for a node inside a list.
    QTest::newRow("rootNode a list")
        << QVariantMap{{"wbsTree", QVariantMap{{"metaInfo", meta}, {"rootNode", QVariantList{root}}}}}
        << "JSON schema error: rootNode missing";
}

void TestWbsSave::malformedRequestsAreRefused()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, message);
    m_row.clear();
    const QMap<QString, int> from = settle();
    const QString before = m_fixture.snapshot();

    const RawAnswer answer = m_fixture.ask("admin", SaveTree, params);
    QCOMPARE(answer.code, 3);
    QCOMPARE(answer.message, message);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(onlyMarkerSince(from));
}

void TestWbsSave::tooDeepTreeIsRefused()
{
    m_row = QString::fromLatin1(QTest::currentTestFunction());
    QVERIFY(build({"R:p<P"}));
    const QMap<QString, int> from = settle();
    const QString before = m_fixture.snapshot();

    // Every node would put P below itself: without the bound the answer would be ExecError.
    const RawAnswer answer = save("admin", chain("P", 300, [](int) { return QStringLiteral("P"); }, "add"));
    QCOMPARE(answer.code, 3);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(onlyMarkerSince(from));

    // 256 levels are still admitted (here refused for the cycle only), and the server answers.
    QCOMPARE(save("admin", chain("P", 257, [](int) { return QStringLiteral("P"); }, "add")).code, 3);
    // The bound counts the nodes below the root. A depth of 257 gives code 3, as for a malformed
    // request, while 256 is walked and ends in the cycle with code 5. A bound that was off by one
    // would change one of the two codes.
    QCOMPARE(save("admin", chain("P", 256, [](int) { return QStringLiteral("P"); }, "add")).code, 5);
    // A plain save with nothing to store shows that the server still works after the deep
    // requests.
    QCOMPARE(save("admin", node("R")).code, 0);
}

void TestWbsSave::deepTreeSavesOverTheWire()
{
    m_row = QString::fromLatin1(QTest::currentTestFunction());
    // Stays below the 256 levels that tooDeepTreeIsRefused() finds admitted, so the whole chain
    // has to be stored.
    constexpr int Levels = 200;
    QStringList fixture{"R:p<P"};
    for (int level = 1; level <= Levels; ++level)
        fixture << QStringLiteral("d%1:t!aberg").arg(level);
    QVERIFY(build(fixture));

    const QVariantMap root = chain("R", Levels, [](int level) { return QStringLiteral("d%1").arg(level); }, "add");
    // As nested maps, then as the compact JSON text WbsClient sends: the second save moves every
    // node to where it stands already.
    const QVariantMap tree = m_fixture.account.resolved(request(scoped(root).toMap())).value("wbsTree").toMap();
    // Both forms are made from one tree whose labels are already replaced by guids. The loop's
    // second pass therefore repeats the same adds on links that exist, and must neither fail nor
    // store them twice.
    for (const QVariant& form :
         {QVariant(tree), QVariant::fromValue(SerialJsonDocument(QJsonObject::fromVariantMap(tree)))}) {
        const RawAnswer answer = m_fixture.ask("aberg", SaveTree, {{"wbsTree", form}});
        QVERIFY2(answer.code == 0, qPrintable(answer.message));
        QCOMPARE(answer.data.value("errorInfo").toMap(), (QVariantMap{{"success", true}}));
        const QStringList stored = links();
        // One link from P to R, a child and a branch link from R to d1, and 199 child links from
        // d1 down to d200, which make 202. Links between tasks have no branch link beside them.
        // The count is the same after the second pass.
        QCOMPARE(stored.size(), 1 + 2 + (Levels - 1));
        QVERIFY(stored.contains("R child d1"));
        QVERIFY(stored.contains("R branch d1 @0"));
        QVERIFY(stored.contains(QStringLiteral("d%1 child d%2").arg(Levels - 1).arg(Levels)));
    }
}

void TestWbsSave::pushReachesReadersOfTheRoot()
{
    m_row.clear();
    const QMap<QString, int> from = settle();
    // Name, colour, display id and status are sent but are missing from the expected push, so the
    // test also shows that the push carries the reduced tree.
    const QVariantMap root = node("Q", {node("TQ", {}, {{"name", "TQ"}, {"color", "ff0000"}, {"entityType", 7}})},
                                  {{"nodesMoved", true}, {"entityType", 8}, {"displayId", 3}, {"status", "open"}});

    QCOMPARE(m_fixture.ask("gina", SaveTree, request(root)).code, 0);
    const QJsonObject expected{
        {"metaInfo", QJsonObject{{"version", 1}}},
        {"rootNode",
         QJsonObject{{"guid", guid("Q")},
                     {"entityType", 8},
                     {"nodesMoved", true},
                     {"children", QJsonArray{QJsonObject{{"guid", guid("TQ")}, {"entityType", 7}}}}}}};
    // Everybody without context rights reads Q; aberg reads only what lies below P.
    for (const QString session : {"admin", "gina", "none", "owner"}) {
        // Waits for the first push of each session, because the answer to gina may arrive before
        // the pushes to the others do. The exact number is checked afterwards.
        QVERIFY(QTest::qWaitFor([&] { return !m_fixture.pushesSince(session, from.value(session), Saved).isEmpty(); },
                                Wait));
        const QList<QVariantMap> pushes = m_fixture.pushesSince(session, from.value(session), Saved);
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(treeOf(pushes.first().value("wbsTree")), expected);
        QCOMPARE(pushes.first().value("requestUserGuid").toString(), guid("gina"));
    }
    // Silence cannot be waited for, so aberg's log is checked through the marker. Just this
    // session is passed, since the others have rightly received a WbsSaved.
    QVERIFY(onlyMarkerSince({{"aberg", from.value("aberg")}}));
}

void TestWbsSave::loadShowsTheSavedTree_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("shape");

    // Neither shows the deleted task; only its owner the private one, after the rest. o lies
    // below Q as well, outside aberg's context, and shows all the same.
    QTest::newRow("the saving user") << "aberg" << "R(c#Alpha,a#Alpha(l,k),n#Alpha,b(o))";
    QTest::newRow("the owner of the private task") << "owner" << "R(c#Alpha,a#Alpha(l,k),n#Alpha,b(o),x)";
}

// A save's links and orders read back by a load: the branches and the order within each.
void TestWbsSave::loadShowsTheSavedTree()
{
    QFETCH(QString, reader);
    QFETCH(QString, shape);
    m_row = QString::fromLatin1(QTest::currentDataTag());
    // The stored order a,c differs from the one saved below, so a load that ignored the save would
    // show. x belongs to owner and is not in the tree aberg sends, which is why it appears after
    // the ordered children.
    QVERIFY(build({"R:p<P", "a:t<R", "b:t<R", "c:t<R", "d:t<R", "x:t<R!owner", "k:t<a", "l:t<a", "o:t<Q",
                   "n:t!aberg", "R>a@Alpha", "R>b@", "R>c@Alpha", "R>d@", "R>x@", "R branch #Alpha: a,c"}));
    // Gives o a second parent beside Q, so that the load has to show it below b as well.
    QVERIFY(m_account.addChild(m_db, scopedLabel("b"), scopedLabel("o")));
    QVERIFY(m_account.setPrivate(m_db, scopedLabel("x")));
    // Flagged after its links were made, so d is a deleted task that R still refers to.
    QVERIFY(SqlRows::run(m_db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {guid(scopedLabel("d"))}));

    // Carries its own moved mark, so the order l,k below it is stored in addition to the order of
    // R's children.
    const QVariantMap a = node("a", {child("l"), child("k")}, {{"nodesMoved", true}, {"branch", "Alpha"}});
    const QVariantMap root = moved(
        "R", {child("c", "", "Alpha"), a, child("n", "add", "Alpha"), child("b", "", "", {child("o")}), child("d")});
    const RawAnswer saved = save("aberg", root);
    QCOMPARE(saved.code, 0);
    QCOMPARE(saved.data.value("errorInfo").toMap(), (QVariantMap{{"success", true}}));
    // Alpha comes first because c is the first child listed, then the branch without a tag. d
    // keeps its place in the stored order "b,d" although it is deleted; leaving it out is up to
    // the load. b is not marked moved and so gets no order rows.
    QCOMPARE(orders(), (QStringList{"R branch #Alpha: c,a,n", "R branch 0: b,d", "R child 0: #Alpha,-",
                                    "a branch 0: l,k", "a child 0: -"}));

    const RawAnswer loaded =
        m_fixture.ask(reader, QStringLiteral("WbsLoadTree"), {{"srcObjGuid", guid(scopedLabel("R"))}});
    QCOMPARE(loaded.code, 0);
    // Compares the nested order in one text: with R's branches stored as "#Alpha,-", the children
    // c, a and n must come before b.
    QCOMPARE(loadedShape(loaded.data.value("jsonResult").toMap().value("rootNode").toMap()), shape);
}

QTEST_MAIN(TestWbsSave)
#include "tst_wbssave.moc"
