// "MailList", "MailListConvo" and "MailListConvoItems" over the wire: a real server on
// 127.0.0.1 whose messages are written beforehand as rows, the way the message store keeps them
// (entity, text, read rows, notification, reply and related links, favourites), with fixed
// creation dates so that every order is known.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "links/linkserver.h"
#include "protocol/dispatchresult.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QHash>
#include <QSet>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Milliseconds that peer() gives a new connection before it logs a warning.
constexpr int Wait = 10000;
// The numbers from here to FavoriteLink are protocol-side types, as createEntity() and addLinks()
// take them. The tables hold other ids, so bulkMessages, which writes rows itself, first
// translates MailType and NotificationLink through the caches.
constexpr qint32 MailType = 10;
constexpr qint32 ProjectType = 8;
constexpr qint32 NotificationLink = 29;
constexpr qint32 ParentLink = 2;
constexpr qint32 RelatedLink = 3;
constexpr qint32 FavoriteLink = 9;
// Inbound messages of "bob": one more than the largest page.
constexpr int BulkInbound = 10001;
// Messages from "kit" to "lou": more than one page of a conversation.
constexpr int ConversationLength = 60;

// Shared by the users that prepareData creates, so peer() can log one in from the label alone.
const QString Password = QStringLiteral("pw");
// Well formed, but no row of the fixture has it. guid() finds no such label and passes it on
// unchanged, so it can stand in a request where a label is expected.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

// One message of the fixture, by labels.
struct MailRow
{
    // The defaults let a row stop after the date. A message that is about an object but answers
    // nothing needs an explicit QString() for source, as r1 has, because related comes last.
    MailRow(const QString& label, const QString& creator, const QStringList& recipients, const QString& text,
            const QString& created, const QString& source = QString(), const QString& related = QString())
        : label(label)
        , creator(creator)
        , recipients(recipients)
        , text(text)
        , created(created)
        , source(source)
        , related(related)
    {
    }

    // Key in m_guids, by which later rows, requests and expected lists refer to the message.
    QString label;
    QString creator;
    QStringList recipients;
    // Stored in field_explanation_data. Clients get it back as the property "annotation" or, in
    // conversations, as "text".
    QString text;
    // Day of 2024 at 10:00, so that creation order is known.
    QString created;
    // Label of the message this one answers, empty for none. It has to stand earlier in the list:
    // guid() returns an unknown label as it is, and the link would then name no entity.
    QString source;
    // Label of the object the message is about, empty for none. The link runs from the object to
    // the message, unlike the one for source, which starts at the message.
    QString related;
};

// dated("01-05") gives "2024-01-05 10:00:00". SQLite's datetime() can calculate with this format,
// which bulkMessages needs to add its seconds.
QString dated(const QString& day)
{
    return QStringLiteral("2024-%1 10:00:00").arg(day);
}

// The guid of the i-th message of a bulk series, as bulkMessages writes it.
QString bulkGuid(int series, int i)
{
    // Both numbers are decimal and padded with zeros: bulkGuid(1, 10000) is
    // "{00000001-0000-4000-8000-000000010000}". The printf in bulkMessages has to produce the same
    // text, or the paging tests compare against guids that do not exist.
    return QStringLiteral("{%1-0000-4000-8000-%2}")
        .arg(series, 8, 10, QLatin1Char('0'))
        .arg(i, 12, 10, QLatin1Char('0'));
}

// The parameters of a "MailList" request: the list type and source (a label), the defaults for
// the rest, then the overrides; an invalid override leaves the parameter out.
QVariantMap listRequest(const QString& listType, const QString& src, const QVariantMap& overrides = {})
{
    // The defaults form a complete, valid request, so a row that expects a refusal differs from an
    // accepted one just by its overrides.
    QVariantMap params{{"listType", listType}, {"srcObjectGuid", src},   {"filterString", QString()},
                       {"sortRole", "timestamp"}, {"sortAsc", true}, {"offsetPosition", 0}, {"offsetCount", 50}};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // QVariant() is invalid and removes the key, while a null QString is still a valid value
        // and is sent as an empty string.
        if (it.value().isValid())
            params.insert(it.key(), it.value());
        else
            params.remove(it.key());
    }
    return params;
}

} // namespace

// The tests share one server and one database, filled once in initTestCase. They mostly read;
// deletedMessageIsInNoList changes a row and has to put it back, as the expectations of the other
// tests rest on the same rows. Requests go through peer(), labels become guids on the way out, and
// answers become labels again before they are compared.
class TestMailLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void mailList_data();
    void mailList();
    void deletedMessageIsInNoList();
    void pageSizeIsClamped();
    void requestedPropertiesAreRead();
    void conversationsOfAUserWithoutMessages();
    void conversations_data();
    void conversations();
    void conversationItems_data();
    void conversationItems();
    void conversationPaging_data();
    void conversationPaging();
    void conversationPartnerMustNameAnEntity_data();
    void conversationPartnerMustNameAnEntity();

