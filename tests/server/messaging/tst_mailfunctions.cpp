// The message functions of the module "MailServer" over the wire: a real server on 127.0.0.1,
// users A, B, C, D (D reads project P only) and the administrator sending plain requests.
// Mentions and explicit receivers, who reads and changes which message, who the pushes reach,
// refusals that leave nothing, a sender that fails after sendMail, texts byte for byte, and the
// rows as the sqlite3 shell reads them.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "functions/serverfunction.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/failnextfunction.h"
#include "support/pushlistener.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testmodule.h"

#include <QJsonObject>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// In milliseconds, as the QTRY and qWaitFor calls use it. It is an upper limit: a wait ends as
// soon as its condition holds, so a long value costs time only when something fails.
constexpr int Wait = 10000;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;

const QString Module = QStringLiteral("MailServer");
const QString Password = QStringLiteral("pw");
// Well formed, so a refusal is due to the entity not existing and not to the format. prepareData()
// files it under the label "unknown" for use in requests.
const QString Unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

QString pushId(const QString& function, const QString& event)
{
    return PushEvent::makeId(Module, function, event);
}

// These ids are built during static initialisation from Module. Objects of one source file are
// initialised from top to bottom, so Module must stay above them.
const QString Created = pushId(QStringLiteral("MailCreate"), QStringLiteral("MailCreated"));
const QString Deleted = pushId(QStringLiteral("MailDelete"), QStringLiteral("MailDeleted"));
const QString Modified = pushId(QStringLiteral("MailSetProperties"), QStringLiteral("MailModified"));
const QString Favorite = pushId(QStringLiteral("MailSetFavorite"), QStringLiteral("FavoriteStateChanged"));

// "SendThenFail" of the test module "MailTestFaults": sends "text" to "receiverGuids" through
// sendMail inside its own transaction, then fails a later step of its own, answering ExecError
// with the guid sendMail made as "mailGuid".
class SendThenFail : public ServerFunction
{
public:
    QString signature() const override { return QStringLiteral("SendThenFail"); }
    // Stands for a module that calls sendMail() as one step of a larger change. The message must
    // share the fate of the caller's transaction: if that is not committed, neither the rows nor
    // the pushes may remain.
    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        // An event that is not a request is left without an answer.
        if (!request)
            return;
        // Created outside the inner block, as it has to outlive the transaction. No success code
        // is set on it, and failingSenderLeavesNothing() expects the code 5.
        auto* result = new DispatchResult(event);
        {
            PushBatch pushes(this);
            SqlTransaction transaction(event->session()->database());
            const QJsonObject sent = MailServer::SharedFunctionality(event->session())
                                         .sendMail(request->param(QStringLiteral("receiverGuids")).value.toStringList(),
                                                   request->param(QStringLiteral("text")).value.toString(), {}, {}, {});
            // The guid is handed out although the message will not survive. The test needs it to
            // look for exactly this row.
            result->createData(QStringLiteral("mailGuid")).setValue(sent.value(QStringLiteral("mailGuid")).toString());
            // The caller's own next step fails: the transaction and the batch go unsent.
        }
        Q_EMIT sigDone(event, result);
    }
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Tests name users, tasks and messages by short labels, and m_guids translates them to the guids
// made at set-up. One server and one database serve all tests, so most checks work on a message
// made for the purpose or compare counts before and after.
class TestMailFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void mentionsReachRecipientsAndSender();
    void explicitReceiversSwitchMentionsOff();
    void createRefusals_data();
    void createRefusals();
    void mentionedNonReaderIsLeftOut();
    void rights_data();
    void rights();
    void notAMessage_data();
    void notAMessage();
    void getPropertiesAnswersLiveMessagesOnce();
    void changesReachTheConcernedOnly();
    void favouriteIsIdempotent();
    void failingSenderLeavesNothing();
    void failedCreateLeavesNothing_data();
    void failedCreateLeavesNothing();
    void textComesBackByteForByte();
    void shellReadsTheRows();

private:
    bool prepareData(const QString& path);
    QString guid(const QString& label) const;
    QStringList guids(const QStringList& labels) const;
    QString labelOf(const QString& guid) const;
    QStringList labels(const QStringList& guids) const;
    // Labels inside a request's values become guids (lists included).
    QVariant resolved(const QVariant& value) const;
    QVariantMap resolved(const QVariantMap& params) const;
    // at() throws for a label without a peer. "e" has a guid but no session, so it can appear
    // inside requests but cannot send one.
    ServerPeer& peer(const QString& label) { return *m_peers.at(label); }
    RawAnswer ask(const QString& requester, const QString& function, const QVariantMap& params);
    // A message from sender to receivers (labels), about the labelled object when given.
    QString sendMail(const QString& sender, const QStringList& receivers, const QString& text,
                     const QString& about = QString());
    int count(const QString& sql, const QVariantList& values = {});
    QStringList column(const QString& sql, const QVariantList& values = {});
    // The users (labels) holding a read row of the message, and those it links as recipients.
    QStringList readRows(const QString& mail);
    QStringList notified(const QString& mail);

    // A mark is the current length of the user's log, that is, the index the next push will get.
    // Passing it as "from" limits a search to what arrives later.
    int mark(const QString& label) const { return m_pushes.at(label).size(); }
    // The mark after a marker message to the user has arrived, and with it every push that
    // was on its way to the user's session before.
    int settle(const QString& label);
    // The pushes of that id the user's session received from index from on, as their data.
    QList<QVariantMap> pushesSince(const QString& label, int from, const QString& id) const
    {
        return m_pushes.at(label).dataSince(from, id);
    }
    // Whether a push of that id naming guid reached the user's session after from.
    bool waitForPush(const QString& label, int from, const QString& id, const QString& guid)
    {
        return m_pushes.at(label).waitForGuid(from, id, guid, Wait);
    }
    // Proves that nothing reached the user after from (a settled mark): a marker message to that
    // user must be the first thing that arrives, since a session's pushes come in order.
    bool receivedNothingSince(const QString& label, int from);
    // A marker message to the user from the administrator, whose own pushes no test reads; its
    // guid.
    QString sendMarker(const QString& label);

    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    // The pushes that reached each user's session, taken queued into this thread.
    std::map<QString, PushLog> m_pushes;
    // A second connection to the server's own database file, used for reading. It lets the tests
    // see what was really committed, independently of what the server answers.
    Database m_db;
    // From label to guid. labelOf() searches it backwards, so two labels should not share a guid.
    QHash<QString, QString> m_guids;
    int m_serial = 0;
};

