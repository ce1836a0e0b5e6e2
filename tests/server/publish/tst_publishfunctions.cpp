// "PublishServer" over the wire on a real server with the task account: who may save and read
// publish records, the tokens the server makes, and the public link, whose token Python's uuid
// module and whose payload Python's base64, struct and zlib (a child /usr/bin/python3) read
// back. Users: Anna Berg (aberg), Gina Rauch (gina) and the administrator. The calendars CP and
// CQ belong to the projects P (Anna writes below it) and Q.

#include "core/localserver.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "publish/publishserversharedfunctionality.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "support/accountcommandpeer.h"
#include "support/calendaraccount.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Milliseconds, so a child python gets 30 seconds before it is killed.
constexpr int PythonTimeout = 30000;

// The token's UUID version and the link payload's JSON text, as Python reads them.
const char* const PythonReader = R"(
import base64, struct, sys, uuid, zlib
kind, text = sys.argv[1], sys.argv[2]
if kind == "uuid":
    print(uuid.UUID(text).version)
else:
    data = base64.urlsafe_b64decode(text)
    (size,) = struct.unpack(">I", data[:4])
    body = zlib.decompress(data[4:])
    assert len(body) == size, "length prefix"
    sys.stdout.write(body.decode("utf-8"))
)";

// The summaries of an iCalendar text's events, one a line, as python3-icalendar reads it.
const char* const IcalReader = R"(
import sys, icalendar
calendar = icalendar.Calendar.from_ical(sys.stdin.read())
print(calendar.get("X-WR-CALNAME", ""))
for event in calendar.walk("VEVENT"):
    print(event.get("SUMMARY"))
)";

// The first entry is the calendar's name, the rest are event summaries in the order the parser
// walks them. The iCalendar text goes in over stdin. print ends its output with a newline, which
// trimmed() removes before the split, or the list would end in an extra empty entry. If the child
// fails, its traceback becomes a warning and the list holds one empty string, so the caller's
// comparison fails.
QStringList icalSummaries(const QString& text)
{
    QProcess process;
    // -I runs Python isolated: PYTHON* variables and the user's own site directory do not change
    // which modules are imported.
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(IcalReader)});
    process.write(text.toUtf8());
    // The script's sys.stdin.read() returns only at end of file. Without closing the channel the
    // child would wait for more input until the timeout.
    process.closeWriteChannel();
    // qWaitFor keeps this thread's event loop turning, which QProcess needs to send its input,
    // collect output and notice the exit. A child that could not be started is also NotRunning, so
    // the wait ends early and the output is empty.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, PythonTimeout))
        process.kill();
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        qWarning() << "python3-icalendar:" << errors;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
}

// For kind "uuid" the answer is the version number as text, for any other kind the JSON unpacked
// from a link's payload. Both values travel as separate arguments, so braces and quotes need no
// escaping. A malformed input makes the script raise: the traceback is logged as a warning and an
// empty string comes back.
QString python(const QString& kind, const QString& text)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(PythonReader), kind, text});
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, PythonTimeout))
        process.kill();
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        qWarning() << "python3:" << errors;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one server and database
// through m_fixture. Records saved by one test are still there for the next, so tests compare
// counts and snapshots taken just before the step they check and assume no empty database.
class TestPublishFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void saveWithoutRecordCreatesOwnEntity();
    void saveByGuidKeepsEntityAndToken();
    void foreignTokenIsReplacedByServer();
    void saveRefusals_data();
    void saveRefusals();
    void readsOnlyOwnRecordsWithoutContent();
    void setPropertiesOnlyByCreator();
    void publishedEntitiesOnlyToWritableObjects_data();
    void publishedEntitiesOnlyToWritableObjects();
    void linkDecodesToCompactJson_data();
    void linkDecodesToCompactJson();
    void buildUrlParameters_data();
    void buildUrlParameters();
    void genericReadHidesOthersRecordsAndContent();
    void publishedByThroughCalendar_data();
    void publishedByThroughCalendar();
    // Last, with servers of their own: the fixture's does not serve again once a second server
    // has run.
    void publishedCalendarServedByToken();
    void publishHostFromServerCfg_data();
    void publishHostFromServerCfg();

