// The module "NoteServer" and NoteClient over the wire: a real server on 127.0.0.1, the owner
// with two sessions, another user, a user with a stray link to the owner's note and the
// administrator. Rows are read back with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "messaging/noteclient.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/failnextfunction.h"
#include "support/messagecapture.h"
#include "support/pushsubscription.h"
#include "support/raisepushfunction.h"
#include "support/scriptedfunction.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/sqlrows.h"
#include "support/standinscript.h"
#include "support/testmodule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace AppServer;

namespace {

// One server and five connected NotePeers are set up in initTestCase() and shared by all tests.
// Requests go out through a NoteClient or as a raw ask(), and each client's signals gather in its
// NoteSignals log, from which tests take them in order. Since the logs live on, a test has to take
// every signal it causes, from both of ann's sessions, or the next test meets a leftover first.
// That a push did not arrive is shown by order, not by waiting: the peer makes another request,
// and its answer must be the next entry.
constexpr int Wait = 10000;
// Used for an entity that is not a note, to see how the note functions treat a guid of the wrong
// kind.
constexpr qint32 TaskType = 7;
const QString Password = QStringLiteral("pw");
// Markup, a placeholder, a mention and a non-ASCII letter: all of it is data.
const QString Body = QString::fromUtf8("<b>%1</b> @x \xc3\xbc");
// The module is registered under this name in initTestCase() and asked by it in the tests, so both
// have to use the same constant.
const QString HooksModule = QStringLiteral("NoteTestHooks");

// Every signal of a NoteClient in order, as its name followed by its arguments.
class NoteSignals : public SignalLog
{
public:
    explicit NoteSignals(NoteClient* client)
    {
        record(client, &NoteClient::sigNoteList);
        record(client, &NoteClient::sigNoteGetProperties);
        record(client, &NoteClient::sigNoteCreated);
        record(client, &NoteClient::sigPushNoteCreated);
        record(client, &NoteClient::sigPushNoteDeleted);
        record(client, &NoteClient::sigPushNoteModified);
        // A refused request becomes an entry in the log as well, so it shows up in place of the
        // expected signal instead of leaving take() with nothing.
        recordFailures(client);
    }
};

// One user's session with a NoteClient that receives the note pushes.
struct NotePeer
{
    std::unique_ptr<ServerPeer> peer;
    // Made by the peer's session and only referred to here; it stays null until connectPeer() gets
    // that far.
    NoteClient* client = nullptr;
    // Members are destroyed in reverse order, so the log goes before the session whose client it
    // listens to.
    std::unique_ptr<NoteSignals> seen;
};

} // namespace

// Nothing is reset between tests. annNote and bobNote have to keep their texts to the end, because
// rights() compares them after every row; a test that changes a text or deletes something makes a
// note of its own first.
class TestNotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void bodyIsStoredAndAnsweredByteForByte();
    void creationReachesTheOwnersSessionsOnly();
    void emptyTextMakesANoteWithoutText();
    void eachUserListsOwnNotesOnly();
    void rights_data();
    void rights();
    void changesReachTheOwnerOnly();
    void deleteRemovesEveryRowOfTheNote();
    void failedDeleteKeepsEverything();
    void listAnswerWithoutNotesIsEmpty();
    void unregisteredPushEmitsNothing();

private:
    bool connectPeer(NotePeer& peer, const QString& name, const QString& password);
    QString createNote(NotePeer& owner, const QString& text);
    QVariant resolved(const QVariant& value) const;
    // The sqlite3 shell's answer to a count of rows naming the note's entity id.
    int rowsOf(const QString& table, const QString& column, qint32 entityId) const;
    qint32 entityIdOf(const QString& guid) const;
    QStringList shell(const QString& sql) const;

    // Set by the test and read by the module callback while a connection is being set up. The
    // atomic type allows the two to run in different threads.
    std::atomic<bool> m_standIn{false};
    std::unique_ptr<TestServer> m_server;
    // The first of two sessions of the same user. A push for ann arrives in both logs and has to
    // be taken from both, even where a test looks at only one of them.
    NotePeer m_annA;
    NotePeer m_annB;
    NotePeer m_bob;
    NotePeer m_eve;
    NotePeer m_admin;
    QString m_ann;
    QString m_bobGuid;
    QString m_eveGuid;
    // Labels ("annNote", "bobNote", "task", user names) to guids.
    QHash<QString, QString> m_guids;
};

