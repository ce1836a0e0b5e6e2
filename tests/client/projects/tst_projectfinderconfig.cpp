// The project finders' saved settings: defaults and modified flags on a configuration of its
// own, and the documents as a real server on 127.0.0.1 stores and hands them back. anna is logged
// in on two sessions, so a save in one is read back by the other. The sessions' connections are
// connected directly and the test announces the login itself.

#include "projects/projectfinderconfig.h"
#include "framework/projectsemantics.h"

#include "db/database.h"
#include "settings/settingsclient.h"
#include "support/accountusers.h"
#include "support/connectedsession.h"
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

// Upper bound in milliseconds for one answer from the server; qWaitFor() and QSignalSpy::wait()
// return as soon as the condition holds, so only a failing test uses it up.
constexpr int Wait = 10000;

const QString Anna = QStringLiteral("anna");
const QString Password = QStringLiteral("pw");
// Stands for anna's guid in the tables.
const QString AnnaGuid = QStringLiteral("<anna>");

// Text that does not parse, or whose top level is no object, gives an empty object without an
// error. A typo in a literal therefore acts like a document without keys.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// An OrvoSession whose connections the test brings up itself (no state machine).
class AnnouncingSession : public OrvoSession
{
public:
    void announceLogin() { Q_EMIT sigLoggedIn(); }
};

// Applies steps such as "sortRole=title" or "read" (all getters, as a view binding does).
void apply(ProjectFinderConfig& config, const QStringList& steps)
{
    // Steps run in list order, and the order matters: "read" before "defaultStatusFilter=8" gives
    // another result than the new default alone.
    for (const QString& step : steps) {
        const QString name = step.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '='. A step without one, such as "read", gets an empty
        // value.
        const QString value = step.section(QLatin1Char('='), 1);
        // Fixes the defaults in force at this moment in the settings read here. With a later
        // "defaultStatusFilter=8" the filter stays 7 and counts as modified, whereas without the
        // read it would follow to 8.
        if (name == QLatin1String("read")) {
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
        } else if (name == QLatin1String("user")) {
            config.setFilterUserGuid(value);
        } else if (name == QLatin1String("defaultOptions")) {
            config.setDefaultOptions(value.toInt());
        } else if (name == QLatin1String("defaultStatusFilter")) {
            config.setDefaultStatusFilter(value.toInt());
        } else if (name == QLatin1String("defaultSortRole")) {
            config.setDefaultSortRole(value);
        } else {
            // QFAIL only leaves this helper. The calling test goes on to its next statement, but
            // is already recorded as failed.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

} // namespace

class tst_ProjectFinderConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void freshConfigurationReadsItsDefaults();
    void modifiedFlags_data();
    void modifiedFlags();
    void applyStoredDocument_data();
    void applyStoredDocument();
    void saveWritesTheDocument();
    void secondSessionReadsTheSavedSettings_data();
    void secondSessionReadsTheSavedSettings();
    void clearRestoresTheDefaultsWithoutSaving();

private:
    // A configuration of seat after steps, bound to filename and loaded.
    std::unique_ptr<ProjectFinderConfig> bind(int seat, const QString& filename, const QStringList& steps = {});
    bool store(const QString& key, const QJsonObject& document);
    // anna's row of key in the database file, read apart from the server.
    QJsonObject storedRow(const QString& key);
    // Test data can name anna by the marker, while the real guid exists only once initTestCase()
    // has created the account. Any other text, such as "{b0b}", comes back unchanged.
    QString guidOf(const QString& marker) const { return marker == AnnaGuid ? m_annaGuid : marker; }

    // Declared before the sessions, so that by C++ member order they are destroyed first.
    // cleanupTestCase() keeps the same order.
    std::unique_ptr<TestServer> m_server;
    // Index 0 and 1 are the seats bind() takes. Both are logged in as anna, so they share her
    // stored settings.
    std::array<std::unique_ptr<AnnouncingSession>, 2> m_sessions;
    QString m_annaGuid;
};

// A skip or failure here keeps the test functions from running, so they can rely on a started
// server, a valid guid and two connected sessions.
void tst_ProjectFinderConfig::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        // The account is written straight into the prepared database file, before the server
        // starts. The block ends the life of this Database object before start().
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
        // The guid must be set before the login is announced, so that whatever reacts to the
        // signal already finds the user. An empty user filter is expected to read as this guid.
        session->setLoggedInUserGuid(m_annaGuid);
        session->announceLogin();
    }
}

