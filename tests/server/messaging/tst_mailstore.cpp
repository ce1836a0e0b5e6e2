// The message store on a copy of the template database: the mention lookup, sending with its
// rows, links, addressees and queued push, all or nothing when a step fails, and the
// notification of an object's subscribers up its parents, readers only.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "functions/serverfunction.h"
#include "messaging/mailserver.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/authtoken.h"
#include "protocol/pushevent.h"
#include "protocol/pushprotocol.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;
using Store = MailServer::SharedFunctionality;

namespace {

// Every test works on its own copy of the template database: init() opens the next copy, fills it
// with a small graph of entities, users and links and makes gamma the acting user, and cleanup()
// takes it down again. Tests speak in short labels that m_guids translates to guids and back. They
// call the store on m_session, then read the tables with plain SQL, so that the store's own
// reading code cannot hide a wrong row. Pushes wait in a ServerFunction::PushBatch and reach a
// PushSink on send(); tests that send therefore open the batch before the store call and, where
// they hold a transaction, commit before send().
const QString AdminGuid = QStringLiteral("{0d5e0000-0000-4000-8000-000000000001}");
const QString Password = QStringLiteral("secret");
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;

// Stores a link row directly, past the link store's checks (old data may hold cycles).
const QString LinkSql = QStringLiteral(
    "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
    " SELECT a.entity_id, b.entity_id, o.id, 0 FROM entity_data a, entity_data b, field_relative_options o"
    " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?");

// A function whose batch collects the pushes the store queues; they are handed over on send().
class PushSink : public ServerFunction
{
public:
    // Takes over the pushes it receives: as their parent it deletes them with itself, so the
    // pointers in pushes, and whatever readPush() takes from them, can be used only while the sink
    // lives. Tests that look at pushes after the batch has gone declare the sink outside the
    // batch's block.
    PushSink()
    {
        // Sink and sender live in the same thread, so the lambda runs during the emission and
        // pushes is complete as soon as batch.send() returns, without an event loop.
        connect(this, &ServerFunction::sigPush, this, [this](PushProtocol* push, int) {
            push->setParent(this);
            pushes.append(push);
        });
    }
    QString signature() const override { return QStringLiteral("PushSink"); }
    // No test runs the sink as a function. It only gives the PushBatch a ServerFunction to work
    // on, so there is nothing to do here.
    void onDoStuff(ProtocolEvent*) override {}

    // In order of arrival, which is how a test tells the push of a reply (index 1) from that of
    // the source sent before it (index 0).
    QList<PushProtocol*> pushes;
};

// The push's id and data, read back from its payload.
struct ReadPush
{
    // Module, function and event joined by semicolons, such as
    // "MailServer;MailCreate;MailCreated".
    QString id;
    QVariantMap data;
    // The users the push is addressed to. This is not the "recipients" entry inside data, which
    // leaves out a sender who is not an addressee.
    QStringList recipients;
};

// Recipients come from the push object itself and the rest from its parsed payload. When parsing
// fails, id and data stay empty, and the comparisons of the calling test fail on that.
ReadPush readPush(PushProtocol* push)
{
    ReadPush read;
    read.recipients = push->recipients();
    PushEvent event(push, nullptr);
    if (!event.parse())
        return read;
    read.id = event.id();
    // Unwraps each parameter to its bare value, so that a test can compare the data with one
    // expected map; a surplus key then fails it just as a missing one does.
    for (auto it = event.params().cbegin(); it != event.params().cend(); ++it)
        read.data.insert(it.key(), it.value().value);
    return read;
}

// The row queries have no ORDER BY, so their order means nothing. Their results are compared in
// sorted form, which requires the expected label lists to be written alphabetically.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as around each plain test, so no
// row sees what another one wrote, at the price of building the fixture every time.
class TestMailStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void recipientGuidsFromText_data();
    void recipientGuidsFromText();
    void sentMailHasRowsLinksAndPush();
    void withoutRecipientsOnlySourceAndRelated();
    void addressees_data();
    void addressees();
    void failingStepLeavesNothing_data();
    void failingStepLeavesNothing();
    void notifySubscribedUsers_data();
    void notifySubscribedUsers();
    void failedNotificationIsReported();

private:
    // Labels name the fixture's entities; anything else stands for itself.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    QStringList guids(const QStringList& labels) const;
    // Searches the hash by value. A guid without a label comes back unchanged, so a failed
    // comparison shows the stray guid instead of an empty string.
    QString labelOf(const QString& guid) const { return m_guids.key(guid, guid); }
    QStringList labels(const QStringList& guids) const;
    // Accepts a label or a bare guid, because guid() passes through what it does not know; that is
    // how tests ask for the id of a message they have just sent.
    qint32 idOf(const QString& label) const
    {
        return DbEntityCache::instance()->entityIdFromGuid(guid(label), m_db.get());
    }
    void actAs(const QString& label);
    QString makeEntity(const QString& label, qint32 type, const QString& name = QString());
    void link(const QString& from, const QString& to, const QString& option);
    // One column of each row, in the statement's order.
    QStringList column(const QString& sql, const QVariantList& values = {}) const;
    // The number of rows of the tables a message writes to.
    QStringList tableCounts() const;
    int mailCount() const;
    // The recipients (labels) of the message by its read rows and by its notification links.
    QStringList readRowsOf(const QString& mailGuid) const;
    QStringList notifiedBy(const QString& mailGuid) const;

