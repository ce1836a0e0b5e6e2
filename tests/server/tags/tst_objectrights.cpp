// Who may do what with actions, tags and boards, over the wire: one table of function x user x
// target across the modules "ActionServer", "TagServer" and "BoardServer", on a real server on
// 127.0.0.1 with the users of RightsAccount ("writer": write_task everywhere and no context
// rights; "ctx": read_context and write_context on project P only; "none": login only; the
// administrator).
//
// Every row gets objects of its own, written beside the server before its request: a task in P
// ("TP") and one in Q ("TQ"), each with the actions "one" (value 0) and "two" (100) in that
// order, the tags red and blue on TP and red and green on TQ, a deleted task in P ("gone"), an
// unknown guid ("nobody"), and the boards "plan p" below P ("BP"), "plan q" below Q ("BQ") and
// "free" without parent ("B0"). Tag and board names begin with a word of the row's own, so no
// row meets another row's tags or boards.
//
// A read row gives the objects answered, by label; a write row gives what the sqlite3 shell
// shows of its target afterwards (names without the row's word). After every read and every
// refusal the shell shows each table these modules write exactly as before the request.

#include "db/database.h"
#include "db/sqltransaction.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"

#include <QTest>
#include <QUuid>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

// The tables the three modules write, dumped whole by the shell.
const QStringList WatchedTables{
    "entity_data",      "field_name_data",         "field_valueunit_data",
    "field_tag_data",   "field_order_data",        "field_relative_data",
    "field_color_data", "field_archived_data",     "field_lastmodifiedtime_data",
    "field_icon_data",  "field_explanation_data",  "field_lastmodifiedtime_private_data",
};

// The live actions below a task as "name=value", in list order (stored position, an action
// without one ranking first, then entity id). %1: the task's guid.
const QString ActionsOfSql = QStringLiteral(
    "SELECT n.field_value || '=' || v.field_value FROM field_relative_data r"
    " JOIN field_relative_options ro ON ro.id = r.field_option_id AND ro.field_value = 'child'"
    " JOIN entity_data a ON a.entity_id = r.field_value_id AND a.deleted = 0"
    " JOIN types_entity te ON te.id = a.entity_type AND te.entity_type = 'action'"
    " LEFT JOIN field_name_data n ON n.entity_id = a.entity_id"
    " LEFT JOIN field_valueunit_data v ON v.entity_id = a.entity_id"
    " LEFT JOIN field_order_data o ON o.field_context_id = r.entity_id AND o.entity_id = a.entity_id"
    "  AND o.field_subcontext_id = 0"
    "  AND o.field_relative_option_id = (SELECT id FROM field_relative_options WHERE field_value = 'related')"
    " WHERE r.entity_id = (SELECT entity_id FROM entity_data WHERE guid = '%1')"
    " ORDER BY IFNULL(o.field_value_id, 0), a.entity_id");

// The names of the live tags attached to an object, by position. %1: the object's guid.
const QString TagsOfSql = QStringLiteral(
    "SELECT n.field_value FROM field_tag_data t"
    " JOIN entity_data g ON g.entity_id = t.field_value_id AND g.deleted = 0"
    " JOIN field_name_data n ON n.entity_id = g.entity_id"
    " LEFT JOIN field_order_data o ON o.field_context_id = t.entity_id AND o.entity_id = g.entity_id"
    "  AND o.field_relative_option_id = 0 AND o.field_subcontext_id = 0"
    " WHERE t.entity_id = (SELECT entity_id FROM entity_data WHERE guid = '%1')"
    " ORDER BY o.field_value_id, g.entity_id");

// The names of the live boards; %1 narrows them down.
const QString BoardsSql = QStringLiteral(
    "SELECT n.field_value FROM entity_data b"
    " JOIN types_entity te ON te.id = b.entity_type AND te.entity_type = 'board'"
    " LEFT JOIN field_name_data n ON n.entity_id = b.entity_id"
    " WHERE b.deleted = 0 AND %1 ORDER BY n.field_value");
// ... below an object (%1: its guid); P holds the boards of every row, so the row's word is
// added to this.
const QString BelowSql = QStringLiteral(
    "b.entity_id IN (SELECT r.field_value_id FROM field_relative_data r"
    " JOIN field_relative_options ro ON ro.id = r.field_option_id AND ro.field_value = 'child'"
    " WHERE r.entity_id = (SELECT entity_id FROM entity_data WHERE guid = '%1'))");