void TestNotes::initTestCase()
{
    // Skipping in initTestCase() skips all the tests, as none can do without the encrypted
    // connection.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // The callback fills the module list and looks at m_standIn each time it runs, which lets
    // listAnswerWithoutNotesIsEmpty() get other modules for a single connection.
    m_server = std::make_unique<TestServer>([this](QList<ServerModule*>& modules) {
        // Test hooks that run in the session thread of the asking connection.
        modules << new TestModule(HooksModule, {new FailNextFunction, new RaisePushFunction});
        // "NoteList" answering OK without data: takes the place of the note module.
        if (m_standIn)
            modules << new TestModule(QStringLiteral("NoteServer"),
                                      ScriptedFunction::make({"NoteList"}, std::make_shared<StandInScript>()));
    });
    QVERIFY(m_server->prepare());
    {
        // The users are written straight to the database file after prepare() has made it and
        // before start(). The block closes this connection before the server begins its work.
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        m_ann = AccountUsers::createUser(&db, QStringLiteral("ann"), Password);
        m_bobGuid = AccountUsers::createUser(&db, QStringLiteral("bob"), Password);
        m_eveGuid = AccountUsers::createUser(&db, QStringLiteral("eve"), Password);
        // ann is the creator of the task, so when she is turned away from it in rights(), the
        // reason is its type and not a foreign owner.
        m_guids.insert(QStringLiteral("task"),
                       Utility::SqlUtil(&db).createEntity(nullptr, TaskType, nullptr, nullptr, m_ann));
        QVERIFY(!m_ann.isEmpty() && !m_bobGuid.isEmpty() && !m_eveGuid.isEmpty());
        QVERIFY(!m_guids.value(QStringLiteral("task")).isEmpty());
        m_guids.insert(QStringLiteral("ann"), m_ann);
    }
    QVERIFY(m_server->start());
    QVERIFY(connectPeer(m_annA, QStringLiteral("ann"), Password));
    QVERIFY(connectPeer(m_annB, QStringLiteral("ann"), Password));
    QVERIFY(connectPeer(m_bob, QStringLiteral("bob"), Password));
    QVERIFY(connectPeer(m_eve, QStringLiteral("eve"), Password));
    QVERIFY(connectPeer(m_admin, TestServer::adminName(), TestServer::adminPassword()));

    // createNote() returns a null string when answer and push do not fit together; the check below
    // covers both notes at once.
    m_guids.insert(QStringLiteral("annNote"), createNote(m_annA, Body));
    m_guids.insert(QStringLiteral("bobNote"), createNote(m_bob, QStringLiteral("bob's")));
    QVERIFY(!m_guids.value(QStringLiteral("annNote")).isEmpty() && !m_guids.value(QStringLiteral("bobNote")).isEmpty());
    // The push for annNote also reached ann's second session. Taking it here lets the tests start
    // with empty logs.
    QCOMPARE(m_annB.seen->take(1).size(), 1);
    // Eve links herself to ann's note the way the owner link looks; that makes her no owner.
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    // Like the owner's link, this one has the user in entity_id and the note in field_value_id, so
    // annNote has two such rows from here on. Tests that expect exactly one link row therefore
    // count on a new note.
    QVERIFY(SqlRows::run(&db,
                         QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, "
                                        "field_option_id, field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0 "
                                        "FROM entity_data a, entity_data b, field_relative_options o "
                                        "WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'related'"),
                         {m_eveGuid, m_guids.value(QStringLiteral("annNote"))}));
}

void TestNotes::cleanupTestCase()
{
    // The order within the loop matters: the client is ended first, then the log that listens to
    // it goes, then the session that made it. The server follows after the loop, when nobody is
    // connected any more.
    for (NotePeer* peer : {&m_annA, &m_annB, &m_bob, &m_eve, &m_admin}) {
        // A peer has no client when the setup was skipped or broke off before its turn.
        if (peer->client)
            peer->client->setDone();
        peer->seen.reset();
        peer->peer.reset();
    }
    m_server.reset();
}