private:
    // Users, objects and messages by label, written before the server starts.
    bool prepareData(const QString& path);
    bool writeMail(Database* db, const MailRow& row);
    // count messages from creator to recipient in one statement per table, numbered from 1
    // with guids bulkGuid(series, i), one second apart from dated(day).
    bool bulkMessages(Database* db, int series, const QString& creator, const QString& recipient, int count,
                      const QString& day);
    bool setRead(Database* db, const QString& mail, const QString& user, int value);

    // A mistyped label is passed on as text instead of failing here, and shows up later as a
    // refused request or a failed write.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    // Labels of the guids, in order; guids without a label stay as they are.
    QStringList labels(const QVariantList& objects, const QString& key = QStringLiteral("guid")) const;
    // The live, non-archived users, who are offered as partners.
    QStringList offeredUsers() const;
    ServerPeer* peer(const QString& user);
    RawAnswer mailList(const QString& requester, QVariantMap params);
    void setDeleted(const QString& label, bool deleted);

    std::unique_ptr<TestServer> m_server;
    // Connections by user label, opened on first use. std::map can hold the move-only unique_ptr.
    // Declared after m_server, so that the peers are destroyed before the server they are
    // connected to.
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    // Label to guid for users, objects and single messages. Bulk messages have no entry; their
    // guids are calculated by bulkGuid.
    QHash<QString, QString> m_guids;
    // The reverse of m_guids, filled once in prepareData. A label added to m_guids after that
    // point would come back from labels() as a bare guid.
    QHash<QString, QString> m_labels;
};

void TestMailLists::initTestCase()
{
    // QSKIP in initTestCase skips the whole class, so the tests need no check of their own.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    // Has to follow prepare(), since the rows go into the database file named in the configuration
    // of the prepared server.
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
}

void TestMailLists::cleanupTestCase()
{
    // The clients go first, so that they disconnect while the server still exists.
    m_peers.clear();
    m_server.reset();
}

// Builds the fixture in dependent steps: users and objects, then messages that refer to them, then
// favourites and further links, and last the read marks, archive rows and deletions. Deleting
// comes after linking, so that "del" keeps its recipients, favourite, parent and related links and
// is absent from the lists for its deletion alone. Returns false at the first failed step, which
// ends initTestCase.
bool TestMailLists::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    Utility::SqlUtil util(&db);
    m_guids.insert("admin", TestServer::adminGuid());
    // P and Q are created in the administrator's name, so dan's right to read P comes from the
    // grant below and not from owning it.
    m_guids.insert("P", util.createEntity(nullptr, ProjectType, nullptr, nullptr, TestServer::adminGuid()));
    m_guids.insert("Q", util.createEntity(nullptr, ProjectType, nullptr, nullptr, TestServer::adminGuid()));
    const QStringList login{QStringLiteral("login")};
    // "gone" and "arch" begin as ordinary users and are deleted and archived at the end of
    // prepareData. A user added here also belongs in offeredUsers(), or the conversation tests
    // find one partner too many.
    const QStringList users{"ann", "ben", "cid",  "eve", "fay", "gus", "hal",
                            "gone", "arch", "kit", "lou", "zed", "bob"};
    for (const QString& user : users)
        m_guids.insert(user, AccountUsers::createUser(&db, user, Password, login));
    // dan reads P and nothing below Q.
    m_guids.insert("dan", AccountUsers::createUser(&db, "dan", Password, login, {{guid("P"), {"read_context"}}}));

    // The rows stand in order of date, and the test "inbound by id, descending" counts on it: ids
    // are given out as the rows are written, so sorting by id and by time must agree. A new row
    // belongs at the place of its date.
    const QList<MailRow> mails{
        // Mailbox of ben; a3 answers b1, which answers a1.
        {"a1", "ann", {"ben"}, "plan about the budget", dated("01-01")},
        {"c1", "cid", {"ben"}, "Plan ab review", dated("01-02")},
        {"a2", "ann", {"ben", "cid"}, "order 42 shipped", dated("01-03")},
        {"b1", "ben", {"ann"}, "answer to the plan", dated("01-04"), "a1"},
        {"a3", "ann", {"ben"}, "thanks again", dated("01-05"), "b1"},
        // About P: r1 is answered by r2 (answered by r3) and by r4, which ben may not read.
        {"r1", "cid", {"ben"}, "about P", dated("01-06"), QString(), "P"},
        {"r2", "ben", {"cid"}, "answer about P", dated("01-07"), "r1"},
        {"r3", "cid", {"ben"}, "last word about P", dated("01-08"), "r2"},
        {"r4", "cid", {"ann"}, "private aside", dated("01-09"), "r1"},
        // Deleted below; it would be in every list of ben's and ann's.
        {"del", "ann", {"ben"}, "deleted plan ab 42", dated("01-10"), "r3", "P"},
        {"x1", "ann", {"ben"}, "after the deleted", dated("01-11"), "del"},
        // Conversations of fay.
        {"g1", "gone", {"fay"}, "from the past", dated("02-01")},
        {"f1", "fay", {"gus", "hal"}, "hi both", dated("02-02")},
        {"f2", "gus", {"fay"}, "hi fay", dated("02-03")},
        {"f3", "fay", {"gus"}, "deleted to gus", dated("02-04")},
        {"f4", "fay", {"fay"}, "note to self", dated("02-05")},
        {"f5", "hal", {"fay"}, "from hal", dated("02-06"), QString(), "Q"},
        {"h1", "hal", {"gus", "zed"}, "to both of you", dated("02-07")},
    };
    for (const MailRow& row : mails) {
        if (!writeMail(&db, row))
            return false;
    }
    LinkServer::SharedFunctionality links(&db);
    // r4 went from cid to ann, so ben has a favourite he may not read, and "del" is deleted
    // further down. Of these four, his list should show just c1 and a1.
    const QStringList favourites{guid("a1"), guid("c1"), guid("r4"), guid("del")};
    // addLinks returns the linked guids as second, so comparing with the whole list also notices a
    // single link that was not made.
    if (links.addLinks(FavoriteLink, guid("ben"), favourites).second != favourites)
        return false;
    // f5 is about S too, linked after Q: the conversation lists both in that order.
    m_guids.insert("S", util.createEntity(nullptr, ProjectType, nullptr, nullptr, TestServer::adminGuid()));
    // writeMail has already linked f5 to Q. This second link gives the message two related
    // objects, whose order conversationItems compares.
    if (!links.addLinks(RelatedLink, guid("S"), {guid("f5")}).first)
        return false;

    // gone keeps an archived row 0: only its deletion keeps it from being offered.
    const QString archived = QStringLiteral(
        "INSERT INTO field_archived_data (entity_id, field_value) SELECT entity_id, ? FROM entity_data WHERE guid = ?");
    // Runs after the last label is known. Empty guids are left out, so that an empty value in an
    // answer is never turned into a label.
    for (const QString& label : m_guids.keys()) {
        if (!m_guids.value(label).isEmpty())
            m_labels.insert(m_guids.value(label), label);
    }
    // The chain stops at the first failure. The last check catches a user or object whose creation
    // returned no guid, since the insertions above store the result unchecked. The read marks have
    // to follow writeMail, because setRead only changes rows that exist.
    return setRead(&db, "c1", "ben", 1) && setRead(&db, "f5", "fay", 1) && setRead(&db, "f1", "gus", 1)
           && SqlRows::run(&db, archived, {1, guid("arch")}) && SqlRows::run(&db, archived, {0, guid("gone")})
           && util.markAsDeleted(guid("del")) && util.markAsDeleted(guid("f3")) && util.markAsDeleted(guid("gone"))
           && bulkMessages(&db, 1, "zed", "bob", BulkInbound, "03-01")
           && bulkMessages(&db, 2, "kit", "lou", ConversationLength, "04-01") && !m_guids.values().contains(QString());
}