    // Declared before the database, so it is destroyed after it and the directory is removed once
    // the files in it are closed.
    QTemporaryDir m_dir;
    // Gives every copy a file name of its own within m_dir: mail-1.db3, mail-2.db3 and so on.
    int m_copy = 0;
    std::unique_ptr<Database> m_db;
    // Holds a pointer to m_db and therefore has to go first, both here by declaration order and in
    // cleanup().
    std::unique_ptr<Session> m_session;
    QHash<QString, QString> m_guids;
};

void TestMailStore::initTestCase()
{
    // A failure in initTestCase() keeps Qt Test from running any test function, so later code can
    // rely on the directory.
    QVERIFY(m_dir.isValid());
    OrvoAccount::installApplication();
}

void TestMailStore::init()
{
    // Guids belong to one copy of the database; labels kept from the previous test would name
    // entities that the new copy does not have.
    m_guids.clear();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(m_dir, QStringLiteral("mail-%1.db3").arg(++m_copy), m_db.get(), AdminGuid));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);

    // P > TP ("Release") and Q > TQ; C1 and C2 are each other's parent in stored old data.
    makeEntity(QStringLiteral("P"), ProjectType);
    makeEntity(QStringLiteral("Q"), ProjectType);
    // The one entity with a name. The mention data writes "@Release" to show that a matching name
    // is not enough when its bearer is a task.
    makeEntity(QStringLiteral("TP"), TaskType, QStringLiteral("Release"));
    makeEntity(QStringLiteral("TQ"), TaskType);
    makeEntity(QStringLiteral("C1"), TaskType);
    makeEntity(QStringLiteral("C2"), TaskType);
    // X has no links of its own. It takes the caller's row in failingStepLeavesNothing() and has
    // the acting user as its sole subscriber in one notification row.
    makeEntity(QStringLiteral("X"), TaskType);
    // The parent holds the link: link() puts its first argument in entity_id and the second in
    // field_value_id, so P is the holder and TP the child.
    link(QStringLiteral("P"), QStringLiteral("TP"), QStringLiteral("child"));
    link(QStringLiteral("Q"), QStringLiteral("TQ"), QStringLiteral("child"));
    link(QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("child"));
    link(QStringLiteral("C2"), QStringLiteral("C1"), QStringLiteral("child"));

    // All users get the same login right, but only dora's call names a context. The tests build on
    // that difference: beta can be told about TQ, dora cannot.
    const QStringList loginOnly{QStringLiteral("login")};
    // "gone" starts as an ordinary user and is deleted below. "pipe|name" carries a bar, which the
    // mention lookup has to treat as part of the name.
    const QStringList plain{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                            QStringLiteral("gone"), QStringLiteral("pipe|name")};
    for (const QString& name : plain)
        m_guids.insert(name, AccountUsers::createUser(m_db.get(), name, Password, loginOnly));
    // dora reads P and what lies below it only.
    m_guids.insert(QStringLiteral("dora"),
                   AccountUsers::createUser(m_db.get(), QStringLiteral("dora"), Password, loginOnly,
                                            {{guid(QStringLiteral("P")), {QStringLiteral("read_context")}}}));
    // An empty guid means that a create call failed. Checking them together here stops the test
    // before it compares anything on a half-built fixture.
    for (const QString& made : qAsConst(m_guids))
        QVERIFY2(!made.isEmpty(), "fixture entity not made");
    // Deleting after creation keeps the guid in m_guids, so tests can still name this user as
    // recipient, subscriber or mention.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(guid(QStringLiteral("gone"))));
    // Has to follow the creation of the users: without an entry for gamma, guid() would return the
    // word itself and the session would act for a user that does not exist.
    actAs(QStringLiteral("gamma"));
}