// The order matters: the database is prepared and filled before the server starts, then the
// sessions connect and subscribe, and only then are the first messages sent.
void TestMailFunctions::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // Adds a module of the test's own beside the real ones. SendThenFail imitates a failing caller
    // of sendMail(), and FailNextFunction makes a chosen SQL statement fail.
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) {
        modules.append(new TestModule(QStringLiteral("MailTestFaults"), {new SendThenFail, new FailNextFunction}));
    });
    QVERIFY(m_server->prepare());
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    m_db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db.isOpen());

    m_peers["admin"] = ServerPeer::forAdmin(*m_server);
    for (const QString& user : QStringList{"a", "b", "c", "d"})
        m_peers[user] = ServerPeer::forUser(*m_server, user, Password);
    const QStringList ids{Created, Deleted, Modified, Favorite};
    for (auto& entry : m_peers) {
        QTRY_VERIFY_WITH_TIMEOUT(entry.second->connected(), Wait);
        auto* listener = entry.second->session.createClient<PushListener>(OrvoSession::Main);
        QVERIFY(listener);
        // Creates the log entry before any push can arrive. Later reads use m_pushes.at(), which
        // would throw for a user without an entry.
        m_pushes[entry.first].clear();
        // The label is copied into the callback, because the loop variable is gone by the time a
        // push arrives.
        listener->reportPushesTo(this, [this, label = entry.first](const PushListener::Push& push) {
            m_pushes[label].append(push);
        });
        for (const QString& id : ids)
            listener->listenToPushEvent(id);
        // Blocks until the session's four subscriptions are in force. Without this wait a push
        // raised right afterwards could miss the session, and a test would time out on it.
        QVERIFY(subscribeAll(entry.second->session, ids, Wait));
    }

    // A plain message from A to B, and one that A deleted.
    m_guids.insert(QStringLiteral("plain"), sendMail(QStringLiteral("a"), {"b"}, QStringLiteral("plain words")));
    m_guids.insert(QStringLiteral("gone mail"), sendMail(QStringLiteral("a"), {"b"}, QStringLiteral("old words")));
    QVERIFY(!guid(QStringLiteral("plain")).isEmpty() && !guid(QStringLiteral("gone mail")).isEmpty());
    QCOMPARE(ask(QStringLiteral("a"), QStringLiteral("MailDelete"), {{"guid", "gone mail"}}).code, 0);
}

// Tears down in the opposite direction of the set-up: the sessions go before the server they are
// connected to, and the test's own database connection is closed before the server is destroyed.
void TestMailFunctions::cleanupTestCase()
{
    m_pushes.clear();
    m_peers.clear();
    m_db.close();
    m_server.reset();
}

// Writes straight to the database before the server runs. It makes projects P and Q with the tasks
// TP and TQ below them, the deleted task TX, and the users. False means some part could not be
// made.
bool TestMailFunctions::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    Utility::SqlUtil util(&db);
    const QList<QPair<QString, qint32>> entities{
        {"P", ProjectType}, {"Q", ProjectType}, {"TP", TaskType}, {"TQ", TaskType}, {"TX", TaskType}};
    for (const auto& entity : entities) {
        const QString made = util.createEntity(nullptr, entity.second, nullptr, nullptr, TestServer::adminGuid());
        if (made.isEmpty())
            return false;
        m_guids.insert(entity.first, made);
    }
    // Links a child below its parent: entity_id is the parent, field_value_id the child, and the
    // option row named 'child' gives the kind of link. With P and TP bound, TP lies below P, which
    // is what lets D's right on P reach TP.
    const QString child = QStringLiteral(
        "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
        " SELECT a.entity_id, b.entity_id, o.id, 0 FROM entity_data a, entity_data b, field_relative_options o"
        " WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'child'");
    if (!SqlRows::run(&db, child, {guid("P"), guid("TP")}) || !SqlRows::run(&db, child, {guid("Q"), guid("TQ")})
        || !util.markAsDeleted(guid("TX")))
        return false;

    const QStringList loginOnly{QStringLiteral("login")};
    for (const QString& name : QStringList{"a", "b", "c", "e"})
        m_guids.insert(name, AccountUsers::createUser(&db, name, Password, loginOnly));
    // D may read P and what lies below it, nothing else of tasks and projects.
    m_guids.insert(QStringLiteral("d"), AccountUsers::createUser(&db, QStringLiteral("d"), Password, loginOnly,
                                                                 {{guid("P"), {QStringLiteral("read_context")}}}));
    m_guids.insert(QStringLiteral("admin"), TestServer::adminGuid());
    m_guids.insert(QStringLiteral("unknown"), Unknown);
    // One pass over all labels covers the users created above, whose guids were inserted
    // unchecked. qAsConst keeps the range loop from detaching the shared hash.
    for (const QString& made : qAsConst(m_guids)) {
        if (made.isEmpty())
            return false;
    }
    // "e" has left.
    return util.markAsDeleted(guid("e"));
}

