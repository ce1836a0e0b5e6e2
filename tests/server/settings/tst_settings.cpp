// The module "SettingsServer" over the wire: a real server on 127.0.0.1 with two users, anna on
// two sessions and bert on one, each session holding a SettingsClient subscribed to
// "SettingsModified". Stored rows are read with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "protocol/dispatchresult.h"
#include "settings/settingsclient.h"
#include "support/accountusers.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/testserver.h"
#include "support/sqlrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QTest>

#include <array>
#include <memory>

using namespace AppServer;

namespace {

// Upper bound in milliseconds for every qWaitFor here. A wait ends as soon as its condition holds,
// so only a failing run spends the whole time.
constexpr int Wait = 10000;

const QString Password = QStringLiteral("pw");
const QString Anna = QStringLiteral("anna");
const QString Bert = QStringLiteral("bert");
// Saved by each user in fence(); rewritten every time.
const QString AnnaFence = QStringLiteral("fence-anna");
const QString BertFence = QStringLiteral("fence-bert");

// Malformed text gives a null document instead of an error, so a typo in a test's literal surfaces
// later as a save that is not confirmed.
QJsonDocument json(const char* text)
{
    return QJsonDocument::fromJson(text);
}

// Quotes text as an SQL literal by doubling each single quote: it's becomes 'it''s'. The copy is
// needed because replace() changes the string in place.
QString sqlText(const QString& text)
{
    return QStringLiteral("'%1'").arg(QString(text).replace(QLatin1Char('\''), QLatin1String("''")));
}

} // namespace

// All tests share one server, one database and three sessions, opened once in initTestCase().
// Stored rows stay for the whole run, so each test works under keys of its own; only the signal
// lists are emptied, before every test function and data row. The tests compare these lists whole,
// so a stray or doubled push fails them too.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveIsAnnouncedToTheSaversSessionsOnly();
    void storedValueIsCompact_data();
    void storedValueIsCompact();
    void secondSaveReplacesTheFirst();
    void refused_data();
    void refused();
    void clientReportsRefusedSaveAsError();
    void neverSavedKeyLoadsWithoutValue();
    void usersKeepTheirOwnDocumentsUnderOneKey();

private:
    // One client session with its SettingsClient; the client's signals are collected here,
    // queued into the test thread.
    struct Seat
    {
        std::unique_ptr<ServerPeer> peer;
        QString userGuid;
        SettingsClient* client = nullptr;
        QStringList modified;
        QStringList saved;
        QList<QPair<QString, QJsonDocument>> loaded;
        // Response codes of sigError, with -1 for a signal that carried no result.
        QList<int> errors;
    };
    // The values index m_seats directly, so they must stay contiguous from 0 and match the size of
    // that array.
    enum SeatId { AnnaOne, AnnaTwo, BertOnly };

    bool openSeat(SeatId id, const QString& name, const QString& userGuid);
    RawAnswer ask(SeatId id, const QString& function, const QVariantMap& params);
    bool save(SeatId id, const QString& key, const QJsonDocument& document);
    QPair<QString, QJsonDocument> load(SeatId id, const QString& key);
    // "<key>: <compact document>" of the client's answer.
    QString loadedText(SeatId id, const QString& key);
    // Each user saves its fence key from one session and waits until every session of that
    // user has the push. Pushes fan out in order, so any push raised before has then arrived
    // wherever it was going to.
    bool fence();
    // "<typeof>|<text>" of the user's rows under key, through the sqlite3 shell.
    QStringList stored(const QString& userGuid, const QString& key);
    int rowCount();
    QStringList sqlite(const QString& sql);

    std::unique_ptr<TestServer> m_server;
    std::array<Seat, 3> m_seats;
    // Receiver of the clients' signals, living in the test thread. It is declared last and so
    // destroyed first, which cuts the connections before the seats their lambdas write to are
    // gone.
    QObject m_context;
};

// The order matters: prepare() supplies the database location, the users are written there, and
// only then is the server started and can the seats log in. A skip or failure here keeps the test
// functions from running.
void TestSettings::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    QString annaGuid;
    QString bertGuid;
    {
        // The block ends this Database object before start(), so the test does not hold it open
        // next to the running server.
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(db.isOpen());
        annaGuid = AccountUsers::createUser(&db, Anna, Password);
        bertGuid = AccountUsers::createUser(&db, Bert, Password);
    }
    QVERIFY(!annaGuid.isEmpty() && !bertGuid.isEmpty());
    QVERIFY(m_server->start());
    QVERIFY(openSeat(AnnaOne, Anna, annaGuid));
    QVERIFY(openSeat(AnnaTwo, Anna, annaGuid));
    QVERIFY(openSeat(BertOnly, Bert, bertGuid));
}