// Writes one message into the tables the lists read: the entity, an unread row and a notification
// link per recipient, date, text, and the optional parent and related links. Returns false as soon
// as one of them fails.
bool TestMailLists::writeMail(Database* db, const MailRow& row)
{
    const QString mail = Utility::SqlUtil(db).createEntity(nullptr, MailType, nullptr, nullptr, guid(row.creator));
    if (mail.isEmpty())
        return false;
    m_guids.insert(row.label, mail);
    QStringList recipients;
    for (const QString& recipient : row.recipients)
        recipients << guid(recipient);
    // The SELECT turns both guids into ids and yields one row per pair; an unknown guid would
    // insert nothing. Messages start unread with 0. A sender gets no row unless he is also a
    // recipient, as fay is for f4.
    const QString readRow = QStringLiteral(
        "INSERT OR REPLACE INTO field_mail_read (mail_id, field_value, user_id) SELECT m.entity_id, 0, u.entity_id"
        " FROM entity_data m, entity_data u WHERE m.guid = ? AND u.guid = ?");
    for (const QString& recipient : recipients) {
        if (!SqlRows::run(db, readRow, {mail, recipient}))
            return false;
    }
    LinkServer::SharedFunctionality links(db);
    // The date is set afterwards, because createEntity is not given one. Notification and parent
    // links start at the message, while the related link starts at the object, so the arguments of
    // the last call are the other way round.
    return SqlRows::run(db, "UPDATE entity_data SET creationdate = ? WHERE guid = ?", {row.created, mail})
           && SqlRows::run(db,
                           "INSERT INTO field_explanation_data (entity_id, field_value)"
                           " SELECT entity_id, ? FROM entity_data WHERE guid = ?",
                           {row.text, mail})
           && links.addLinks(NotificationLink, mail, recipients).second == recipients
           && (row.source.isEmpty() || links.addLinks(ParentLink, mail, {guid(row.source)}).first)
           && (row.related.isEmpty() || links.addLinks(RelatedLink, guid(row.related), {mail}).first);
}

// Writes by SQL what writeMail does through createEntity and addLinks, so the two have to stay
// alike: a table or column that one of them gains is needed in the other too. There are no parent
// or related links here.
bool TestMailLists::bulkMessages(Database* db, int series, const QString& creator, const QString& recipient,
                                 int count, const QString& day)
{
    // For series 1 this becomes "{00000001-%". arg() leaves the last percent sign alone as no
    // digit follows it, and LIKE takes it as the wildcard. Each series needs its own number, or
    // the later statements would also pick up the messages of another one.
    const QString pattern = QStringLiteral("{%1-%").arg(series, 8, 10, QLatin1Char('0'));
    const qint32 recipientId = DbEntityCache::instance()->entityIdFromGuid(guid(recipient), db);
    // The placeholders are filled in the order they stand in the text: count, type, creator,
    // start, series. Message 1 of "03-01" is dated 10:00:01 and message 10001 is dated 12:46:41,
    // still on the same day. The following statements find the new rows by their guid, and the
    // last one writes the notification link with the recipient as its value.
    return SqlRows::run(db,
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                        " INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                        " SELECT ?, ?, datetime(?, '+' || i || ' seconds'),"
                        " printf('{%08d-0000-4000-8000-%012d}', ?, i), 0 FROM n",
                        {count, DbEntityCache::instance()->dbIdFromEntityType(MailType, db),
                         DbEntityCache::instance()->entityIdFromGuid(guid(creator), db), dated(day), series})
           && SqlRows::run(db,
                           "INSERT INTO field_explanation_data (entity_id, field_value)"
                           " SELECT entity_id, 'bulk ' || guid FROM entity_data WHERE guid LIKE ?",
                           {pattern})
           && SqlRows::run(db,
                           "INSERT INTO field_mail_read (mail_id, field_value, user_id)"
                           " SELECT entity_id, 0, ? FROM entity_data WHERE guid LIKE ?",
                           {recipientId, pattern})
           && SqlRows::run(db,
                           "INSERT INTO field_relative_data"
                           " (entity_id, field_value_id, field_option_id, field_context_id)"
                           " SELECT entity_id, ?, ?, 0 FROM entity_data WHERE guid LIKE ?",
                           {recipientId, DbRelationCache::instance()->dbIdFromType(NotificationLink, db), pattern});
}

