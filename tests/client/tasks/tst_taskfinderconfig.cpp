// The task finders' saved settings: defaults and modified flags on a configuration of its own,
// and the documents as a real server on 127.0.0.1 stores and hands them back. anna is logged in
// on two sessions, so a save in one is seen by the other. The sessions' connections are connected
// directly and the test announces the login itself.

#include "tasks/taskfinderconfig.h"
#include "framework/tasksemantics.h"

#include "db/database.h"
#include "settings/settingsclient.h"
#include "support/accountusers.h"
#include "support/connectedsession.h"
#include "support/messagecapture.h"
#include "support/pushsubscription.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

using namespace AppServer;

namespace {

// Milliseconds, an upper bound: the waits below return as soon as their condition holds, so a
// large value costs time only when a test is about to fail.
constexpr int Wait = 10000;

const QString Anna = QStringLiteral("anna");
// Used twice in initTestCase: in plain form to create the account, and hashed through makePassHash
// to log in.
const QString Password = QStringLiteral("pw");
// Stands for anna's guid in the tables.
const QString AnnaGuid = QStringLiteral("<anna>");

QJsonObject json(const char* text)
{
    // Text that does not parse gives a null document and so an empty object, without an error. A
    // typo in a data row would therefore look like a document that was never saved.
    return QJsonDocument::fromJson(text).object();
}

// An OrvoSession whose connections the test brings up itself (no state machine).
class AnnouncingSession : public OrvoSession
{
public:
    // Called once the session is connected and knows the user's guid, so that whatever reacts to
    // the login can already read it.
    void announceLogin() { Q_EMIT sigLoggedIn(); }
};

// Applies steps such as "sortRole=title" or "read" (all getters, as a view binding does).
void apply(TaskFinderConfig& config, const QStringList& steps)
{
    // Steps run in the order given, and the order matters: "read" before "defaultOptions=1" pins
    // the old default in the setting, while without the read the setting follows the new one.
    for (const QString& step : steps) {
        const QString name = step.section(QLatin1Char('='), 0, 0);
        // Everything after the first '=', and empty for a step without one, such as "read" or
        // "deferred".
        const QString value = step.section(QLatin1Char('='), 1);
        if (name == QLatin1String("read")) {
            // The calls matter for their side effect: a getter stores the default in a setting
            // that is still unset. The results are dropped on purpose.
            config.options();
            config.statusFilter();
            config.sortRole();
        } else if (name == QLatin1String("sortRole")) {
            config.setSortRole(value);
        } else if (name == QLatin1String("ascending")) {
            config.setSortAscending(value == QLatin1String("true"));
        } else if (name == QLatin1String("options")) {
            config.setOptions(value.toInt());
        } else if (name == QLatin1String("statusFilter")) {
            config.setStatusFilter(value.toInt());
        } else if (name == QLatin1String("defaultOptions")) {
            config.setDefaultOptions(value.toInt());
        } else if (name == QLatin1String("defaultStatusFilter")) {
            config.setDefaultStatusFilter(value.toInt());
        } else if (name == QLatin1String("defaultSortRole")) {
            config.setDefaultSortRole(value);
        } else if (name == QLatin1String("mask")) {
            config.setOptionsFilterMask(value.toInt());
        } else if (name == QLatin1String("deferred")) {
            // Switches the mode on whatever value the step carries; no step turns it off again.
            config.setDeferredTaskFinder(true);
        } else {
            // QFAIL records the failure and returns from this helper alone, so the calling test
            // runs on but is still reported as failed.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

} // namespace

// The tests without a session check the flag arithmetic and the refused save. The others go
// through bind(), which hands over a loaded configuration, and use store(), stored() and
// storedRow() to place or inspect documents independently of it. Documents stay in the one server
// for the whole run, so a test that depends on what is stored uses a name of its own or stores its
// document first.
class tst_TaskFinderConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void optionKey_data();
    void optionKey();
    void freshConfigurationReadsItsDefaults();
    void modifiedFlags_data();
    void modifiedFlags();
    void applyStoredDocument_data();
    void applyStoredDocument();
    void saveWritesTheDocument_data();
    void saveWritesTheDocument();
    void secondSessionSeesTheSavedSettings();
    void clearRestoresTheDefaultsWithoutSaving();
    void saveBeforeTheFirstLoadKeepsTheValues();

private:
    // A configuration of seat after steps, bound to filename and loaded.
    std::unique_ptr<TaskFinderConfig> bind(int seat, const QString& filename, const QStringList& steps = {});
    bool store(const QString& key, const QJsonObject& document);
    // The document as the server hands it back; empty when none came.
    QJsonObject stored(const QString& key);
    // anna's row of key in the database file, read apart from the server.
    QJsonObject storedRow(const QString& key);
    // Lets data rows name anna through the marker; any other text, the empty string included, is
    // passed through unchanged.
    QString guidOf(const QString& marker) const { return marker == AnnaGuid ? m_annaGuid : marker; }

    // Declared before the sessions, so that even plain member destruction, which runs in reverse
    // order, ends the sessions before the server.
    std::unique_ptr<TestServer> m_server;
    // Both are logged in as anna. The helpers store() and stored() use seat 0; bind() takes the
    // seat as its argument.
    std::array<std::unique_ptr<AnnouncingSession>, 2> m_sessions;
    QString m_annaGuid;
};

// Order matters: prepare the server, create the user in its database, start it, then log in the
// two sessions.
void tst_TaskFinderConfig::initTestCase()
{
    // A skip in initTestCase skips every test of the class.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        // The inner block destroys this database object before the server is started on the same
        // location.
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(db.isOpen());
        m_annaGuid = AccountUsers::createUser(&db, Anna, Password);
        QVERIFY(!m_annaGuid.isEmpty());
    }
    QVERIFY(m_server->start());
    for (auto& session : m_sessions) {
        session = std::make_unique<AnnouncingSession>();
        QVERIFY(ConnectedSession::connect(*session, *m_server, AuthData(Anna, CryptoUtil::makePassHash(Password))));
        // The guid has to be in place before the login is announced. Configurations fall back to
        // it when a document names no user, which the rows expecting anna's guid rely on.
        session->setLoggedInUserGuid(m_annaGuid);
        session->announceLogin();
        // Subscribes each session to the push for modified settings, so that a change saved
        // through one session can reach the other.
        QVERIFY(subscribeAll(*session, {SettingsClient::settingsModifiedPushId()}));
    }
}

void tst_TaskFinderConfig::cleanupTestCase()
{
    // Sessions go first, while the server they are connected to still exists. After a skipped
    // setup the pointers are empty and the resets do nothing.
    for (auto& session : m_sessions)
        session.reset();
    m_server.reset();
}

// Seat is 0 or 1. The steps are applied before the document arrives, so they show how loading
// treats values already read or set. The result is null when loading does not finish in time, so
// callers verify it before use.
std::unique_ptr<TaskFinderConfig> tst_TaskFinderConfig::bind(int seat, const QString& filename,
                                                             const QStringList& steps)
{
    auto config = std::make_unique<TaskFinderConfig>();
    apply(*config, steps);
    // Created before the name and session are set, so that a loaded signal sent from within either
    // setter is counted too.
    QSignalSpy loaded(config.get(), &TaskFinderConfig::loaded);
    // The name first: a session without it would bind a record of no name, announced at once.
    config->setFilename(filename);
    config->setSession(m_sessions[seat].get());
    // Both conditions are needed: loaded has been announced, and the configuration no longer
    // reports itself busy, so a test does not start changing values in the middle of a load.
    if (!QTest::qWaitFor([&] { return loaded.count() > 0 && !config->busyObject()->isBusy(); }, Wait))
        return nullptr;
    return config;
}

// Writes through a settings client of its own rather than a TaskFinderConfig, so that tests can
// store documents a configuration would not write itself, such as "options": 5. Returns false when
// there is no client or no confirmation in time.
bool tst_TaskFinderConfig::store(const QString& key, const QJsonObject& document)
{
    auto* client = m_sessions[0]->createClient<SettingsClient>(OrvoSession::Main);
    if (!client)
        return false;
    bool saved = false;
    // Ties the connection to this call: context is destroyed before the flag the lambda refers to,
    // so a late signal cannot write to a dead local. The same pattern is used in stored().
    QObject context;
    connect(client, &SettingsClient::sigSettingsSaved, &context, [&saved] { saved = true; });
    client->save(key, QJsonDocument(document));
    const bool ok = QTest::qWaitFor([&saved] { return saved; }, Wait);
    client->setDone();
    return ok;
}

// Loads with a new client, so the answer does not come from the configuration under test.
QJsonObject tst_TaskFinderConfig::stored(const QString& key)
{
    auto* client = m_sessions[0]->createClient<SettingsClient>(OrvoSession::Main);
    if (!client)
        return QJsonObject();
    QJsonObject answer;
    bool answered = false;
    QObject context;
    // The comma expression assigns the answer before the flag, so the wait below cannot end with
    // the document still missing.
    connect(client, &SettingsClient::sigSettingsLoaded, &context,
            [&](const QString&, const QJsonDocument& doc) { answer = doc.object(), answered = true; });
    client->load(key);
    const bool ok = QTest::qWaitFor([&answered] { return answered; }, Wait);
    Q_UNUSED(ok) // an empty answer says so
    client->setDone();
    return answer;
}

// Confirms that a save reached the database and is not merely what the server answers. The join
// picks the row by the guid of the entity it belongs to.
QJsonObject tst_TaskFinderConfig::storedRow(const QString& key)
{
    // key is one of the test's own names, free of quotes.
    const QStringList rows = SqlRows::shell(
        m_server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e "
                       "ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = '%2'")
            .arg(m_annaGuid, key));
    // Exactly one row is accepted: none or several give an empty object, which fails the
    // comparison with an expected document.
    return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object() : QJsonObject();
}

