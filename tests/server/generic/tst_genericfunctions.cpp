// The module "GenericServer" over the wire: a real server on 127.0.0.1 driven by GenericClient
// and by plain requests of users with different rights; property reads of mixed types, manual
// orderings (the stored rows checked with the sqlite3 shell) and lookups by external id.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "generic/genericclient.h"
#include "links/linkserver.h"
#include "protocol/dispatchresult.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/serverpeer.h"
#include "support/signalcatch.h"
#include "support/sqlrows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 MailEntityType = 10;
constexpr qint32 ActionEntityType = 11;
constexpr int Child = 1;
constexpr int Wait = 10000;
// The longest ordering the server accepts in one request: a list of 10000 entries is answered with
// OK, one of 10001 with ParameterError.
constexpr int MaxEntries = 10000;

const QString Password = QStringLiteral("pw");
// A well-formed guid that no entity carries, so a refusal or omission is due to the missing entity
// and not to the format.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// Carried by readable, foreign, deleted and private entities alike, so a lookup by it shows which
// of them the user's rights filter out.
const QString Shared = QStringLiteral("shared-ext");
const QString Mixed = QStringLiteral("mixed-ext");
// Every table row of the orderings, in a fixed order.
const QString AllOrderRows = QStringLiteral(
    "SELECT entity_id, field_value_id, field_context_id, field_relative_option_id, field_subcontext_id"
    " FROM field_order_data ORDER BY 3, 4, 5, 2, 1");

// An object without a guid yields an empty string and is not skipped, so it shows up as a mismatch
// in the comparison.
QStringList guidsOf(const QVariantList& objects)
{
    QStringList guids;
    for (const QVariant& object : objects)
        guids << object.toMap().value(QStringLiteral("guid")).toString();
    return guids;
}

} // namespace

// The tests share one server, one database and one connection per user. Entities are addressed by
// short labels, which m_guids and m_labels translate to guids and back. The fixture's own
// orderings belong to P, P2, Tforeign, Tpriv and Tdel and must not change, as several tests
// compare against them. Successful writes go to S, under a subcontext that each of those tests has
// to itself, so the tests do not depend on their order.
class TestGenericFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void mixedTypesComeGroupedByType();
    void getPropertiesAnswers_data();
    void getPropertiesAnswers();
    void readsStayWithinRights_data();
    void readsStayWithinRights();
    void setAnswersChangeNothing_data();
    void setAnswersChangeNothing();
    void setStoresWhatItMay_data();
    void setStoresWhatItMay();
    void absentListClearsTheOrdering();
    void missingSourceOfARead();
    void listExternal_data();
    void listExternal();
    void clientSendsTheKeyAsTheServerReadsIt();
    void clientRoundTrips();

private:
    // The fixture: entities by label, rights, orderings and external ids, written before the
    // server starts.
    bool prepareData(const QString& path);
    bool prepareUsers(Database* db);
    // An unknown label is returned as it stands. That lets UnknownGuid, other literal guids and
    // the empty string pass through the same helpers as the labels.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    QStringList guids(const QStringList& labels) const;
    // The reverse lookup also returns unknown text unchanged, which orderRows() uses to keep "-"
    // as it is.
    QString label(const QString& guid) const { return m_labels.value(guid, guid); }
    // The peer of the user named user ("admin" for the administrator), connected.
    ServerPeer* peer(const QString& user);
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params);
    // The output of the sqlite3 shell for sql on the account database, one line per row,
    // columns separated by "|". The shell runs beside the server, as a second process would.
    QString sqlite(const QString& sql);
    // The rows of source's orderings of that subcontext as "label position option", the
    // option shown by its name and an entry without entity as "-".
    QStringList orderRows(const QString& source, int subcontext);

    std::unique_ptr<TestServer> m_server;
    // Filled by peer() on first use. The values are shared pointers because QHash needs values it
    // can copy.
    QHash<QString, std::shared_ptr<ServerPeer>> m_peers;
    QHash<QString, QString> m_guids;
    QHash<QString, QString> m_labels;
};