bool TestMailLists::setRead(Database* db, const QString& mail, const QString& user, int value)
{
    // Changes an existing read row and creates none, so the user has to be a recipient of the
    // message.
    return SqlRows::run(db,
                        "UPDATE field_mail_read SET field_value = ?"
                        " WHERE mail_id = (SELECT entity_id FROM entity_data WHERE guid = ?)"
                        " AND user_id = (SELECT entity_id FROM entity_data WHERE guid = ?)",
                        {value, guid(mail), guid(user)});
}

QStringList TestMailLists::labels(const QVariantList& objects, const QString& key) const
{
    QStringList result;
    for (const QVariant& object : objects) {
        // An object without the key gives an empty string, which stays in the result. The list is
        // therefore as long as the answer, and a missing value makes the comparison fail.
        const QString value = object.toMap().value(key).toString();
        result << m_labels.value(value, value);
    }
    return result;
}

QStringList TestMailLists::offeredUsers() const
{
    // Kept by hand: the users of prepareData with admin and dan, without "gone" and "arch". The
    // callers sort it or turn it into a set, so its order has no meaning.
    return {"admin", "ann", "ben", "cid", "dan", "eve", "fay", "gus", "hal", "kit", "lou", "zed", "bob"};
}

// Logs the user in on the first call and returns the same connection afterwards. The pointer
// belongs to m_peers and is valid until cleanupTestCase.
ServerPeer* TestMailLists::peer(const QString& user)
{
    auto found = m_peers.find(user);
    if (found == m_peers.end()) {
        auto made = ServerPeer::forLogin(*m_server, user, Password);
        found = m_peers.emplace(user, std::move(made)).first;
    }
    ServerPeer* peer = found->second.get();
    // A failed connection is only logged, to name the user in the output. The caller gets the peer
    // all the same, and its comparison of the answer has to report the failure.
    if (!peer->waitConnected(Wait))
        qWarning() << "no connection for" << user;
    return peer;
}

RawAnswer TestMailLists::mailList(const QString& requester, QVariantMap params)
{
    // The check keeps the request "without srcObjectGuid" as it is; inserting unconditionally
    // would send an empty guid instead of none. params is a copy, so the test data keeps its
    // labels.
    if (params.contains("srcObjectGuid"))
        params.insert("srcObjectGuid", guid(params.value("srcObjectGuid").toString()));
    return peer(requester)->ask("MailServer", "MailList", params);
}

// Writes through a connection of its own while the server is running. QVERIFY returns from this
// helper alone: on failure the test is marked as failed, but its caller carries on.
void TestMailLists::setDeleted(const QString& label, bool deleted)
{
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(SqlRows::run(&db, "UPDATE entity_data SET deleted = ? WHERE guid = ?", {deleted ? 1 : 0, guid(label)}));
}