// Qt also calls this when initTestCase() skipped or failed; resetting pointers that were never
// filled does nothing.
void tst_ProjectFinderConfig::cleanupTestCase()
{
    for (auto& session : m_sessions)
        session.reset();
    m_server.reset();
}

// The steps are applied before the name and session are set, so they act as settings made or read
// before the document arrives. Returns null when loading does not finish within Wait, which
// callers check with QVERIFY.
std::unique_ptr<ProjectFinderConfig> tst_ProjectFinderConfig::bind(int seat, const QString& filename,
                                                                   const QStringList& steps)
{
    auto config = std::make_unique<ProjectFinderConfig>();
    apply(*config, steps);
    // The spy has to exist before the session is set, otherwise an early signal would be missed
    // and the wait would run into its timeout.
    QSignalSpy loaded(config.get(), &ProjectFinderConfig::loaded);
    // The name first: a session without it would bind a record of no name, announced at once.
    config->setFilename(filename);
    config->setSession(m_sessions[seat].get());
    // Both conditions are needed: the signal shows that a load was announced, the busy object that
    // no request is still running when the caller goes on.
    if (!QTest::qWaitFor([&] { return loaded.count() > 0 && !config->busyObject()->isBusy(); }, Wait))
        return nullptr;
    return config;
}

// Writes through a plain settings client on the first session, not through ProjectFinderConfig, so
// a test can store documents the class itself would not write, such as ones with wrong types or
// foreign keys.
bool tst_ProjectFinderConfig::store(const QString& key, const QJsonObject& document)
{
    auto* client = m_sessions[0]->createClient<SettingsClient>(OrvoSession::Main);
    if (!client)
        return false;
    bool saved = false;
    // Receiver that limits the connection to this call. It is declared after the flag and so
    // destroyed before it, which means a late signal after a timeout cannot write to a dead local.
    QObject context;
    connect(client, &SettingsClient::sigSettingsSaved, &context, [&saved] { saved = true; });
    client->save(key, QJsonDocument(document));
    const bool ok = QTest::qWaitFor([&saved] { return saved; }, Wait);
    client->setDone();
    return ok;
}

// Returns an empty object unless exactly one row matches, so a missing or duplicate row fails a
// comparison with a document that has content. Call it only after the save was confirmed, as it
// does not wait.
QJsonObject tst_ProjectFinderConfig::storedRow(const QString& key)
{
    // key is one of the test's own names, free of quotes.
    const QStringList rows = SqlRows::shell(
        m_server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e "
                       "ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = '%2'")
            .arg(m_annaGuid, key));
    return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object() : QJsonObject();
}

// Reading stores the defaults in the unset settings, which then equal their defaults.
void tst_ProjectFinderConfig::freshConfigurationReadsItsDefaults()
{
    ProjectFinderConfig config;
    // Both spies watch the reads below: storing a default on first read must stay silent, since a
    // signal sent from a getter would make a view binding evaluate again.
    QSignalSpy isDefault(&config, &ProjectFinderConfig::isDefaultChanged);
    QSignalSpy statusFilter(&config, &ProjectFinderConfig::statusFilterChanged);
    QCOMPARE(config.options(), 1);
    QCOMPARE(config.statusFilter(), 7);
    QCOMPARE(config.sortRole(), QStringLiteral("lastModifiedTime"));
    QCOMPARE(config.sortAscending(), false);
    QVERIFY(config.isDefault());
    QCOMPARE(isDefault.count(), 0);
    QCOMPARE(statusFilter.count(), 0);
}