// ... named with a word (%1: the word and a space).
const QString NamedSql = QStringLiteral("substr(n.field_value, 1, length('%1')) = '%1'");

QString moduleOf(const QString& function)
{
    for (const char* module : {"Action", "Tag", "Board"}) {
        if (function.startsWith(QLatin1String(module)))
            return QLatin1String(module) + QStringLiteral("Server");
    }
    return QString();
}

bool isRead(const QString& function)
{
    return function == QLatin1String("ActionList") || function == QLatin1String("TagLoad")
           || function == QLatin1String("BoardList");
}

} // namespace

class TestObjectRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void rights_data();
    void rights();

private:
    // Writes the row's objects (see the top of the file) under fresh labels in m_row.
    bool makeRowObjects();
    bool make(const QString& label, qint32 type, const QString& name = QString());
    bool addAction(const QString& task, int position, const QString& name, int value);
    bool attachTag(const QString& object, const QString& tag, int position);
    bool run(const QString& sql, const QVariantList& values) { return SqlRows::run(m_db.get(), sql, values); }

    // The request's parameters for a function on the labelled target, with extra laid over them.
    QVariantMap paramsFor(const QString& function, const QString& target, const QVariantMap& extra) const;
    // Labels become guids; texts beginning with "~" get the row's word in front of the rest.
    QVariant resolved(const QVariant& value) const;
    // A read's answered objects as labels (boards sorted: their order is the user's recency).
    QStringList answered(const QString& function, const RawAnswer& answer) const;
    // What the shell shows of a write's target, names without the row's word.
    QStringList stateAfter(const QString& function, const QString& target) const;
    QStringList snapshot() const;
    QStringList shell(const QString& sql) const;

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Database> m_db;
    RightsAccount m_account;
    // The account's labels and the current row's own.
    RightsAccount m_row;
    QString m_word;
    int m_rowNumber = 0;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
};

void TestObjectRights::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    m_db = std::make_unique<Database>();
    m_db->init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db->isOpen());
    QVERIFY(m_account.prepare(m_db.get()));
    QVERIFY(m_server->start());

    for (const QString& user : RightsAccount::users()) {
        m_peers[user] = ServerPeer::forLogin(*m_server, user, RightsAccount::password());
        ServerPeer* peer = m_peers[user].get();
        QVERIFY2(peer->waitConnected(Wait), qPrintable(user));
    }
}

void TestObjectRights::cleanupTestCase()
{
    m_peers.clear();
    m_db.reset();
    m_server.reset();
}

bool TestObjectRights::make(const QString& label, qint32 type, const QString& name)
{
    const QString guid =
        Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
    if (guid.isEmpty())
        return false;
    m_row.insert(label, guid);
    return name.isEmpty()
           || run(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value)"
                                 " SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                  {name, guid});
}

// An action of the task at a position of its list, stored the way the action store keeps it.
bool TestObjectRights::addAction(const QString& task, int position, const QString& name, int value)
{
    const QString label = QStringLiteral("%1.a%2").arg(task).arg(position + 1);
    return make(label, EntityTypeIds::Action, name) && m_row.addChild(m_db.get(), task, label)
           && run(QStringLiteral("INSERT INTO field_valueunit_data (entity_id, field_value)"
                                 " SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                  {value, m_row.guid(label)})
           && run(QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                                 " field_relative_option_id, field_subcontext_id)"
                                 " SELECT a.entity_id, ?, t.entity_id, o.id, 0"
                                 " FROM entity_data a, entity_data t, field_relative_options o"
                                 " WHERE a.guid = ? AND t.guid = ? AND o.field_value = 'related'"),
                  {position, m_row.guid(label), m_row.guid(task)});
}

bool TestObjectRights::attachTag(const QString& object, const QString& tag, int position)
{
    return run(QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id)"
                              " SELECT o.entity_id, t.entity_id FROM entity_data o, entity_data t"
                              " WHERE o.guid = ? AND t.guid = ?"),
               {m_row.guid(object), m_row.guid(tag)})
           && run(QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                                 " field_relative_option_id, field_subcontext_id)"
                                 " SELECT t.entity_id, ?, o.entity_id, 0, 0 FROM entity_data o, entity_data t"
                                 " WHERE o.guid = ? AND t.guid = ?"),
                  {position, m_row.guid(object), m_row.guid(tag)});
}

