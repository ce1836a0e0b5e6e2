// Settings documents as client objects hold them: AbstractSettings bound through each session's
// SettingsCache to the module "SettingsServer" of a real server on 127.0.0.1. anna is logged in
// on two sessions, so a save in one reaches the other. The sessions' connections are connected
// directly and the test announces login and logout itself.

#include "session/abstractsettings.h"
#include "session/settingscache.h"
#include "session/sharedsettingsdata.h"

#include "db/database.h"
#include "framework/responsetext.h"
#include "settings/settingsclient.h"
#include "support/accountusers.h"
#include "support/connectedsession.h"
#include "support/messagecapture.h"
#include "support/pushsubscription.h"
#include "support/testserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

const QString Anna = QStringLiteral("anna");
const QString Password = QStringLiteral("pw");
const QString PreventedSave = QStringLiteral("Prevented save before first load");

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

QString compact(const QJsonDocument& doc)
{
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// An OrvoSession whose connections the test brings up itself (no state machine): it announces
// login and logout when the test says so, through the session's own signals.
class AnnouncingSession : public OrvoSession
{
public:
    void announceLogin() { Q_EMIT sigLoggedIn(); }
    void announceLogout() { Q_EMIT sigLoggedOut(); }
};

// A session of anna with the settings cache the session owns.
struct Seat
{
    std::unique_ptr<AnnouncingSession> session = std::make_unique<AnnouncingSession>();
    SettingsCache* cache = nullptr;

    Seat()
        : cache(session->settingsCache())
    {
    }
};

} // namespace

class TestSettingsDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void recordTakesValues_data();
    void recordTakesValues();
    void declaredDefaultsFillTheValues();
    void setValue_data();
    void setValue();
    void loadFillsDefaultsAndAnnouncesTheStoredDocument_data();
    void loadFillsDefaultsAndAnnouncesTheStoredDocument();
    void objectsOfOneNameShareTheirRecord();
    void anObjectWithoutDefaultsKeepsThoseOfAnother();
    void noSaveBeforeTheFirstLoad();
    void changeBeforeTheFirstLoadIsKeptAndSaved();
    void emptyFilenameStaysPrivate();
    void saveInOneSessionReloadsTheOther();
    void logoutFallsBackToDefaultsAndLoginReloads();
    void documentReadDuringTheLoginIsNotReadAgain();

private:
    // Logs every signal of settings as "<name>:<signal>", loaded with its document.
    void watch(AbstractSettings* settings, const QString& name);
    // A settings object of seat with defaults and filename, its signals watched under name.
    std::unique_ptr<AbstractSettings> bind(Seat& seat, const QString& name, const QJsonObject& defaults,
                                           const QString& filename);
    bool waitLoaded(AbstractSettings& settings);
    // Stores the document under key through a client module of its own.
    bool store(Seat& seat, const QString& key, const QJsonDocument& document);
    // The stored document ("<no answer>" when none came).
    QString stored(Seat& seat, const QString& key);

    std::unique_ptr<TestServer> m_server;
    std::array<std::unique_ptr<Seat>, 2> m_seats;
    QStringList m_log;
};

void TestSettingsDocuments::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(db.isOpen());
        QVERIFY(!AccountUsers::createUser(&db, Anna, Password).isEmpty());
    }
    QVERIFY(m_server->start());
    for (auto& seat : m_seats) {
        seat = std::make_unique<Seat>();
        QVERIFY(ConnectedSession::connect(*seat->session, *m_server, AuthData(Anna, CryptoUtil::makePassHash(Password))));
        seat->session->announceLogin();
        // Confirmed after the cache's own subscription, which left first on the same connection.
        QVERIFY(subscribeAll(*seat->session, {SettingsClient::settingsModifiedPushId()}));
    }
}

void TestSettingsDocuments::cleanupTestCase()
{
    for (auto& seat : m_seats)
        seat.reset();
    m_server.reset();
}

void TestSettingsDocuments::init()
{
    m_log.clear();
}