// Only a single known bit has a key. Zero, the sum 3 = 1 + 2 and the unknown bit 32 give an empty
// string.
void tst_TaskFinderConfig::optionKey_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("key");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("all users") << 1 << "tasksFromAllUsers";
    QTest::newRow("project state") << 2 << "ignoreProjectState";
    QTest::newRow("blocked") << 4 << "ignoreBlocked";
    QTest::newRow("start date") << 8 << "ignoreStartDate";
    QTest::newRow("only top") << 16 << "findOnlyTop";
    QTest::newRow("combination") << 3 << QString();
    QTest::newRow("beyond") << 32 << QString();
}

void tst_TaskFinderConfig::optionKey()
{
    QFETCH(int, option);
    QFETCH(QString, key);
    QCOMPARE(TaskFinderConfig::optionKey(TaskFinderConfig::Options(option)), key);
}

// Reading stores the defaults in the unset settings, which then equal their defaults.
void tst_TaskFinderConfig::freshConfigurationReadsItsDefaults()
{
    // Has neither a file name nor a session, so nothing can be loaded and every value comes from
    // the built-in defaults.
    TaskFinderConfig config;
    QSignalSpy isDefault(&config, &TaskFinderConfig::isDefaultChanged);
    QCOMPARE(config.options(), 15);
    QCOMPARE(config.statusFilter(), 15);
    QCOMPARE(config.sortRole(), QStringLiteral("lastModifiedTime"));
    QCOMPARE(config.sortAscending(), false);
    // Without a session there is no logged-in user to fall back to, so the guid stays null.
    QVERIFY(config.filterUserGuid().isNull());
    QVERIFY(config.isDefault());
    // Filling unset settings with their defaults changes no flag and so must not be announced.
    QCOMPARE(isDefault.count(), 0);
}