void tst_ProjectFinderConfig::modifiedFlags_data()
{
    QTest::addColumn<QStringList>("steps");
    // Sum of bits, as the rows show: 1 sort role, 2 status filter, 4 options, 8 sort direction.
    // The user filter has no bit.
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("statusFilter");
    QTest::addColumn<int>("isDefaultSignals");

    QTest::newRow("status filter") << QStringList{"statusFilter=15"} << 2 << 15 << 1;
    // Two signals: 15 leaves the default and 7 returns to it. The flag compares values, so having
    // been set once does not count as modified.
    QTest::newRow("status filter back") << QStringList{"statusFilter=15", "statusFilter=7"} << 0 << 7 << 2;
    QTest::newRow("sort role") << QStringList{"sortRole=synopsis"} << 1 << 7 << 1;
    QTest::newRow("options") << QStringList{"options=3"} << 4 << 7 << 1;
    QTest::newRow("direction") << QStringList{"ascending=true"} << 8 << 7 << 1;
    QTest::newRow("user filter has no flag") << QStringList{"user={b0b}"} << 0 << 7 << 0;
    QTest::newRow("new default before the first read") << QStringList{"defaultStatusFilter=8"} << 0 << 8 << 0;
    QTest::newRow("new default against a read value") << QStringList{"read", "defaultStatusFilter=8"} << 2 << 7 << 1;
    QTest::newRow("new default options against a read value") << QStringList{"read", "defaultOptions=0"} << 4 << 7
                                                              << 1;
    // The role was never read, so the field is still empty and takes the new default: no flag and
    // no signal. The next row reads "lastModifiedTime" first and then differs from "displayId",
    // which gives flag 1.
    QTest::newRow("new default sort role against an empty field")
        << QStringList{"defaultSortRole=displayId"} << 0 << 7 << 0;
    QTest::newRow("new default sort role against a read role")
        << QStringList{"read", "defaultSortRole=displayId"} << 1 << 7 << 1;
}

void tst_ProjectFinderConfig::modifiedFlags()
{
    QFETCH(QStringList, steps);
    QFETCH(int, flags);
    QFETCH(int, statusFilter);
    QFETCH(int, isDefaultSignals);

    ProjectFinderConfig config;
    QSignalSpy isDefault(&config, &ProjectFinderConfig::isDefaultChanged);
    apply(config, steps);
    // Flags and signal count are checked before the statusFilter() getter, because a read stores
    // the default in an unset setting and the rows without "read" are about unset ones.
    QCOMPARE(config.modifiedPropertyFlags(), flags);
    QCOMPARE(config.isDefault(), flags == 0);
    QCOMPARE(isDefault.count(), isDefaultSignals);
    QCOMPARE(config.statusFilter(), statusFilter);
}