// Returns false at the first step that fails, so a caller can check the whole connection with one
// QVERIFY. On success the peer is connected, logged and subscribed to the note pushes.
bool TestNotes::connectPeer(NotePeer& peer, const QString& name, const QString& password)
{
    peer.peer = ServerPeer::forUser(*m_server, name, password);
    ServerPeer* server = peer.peer.get();
    if (!server->waitConnected(Wait))
        return false;
    peer.client = server->session.createClient<NoteClient>(OrvoSession::Main);
    if (!peer.client)
        return false;
    // Listening tells the client which pushes to handle, while subscribeAll() below makes the
    // server send them. A push needs both to become a signal.
    for (const QString& id : NoteClient::pushIds())
        peer.client->listenToPushEvent(id);
    // The log is attached before the subscription, so a push that arrives as soon as the
    // subscription holds is not missed.
    peer.seen = std::make_unique<NoteSignals>(peer.client);
    return subscribeAll(server->session, NoteClient::pushIds(), Wait);
}

// Creates a note through the client and returns its guid, which the answer and the push to the
// owner's session (in either order) must agree on; a null text when they do not.
QString TestNotes::createNote(NotePeer& owner, const QString& text)
{
    owner.client->createNote(text);
    QList<QVariantList> seen = owner.seen->take(2);
    // Answer and push may arrive in either order. Sorting by signal name puts them in a fixed one:
    // "sigNoteCreated" comes before "sigPushNoteCreated", because N sorts before P.
    std::sort(seen.begin(), seen.end(),
              [](const QVariantList& l, const QVariantList& r) { return l.value(0).toString() < r.value(0).toString(); });
    // The size is tested first, so that at() is not reached with too few entries. After that both
    // names must fit and both guids be equal.
    if (seen.size() != 2 || seen.at(0).value(0) != QLatin1String("sigNoteCreated")
        || seen.at(1).value(0) != QLatin1String("sigPushNoteCreated") || seen.at(0).value(1) != seen.at(1).value(1))
        return QString();
    return seen.first().value(1).toString();
}

// Strings "$label" become the label's guid, also inside lists and maps.
QVariant TestNotes::resolved(const QVariant& value) const
{
    // "$annNote" loses its first character and is looked up as "annNote". An unknown label gives
    // an empty string, and text without the dollar sign stays as it is.
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString();
        return text.startsWith(QLatin1Char('$')) ? QVariant(m_guids.value(text.mid(1))) : value;
    }
    // A string list is a type of its own for QVariant and needs its own branch; the result stays a
    // QStringList, as rights() expects when it compares guids.
    if (value.userType() == QMetaType::QStringList) {
        QStringList list;
        for (const QString& item : value.toStringList())
            list << resolved(item).toString();
        return list;
    }
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << resolved(item);
        return list;
    }
    // Only the values are replaced; the keys are parameter names and stay.
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = resolved(it.value());
        return map;
    }
    return value;
}

// A failed call prints a warning and returns whatever lines there are. The callers supply a
// default for the missing first line that cannot pass for a real result.
QStringList TestNotes::shell(const QString& sql) const
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

// Without an answer the result is -1, which no count can be, so a failed shell call fails a check
// for 0 just as it fails one for 1.
int TestNotes::rowsOf(const QString& table, const QString& column, qint32 entityId) const
{
    return shell(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(table, column).arg(entityId))
        .value(0, QStringLiteral("-1"))
        .toInt();
}