void TestMailStore::cleanup()
{
    // A test that leaves early through a failed check skips its own reset. Clearing the switch
    // here keeps the injected failure from hitting the setup of the next test.
    Database::failStatements(QString(), 0);
    m_session.reset();
    m_db.reset();
}

// Keeps order and repeats, which the addressee rows depend on: "beta, alpha, beta" must reach the
// store exactly so.
QStringList TestMailStore::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

QStringList TestMailStore::labels(const QStringList& guids) const
{
    QStringList result;
    for (const QString& guid : guids)
        result << labelOf(guid);
    return result;
}

// Makes the user current without a login, by putting a granted token with that guid into the
// session's auth cache. This is where the gamma later seen as creator and sender comes from.
void TestMailStore::actAs(const QString& label)
{
    AuthToken token;
    token.setUserGuid(guid(label));
    token.setAccessGranted();
    m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
}

QString TestMailStore::makeEntity(const QString& label, qint32 type, const QString& name)
{
    const QString made = Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, AdminGuid);
    // Has to come before the name row, because idOf() finds the new entity through this entry.
    m_guids.insert(label, made);
    if (!name.isEmpty())
        SqlRows::run(m_db.get(), QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"),
                     {idOf(label), name});
    return made;
}

void TestMailStore::link(const QString& from, const QString& to, const QString& option)
{
    // A failed check ends link() and marks the test as failed, but the calling function itself
    // goes on.
    QVERIFY(SqlRows::run(m_db.get(), LinkSql, {guid(from), guid(to), option}));
}