// Takes things down from the inside out: the client is told it is done while its session still
// exists, then the peer goes, and the server goes last. The check for a client covers seats that
// were not opened, as after a skip in initTestCase().
void TestSettings::cleanupTestCase()
{
    for (Seat& seat : m_seats) {
        if (seat.client)
            seat.client->setDone();
        seat.peer.reset();
    }
    m_server.reset();
}

// Runs before each data row as well. Clearing only the lists keeps the sessions and subscriptions,
// which would be slow to set up again.
void TestSettings::init()
{
    for (Seat& seat : m_seats) {
        seat.modified.clear();
        seat.saved.clear();
        seat.loaded.clear();
        seat.errors.clear();
    }
}

void TestSettings::cleanup()
{
    // No push of this test may spill into the next one.
    QVERIFY(fence());
}

// Connects one session and leaves it subscribed, returning false at the first step that fails or
// times out. The lambdas keep a reference to the seat, which holds because m_seats is a fixed
// array whose elements do not move.
bool TestSettings::openSeat(SeatId id, const QString& name, const QString& userGuid)
{
    Seat& seat = m_seats[id];
    seat.userGuid = userGuid;
    seat.peer = ServerPeer::forUser(*m_server, name, Password);
    if (!QTest::qWaitFor([&] { return seat.peer->connected(); }, Wait))
        return false;
    seat.client = seat.peer->session.createClient<SettingsClient>(OrvoSession::Main);
    if (!seat.client)
        return false;
    // With m_context as receiver the lambda runs in the test thread, so the lists need no lock.
    // They change only while events are processed, that is, inside the waits.
    connect(seat.client, &SettingsClient::sigSettingsModified, &m_context, [&seat](QString key) { seat.modified << key; });
    connect(seat.client, &SettingsClient::sigSettingsSaved, &m_context, [&seat](QString key) { seat.saved << key; });
    connect(seat.client, &SettingsClient::sigSettingsLoaded, &m_context,
            [&seat](QString key, QJsonDocument document) { seat.loaded.append({key, document}); });
    // The result lives only during the emission: take the code there, hand it over queued.
    QObject* context = &m_context;
    connect(
        seat.client, &ClientModule::sigError, seat.client,
        [context, &seat](DispatchResult* result) {
            // A signal without a result is still recorded, as -1, so that a test waiting for an
            // error sees one and then fails on the code.
            const int code = result ? int(result->responseCode) : -1;
            QMetaObject::invokeMethod(context, [&seat, code] { seat.errors << code; }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Subscribing comes after the connections above, so that the first push already finds its
    // receiver.
    seat.client->listenToPushEvent(SettingsClient::settingsModifiedPushId());
    return subscribeAll(seat.peer->session, {SettingsClient::settingsModifiedPushId()}, Wait);
}

// Goes past SettingsClient, so a test can send parameters of its own making and see the raw code,
// message and data of the answer.
RawAnswer TestSettings::ask(SeatId id, const QString& function, const QVariantMap& params)
{
    return m_seats[id].peer->ask(QStringLiteral("SettingsServer"), function, params);
}

// Waits for the list of confirmations to grow, then checks that the newest one names this key. A
// refused save gives no confirmation and so uses up the full wait before returning false. True
// means the server has answered, not that the pushes have arrived; for those, call fence()
// afterwards.
bool TestSettings::save(SeatId id, const QString& key, const QJsonDocument& document)
{
    Seat& seat = m_seats[id];
    const int before = seat.saved.size();
    seat.client->save(key, document);
    return QTest::qWaitFor([&] { return seat.saved.size() > before; }, Wait) && seat.saved.last() == key;
}

// On a timeout the returned key is a marker that no test uses, so the caller's comparison fails
// and shows why. Calls on a seat must not overlap, since the last entry is taken as the answer.
QPair<QString, QJsonDocument> TestSettings::load(SeatId id, const QString& key)
{
    Seat& seat = m_seats[id];
    const int before = seat.loaded.size();
    seat.client->load(key);
    if (!QTest::qWaitFor([&] { return seat.loaded.size() > before; }, Wait))
        return {QStringLiteral("<no answer>"), QJsonDocument()};
    return seat.loaded.last();
}

// A null document adds nothing after the colon, so a key without a value reads as "key: ".
QString TestSettings::loadedText(SeatId id, const QString& key)
{
    const auto loaded = load(id, key);
    return loaded.first + QStringLiteral(": ") + QString::fromUtf8(loaded.second.toJson(QJsonDocument::Compact));
}

// Two saves are needed because a push reaches only the sessions of the user who saved. If a test
// has already fenced once, the counts start at 1, 1, 1 and the fence in cleanup() waits until each
// has reached 2.
bool TestSettings::fence()
{
    // Counted, not looked for: the push of an earlier fence may be in the lists already, and
    // this fence's own pushes would then arrive later, in the next test.
    const auto fences = [this] {
        return std::array<int, 3>{int(m_seats[AnnaOne].modified.count(AnnaFence)),
                                  int(m_seats[AnnaTwo].modified.count(AnnaFence)),
                                  int(m_seats[BertOnly].modified.count(BertFence))};
    };
    const std::array<int, 3> before = fences();
    const QJsonDocument document(QJsonObject{{QStringLiteral("fence"), true}});
    if (!save(AnnaTwo, AnnaFence, document) || !save(BertOnly, BertFence, document))
        return false;
    return QTest::qWaitFor(
        [&] {
            const std::array<int, 3> now = fences();
            // Compared one by one: std::array's own > is lexicographic and would be satisfied as
            // soon as the first count had grown.
            return now[0] > before[0] && now[1] > before[1] && now[2] > before[2];
        },
        Wait);
}

// The join is needed because settings rows carry the entity's id while a seat knows only its guid.
// The typeof prefix tells bytes from text, which the cast alone would hide: the bytes [2] give
// "blob|[2]". No row gives an empty list, and two rows would give two entries. Both arguments go
// into one arg() call, so a percent sign in a guid or key is not taken for a placeholder.
QStringList TestSettings::stored(const QString& userGuid, const QString& key)
{
    return sqlite(QStringLiteral("SELECT typeof(s.value) || '|' || CAST(s.value AS TEXT) FROM field_settings_data s "
                                 "JOIN entity_data e ON e.entity_id = s.entity_id WHERE e.guid = %1 AND s.key = %2")
                      .arg(sqlText(userGuid), sqlText(key)));
}

// Counts over all users and keys, so a row stored under the wrong one is noticed as well.
int TestSettings::rowCount()
{
    const QStringList lines = sqlite(QStringLiteral("SELECT COUNT(*) FROM field_settings_data"));
    return lines.size() == 1 ? lines.first().toInt() : -1;
}

// A failed shell call returns a marker line, not an empty list, which stored() would otherwise
// pass on as "no such row".
QStringList TestSettings::sqlite(const QString& sql)
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    return ok ? lines : QStringList{QStringLiteral("<sqlite3 failed>")};
}

void TestSettings::saveIsAnnouncedToTheSaversSessionsOnly()
{
    QVERIFY(save(AnnaOne, QStringLiteral("layout"), json(R"({"columns":[1,2]})")));
    QVERIFY(fence());
    QCOMPARE(m_seats[AnnaOne].modified, QStringList({QStringLiteral("layout"), AnnaFence}));
    QCOMPARE(m_seats[AnnaTwo].modified, QStringList({QStringLiteral("layout"), AnnaFence}));
    // Bert must see neither "layout" nor Anna's fence. The fence before this makes the absence
    // meaningful, since a misdirected push would have arrived by now.
    QCOMPARE(m_seats[BertOnly].modified, QStringList{BertFence});
}

// Expected texts list object keys in alphabetical order, the order in which QJsonObject writes
// them. A row in another order would fail where the client's document is turned back into text.
void TestSettings::storedValueIsCompact_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("asBytes");
    QTest::addColumn<QString>("compact");
    QTest::newRow("object with spaces and line breaks")
        << "{ \"a\" : 1,\n  \"b\" : [ 1, 2 ],\r\n\t\"c\" : { } }\n" << true << R"({"a":1,"b":[1,2],"c":{}})";
    QTest::newRow("array") << " [ 1 , { \"x\" : null } , \"y\" ] " << true << R"([1,{"x":null},"y"])";
    QTest::newRow("spaces inside strings stay") << "{ \"t\" : \"a b\" }" << true << R"({"t":"a b"})";
    QTest::newRow("non-ASCII text") << QStringLiteral("{ \"name\" : \"Größe €\" }") << true
                                    << QStringLiteral("{\"name\":\"Größe €\"}");
    QTest::newRow("sent as text, not bytes") << "{ \"t\" : true }" << false << R"({"t":true})";
}

void TestSettings::storedValueIsCompact()
{
    QFETCH(QString, sent);
    QFETCH(bool, asBytes);
    QFETCH(QString, compact);
    // The row's tag is part of the key, so no data row finds a value left by an earlier one.
    const QString key = QStringLiteral("compact %1").arg(QLatin1String(QTest::currentDataTag()));

    // The same text travels as a byte array or as a string; the stored form expected below is a
    // blob either way.
    const QVariant value = asBytes ? QVariant(sent.toUtf8()) : QVariant(sent);
    const RawAnswer answer = ask(AnnaOne, QStringLiteral("SettingsSave"), {{"key", key}, {"value", value}});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    // The answer to a save names the key but does not return the value.
    QCOMPARE(answer.data, QVariantMap({{"key", key}}));

    // Stored as the bytes of the compact text.
    QCOMPARE(stored(m_seats[AnnaOne].userGuid, key), QStringList{"blob|" + compact});
    // Checks the table itself, not the server: both columns must describe the same document.
    QCOMPARE(QJsonDocument::fromJson(compact.toUtf8()), QJsonDocument::fromJson(sent.toUtf8()));

    // The user's other session reads the same, raw and through the client.
    const RawAnswer loaded = ask(AnnaTwo, QStringLiteral("SettingsLoad"), {{"key", key}});
    QCOMPARE(loaded.code, int(DispatchResult::OK));
    QCOMPARE(loaded.data, QVariantMap({{"key", key}, {"value", compact}}));
    const auto document = load(AnnaTwo, key);
    QCOMPARE(document.first, key);
    QCOMPARE(document.second.toJson(QJsonDocument::Compact), compact.toUtf8());
}

// The second save comes from the user's other session and changes the top level from object to
// array. A single stored line without "old" shows that the value is replaced whole, neither merged
// nor added as a second row.
void TestSettings::secondSaveReplacesTheFirst()
{
    const QString key = QStringLiteral("twice");
    QVERIFY(save(AnnaOne, key, json(R"({"v":1,"old":"yes"})")));
    QVERIFY(save(AnnaTwo, key, json(R"([2])")));
    QCOMPARE(stored(m_seats[AnnaOne].userGuid, key), QStringList{R"(blob|[2])"});
    QCOMPARE(loadedText(AnnaOne, key), QStringLiteral("twice: [2]"));
}

void TestSettings::refused_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    // Null: the message is not the point of the row.
    QTest::addColumn<QString>("message");
    const QString save = QStringLiteral("SettingsSave");
    // Takes a QVariant so that a row can choose between bytes and text for the value.
    const auto withValue = [](const QVariant& value) { return QVariantMap{{"key", "refused"}, {"value", value}}; };
    const int parameterError = DispatchResult::ParameterError;
    QTest::newRow("save: empty value") << save << withValue(QByteArray()) << parameterError << QString();
    QTest::newRow("save: empty text") << save << withValue(QString("")) << parameterError << QString();
    // 42 and "text" are valid JSON values, but a settings document must have an object or an array
    // at the top.
    QTest::newRow("save: bare number") << save << withValue(QByteArray("42")) << parameterError << QString();
    QTest::newRow("save: JSON string") << save << withValue(QByteArray("\"text\"")) << parameterError << QString();
    QTest::newRow("save: broken JSON") << save << withValue(QByteArray("{\"a\":")) << parameterError << QString();
    QTest::newRow("save: trailing garbage") << save << withValue(QByteArray("{} x")) << parameterError << QString();
    QTest::newRow("save: missing value") << save << QVariantMap{{"key", "refused"}} << parameterError
                                         << "Missing value";
    QTest::newRow("save: missing key") << save << QVariantMap{{"value", QByteArray("{}")}} << parameterError
                                       << "Missing key";
    // The code is a column because a missing key is a ParameterError for a save but an ExecError
    // for a load.
    QTest::newRow("load: missing key") << "SettingsLoad" << QVariantMap() << int(DispatchResult::ExecError)
                                       << "Missing key";
}