// Gives 0 when no entity has the guid, which is why tests check for an id above 0 before they
// count rows with it.
qint32 TestNotes::entityIdOf(const QString& guid) const
{
    // The guid is the server's own braced UUID text, safe to write into the shell's statement.
    return shell(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = '%1'").arg(guid))
        .value(0, QStringLiteral("0"))
        .toInt();
}

void TestNotes::bodyIsStoredAndAnsweredByteForByte()
{
    // Begins before the first request, so that whatever is logged while the note is created, read
    // and changed can be searched at the end.
    MessageCapture log;
    const QString guid = createNote(m_annA, Body);
    QVERIFY(!guid.isEmpty());
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteCreated", guid}}));

    // From outside the server: the stored bytes are the sent UTF-8, nothing trimmed or rendered.
    const qint32 id = entityIdOf(guid);
    // Comparing hex digits keeps the shell's output encoding out of the check. SQLite writes them
    // in capitals, hence toUpper(): the leading "<b>" of the text reads 3C623E.
    QCOMPARE(shell(QStringLiteral("SELECT hex(field_value) FROM field_explanation_data WHERE entity_id = %1").arg(id)),
             QStringList{QString::fromLatin1(Body.toUtf8().toHex().toUpper())});

    m_annA.client->getNoteProperties({guid}, {"annotation", "color", "creator", "entityType"});
    const QList<QVariantList> answer = m_annA.seen->take(1);
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.first().first().toString(), QStringLiteral("sigNoteGetProperties"));
    const QJsonArray objects = answer.first().at(1).toJsonArray();
    QCOMPARE(objects.size(), 1);
    const QJsonObject note = objects.first().toObject();
    QCOMPARE(note.value("guid").toString(), guid);
    QCOMPARE(note.value("annotation").toString(), Body);
    // No colour was set for this note, so it reads as an empty string.
    QCOMPARE(note.value("color").toString(), QString());
    QCOMPARE(note.value("creator").toString(), m_ann);
    QCOMPARE(note.value("entityType").toString(), QStringLiteral("note"));

    // A changed text is data too: "%1" is no placeholder, surrounding blanks stay.
    const QString changed = QStringLiteral("  %1 %2 ") + Body;
    m_annA.client->setNoteProperties(guid, {EventData("annotation", changed)});
    // A change has no answer signal in the log: the asking session gets the same single push as
    // the other one, with the note's guid and the user who made the change.
    QCOMPARE(m_annA.seen->take(1), QList<QVariantList>({{"sigPushNoteModified", guid, m_ann}}));
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteModified", guid, m_ann}}));
    QCOMPARE(shell(QStringLiteral("SELECT hex(field_value) FROM field_explanation_data WHERE entity_id = %1").arg(id)),
             QStringList{QString::fromLatin1(changed.toUtf8().toHex().toUpper())});
    // Never logged.
    QVERIFY2(!log.text().contains(QLatin1String("<b>%1</b>")), qPrintable(log.text()));
}

void TestNotes::creationReachesTheOwnersSessionsOnly()
{
    // The helper has already taken answer and push from the first session; the line after the
    // check takes the push from the second.
    const QString guid = createNote(m_annA, QStringLiteral("mine"));
    QVERIFY(!guid.isEmpty());
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteCreated", guid}}));
    // Each of the others then creates a note of its own: its first push is that one, so the
    // owner's push, which would have come before, reached none of them.
    for (NotePeer* other : {&m_bob, &m_eve, &m_admin}) {
        // Only their own answer and push: a third signal fails the helper.
        const QString theirs = createNote(*other, QStringLiteral("theirs"));
        QVERIFY(!theirs.isEmpty());
        QVERIFY(theirs != guid);
    }
    // And none of theirs reached the owner.
    m_annA.client->listNotes({});
    // The list answer has to be the very next entry. Had a push of one of the three others come
    // through, it would stand here instead.
    QCOMPARE(m_annA.seen->take(1).first().first().toString(), QStringLiteral("sigNoteList"));
    m_annB.client->listNotes({});
    QCOMPARE(m_annB.seen->take(1).first().first().toString(), QStringLiteral("sigNoteList"));
}

void TestNotes::emptyTextMakesANoteWithoutText()
{
    const QString guid = createNote(m_bob, QString());
    QVERIFY(!guid.isEmpty());
    const qint32 id = entityIdOf(guid);
    QVERIFY(id > 0);
    // An empty text leaves no row at all, not a row with an empty value.
    QCOMPARE(rowsOf("field_explanation_data", "entity_id", id), 0);
    QCOMPARE(rowsOf("field_color_data", "entity_id", id), 0);
    // Absent "annotation" is the same.
    const RawAnswer answer = m_bob.peer->ask("NoteServer", "NoteCreate", {});
    QCOMPARE(answer.code, 0);
    const QString second = answer.data.value("guid").toString();
    // A raw ask() returns its answer directly and causes no answer signal, so the log holds the
    // push alone and createNote(), which waits for two entries, cannot be used here.
    QCOMPARE(m_bob.seen->take(1), QList<QVariantList>({{"sigPushNoteCreated", second}}));
    QCOMPARE(rowsOf("field_explanation_data", "entity_id", entityIdOf(second)), 0);
    // The count is 1 only if the entity exists and its type is "note", so an entity of another
    // type would fail it too.
    QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity ON types_entity.id = "
                                  "entity_data.entity_type WHERE guid = '%1' AND types_entity.entity_type = 'note'")
                       .arg(second)),
             QStringList{"1"});
}