// A label that is not known gives an empty string. That is also what a failed sendMail() leaves
// behind, which initTestCase() checks for.
QString TestMailFunctions::guid(const QString& label) const
{
    return m_guids.value(label);
}

// Keeps order and duplicates, so {"b", "b"} really sends the same guid twice.
QStringList TestMailFunctions::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

// The second argument is the fallback: a guid without a label is returned as it is. A failing
// comparison then prints the stray guid instead of an empty string.
QString TestMailFunctions::labelOf(const QString& guid) const
{
    return m_guids.key(guid, guid);
}

QStringList TestMailFunctions::labels(const QStringList& guids) const
{
    QStringList result;
    for (const QString& guid : guids)
        result << labelOf(guid);
    return result;
}

// Works recursively through lists and maps, so {"objects": [{"guid": "plain"}]} gets the real guid
// at the inner level. Strings that are not labels pass through, and map keys are not touched. Any
// string value equal to a label is replaced, whatever its parameter, so texts in requests should
// not be a bare "a" or "plain".
QVariant TestMailFunctions::resolved(const QVariant& value) const
{
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << resolved(item);
        // A QStringList comes back as a QVariantList, because each item is resolved as a QVariant
        // of its own.
        return list;
    }
    if (value.userType() == QMetaType::QVariantMap)
        return resolved(value.toMap());
    if (value.userType() == QMetaType::QString && m_guids.contains(value.toString()))
        return guid(value.toString());
    return value;
}

QVariantMap TestMailFunctions::resolved(const QVariantMap& params) const
{
    QVariantMap result;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        result.insert(it.key(), resolved(it.value()));
    return result;
}

// Sends to the mail module only and resolves labels on the way. Requests to the fault module go
// through peer() directly and have to resolve their guids themselves.
RawAnswer TestMailFunctions::ask(const QString& requester, const QString& function, const QVariantMap& params)
{
    return peer(requester).ask(Module, function, resolved(params));
}

// Translates the labels itself and bypasses ask(), so the text goes out exactly as given, even if
// it equals a label. A refused request gives an empty guid, which callers check before using it.
QString TestMailFunctions::sendMail(const QString& sender, const QStringList& receivers, const QString& text,
                                    const QString& about)
{
    // "receiverGuids" is sent even when the list is empty. An empty list leaves the mentions in
    // the text in charge, as mentionsReachRecipientsAndSender() relies on.
    QVariantMap params{{"text", text}, {"receiverGuids", guids(receivers)}};
    if (!about.isEmpty())
        params.insert(QStringLiteral("relatedObjGuid"), guid(about));
    const RawAnswer answer = peer(sender).ask(Module, QStringLiteral("MailCreate"), params);
    return answer.code == 0 ? answer.data.value(QStringLiteral("guid")).toString() : QString();
}

// Reads the first column of the first row as a number, so it serves for COUNT(*) and equally for a
// single value such as "deleted". Without rows value(0) is an empty string and the result is 0.
int TestMailFunctions::count(const QString& sql, const QVariantList& values)
{
    return column(sql, values).value(0).toInt();
}