void TestMailLists::mailList_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expected");
    // -1: not compared.
    QTest::addColumn<int>("moreData");

    // A row that expects success. moreData is compared when it is given as 0 or 1 and ignored
    // otherwise.
    const auto row = [](const char* tag, const QString& requester, const QVariantMap& params,
                        const QStringList& expected, int moreData = -1) {
        QTest::newRow(tag) << requester << params << int(DispatchResult::OK) << expected << moreData;
    };
    // A row that expects a refusal; mailList() then checks just the code and that no objects are
    // sent.
    const auto refused = [](const char* tag, const QString& requester, const QVariantMap& params, int code) {
        QTest::newRow(tag) << requester << params << code << QStringList() << -1;
    };
    // Seven messages. b1 and r2 are ben's own, r4 went to ann and "del" is deleted. The paging
    // rows below count on this number.
    const QStringList benInbound{"a1", "c1", "a2", "a3", "r1", "r3", "x1"};
    const QStringList benInboundNewest{"x1", "r3", "r1", "a3", "a2", "c1", "a1"};

    row("inbound by time", "ben", listRequest("inbound", "ben"), benInbound, 0);
    row("inbound newest first", "ben", listRequest("inbound", "ben", {{"sortAsc", false}}), benInboundNewest);
    row("inbound by id, descending", "ben", listRequest("inbound", "ben", {{"sortRole", "id"}, {"sortAsc", false}}),
        benInboundNewest);
    // Ignoring case, the texts begin with about, after, last, order, plan ab, plan about and
    // thanks. Compared by character code, the capital P of c1 would come first. c1 stands before
    // a1 because the blank after "ab" sorts before the "o" of "about".
    row("inbound by text, case-insensitive", "ben", listRequest("inbound", "ben", {{"sortRole", "text"}}),
        {"r1", "x1", "r3", "a2", "c1", "a1", "a3"});
    row("first page", "ben", listRequest("inbound", "ben", {{"offsetCount", 3}}), {"a1", "c1", "a2"}, 1);
    // Position 6 is the seventh and last message, so a page of three holds one and nothing more
    // follows.
    row("last page", "ben", listRequest("inbound", "ben", {{"offsetPosition", 6}, {"offsetCount", 3}}), {"x1"}, 0);
    // Seven messages fill a page of seven. moreData is expected to be true although none follows:
    // it tells that the page is full, not that another message was found.
    row("page exactly full", "ben", listRequest("inbound", "ben", {{"offsetCount", 7}}), benInbound, 1);
    // An offset past the end is no error; the answer is OK with an empty list.
    row("offset past the end", "ben", listRequest("inbound", "ben", {{"offsetPosition", 50}}), {}, 0);

    // Each word of the filter has to begin some word of the text, in either case: "ab" finds
    // "about" in a1 and "ab" in c1. r1 has "about" but no word beginning with "plan", so it stays
    // out.
    row("inbound filter plan ab", "ben", listRequest("inbound", "ben", {{"filterString", "plan ab"}}), {"a1", "c1"});
    row("outbound filter plan ab", "ann", listRequest("outbound", "ann", {{"filterString", "plan ab"}}), {"a1"});
    row("inbound number as text", "ben", listRequest("inbound", "ben", {{"filterString", "42"}}), {"a2"});
    row("outbound number as text", "ann", listRequest("outbound", "ann", {{"filterString", "42"}}), {"a2"});
    // NEAR is an operator in SQLite's full-text queries, and the open parenthesis would make such
    // a query invalid. Here it has to count as a word that no text contains, which gives OK and an
    // empty list.
    row("filter NEAR(", "ben", listRequest("inbound", "ben", {{"filterString", "NEAR("}}), {});
    row("outbound filter NEAR(", "ann", listRequest("outbound", "ann", {{"filterString", "NEAR("}}), {});
    // Without the quote there is no word left to search for, so the whole list is expected, as
    // with an empty filter.
    row("lone quote filters nothing", "ben", listRequest("inbound", "ben", {{"filterString", "\""}}), benInbound);
    row("lone apostrophe filters nothing", "ann", listRequest("outbound", "ann", {{"filterString", "'"}}),
        {"a1", "a2", "a3", "x1"});
    // If OR acted as an operator, a1 and c1 would match by "plan" and a3 by "thanks". Taken as
    // plain words, no single text has them together.
    row("quotes and operators stay words", "ben",
        listRequest("inbound", "ben", {{"filterString", "plan\" OR \"thanks"}}), {});
    // r4, "private aside", has no word beginning with "ab". The rest begin with about, last and
    // plan, which is the expected order.
    row("filter then sort by text", "cid",
        listRequest("outbound", "cid", {{"filterString", "ab"}, {"sortRole", "text"}}), {"r1", "r3", "c1"});

    // a2 has two recipients and still appears once.
    row("outbound", "ann", listRequest("outbound", "ann"), {"a1", "a2", "a3", "x1"}, 0);
    // listRequest asks for ascending order by default, yet favourites come newest first: sortAsc
    // has no effect on this list.
    row("favorites, newest first", "ben", listRequest("favorites", "ben"), {"c1", "a1"}, 0);
    // Three favourites are selected; r4 is dropped afterwards, as ben may not read it.
    row("favorites count before the reader check", "ben", listRequest("favorites", "ben", {{"offsetCount", 3}}),
        {"c1", "a1"}, 1);
    // Follows the parent links upwards from the given message, nearest first and without the
    // message itself: a3 answers b1, which answers a1.
    row("replies [B, A]", "ben", listRequest("replies", "a3"), {"b1", "a1"});
    row("replies of a first message", "ben", listRequest("replies", "a1"), {});
    row("replies by the creator", "cid", listRequest("replies", "r3"), {"r2", "r1"});
    // c1 is missing because ben has read it, so this list holds unread messages. Neither the page
    // size of 1 nor the filter "42" shortens it.
    row("recent, newest first, unpaged", "ben",
        listRequest("recent", "ben", {{"offsetCount", 1}, {"filterString", "42"}}),
        {"x1", "r3", "r1", "a3", "a2", "a1"}, 0);
    // r1 is linked to P itself and r3 ends the branch r1, r2, r3. r2, in the middle, is not
    // expected, not even below for cid, who received it. r4 ends the other branch and is hidden
    // from ben.
    row("related [R, B]", "ben", listRequest("related", "P"), {"r1", "r3"}, 0);
    row("related, all answers readable", "cid", listRequest("related", "P"), {"r1", "r3", "r4"});
    // dan reads P, so r1 about P, but none of the answers between others.
    row("related, reader of the object only", "dan", listRequest("related", "P"), {"r1"});
    // The page size counts r1 alone; the answers r3 and r4 come on top of it.
    row("related page counts the answers", "cid", listRequest("related", "P", {{"offsetCount", 1}}),
        {"r1", "r3", "r4"}, 0);

    refused("another user's inbound", "ann", listRequest("inbound", "ben"), DispatchResult::AccessDenied);
    refused("another user's outbound", "ben", listRequest("outbound", "ann"), DispatchResult::AccessDenied);
    refused("another user's recent", "ann", listRequest("recent", "ben"), DispatchResult::AccessDenied);
    refused("another user's favorites", "ann", listRequest("favorites", "ben"), DispatchResult::AccessDenied);
    // Administrators get no exception: a mailbox list is refused to anyone but its user.
    refused("administrator in another inbound", "admin", listRequest("inbound", "ben"), DispatchResult::AccessDenied);
    refused("replies of an unreadable message", "cid", listRequest("replies", "a3"), DispatchResult::AccessDenied);
    // ann wrote "del", so this is not a matter of rights: a deleted message is answered like an
    // unknown guid.
    refused("replies of a deleted message", "ann", listRequest("replies", "del"), DispatchResult::ParameterError);
    refused("replies of an unknown guid", "ben", listRequest("replies", UnknownGuid), DispatchResult::ParameterError);
    refused("replies of a project", "ben", listRequest("replies", "P"), DispatchResult::ParameterError);
    // dan's grant covers P alone. Q exists, so the refusal is AccessDenied and not ParameterError.
    refused("related of an unreadable object", "dan", listRequest("related", "Q"), DispatchResult::AccessDenied);
    refused("without sortAsc", "ben", listRequest("inbound", "ben", {{"sortAsc", QVariant()}}),
            DispatchResult::ParameterError);
    refused("without srcObjectGuid", "ben", listRequest("inbound", "ben", {{"srcObjectGuid", QVariant()}}),
            DispatchResult::ParameterError);
    refused("unknown listType", "ben", listRequest("sideways", "ben"), DispatchResult::ParameterError);
    refused("offsetCount 0", "ben", listRequest("inbound", "ben", {{"offsetCount", 0}}),
            DispatchResult::ParameterError);
    // "recent" is not paged, but its offsetCount is still checked.
    refused("offsetCount negative", "ben", listRequest("recent", "ben", {{"offsetCount", -1}}),
            DispatchResult::ParameterError);
}