void TestNotes::eachUserListsOwnNotesOnly()
{
    // Returns the listed notes by guid. Any other signal than the list gives an empty map, which
    // the contains() checks then report.
    const auto listed = [](NotePeer& peer, const QStringList& properties) {
        peer.client->listNotes(properties);
        const QList<QVariantList> seen = peer.seen->take(1);
        QMap<QString, QJsonObject> notes;
        if (seen.size() == 1 && seen.first().first() == QLatin1String("sigNoteList")) {
            for (const QJsonValue& note : seen.first().at(1).toJsonArray())
                notes.insert(note.toObject().value("guid").toString(), note.toObject());
        }
        return notes;
    };
    const QMap<QString, QJsonObject> ann = listed(m_annA, {"annotation"});
    QVERIFY(ann.contains(m_guids.value("annNote")));
    QVERIFY(!ann.contains(m_guids.value("bobNote")));
    // Whole objects are compared: the answer may hold the guid and the property asked for, and
    // nothing else.
    QCOMPARE(ann.value(m_guids.value("annNote")),
             QJsonObject({{"guid", m_guids.value("annNote")}, {"annotation", Body}}));
    // Without properties: the guid only.
    const QMap<QString, QJsonObject> bob = listed(m_bob, {});
    QVERIFY(bob.contains(m_guids.value("bobNote")));
    QVERIFY(!bob.contains(m_guids.value("annNote")));
    QCOMPARE(bob.value(m_guids.value("bobNote")), QJsonObject({{"guid", m_guids.value("bobNote")}}));
    // Eve's stray link to ann's note lists nothing: she made no note of her own before.
    const QMap<QString, QJsonObject> eve = listed(m_eve, {"annotation"});
    QVERIFY(!eve.contains(m_guids.value("annNote")));
    for (const QJsonObject& note : eve)
        QVERIFY(note.value("annotation").toString() != Body);
}

// Labels with a dollar sign stand for guids, which rights() fills in through resolved(). The rows
// expect code 0 for an answered request, 6 for changing or deleting what is not the requester's
// note, and 3 for a missing or unfit parameter, with "set a task" as a case of 6.
void TestNotes::rights_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The guids of the answer's "objects"; checked when the answer is OK.
    QTest::addColumn<QStringList>("objects");

    const QVariantMap getAnn{{"guids", QStringList{"$annNote"}}, {"properties", QStringList{"annotation"}}};
    const QVariantMap deleteAnn{{"guid", "$annNote"}};
    const QVariantMap setAnn{{"objects", QVariantList{QVariantMap{{"guid", "$annNote"}, {"annotation", "x"}}}}};

    QTest::newRow("get own") << "ann" << "NoteGetProperties" << getAnn << 0 << "" << QStringList{"$annNote"};
    // Five guids go in and one note comes out: the repeat counts once, while bob's note, the task
    // and the user are left out without an error.
    QTest::newRow("get own twice, another's and a task")
        << "ann" << "NoteGetProperties"
        << QVariantMap{{"guids", QStringList{"$annNote", "$bobNote", "$annNote", "$task", "$ann"}},
                       {"properties", QStringList{"annotation"}}}
        << 0 << "" << QStringList{"$annNote"};
    // Reading another's note is answered with an empty list, while deleting or changing it is
    // refused with an error code further down.
    QTest::newRow("get another user's") << "bob" << "NoteGetProperties" << getAnn << 0 << "" << QStringList();
    QTest::newRow("get through a stray link") << "eve" << "NoteGetProperties" << getAnn << 0 << "" << QStringList();
    // The administrator gets no further than any other user: nothing on reading, a refusal on
    // deleting and changing.
    QTest::newRow("get as administrator") << "admin" << "NoteGetProperties" << getAnn << 0 << "" << QStringList();
    QTest::newRow("get without guids") << "ann" << "NoteGetProperties"
                                       << QVariantMap{{"properties", QStringList{"annotation"}}} << 3 << ""
                                       << QStringList();
    QTest::newRow("get without properties") << "ann" << "NoteGetProperties"
                                            << QVariantMap{{"guids", QStringList{"$annNote"}}} << 3 << ""
                                            << QStringList();

    QTest::newRow("delete another user's") << "bob" << "NoteDelete" << deleteAnn << 6 << "" << QStringList();
    QTest::newRow("delete through a stray link") << "eve" << "NoteDelete" << deleteAnn << 6 << "" << QStringList();
    QTest::newRow("delete as administrator") << "admin" << "NoteDelete" << deleteAnn << 6 << "" << QStringList();
    QTest::newRow("delete without guid") << "ann" << "NoteDelete" << QVariantMap() << 3 << "Missing guid"
                                         << QStringList();
    // A guid that is present but empty gets past the check for a missing one and fails at the
    // type, hence the other message.
    QTest::newRow("delete an empty guid") << "ann" << "NoteDelete" << QVariantMap{{"guid", ""}} << 3
                                          << "Wrong entity type." << QStringList();
    QTest::newRow("delete a task") << "ann" << "NoteDelete" << QVariantMap{{"guid", "$task"}} << 3
                                   << "Wrong entity type." << QStringList();

    QTest::newRow("set another user's") << "bob" << "NoteSetProperties" << setAnn << 6 << "" << QStringList();
    QTest::newRow("set through a stray link") << "eve" << "NoteSetProperties" << setAnn << 6 << "" << QStringList();
    QTest::newRow("set as administrator") << "admin" << "NoteSetProperties" << setAnn << 6 << "" << QStringList();
    // The permitted change comes first on purpose. The request has to fail as a whole, and
    // rights() sees that by finding the old text in annNote, not the "x".
    QTest::newRow("set own and then another's")
        << "ann" << "NoteSetProperties"
        << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "$annNote"}, {"annotation", "x"}},
                                                QVariantMap{{"guid", "$bobNote"}, {"annotation", "y"}}}}}
        << 6 << "" << QStringList();
    const QVariantMap setTask{{"objects", QVariantList{QVariantMap{{"guid", "$task"}, {"annotation", "x"}}}}};
    // Changing a task gives 6, whereas deleting one gives 3 with a message about the type.
    QTest::newRow("set a task") << "ann" << "NoteSetProperties" << setTask << 6 << "" << QStringList();
    QTest::newRow("set without objects") << "ann" << "NoteSetProperties" << QVariantMap() << 3 << "" << QStringList();
}