private:
    QVariantMap save(const QString& user, const QVariantMap& publish = {}, int* code = nullptr);
    // Counts entities of every type, so a save that created something other than a publish record
    // would show here too.
    int entityCount() const
    {
        return m_fixture.cell(QStringLiteral("SELECT COUNT(*) FROM entity_data")).toInt();
    }

    // Started in initTestCase and stopped in cleanupTestCase. It also resolves labels such as "TP"
    // or "gina" to guids.
    TaskServerFixture m_fixture;
};

void TestPublishFunctions::initTestCase()
{
    // A skip raised in initTestCase skips the test functions as well, so a machine without the
    // tools reports a skip and no failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The fixture's ask() names only a user and a function, so the module is set here. Tests that
    // need another module go through peer(), whose ask() takes the module as an argument.
    m_fixture.setup.module = QStringLiteral("PublishServer");
    m_fixture.setup.sessions = QStringList{"admin", "aberg", "gina"};
    // The labels given here are what guid("CP") and guid("CQ") look up later. Hanging the
    // calendars below P and Q gives them different rights for Anna: she may write CP but not CQ.
    // The && chain stops at the first entity that cannot be made, and the start then counts as
    // failed.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        return account.addEntity(db, QStringLiteral("CP"), CalendarAccount::CalendarType)
               && account.addChild(db, QStringLiteral("P"), QStringLiteral("CP"))
               && account.addEntity(db, QStringLiteral("CQ"), CalendarAccount::CalendarType)
               && account.addChild(db, QStringLiteral("Q"), QStringLiteral("CQ"));
    }));
}

void TestPublishFunctions::cleanupTestCase()
{
    m_fixture.stop();
}

// Returns the "savedPublish" map, which is empty when the server refuses. An empty publish map
// leaves the parameter out altogether, which is the request for a new record. A caller that passes
// code expects a particular answer and checks it; without it, a refusal is logged so that the
// comparison failing later can be understood.
QVariantMap TestPublishFunctions::save(const QString& user, const QVariantMap& publish, int* code)
{
    QVariantMap params;
    if (!publish.isEmpty())
        params.insert(QStringLiteral("publish"), publish);
    const RawAnswer answer = m_fixture.ask(user, QStringLiteral("PublishSave"), params);
    if (code)
        *code = answer.code;
    else if (answer.code != 0)
        qWarning() << "PublishSave answered" << answer.code << answer.message;
    return answer.data.value(QStringLiteral("savedPublish")).toMap();
}

void TestPublishFunctions::saveWithoutRecordCreatesOwnEntity()
{
    const int before = entityCount();
    const QVariantMap saved = save("gina");
    QCOMPARE(entityCount(), before + 1);
    // keys() of a QVariantMap is sorted, so this checks the exact set of fields and not the order
    // in which they were sent.
    QCOMPARE(saved.keys(), QStringList({"creator", "guid", "publishToken"}));
    QCOMPARE(saved.value("creator").toString(), m_fixture.guid("gina"));
    const QString token = saved.value("publishToken").toString();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    QCOMPARE(token.size(), 38);
    QCOMPARE(python("uuid", token), QStringLiteral("4"));
    // The answer does not tell the entity's type, so it is read from the database through the type
    // table.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT t.entity_type FROM entity_data e JOIN types_entity t"
                                           " ON t.id = e.entity_type WHERE e.guid = '%1'")
                                .arg(saved.value("guid").toString())),
             QStringLiteral("publish"));
}

// Covers the three ways a save can name a record: by an unknown guid, which makes a new one; by
// its guid with the current token; and by its guid with an empty token. The last two must leave
// the record as it was.
void TestPublishFunctions::saveByGuidKeepsEntityAndToken()
{
    // A guid made on the client names nothing yet: the server's guid replaces it.
    const QString clientGuid = QStringLiteral("{5a4e0b1c-0c1d-4a6e-9f00-00000000c0de}");
    const QVariantMap first = save("aberg", {{"guid", clientGuid}, {"creator", ""}, {"publishToken", ""}});
    QVERIFY(!first.value("guid").toString().isEmpty());
    QVERIFY(first.value("guid") != clientGuid);
    const int before = entityCount();
    // An empty token means "keep what is stored" and not "make a new one". Comparing the whole map
    // also shows that guid and creator are unchanged.
    for (const QString& token : {first.value("publishToken").toString(), QString()}) {
        const QVariantMap again = save("aberg", {{"guid", first.value("guid")}, {"publishToken", token}});
        QCOMPARE(entityCount(), before);
        QCOMPARE(again, first);
    }
    // The administrator saves any record, and it stays its creator's.
    const QVariantMap byAdmin = save("admin", first);
    QCOMPARE(byAdmin, first);
}