// The values are bound in order to the question marks of the statement. Only the first column of
// each row is read.
QStringList TestMailFunctions::column(const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(&m_db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    QStringList result;
    if (!query.exec())
        return {QStringLiteral("<failed>")};
    while (query.next())
        result << query.value(0).toString();
    return result;
}

// Takes only rows with the value 0, that is, users who have not read the message yet. A recipient
// who has set mailRead drops out of this list, so it equals the recipients only for a fresh
// message. Sorting the labels makes the order of the rows irrelevant.
QStringList TestMailFunctions::readRows(const QString& mail)
{
    return sorted(labels(column(QStringLiteral("SELECT u.guid FROM field_mail_read r"
                                               " JOIN entity_data m ON m.entity_id = r.mail_id"
                                               " JOIN entity_data u ON u.entity_id = r.user_id"
                                               " WHERE m.guid = ? AND r.field_value = 0"),
                                {mail})));
}

// The link runs from the message (entity_id) to the user (field_value_id). The same table holds
// other kinds of links, so the option name 'notification' has to be part of the condition.
QStringList TestMailFunctions::notified(const QString& mail)
{
    return sorted(labels(column(QStringLiteral("SELECT u.guid FROM field_relative_data l"
                                               " JOIN field_relative_options o ON o.id = l.field_option_id"
                                               " JOIN entity_data m ON m.entity_id = l.entity_id"
                                               " JOIN entity_data u ON u.entity_id = l.field_value_id"
                                               " WHERE o.field_value = 'notification' AND m.guid = ?"),
                                {mail})));
}

// The running number gives each marker its own text, "marker 1", "marker 2" and so on. The tests
// recognise a marker by the returned guid. It names an explicit receiver, so its creation push
// reaches that user and the administrator.
QString TestMailFunctions::sendMarker(const QString& label)
{
    return sendMail(QStringLiteral("admin"), {label}, QStringLiteral("marker %1").arg(++m_serial));
}

// Example: with 4 entries in the log and one push still under way, that push gets index 4 and the
// marker index 5, so the returned mark is 6. Taking the bare length without the marker would have
// given 4 and counted the late push to the next step.
int TestMailFunctions::settle(const QString& label)
{
    const int from = mark(label);
    const QString marker = sendMarker(label);
    if (marker.isEmpty() || !waitForPush(label, from, Created, marker))
        qWarning() << "marker did not arrive at" << label;
    return mark(label);
}

// A marker sent now ends up exactly at index from if nothing came in between. The marker itself
// stays in the log, so a second call with the same from would find the first marker there and
// fail; take a new mark first.
bool TestMailFunctions::receivedNothingSince(const QString& label, int from)
{
    const QString marker = sendMarker(label);
    if (marker.isEmpty() || !waitForPush(label, from, Created, marker))
        return false;
    // The index is valid here: the wait above has found the marker at or behind from.
    const PushListener::Push& first = m_pushes.at(label).at(from);
    if (first.data.value(QStringLiteral("guid")).toString() == marker)
        return true;
    qWarning() << "unexpected push" << first.id << first.data;
    return false;
}

// With an empty receiver list the mentions decide. The sender is told as well but gets neither a
// read row nor a notification link, and D, who is not mentioned, must hear nothing.
void TestMailFunctions::mentionsReachRecipientsAndSender()
{
    const int at = settle(QStringLiteral("d"));
    QMap<QString, int> from;
    for (const QString& user : QStringList{"a", "b", "c"})
        from.insert(user, settle(user));
    const QString mail = sendMail(QStringLiteral("a"), {}, QStringLiteral("@b hello @c"));
    QVERIFY(!mail.isEmpty());
    QCOMPARE(readRows(mail), QStringList({"b", "c"}));
    QCOMPARE(notified(mail), QStringList({"b", "c"}));

    // The push data is compared as a whole. The message answers nothing and concerns no object, so
    // the keys for those must be absent, not empty.
    const QVariantMap expected{{"guid", mail}, {"sender", guid("a")}, {"recipients", guids({"b", "c"})}};
    for (const QString& user : QStringList{"a", "b", "c"}) {
        QVERIFY2(waitForPush(user, from.value(user), Created, mail), qPrintable(user));
        // waitForPush() is satisfied by the first match, so comparing the whole list is what
        // catches a push delivered twice.
        QCOMPARE(pushesSince(user, from.value(user), Created), QList<QVariantMap>{expected});
    }
    QVERIFY(receivedNothingSince(QStringLiteral("d"), at));
}

// Naming any receiver turns the mentions into plain text: "@c" gives C no row, no link and no
// push. The duplicate "b" has to collapse into a single read row and a single link.
void TestMailFunctions::explicitReceiversSwitchMentionsOff()
{
    const int at = settle(QStringLiteral("c"));
    const QString mail = sendMail(QStringLiteral("a"), {"b", "b"}, QStringLiteral("@c hello"));
    QVERIFY(!mail.isEmpty());
    QCOMPARE(readRows(mail), QStringList({"b"}));
    QCOMPARE(notified(mail), QStringList({"b"}));
    QVERIFY(receivedNothingSince(QStringLiteral("c"), at));
}

// Two codes appear: 3 for a parameter that is absent or names something unsuitable, 6 for an
// entity that exists but that someone involved may not read.
void TestMailFunctions::createRefusals_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Supplies a text where a row has none, so that each refusal can come only from the parameter
    // the row is about.
    const auto row = [](const char* tag, const char* requester, QVariantMap params, int code,
                        const QString& message = QString()) {
        if (!params.contains(QStringLiteral("text")))
            params.insert(QStringLiteral("text"), QStringLiteral("refused words"));
        QTest::newRow(tag) << QString::fromLatin1(requester) << params << code << message;
    };
    // Built without the helper, which would add the very text this row leaves out.
    QTest::newRow("missing text") << "a" << QVariantMap{{"receiverGuids", QStringList{"b"}}} << 3
                                  << "Missing text";
    // B alone would be accepted. Pairing B with the deleted user shows that one bad receiver
    // refuses the whole message and does not merely drop out.
    row("receiver is a deleted user", "a", {{"receiverGuids", QStringList{"b", "e"}}}, 3);
    row("receiver is a task", "a", {{"receiverGuids", QStringList{"TP"}}}, 3);
    row("receiver unknown", "a", {{"receiverGuids", QStringList{"unknown"}}}, 3);
    row("empty receiver", "a", {{"receiverGuids", QStringList{"b", ""}}}, 3);
    row("source unknown", "a", {{"srcMailGuid", "unknown"}}, 3);
    row("source is a task", "a", {{"srcMailGuid", "TP"}}, 3);
    row("source deleted", "a", {{"srcMailGuid", "gone mail"}}, 3);
    row("related unknown", "a", {{"relatedObjGuid", "unknown"}}, 3);
    row("related is a user", "a", {{"relatedObjGuid", "b"}}, 3);
    row("related is a message", "a", {{"relatedObjGuid", "plain"}}, 3);
    row("related deleted", "a", {{"relatedObjGuid", "TX"}}, 3);
    row("source the requester may not read", "c", {{"srcMailGuid", "plain"}}, 6);
    row("related the requester may not read", "d", {{"relatedObjGuid", "TQ"}}, 6);
    // The counterpart to mentionedNonReaderIsLeftOut(): a receiver named explicitly who may not
    // read the object refuses the whole request, while a merely mentioned one is skipped.
    row("receiver who may not read the object", "a",
        {{"relatedObjGuid", "TQ"}, {"receiverGuids", QStringList{"b", "d"}}}, 6);
}