// The order is fixed: prepare() comes first, as the database location is read from the server's
// config, then the data is written, and the server starts last, on a finished database.
void TestGenericFunctions::initTestCase()
{
    // A QSKIP in initTestCase skips the whole test, so a machine without the tools reports skipped
    // tests and not failures.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed to check stored rows");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    // Logs the administrator in at once, so a server that cannot be reached fails here and not in
    // the middle of some later test.
    QVERIFY(peer(QStringLiteral("admin")));
}

void TestGenericFunctions::cleanupTestCase()
{
    // The clients go first, while the server they are connected to still exists.
    m_peers.clear();
    m_server.reset();
}

bool TestGenericFunctions::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    Utility::SqlUtil util(&db);
    // Creates an entity, files its guid under the label and, if a name is given, adds the name
    // row. The row is inserted through a SELECT by guid because the tables refer to the numeric
    // entity_id. An empty guid from createEntity counts as failure and stops the && chain below.
    const auto make = [&](const QString& label, qint32 type, const QString& name = QString(),
                          const QString& creator = TestServer::adminGuid()) {
        const QString created = util.createEntity(nullptr, type, nullptr, nullptr, creator);
        m_guids.insert(label, created);
        return !created.isEmpty()
               && (name.isEmpty()
                   || SqlRows::run(&db,
                          "INSERT INTO field_name_data (entity_id, field_value)"
                          " SELECT entity_id, ? FROM entity_data WHERE guid = ?",
                          {name, created}));
    };
    // P > T1 > T3, P > T2, P > S (the writer's playground), P > Tdel (deleted), P > Tpriv
    // (the private task of "other"); P2 and the parentless Tforeign lie outside P.
    bool ok = make("P", ProjectType, "Projekt") && make("P2", ProjectType, "Projekt 2")
              && make("T1", TaskType, "Eins") && make("T2", TaskType, "Zwei") && make("T3", TaskType, "Drei")
              && make("Tforeign", TaskType, "Fremd") && make("Tdel", TaskType, "Weg") && make("S", TaskType)
              && make("Mm", MailEntityType) && make("Am", ActionEntityType, "Aktion") && make("Tm", TaskType, "Gemischt")
              && prepareUsers(&db) && make("Tpriv", TaskType, "Privat", guid("other"));
    // The chain above relies on short-circuiting: Tpriv is created after prepareUsers(), since its
    // creator "other" must exist by then. Links are added after that, when the guids of all labels
    // are known.
    LinkServer::SharedFunctionality links(&db);
    ok = ok && links.addLinks(Child, guid("P"), guids({"T1", "T2", "S", "Tdel", "Tpriv"})).first
         && links.addLinks(Child, guid("T1"), {guid("T3")}).first && util.markAsDeleted(guid("Tdel"))
         && SqlRows::run(&db,
                "INSERT INTO field_private_data (entity_id, field_value)"
                " SELECT entity_id, 1 FROM entity_data WHERE guid = ?",
                {guid("Tpriv")});

    // Each readable source holds T1 at 0 and Tforeign at 2, with a gap between.
    const QString order = QStringLiteral(
        "INSERT INTO field_order_data (entity_id, field_value_id, field_context_id)"
        " SELECT o.entity_id, ?, s.entity_id FROM entity_data o, entity_data s WHERE o.guid = ? AND s.guid = ?");
    // Option and subcontext are not named in the INSERT, so the columns take their defaults. These
    // rows are what a read finds when it sends neither parameter. Binding order is position,
    // entry, source.
    for (const char* source : {"P", "P2", "Tforeign", "Tpriv", "Tdel"})
        ok = ok && SqlRows::run(&db, order, {0, guid("T1"), guid(source)})
             && SqlRows::run(&db, order, {2, guid("Tforeign"), guid(source)});

    // External ids in ascending entity order, so the lookup's order is that order whichever
    // table the database walks first; "mixed" goes mail, action, task.
    const QString external = QStringLiteral("INSERT INTO field_external_id_data (entity_id, field_value)"
                                            " SELECT entity_id, ? FROM entity_data WHERE guid = ?");
    // Tdel gets the id although it is deleted, and Tpriv although it is private, so the lookup has
    // something to leave out.
    for (const char* label : {"P", "P2", "T1", "T3", "Tforeign", "Tdel", "loginonly", "Tpriv"})
        ok = ok && SqlRows::run(&db, external, {Shared, guid(label)});
    for (const char* label : {"Mm", "Am", "Tm"})
        ok = ok && SqlRows::run(&db, external, {Mixed, guid(label)});

    // Filled last, once the users and Tpriv are in m_guids too. A label missing here would make
    // label() return the bare guid.
    for (auto it = m_guids.cbegin(); it != m_guids.cend(); ++it)
        m_labels.insert(it.value(), it.key());
    return ok;
}

