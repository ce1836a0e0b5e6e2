// The module "MailServer" on an account of 100 users and 30,000 messages, each figure beside
// one hand-written SQL statement that gives the same rows, in the same run.
//
// Requests go over TLS on loopback to the in-process test server, each sent by a MailClient of
// the requesting user on her own connection, one request in flight at a time; the hand-written
// statements run on a connection of their own to the server's database file, prepared once,
// every column of every row read. Before its timing each wire benchmark compares its answer
// with the statement's rows (the messages or partners, in the same order) and stops on a
// difference. Wall-clock time throughout.
//
// The messages are written beforehand as rows (bench/benchmailaccount.h, which the client's
// message list benchmark shares), the way the message store keeps them (entity, text, a read
// row and a "notification" link per recipient), in three series interleaved in time, one second
// apart; every other message of each series carries the word "budget":
// - a conversation of 10,000 messages between user00 and user01, in turns;
// - 10,000 messages from user03 to user02;
// - 10,000 messages between user04 and each of the 99 other users, about 100 per partner, in
//   turns.
//
// Measured:
// - "MailListConvoItems" of user00 with user01 at offsets 0, 5,000 and 9,950: the answer holds
//   the newest offset + 50 messages, so 50, 5,050 and 10,000 of them;
// - "MailList" inbound of user02, newest first, pages of 10 with "annotation" and "creator",
//   at offsets 0 and 9,990 of the 10,000, and filtered by "budget" (5,000 of them) at offsets
//   0 and 4,990, the filtered list's last page;
// - "MailListConvo" of user04: 99 partners with messages and the users without;
// - "MailCreate" of user05 to three recipients, beside the same rows written by one
//   transaction of four prepared inserts (entity, text, three read rows, three links). Both
//   write the text through the account's full-text trigger, which looks for an old full-text
//   row by a column without index and so reads all 30,000 of them each time.
// - Last, once the conversation has grown to 100,000 messages (90,000 more, in turns):
//   "MailListConvoItems" again at offsets 0 and 9,950.
// The summary prints the time of one request or the messages per second, and the ratios.
//
// Own main: the client's answers need an event loop. Needs openssl for the test certificate.

#include "benchmailaccount.h"
#include "benchplainquery.h"
#include "benchservermain.h"
#include "benchwaiter.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "messaging/mailclient.h"
#include "protocol/authdata.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/accountusers.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlRecord>
#include <QUuid>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace AppServer;