void TestMailFunctions::createRefusals()
{
    QFETCH(QString, requester);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QString mails = QStringLiteral("SELECT COUNT(*) FROM entity_data e JOIN types_entity t"
                                         " ON t.id = e.entity_type WHERE t.entity_type = 'mail'");
    // The marker sent by settle() is a message itself, so the count has to come after it. For the
    // same reason the second count below must come before receivedNothingSince(), which sends
    // another one.
    const int at = settle(requester);
    const int before = count(mails);
    const RawAnswer answer = ask(requester, QStringLiteral("MailCreate"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(count(mails), before);
    QVERIFY(receivedNothingSince(requester, at));
}

// Both messages have the same text and differ only in the task. About TQ only B gets a read row;
// about TP, which lies below P, D gets one as well.
void TestMailFunctions::mentionedNonReaderIsLeftOut()
{
    const int at = settle(QStringLiteral("d"));
    const QString mail = sendMail(QStringLiteral("a"), {}, QStringLiteral("@d and @b, see this"), QStringLiteral("TQ"));
    QVERIFY(!mail.isEmpty());
    QCOMPARE(readRows(mail), QStringList({"b"}));
    QCOMPARE(notified(mail), QStringList({"b"}));
    QVERIFY(receivedNothingSince(QStringLiteral("d"), at));

    // About a task D reads, the same mention reaches D.
    const QString readable = sendMail(QStringLiteral("a"), {}, QStringLiteral("@d and @b, see this"), QStringLiteral("TP"));
    QCOMPARE(readRows(readable), QStringList({"b", "d"}));
}

// Six functions times seven requesters give 42 rows. The lists of codes are matched to the
// requesters by position, so a new requester needs a further code in each of them. Example: "get"
// has 6 at index 5, so D cannot see a message about the task in Q.
void TestMailFunctions::rights_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("about");
    QTest::addColumn<int>("code");
    // Every message goes from A to B; "about" names the task it concerns. get answers 0 and
    // lists the message (code 0) or nothing (code 6 in this table).
    const QList<QPair<const char*, QPair<const char*, const char*>>> requesters{
        {"creator", {"a", ""}},        {"recipient", {"b", ""}},      {"other user", {"c", ""}},
        {"administrator", {"admin", ""}}, {"D, task in P", {"d", "TP"}}, {"D, task in Q", {"d", "TQ"}},
        {"administrator, task in Q", {"admin", "TQ"}},
    };
    // Per function, the code for each requester above, in that order.
    const QList<QPair<const char*, QList<int>>> functions{
        {"get", {0, 0, 6, 6, 0, 6, 0}},        {"favourite", {0, 0, 6, 6, 0, 6, 0}},
        {"reply", {0, 0, 6, 6, 0, 6, 0}},      {"mailRead", {6, 0, 6, 6, 6, 6, 6}},
        {"annotation", {0, 6, 6, 6, 6, 6, 6}}, {"delete", {0, 6, 6, 6, 6, 6, 6}},
    };
    for (const auto& function : functions) {
        for (int i = 0; i < requesters.size(); ++i) {
            const auto& requester = requesters.at(i);
            QTest::addRow("%s by %s", function.first, requester.first)
                << QString::fromLatin1(function.first) << QString::fromLatin1(requester.second.first)
                << QString::fromLatin1(requester.second.second) << function.second.at(i);
        }
    }
}

// Every row sends a new message, so the change made by one row cannot influence another. Apart
// from "get", each function is judged by its answer code and by what the database holds
// afterwards.
void TestMailFunctions::rights()
{
    QFETCH(QString, function);
    QFETCH(QString, requester);
    QFETCH(QString, about);
    QFETCH(int, code);

    const QString mail = sendMail(QStringLiteral("a"), {"b"}, QStringLiteral("rights words"), about);
    QVERIFY(!mail.isEmpty());
    const QString user = guid(requester);
    const QString linkSql = QStringLiteral(
        "SELECT COUNT(*) FROM field_relative_data l JOIN field_relative_options o ON o.id = l.field_option_id"
        " JOIN entity_data s ON s.entity_id = l.entity_id JOIN entity_data t ON t.entity_id = l.field_value_id"
        " WHERE s.guid = ? AND t.guid = ? AND o.field_value = ?");

    if (function == QLatin1String("get")) {
        const RawAnswer answer = ask(requester, QStringLiteral("MailGetProperties"),
                                     {{"guids", QStringList{mail}}, {"properties", QStringList{"annotation", "creator"}}});
        QCOMPARE(answer.code, 0);
        const QVariantList objects = answer.data.value(QStringLiteral("objects")).toList();
        // A message the requester may not read does not fail the request. It is left out of the
        // list, and the code is 0 either way.
        if (code != 0) {
            QCOMPARE(objects, QVariantList());
            return;
        }
        const QVariantMap expected{{"guid", mail}, {"annotation", "rights words"}, {"creator", guid("a")}};
        QCOMPARE(objects, QVariantList{expected});
        return;
    }

    RawAnswer answer;
    bool changed = false;
    if (function == QLatin1String("favourite")) {
        answer = ask(requester, QStringLiteral("MailSetFavorite"), {{"guid", mail}, {"favoriteState", true}});
        // The favourite link runs from the user to the message, the opposite direction of the
        // notification links.
        changed = count(linkSql, {user, mail, QStringLiteral("favorite")}) == 1;
    } else if (function == QLatin1String("reply")) {
        answer = ask(requester, QStringLiteral("MailCreate"), {{"text", "re"}, {"srcMailGuid", mail}});
        // A reply is linked below its source with the same 'child' kind that joins a task to its
        // project. The new message has no linked source to look for when it was refused, so the
        // count is taken from the source's side.
        changed = count(QStringLiteral("SELECT COUNT(*) FROM field_relative_data l"
                                       " JOIN entity_data m ON m.entity_id = l.entity_id"
                                       " JOIN field_relative_options o ON o.id = l.field_option_id"
                                       " WHERE m.guid = ? AND o.field_value = 'child'"),
                        {mail})
                  == 1;
    } else if (function == QLatin1String("mailRead")) {
        answer = ask(requester, QStringLiteral("MailSetProperties"),
                     {{"objects", QVariantList{QVariantMap{{"guid", mail}, {"mailRead", true}}}}});
        // The message has one recipient and so one read row, B's. A count of 1 means that this row
        // has changed to read.
        changed = count(QStringLiteral("SELECT COUNT(*) FROM field_mail_read r JOIN entity_data m"
                                       " ON m.entity_id = r.mail_id WHERE m.guid = ? AND r.field_value = 1"),
                        {mail})
                  == 1;
    } else if (function == QLatin1String("annotation")) {
        answer = ask(requester, QStringLiteral("MailSetProperties"),
                     {{"objects", QVariantList{QVariantMap{{"guid", mail}, {"annotation", "changed"}}}}});
        changed = column(QStringLiteral("SELECT x.field_value FROM field_explanation_data x JOIN entity_data m"
                                        " ON m.entity_id = x.entity_id WHERE m.guid = ?"),
                         {mail})
                  == QStringList{"changed"};
    } else if (function == QLatin1String("delete")) {
        answer = ask(requester, QStringLiteral("MailDelete"), {{"guid", mail}});
        changed = count(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = ?"), {mail}) == 1;
    }
    QCOMPARE(answer.code, code);
    // Holds in both directions: an allowed request must have made its change, and a refused one
    // must have left the database as it was.
    QCOMPARE(changed, code == 0);
}

// Requests by A, who has every right to "plain", so a refusal is about the target or the
// parameters. "Missing ..." texts come only with an absent parameter; the other refusals carry no
// message.
void TestMailFunctions::notAMessage_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A asks; A created "plain".
    QTest::newRow("delete a task") << "MailDelete" << QVariantMap{{"guid", "TP"}} << 3 << "";
    QTest::newRow("delete unknown") << "MailDelete" << QVariantMap{{"guid", "unknown"}} << 3 << "";
    QTest::newRow("delete deleted") << "MailDelete" << QVariantMap{{"guid", "gone mail"}} << 3 << "";
    QTest::newRow("delete without guid") << "MailDelete" << QVariantMap() << 3 << "Missing guid";
    QTest::newRow("favourite a task") << "MailSetFavorite" << QVariantMap{{"guid", "TP"}, {"favoriteState", true}}
                                      << 3 << "";
    QTest::newRow("favourite deleted") << "MailSetFavorite"
                                       << QVariantMap{{"guid", "gone mail"}, {"favoriteState", true}} << 3 << "";
    QTest::newRow("favourite without guid") << "MailSetFavorite" << QVariantMap{{"favoriteState", true}} << 3
                                            << "Missing guid";
    QTest::newRow("favourite without state") << "MailSetFavorite" << QVariantMap{{"guid", "plain"}} << 3
                                             << "Missing state";
    // Changing properties answers 6 where delete and favourite answer 3 for the same task. The
    // same 6 meets a property that cannot be set, even when the creator asks.
    QTest::newRow("set a task's text") << "MailSetProperties"
                                       << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "TP"}, {"annotation", "x"}}}}}
                                       << 6 << "";
    QTest::newRow("set another property") << "MailSetProperties"
                                          << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "plain"}, {"creator", "b"}}}}}
                                          << 6 << "";
    QTest::newRow("get without properties") << "MailGetProperties" << QVariantMap{{"guids", QStringList{"plain"}}}
                                            << 3 << "";
}