// Binds the values to the question marks in order and returns the first column as text. A
// statement that cannot run yields the single entry "<failed>", so that a mistake in the SQL is
// not taken for an empty result.
QStringList TestMailStore::column(const QString& sql, const QVariantList& values) const
{
    OrvoSqlQuery query(m_db.get());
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

// Counts taken before and after a failed message must be equal as a list. field_name_data is left
// out on purpose, since failingStepLeavesNothing() adds a row of the caller's there that has to
// stay.
QStringList TestMailStore::tableCounts() const
{
    QStringList counts;
    for (const char* table : {"entity_data", "field_explanation_data", "field_mail_read", "field_relative_data"})
        counts << column(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    return counts;
}

int TestMailStore::mailCount() const
{
    return column(QStringLiteral("SELECT COUNT(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                                 " WHERE t.entity_type = 'mail'"))
        .value(0)
        .toInt();
}

// Each row is read as "guid:value" and a value of 0 is cut off, leaving a guid that labels() can
// translate. A row with 1 stays "{...}:1", matches no label and fails the comparison; a second row
// for the same user would show up as a repeated label.
QStringList TestMailStore::readRowsOf(const QString& mailGuid) const
{
    return sorted(labels(column(QStringLiteral("SELECT u.guid || ':' || r.field_value FROM field_mail_read r"
                                               " JOIN entity_data m ON m.entity_id = r.mail_id"
                                               " JOIN entity_data u ON u.entity_id = r.user_id WHERE m.guid = ?"),
                                {mailGuid})
                             .replaceInStrings(QStringLiteral(":0"), QString())));
}

// The message holds these links and the user is the target, the opposite direction to the
// "related" link, which the object holds.
QStringList TestMailStore::notifiedBy(const QString& mailGuid) const
{
    return sorted(labels(column(QStringLiteral("SELECT u.guid FROM field_relative_data l"
                                               " JOIN field_relative_options o ON o.id = l.field_option_id"
                                               " JOIN entity_data m ON m.entity_id = l.entity_id"
                                               " JOIN entity_data u ON u.entity_id = l.field_value_id"
                                               " WHERE o.field_value = 'notification' AND m.guid = ?"),
                                {mailGuid})));
}

void TestMailStore::recipientGuidsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The expected labels stand in the order of first mention, not alphabetically; the row about
    // punctuation expects beta before alpha.
    QTest::newRow("repeated mention counts once") << "@alpha asks @beta, then @alpha again"
                                                  << QStringList{"alpha", "beta"};
    QTest::newRow("after a blank") << "hello @beta" << QStringList{"beta"};
    QTest::newRow("start of a second line") << "hello\n@beta" << QStringList{"beta"};
    QTest::newRow("every line") << "@alpha\n@beta" << QStringList{"alpha", "beta"};
    QTest::newRow("after a tab") << "hello\t@beta" << QStringList{"beta"};
    // A mention needs the start of a line or white space before its at sign. The second one here
    // follows a letter, so it starts nothing and merely ends the name alpha; the same rule rejects
    // the e-mail address in the next row.
    QTest::newRow("written together") << "@alpha@beta" << QStringList{"alpha"};
    QTest::newRow("e-mail address") << "write to mail@alpha" << QStringList();
    QTest::newRow("bar inside the name") << "ask @pipe|name" << QStringList{"pipe|name"};
    QTest::newRow("bar in place of the at") << "ask |alpha" << QStringList();
    QTest::newRow("hash") << "#alpha #beta" << QStringList();
    QTest::newRow("name ends at punctuation") << "@beta, @alpha." << QStringList{"beta", "alpha"};
    QTest::newRow("task's name") << "see @Release" << QStringList();
    // gamma is the acting user and is still found: the lookup does not leave out the person who
    // writes.
    QTest::newRow("deleted user") << "@gone and @gamma" << QStringList{"gamma"};
    QTest::newRow("case mismatch") << "@Alpha" << QStringList();
    QTest::newRow("unknown name") << "@nobody" << QStringList();
    // The "%1" has to pass through the lookup as ordinary text, without disturbing the mentions on
    // either side of it.
    QTest::newRow("placeholder stays data") << "@alpha %1 @beta" << QStringList{"alpha", "beta"};
}

void TestMailStore::recipientGuidsFromText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(labels(Store(m_session.get()).recipientGuidsFromText(text)), expected);
}

void TestMailStore::sentMailHasRowsLinksAndPush()
{
    // A reply about TP from gamma to alpha and beta.
    const QString text = QStringLiteral("<b>%1</b> @x ü  ");
    // Lives outside the block, because the pushes are read after batch and transaction have ended.
    PushSink sink;
    QString source;
    QString mail;
    {
        ServerFunction::PushBatch batch(&sink);
        SqlTransaction transaction(m_db.get());
        // The source is sent in the same transaction as its reply, so the reply has to find an
        // entity that is not committed yet.
        const QJsonObject first = Store(m_session.get()).sendMail({}, QStringLiteral("first"), {}, {}, {});
        source = first.value(QStringLiteral("mailGuid")).toString();
        const QJsonObject sent = Store(m_session.get()).sendMail(guids({"alpha", "beta"}), text, source,
                                                                 guid(QStringLiteral("TP")), QString());
        QCOMPARE(sent.value(QStringLiteral("success")).toBool(), true);
        mail = sent.value(QStringLiteral("mailGuid")).toString();
        QCOMPARE(sent.value(QStringLiteral("recipients")).toArray(), QJsonArray::fromStringList(guids({"alpha", "beta"})));
        QVERIFY(transaction.commit());
        // Committing hands over nothing; the two pushes stay in the batch until send().
        QCOMPARE(sink.pushes.size(), 0);
        batch.send();
    }

    // The text must come back exactly as given, with the tags, the "%1", the non-ASCII letter and
    // the two blanks at its end.
    QCOMPARE(column(QStringLiteral("SELECT x.field_value FROM field_explanation_data x JOIN entity_data e"
                                   " ON e.entity_id = x.entity_id WHERE e.guid = ?"),
                    {mail}),
             QStringList{text});
    QCOMPARE(column(QStringLiteral("SELECT creator FROM entity_data WHERE guid = ?"), {mail}),
             QStringList{QString::number(idOf(QStringLiteral("gamma")))});
    QCOMPARE(readRowsOf(mail), QStringList({"alpha", "beta"}));
    QCOMPARE(notifiedBy(mail), QStringList({"alpha", "beta"}));
    // The source holds the reply as its "child", TP holds the message as "related".
    const QString linkSql = QStringLiteral(
        "SELECT COUNT(*) FROM field_relative_data l JOIN field_relative_options o ON o.id = l.field_option_id"
        " WHERE l.entity_id = ? AND l.field_value_id = ? AND o.field_value = ?");
    // A count of exactly one also catches a link stored twice.
    QCOMPARE(column(linkSql, {idOf(source), idOf(mail), QStringLiteral("child")}), QStringList{"1"});
    QCOMPARE(column(linkSql, {idOf(QStringLiteral("TP")), idOf(mail), QStringLiteral("related")}), QStringList{"1"});

    // One push for each message. The first belongs to the source, so the reply's is at index 1.
    QCOMPARE(sink.pushes.size(), 2);
    const ReadPush push = readPush(sink.pushes.at(1));
    QCOMPARE(push.id, QStringLiteral("MailServer;MailCreate;MailCreated"));
    // The sender is addressed too, after the recipients, while the "recipients" entry in the data
    // names alpha and beta only.
    QCOMPARE(push.recipients, guids({"alpha", "beta", "gamma"}));
    QVariantMap expected{{"guid", mail},
                         {"sender", guid(QStringLiteral("gamma"))},
                         {"srcMailGuid", source},
                         {"relatedObjGuid", guid(QStringLiteral("TP"))},
                         {"recipients", guids({"alpha", "beta"})}};
    QCOMPARE(push.data, expected);
}

void TestMailStore::withoutRecipientsOnlySourceAndRelated()
{
    PushSink sink;
    ServerFunction::PushBatch batch(&sink);
    const QJsonObject sent = Store(m_session.get()).sendMail({}, QString(), {}, guid(QStringLiteral("TQ")), {});
    QVERIFY(sent.value(QStringLiteral("success")).toBool());
    const QString mail = sent.value(QStringLiteral("mailGuid")).toString();
    // One empty string means that a text row exists and is empty; without a row the list itself
    // would be empty.
    QCOMPARE(column(QStringLiteral("SELECT x.field_value FROM field_explanation_data x JOIN entity_data e"
                                   " ON e.entity_id = x.entity_id WHERE e.guid = ?"),
                    {mail}),
             QStringList{QString()});
    QCOMPARE(readRowsOf(mail), QStringList());
    QCOMPARE(notifiedBy(mail), QStringList());
    batch.send();
    QCOMPARE(sink.pushes.size(), 1);
    const ReadPush push = readPush(sink.pushes.first());
    QCOMPARE(push.recipients, guids({"gamma"}));
    QCOMPARE(push.data.value(QStringLiteral("recipients")).toStringList(), QStringList());
    // A message without a source leaves the key out instead of sending it with an empty value.
    QVERIFY(!push.data.contains(QStringLiteral("srcMailGuid")));
}

void TestMailStore::addressees_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("related");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QStringList>("addressed");
    QTest::newRow("repeats once, in order") << QStringList{"beta", "alpha", "beta"} << "" << ""
                                            << QStringList{"beta", "alpha"};
    // Four kinds of entry are dropped without failing the message: a deleted user, an entity that
    // is no user, a guid nobody has and an empty string.
    QTest::newRow("no live user left out") << QStringList{"gone", "TP", "alpha", "{unknown}", ""} << "" << ""
                                           << QStringList{"alpha"};
    QTest::newRow("sender only when listed") << QStringList{"gamma", "dora"} << "" << ""
                                             << QStringList{"gamma", "dora"};
    // Naming an object narrows the addressees to those who may read it: dora has no right on TQ
    // and drops out, while in the next row she keeps her place for TP.
    QTest::newRow("non-reader of the related object") << QStringList{"dora", "beta"} << "TQ" << ""
                                                      << QStringList{"beta"};
    QTest::newRow("reader of the related object") << QStringList{"dora", "beta"} << "TP" << ""
                                                  << QStringList{"dora", "beta"};
    // An object given as creator is checked like a related one, so dora is dropped again. A user
    // as creator, in the row after it, sets no such condition.
    QTest::newRow("object as creator") << QStringList{"dora", "beta"} << "" << "TQ" << QStringList{"beta"};
    QTest::newRow("user as creator concerns nothing") << QStringList{"dora", "beta"} << "" << "alpha"
                                                      << QStringList{"dora", "beta"};
}

void TestMailStore::addressees()
{
    QFETCH(QStringList, recipients);
    QFETCH(QString, related);
    QFETCH(QString, creator);
    QFETCH(QStringList, addressed);

    PushSink sink;
    ServerFunction::PushBatch batch(&sink);
    const QJsonObject sent = Store(m_session.get()).sendMail(guids(recipients), QStringLiteral("hi"), {},
                                                             related.isEmpty() ? QString() : guid(related),
                                                             creator.isEmpty() ? QString() : guid(creator));
    QVERIFY(sent.value(QStringLiteral("success")).toBool());
    const QString mail = sent.value(QStringLiteral("mailGuid")).toString();
    QStringList answered;
    for (const QJsonValue& user : sent.value(QStringLiteral("recipients")).toArray())
        answered << user.toString();
    // The answer is compared unsorted, because the order of first appearance is part of the
    // result; the table rows below have no order to check.
    QCOMPARE(labels(answered), addressed);
    QCOMPARE(readRowsOf(mail), sorted(addressed));
    QCOMPARE(notifiedBy(mail), sorted(addressed));
    QCOMPARE(column(QStringLiteral("SELECT creator FROM entity_data WHERE guid = ?"), {mail}),
             QStringList{QString::number(idOf(creator.isEmpty() ? QStringLiteral("gamma") : creator))});
}

void TestMailStore::failingStepLeavesNothing_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QString>("related");
    QTest::addColumn<QString>("creator");
    // Three rows share this fragment, and only one statement fails, so the other columns decide
    // which link is hit. With alpha as recipient it is the notification link; without recipients
    // the reply link comes first; without a source as well, only the related link is left.
    const QString linkInsert = QStringLiteral("INSERT OR REPLACE INTO field_relative_data");
    QTest::newRow("savepoint") << "SAVEPOINT" << QStringList{"alpha"} << true << "TP" << "";
    QTest::newRow("entity") << "INSERT INTO entity_data" << QStringList{"alpha"} << true << "TP" << "";
    QTest::newRow("text") << "field_explanation_data" << QStringList{"alpha"} << true << "TP" << "";
    QTest::newRow("read row") << "field_mail_read" << QStringList{"alpha", "beta"} << true << "TP" << "";
    QTest::newRow("notification link") << linkInsert << QStringList{"alpha"} << true << "TP" << "";
    QTest::newRow("reply link") << linkInsert << QStringList() << true << "TP" << "";
    QTest::newRow("related link") << linkInsert << QStringList() << false << "TP" << "";
    // With an empty fragment no statement is made to fail; the unknown guid alone has to stop the
    // message.
    QTest::newRow("creator names no entity") << "" << QStringList{"alpha"} << false << "" << "{unknown}";
    QTest::newRow("related names no entity") << "" << QStringList{"alpha"} << false << "{unknown}" << "";
    // This fragment is no SQL but a mark for the test, which then deletes the source before
    // replying to it.
    QTest::newRow("source names no live entity") << "deleted source" << QStringList{"alpha"} << true << "" << "";
}