// Needs the project P to exist, because the rights of "reader" and "writer" are bound to its guid.
// Returns false at the first user that could not be created.
bool TestGenericFunctions::prepareUsers(Database* db)
{
    const QString login = QStringLiteral("login");
    // Both "reader" and "writer" hold the write rights for projects and tasks, so a refused write
    // of theirs can be put down to the missing write_context.
    const QStringList writes{login, QStringLiteral("write_project"), QStringLiteral("write_task")};
    const auto user = [&](const QString& name, const QStringList& rights,
                          const AccountUsers::ContextRights& contexts = {}) {
        // The user's guid is filed like that of any other entity, so "loginonly" and "other" also
        // work as labels in guid() and guids().
        m_guids.insert(name, AccountUsers::createUser(db, name, Password, rights, contexts));
        return !m_guids.value(name).isEmpty();
    };
    return user("loginonly", {login}) && user("globalreader", {login, QStringLiteral("read_context")})
           && user("reader", writes, {{guid("P"), {QStringLiteral("read_context")}}})
           && user("writer", writes, {{guid("P"), {QStringLiteral("read_context"), QStringLiteral("write_context")}}})
           && user("other", {login});
}

// Keeps order and repeats, which the tests on grouping and on repeated entries rely on.
QStringList TestGenericFunctions::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

// Logs the user in at the first call and returns the same connection afterwards. Null means that
// no connection came about within the wait. The pointer stays owned by m_peers and is valid until
// cleanupTestCase().
ServerPeer* TestGenericFunctions::peer(const QString& user)
{
    // operator[] inserts an empty pointer for a new user, and the reference lets the login below
    // fill that entry in place.
    std::shared_ptr<ServerPeer>& known = m_peers[user];
    if (!known) {
        known = ServerPeer::forLogin(*m_server, user, Password);
        if (!known->waitConnected(Wait))
            return nullptr;
    }
    return known.get();
}

// Without a connection the answer is a default RawAnswer, so the caller's own comparisons decide
// and no null pointer is followed.
RawAnswer TestGenericFunctions::ask(const QString& user, const QString& function, const QVariantMap& params)
{
    ServerPeer* asking = peer(user);
    return asking ? asking->ask(QStringLiteral("GenericServer"), function, params) : RawAnswer();
}

QString TestGenericFunctions::sqlite(const QString& sql)
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    // A failed shell gives a text that equals no row. For example, a test expecting an empty
    // ordering sees "(sqlite3 failed)" and fails, where an empty string would have passed.
    return ok ? lines.join(QLatin1Char('\n')) : QStringLiteral("(sqlite3 failed)");
}

// The LEFT JOINs keep entries whose entity or option has no matching row; COALESCE then shows "-"
// for the entity and the bare number for the option. So T3 at position 0 under the option "child"
// reads "T3 0 child", and T1 at position 1 without an option reads "T1 1 0". Rows are sorted by
// option, then by position.
QStringList TestGenericFunctions::orderRows(const QString& source, int subcontext)
{
    const QString rows = sqlite(QStringLiteral(
        "SELECT COALESCE(e.guid, '-'), o.field_value_id, COALESCE(r.field_value, o.field_relative_option_id)"
        " FROM field_order_data o LEFT JOIN entity_data e ON e.entity_id = o.entity_id"
        " LEFT JOIN field_relative_options r ON r.id = o.field_relative_option_id"
        " WHERE o.field_context_id = (SELECT entity_id FROM entity_data WHERE guid = '%1')"
        " AND o.field_subcontext_id = %2 ORDER BY 3, 2")
                                    .arg(guid(source))
                                    .arg(subcontext));
    QStringList result;
    // Splitting an empty output would otherwise give one empty part, and an ordering without rows
    // would not compare equal to an empty list.
    for (const QString& row : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList columns = row.split(QLatin1Char('|'));
        columns.first() = label(columns.first());
        result << columns.join(QLatin1Char(' '));
    }
    return result;
}