namespace {

using Account = BenchMailAccount;
const QString Password = Account::password();
const QString FilterWord = Account::filterWord();
constexpr int SeriesLength = Account::SeriesLength;
constexpr int SeriesCount = Account::SeriesCount;
// Messages of the conversation once it has grown for the last benchmarks.
constexpr int LargeConversation = 100000;
// Messages listed by "MailListConvoItems" beyond its offset.
constexpr int ConvoPage = 50;
constexpr int InboxPage = 10;

// The users' parts, by index into g_users.
constexpr int ConvoMe = Account::ConvoMe;
constexpr int ConvoPartner = Account::ConvoPartner;
constexpr int InboxOwner = Account::InboxOwner;
constexpr int ConvoOwner = Account::ConvoOwner;
constexpr int Writer = Account::Writer;
constexpr int FirstReceiver = Account::FirstReceiver;
constexpr int ReceiverCount = 3;

TestServer* g_server = nullptr;
Account g_account;
const QStringList& g_users = g_account.users;
// Database ids, looked up once the account is written.
const QList<qint32>& g_userIds = g_account.userIds;
const qint32& g_mailType = g_account.mailType;
const qint32& g_userType = g_account.userType;
const qint32& g_notifyOption = g_account.notifyOption;
const qint32& g_relatedOption = g_account.relatedOption;

QStringList receivers()
{
    return g_users.mid(FirstReceiver, ReceiverCount);
}

// ---- The hand-written statements ----------------------------------------------------------

// The newest :limit messages either sent to the other, oldest first, with what the answer
// carries of each: guid, text, time, sender and its type, read state and related objects.
const QString ConvoItemsSql = QStringLiteral(
    "SELECT m.guid, t.field_value, m.creationdate, s.guid, st.entity_type,"
    " IFNULL((SELECT field_value FROM field_mail_read WHERE mail_id = m.entity_id AND user_id = :partner), 0) = 1"
    " OR IFNULL((SELECT field_value FROM field_mail_read WHERE mail_id = m.entity_id AND user_id = :me), 0) = 1,"
    " (SELECT group_concat(o.guid || ' ' || ot.entity_type) FROM field_relative_data AS r"
    "  JOIN entity_data AS o ON o.entity_id = r.entity_id JOIN types_entity AS ot ON ot.id = o.entity_type"
    "  WHERE r.field_value_id = m.entity_id AND r.field_option_id = :related)"
    " FROM (SELECT entity_id FROM entity_data WHERE entity_type = :mailType AND deleted = 0 AND ("
    "  (creator = :partner AND entity_id IN (SELECT entity_id FROM field_relative_data"
    "   WHERE field_option_id = :notify AND field_value_id = :me))"
    "  OR (creator = :me AND entity_id IN (SELECT entity_id FROM field_relative_data"
    "   WHERE field_option_id = :notify AND field_value_id = :partner)))"
    "  ORDER BY entity_id DESC LIMIT :limit) AS page"
    " JOIN entity_data AS m ON m.entity_id = page.entity_id"
    " JOIN field_explanation_data AS t ON t.entity_id = m.entity_id"
    " JOIN entity_data AS s ON s.entity_id = m.creator"
    " JOIN types_entity AS st ON st.id = s.entity_type"
    " ORDER BY m.entity_id");

// One page of the messages sent to :me, newest first, with text and creator; the page is
// chosen before the text and the creator are joined. %1: the filter.
const QString InboundSql = QStringLiteral(
    "SELECT e.guid, t.field_value, c.guid FROM (SELECT entity_id FROM entity_data"
    "  WHERE entity_type = :mailType AND deleted = 0"
    "  AND entity_id IN (SELECT entity_id FROM field_relative_data"
    "   WHERE field_option_id = :notify AND field_value_id = :me) %1"
    "  ORDER BY creationdate DESC, entity_id DESC LIMIT :limit OFFSET :offset) AS page"
    " JOIN entity_data AS e ON e.entity_id = page.entity_id"
    " LEFT JOIN field_explanation_data AS t ON t.entity_id = e.entity_id"
    " JOIN entity_data AS c ON c.entity_id = e.creator"
    " ORDER BY e.creationdate DESC, e.entity_id DESC");
const QString InboundFilter = QStringLiteral(
    "AND entity_id IN (SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH :match)");

// Per partner the last message either way with its details, then the other live users that
// are not archived, without a message.
const QString ConvoSql = QStringLiteral(
    "WITH mine(mail, partner) AS ("
    "  SELECT ed.entity_id, ed.creator FROM field_relative_data AS frd"
    "  JOIN entity_data AS ed ON ed.entity_id = frd.entity_id"
    "  WHERE frd.field_option_id = :notify AND frd.field_value_id = :me"
    "  AND ed.entity_type = :mailType AND ed.deleted = 0"
    " UNION ALL"
    "  SELECT ed.entity_id, frd.field_value_id FROM entity_data AS ed"
    "  CROSS JOIN field_relative_data AS frd ON frd.entity_id = ed.entity_id AND frd.field_option_id = :notify"
    "  WHERE ed.creator = :me AND ed.entity_type = :mailType AND ed.deleted = 0),"
    " last(partner, mail) AS (SELECT partner, MAX(mail) FROM mine GROUP BY partner)"
    " SELECT p.guid, m.guid, p.entity_id, pt.entity_type, m.entity_id, t.field_value, m.creationdate,"
    "  s.guid, st.entity_type, m.creator = :me OR IFNULL(r.field_value, 0) = 1"
    " FROM last JOIN entity_data AS p ON p.entity_id = last.partner"
    " JOIN types_entity AS pt ON pt.id = p.entity_type"
    " JOIN entity_data AS m ON m.entity_id = last.mail"
    " LEFT JOIN field_explanation_data AS t ON t.entity_id = m.entity_id"
    " JOIN entity_data AS s ON s.entity_id = m.creator"
    " JOIN types_entity AS st ON st.id = s.entity_type"
    " LEFT JOIN field_mail_read AS r ON r.mail_id = m.entity_id AND r.user_id = :me"
    " UNION ALL"
    " SELECT u.guid, '', u.entity_id, ut.entity_type, 0, '', '', '', 'any', 1 FROM entity_data AS u"
    " JOIN types_entity AS ut ON ut.id = u.entity_type"
    " LEFT JOIN field_archived_data AS a ON a.entity_id = u.entity_id"
    " WHERE u.entity_type = :userType AND u.deleted = 0 AND IFNULL(a.field_value, 0) = 0"
    " AND u.entity_id NOT IN (SELECT partner FROM last)");

const QString InsertEntitySql = QStringLiteral(
    "INSERT INTO entity_data (entity_type, guid, creator, creationdate) VALUES (:type, :guid, :creator, :created)");
const QString InsertTextSql =
    QStringLiteral("INSERT INTO field_explanation_data (entity_id, field_value) VALUES (:mail, :text)");
const QString InsertReadRowsSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_mail_read (mail_id, field_value, user_id)"
    " VALUES (:mail, 0, :r0), (:mail, 0, :r1), (:mail, 0, :r2)");