// Every row reads the settings before the document comes, as a bound view does.
void tst_ProjectFinderConfig::applyStoredDocument_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("statusFilter");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sortRole");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("flags");

    // The empty document is the sign for applyStoredDocument() to store nothing, so the server has
    // no row for this key.
    QTest::newRow("never saved") << QJsonObject() << 1 << 7 << AnnaGuid << "lastModifiedTime" << false << 0;
    QTest::newRow("empty user filter is the logged-in user")
        << json(R"({"filterUserGuid": ""})") << 1 << 7 << AnnaGuid << "lastModifiedTime" << false << 0;
    QTest::newRow("stored user filter")
        << json(R"({"filterUserGuid": "{b0b}"})") << 1 << 7 << "{b0b}" << "lastModifiedTime" << false << 0;
    // Absent keys of a present object are false, not their defaults.
    QTest::newRow("closed only") << json(R"({"statusFilter": {"closed": true}})") << 1 << 8 << AnnaGuid
                                 << "lastModifiedTime" << false << 2;
    // "projectsFromAllUsers" is absent and so false: the result is 2 and not 3, although the
    // default 1 has that bit set.
    QTest::newRow("only top") << json(R"({"options": {"findOnlyTop": true}})") << 2 << 7 << AnnaGuid
                              << "lastModifiedTime" << false << 4;
    // "options" is no object, so the default 1 stays. "statusFilter" is one, so each key counts:
    // "yes" and 1 are no booleans and read as false, leaving only deprecated, 16. A numeric role
    // falls back to the default role.
    QTest::newRow("values of the wrong type")
        << json(R"({"options": 5, "statusFilter": {"open": "yes", "paused": 1, "deprecated": true},
                    "sorting": {"role": 3, "ascending": "yes"}})")
        << 1 << 16 << AnnaGuid << "lastModifiedTime" << false << 2;
    // Flag 9 is 1 for the role plus 8 for the direction.
    QTest::newRow("sorting") << json(R"({"sorting": {"role": "displayId", "ascending": true}})") << 1 << 7
                             << AnnaGuid << "displayId" << true << 9;
}

void tst_ProjectFinderConfig::applyStoredDocument()
{
    QFETCH(QJsonObject, document);
    QFETCH(int, options);
    QFETCH(int, statusFilter);
    QFETCH(QString, user);
    QFETCH(QString, sortRole);
    QFETCH(bool, ascending);
    QFETCH(int, flags);

    // The row's tag makes the key unique, so no row finds a document another one stored.
    const QString name = QStringLiteral("ProjectFinder ") + QTest::currentDataTag();
    if (!document.isEmpty())
        QVERIFY(store(name, document));
    // "read" puts the defaults into the fields first. The loaded values must then replace settings
    // that are already filled, not just empty ones.
    auto config = bind(0, name, {"read"});
    QVERIFY(config);
    QCOMPARE(config->options(), options);
    QCOMPARE(config->statusFilter(), statusFilter);
    QCOMPARE(config->filterUserGuid(), guidOf(user));
    QCOMPARE(config->sortRole(), sortRole);
    QCOMPARE(config->sortAscending(), ascending);
    QCOMPARE(config->modifiedPropertyFlags(), flags);
}

// The whole document replaces the stored one; the getters' values are written, so an unread
// setting is stored as its default.
void tst_ProjectFinderConfig::saveWritesTheDocument()
{
    const QString name = QStringLiteral("ProjectFinder");
    QVERIFY(store(name, json(R"({"stale": true, "sorting": {"role": "synopsis"}})")));
    auto config = bind(0, name);
    QVERIFY(config);
    // Drops the loaded "synopsis", so the saved role must be the default one. The "stale" key must
    // vanish as well, since the row is compared as a whole.
    config->clear();
    QSignalSpy saved(config.get(), &ProjectFinderConfig::saved);
    config->save();
    QVERIFY(saved.wait(Wait));
    QJsonObject expected = json(R"({
        "filterUserGuid": "<anna>",
        "options": {"projectsFromAllUsers": true, "findOnlyTop": false},
        "statusFilter": {"open": true, "inProgress": true, "paused": true, "closed": false, "deprecated": false},
        "sorting": {"role": "lastModifiedTime", "ascending": false}})");
    // Replaces the placeholder in the literal by the guid created for this run. The user filter is
    // stored as the resolved guid, not as an empty text.
    expected.insert(QStringLiteral("filterUserGuid"), m_annaGuid);
    QCOMPARE(storedRow(name), expected);
}