void TestGenericFunctions::mixedTypesComeGroupedByType()
{
    // The list mixes types, repeats T1 and contains a guid that does not exist; the properties
    // include one that no type has. Unknown guids and properties are left out without an error.
    const RawAnswer answer =
        ask("admin", "GenericGetProperties",
            {{"guids", guids({"P", "T2", "loginonly", "T1", UnknownGuid, "T1", "P2"})},
             {"properties", QStringList{"name", "username", "entityType", "nonsense"}}});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    // Users (1), then tasks (7), then projects (8); a repeated guid comes twice.
    const QVariantList expected{
        QVariantMap{{"guid", guid("loginonly")}, {"entityType", "user"}, {"username", "loginonly"}},
        QVariantMap{{"guid", guid("T2")}, {"entityType", "task"}, {"name", "Zwei"}},
        QVariantMap{{"guid", guid("T1")}, {"entityType", "task"}, {"name", "Eins"}},
        QVariantMap{{"guid", guid("T1")}, {"entityType", "task"}, {"name", "Eins"}},
        QVariantMap{{"guid", guid("P")}, {"entityType", "project"}, {"name", "Projekt"}},
        QVariantMap{{"guid", guid("P2")}, {"entityType", "project"}, {"name", "Projekt 2"}},
    };
    QCOMPARE(answer.data.value("objects").toList(), expected);
}

void TestGenericFunctions::getPropertiesAnswers_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("hasObjects");

    // Both guids exist, but nothing was asked about them, so the answer has an empty list. With no
    // guids at all, as in the last two rows, the key "objects" is missing altogether.
    QTest::newRow("without properties: nothing reads") << QVariantMap{{"guids", guids({"T1", "P"})}} << true;
    QTest::newRow("no property the types hold")
        << QVariantMap{{"guids", guids({"T1", "P"})}, {"properties", QStringList{"username"}}} << true;
    QTest::newRow("empty guids") << QVariantMap{{"guids", QStringList()}, {"properties", QStringList{"name"}}} << false;
    QTest::newRow("without guids") << QVariantMap{{"properties", QStringList{"name"}}} << false;
}

void TestGenericFunctions::getPropertiesAnswers()
{
    QFETCH(QVariantMap, params);
    QFETCH(bool, hasObjects);

    const RawAnswer answer = ask("admin", "GenericGetProperties", params);
    QCOMPARE(answer.code, int(DispatchResult::OK));
    // Checked on its own, because value("objects").toList() gives an empty list both for an empty
    // entry and for a missing one.
    QCOMPARE(answer.data.contains("objects"), hasObjects);
    QCOMPARE(answer.data.value("objects").toList(), QVariantList());
}

void TestGenericFunctions::readsStayWithinRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("readable");

    // Tpriv and Tdel are left out on purpose: the private task is hidden even from the
    // administrator, and the deleted one is expected for nobody.
    const QStringList everything{"loginonly", "T1", "T2", "T3", "Tforeign", "P", "P2"};
    QTest::newRow("login only") << "loginonly" << everything;
    QTest::newRow("global read_context") << "globalreader" << everything;
    // read_context on P narrows the reads to P and what lies below it: T3 counts through its
    // parent T1, while Tforeign and P2 drop out. "loginonly", who holds no such right anywhere, is
    // not narrowed. User entities stay readable.
    QTest::newRow("read_context on P") << "reader" << QStringList{"loginonly", "T1", "T2", "T3", "P"};
    QTest::newRow("administrator") << "admin" << everything;
    QTest::newRow("creator of the private task") << "other" << everything + QStringList{"Tpriv"};
}