void tst_TaskFinderConfig::modifiedFlags_data()
{
    QTest::addColumn<QStringList>("steps");
    // A sum of 1 for the sort role, 2 for the status filter, 4 for the options and 8 for the sort
    // direction; 0 means all are at their defaults.
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("isDefaultSignals");

    QTest::newRow("sort role") << QStringList{"sortRole=title"} << 1 << 15 << 1;
    QTest::newRow("sort role back") << QStringList{"sortRole=title", "sortRole=lastModifiedTime"} << 0 << 15 << 2;
    QTest::newRow("status filter") << QStringList{"statusFilter=16"} << 2 << 15 << 1;
    QTest::newRow("options") << QStringList{"options=1"} << 4 << 1 << 1;
    QTest::newRow("direction") << QStringList{"ascending=true"} << 8 << 15 << 1;
    // The signal follows each change of the flags, not just the switch between default and
    // modified: 0 to 4 to 6 gives two signals, although isDefault() turns false only once.
    QTest::newRow("two settings, flags change twice")
        << QStringList{"options=1", "statusFilter=16"} << 6 << 1 << 2;
    // 31 & 3 = 3, which differs from the default 15, so the options flag is set.
    QTest::newRow("options masked on set") << QStringList{"mask=3", "options=31"} << 4 << 3 << 1;
    // Setting 15 equals the default and signals nothing; the mask then cuts the stored value to 3,
    // and that gives the one signal.
    QTest::newRow("mask narrows set options") << QStringList{"options=15", "mask=3"} << 4 << 3 << 1;
    // The mask does not touch the default: unset options still read 15 and count as unmodified.
    QTest::newRow("mask leaves unset options unset") << QStringList{"mask=1"} << 0 << 15 << 0;
    // The read stored 15, which stays when the default becomes 1, so the setting now counts as
    // modified.
    QTest::newRow("new default against a read value") << QStringList{"read", "defaultOptions=1"} << 4 << 15 << 1;
    // Nothing was stored yet, so the later read takes the new default 1 and no flag changes.
    QTest::newRow("new default before the first read") << QStringList{"defaultOptions=1"} << 0 << 1 << 0;
    QTest::newRow("new default status filter") << QStringList{"read", "defaultStatusFilter=32"} << 2 << 15 << 1;
    QTest::newRow("new default sort role against an empty field")
        << QStringList{"defaultSortRole=title"} << 0 << 15 << 0;
    QTest::newRow("new default sort role against a read role")
        << QStringList{"read", "defaultSortRole=title"} << 1 << 15 << 1;
}