void TestSettingsDocuments::watch(AbstractSettings* settings, const QString& name)
{
    const auto log = [this, name](const char* what) { return [this, name, what] { m_log << name + what; }; };
    connect(settings, &AbstractSettings::defaultPropertiesChanged, this, log(":defaults"));
    connect(settings, &AbstractSettings::propertyValuesChanged, this, log(":values"));
    connect(settings, &AbstractSettings::filenameChanged, this, log(":filename"));
    connect(settings, &AbstractSettings::saved, this, log(":saved"));
    connect(settings, &AbstractSettings::saveFailed, this,
            [this, name](int code) { m_log << name + ":saveFailed " + QString::number(code); });
    connect(settings, &AbstractSettings::loaded, this,
            [this, name](const QJsonDocument& doc) { m_log << name + ":loaded " + compact(doc); });
}

std::unique_ptr<AbstractSettings> TestSettingsDocuments::bind(Seat& seat, const QString& name,
                                                              const QJsonObject& defaults, const QString& filename)
{
    auto settings = std::make_unique<AbstractSettings>();
    watch(settings.get(), name);
    settings->setDefaultProperties(defaults);
    settings->setFilename(filename);
    settings->setSession(seat.session.get());
    return settings;
}

bool TestSettingsDocuments::waitLoaded(AbstractSettings& settings)
{
    return QTest::qWaitFor([&settings] { return settings.initialLoaded() && !settings.busyObject()->isBusy(); },
                           Wait);
}

bool TestSettingsDocuments::store(Seat& seat, const QString& key, const QJsonDocument& document)
{
    auto* client = seat.session->createClient<SettingsClient>(OrvoSession::Main);
    if (!client)
        return false;
    bool saved = false;
    QObject context;
    connect(client, &SettingsClient::sigSettingsSaved, &context, [&saved] { saved = true; });
    client->save(key, document);
    const bool ok = QTest::qWaitFor([&saved] { return saved; }, Wait);
    disconnect(client, nullptr, &context, nullptr);
    client->setDone();
    return ok;
}

QString TestSettingsDocuments::stored(Seat& seat, const QString& key)
{
    auto* client = seat.session->createClient<SettingsClient>(OrvoSession::Main);
    if (!client)
        return QStringLiteral("<no client>");
    QString answer = QStringLiteral("<no answer>");
    QObject context;
    connect(client, &SettingsClient::sigSettingsLoaded, &context,
            [&answer](const QString&, const QJsonDocument& doc) { answer = compact(doc); });
    client->load(key);
    const bool answered = QTest::qWaitFor([&answer] { return answer != QLatin1String("<no answer>"); }, Wait);
    Q_UNUSED(answered) // the text says so
    disconnect(client, nullptr, &context, nullptr);
    client->setDone();
    return answer;
}

// Without declared defaults a record takes any object whole; once defaults are declared it keeps
// its keys: it replaces those it holds, drops those the object lacks and ignores the others.
// Either way it announces the values, also when nothing changed.
void TestSettingsDocuments::recordTakesValues_data()
{
    QTest::addColumn<QJsonObject>("start");
    QTest::addColumn<QJsonObject>("defaults");
    QTest::addColumn<QJsonObject>("given");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("no defaults: the object whole")
        << json(R"({"a": 1, "b": 2})") << QJsonObject() << json(R"({"a": 3, "c": 4})") << json(R"({"a": 3, "c": 4})");
    QTest::newRow("defaults: held keys only")
        << json(R"({"a": 1, "b": 2})") << json(R"({"a": 0})") << json(R"({"a": 3, "c": 4})") << json(R"({"a": 3})");
    QTest::newRow("defaults: an empty object empties the values")
        << QJsonObject() << json(R"({"a": 0, "b": 0})") << QJsonObject() << QJsonObject();
    QTest::newRow("unchanged values are announced too")
        << json(R"({"a": 1})") << QJsonObject() << json(R"({"a": 1})") << json(R"({"a": 1})");
}