bool TestObjectRights::makeRowObjects()
{
    m_row = m_account;
    // A letter after the number: no row's word is the prefix of another's.
    m_word = QStringLiteral("r%1q").arg(++m_rowNumber);
    const QString word = m_word + QLatin1Char(' ');
    m_row.insert(QStringLiteral("nobody"), QUuid::createUuid().toString());

    SqlTransaction transaction(m_db.get());
    const auto task = [this](const QString& label, const QString& project) {
        return make(label, EntityTypeIds::Task) && m_row.addChild(m_db.get(), project, label);
    };
    const auto board = [this, &word](const QString& label, const QString& name, const QString& parent) {
        return make(label, EntityTypeIds::Board, word + name)
               && (parent.isEmpty() || m_row.addChild(m_db.get(), parent, label));
    };
    return transaction.isActive() && task("TP", "P") && task("TQ", "Q") && task("gone", "P")
           && run(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"), {m_row.guid("gone")})
           && addAction("TP", 0, "one", 0) && addAction("TP", 1, "two", 100) && addAction("TQ", 0, "one", 0)
           && addAction("TQ", 1, "two", 100) && make("red", EntityTypeIds::Tag, word + "red")
           && make("blue", EntityTypeIds::Tag, word + "blue") && make("green", EntityTypeIds::Tag, word + "green")
           && attachTag("TP", "red", 0) && attachTag("TP", "blue", 1) && attachTag("TQ", "red", 0)
           && attachTag("TQ", "green", 1) && board("BP", "plan p", "P") && board("BQ", "plan q", "Q")
           && board("B0", "free", QString()) && transaction.commit();
}

QVariantMap TestObjectRights::paramsFor(const QString& function, const QString& target,
                                        const QVariantMap& extra) const
{
    QVariantMap params;
    if (function == QLatin1String("ActionList")) {
        params = {{"parentGuid", target}};
    } else if (function == QLatin1String("ActionSave")) {
        // Keeps "two", drops "one" and adds "three", in that order.
        QVariantList actions{QVariantMap{{"name", "three"}, {"value", 0}}};
        if (m_row.contains(target + ".a2"))
            actions.prepend(QVariantMap{{"guid", target + ".a2"}, {"name", "two"}, {"value", 100}});
        params = {{"srcObjGuid", target}, {"actions", actions}};
    } else if (function == QLatin1String("ActionDelete")) {
        params = {{"guid", target + ".a1"}};
    } else if (function == QLatin1String("ActionSetProperties")) {
        params = {{"objects", QVariantList{QVariantMap{{"guid", target + ".a1"}, {"name", "uno"}}}}};
    } else if (function == QLatin1String("TagLoad")) {
        params = {{"guid", target}};
    } else if (function == QLatin1String("TagSave")) {
        // Tags that exist already: no "write_tags" needed.
        params = {{"guid", target}, {"tags", QVariantList{QVariantMap{{"name", "~blue"}}, QVariantMap{{"name", "~green"}}}}};
    } else if (function == QLatin1String("BoardCreate")) {
        params = {{"parentGuid", target}, {"properties", QVariantMap{{"name", "~made"}}}};
    } else if (function == QLatin1String("BoardDelete")) {
        params = {{"guid", target}};
    } else if (function == QLatin1String("BoardList")) {
        params = {{"filterString", "~"}, {"properties", QStringList{"name"}}};
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        params.insert(it.key(), it.value());
    return resolved(params).toMap();
}

QVariant TestObjectRights::resolved(const QVariant& value) const
{
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.startsWith(QLatin1Char('~')))
            return text.size() == 1 ? m_word : m_word + QLatin1Char(' ') + text.mid(1);
        return m_row.guid(text);
    }
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << resolved(item);
        return list;
    }
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = resolved(it.value());
        return map;
    }
    return value;
}

QStringList TestObjectRights::answered(const QString& function, const RawAnswer& answer) const
{
    const QString key = function == QLatin1String("TagLoad") ? QStringLiteral("tags") : QStringLiteral("objects");
    QStringList guids;
    for (const QVariant& object : answer.data.value(key).toList())
        guids << object.toMap().value(QStringLiteral("guid")).toString();
    QStringList labels = m_row.labels(guids);
    if (function == QLatin1String("BoardList"))
        labels.sort();
    return labels;
}