void tst_TaskFinderConfig::modifiedFlags()
{
    QFETCH(QStringList, steps);
    QFETCH(int, flags);
    QFETCH(int, options);
    QFETCH(int, isDefaultSignals);

    TaskFinderConfig config;
    QSignalSpy isDefault(&config, &TaskFinderConfig::isDefaultChanged);
    apply(config, steps);
    QCOMPARE(config.modifiedPropertyFlags(), flags);
    QCOMPARE(config.isDefault(), flags == 0);
    QCOMPARE(isDefault.count(), isDefaultSignals);
    // Read last, because the getter stores the default in unset options; called earlier, it could
    // blur what the steps alone did to the flags.
    QCOMPARE(config.options(), options);
}

// Every row reads the settings before the document comes, as a bound view does.
void tst_TaskFinderConfig::applyStoredDocument_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<int>("options");
    // Open is 1, closed 16, deferred 32 and deprecated 64; pending, review and paused share 2, 4
    // and 8. The default 15 is thus the first four statuses.
    QTest::addColumn<int>("statusFilter");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sortRole");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("flags");

    const QStringList read{"read"};
    QTest::newRow("never saved") << read << QJsonObject() << 15 << 15 << AnnaGuid << "lastModifiedTime" << false << 0;
    // The document gives findOnlyTop = 16, and tasksFromAllUsers, which it lacks, comes from the
    // default 1. The sum 17 passes the mask 17 and differs from the default.
    QTest::newRow("absent option from the default")
        << QStringList{"defaultOptions=1", "mask=17", "read"} << json(R"({"options": {"findOnlyTop": true}})") << 17
        << 15 << AnnaGuid << "lastModifiedTime" << false << 4;
    // The stored findOnlyTop is dropped by the mask 15, and ignoreBlocked = 4 is switched off: 15
    // - 4 = 11.
    QTest::newRow("stored option outside the mask")
        << QStringList{"mask=15", "read"} << json(R"({"options": {"findOnlyTop": true, "ignoreBlocked": false}})")
        << 11 << 15 << AnnaGuid << "lastModifiedTime" << false << 4;
    QTest::newRow("empty user filter is the logged-in user")
        << read << json(R"({"filterUserGuid": ""})") << 15 << 15 << AnnaGuid << "lastModifiedTime" << false << 0;
    // The user filter has no flag of its own: another user's guid leaves the configuration at its
    // defaults.
    QTest::newRow("stored user filter")
        << read << json(R"({"filterUserGuid": "{b0b}"})") << 15 << 15 << "{b0b}" << "lastModifiedTime" << false << 0;
    // Closed adds 16. The string for open and the number for deferred count as false, and pending,
    // review and paused keep their default: 16 + 14 = 30.
    QTest::newRow("statuses: absent from default, no boolean is false")
        << read << json(R"({"statusFilter": {"closed": true, "open": "yes", "deferred": 1}})") << 15 << 30
        << AnnaGuid << "lastModifiedTime" << false << 2;
    // A number, an array and a string where objects are expected: each group falls back to its
    // defaults and loading still succeeds.
    QTest::newRow("values that are no objects count as empty")
        << read << json(R"({"options": 5, "statusFilter": [], "sorting": "title"})") << 15 << 15 << AnnaGuid
        << "lastModifiedTime" << false << 0;
    QTest::newRow("sorting") << read << json(R"({"sorting": {"role": "title", "ascending": true}})") << 15 << 15
                             << AnnaGuid << "title" << true << 9;
    // The field is emptied; the effective role stays, but the field differs from the default.
    QTest::newRow("direction alone empties the role")
        << read << json(R"({"sorting": {"ascending": true}})") << 15 << 15 << AnnaGuid << "lastModifiedTime" << true
        << 9;
    // From the default 15, tasksFromAllUsers is left out despite the stored true, and
    // ignoreBlocked is switched off: 15 - 1 - 4 = 10. The stored status and user are ignored, so
    // the filter stays at 32 and the guid is empty.
    QTest::newRow("deferred finder ignores tasksFromAllUsers and the rest")
        << QStringList{"deferred", "defaultStatusFilter=32", "read"}
        << json(R"({"options": {"tasksFromAllUsers": true, "ignoreBlocked": false},
                    "statusFilter": {"open": true}, "filterUserGuid": "{b0b}"})")
        << 10 << 32 << QString() << "lastModifiedTime" << false << 4;
}