void TestMailLists::mailList()
{
    QFETCH(QString, requester);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QStringList, expected);
    QFETCH(int, moreData);

    const RawAnswer answer = mailList(requester, params);
    QCOMPARE(answer.code, code);
    if (code != DispatchResult::OK) {
        // A refusal must not carry a list, not even an empty one.
        QVERIFY(!answer.data.contains("objects"));
        return;
    }
    QCOMPARE(labels(answer.data.value("objects").toList()), expected);
    if (moreData >= 0)
        QCOMPARE(answer.data.value("moreData").toBool(), moreData == 1);
}

void TestMailLists::deletedMessageIsInNoList()
{
    // Where "del" would stand if it were not deleted: it is ann's, sent to ben, ben's favourite,
    // about P, the answer to r3 and answered by x1.
    const QList<QPair<QString, QVariantMap>> lists{
        {"ben", listRequest("inbound", "ben")},  {"ann", listRequest("outbound", "ann")},
        {"ben", listRequest("favorites", "ben")}, {"ben", listRequest("replies", "x1")},
        {"ben", listRequest("recent", "ben")},   {"ben", listRequest("related", "P")},
    };
    // Returns the types of the lists that contain "del". A failed request adds its code, so that
    // it cannot pass for a list without the message.
    const auto listsHolding = [&] {
        QStringList holding;
        for (const auto& list : lists) {
            const RawAnswer answer = mailList(list.first, list.second);
            if (answer.code != DispatchResult::OK)
                holding << QStringLiteral("code %1").arg(answer.code);
            else if (labels(answer.data.value("objects").toList()).contains("del"))
                holding << list.second.value("listType").toString();
        }
        return holding;
    };
    QCOMPARE(listsHolding(), QStringList());
    // The lists would show it: the fixture does not hide it by other means.
    setDeleted("del", false);
    // The result is kept and "del" deleted again before the comparison, because a failing QCOMPARE
    // leaves the function at once and the later tests would then run with the message visible.
    const QStringList undeleted = listsHolding();
    setDeleted("del", true);
    // Same order as the entries of lists, since listsHolding goes through them one by one.
    QCOMPARE(undeleted, QStringList({"inbound", "outbound", "favorites", "replies", "recent", "related"}));
}

void TestMailLists::pageSizeIsClamped()
{
    // Sorted by id, which follows the number in the guid, so the position of a message can be
    // checked by bulkGuid.
    RawAnswer answer = mailList("bob", listRequest("inbound", "bob", {{"offsetCount", 20000}, {"sortRole", "id"}}));
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QVariantList objects = answer.data.value("objects").toList();
    // 20,000 were asked for and 10,001 exist; the limit of 10,000 decides.
    QCOMPARE(objects.size(), 10000);
    QCOMPARE(objects.last().toMap().value("guid").toString(), bulkGuid(1, 10000));
    // Compared with the clamped page: a full page of 10,000.
    QCOMPARE(answer.data.value("moreData").toBool(), true);

    // Positions count from 0, so the page starts at message 9996 and holds the six up to 10001.
    // Six of ten is not a full page, hence no more data.
    const QVariantMap lastPage{{"offsetPosition", 9995}, {"offsetCount", 10}, {"sortRole", "id"}};
    answer = mailList("bob", listRequest("inbound", "bob", lastPage));
    objects = answer.data.value("objects").toList();
    QCOMPARE(objects.size(), BulkInbound - 9995);
    QCOMPARE(objects.first().toMap().value("guid").toString(), bulkGuid(1, 9996));
    QCOMPARE(answer.data.value("moreData").toBool(), false);
}