QStringList TestObjectRights::stateAfter(const QString& function, const QString& target) const
{
    // The guids are the server's own braced UUID texts and the word is the test's: both are
    // safe inside the shell's statement.
    QString sql;
    if (function.startsWith(QLatin1String("Action")))
        sql = ActionsOfSql.arg(m_row.guid(target));
    else if (function == QLatin1String("TagSave"))
        sql = TagsOfSql.arg(m_row.guid(target));
    else if (function == QLatin1String("BoardCreate"))
        sql = BoardsSql.arg(BelowSql.arg(m_row.guid(target)) + QStringLiteral(" AND ")
                            + NamedSql.arg(m_word + QLatin1Char(' ')));
    else if (function == QLatin1String("BoardDelete"))
        sql = BoardsSql.arg(NamedSql.arg(m_word + QLatin1Char(' ')));
    QStringList lines = shell(sql);
    for (QString& line : lines) {
        if (line.startsWith(m_word + QLatin1Char(' ')))
            line.remove(0, m_word.size() + 1);
    }
    return lines;
}

QStringList TestObjectRights::snapshot() const
{
    QStringList sql;
    for (const QString& table : WatchedTables)
        sql << QStringLiteral("SELECT '%1', * FROM %1;").arg(table);
    return shell(sql.join(QLatin1Char(' ')));
}

QStringList TestObjectRights::shell(const QString& sql) const
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