// A token the client picks is not accepted, neither for a new record nor for an existing one. On
// an existing record it also costs the old token: the server makes a third one, so links built
// with the previous token no longer match the record.
void TestPublishFunctions::foreignTokenIsReplacedByServer()
{
    // Well formed as a version 4 UUID (the third group starts with 4, the fourth with 8), so a
    // check of the form alone would let it through.
    const QString chosen = QStringLiteral("{11111111-1111-4111-8111-111111111111}");
    const QVariantMap created = save("gina", {{"publishToken", chosen}});
    QVERIFY(created.value("publishToken") != chosen);
    const QVariantMap changed = save("gina", {{"guid", created.value("guid")}, {"publishToken", chosen}});
    QCOMPARE(changed.value("guid"), created.value("guid"));
    QVERIFY(changed.value("publishToken") != chosen);
    QVERIFY(changed.value("publishToken") != created.value("publishToken"));
    QCOMPARE(python("uuid", changed.value("publishToken").toString()), QStringLiteral("4"));
    // Reads the stored row, since an answer with a fresh token would prove little if the database
    // still held another.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT field_value FROM field_publishtoken_data JOIN entity_data"
                                           " USING (entity_id) WHERE guid = '%1'")
                                .arg(created.value("guid").toString())),
             changed.value("publishToken").toString());
}

// Code 6 answers a record that exists but belongs to somebody else. Code 3 answers a guid that
// names an entity of another type, and being administrator does not help there. A guid that names
// nothing is no refusal: saveByGuidKeepsEntityAndToken shows that it creates a record.
void TestPublishFunctions::saveRefusals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::newRow("another user's record") << "aberg" << "gina's" << 6;
    QTest::newRow("a task's guid") << "gina" << "TP" << 3;
    QTest::newRow("a user's guid") << "admin" << "gina" << 3;
}

void TestPublishFunctions::saveRefusals()
{
    QFETCH(QString, user);
    QFETCH(QString, target);
    QFETCH(int, code);
    const QVariantMap own = save("gina");
    // "gina's" is no label of the fixture but stands for the record saved just above. Other
    // targets are labels, so "gina" means the user entity itself.
    const QString guid = target == QLatin1String("gina's") ? own.value("guid").toString() : m_fixture.guid(target);
    // Taken after Gina's own save, which changes the database. From here on, the refused request
    // must leave no trace.
    const QString snapshot = m_fixture.snapshot();
    // Starts at a value no row expects, so a code that was not filled in cannot pass for the right
    // one.
    int answered = -1;
    const QVariantMap saved = save(user, {{"guid", guid}, {"publishToken", ""}}, &answered);
    QCOMPARE(answered, code);
    QVERIFY(saved.isEmpty());
    QCOMPARE(m_fixture.snapshot(), snapshot);
}

// Gina and the administrator get the record, Anna gets an empty list. The content is asked for by
// name, and even the creator's answer must leave it out.
void TestPublishFunctions::readsOnlyOwnRecordsWithoutContent()
{
    const QVariantMap own = save("gina");
    const QStringList properties{"publishToken", "creator", "publishedContent", "publishedEntities"};
    // A refusal is only logged and gives an empty list here. For Gina and the administrator the
    // size check then fails; for Anna the check says only that no object reached her.
    const auto objects = [&](const QString& user) {
        const RawAnswer answer = m_fixture.ask(user, QStringLiteral("PublishGetProperties"),
                                               {{"guids", QStringList{own.value("guid").toString()}},
                                                {"properties", properties}});
        if (answer.code != 0)
            qWarning() << "PublishGetProperties answered" << answer.code;
        return answer.data.value(QStringLiteral("objects")).toList();
    };
    for (const QString& user : {QStringLiteral("gina"), QStringLiteral("admin")}) {
        const QVariantList read = objects(user);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().toMap().value("publishToken"), own.value("publishToken"));
        QVERIFY(!read.first().toMap().contains("publishedContent"));
    }
    QVERIFY(objects("aberg").isEmpty());
}