void TestSettingsDocuments::recordTakesValues()
{
    QFETCH(QJsonObject, start);
    QFETCH(QJsonObject, defaults);
    QFETCH(QJsonObject, given);
    QFETCH(QJsonObject, expected);

    SharedSettingsData record;
    record.setPropertyValues(start);
    record.setDefaultProperties(defaults);
    QSignalSpy values(&record, &SharedSettingsData::propertyValuesChanged);
    QSignalSpy declared(&record, &SharedSettingsData::defaultPropertiesChanged);
    record.setPropertyValues(given);
    QCOMPARE(record.propertyValues(), expected);
    QCOMPARE(values.count(), 1);
    QCOMPARE(declared.count(), 0);
}

// Declaring defaults fills in the keys the values lack without announcing the values, and ends
// accepting any keys; declaring the same defaults again does nothing.
void TestSettingsDocuments::declaredDefaultsFillTheValues()
{
    SharedSettingsData record;
    QVERIFY(record.acceptAnyKeys());
    record.setPropertyValues(json(R"({"zoom": 50})"));
    QSignalSpy values(&record, &SharedSettingsData::propertyValuesChanged);
    QSignalSpy declared(&record, &SharedSettingsData::defaultPropertiesChanged);

    record.setDefaultProperties(json(R"({"scale": "week", "zoom": 100})"));
    QCOMPARE(record.propertyValues(), json(R"({"scale": "week", "zoom": 50})"));
    QCOMPARE(record.defaultProperties(), json(R"({"scale": "week", "zoom": 100})"));
    QVERIFY(!record.acceptAnyKeys());
    QCOMPARE(declared.count(), 1);
    QCOMPARE(values.count(), 0);

    record.setDefaultProperties(json(R"({"scale": "week", "zoom": 100})"));
    QCOMPARE(declared.count(), 1);
}

void TestSettingsDocuments::setValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject start = json(R"({"a": 1, "n": null})");
    QTest::newRow("same value") << QStringLiteral("a") << QJsonValue(1) << false << start;
    QTest::newRow("same null") << QStringLiteral("n") << QJsonValue(QJsonValue::Null) << false << start;
    QTest::newRow("other value") << QStringLiteral("a") << QJsonValue(2) << true << json(R"({"a": 2, "n": null})");
    QTest::newRow("new key") << QStringLiteral("b") << QJsonValue("x") << true << json(R"({"a": 1, "b": "x", "n": null})");
    QTest::newRow("null for a value") << QStringLiteral("a") << QJsonValue(QJsonValue::Null) << true << json(R"({"a": null, "n": null})");
    QTest::newRow("undefined removes") << QStringLiteral("a") << QJsonValue(QJsonValue::Undefined) << true << json(R"({"n": null})");
    QTest::newRow("undefined for an absent key") << QStringLiteral("b") << QJsonValue(QJsonValue::Undefined) << false << start;
}

void TestSettingsDocuments::setValue()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, changed);
    QFETCH(QJsonObject, expected);

    SharedSettingsData record;
    record.setPropertyValues(json(R"({"a": 1, "n": null})"));
    QSignalSpy values(&record, &SharedSettingsData::propertyValuesChanged);
    QCOMPARE(record.setValue(key, value), changed);
    QCOMPARE(record.propertyValues(), expected);
    QCOMPARE(values.count(), changed ? 1 : 0);
}

// A loaded document gets the defaults it lacks, keeps only the keys the record holds, and is
// announced as the server sent it; the object is busy until the answer is in.
void TestSettingsDocuments::loadFillsDefaultsAndAnnouncesTheStoredDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QString>("announced");

    QTest::newRow("stored value over its default")
        << QByteArray(R"({"zoom": 50})") << json(R"({"scale": "week", "zoom": 50})") << QStringLiteral(R"({"zoom":50})");
    QTest::newRow("keys beyond the defaults ignored")
        << QByteArray(R"({"zoom": 50, "extra": 1})") << json(R"({"scale": "week", "zoom": 50})")
        << QStringLiteral(R"({"extra":1,"zoom":50})");
    QTest::newRow("never saved") << QByteArray() << json(R"({"scale": "week", "zoom": 100})") << QString();
}