void TestSettings::refused()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const int rowsBefore = rowCount();
    QVERIFY(rowsBefore >= 0);
    const RawAnswer answer = ask(AnnaOne, function, params);
    QCOMPARE(answer.code, code);
    if (!message.isNull())
        QCOMPARE(answer.message, message);
    // The key is echoed whenever the request had one.
    const QVariantMap echoed = params.contains("key") ? QVariantMap{{"key", params.value("key")}} : QVariantMap();
    QCOMPARE(answer.data, echoed);

    // Must come before fence(), whose own saves may add rows: when this test runs alone, the fence
    // keys are not stored yet.
    QCOMPARE(rowCount(), rowsBefore);
    QVERIFY(fence());
    // The fence's own push is the only one allowed, so a refused request has announced nothing.
    QCOMPARE(m_seats[AnnaOne].modified, QStringList{AnnaFence});
    QCOMPARE(m_seats[AnnaTwo].modified, QStringList{AnnaFence});
    QCOMPARE(m_seats[BertOnly].modified, QStringList{BertFence});
}

// Calls the client directly, because the save() helper waits for a confirmation that does not come
// here.
void TestSettings::clientReportsRefusedSaveAsError()
{
    Seat& seat = m_seats[AnnaOne];
    // A null document goes out as empty text.
    seat.client->save(QStringLiteral("null document"), QJsonDocument());
    QVERIFY(QTest::qWaitFor([&] { return !seat.errors.isEmpty(); }, Wait));
    QCOMPARE(seat.errors, QList<int>{DispatchResult::ParameterError});
    QVERIFY(fence());
    // The fence saves from AnnaTwo and BertOnly, so it leaves this seat's list of confirmations
    // empty.
    QCOMPARE(seat.saved, QStringList());
    QCOMPARE(seat.modified, QStringList{AnnaFence});
    QCOMPARE(stored(seat.userGuid, QStringLiteral("null document")), QStringList());
}