void TestPublishFunctions::setPropertiesOnlyByCreator()
{
    const QVariantMap own = save("gina");
    // The list of published entities is empty on purpose: with no target to be judged, ownership
    // of the record alone decides between 6 and 0.
    const QVariantList objects{QVariantMap{{"guid", own.value("guid")}, {"publishedEntities", QStringList()}}};
    QCOMPARE(m_fixture.ask("aberg", QStringLiteral("PublishSetProperties"), {{"objects", objects}}).code, 6);
    QCOMPARE(m_fixture.ask("gina", QStringLiteral("PublishSetProperties"), {{"objects", objects}}).code, 0);
}

// Targets are fixture labels. linked tells both whether the request succeeds and whether its links
// are stored.
void TestPublishFunctions::publishedEntitiesOnlyToWritableObjects_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<bool>("linked");
    // Anna writes below P only; Gina holds no context right, so writes every task.
    QTest::newRow("unwritable task") << "aberg" << QStringList{"TQ"} << false;
    // One target Anna may not write fails the whole request: TP is not linked either, though she
    // could link it alone.
    QTest::newRow("one unwritable among writable") << "aberg" << QStringList{"TP", "TQ"} << false;
    QTest::newRow("writable task") << "aberg" << QStringList{"TP"} << true;
    QTest::newRow("no context right") << "gina" << QStringList{"TQ"} << true;
    QTest::newRow("administrator") << "admin" << QStringList{"TP", "TQ"} << true;
}

void TestPublishFunctions::publishedEntitiesOnlyToWritableObjects()
{
    QFETCH(QString, user);
    QFETCH(QStringList, targets);
    QFETCH(bool, linked);
    // The user saves the record themselves, so a refusal can only come from the targets and not
    // from the record.
    const QString guid = save(user).value("guid").toString();
    QStringList guids;
    for (const QString& target : qAsConst(targets))
        guids << m_fixture.guid(target);
    const RawAnswer answer = m_fixture.ask(
        user, QStringLiteral("PublishSetProperties"),
        {{"objects", QVariantList{QVariantMap{{"guid", guid}, {"publishedEntities", guids}}}}});
    QCOMPARE(answer.code == 0, linked);
    // The record is new, so it starts without links and the count is exactly what this request
    // stored: 2 for the administrator's TP and TQ, 0 for Anna with the same pair.
    const QString links = m_fixture.cell(
        QStringLiteral("SELECT COUNT(*) FROM field_relative_data JOIN entity_data USING (entity_id) WHERE guid = '%1'")
            .arg(guid));
    QCOMPARE(links.toInt(), linked ? targets.size() : 0);
}

// The json column is the exact text expected, without blanks and with accountId before token. An
// empty json marks the row where no link is made.
void TestPublishFunctions::linkDecodesToCompactJson_data()
{
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("json");
    const QString token = QStringLiteral("{0f0e0d0c-0b0a-4908-8706-050403020100}");
    QTest::newRow("account") << "acme-7" << token
                             << QStringLiteral("{\"accountId\":\"acme-7\",\"token\":\"%1\"}").arg(token);
    QTest::newRow("account, empty token") << "acme-7" << "" << "{\"accountId\":\"acme-7\",\"token\":\"\"}";
    // A server of no account (the desktop's own, a company's) is reached by no web host: no link.
    QTest::newRow("local account") << "" << token << "";
}

// Takes a link apart from the outside in: scheme, host, path prefix, then the payload. The payload
// is URL-safe base64 of a 4-byte big-endian length followed by a zlib stream. For the empty token
// the JSON has 33 bytes, so the length prefix is 00 00 00 21 in hex, and the Python reader asserts
// that it matches the unpacked text.
void TestPublishFunctions::linkDecodesToCompactJson()
{
    QFETCH(QString, accountId);
    QFETCH(QString, token);
    QFETCH(QString, json);
    // What "-accountId" gives a server; set between requests, so no session thread reads it meanwhile.
    AppServer::ServerConfig* config = m_fixture.server().server()->config();
    config->m_accountId = accountId;
    const RawAnswer answer = m_fixture.ask("aberg", QStringLiteral("PublishBuildUrl"),
                                           {{"type", "calendar"}, {"token", token}});
    // Cleared before the first check, because a failing QCOMPARE returns from the function at once
    // and would leave the account id set for the tests that follow.
    config->m_accountId.clear();
    QCOMPARE(answer.code, 0);
    // The key is present even when there is no link; its value is then an empty string.
    QVERIFY(answer.data.contains("url"));
    if (json.isEmpty()) {
        QCOMPARE(answer.data.value("url").toString(), QString());
        return;
    }
    const QUrl url(answer.data.value("url").toString());
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.host(), QStringLiteral("localhost"));
    const QString prefix = QStringLiteral("/orvo/published/calendar/");
    QVERIFY2(url.path().startsWith(prefix), qPrintable(url.path()));
    const QString payload = url.path().mid(prefix.size());
    // URL-safe base64 writes - and _ in place of + and /. A slash would split the payload into two
    // path segments.
    QVERIFY(!payload.contains('+') && !payload.contains('/'));
    QCOMPARE(python("link", payload), json);
}