void TestMailLists::requestedPropertiesAreRead()
{
    // listRequest names no properties by default. "annotation" is the text of the message, and
    // "creator" arrives as a guid, which labels() can translate.
    const QStringList properties{"annotation", "creator"};
    const RawAnswer answer =
        mailList("ben", listRequest("inbound", "ben", {{"offsetCount", 2}, {"properties", properties}}));
    QCOMPARE(answer.code, int(DispatchResult::OK));
    const QVariantList objects = answer.data.value("objects").toList();
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects.at(0).toMap().value("annotation").toString(), QStringLiteral("plan about the budget"));
    QCOMPARE(objects.at(1).toMap().value("annotation").toString(), QStringLiteral("Plan ab review"));
    QCOMPARE(labels(objects, "creator"), QStringList({"ann", "cid"}));
}

void TestMailLists::conversationsOfAUserWithoutMessages()
{
    const RawAnswer answer = peer("eve")->ask("MailServer", "MailListConvo", {});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    const QVariantList objects = answer.data.value("objects").toList();
    // Both sides are sorted, as the order of partners without messages is not part of this test.
    QStringList partners = labels(objects, "partnerGuid");
    partners.sort();
    QStringList offered = offeredUsers();
    offered.sort();
    // eve herself among them; neither the deleted nor the archived user.
    QCOMPARE(partners, offered);
    for (const QVariant& object : objects) {
        const QVariantMap entry = object.toMap();
        // An entry without a message has id 0, empty texts, "any" as its sender type, and counts
        // as read. conversations() relies on the 0 to tell such entries apart.
        QCOMPARE(entry.value("msgId").toInt(), 0);
        QCOMPARE(entry.value("msgGuid").toString(), QString());
        QCOMPARE(entry.value("text").toString(), QString());
        QCOMPARE(entry.value("time").toString(), QString());
        QCOMPARE(entry.value("senderGuid").toString(), QString());
        QCOMPARE(entry.value("senderType").toString(), QStringLiteral("any"));
        QCOMPARE(entry.value("partnerType").toString(), QStringLiteral("user"));
        QCOMPARE(entry.value("read").toBool(), true);
        // The id is looked up in the database through a connection of the test's own, to check
        // that partnerId and partnerGuid name the same user.
        QCOMPARE(entry.value("partnerId").toInt(),
                 DbEntityCache::instance()->entityIdFromGuid(entry.value("partnerGuid").toString(), &db));
    }
}

void TestMailLists::conversations_data()
{
    QTest::addColumn<QString>("requester");
    // Partner label -> "last message label/sender label/read/text/day", in that order.
    QTest::addColumn<QVariantMap>("withMessages");

    // f3 to gus is later than f2 but deleted; g1 comes from a deleted user.
    QTest::newRow("several partners") << "fay"
                                      << QVariantMap{{"gone", "g1/gone/0/from the past/02-01"},
                                                     {"gus", "f2/gus/0/hi fay/02-03"},
                                                     {"fay", "f4/fay/1/note to self/02-05"},
                                                     {"hal", "f5/hal/1/from hal/02-06"}};
    // f2 is gus's own message, so it counts as read here although fay has not read it.
    // conversationItems reports the same message as unread, because there the recipient's mark
    // decides.
    QTest::newRow("own last message is read") << "gus"
                                              << QVariantMap{{"fay", "f2/gus/1/hi fay/02-03"},
                                                             {"hal", "h1/hal/0/to both of you/02-07"}};
    // h1 went to gus and zed: it is the last message of two conversations of hal's.
    QTest::newRow("one message, several conversations") << "hal"
                                                        << QVariantMap{{"fay", "f5/hal/1/from hal/02-06"},
                                                                       {"gus", "h1/hal/1/to both of you/02-07"},
                                                                       {"zed", "h1/hal/1/to both of you/02-07"}};
    // ann's a2 went to ben and cid; the later messages decide.
    QTest::newRow("mailbox of ann") << "ann"
                                    << QVariantMap{{"ben", "x1/ann/1/after the deleted/01-11"},
                                                   {"cid", "r4/cid/0/private aside/01-09"}};
}

void TestMailLists::conversations()
{
    QFETCH(QString, requester);
    QFETCH(QVariantMap, withMessages);

    const RawAnswer answer = peer(requester)->ask("MailServer", "MailListConvo", {});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QVariantMap found;
    QStringList partners;
    for (const QVariant& object : answer.data.value("objects").toList()) {
        const QVariantMap entry = object.toMap();
        const QString partner = m_labels.value(entry.value("partnerGuid").toString());
        partners << partner;
        // Counted as a partner above, but left out of found, which is compared with the partners
        // that have messages.
        if (entry.value("msgId").toInt() == 0)
            continue;
        // mid(5, 5) cuts "02-03" out of "2024-02-03 10:00:00".
        found.insert(partner, QStringLiteral("%1/%2/%3/%4/%5")
                                  .arg(m_labels.value(entry.value("msgGuid").toString()),
                                       m_labels.value(entry.value("senderGuid").toString()),
                                       entry.value("read").toBool() ? "1" : "0", entry.value("text").toString(),
                                       entry.value("time").toString().mid(5, 5)));
        QCOMPARE(entry.value("senderType").toString(), QStringLiteral("user"));
    }
    QCOMPARE(found, withMessages);
    // Every offered user once, plus the partners with messages (a deleted one too).
    const QStringList offered = offeredUsers();
    // "gone" is not offered but has written g1 to fay, so the union adds it for her.
    QSet<QString> expected(offered.cbegin(), offered.cend());
    for (const QString& partner : withMessages.keys())
        expected.insert(partner);
    // A partner listed twice would vanish in the set, so the number is compared first.
    QCOMPARE(partners.size(), expected.size());
    QCOMPARE(QSet<QString>(partners.cbegin(), partners.cend()), expected);
}