void TestMailFunctions::notAMessage()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    const int at = settle(QStringLiteral("a"));
    const RawAnswer answer = ask(QStringLiteral("a"), function, params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    // Checked after each row, whichever target it used: the task must not be marked deleted, and
    // the message must keep its first text.
    QCOMPARE(count(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = ?"), {guid("TP")}), 0);
    QCOMPARE(column(QStringLiteral("SELECT x.field_value FROM field_explanation_data x JOIN entity_data m"
                                   " ON m.entity_id = x.entity_id WHERE m.guid = ?"),
                    {guid("plain")}),
             QStringList{"plain words"});
    QVERIFY(receivedNothingSince(QStringLiteral("a"), at));
}

// Six labels are asked for and one object comes back. The task, the deleted message, the unknown
// guid and the user are left out without an error, and "plain", given twice, is answered once.
void TestMailFunctions::getPropertiesAnswersLiveMessagesOnce()
{
    const RawAnswer answer =
        ask(QStringLiteral("b"), QStringLiteral("MailGetProperties"),
            {{"guids", QStringList{"TP", "gone mail", "plain", "unknown", "plain", "b"}},
             {"properties", QStringList{"annotation", "mailRead", "entityType"}}});
    QCOMPARE(answer.code, 0);
    const QVariantMap expected{{"guid", guid("plain")}, {"annotation", "plain words"}, {"mailRead", false},
                               {"entityType", "mail"}};
    QCOMPARE(answer.data.value(QStringLiteral("objects")).toList(), QVariantList{expected});
}

void TestMailFunctions::changesReachTheConcernedOnly()
{
    // C is mentioned but not a recipient: changes of the message are none of C's business.
    const QString mail = sendMail(QStringLiteral("a"), {"b"}, QStringLiteral("@c see this"));
    QVERIFY(!mail.isEmpty());
    // The marks are taken after the message was sent, so its creation pushes lie before them and
    // only the two changes are left to observe.
    QMap<QString, int> from;
    for (const QString& user : QStringList{"a", "b", "c"})
        from.insert(user, settle(user));

    QCOMPARE(ask(QStringLiteral("b"), QStringLiteral("MailSetProperties"),
                 {{"objects", QVariantList{QVariantMap{{"guid", mail}, {"mailRead", true}}}}})
                 .code,
             0);
    // The push names who made the change. B is the requester and is still told, just as A, the
    // creator, is.
    const QVariantMap modified{{"guid", mail}, {"requestUserGuid", guid("b")}};
    for (const QString& user : QStringList{"a", "b"}) {
        QVERIFY2(waitForPush(user, from.value(user), Modified, mail), qPrintable(user));
        QCOMPARE(pushesSince(user, from.value(user), Modified), QList<QVariantMap>{modified});
    }

    QCOMPARE(ask(QStringLiteral("a"), QStringLiteral("MailDelete"), {{"guid", mail}}).code, 0);
    for (const QString& user : QStringList{"a", "b"}) {
        QVERIFY2(waitForPush(user, from.value(user), Deleted, mail), qPrintable(user));
        QCOMPARE(pushesSince(user, from.value(user), Deleted), QList<QVariantMap>({{{"guid", mail}}}));
    }
    // Uses C's mark from before both changes, so one check at the end covers the modification and
    // the deletion.
    QVERIFY(receivedNothingSince(QStringLiteral("c"), from.value("c")));
}

void TestMailFunctions::favouriteIsIdempotent()
{
    const QString mail = sendMail(QStringLiteral("a"), {"b"}, QStringLiteral("keep this"));
    const int atA = settle(QStringLiteral("a"));
    const int atB = settle(QStringLiteral("b"));
    const QString favourites = QStringLiteral(
        "SELECT COUNT(*) FROM field_relative_data l JOIN field_relative_options o ON o.id = l.field_option_id"
        " JOIN entity_data t ON t.entity_id = l.field_value_id WHERE t.guid = ? AND o.field_value = 'favorite'");
    // Each state is set twice. The number of links must go 1, 1, 0, 0, so a repeat neither adds a
    // second link nor fails, and each answer reports the state that was asked for.
    for (bool state : {true, true, false, false}) {
        const RawAnswer answer =
            ask(QStringLiteral("b"), QStringLiteral("MailSetFavorite"), {{"guid", mail}, {"favoriteState", state}});
        QCOMPARE(answer.code, 0);
        QCOMPARE(answer.data.value(QStringLiteral("favoriteState")).toBool(), state);
        QCOMPARE(count(favourites, {mail}), state ? 1 : 0);
    }
    // Waits for the number of pushes, as a search by guid would end with the first of the four.
    // Four pushes for two real changes show that a repeated request is announced too.
    QVERIFY(QTest::qWaitFor([&] { return pushesSince(QStringLiteral("b"), atB, Favorite).size() == 4; }, Wait));
    QCOMPARE(pushesSince(QStringLiteral("b"), atB, Favorite).first(),
             QVariantMap({{"guid", mail}, {"favoriteState", true}}));
    // A favourite is private to the user who set it: even the creator of the message gets no push.
    QVERIFY(receivedNothingSince(QStringLiteral("a"), atA));
}

// The message is complete inside the caller's transaction when the caller fails. Nothing of it may
// remain and no push may go out, although sendMail() itself succeeded and returned a guid.
void TestMailFunctions::failingSenderLeavesNothing()
{
    const int atA = settle(QStringLiteral("a"));
    const int atB = settle(QStringLiteral("b"));
    // Counted after both settle() calls, whose markers add entities of their own. It is compared
    // again before the next markers are sent.
    const int entities = count(QStringLiteral("SELECT COUNT(*) FROM entity_data"));
    const RawAnswer answer = peer(QStringLiteral("a")).ask(QStringLiteral("MailTestFaults"),
                                                           QStringLiteral("SendThenFail"),
                                                           {{"receiverGuids", guids({"b"})}, {"text", "doomed"}});
    QCOMPARE(answer.code, 5);
    const QString mail = answer.data.value(QStringLiteral("mailGuid")).toString();
    QVERIFY(!mail.isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE guid = ?"), {mail}), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data")), entities);
    QVERIFY(receivedNothingSince(QStringLiteral("a"), atA));
    QVERIFY(receivedNothingSince(QStringLiteral("b"), atB));
}