void tst_TaskFinderConfig::applyStoredDocument()
{
    QFETCH(QStringList, steps);
    QFETCH(QJsonObject, document);
    QFETCH(int, options);
    QFETCH(int, statusFilter);
    QFETCH(QString, user);
    QFETCH(QString, sortRole);
    QFETCH(bool, ascending);
    QFETCH(int, flags);

    // The row's tag makes the name unique, so no row finds a document left by another, which
    // "never saved" depends on.
    const QString name = QStringLiteral("TaskFinder ") + QTest::currentDataTag();
    // An empty document is not stored at all, so that row loads a name the server has no record
    // of.
    if (!document.isEmpty())
        QVERIFY(store(name, document));
    auto config = bind(0, name, steps);
    QVERIFY(config);
    QCOMPARE(config->options(), options);
    QCOMPARE(config->statusFilter(), statusFilter);
    QCOMPARE(config->filterUserGuid(), guidOf(user));
    // Compared before sortRole() is called, since reading a role can store the default in an empty
    // field.
    QCOMPARE(config->modifiedPropertyFlags(), flags);
    QCOMPARE(config->sortRole(), sortRole);
    QCOMPARE(config->sortAscending(), ascending);
}

// The document replaces the stored one whole; unread options and statuses are written as their
// defaults, the sort role field as it is.
void tst_TaskFinderConfig::saveWritesTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QJsonObject>("expected");

    // No setting is read before the save, so the role is written as an empty string, while the
    // options and statuses are spelled out from the default 15.
    QTest::newRow("fresh task finder") << "TaskFinder" << QStringList() << json(R"({
        "filterUserGuid": "<anna>",
        "options": {"tasksFromAllUsers": true, "ignoreProjectState": true, "ignoreBlocked": true,
                    "ignoreStartDate": true, "findOnlyTop": false},
        "statusFilter": {"open": true, "pending": true, "review": true, "paused": true, "closed": false,
                         "deferred": false, "deprecated": false},
        "sorting": {"role": "", "ascending": false}})");
    // 17 = 1 + 16 gives tasksFromAllUsers and findOnlyTop; 80 = 16 + 64 gives closed and
    // deprecated. The leading read is why the role is written by name here.
    QTest::newRow("relevant tasks, settings changed") << "RelevantTasks"
        << QStringList{"read", "options=17", "statusFilter=80", "ascending=true"} << json(R"({
        "filterUserGuid": "<anna>",
        "options": {"tasksFromAllUsers": true, "ignoreProjectState": false, "ignoreBlocked": false,
                    "ignoreStartDate": false, "findOnlyTop": true},
        "statusFilter": {"open": false, "pending": false, "review": false, "paused": false, "closed": true,
                         "deferred": false, "deprecated": true},
        "sorting": {"role": "lastModifiedTime", "ascending": true}})");
    // In this mode the user filter, the status filter and tasksFromAllUsers are left out of the
    // document, even though a status filter was set.
    QTest::newRow("deferred tasks") << "DeferredTasks"
        << QStringList{"deferred", "defaultStatusFilter=32", "statusFilter=32", "sortRole=dueDate"} << json(R"({
        "options": {"ignoreProjectState": true, "ignoreBlocked": true, "ignoreStartDate": true, "findOnlyTop": false},
        "sorting": {"role": "dueDate", "ascending": false}})");
}