void TestObjectRights::rights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("function");
    // The label of the object the request concerns ("all" for BoardList, which lists every board).
    QTest::addColumn<QString>("target");
    // Parameters laid over those paramsFor builds.
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<int>("code");
    // A read: the objects answered, by label. A write: its target's state afterwards.
    QTest::addColumn<QStringList>("objects");

    const auto row = [](const char* user, const char* function, const char* target, int code,
                        const QStringList& objects, const QVariantMap& extra = {}, const char* variant = "") {
        QTest::addRow("%s %s %s%s", function, user, target, variant)
            << user << function << target << extra << code << objects;
    };
    const QStringList tp{"TP.a1", "TP.a2"};
    const QStringList tq{"TQ.a1", "TQ.a2"};
    const QStringList actionsBefore{"one=0", "two=100"};

    // Reading actions needs read_context on their object; only ctx has a context, P.
    row("admin", "ActionList", "TP", 0, tp);
    row("admin", "ActionList", "TQ", 0, tq);
    row("writer", "ActionList", "TP", 0, tp);
    row("writer", "ActionList", "TQ", 0, tq);
    row("ctx", "ActionList", "TP", 0, tp);
    row("ctx", "ActionList", "TQ", 6, {});
    row("none", "ActionList", "TP", 0, tp);
    row("none", "ActionList", "TQ", 0, tq);
    row("writer", "ActionList", "gone", 3, {});

    // Writing them needs write_task and write_context on the object: ctx lacks write_task.
    const QStringList saved{"two=100", "three=0"};
    row("admin", "ActionSave", "TP", 0, saved);
    row("admin", "ActionSave", "TQ", 0, saved);
    row("writer", "ActionSave", "TP", 0, saved);
    row("writer", "ActionSave", "TQ", 0, saved);
    row("ctx", "ActionSave", "TP", 6, actionsBefore);
    row("ctx", "ActionSave", "TQ", 6, actionsBefore);
    row("none", "ActionSave", "TP", 6, actionsBefore);
    row("none", "ActionSave", "TQ", 6, actionsBefore);
    row("writer", "ActionSave", "gone", 3, {});

    const QStringList deleted{"two=100"};
    row("admin", "ActionDelete", "TP", 0, deleted);
    row("admin", "ActionDelete", "TQ", 0, deleted);
    row("writer", "ActionDelete", "TP", 0, deleted);
    row("writer", "ActionDelete", "TQ", 0, deleted);
    row("ctx", "ActionDelete", "TP", 6, actionsBefore);
    row("ctx", "ActionDelete", "TQ", 6, actionsBefore);
    row("none", "ActionDelete", "TP", 6, actionsBefore);
    row("none", "ActionDelete", "TQ", 6, actionsBefore);

    const QStringList renamed{"uno=0", "two=100"};
    row("admin", "ActionSetProperties", "TP", 0, renamed);
    row("admin", "ActionSetProperties", "TQ", 0, renamed);
    row("writer", "ActionSetProperties", "TP", 0, renamed);
    row("writer", "ActionSetProperties", "TQ", 0, renamed);
    row("ctx", "ActionSetProperties", "TP", 6, actionsBefore);
    row("ctx", "ActionSetProperties", "TQ", 6, actionsBefore);
    row("none", "ActionSetProperties", "TP", 6, actionsBefore);
    row("none", "ActionSetProperties", "TQ", 6, actionsBefore);

    // Tags of an object the user may not read load as none.
    row("admin", "TagLoad", "TP", 0, {"red", "blue"});
    row("admin", "TagLoad", "TQ", 0, {"red", "green"});
    row("writer", "TagLoad", "TP", 0, {"red", "blue"});
    row("writer", "TagLoad", "TQ", 0, {"red", "green"});
    row("ctx", "TagLoad", "TP", 0, {"red", "blue"});
    row("ctx", "TagLoad", "TQ", 0, {});
    row("none", "TagLoad", "TP", 0, {"red", "blue"});
    row("none", "TagLoad", "TQ", 0, {"red", "green"});
    row("writer", "TagLoad", "gone", 3, {});

    const QStringList tagsSaved{"blue", "green"};
    row("admin", "TagSave", "TP", 0, tagsSaved);
    row("admin", "TagSave", "TQ", 0, tagsSaved);
    row("writer", "TagSave", "TP", 0, tagsSaved);
    row("writer", "TagSave", "TQ", 0, tagsSaved);
    row("ctx", "TagSave", "TP", 6, {"red", "blue"});
    row("ctx", "TagSave", "TQ", 6, {"red", "green"});
    row("none", "TagSave", "TP", 6, {"red", "blue"});
    row("none", "TagSave", "TQ", 6, {"red", "green"});
    row("writer", "TagSave", "gone", 3, {});
    // A new name needs "write_tags", which only the administrator holds.
    const QVariantMap newName{{"tags", QVariantList{QVariantMap{{"name", "~blue"}}, QVariantMap{{"name", "~violet"}}}}};
    row("admin", "TagSave", "TP", 0, {"blue", "violet"}, newName, " new name");
    row("writer", "TagSave", "TP", 6, {"red", "blue"}, newName, " new name");

    // A board's parent must be an object the user may write; ctx is bound to contexts and
    // creates no board at all.
    row("admin", "BoardCreate", "TP", 0, {"made"});
    row("admin", "BoardCreate", "TQ", 0, {"made"});
    row("writer", "BoardCreate", "TP", 0, {"made"});
    row("writer", "BoardCreate", "TQ", 0, {"made"});
    row("ctx", "BoardCreate", "TP", 6, {});
    row("ctx", "BoardCreate", "TQ", 6, {});
    row("none", "BoardCreate", "TP", 6, {});
    row("none", "BoardCreate", "TQ", 6, {});
    row("writer", "BoardCreate", "P", 6, {"plan p"});
    row("writer", "BoardCreate", "nobody", 3, {});

    // Boards name no write right: whoever is not bound to contexts deletes them.
    const QStringList boardsBefore{"free", "plan p", "plan q"};
    row("admin", "BoardDelete", "BP", 0, {"free", "plan q"});
    row("writer", "BoardDelete", "BP", 0, {"free", "plan q"});
    row("ctx", "BoardDelete", "BP", 6, boardsBefore);
    row("none", "BoardDelete", "BP", 0, {"free", "plan q"});
    row("admin", "BoardDelete", "TP", 3, boardsBefore);
    row("writer", "BoardDelete", "TP", 3, boardsBefore);

    // ctx reads only what lies below P; a board without parent is no exception.
    row("admin", "BoardList", "all", 0, {"B0", "BP", "BQ"});
    row("writer", "BoardList", "all", 0, {"B0", "BP", "BQ"});
    row("ctx", "BoardList", "all", 0, {"BP"});
    row("none", "BoardList", "all", 0, {"B0", "BP", "BQ"});
}

void TestObjectRights::rights()
{
    QFETCH(QString, user);
    QFETCH(QString, function);
    QFETCH(QString, target);
    QFETCH(QVariantMap, extra);
    QFETCH(int, code);
    QFETCH(QStringList, objects);

    QVERIFY(makeRowObjects());
    const QStringList before = snapshot();
    QVERIFY(!before.isEmpty());

    const RawAnswer answer = m_peers.at(user)->ask(moduleOf(function), function, paramsFor(function, target, extra));
    QVERIFY2(answer.code == code,
             qPrintable(QStringLiteral("answered %1 \"%2\", expected %3").arg(answer.code).arg(answer.message).arg(code)));
    if (isRead(function))
        QCOMPARE(answered(function, answer), objects);
    else
        QCOMPARE(stateAfter(function, target), objects);
    if (isRead(function) || code != 0)
        QCOMPARE(snapshot(), before);
}

QTEST_MAIN(TestObjectRights)
#include "tst_objectrights.moc"