// A missing token and an empty one are different things: the first is refused with 3, the second
// answered with 0.
void TestPublishFunctions::buildUrlParameters_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing type") << QVariantMap{{"token", "t"}} << 3 << "Missing type";
    QTest::newRow("missing token") << QVariantMap{{"type", "calendar"}} << 3 << "Missing token";
    QTest::newRow("empty token") << QVariantMap{{"type", "calendar"}, {"token", ""}} << 0 << "";
}

void TestPublishFunctions::buildUrlParameters()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    const RawAnswer answer = m_fixture.ask("gina", QStringLiteral("PublishBuildUrl"), params);
    QCOMPARE(answer.code, code);
    // url is there exactly when the request succeeds. The fixture's server has no account id at
    // this point, so the value may be empty and only the key is checked.
    QCOMPARE(answer.data.contains("url"), code == 0);
    if (code != 0)
        QCOMPARE(answer.message, message);
}

// Over the account's "_cmd" socket, on a server of its own in account mode (which serves no TCP
// clients, so the record is saved through the store before it starts): the token of a record
// that publishes a calendar serves the calendar's text; any other token fails.
void TestPublishFunctions::publishedCalendarServedByToken()
{
    using namespace AppServer;
    // Declared before the server, so it is destroyed after it and the folder outlives the socket
    // inside.
    QTemporaryDir socketDir;
    QVERIFY(socketDir.isValid());
    // A value already in the environment wins, so a machine can name its own interpreter; the same
    // goes for the command script below.
    if (qEnvironmentVariableIsEmpty("VELTRANE_PYTHON3"))
        qputenv("VELTRANE_PYTHON3", "/usr/bin/python3");
    if (qEnvironmentVariableIsEmpty("VELTRANE_ACCOUNTCOMMAND"))
        qputenv("VELTRANE_ACCOUNTCOMMAND", ACCOUNT_COMMAND_SCRIPT);
    // The account's command socket is named in the temporary folder: the test's own.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", socketDir.path().toUtf8());
    TestServer server;
    QVERIFY(server.prepare());
    TaskAccount account;
    // Outlives the block below, because its token is needed once the server runs.
    Publish stored;
    {
        // The handle lives only in this block, so the test has let go of the database before the
        // server starts.
        const std::unique_ptr<Database> db = TestServerSetup::accountDatabase(server, account);
        QVERIFY(db);
        // Creates an entity in the administrator's name and files its guid under a label, so that
        // value and link below can refer to it by that label.
        const auto made = [&](const QString& label, qint32 type) {
            const QString guid = Utility::SqlUtil(db.get()).createEntity(nullptr, type, nullptr, nullptr,
                                                                         TestServer::adminGuid());
            account.insert(label, guid);
            return !guid.isEmpty();
        };
        // A table name cannot be a bound parameter, so it is put into the text; the value and the
        // guid are bound. The SELECT turns the guid into the numeric entity_id that the field
        // tables use.
        const auto value = [&](const QString& table, const QString& label, const QString& text) {
            return SqlRows::run(db.get(),
                                QStringLiteral("INSERT INTO %1 (entity_id, field_value) SELECT entity_id, ?"
                                               " FROM entity_data WHERE guid = ?").arg(table),
                                {text, account.guid(label)});
        };
        // Looks up three things in one statement: the numeric ids of both entities and the id of
        // the option named "child" or "related". It inserts one row, from the first entity to the
        // second.
        const auto link = [&](const QString& option, const QString& from, const QString& to) {
            return SqlRows::run(db.get(),
                                QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                               " field_option_id, field_context_id) SELECT a.entity_id, b.entity_id,"
                                               " o.id, 0 FROM entity_data a, entity_data b, field_relative_options o"
                                               " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?"),
                                {account.guid(from), account.guid(to), option});
        };
        QVERIFY(made("calendar", CalendarAccount::CalendarType) && value("field_name_data", "calendar", "Published"));
        QVERIFY(made("event", 12) && value("field_name_data", "event", "Published standup")
                && value("field_startdate_data", "event", "2031-03-04 09:00:00")
                && value("field_finishdate_data", "event", "2031-03-04 09:30:00"));
        // Each call stores a single direction, so the calendar's link to the event and the event's
        // link back are written separately.
        QVERIFY(link("child", "calendar", "event") && link("related", "event", "calendar"));
        // The server's own work: a session without user, so the record is the administrator's.
        PropertyAccess access(db.get(), PublishServer::PublishBundle);
        // save reports a refusal by throwing the response code, which is caught here so that its
        // number appears in the failure message.
        try {
            stored = PublishServer::SharedFunctionality(access.session()).save(Publish());
        } catch (DispatchResult::ResponseCode code) {
            QFAIL(qPrintable(QStringLiteral("save raised %1").arg(code)));
        }
        QVERIFY(access.setEntityFromGuid(stored.guid()));
        // This is what makes the record publish the calendar. The saved record alone has a token
        // but nothing to serve.
        QVERIFY(access.writeValue(qint32(PropertyIds::PublishedEntities), QStringList{account.guid("calendar")}));
    }
    // Must be set before start(), which chooses account mode and its local command socket from it.
    // publishHostFromServerCfg needs TCP clients and therefore sets it after the start.
    server.server()->config()->m_accountId = QStringLiteral("acc");
    QVERIFY(server.start());
    // The full name is read once here, so TMPDIR can go back to its former value while the test
    // keeps using the socket.
    const QString socket = server.server()->sessionProxy()->commandSocketServer()->fullServerName();
    qputenv("TMPDIR", tmpdir);

    QByteArray report;
    const QJsonObject served = AccountCommandPeer::send(socket, QStringLiteral("/orvo/published"),
                                                        {{"token", stored.publishToken()}}, &report);
    QVERIFY2(served.value("success").toBool(), report.constData());
    // The calendar's name comes first, then its single event.
    QCOMPARE(icalSummaries(served.value("result").toObject().value("content").toString()),
             QStringList({"Published", "Published standup"}));

    // One hex digit off, another record's form, none.
    QString wrong = stored.publishToken();
    // The 38 characters have indexes 0 to 37, and 37 is the closing brace, so 36 is the last hex
    // digit. A 0 becomes 1 and anything else becomes 0, so the result differs from the real token
    // whatever it ends in.
    wrong[36] = wrong.at(36) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    for (const QString& token : {wrong, QStringLiteral("{00000000-0000-4000-8000-000000000000}"), QString()}) {
        const QJsonObject refused = AccountCommandPeer::send(socket, QStringLiteral("/orvo/published"),
                                                             {{"token", token}}, &report);
        // An empty object would mean that no usable answer came, which must not pass for a
        // refusal.
        QVERIFY2(!refused.isEmpty(), report.constData());
        QVERIFY(!refused.value("success").toBool());
    }
}