void tst_TaskFinderConfig::saveWritesTheDocument()
{
    QFETCH(QString, name);
    QFETCH(QStringList, steps);
    QFETCH(QJsonObject, expected);

    // The unknown key "stale" and the role must both be gone afterwards, which shows that the save
    // replaces the document instead of merging into it.
    QVERIFY(store(name, json(R"({"stale": true, "sorting": {"role": "title"}})")));
    auto config = bind(0, name);
    QVERIFY(config);
    // Back to a fresh state, as a finder never saved shows it.
    config->clear();
    // The loaded document brought the role "title", and a fresh finder has an empty role field, so
    // the field is emptied explicitly after clear().
    config->setSortRole(QString());
    // Applied here and not through bind(), since clear() would undo steps made earlier.
    apply(*config, steps);
    QSignalSpy saved(config.get(), &TaskFinderConfig::saved);
    config->save();
    // Counts only signals sent after the wait starts: the confirmation arrives through the event
    // loop, after save() has returned.
    QVERIFY(saved.wait(Wait));
    // The marker becomes the real guid where the document has a user filter. Inserting it
    // unconditionally would add the key to the deferred row, which expects none.
    if (expected.contains(QStringLiteral("filterUserGuid")))
        expected.insert(QStringLiteral("filterUserGuid"), m_annaGuid);
    // Objects are compared whole, so an extra key fails the test just as a missing one does.
    QCOMPARE(stored(name), expected);
    QCOMPARE(storedRow(name), expected);
}