void TestGenericFunctions::readsStayWithinRights()
{
    QFETCH(QString, user);
    QFETCH(QStringList, readable);
    // Filters a list given in the server's answer order down to what the row's user may read. The
    // order comes from the argument and not from readable.
    const auto readableOf = [&readable](const QStringList& labels) {
        QStringList kept;
        for (const QString& label : labels) {
            if (readable.contains(label))
                kept << label;
        }
        return kept;
    };

    // The expected list below is this request regrouped: the user, then the tasks as asked (T3,
    // T1, Tpriv, Tforeign, T2), then the projects as asked (P2, P). Tdel is asked for but expected
    // for no user.
    const RawAnswer read = ask(user, "GenericGetProperties",
                               {{"guids", guids({"P2", "T3", "loginonly", "T1", "Tpriv", "P", "Tdel", "Tforeign", "T2"})},
                                {"properties", QStringList{"entityType"}}});
    QCOMPARE(read.code, int(DispatchResult::OK));
    QCOMPARE(guidsOf(read.data.value("objects").toList()),
             guids(readableOf({"loginonly", "T3", "T1", "Tpriv", "Tforeign", "T2", "P2", "P"})));

    // Here no order is requested, so within a type the entities come in the order they were
    // created, and T1 stands before T3.
    const RawAnswer listed = ask(user, "GenericListExternal", {{"externalId", Shared}});
    QCOMPARE(listed.code, int(DispatchResult::OK));
    QCOMPARE(guidsOf(listed.data.value("objects").toList()),
             guids(readableOf({"loginonly", "T1", "T3", "Tforeign", "Tpriv", "P", "P2"})));

    // The ordering comes as stored, gap and all, to whoever may read its source.
    for (const char* source : {"P", "P2", "Tforeign", "Tpriv", "Tdel"}) {
        const RawAnswer order = ask(user, "GenericGetOrderData", {{"srcObjGuid", guid(source)}});
        // A source the user may not read is refused as a whole. The answer carries no data, so it
        // does not tell whether an ordering exists.
        if (!readable.contains(source)) {
            QVERIFY2(order.code == DispatchResult::AccessDenied, qPrintable(source));
            QVERIFY(order.data.isEmpty());
            continue;
        }
        QVERIFY2(order.code == DispatchResult::OK, qPrintable(source));
        // Positions 0 and 2 are stored, so index 1 is filled with an empty string. The list index
        // of an entry thus remains its stored position.
        QCOMPARE(order.data.value("orderedGuids").toStringList(), QStringList({guid("T1"), "", guid("Tforeign")}));
    }
}

void TestGenericFunctions::setAnswersChangeNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    using R = DispatchResult;
    // Sends the list T2, T1 to different sources. It differs from the stored T1 at 0 and Tforeign
    // at 2, so a write that went through by mistake would change the compared rows.
    const auto row = [this](const char* name, const char* user, const QString& source, int code) {
        QTest::newRow(name) << user << QVariantMap{{"srcObjGuid", guid(source)}, {"orderedObjGuids", guids({"T2", "T1"})}}
                            << code << "";
    };
    // Lacks write_project, so the right for the source's type is already missing.
    row("without the type's write right", "loginonly", "P", R::AccessDenied);
    row("read_context but no write_context", "reader", "P", R::AccessDenied);
    row("outside the write context", "writer", "P2", R::AccessDenied);
    row("outside the write context, parentless", "writer", "Tforeign", R::AccessDenied);
    // An unknown source gets the same code as a forbidden one, so the answer does not reveal which
    // guids exist.
    row("unknown source", "admin", UnknownGuid, R::AccessDenied);
    // An empty source is refused like an unknown one, while leaving the parameter out is an
    // ExecError with a message, as the row "without source" shows.
    row("empty source", "admin", "", R::AccessDenied);
    row("deleted source", "admin", "Tdel", R::AccessDenied);
    row("another user's private source", "admin", "Tpriv", R::AccessDenied);
    QTest::newRow("without source") << "admin" << QVariantMap{{"orderedObjGuids", guids({"T2"})}} << int(R::ExecError)
                                    << "Missing srcObjGuid";

    QStringList many;
    // The counter is padded to 12 digits, so 42 gives a last group of 000000000042 and the entries
    // are distinct, well-formed guids.
    for (int i = 0; i < MaxEntries; ++i)
        many << QStringLiteral("{00000000-0000-4000-8000-%1}").arg(i, 12, 10, QLatin1Char('0'));
    // The ordering of S under subcontext 99 is empty and stays so: unknown entries are dropped.
    QTest::newRow("the longest list") << "writer"
                                      << QVariantMap{{"srcObjGuid", guid("S")}, {"orderedObjGuids", many},
                                                     {"subcontextEntity", 99}}
                                      << int(R::OK) << "";
    // Sent to P, which has stored rows, and ending in T1, which exists. If the server cut the list
    // short or cleared the ordering before checking its length, the stored rows would change.
    QTest::newRow("one entry too many") << "writer"
                                        << QVariantMap{{"srcObjGuid", guid("P")},
                                                       {"orderedObjGuids", many + QStringList{guid("T1")}}}
                                        << int(R::ParameterError) << "";
}