// "GenericGetProperties" follows the publish rules: another user's record comes as no object,
// and the calendar text never comes, though the record serves a calendar.
void TestPublishFunctions::genericReadHidesOthersRecordsAndContent()
{
    using namespace AppServer;
    const QVariantMap own = save("gina");
    const QString guid = own.value("guid").toString();
    // Gina may link CQ because she holds no context right, as the "no context right" row of
    // publishedEntitiesOnlyToWritableObjects shows for TQ.
    const QVariantMap publishing{{"guid", guid}, {"publishedEntities", QStringList{m_fixture.guid("CQ")}}};
    QCOMPARE(m_fixture.ask("gina", QStringLiteral("PublishSetProperties"), {{"objects", QVariantList{publishing}}}).code,
             0);
    {
        // The server's own read finds the text the clients must not get.
        PropertyAccess access(m_fixture.database(), PublishServer::PublishBundle);
        QVERIFY(access.setEntityFromGuid(guid));
        // Without this the checks below would prove nothing: a record without any content would
        // lack the property as well.
        QVERIFY(access.readValue(qint32(PropertyIds::PublishedContent)).toString().contains("BEGIN:VCALENDAR"));
    }
    const QStringList properties{"publishToken", "creator", "publishedContent", "publishedEntities"};
    // Asks for the record and the task TP in one request and files the answers by guid, so neither
    // their order nor a left-out object disturbs the lookup.
    const auto objects = [&](const QString& user) {
        const RawAnswer answer = m_fixture.peer(user).ask(
            QStringLiteral("GenericServer"), QStringLiteral("GenericGetProperties"),
            {{"guids", QStringList{guid, m_fixture.guid("TP")}}, {"properties", properties}});
        if (answer.code != 0)
            qWarning() << "GenericGetProperties answered" << answer.code;
        QVariantMap records;
        for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList())
            records.insert(object.toMap().value("guid").toString(), object);
        return records;
    };
    for (const QString& user : {QStringLiteral("gina"), QStringLiteral("admin")}) {
        const QVariantMap read = objects(user).value(guid).toMap();
        QCOMPARE(read.value("publishToken"), own.value("publishToken"));
        QCOMPARE(read.value("creator").toString(), m_fixture.guid("gina"));
        QVERIFY(!read.contains("publishedContent"));
    }
    // Anna still reads the task asked with it.
    const QVariantMap byAnna = objects("aberg");
    // Exactly one key: the record is dropped from the answer without failing the request for the
    // task beside it.
    QCOMPARE(byAnna.keys(), QStringList{m_fixture.guid("TP")});
}