// The three finders of the program, each with the default its declaration gives.
void tst_ProjectFinderConfig::secondSessionReadsTheSavedSettings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("defaultStatusFilter");
    QTest::addColumn<int>("statusFilter");
    QTest::addColumn<int>("flags");
    // All four settings differ from their defaults: 1 + 2 + 4 + 8 = 15.
    QTest::newRow("finder") << "ProjectFinder" << 7 << int(ProjectSemantics::Deprecated) << 15;
    // The invoice finder shows closed projects by default: a saved closed filter is no change.
    QTest::newRow("invoices") << "InvoiceProjectList" << int(ProjectSemantics::Closed)
                              << int(ProjectSemantics::Closed) << 13;
    QTest::newRow("offers") << "OfferProjectList" << 7 << int(ProjectSemantics::Open | ProjectSemantics::Closed)
                            << 15;
}

void tst_ProjectFinderConfig::secondSessionReadsTheSavedSettings()
{
    QFETCH(QString, name);
    QFETCH(int, defaultStatusFilter);
    QFETCH(int, statusFilter);
    QFETCH(int, flags);
    // Both seats must declare the same default, because flags are computed against the local one.
    // Without it, the second seat of the invoice row would compare 8 with 7 and report 15 instead
    // of 13.
    const QStringList declared{QStringLiteral("defaultStatusFilter=%1").arg(defaultStatusFilter)};

    auto first = bind(0, name, declared);
    QVERIFY(first);
    // Every setting is given a value here, so whatever an earlier test left under the same key has
    // no influence on the result.
    first->setOptions(2);
    first->setStatusFilter(statusFilter);
    first->setSortRole(QStringLiteral("priority"));
    first->setSortAscending(true);
    first->setFilterUserGuid(QStringLiteral("{b0b}"));
    QSignalSpy saved(first.get(), &ProjectFinderConfig::saved);
    first->save();
    // The second seat may bind only after the save is confirmed; otherwise it could load the state
    // from before it.
    QVERIFY(saved.wait(Wait));

    auto second = bind(1, name, declared);
    QVERIFY(second);
    QCOMPARE(second->options(), 2);
    QCOMPARE(second->statusFilter(), statusFilter);
    QCOMPARE(second->sortRole(), QStringLiteral("priority"));
    QCOMPARE(second->sortAscending(), true);
    QCOMPARE(second->filterUserGuid(), QStringLiteral("{b0b}"));
    QCOMPARE(second->modifiedPropertyFlags(), flags);
    QVERIFY(!second->isDefault());
}

// Reset to the defaults, announced as loaded also when nothing changed, so that the owner
// reloads; the stored document stays until the dialog saves.
void tst_ProjectFinderConfig::clearRestoresTheDefaultsWithoutSaving()
{
    const QString name = QStringLiteral("ProjectFinder cleared");
    const QJsonObject document = json(R"({"filterUserGuid": "{b0b}", "statusFilter": {"closed": true},
                                         "sorting": {"role": "synopsis"}})");
    QVERIFY(store(name, document));
    auto config = bind(0, name);
    QVERIFY(config);
    // 1 for the role "synopsis" plus 2 for the status filter 8; the stored user filter adds
    // nothing.
    QCOMPARE(config->modifiedPropertyFlags(), 3);

    // Created after bind(), so the signal of the first load is not counted and the two expected
    // below come from the two clear() calls.
    QSignalSpy loaded(config.get(), &ProjectFinderConfig::loaded);
    QSignalSpy saved(config.get(), &ProjectFinderConfig::saved);
    config->clear();
    QVERIFY(config->isDefault());
    QCOMPARE(config->statusFilter(), 7);
    QCOMPARE(config->sortRole(), QStringLiteral("lastModifiedTime"));
    QCOMPARE(config->filterUserGuid(), m_annaGuid);
    config->clear();
    QCOMPARE(loaded.count(), 2);
    // Runs the event loop for a moment, so that a save started by clear() would have a chance to
    // show up before the count is checked.
    QTest::qWait(50);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(storedRow(name), document);
}

// Provides a main() with a QCoreApplication, whose event loop the waits need, without a display.
// The moc include after it is required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_ProjectFinderConfig)
#include "tst_projectfinderconfig.moc"