void TestGenericFunctions::setAnswersChangeNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QString before = sqlite(AllOrderRows);
    // Makes sure that the later comparison is between real rows and not between two empty results.
    QVERIFY(!before.isEmpty());
    const RawAnswer answer = ask(user, "GenericSetOrderData", params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    // Compares the whole table and not just the source's rows, so a write filed under a wrong
    // source or subcontext is noticed too.
    QCOMPARE(sqlite(AllOrderRows), before);
}

void TestGenericFunctions::setStoresWhatItMay_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QVariant>("option");
    QTest::addColumn<int>("subcontext");
    QTest::addColumn<QStringList>("rows");
    // What the same key returns once the option is taken out. It equals the written list when the
    // option counts as 0 and is empty when the option names a real link type.
    QTest::addColumn<QStringList>("readWithoutOption");

    // Each row has S's orderings of its own subcontext to itself.
    QTest::newRow("repeats keep their first place")
        << QStringList{"T1", "T2", "T1"} << QVariant() << 1 << QStringList{"T1 0 0", "T2 1 0"} << QStringList{"T1", "T2"};
    // T1 and T2 stand at index 1 and 3 of the request but are stored at 0 and 1: positions are
    // counted after unknown entries are dropped, so no gaps arise.
    QTest::newRow("entries naming nothing are dropped")
        << QStringList{UnknownGuid, "T1", "{00000000-0000-4000-8000-00000000dead}", "T2", UnknownGuid} << QVariant() << 2
        << QStringList{"T1 0 0", "T2 1 0"} << QStringList{"T1", "T2"};
    QTest::newRow("an option that is no link type is option 0")
        << QStringList{"T2", "T1"} << QVariant("nonsense") << 3 << QStringList{"T2 0 0", "T1 1 0"}
        << QStringList{"T2", "T1"};
    // The ordering is filed under the link type's own option, so a read without an option finds
    // nothing.
    QTest::newRow("a link type's option") << QStringList{"T3", "T1"} << QVariant("child") << 4
                                          << QStringList{"T3 0 child", "T1 1 child"} << QStringList();
}

void TestGenericFunctions::setStoresWhatItMay()
{
    QFETCH(QStringList, entries);
    QFETCH(QVariant, option);
    QFETCH(int, subcontext);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, readWithoutOption);

    // The key is shared by the write and the reads, so both address the same ordering. It is
    // copied into params before the list is added and stays a pure key.
    QVariantMap key{{"srcObjGuid", guid("S")}, {"subcontextEntity", subcontext}};
    if (option.isValid())
        key.insert("option", option);
    QVariantMap params = key;
    params.insert("orderedObjGuids", guids(entries));
    QCOMPARE(ask("writer", "GenericSetOrderData", params).code, int(DispatchResult::OK));
    QCOMPARE(orderRows("S", subcontext), rows);

    // The expected answer is derived from the rows: the first word of "T2 0 0" is the label T2,
    // which guid() turns back into a guid.
    QStringList stored;
    for (const QString& row : rows)
        stored << guid(row.section(QLatin1Char(' '), 0, 0));
    const RawAnswer read = ask("writer", "GenericGetOrderData", key);
    QCOMPARE(read.code, int(DispatchResult::OK));
    QCOMPARE(read.data.value("orderedGuids").toStringList(), stored);
    // Does nothing when no option was set; the second read then repeats the first.
    key.remove("option");
    QCOMPARE(ask("writer", "GenericGetOrderData", key).data.value("orderedGuids").toStringList(),
             guids(readWithoutOption));
}