// The rows vary one condition at a time: whose record it is, whether the guid is a record at all,
// and whether the user may write the calendar. A mixed list counts as refused, even with a record
// of the user's own in it.
void TestPublishFunctions::publishedByThroughCalendar_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("linked");
    // Records are named by their creator; "TP" is no record at all.
    QTest::newRow("own record, writable calendar") << "aberg" << "CP" << QStringList{"aberg"} << true;
    QTest::newRow("another user's record") << "aberg" << "CP" << QStringList{"gina"} << false;
    QTest::newRow("own and another's record") << "aberg" << "CP" << QStringList{"aberg", "gina"} << false;
    QTest::newRow("a task in place of a record") << "aberg" << "CP" << QStringList{"TP"} << false;
    // Anna's own record, so only the calendar, which lies below Q, can be the reason.
    QTest::newRow("own record, unwritable calendar") << "aberg" << "CQ" << QStringList{"aberg"} << false;
    QTest::newRow("administrator, another's record") << "admin" << "CQ" << QStringList{"gina"} << true;
}

// "publishedBy" written through "CalendarSetProperties" links only the requester's records to a
// calendar the requester may write; any other guid fails the whole request, so the name sent
// with it is not kept either.
void TestPublishFunctions::publishedByThroughCalendar()
{
    QFETCH(QString, user);
    QFETCH(QString, calendar);
    QFETCH(QStringList, records);
    QFETCH(bool, linked);
    // resolved() replaces labels by guids, which lets the callers pass "CP" as the guid.
    const auto setCalendar = [&](const QString& session, const QVariantMap& object) {
        return m_fixture.peer(session).ask(CalendarAccount::module(), QStringLiteral("CalendarSetProperties"),
                                           m_fixture.account.resolved(QVariantMap{{"objects", QVariantList{object}}}));
    };
    // Reads as the administrator, so that the rights of the user under test cannot hide what was
    // stored.
    const auto publishedBy = [&] {
        const RawAnswer answer = m_fixture.peer("admin").ask(
            QStringLiteral("GenericServer"), QStringLiteral("GenericGetProperties"),
            {{"guids", QStringList{m_fixture.guid(calendar)}}, {"properties", QStringList{"name", "publishedBy"}}});
        return answer.data.value(QStringLiteral("objects")).toList().value(0).toMap();
    };
    // Names that are no labels, which the request would resolve.
    const QString name = QStringLiteral("calendar of ") + calendar;
    // Rows reuse the same calendars. The first one leaves CP renamed and linked to Anna's record,
    // so each row begins by restoring a known name and an empty list.
    QCOMPARE(setCalendar("admin", {{"guid", calendar}, {"name", name}, {"publishedBy", QStringList()}}).code, 0);

    QStringList guids;
    // A user's label stands for a new record saved by that user, so no row depends on a record of
    // an earlier one. TP is sent as the task's own guid.
    for (const QString& record : qAsConst(records))
        guids << (record == QLatin1String("TP") ? m_fixture.guid(record) : save(record).value("guid").toString());
    const RawAnswer answer = setCalendar(user, {{"guid", calendar}, {"name", "renamed"}, {"publishedBy", guids}});
    QCOMPARE(answer.code == 0, linked);
    const QVariantMap stored = publishedBy();
    QCOMPARE(stored.value("name").toString(), linked ? QStringLiteral("renamed") : name);
    QStringList published = stored.value("publishedBy").toStringList();
    // Both lists are sorted because the order of the links is not part of what is checked.
    published.sort();
    guids.sort();
    QCOMPARE(published, linked ? guids : QStringList());
}