// An unknown key is not an error: the raw answer is OK with the key and no "value" entry, and the
// client reports that as a null document.
void TestSettings::neverSavedKeyLoadsWithoutValue()
{
    const QString key = QStringLiteral("never saved");
    const RawAnswer answer = ask(AnnaOne, QStringLiteral("SettingsLoad"), {{"key", key}});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(answer.data, QVariantMap({{"key", key}}));

    const auto loaded = load(AnnaOne, key);
    QCOMPARE(loaded.first, key);
    QVERIFY(loaded.second.isNull());
}

// Bert's save falls between Anna's two, so rows told apart by key alone would overwrite each other
// and show in stored().
void TestSettings::usersKeepTheirOwnDocumentsUnderOneKey()
{
    const QString key = QStringLiteral("shared");
    QVERIFY(save(AnnaOne, key, json(R"({"owner":"anna"})")));
    QVERIFY(save(BertOnly, key, json(R"({"owner":"bert"})")));
    QVERIFY(save(AnnaTwo, key, json(R"({"owner":"anna","v":2})")));

    QCOMPARE(stored(m_seats[AnnaOne].userGuid, key), QStringList{R"(blob|{"owner":"anna","v":2})"});
    QCOMPARE(stored(m_seats[BertOnly].userGuid, key), QStringList{R"(blob|{"owner":"bert"})"});
    QCOMPARE(loadedText(AnnaOne, key), QStringLiteral(R"(shared: {"owner":"anna","v":2})"));
    QCOMPARE(loadedText(BertOnly, key), QStringLiteral(R"(shared: {"owner":"bert"})"));

    QVERIFY(fence());
    // Pushes carry just the key, so the number of entries tells the users apart: two saves by Anna
    // reach both of her sessions, one by Bert reaches his.
    QCOMPARE(m_seats[AnnaOne].modified, QStringList({key, key, AnnaFence}));
    QCOMPARE(m_seats[AnnaTwo].modified, QStringList({key, key, AnnaFence}));
    QCOMPARE(m_seats[BertOnly].modified, QStringList({key, BertFence}));
}

// A core application is enough, since the queued signals and waits need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