void TestMailLists::conversationItems_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("partner");
    // "message label/sender label/read", oldest first.
    QTest::addColumn<QStringList>("items");

    // gus has read f1; fay has not read f2. f3 is deleted.
    QTest::newRow("read by the partner, else by me") << "fay" << "gus" << QStringList{"f1/fay/1", "f2/gus/0"};
    // The same two lines as for fay: the mark belongs to the recipient of each message, whoever
    // asks.
    QTest::newRow("the other side") << "gus" << "fay" << QStringList{"f1/fay/1", "f2/gus/0"};
    // f5 is read by fay; hal has not read f1 and fay has no row for it.
    QTest::newRow("partner read mine") << "hal" << "fay" << QStringList{"f1/fay/0", "f5/hal/1"};
    // fay is sender and recipient of f4, and her read row was left at 0.
    QTest::newRow("to myself") << "fay" << "fay" << QStringList{"f4/fay/0"};
    QTest::newRow("deleted partner") << "fay" << "gone" << QStringList{"g1/gone/0"};
    QTest::newRow("no messages") << "eve" << "ann" << QStringList();
    // a2 also went to ben, but in this conversation cid's read row counts.
    QTest::newRow("several recipients") << "ann" << "cid" << QStringList{"a2/ann/0", "r4/cid/0"};
}

void TestMailLists::conversationItems()
{
    QFETCH(QString, requester);
    QFETCH(QString, partner);
    QFETCH(QStringList, items);

    const RawAnswer answer = peer(requester)->ask("MailServer", "MailListConvoItems", {{"partnerGuid", guid(partner)}});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QStringList found;
    for (const QVariant& object : answer.data.value("objects").toList()) {
        const QVariantMap item = object.toMap();
        const QString label = m_labels.value(item.value("msgGuid").toString());
        found << QStringLiteral("%1/%2/%3").arg(label, m_labels.value(item.value("senderGuid").toString()),
                                                item.value("read").toBool() ? "1" : "0");
        QCOMPARE(item.value("senderType").toString(), QStringLiteral("user"));
        QVERIFY(!item.value("text").toString().isEmpty());
        QVERIFY(item.value("time").toString().startsWith("2024-"));
        // Only f5 is about objects.
        const QVariantList related{QVariantMap{{"guid", guid("Q")}, {"type", "project"}},
                                   QVariantMap{{"guid", guid("S")}, {"type", "project"}}};
        // For other messages an absent key reads as an empty list here, so the next line checks
        // separately that the key is not sent at all.
        QCOMPARE(item.value("related").toList(), label == "f5" ? related : QVariantList());
        QCOMPARE(item.contains("related"), label == "f5");
    }
    QCOMPARE(found, items);
}

void TestMailLists::conversationPaging_data()
{
    QTest::addColumn<QVariant>("offset");
    QTest::addColumn<int>("first");

    // Of 60 messages the newest 50 are numbers 11 to 60, so the first is 60 - 49 = 11.
    QTest::newRow("no offset: the newest 50") << QVariant() << ConversationLength - 49;
    QTest::newRow("offset 0") << QVariant(0) << ConversationLength - 49;
    // The offset lengthens the page towards older messages instead of moving it: 55 messages, from
    // 6 to 60.
    QTest::newRow("offset 5: the newest 55") << QVariant(5) << ConversationLength - 54;
    // 50 + 100 is more than the conversation has, so it begins with message 1.
    QTest::newRow("offset beyond: all") << QVariant(100) << 1;
    QTest::newRow("negative offset counts as 0") << QVariant(-3) << ConversationLength - 49;
}

void TestMailLists::conversationPaging()
{
    QFETCH(QVariant, offset);
    QFETCH(int, first);

    QVariantMap params{{"partnerGuid", guid("lou")}};
    // Without this check the row without an offset would send an invalid value instead of leaving
    // the parameter out.
    if (offset.isValid())
        params.insert("offset", offset);
    const RawAnswer answer = peer("kit")->ask("MailServer", "MailListConvoItems", params);
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QStringList expected;
    for (int i = first; i <= ConversationLength; ++i)
        expected << bulkGuid(2, i);
    // Bulk messages have no label, so labels() returns their guids, which are compared oldest
    // first.
    QCOMPARE(labels(answer.data.value("objects").toList(), "msgGuid"), expected);
}

void TestMailLists::conversationPartnerMustNameAnEntity_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("message");

    // Only an absent parameter is named in the message. An empty or unknown guid gives the same
    // code with an empty message.
    QTest::newRow("missing") << QVariantMap{} << "Missing partnerGuid";
    QTest::newRow("empty") << QVariantMap{{"partnerGuid", QString()}} << "";
    QTest::newRow("unknown") << QVariantMap{{"partnerGuid", UnknownGuid}} << "";
}

void TestMailLists::conversationPartnerMustNameAnEntity()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, message);

    const RawAnswer answer = peer("fay")->ask("MailServer", "MailListConvoItems", params);
    QCOMPARE(answer.code, int(DispatchResult::ParameterError));
    QCOMPARE(answer.message, message);
    QVERIFY(!answer.data.contains("objects"));
}

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included below, after the class.
QTEST_MAIN(TestMailLists)
#include "tst_maillists.moc"