// The settings follow the user to another session.
void tst_TaskFinderConfig::secondSessionSeesTheSavedSettings()
{
    const QString name = QStringLiteral("OfferTaskList");
    auto first = bind(0, name);
    QVERIFY(first);
    // Set after bind(), because loading would replace earlier values. Each one differs from its
    // default, so a setting that is not carried over shows up in the second session.
    first->setOptions(18);
    first->setStatusFilter(TaskSemantics::Closed);
    first->setSortRole(QStringLiteral("title"));
    first->setSortAscending(true);
    first->setFilterUserGuid(QStringLiteral("{b0b}"));
    QSignalSpy saved(first.get(), &TaskFinderConfig::saved);
    first->save();
    QVERIFY(saved.wait(Wait));

    auto second = bind(1, name);
    QVERIFY(second);
    QCOMPARE(second->options(), 18);
    QCOMPARE(second->statusFilter(), int(TaskSemantics::Closed));
    QCOMPARE(second->sortRole(), QStringLiteral("title"));
    QCOMPARE(second->sortAscending(), true);
    QCOMPARE(second->filterUserGuid(), QStringLiteral("{b0b}"));
    // 1 + 2 + 4 + 8: all four flagged settings differ from the second configuration's own
    // defaults.
    QCOMPARE(second->modifiedPropertyFlags(), 15);
}

// Reset to the defaults, announced as loaded so that the owner reloads; the stored document stays.
void tst_TaskFinderConfig::clearRestoresTheDefaultsWithoutSaving()
{
    const QString name = QStringLiteral("InvoiceTaskList");
    const QJsonObject document = json(R"({"filterUserGuid": "{b0b}", "options": {"ignoreBlocked": false},
                                         "statusFilter": {"open": true}, "sorting": {"role": "title"}})");
    QVERIFY(store(name, document));
    auto config = bind(0, name, {"defaultStatusFilter=16", "mask=15"});
    QVERIFY(config);
    // The role is "title" (1), the statuses are open plus the default closed, 1 + 16 = 17 instead
    // of 16 (2), and the options are 15 - 4 = 11 (4).
    QCOMPARE(config->modifiedPropertyFlags(), 7);
    QCOMPARE(config->filterUserGuid(), QStringLiteral("{b0b}"));
    config->setSortAscending(true);

    // The spies start after the load and the change of direction, so they count what clear() alone
    // sends.
    QSignalSpy loaded(config.get(), &TaskFinderConfig::loaded);
    QSignalSpy isDefault(config.get(), &TaskFinderConfig::isDefaultChanged);
    QSignalSpy saved(config.get(), &TaskFinderConfig::saved);
    config->clear();
    QVERIFY(config->isDefault());
    QCOMPARE(config->options(), 15);
    // The default given through the steps survives clear(): the filter returns to 16, not to the
    // built-in 15.
    QCOMPARE(config->statusFilter(), int(TaskSemantics::Closed));
    QCOMPARE(config->sortRole(), QStringLiteral("lastModifiedTime"));
    QCOMPARE(config->sortAscending(), false);
    QCOMPARE(config->filterUserGuid(), m_annaGuid);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(isDefault.count() > 0);
    // Gives a save started by clear() time to be confirmed; without running the event loop the
    // count below would be 0 in any case.
    QTest::qWait(50);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(stored(name), document);
}

// Saving a document not yet loaded would overwrite the stored one: refused, the values kept.
void tst_TaskFinderConfig::saveBeforeTheFirstLoadKeepsTheValues()
{
    // Has a name but no session, so no load can have taken place when save() is called.
    TaskFinderConfig config;
    config.setFilename(QStringLiteral("TaskFinder"));
    config.setOptions(16);
    // Set up before save() so that the warning, the visible sign of the refusal, is caught.
    MessageCapture capture;
    config.save();
    QVERIFY(capture.text().contains(QStringLiteral("Prevented save before first load")));
    QCOMPARE(config.options(), 16);
    QCOMPARE(config.modifiedPropertyFlags(), 4);
}

// Runs the tests with a core application: the event loop that the waits need, but no display.
QTEST_GUILESS_MAIN(tst_TaskFinderConfig)
#include "tst_taskfinderconfig.moc"