const QString InsertLinksSql = QStringLiteral(
    "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
    " VALUES (:mail, :r0, :notify, 0), (:mail, :r1, :notify, 0), (:mail, :r2, :notify, 0)");

// The rows of one message in the tables a sent message writes, as "entity/text/read rows/links".
const QString MessageRowsSql = QStringLiteral(
    "SELECT (SELECT COUNT(*) FROM entity_data WHERE entity_id = m.entity_id),"
    " (SELECT COUNT(*) FROM field_explanation_data WHERE entity_id = m.entity_id),"
    " (SELECT COUNT(*) FROM field_mail_read WHERE mail_id = m.entity_id),"
    " (SELECT COUNT(*) FROM field_relative_data WHERE entity_id = m.entity_id)"
    " FROM entity_data AS m WHERE m.guid = ?");

PlainStatement convoItemsStatement(int offset)
{
    return {ConvoItemsSql,
            {{QStringLiteral(":me"), g_userIds.at(ConvoMe)},
             {QStringLiteral(":partner"), g_userIds.at(ConvoPartner)},
             {QStringLiteral(":related"), g_relatedOption},
             {QStringLiteral(":mailType"), g_mailType},
             {QStringLiteral(":notify"), g_notifyOption},
             {QStringLiteral(":limit"), offset + ConvoPage}}};
}

PlainStatement inboundStatement(int offset, bool filtered)
{
    QVariantMap values{{QStringLiteral(":me"), g_userIds.at(InboxOwner)},
                       {QStringLiteral(":mailType"), g_mailType},
                       {QStringLiteral(":notify"), g_notifyOption},
                       {QStringLiteral(":limit"), InboxPage},
                       {QStringLiteral(":offset"), offset}};
    if (filtered)
        values.insert(QStringLiteral(":match"), QStringLiteral("\"%1*\"").arg(FilterWord));
    return {InboundSql.arg(filtered ? InboundFilter : QString()), values};
}

PlainStatement convoStatement()
{
    return {ConvoSql,
            {{QStringLiteral(":me"), g_userIds.at(ConvoOwner)},
             {QStringLiteral(":mailType"), g_mailType},
             {QStringLiteral(":userType"), g_userType},
             {QStringLiteral(":notify"), g_notifyOption}},
            2,
            true};
}

// The statement's keys on a connection of its own, or an empty list (with ok false) when it failed.
QStringList plainKeys(const PlainStatement& statement, bool* ok)
{
    Database db;
    db.init(g_server->server()->config()->m_dbLocation);
    return readPlainKeys(&db, statement, ok);
}

// The statement timed on a connection of its own, closed again before the wire benchmarks.
void runPlain(benchmark::State& state, const PlainStatement& statement)
{
    Database db;
    db.init(g_server->server()->config()->m_dbLocation);
    timePlainStatement(state, &db, statement);
    state.SetItemsProcessed(state.iterations());
}

// ---- The wire -----------------------------------------------------------------------------

// One user's client session on the test server with a MailClient whose answers are counted
// in this thread.
class MailPeer
{
public:
    ~MailPeer()
    {
        if (m_client)
            m_client->setDone();
    }

    bool setUp(int user)
    {
        if (!connectBenchSession(m_session, *g_server, AuthData(Account::userName(user), CryptoUtil::makePassHash(Password)),
                                 m_waiter))
            return false;
        m_client = m_session.createClient<MailClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        connectAnswers();
        return true;
    }

    // Sends one request and waits for its answer; false when it failed or none came in time.
    bool exchange(const std::function<void(MailClient*)>& send)
    {
        const int target = m_answers + 1;
        m_failed = false;
        send(m_client);
        return m_waiter.waitFor(&m_answers, target) && !m_failed;
    }