// A write without orderedObjGuids is not an error but stores an empty ordering. One entry is
// stored first, as otherwise the clearing could not be seen.
void TestGenericFunctions::absentListClearsTheOrdering()
{
    const QVariantMap key{{"srcObjGuid", guid("S")}, {"subcontextEntity", 5}};
    QVariantMap params = key;
    params.insert("orderedObjGuids", guids({"T2"}));
    QCOMPARE(ask("writer", "GenericSetOrderData", params).code, int(DispatchResult::OK));
    QCOMPARE(orderRows("S", 5), QStringList{"T2 0 0"});
    QCOMPARE(ask("writer", "GenericSetOrderData", key).code, int(DispatchResult::OK));
    QCOMPARE(orderRows("S", 5), QStringList());
}

// Reading answers a missing source just as writing does. An option is sent along to show that it
// does not make up for the source.
void TestGenericFunctions::missingSourceOfARead()
{
    const RawAnswer answer = ask("admin", "GenericGetOrderData", {{"option", "child"}});
    QCOMPARE(answer.code, int(DispatchResult::ExecError));
    QCOMPARE(answer.message, QStringLiteral("Missing srcObjGuid"));
    QVERIFY(answer.data.isEmpty());
}

void TestGenericFunctions::listExternal_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariantList>("objects");

    // Stored mail, action, task; bundles task 5, action 8, mail 9 (by type id mail would
    // precede action).
    const auto object = [this](const char* label, const char* type, const QVariantMap& more = {}) {
        QVariantMap map = more;
        map.insert("guid", guid(label));
        map.insert("entityType", type);
        return QVariant(map);
    };
    QTest::newRow("grouped by bundle id") << QVariantMap{{"externalId", Mixed}} << 0 << ""
                                          << QVariantList{object("Tm", "task"), object("Am", "action"),
                                                          object("Mm", "mail")};
    // Properties appear where the type holds them. All three entities were found by a stored
    // external id, yet the answer shows externalId for the task alone, and the mail has no name
    // either.
    QTest::newRow("with properties")
        << QVariantMap{{"externalId", Mixed}, {"properties", QStringList{"name", "externalId", "nonsense"}}} << 0 << ""
        << QVariantList{object("Tm", "task", {{"name", "Gemischt"}, {"externalId", Mixed}}),
                        object("Am", "action", {{"name", "Aktion"}}), object("Mm", "mail")};
    // No match is a successful lookup with an empty list. An empty value and a missing one are
    // both refused with ParameterError, and just the missing one comes with a message.
    QTest::newRow("a value nobody carries") << QVariantMap{{"externalId", "nobody's"}} << 0 << "" << QVariantList();
    QTest::newRow("empty value") << QVariantMap{{"externalId", ""}} << int(DispatchResult::ParameterError) << ""
                                 << QVariantList();
    QTest::newRow("without value") << QVariantMap{{"properties", QStringList{"name"}}}
                                   << int(DispatchResult::ParameterError) << "Missing externalId" << QVariantList();
}

void TestGenericFunctions::listExternal()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QVariantList, objects);

    const RawAnswer answer = ask("admin", "GenericListExternal", params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    // The key must be there for each OK answer, even without a match, and must be absent from a
    // refusal.
    QCOMPARE(answer.data.contains("objects"), code == DispatchResult::OK);
    QCOMPARE(answer.data.value("objects").toList(), objects);
}