void TestMailStore::failingStepLeavesNothing()
{
    QFETCH(QString, fragment);
    QFETCH(QStringList, recipients);
    QFETCH(bool, reply);
    QFETCH(QString, related);
    QFETCH(QString, creator);

    QString source;
    {
        // The source gets a sink and a batch of its own, so its push cannot be counted among those
        // of the message under test.
        PushSink sink;
        ServerFunction::PushBatch batch(&sink);
        source = Store(m_session.get()).sendMail({}, QStringLiteral("source"), {}, {}, {})
                     .value(QStringLiteral("mailGuid"))
                     .toString();
        QVERIFY(!source.isEmpty());
    }
    if (fragment == QLatin1String("deleted source"))
        QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(source));
    // Taken after the source was sent and perhaps deleted, so its rows belong to the baseline.
    const QStringList before = tableCounts();
    const QString text = QStringLiteral("private words 7f3e");

    PushSink sink;
    MessageCapture log;
    {
        ServerFunction::PushBatch batch(&sink);
        SqlTransaction transaction(m_db.get());
        // The caller's own write before the message survives the message's failure.
        QVERIFY(SqlRows::run(m_db.get(),
                             QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"),
                             {idOf(QStringLiteral("X")), QStringLiteral("caller's")}));
        // Armed after the caller's insert and disarmed right after sendMail(), so the failure can
        // only strike a statement of the message, not the commit or the queries that follow.
        if (!fragment.isEmpty() && fragment != QLatin1String("deleted source"))
            Database::failStatements(fragment, 1);
        const QJsonObject sent = Store(m_session.get()).sendMail(
            guids(recipients), text, reply ? source : QString(), related.isEmpty() ? QString() : guid(related),
            creator.isEmpty() ? QString() : guid(creator));
        Database::failStatements(QString(), 0);
        // The whole answer is compared: a failed message gives no guid and no recipients.
        QCOMPARE(sent, QJsonObject({{"success", false}}));
        // The failure must undo the message's part only and leave the outer transaction fit to
        // commit.
        QVERIFY(transaction.commit());
        batch.send();
    }
    QCOMPARE(sink.pushes.size(), 0);
    QVERIFY2(!log.text().contains(text), "the text reached the log");
    QCOMPARE(column(QStringLiteral("SELECT field_value FROM field_name_data WHERE entity_id = ?"),
                    {idOf(QStringLiteral("X"))}),
             QStringList{"caller's"});
    QCOMPARE(tableCounts(), before);
}