void TestSettingsDocuments::loadFillsDefaultsAndAnnouncesTheStoredDocument()
{
    QFETCH(QByteArray, document);
    QFETCH(QJsonObject, expected);
    QFETCH(QString, announced);

    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("Calendar ") + QTest::currentDataTag();
    if (!document.isEmpty())
        QVERIFY(store(seat, name, QJsonDocument::fromJson(document)));

    auto settings = bind(seat, QStringLiteral("s"), json(R"({"scale": "week", "zoom": 100})"), name);
    QVERIFY(settings->busyObject()->isBusy());
    QVERIFY(!settings->initialLoaded());
    QVERIFY(waitLoaded(*settings));
    QCOMPARE(settings->propertyValues(), expected);
    QCOMPARE(m_log.filter(QStringLiteral(":loaded")), QStringList{QStringLiteral("s:loaded ") + announced});
    QCOMPARE(settings->value(QStringLiteral("scale")), QJsonValue("week"));
    QVERIFY(settings->value(QStringLiteral("missing")).isUndefined());
}

// Objects of one name in one session share one record: a value set through one is announced by
// both, and an object binding to a loaded record announces it as loaded at once.
void TestSettingsDocuments::objectsOfOneNameShareTheirRecord()
{
    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("TaskFinder");
    QVERIFY(store(seat, name, QJsonDocument(json(R"({"sort": "name"})"))));
    auto first = bind(seat, QStringLiteral("first"), QJsonObject(), name);
    QVERIFY(waitLoaded(*first));

    m_log.clear();
    auto second = bind(seat, QStringLiteral("second"), QJsonObject(), name);
    QCOMPARE(m_log, (QStringList{"second:filename", "second:values", R"(second:loaded {"sort":"name"})"}));
    QVERIFY(second->initialLoaded());

    m_log.clear();
    QVERIFY(first->setValue(QStringLiteral("sort"), QStringLiteral("due")));
    QCOMPARE(m_log, (QStringList{"first:values", "second:values"}));
    QCOMPARE(second->value(QStringLiteral("sort")), QJsonValue("due"));

    m_log.clear();
    QVERIFY(!second->setValue(QStringLiteral("sort"), QStringLiteral("due")));
    QVERIFY(m_log.isEmpty());
}

// A record's defaults come from the objects that declared them: one that declared none binds to
// the record without taking them away from the others.
void TestSettingsDocuments::anObjectWithoutDefaultsKeepsThoseOfAnother()
{
    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("ProjectPageKanban_1");
    auto declaring = bind(seat, QStringLiteral("declaring"), json(R"({"collapsed": []})"), name);
    QVERIFY(waitLoaded(*declaring));
    m_log.clear();
    auto plain = bind(seat, QStringLiteral("plain"), QJsonObject(), name);

    QCOMPARE(declaring->defaultProperties(), json(R"({"collapsed": []})"));
    QCOMPARE(plain->defaultProperties(), json(R"({"collapsed": []})"));
    QVERIFY(m_log.filter(QStringLiteral(":defaults")).isEmpty());
    // The record still keeps its keys.
    plain->setPropertyValues(json(R"({"collapsed": ["a"], "other": 1})"));
    QCOMPARE(declaring->propertyValues(), json(R"({"collapsed": ["a"]})"));
}

// Until the record's first load answer a save would overwrite the stored document with defaults:
// nothing is sent, while the load is under way and when it never comes (no connection).
void TestSettingsDocuments::noSaveBeforeTheFirstLoad()
{
    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("tutorial_start");
    QVERIFY(store(seat, name, QJsonDocument(json(R"({"step": 3})"))));
    {
        auto settings = bind(seat, QStringLiteral("s"), json(R"({"step": 0})"), name);
        MessageCapture capture;
        settings->save();
        QVERIFY(capture.text().contains(PreventedSave + QLatin1Char(' ') + name));
        // Its owner learns that the change did not reach the server.
        QVERIFY(m_log.contains(QStringLiteral("s:saveFailed %1").arg(ResponseText::Timeout)));
        QVERIFY(waitLoaded(*settings));
        QCOMPARE(settings->value(QStringLiteral("step")), QJsonValue(3));
        QVERIFY(!m_log.contains(QStringLiteral("s:saved")));
    }
    QCOMPARE(stored(seat, name), QStringLiteral(R"({"step":3})"));

    // A session whose connections never came up: the record is made but never loads.
    AnnouncingSession offline;
    AbstractSettings settings;
    settings.setDefaultProperties(json(R"({"step": 0})"));
    settings.setSession(&offline);
    settings.setFilename(name);
    QVERIFY(!settings.busyObject()->isBusy());
    QVERIFY(!settings.initialLoaded());
    MessageCapture capture;
    settings.save();
    QVERIFY(capture.text().contains(PreventedSave));
}