    QJsonArray objects;
    QString createdGuid;

private:
    void connectAnswers()
    {
        const auto listed = [this](const QJsonArray& answer) {
            objects = answer;
            answered(false);
        };
        QObject::connect(m_client, &MailClient::sigMailList, &m_context,
                         [listed](const QJsonArray& answer, int) { listed(answer); });
        QObject::connect(m_client, &MailClient::sigListConvo, &m_context, listed);
        QObject::connect(m_client, &MailClient::sigListConvoItems, &m_context, listed);
        QObject::connect(m_client, &MailClient::sigMailCreated, &m_context, [this](bool created, const QString& guid) {
            createdGuid = guid;
            answered(!created);
        });
        QObject::connect(m_client, &ClientModule::sigAnyRequestError, &m_context, [this] { answered(true); });
    }

    void answered(bool failed)
    {
        m_failed = m_failed || failed;
        ++m_answers;
        m_waiter.notify();
    }

    QObject m_context;
    BenchWaiter m_waiter{60000};
    OrvoSession m_session;
    MailClient* m_client = nullptr;
    int m_answers = 0;
    bool m_failed = false;
};

std::map<int, std::unique_ptr<MailPeer>> g_peers;

// The user's peer, connected on first use; null when it could not connect.
MailPeer* peerOf(int user)
{
    auto found = g_peers.find(user);
    if (found == g_peers.end()) {
        auto peer = std::make_unique<MailPeer>();
        if (!peer->setUp(user))
            return nullptr;
        found = g_peers.emplace(user, std::move(peer)).first;
    }
    return found->second.get();
}

using KeyOf = QString (*)(const QJsonObject& object);

QString itemKey(const QJsonObject& object)
{
    return object.value(QStringLiteral("msgGuid")).toString();
}

QString mailKey(const QJsonObject& object)
{
    return object.value(QStringLiteral("guid")).toString();
}

QString partnerKey(const QJsonObject& object)
{
    return object.value(QStringLiteral("partnerGuid")).toString() + QLatin1Char('/')
           + object.value(QStringLiteral("msgGuid")).toString();
}

// The user's request, timed after its first answer has been found equal to the statement's rows.
void runWire(benchmark::State& state, int user, const std::function<void(MailClient*)>& send, KeyOf keyOf,
             const PlainStatement& statement)
{
    MailPeer* peer = peerOf(user);
    if (!peer || !peer->exchange(send)) {
        state.SkipWithError("the client did not connect or the first request failed");
        return;
    }
    QStringList answered;
    for (const QJsonValue& object : qAsConst(peer->objects))
        answered.append(keyOf(object.toObject()));
    if (statement.unordered)
        answered.sort();
    bool ok = false;
    const QStringList expected = plainKeys(statement, &ok);
    if (!ok || answered != expected || answered.isEmpty()) {
        state.SkipWithError("the answer differs from the hand-written statement's rows");
        return;
    }
    for (auto _ : state) {
        if (!peer->exchange(send)) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = peer->objects.size();
}

// ---- The benchmarks -----------------------------------------------------------------------

void BM_ConvoItems_Wire(benchmark::State& state)
{
    MailClient::ListConvoItemsOptions options;
    options.offset = int(state.range(0));
    const QString partner = g_users.at(ConvoPartner);
    runWire(
        state, ConvoMe, [&](MailClient* client) { client->listConvoItems(partner, options); }, itemKey,
        convoItemsStatement(options.offset));
}

void BM_ConvoItems_Plain(benchmark::State& state)
{
    runPlain(state, convoItemsStatement(int(state.range(0))));
}

BENCHMARK(BM_ConvoItems_Wire)->ArgName("offset")->Arg(0)->Arg(5000)->Arg(9950)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvoItems_Plain)->ArgName("offset")->Arg(0)->Arg(5000)->Arg(9950)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Inbound_Wire(benchmark::State& state)
{
    MailClient::ListMailsOptions options;
    options.srcObjectGuid = g_users.at(InboxOwner);
    options.filterString = state.range(1) ? FilterWord : QString();
    options.sortRole = MailClient::SortByTimestamp;
    options.sortAsc = false;
    options.offsetPosition = int(state.range(0));
    options.offsetCount = InboxPage;
    options.listType = MailClient::Inbound;
    const QStringList properties{QStringLiteral("annotation"), QStringLiteral("creator")};
    runWire(
        state, InboxOwner, [&](MailClient* client) { client->listMails(options, properties); }, mailKey,
        inboundStatement(options.offsetPosition, state.range(1) != 0));
}

void BM_Inbound_Plain(benchmark::State& state)
{
    runPlain(state, inboundStatement(int(state.range(0)), state.range(1) != 0));
}