void TestMailStore::notifySubscribedUsers_data()
{
    QTest::addColumn<QStringList>("subscriptions"); // "object:user"
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("related");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("notified");
    // The acting user is gamma; dora reads P and TP only.
    QTest::newRow("only the acting user subscribed") << QStringList{"X:gamma"} << "X" << "" << QStringList()
                                                     << QStringList();
    QTest::newRow("nobody subscribed") << QStringList() << "TP" << "" << QStringList() << QStringList();
    // alpha subscribes to both the task and its project and is still notified once; dora is found
    // only by climbing from TP to P.
    QTest::newRow("task reaches the project's subscribers once")
        << QStringList{"TP:beta", "TP:alpha", "P:alpha", "P:dora"} << "TP" << "" << QStringList()
        << QStringList{"alpha", "beta", "dora"};
    QTest::newRow("excluded are skipped") << QStringList{"TP:beta", "P:alpha", "P:dora"} << "TP" << ""
                                          << QStringList{"beta", "dora"} << QStringList{"alpha"};
    // dora subscribes to TQ itself but may not read it, while beta is found one level up at Q.
    QTest::newRow("subscriber without read right")
        << QStringList{"TQ:dora", "Q:beta"} << "TQ" << "" << QStringList() << QStringList{"beta"};
    // Reading the changed object is not enough: dora may read TP, but the message also names TQ,
    // which she may not.
    QTest::newRow("related object the subscriber may not read")
        << QStringList{"TP:dora", "TP:alpha"} << "TP" << "TQ" << QStringList() << QStringList{"alpha"};
    QTest::newRow("deleted subscriber") << QStringList{"TP:gone", "TP:beta"} << "TP" << "" << QStringList()
                                        << QStringList{"beta"};
    // Climbing from C1 leads to C2 and back to C1. The walk has to end there with each subscriber
    // found once, gamma left out as the acting user.
    QTest::newRow("stored parent cycle ends") << QStringList{"C1:alpha", "C2:beta", "C2:gamma"} << "C1" << ""
                                              << QStringList() << QStringList{"alpha", "beta"};
}