void TestNotes::rights()
{
    QFETCH(QString, requester);
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QStringList, objects);

    const QHash<QString, NotePeer*> peers{{"ann", &m_annA}, {"bob", &m_bob}, {"eve", &m_eve}, {"admin", &m_admin}};
    // Asked raw and not through NoteClient, so that code and message can be compared and
    // parameters can be left out.
    const RawAnswer answer = peers.value(requester)->peer->ask("NoteServer", function, resolved(params).toMap());
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    if (code == 0 && function == QLatin1String("NoteGetProperties")) {
        QStringList answered;
        for (const QVariant& object : answer.data.value("objects").toList())
            answered << object.toMap().value("guid").toString();
        // Compared as lists, so that a note answered twice would fail as well.
        QCOMPARE(answered, resolved(objects).toStringList());
    }
    // Refusals change nothing: both notes keep their texts.
    const QString texts = QStringLiteral(
        "SELECT field_value FROM field_explanation_data JOIN entity_data USING (entity_id) WHERE guid IN ('%1', '%2') "
        "ORDER BY guid = '%1' DESC");
    // The comparison in the ORDER BY is 1 for ann's note and 0 for bob's, so descending order puts
    // ann's text first whatever the guids are. The check runs after every row, the successful
    // reads included.
    QCOMPARE(shell(texts.arg(m_guids.value("annNote"), m_guids.value("bobNote"))), QStringList({Body, "bob's"}));
}

void TestNotes::changesReachTheOwnerOnly()
{
    const QString guid = createNote(m_annA, QStringLiteral("to change"));
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteCreated", guid}}));
    // The change comes from the second session, to show that the first one hears of it as well.
    m_annB.client->setNoteProperties(guid, {EventData("color", "ff8800"), EventData("annotation", "changed")});
    // Two properties set in one call make one push. A second one would stand in the log ahead of
    // the property answer taken below.
    const QList<QVariantList> modified{{"sigPushNoteModified", guid, m_ann}};
    QCOMPARE(m_annA.seen->take(1), modified);
    QCOMPARE(m_annB.seen->take(1), modified);

    m_annA.client->getNoteProperties({guid}, {"color", "annotation"});
    const QJsonObject note{{"guid", guid}, {"color", "ff8800"}, {"annotation", "changed"}};
    QCOMPARE(m_annA.seen->take(1), QList<QVariantList>({{"sigNoteGetProperties", QJsonArray{note}}}));

    // Bob changes his own note: the first push he sees is his own, so ann's reached him not.
    m_bob.client->setNoteProperties(m_guids.value("bobNote"), {EventData("color", "00ff00")});
    // The last value names the user who made the change, here bob and not ann.
    QCOMPARE(m_bob.seen->take(1), QList<QVariantList>({{"sigPushNoteModified", m_guids.value("bobNote"), m_bobGuid}}));
    m_admin.client->listNotes({});
    QCOMPARE(m_admin.seen->take(1).first().first().toString(), QStringLiteral("sigNoteList"));
    // Nor did his reach ann.
    m_annA.client->listNotes({});
    QCOMPARE(m_annA.seen->take(1).first().first().toString(), QStringLiteral("sigNoteList"));
}