// A missing, empty or non-text value falls back to "localhost". A port is part of the value and is
// kept with the host.
void TestPublishFunctions::publishHostFromServerCfg_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("host");
    QTest::newRow("absent") << QByteArray("{\"port\": 8443}") << "localhost";
    QTest::newRow("host") << QByteArray("{\"publishHost\": \"links.example.org\"}") << "links.example.org";
    QTest::newRow("host and port") << QByteArray("{\"publishHost\": \"links.example.org:8444\"}")
                                   << "links.example.org:8444";
    QTest::newRow("empty") << QByteArray("{\"publishHost\": \"\"}") << "localhost";
    QTest::newRow("not a text") << QByteArray("{\"publishHost\": 17}") << "localhost";
}

// "publishHost" of server.cfg is the host of the links "PublishBuildUrl" answers, and a
// configured one survives the rewrite of the file.
void TestPublishFunctions::publishHostFromServerCfg()
{
    using namespace AppServer;
    QFETCH(QByteArray, file);
    QFETCH(QString, host);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("server.cfg"));
    {
        // The file is closed at the end of this block, which writes out its buffer before load()
        // reads the path.
        QFile cfg(path);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(file);
    }
    ServerConfig config;
    config.load(path);
    QCOMPARE(config.m_publishHost, host);
    // The rewrite makes the per-user folders: those of the test's own.
    const QList<QByteArray> homes{"XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    // Holds only the variables that were set. Those missing from it are unset again afterwards,
    // and not left behind as empty strings.
    QHash<QByteArray, QByteArray> previous;
    for (const QByteArray& name : homes) {
        if (qEnvironmentVariableIsSet(name.constData()))
            previous.insert(name, qgetenv(name.constData()));
        qputenv(name.constData(), dir.filePath(QString::fromLatin1(name)).toUtf8());
    }
    // save() takes no path. That it rewrites the loaded file is what the second load from the same
    // path relies on.
    config.save();
    ServerConfig reread;
    reread.load(path);
    // Restored before the comparison below, which returns from the function when it fails.
    for (const QByteArray& name : homes) {
        if (previous.contains(name))
            qputenv(name.constData(), previous.value(name));
        else
            qunsetenv(name.constData());
    }
    QCOMPARE(reread.m_publishHost, host);

    TestServer server;
    QVERIFY(server.prepare());
    // This server does not load the test's file, so the host read from it is handed over by hand.
    server.server()->config()->m_publishHost = config.m_publishHost;
    QVERIFY(server.start());
    // Only an account's server makes links; set after the start, which would take it for local
    // sockets.
    server.server()->config()->m_accountId = QStringLiteral("acme-7");
    const std::unique_ptr<ServerPeer> admin = ServerPeer::forAdmin(server);
    QVERIFY(admin->waitConnected(TaskServerFixture::Wait));
    const RawAnswer answer = admin->ask(QStringLiteral("PublishServer"), QStringLiteral("PublishBuildUrl"),
                                       {{"type", "calendar"}, {"token", "t"}});
    QCOMPARE(answer.code, 0);
    const QUrl url(answer.data.value("url").toString());
    // authority() includes the port, as in "links.example.org:8444", where host() would drop it.
    QCOMPARE(url.authority(), host);
    QVERIFY(url.path().startsWith(QStringLiteral("/orvo/published/calendar/")));
}

QTEST_MAIN(TestPublishFunctions)
#include "tst_publishfunctions.moc"