// Each fragment picks the SQL statement that is to fail, from the first dependent row to the final
// commit. The earlier the failure, the more steps would have been left undone; the expected result
// is the same empty one.
void TestMailFunctions::failedCreateLeavesNothing_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("message");
    QTest::newRow("read row") << "INSERT OR REPLACE INTO field_mail_read" << "Mail creation failed";
    QTest::newRow("notification link") << "INSERT OR REPLACE INTO field_relative_data" << "Mail creation failed";
    QTest::newRow("commit") << "COMMIT" << "";
}

void TestMailFunctions::failedCreateLeavesNothing()
{
    QFETCH(QString, fragment);
    QFETCH(QString, message);
    const int atA = settle(QStringLiteral("a"));
    const int atB = settle(QStringLiteral("b"));
    const int entities = count(QStringLiteral("SELECT COUNT(*) FROM entity_data"));
    // Armed only after the settle() calls, because their markers run through MailCreate and could
    // use up the failure. The count of 1 lets the markers of the closing checks succeed again.
    QCOMPARE(peer(QStringLiteral("a"))
                 .ask(QStringLiteral("MailTestFaults"), QStringLiteral("FailNext"), {{"fragment", fragment}, {"count", 1}})
                 .code,
             0);
    const RawAnswer answer = ask(QStringLiteral("a"), QStringLiteral("MailCreate"),
                                 {{"text", "lost words"}, {"receiverGuids", QStringList{"b"}}});
    QCOMPARE(answer.code, 5);
    QCOMPARE(answer.message, message);
    // The total shows that the message's entity was undone. The search for the text below covers
    // the table where message texts are kept.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data")), entities);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_explanation_data WHERE field_value = 'lost words'")), 0);
    QVERIFY(receivedNothingSince(QStringLiteral("a"), atA));
    QVERIFY(receivedNothingSince(QStringLiteral("b"), atB));
}