void TestNotes::deleteRemovesEveryRowOfTheNote()
{
    const QString guid = createNote(m_annA, QStringLiteral("short-lived"));
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteCreated", guid}}));
    // The colour is set so that field_color_data has a row too, and its removal can be seen.
    m_annA.client->setNoteProperties(guid, {EventData("color", "123456")});
    QCOMPARE(m_annA.seen->take(1).size(), 1);
    QCOMPARE(m_annB.seen->take(1).size(), 1);
    // Read while the note exists; after the deletion the guid no longer leads to an id to count
    // by.
    const qint32 id = entityIdOf(guid);
    QVERIFY(id > 0);
    // Every table with its column that names the note. In the link table this is field_value_id,
    // because the owner holds the link and the note is its target.
    const QList<QPair<QString, QString>> rows{
        {"entity_data", "entity_id"},
        {"field_explanation_data", "entity_id"},
        {"field_color_data", "entity_id"},
        {"field_lastmodifiedtime_data", "entity_id"},
        {"field_lastmodifiedtime_private_data", "entity_id"},
        {"field_relative_data", "field_value_id"},
    };
    // A row in each table beforehand makes the zeros after the deletion mean something.
    for (const auto& row : rows)
        QVERIFY2(rowsOf(row.first, row.second, id) == 1, qPrintable(row.first));

    // Deleted from the session that did not create the note: the right belongs to the user, not to
    // the connection.
    m_annB.client->deleteNote(guid);
    // No answer signal: the push tells both sessions.
    const QList<QVariantList> deleted{{"sigPushNoteDeleted", guid}};
    QCOMPARE(m_annA.seen->take(1), deleted);
    QCOMPARE(m_annB.seen->take(1), deleted);
    for (const auto& row : rows)
        QVERIFY2(rowsOf(row.first, row.second, id) == 0, qPrintable(row.first));

    m_annA.client->listNotes({});
    const QList<QVariantList> listed = m_annA.seen->take(1);
    QCOMPARE(listed.size(), 1);
    for (const QJsonValue& note : listed.first().at(1).toJsonArray())
        QVERIFY(note.toObject().value("guid").toString() != guid);
    // Asking for the deleted guid is no error; it is passed over like a foreign note and the list
    // is empty.
    m_annA.client->getNoteProperties({guid}, {"annotation"});
    QCOMPARE(m_annA.seen->take(1), QList<QVariantList>({{"sigNoteGetProperties", QJsonArray()}}));
    // Gone for good: a second deletion finds no note of ann's and deletes nothing more.
    QCOMPARE(m_annA.peer->ask("NoteServer", "NoteDelete", {{"guid", guid}}).code, 6);

    // Bob saw nothing of it: his first signal is the answer to his own request.
    m_bob.client->listNotes({});
    QCOMPARE(m_bob.seen->take(1).first().first().toString(), QStringLiteral("sigNoteList"));
}