// Filtered, 5,000 messages are left: offset 4,990 is their last page.
BENCHMARK(BM_Inbound_Wire)
    ->ArgNames({"offset", "filter"})
    ->Args({0, 0})
    ->Args({9990, 0})
    ->Args({0, 1})
    ->Args({4990, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inbound_Plain)
    ->ArgNames({"offset", "filter"})
    ->Args({0, 0})
    ->Args({9990, 0})
    ->Args({0, 1})
    ->Args({4990, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Convo_Wire(benchmark::State& state)
{
    runWire(state, ConvoOwner, [](MailClient* client) { client->listConvo(); }, partnerKey, convoStatement());
}

void BM_Convo_Plain(benchmark::State& state)
{
    runPlain(state, convoStatement());
}

BENCHMARK(BM_Convo_Wire)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convo_Plain)->UseRealTime()->Unit(benchmark::kMillisecond);

QString createdText(int number)
{
    return QStringLiteral("Written %1: the figures for the %2 are ready for review.").arg(number).arg(FilterWord);
}

// "entity/text/read rows/links" of the message; empty when it could not be read.
QString messageRows(const QString& guid)
{
    Database db;
    db.init(g_server->server()->config()->m_dbLocation);
    OrvoSqlQuery query(&db);
    query.prepare(MessageRowsSql);
    query.addBindValue(guid);
    if (!query.exec() || !query.next())
        return QString();
    return QStringLiteral("%1/%2/%3/%4")
        .arg(query.value(0).toInt())
        .arg(query.value(1).toInt())
        .arg(query.value(2).toInt())
        .arg(query.value(3).toInt());
}

const QString ExpectedMessageRows = QStringLiteral("1/1/%1/%1").arg(ReceiverCount);

void BM_MailCreate_Wire(benchmark::State& state)
{
    MailPeer* peer = peerOf(Writer);
    int number = 0;
    const QStringList to = receivers();
    const auto send = [&](MailClient* client) { client->createMail(createdText(++number), QString(), QString(), to); };
    if (!peer || !peer->exchange(send) || messageRows(peer->createdGuid) != ExpectedMessageRows) {
        state.SkipWithError("the first message failed or wrote other rows");
        return;
    }
    for (auto _ : state) {
        if (!peer->exchange(send)) {
            state.SkipWithError("a message failed or was not answered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The rows "MailCreate" writes for one message, in one transaction; the guid written, empty
// when a statement failed.
class PlainMailInsert
{
public:
    explicit PlainMailInsert(Database* db)
        : m_db(db)
        , m_entity(db)
        , m_text(db)
        , m_readRows(db)
        , m_links(db)
    {
        m_ok = m_entity.prepare(InsertEntitySql) && m_text.prepare(InsertTextSql)
               && m_readRows.prepare(InsertReadRowsSql) && m_links.prepare(InsertLinksSql);
        for (int i = 0; i < ReceiverCount; ++i)
            m_receivers.append(g_userIds.at(FirstReceiver + i));
    }

    QString write(const QString& text)
    {
        SqlTransaction transaction(m_db);
        const QString guid = QUuid::createUuid().toString();
        m_entity.bindValue(QStringLiteral(":type"), g_mailType);
        m_entity.bindValue(QStringLiteral(":guid"), guid);
        m_entity.bindValue(QStringLiteral(":creator"), g_userIds.at(Writer));
        m_entity.bindValue(QStringLiteral(":created"), utcDateTimeToString(QDateTime::currentDateTimeUtc()));
        if (!m_ok || !transaction.isActive() || !m_entity.exec())
            return QString();
        const QVariant mail = m_entity.lastInsertId();
        m_text.bindValue(QStringLiteral(":mail"), mail);
        m_text.bindValue(QStringLiteral(":text"), text);
        m_readRows.bindValue(QStringLiteral(":mail"), mail);
        m_links.bindValue(QStringLiteral(":mail"), mail);
        m_links.bindValue(QStringLiteral(":notify"), g_notifyOption);
        for (int i = 0; i < ReceiverCount; ++i) {
            const QString name = QStringLiteral(":r%1").arg(i);
            m_readRows.bindValue(name, m_receivers.at(i));
            m_links.bindValue(name, m_receivers.at(i));
        }
        if (!m_text.exec() || !m_readRows.exec() || !m_links.exec() || !transaction.commit())
            return QString();
        return guid;
    }

private:
    Database* m_db;
    OrvoSqlQuery m_entity;
    OrvoSqlQuery m_text;
    OrvoSqlQuery m_readRows;
    OrvoSqlQuery m_links;
    QList<qint32> m_receivers;
    bool m_ok = false;
};

void BM_MailCreate_Plain(benchmark::State& state)
{
    QString first;
    {
        Database db;
        db.init(g_server->server()->config()->m_dbLocation);
        first = PlainMailInsert(&db).write(createdText(0));
    }
    if (first.isEmpty() || messageRows(first) != ExpectedMessageRows) {
        state.SkipWithError("the first insert failed or wrote other rows");
        return;
    }
    Database db;
    db.init(g_server->server()->config()->m_dbLocation);
    PlainMailInsert insert(&db);
    int number = 0;
    for (auto _ : state) {
        if (insert.write(createdText(++number)).isEmpty()) {
            state.SkipWithError("an insert failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Last: they add messages, which the lists above should not see.
BENCHMARK(BM_MailCreate_Wire)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MailCreate_Plain)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The conversation grown to LargeConversation messages, once; false when that failed.
bool growConversation()
{
    static const bool grown = [] {
        Database db;
        db.init(g_server->server()->config()->m_dbLocation);
        const int first = SeriesCount * SeriesLength;
        return db.isOpen()
               && g_account.writeMessages(&db, first, first + LargeConversation - SeriesLength,
                                          Account::conversationEnds);
    }();
    return grown;
}

void BM_ConvoItemsLarge_Wire(benchmark::State& state)
{
    if (!growConversation()) {
        state.SkipWithError("the conversation could not be grown");
        return;
    }
    BM_ConvoItems_Wire(state);
}

void BM_ConvoItemsLarge_Plain(benchmark::State& state)
{
    if (!growConversation()) {
        state.SkipWithError("the conversation could not be grown");
        return;
    }
    BM_ConvoItems_Plain(state);
}

// After everything else: the grown conversation leaves the other lists as they were, but the
// conversation's own figures above are of its first 10,000 messages.
BENCHMARK(BM_ConvoItemsLarge_Wire)->ArgName("offset")->Arg(0)->Arg(9950)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvoItemsLarge_Plain)->ArgName("offset")->Arg(0)->Arg(9950)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The account --------------------------------------------------------------------------

// The users, each of whom may log in, and the messages.
bool prepareAccount(const QString& path)
{
    Database db;
    db.init(path);
    return db.isOpen() && g_account.prepare(&db);
}

// ---- The summary --------------------------------------------------------------------------

// The wire's and the statement's time of one case of a family and their ratio.
void printTimes(const BenchSummary& summary, const std::string& label, const std::string& family,
                const std::string& args)
{
    const std::string suffix = args.empty() ? "" : "/" + args;
    summary.printPair(label, {"over the wire", family + "_Wire" + suffix}, {"plain SQL", family + "_Plain" + suffix},
                      BenchSummary::Measure::Milliseconds);
}

void printSummary(const BenchSummary& summary)
{
    std::printf("\nMailListConvoItems, a conversation of 10,000 messages (newest offset + 50), ms per request:\n");
    for (const char* offset : {"0", "5000", "9950"})
        printTimes(summary, std::string("offset ") + offset, "BM_ConvoItems", std::string("offset:") + offset);
    std::printf("MailListConvoItems, the conversation grown to 100,000 messages, ms per request:\n");
    for (const char* offset : {"0", "9950"})
        printTimes(summary, std::string("offset ") + offset, "BM_ConvoItemsLarge", std::string("offset:") + offset);
    std::printf("MailList inbound of 10,000 messages, pages of 10, ms per request:\n");
    printTimes(summary, "offset 0", "BM_Inbound", "offset:0/filter:0");
    printTimes(summary, "offset 9990", "BM_Inbound", "offset:9990/filter:0");
    printTimes(summary, "\"budget\" (5,000), offset 0", "BM_Inbound", "offset:0/filter:1");
    printTimes(summary, "\"budget\" (5,000), offset 4990", "BM_Inbound", "offset:4990/filter:1");
    std::printf("MailListConvo, 100 users and 10,000 messages, ms per request:\n");
    printTimes(summary, "99 partners with messages", "BM_Convo", "");
    std::printf("MailCreate to three recipients, messages/s:\n");
    summary.printPair("", {"plain inserts", "BM_MailCreate_Plain"}, {"over the wire", "BM_MailCreate_Wire"},
                      BenchSummary::Measure::PerSecond);
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] { g_peers.clear(); })
