// The account's users as pickers list them, against the real server as Anna Berg sees them: the
// filter matches login, first and last names and the rows come in the order of the login names
// with their cached records loaded; a filter without a match empties the list; a user that
// another session renames into the filter joins the list on the push, while the rows that stay
// keep their objects. The finder options sort the list, are kept in the user's "UserFinder"
// document on the server (another login of the same user reads them back) and, cleared, sort
// it by login again; a name written through one row shows in every row of that user.

#include "protocol/eventdata.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "session/abstractsettings.h"
#include "users/userclient.h"
#include "users/userlistbackend.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

struct TestedBackend
{
    explicit TestedBackend(OrvoSession& session) { backend.setSession(&session); }

    UserListBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
};

// The login names of the rows, in order; the administrator's names are all lower case, which
// sorts them apart from the others wherever the server's collation puts case.
QStringList logins(const UserListBackend& backend)
{
    QStringList result;
    for (const UserListDataItem* item : backend.users()->items()) {
        if (item->userName() != TestServer::adminName())
            result << item->userName();
    }
    return result;
}

// "login:full name" of every row, in order.
QStringList rows(const UserListBackend& backend)
{
    QStringList result;
    for (const UserListDataItem* item : backend.users()->items())
        result << QStringLiteral("%1:%2").arg(item->userName(), item->userFullname().trimmed());
    return result;
}

} // namespace

class tst_UserListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void filterListsMatchingUsers_data();
    void filterListsMatchingUsers();
    void emptyAnswerEmptiesTheList();
    void userPushReloads();
    void findsRowsByGuidAndEmail();
    void finderOptionsSortAndAreKept();
    void finderFlagsFollowTheDefaults_data();
    void finderFlagsFollowTheDefaults();
    void rowWritesReachEveryRowOfTheUser();

private:
    // Loads with the filter; false when loaded() did not come.
    static bool load(UserListBackend& backend, const QString& filter);
    // The administrator writes one property of the labelled user; false without an answer.
    bool writeUser(const QString& label, const QString& property, const QString& value);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_admin;
};

void tst_UserListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start());
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    QVERIFY(m_anna->login());
    QVERIFY(m_admin->login());
}

void tst_UserListBackend::cleanupTestCase()
{
    m_admin.reset();
    m_anna.reset();
    m_fixture.stop();
}

bool tst_UserListBackend::load(UserListBackend& backend, const QString& filter)
{
    QSignalSpy loaded(&backend, &UserListBackend::loaded);
    backend.setFilter(filter);
    backend.loadUserList();
    return loaded.count() == 1 || loaded.wait(Wait);
}

bool tst_UserListBackend::writeUser(const QString& label, const QString& property, const QString& value)
{
    auto* users = m_admin->session.createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!users)
        return false;
    // The module answers from its connection's thread: the answer is taken queued into this one.
    QObject context;
    bool answered = false;
    connect(users, &AppServer::UserClient::sigSetUserProperties, &context, [&answered] { answered = true; });
    users->setUserProperties(m_fixture.guid(label), {AppServer::EventData(property, value)});
    users->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait);
}

void tst_UserListBackend::filterListsMatchingUsers_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all, by login") << QString()
                                   << QStringList{"aberg:Anna Berg", "admin:admin admin", "gina:Gina Rauch", "none:Nils Ohne",
                                                  "owner:Olga Eigen"};
    QTest::newRow("last name") << "Rauch" << QStringList{"gina:Gina Rauch"};
    QTest::newRow("first name") << "Olga" << QStringList{"owner:Olga Eigen"};
    QTest::newRow("login") << "none" << QStringList{"none:Nils Ohne"};
}

void tst_UserListBackend::filterListsMatchingUsers()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    TestedBackend tested(m_anna->session);
    QVERIFY(load(tested.backend, filter));
    QCOMPARE(rows(tested.backend), expected);
    QVERIFY(!tested.backend.busyObject()->isBusy());
}