// Checks the parameters the client builds without sending anything, so a changed name or type
// shows here and not as a misread key on the server.
void TestGenericFunctions::clientSendsTheKeyAsTheServerReadsIt()
{
    // Flattens the parameters to name, value, name, value, so that one comparison covers names,
    // values, order and count.
    const auto namesAndValues = [](const QList<EventData>& params) {
        QVariantList out;
        for (const EventData& param : params)
            out << param.name << param.value;
        return out;
    };
    // Option 0 and subcontext 0 are left out, as the server assumes them when the parameters are
    // missing.
    QCOMPARE(namesAndValues(GenericClient::orderDataKeyParams({"{g}", 0, 0})), QVariantList({"srcObjGuid", "{g}"}));
    // The client takes the option as a number but sends the link type's name: Child, which is 1,
    // becomes "child".
    QCOMPARE(namesAndValues(GenericClient::orderDataKeyParams({"{g}", Child, 7})),
             QVariantList({"srcObjGuid", "{g}", "option", "child", "subcontextEntity", 7}));
}

void TestGenericFunctions::clientRoundTrips()
{
    // A zero key addresses option 0, subcontext 0: the ordering a plain request writes.
    QCOMPARE(ask("admin", "GenericSetOrderData", {{"srcObjGuid", guid("S")}, {"orderedObjGuids", guids({"T3"})}}).code,
             int(DispatchResult::OK));

    auto* client = peer("admin")->session.createClient<GenericClient>(OrvoSession::Main);
    QVERIFY(client);
    // The catchers are set up before the first request, because a signal emitted earlier would be
    // lost and the waits below would time out.
    const auto set = catching(client, &GenericClient::sigSetOrderData);
    const auto got = catching(client, &GenericClient::sigGetOrderData);
    const auto read = catching(client, &GenericClient::sigGetGenericProperties);
    const auto listed = catching(client, &GenericClient::sigListExternal);
    const auto failed = catching<ClientModule>(client, &ClientModule::sigAnyRequestError);

    // Uses S under the option Child, next to the ordering T3 stored under option 0 above. Reading
    // both afterwards shows that neither overwrites the other.
    client->setOrderData({guid("S"), Child, 0}, guids({"T2", "T1"}));
    QVERIFY(set->wait());
    client->getOrderData({guid("S"), Child, 0});
    client->getOrderData({guid("S"), 0, 0});
    // Waits for both answers before comparing. They are expected in the order of the requests,
    // first the Child ordering and then the one without an option.
    QVERIFY(got->wait(2));
    QCOMPARE(got->values(), QList<QVariantList>({{guids({"T2", "T1"})}, {guids({"T3"})}}));

    // The server sends no "objects" for an empty guid list.
    client->getGenericProperties({}, {"name"});
    client->getGenericProperties(guids({"T1"}), {"name"});
    QVERIFY(read->wait(2));
    // The client turns the missing list into an empty array and still emits its signal, so a
    // caller waiting for an answer gets one.
    QCOMPARE(read->values().at(0).at(0).toJsonArray(), QJsonArray());
    QCOMPARE(read->values().at(1).at(0).toJsonArray(), QJsonArray({QJsonObject{{"guid", guid("T1")}, {"name", "Eins"}}}));

    client->listExternal(Mixed, {});
    QVERIFY(listed->wait());
    // The client passes on the server's order, task, action, mail, without sorting it again.
    QCOMPARE(guidsOf(listed->values().first().at(0).toJsonArray().toVariantList()), guids({"Tm", "Am", "Mm"}));

    // A refusal reaches the error path only.
    client->setOrderData({guid("Tdel"), 0, 0}, guids({"T1"}));
    QVERIFY(failed->wait());
    client->setDone();
    // Still the one success from the first write: the refused one must not emit sigSetOrderData as
    // well. Likewise got stays at the two earlier reads.
    QCOMPARE(set->values().size(), 1);
    QCOMPARE(got->values().size(), 2);
}

// The peers need an event loop for their network traffic, which the QCoreApplication created here
// provides without a GUI.
QTEST_GUILESS_MAIN(TestGenericFunctions)
#include "tst_genericfunctions.moc"