// A change made while the first load is on its way (a page used before its stored choice came,
// or a record made anew after a reconnect) is newer than the stored document: it outlives the
// load's answer and is saved then; the other stored values stay.
void TestSettingsDocuments::changeBeforeTheFirstLoadIsKeptAndSaved()
{
    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("period_choice");
    QVERIFY(store(seat, name, QJsonDocument(json(R"({"scale": "day", "tags": ["alt"]})"))));
    {
        auto settings = bind(seat, QStringLiteral("s"), json(R"({"scale": "week", "tags": []})"), name);
        QVERIFY(settings->busyObject()->isBusy());
        QVERIFY(settings->setValue(QStringLiteral("tags"), QJsonArray{QStringLiteral("boden")}));
        settings->save();
        QVERIFY(waitLoaded(*settings));
        QCOMPARE(settings->value(QStringLiteral("tags")), QJsonValue(QJsonArray{QStringLiteral("boden")}));
        QCOMPARE(settings->value(QStringLiteral("scale")), QJsonValue(QStringLiteral("day")));
        QVERIFY(QTest::qWaitFor([this] { return m_log.contains(QStringLiteral("s:saved")); }, Wait));
        QVERIFY(m_log.filter(QStringLiteral("saveFailed")).isEmpty());
    }
    QCOMPARE(stored(seat, name), QStringLiteral(R"({"scale":"day","tags":["boden"]})"));
}

// Without a name the object holds a record of its own: never loaded, never saved, shared with no
// one, announced as loaded with its defaults.
void TestSettingsDocuments::emptyFilenameStaysPrivate()
{
    Seat& seat = *m_seats[0];
    auto first = bind(seat, QStringLiteral("first"), json(R"({"a": 1})"), QString());
    auto second = bind(seat, QStringLiteral("second"), json(R"({"a": 1})"), QString());
    QCOMPARE(m_log.filter(QStringLiteral("first:loaded")), QStringList{R"(first:loaded {"a":1})"});
    QVERIFY(!first->busyObject()->isBusy());
    QVERIFY(!seat.cache->busyObject()->isBusy());

    QVERIFY(first->setValue(QStringLiteral("a"), 2));
    QCOMPARE(second->value(QStringLiteral("a")), QJsonValue(1));
    QVERIFY(!first->initialLoaded());
    MessageCapture capture;
    first->save();
    QVERIFY(capture.text().contains(PreventedSave));
    QTest::qWait(50);
    QVERIFY(!m_log.contains(QStringLiteral("first:saved")));
}

// The server announces a save to every session of the user, the saving one included; each
// reloads the document, and every object bound to it announces the new values.
void TestSettingsDocuments::saveInOneSessionReloadsTheOther()
{
    const QString name = QStringLiteral("UserCalendar");
    auto one = bind(*m_seats[0], QStringLiteral("one"), json(R"({"zoom": 100})"), name);
    auto other = bind(*m_seats[1], QStringLiteral("other"), json(R"({"zoom": 100})"), name);
    QVERIFY(waitLoaded(*one));
    QVERIFY(waitLoaded(*other));

    m_log.clear();
    QVERIFY(one->setValue(QStringLiteral("zoom"), 75));
    one->save();
    QVERIFY(QTest::qWaitFor([this] { return m_log.contains(R"(other:loaded {"zoom":75})"); }, Wait));
    QVERIFY(QTest::qWaitFor([this] { return m_log.contains(R"(one:loaded {"zoom":75})"); }, Wait));
    QCOMPARE(other->value(QStringLiteral("zoom")), QJsonValue(75));
    const QStringList otherLog = m_log.filter(QStringLiteral("other:"));
    QCOMPARE(otherLog, (QStringList{"other:values", R"(other:loaded {"zoom":75})"}));
    QVERIFY(m_log.contains(QStringLiteral("one:saved")));
    QCOMPARE(stored(*m_seats[1], name), QStringLiteral(R"({"zoom":75})"));
}