void TestNotes::failedDeleteKeepsEverything()
{
    const QString guid = createNote(m_annA, QStringLiteral("survivor"));
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteCreated", guid}}));
    m_annA.client->setNoteProperties(guid, {EventData("color", "abcdef")});
    QCOMPARE(m_annA.seen->take(1).size(), 1);
    QCOMPARE(m_annB.seen->take(1).size(), 1);
    const qint32 id = entityIdOf(guid);
    // Adds up the same six tables. A shell call that fails contributes -1, so it cannot go
    // unnoticed in a sum of 6.
    const auto rowCount = [&] {
        return rowsOf("entity_data", "entity_id", id) + rowsOf("field_explanation_data", "entity_id", id)
               + rowsOf("field_color_data", "entity_id", id) + rowsOf("field_lastmodifiedtime_data", "entity_id", id)
               + rowsOf("field_lastmodifiedtime_private_data", "entity_id", id)
               + rowsOf("field_relative_data", "field_value_id", id);
    };
    QCOMPARE(rowCount(), 6);

    // The last statement fails, after the link, the stamps, text and colour are gone.
    const QVariantMap failure{{"fragment", "DELETE FROM entity_data"}, {"count", 1}};
    // The hook runs in the session thread of whoever asks, so the same peer has to arm the failure
    // and send the deletion.
    QCOMPARE(m_annA.peer->ask(HooksModule, "FailNext", failure).code, 0);
    const RawAnswer failed = m_annA.peer->ask("NoteServer", "NoteDelete", {{"guid", guid}});
    QCOMPARE(failed.code, 5);
    // All six rows are back, although five of the deletions had already run when the last one
    // failed.
    QCOMPARE(rowCount(), 6);
    m_annA.client->getNoteProperties({guid}, {"annotation"});
    const QJsonObject kept{{"guid", guid}, {"annotation", "survivor"}};
    QCOMPARE(m_annA.seen->take(1), QList<QVariantList>({{"sigNoteGetProperties", QJsonArray{kept}}}));

    // No push came for it: the first one ann's other session sees is that of the real deletion.
    QCOMPARE(m_annA.peer->ask("NoteServer", "NoteDelete", {{"guid", guid}}).code, 0);
    // The failure was armed for one statement and is used up, so this deletion went through. Had
    // the failed one sent a push, a second entry would still be waiting and disturb the tests that
    // follow.
    QCOMPARE(m_annB.seen->take(1), QList<QVariantList>({{"sigPushNoteDeleted", guid}}));
    QCOMPARE(m_annA.seen->take(1), QList<QVariantList>({{"sigPushNoteDeleted", guid}}));
    QCOMPARE(rowCount(), 0);
}

void TestNotes::listAnswerWithoutNotesIsEmpty()
{
    // The flag is on only while this one connection is made and is cleared before the check, so
    // that a failed connection does not leave it set for others.
    m_standIn = true;
    NotePeer scripted;
    const bool connected = connectPeer(scripted, QStringLiteral("ann"), Password);
    m_standIn = false;
    QVERIFY(connected);
    scripted.client->listNotes({"annotation"});
    // An answer without data still has to produce the signal, with an empty array, so that a
    // waiting user of the client is not left without a reply.
    QCOMPARE(scripted.seen->take(1), QList<QVariantList>({{"sigNoteList", QJsonArray()}}));
    // The peer is local and ends with this function; its client is finished first, as in
    // cleanupTestCase().
    scripted.client->setDone();
}

void TestNotes::unregisteredPushEmitsNothing()
{
    // An id the client listens to, raised under pairs it has no mapping for, then a mapped one.
    const QString odd = QStringLiteral("NoteServer;NoteCreate;NoteRenamed");
    const QString foreign = QStringLiteral("MailServer;MailCreate;MailCreated");
    for (const QString& id : {odd, foreign})
        m_bob.client->listenToPushEvent(id);
    // The server has to deliver the two extra pushes. Without this subscription they would not
    // reach the client, and its silence would prove nothing.
    QVERIFY(subscribeAll(m_bob.peer->session, {odd, foreign}, Wait));
    // Has the server raise a push with a free choice of module, function and event, and returns
    // the code of that request. The guid "{g}" belongs to no note; it only has to come through
    // unchanged.
    const auto raise = [this](const QString& module, const QString& function, const QString& event) {
        const QVariantMap push{{"module", module},
                               {"function", function},
                               {"event", event},
                               {"data", QVariantMap{{"guid", "{g}"}}}};
        return m_bob.peer->ask(HooksModule, "RaisePush", push).code;
    };
    QCOMPARE(raise("NoteServer", "NoteCreate", "NoteRenamed"), 0);
    QCOMPARE(raise("MailServer", "MailCreate", "MailCreated"), 0);
    QCOMPARE(raise("NoteServer", "NoteDelete", "NoteDeleted"), 0);
    // The three pushes were raised in order, so an emission for either of the first two would
    // stand in the log before this one.
    QCOMPARE(m_bob.seen->take(1), QList<QVariantList>({{"sigPushNoteDeleted", "{g}"}}));
}

QTEST_GUILESS_MAIN(TestNotes)
#include "tst_notes.moc"