void tst_UserListBackend::emptyAnswerEmptiesTheList()
{
    TestedBackend tested(m_anna->session);
    QVERIFY(load(tested.backend, QStringLiteral("Rauch")));
    QCOMPARE(tested.backend.model()->rowCount(), 1);
    QSignalSpy before(tested.backend.model(), &GenericModelBase::beforeSync);
    QSignalSpy after(tested.backend.model(), &GenericModelBase::afterSync);
    QVERIFY(load(tested.backend, QStringLiteral("Zzzz")));
    QCOMPARE(tested.backend.model()->rowCount(), 0);
    QCOMPARE(before.count(), 0);
    QCOMPARE(after.count(), 0);
}

void tst_UserListBackend::userPushReloads()
{
    TestedBackend tested(m_anna->session);
    UserListBackend& backend = tested.backend;
    QVERIFY(load(backend, QStringLiteral("Rauch")));
    QCOMPARE(rows(backend), QStringList{"gina:Gina Rauch"});
    const UserListDataItem* gina = backend.users()->item(0);

    QSignalSpy loaded(&backend, &UserListBackend::loaded);
    QVERIFY(writeUser(QStringLiteral("none"), QStringLiteral("lastname"), QStringLiteral("Rauch")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList({"gina:Gina Rauch", "none:Nils Rauch"}), Wait);
    QCOMPARE(backend.users()->item(0), gina);

    // Renamed out of the filter: the push drops the row again.
    QVERIFY(writeUser(QStringLiteral("none"), QStringLiteral("lastname"), QStringLiteral("Ohne")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList{"gina:Gina Rauch"}, Wait);
    QCOMPARE(backend.users()->item(0), gina);
    QVERIFY(loaded.count() >= 2);
}

void tst_UserListBackend::findsRowsByGuidAndEmail()
{
    QVERIFY(writeUser(QStringLiteral("owner"), QStringLiteral("email"), QStringLiteral("olga@example.org")));
    TestedBackend tested(m_anna->session);
    UserListBackend& backend = tested.backend;
    QVERIFY(load(backend, QString()));
    QCOMPARE(backend.userIndex(m_fixture.guid(QStringLiteral("gina"))), 2);
    QCOMPARE(backend.userIndex(TaskServerFixture::unknownGuid()), -1);
    UserListDataItem* olga = backend.findByEmail(QStringLiteral("olga@example.org"));
    QVERIFY(olga);
    QCOMPARE(olga->userGuid(), m_fixture.guid(QStringLiteral("owner")));
    QVERIFY(!backend.findByEmail(QStringLiteral("nobody@example.org")));
}

void tst_UserListBackend::finderOptionsSortAndAreKept()
{
    const QString finder = QStringLiteral("UserFinder");
    TestedBackend tested(m_anna->session);
    UserListBackend& backend = tested.backend;
    UserFinderConfig* config = backend.config();
    config->setFilename(finder);
    // Without a stored document the finder lists in its default order and says so.
    QVERIFY(load(backend, QString()));
    QVERIFY(config->isDefault());
    QCOMPARE(config->sortRole(), QStringLiteral("name"));
    QCOMPARE(logins(backend), QStringList({"aberg", "gina", "none", "owner"}));

    config->setSortRole(QStringLiteral("lastname"));
    config->setSortAscending(false);
    QCOMPARE(config->modifiedPropertyFlags(), UserFinderConfig::SortRoleModified | UserFinderConfig::SortDirectionModified);
    QSignalSpy saved(config, &UserFinderConfig::saved);
    config->save();
    QVERIFY(saved.wait(Wait));
    QVERIFY(load(backend, QString()));
    QCOMPARE(logins(backend), QStringList({"gina", "none", "owner", "aberg"}));

    // Another login of the same user reads the options from the server.
    DesktopSession other;
    other.useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    QVERIFY(other.login());
    TestedBackend second(other.session);
    QSignalSpy configLoaded(second.backend.config(), &UserFinderConfig::loaded);
    second.backend.config()->setFilename(finder);
    QVERIFY(configLoaded.count() > 0 || configLoaded.wait(Wait));
    QCOMPARE(second.backend.config()->settings()->propertyValues().value("sorting").toObject(),
             QJsonObject({{"role", "lastname"}, {"ascending", false}}));
    QCOMPARE(second.backend.config()->sortRole(), QStringLiteral("lastname"));
    QVERIFY(!second.backend.config()->sortAscending());
    QVERIFY(!second.backend.config()->isDefault());

    // Back to the defaults: a list that has loaded sorts by login again on its own.
    QSignalSpy reloaded(&backend, &UserListBackend::loaded);
    config->clear();
    QVERIFY(config->isDefault());
    QVERIFY(reloaded.wait(Wait));
    QCOMPARE(logins(backend), QStringList({"aberg", "gina", "none", "owner"}));
}

void tst_UserListBackend::finderFlagsFollowTheDefaults_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("flags");
    QTest::newRow("defaults") << "name" << true << 0;
    QTest::newRow("role") << "lastname" << true << int(UserFinderConfig::SortRoleModified);
    QTest::newRow("direction") << "name" << false << int(UserFinderConfig::SortDirectionModified);
    QTest::newRow("both") << "firstname" << false
                          << int(UserFinderConfig::SortRoleModified | UserFinderConfig::SortDirectionModified);
}

void tst_UserListBackend::finderFlagsFollowTheDefaults()
{
    QFETCH(QString, role);
    QFETCH(bool, ascending);
    QFETCH(int, flags);
    UserFinderConfig config;
    QVERIFY(config.isDefault());
    QCOMPARE(config.sortRole(), QStringLiteral("name"));
    QVERIFY(config.sortAscending());
    QSignalSpy isDefault(&config, &UserFinderConfig::isDefaultChanged);
    config.setSortRole(role);
    config.setSortAscending(ascending);
    QCOMPARE(config.modifiedPropertyFlags(), flags);
    QCOMPARE(config.isDefault(), flags == 0);
    // One notice per change of the flags.
    QCOMPARE(isDefault.count(), int(bool(flags & 1)) + int(bool(flags & 2)));

    // A new default counts against the chosen role; clear() goes back to the defaults.
    config.setDefaultSortRole(role);
    QCOMPARE(config.modifiedPropertyFlags() & UserFinderConfig::SortRoleModified, 0);
    QSignalSpy loaded(&config, &UserFinderConfig::loaded);
    config.clear();
    QCOMPARE(loaded.count(), 1);
    QVERIFY(config.isDefault());
    QVERIFY(config.sortAscending());
    QCOMPARE(config.sortRole(), role);
}

void tst_UserListBackend::rowWritesReachEveryRowOfTheUser()
{
    TestedBackend first(m_anna->session);
    TestedBackend second(m_anna->session);
    QVERIFY(load(first.backend, QStringLiteral("Rauch")));
    QVERIFY(load(second.backend, QString()));
    UserListDataItem* gina = second.backend.users()->item(second.backend.userIndex(m_fixture.guid(QStringLiteral("gina"))));
    QSignalSpy changed(gina, &UserListDataItem::changed);
    first.backend.users()->item(0)->setUserFirstname(QStringLiteral("Regina"));
    QCOMPARE(gina->userFullname(), QStringLiteral("Regina Rauch"));
    QCOMPARE(changed.count(), 1);
    // Only shown: the cached record goes back to the stored name on its next load.
    first.backend.users()->item(0)->setUserFirstname(QStringLiteral("Gina"));

    UserListDataItem detached;
    detached.setUserGuid(m_fixture.guid(QStringLiteral("gina")));
    detached.setUserName(QStringLiteral("ignored"));
    QCOMPARE(detached.userName(), QString());
    QVERIFY(!detached.hasPhoto());
    detached.setSession(&m_anna->session);
    QCOMPARE(detached.userFullname(), QStringLiteral("Gina Rauch"));
}

QTEST_MAIN(tst_UserListBackend)
#include "tst_userlistbackend.moc"