// Compares the text on two paths: through the server's answer and as the bytes in the file. An
// escape on writing that is undone on reading would pass the first check and fail the second.
void TestMailFunctions::textComesBackByteForByte()
{
    const QString text = QStringLiteral("<b>%1</b> @x ü");
    const QString mail = sendMail(QStringLiteral("a"), {"b"}, text);
    QVERIFY(!mail.isEmpty());
    const RawAnswer answer = ask(QStringLiteral("b"), QStringLiteral("MailGetProperties"),
                                 {{"guids", QStringList{mail}}, {"properties", QStringList{"annotation"}}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value(QStringLiteral("objects")).toList().value(0).toMap().value("annotation").toString(),
             text);
    bool ok = false;
    // Asks for hexadecimal digits so that neither the shell's output nor its encoding can change
    // the text. SQLite's hex() writes capitals, hence the toUpper() on the expected side; the "ü"
    // must appear as C3BC.
    const QStringList stored = SqlRows::shell(
        m_server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT hex(x.field_value) FROM field_explanation_data x JOIN entity_data m"
                       " ON m.entity_id = x.entity_id WHERE m.guid = '%1';")
            .arg(mail),
        &ok);
    QVERIFY(ok);
    QCOMPARE(stored, QStringList{QString::fromLatin1(text.toUtf8().toHex().toUpper())});
}

// Deleting marks the message and keeps its rows. The read states and notification links must still
// be there afterwards, with B's row at 1 and C's still at 0.
void TestMailFunctions::shellReadsTheRows()
{
    const QString mail = sendMail(QStringLiteral("a"), {"b", "c"}, QStringLiteral("read me"));
    QVERIFY(!mail.isEmpty());
    QCOMPARE(ask(QStringLiteral("b"), QStringLiteral("MailSetProperties"),
                 {{"objects", QVariantList{QVariantMap{{"guid", mail}, {"mailRead", true}}}}})
                 .code,
             0);
    QCOMPARE(ask(QStringLiteral("a"), QStringLiteral("MailDelete"), {{"guid", mail}}).code, 0);

    const QString path = m_server->server()->config()->m_dbLocation;
    // Returns a marker row when the shell fails, so the comparison shows the cause instead of an
    // empty list.
    const auto shell = [&path](const QString& sql) {
        bool ok = false;
        const QStringList rows = SqlRows::shell(path, sql, &ok);
        return ok ? rows : QStringList{QStringLiteral("<shell failed>")};
    };
    // The rows are ordered by the user's entity id. B was created before C, so B's row is expected
    // first.
    QCOMPARE(shell(QStringLiteral("SELECT u.guid || '=' || r.field_value FROM field_mail_read r"
                                  " JOIN entity_data m ON m.entity_id = r.mail_id"
                                  " JOIN entity_data u ON u.entity_id = r.user_id WHERE m.guid = '%1'"
                                  " ORDER BY u.entity_id;")
                       .arg(mail)),
             QStringList({guid("b") + "=1", guid("c") + "=0"}));
    // Selects the links of any kind that start at the message, so an unexpected further link to an
    // entity would show up as an extra row.
    QCOMPARE(shell(QStringLiteral("SELECT o.field_value || ' ' || u.guid FROM field_relative_data l"
                                  " JOIN field_relative_options o ON o.id = l.field_option_id"
                                  " JOIN entity_data m ON m.entity_id = l.entity_id"
                                  " JOIN entity_data u ON u.entity_id = l.field_value_id WHERE m.guid = '%1'"
                                  " ORDER BY u.entity_id;")
                       .arg(mail)),
             QStringList({"notification " + guid("b"), "notification " + guid("c")}));
    QCOMPARE(shell(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1';").arg(mail)),
             QStringList{"1"});
}

QTEST_GUILESS_MAIN(TestMailFunctions)
#include "tst_mailfunctions.moc"