void TestMailStore::notifySubscribedUsers()
{
    QFETCH(QStringList, subscriptions);
    QFETCH(QString, object);
    QFETCH(QString, related);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, notified);

    // "TP:beta" splits into the object TP, which holds the link, and the user beta.
    for (const QString& subscription : subscriptions)
        link(subscription.section(QLatin1Char(':'), 0, 0), subscription.section(QLatin1Char(':'), 1),
             QStringLiteral("subscription"));
    const QStringList excludedGuids = guids(excluded);
    const int mailsBefore = mailCount();

    PushSink sink;
    QStringList reached;
    {
        ServerFunction::PushBatch batch(&sink);
        // Having nobody to notify counts as success too; the rows with an empty expectation rely
        // on that.
        QVERIFY(Store(m_session.get())
                    .notifySubscribedUsers(guid(object), QStringLiteral("changed"),
                                           related.isEmpty() ? QString() : guid(related), QString(),
                                           QSet<QString>(excludedGuids.cbegin(), excludedGuids.cend()), &reached));
        batch.send();
    }
    QCOMPARE(sorted(labels(reached)), notified);
    // All subscribers share one message, and none is created when nobody is left to receive it.
    QCOMPARE(mailCount(), mailsBefore + (notified.isEmpty() ? 0 : 1));
    QCOMPARE(sink.pushes.size(), notified.isEmpty() ? 0 : 1);
    if (notified.isEmpty())
        return;
    const QString mail = readPush(sink.pushes.first()).data.value(QStringLiteral("guid")).toString();
    QCOMPARE(readRowsOf(mail), notified);
    QCOMPARE(notifiedBy(mail), notified);
}

void TestMailStore::failedNotificationIsReported()
{
    link(QStringLiteral("TP"), QStringLiteral("alpha"), QStringLiteral("subscription"));
    const QStringList before = tableCounts();
    MessageCapture log;
    QStringList reached;
    {
        PushSink sink;
        ServerFunction::PushBatch batch(&sink);
        // The switch stays armed for one failure, which the read row of the notification uses up;
        // the later queries on that table in tableCounts() run normally.
        Database::failStatements(QStringLiteral("field_mail_read"), 1);
        QVERIFY(!Store(m_session.get())
                     .notifySubscribedUsers(guid(QStringLiteral("TP")), QStringLiteral("secret plan"), QString(),
                                            QString(), {}, &reached));
        batch.send();
        QCOMPARE(sink.pushes.size(), 0);
    }
    // The log has to report the failure by its code and yet keep the message text out.
    QVERIFY(log.text().contains(QStringLiteral("failed with error code 2")));
    QVERIFY(!log.text().contains(QStringLiteral("secret plan")));
    QCOMPARE(reached, QStringList());
    QCOMPARE(tableCounts(), before);
}

QTEST_GUILESS_MAIN(TestMailStore)
#include "tst_mailstore.moc"