// A logout leaves each object a record of its own with only its defaults, which refuses saves;
// the next login binds it to a freshly loaded record of its name.
void TestSettingsDocuments::logoutFallsBackToDefaultsAndLoginReloads()
{
    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("ActiveTasks");
    QVERIFY(store(seat, name, QJsonDocument(json(R"({"collapsed": ["x"]})"))));
    auto settings = bind(seat, QStringLiteral("s"), json(R"({"collapsed": [], "sort": "due"})"), name);
    QVERIFY(waitLoaded(*settings));
    QCOMPARE(settings->propertyValues(), json(R"({"collapsed": ["x"], "sort": "due"})"));
    const QSharedPointer<SharedSettingsData> before = seat.cache->aquire(name);

    m_log.clear();
    seat.session->announceLogout();
    QCOMPARE(m_log, (QStringList{"s:values", "s:defaults", R"(s:loaded {"collapsed":[],"sort":"due"})"}));
    QCOMPARE(settings->propertyValues(), json(R"({"collapsed": [], "sort": "due"})"));
    QVERIFY(!settings->initialLoaded());
    {
        MessageCapture capture;
        settings->save();
        QVERIFY(capture.text().contains(PreventedSave));
    }

    m_log.clear();
    seat.session->announceLogin();
    QVERIFY(waitLoaded(*settings));
    QCOMPARE(settings->propertyValues(), json(R"({"collapsed": ["x"], "sort": "due"})"));
    QCOMPARE(m_log.filter(QStringLiteral(":loaded")), QStringList{R"(s:loaded {"collapsed":["x"]})"});
    QVERIFY(seat.cache->aquire(name) != before);
    QVERIFY(subscribeAll(*seat.session, {SettingsClient::settingsModifiedPushId()}));

    // The renewed announcements still arrive.
    m_log.clear();
    QVERIFY(store(*m_seats[1], name, QJsonDocument(json(R"({"collapsed": ["y"]})"))));
    QVERIFY(QTest::qWaitFor([this] { return m_log.contains(R"(s:loaded {"collapsed":["y"]})"); }, Wait));
}

// The window's pages are made once the user is known, before the login is announced: what they
// read meanwhile is this user's and is not read again at the announcement (a page would see its
// document replaced while in use).
void TestSettingsDocuments::documentReadDuringTheLoginIsNotReadAgain()
{
    Seat& seat = *m_seats[0];
    const QString name = QStringLiteral("MailConvoBackend");
    QVERIFY(store(seat, name, QJsonDocument(json(R"({"archived": {"x": true}})"))));
    auto settings = bind(seat, QStringLiteral("s"), json(R"({"archived": {}})"), name);
    QVERIFY(waitLoaded(*settings));
    const QSharedPointer<SharedSettingsData> read = seat.cache->aquire(name);

    m_log.clear();
    seat.session->announceLogin();
    QVERIFY(!settings->busyObject()->isBusy());
    QCOMPARE(seat.cache->aquire(name), read);
    QVERIFY(m_log.filter(QStringLiteral("s:loaded")).isEmpty());
    QCOMPARE(settings->value(QStringLiteral("archived")), QJsonValue(json(R"({"x": true})")));
    QVERIFY(subscribeAll(*seat.session, {SettingsClient::settingsModifiedPushId()}));
}

QTEST_GUILESS_MAIN(TestSettingsDocuments)
#include "tst_settingsdocuments.moc"
