// The paged project list against the real server: the filter and the writeable-only choice as
// users with different rights see them, pages asked for at the offsets the answers reached (a
// failed page asked for again, no row twice), a reload that keeps the row objects, and the
// reload that only the user's own new project starts.

#include "foundation/busyobject.h"
#include "projects/projectlistbackend.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/requestparamlog.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("ProjectListFaults");
// Projects below P beyond the account's own, enough for three pages.
constexpr int PagedProjects = 250;
// A piece of the list's statement and of no other: the next list request fails, and nothing
// else the session does.
const QString ListStatement = QStringLiteral("json_each(:wantedStatuses)");

QString pagedLabel(int i)
{
    return QStringLiteral("Seite %1").arg(i, 3, 10, QLatin1Char('0'));
}

// A backend of the session with its model under the model tester.
struct TestedList
{
    explicit TestedList(OrvoSession& session) { backend.setSession(&session); }

    ProjectListBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
};

} // namespace

class tst_ProjectListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void filterAndRights_data();
    void filterAndRights();
    void pagesMoveWithTheAnswers();
    void pagesEmptiedByRightsArePassedOver();
    void onlyOwnNewProjectReloads();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Runs one request of the list; false when projectListLoaded() did not follow.
    static bool loaded(ProjectListBackend& backend, const std::function<void()>& request);
    QStringList labels(const ProjectListBackend& backend) const;
    QList<int> offsets() const;

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    RequestParamLog m_lists{QStringLiteral("ProjectServer"), QStringLiteral("ProjectList")};
    // The list requests before the one a test looks at.
    int m_listsBefore = 0;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_ProjectListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    const TestServer::ModuleFactory lists = m_lists.factory();
    m_fixture.setup.modules = [lists](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        lists(modules);
    };
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        // Carla reads P and its tree, and writes only Q.
        if (!account.addUser(db, QStringLiteral("carla"), {QStringLiteral("Carla"), QStringLiteral("Ott")},
                             {QStringLiteral("login")},
                             {{account.guid(QStringLiteral("P")), {QStringLiteral("read_context")}},
                              {account.guid(QStringLiteral("Q")),
                               {QStringLiteral("read_context"), QStringLiteral("write_context")}}}))
            return false;
        const QStringList named[] = {{QStringLiteral("Kundenportal"), QStringLiteral("P")},
                                     {QStringLiteral("Lager"), QStringLiteral("P")},
                                     {QStringLiteral("Kundenumfrage"), QStringLiteral("Q")}};
        for (const QStringList& project : named) {
            if (!account.addEntity(db, project.at(0), TaskAccount::ProjectType)
                || !account.addChild(db, project.at(1), project.at(0)))
                return false;
        }
        for (int i = 0; i < PagedProjects; ++i) {
            if (!account.addEntity(db, pagedLabel(i), TaskAccount::ProjectType)
                || !account.addChild(db, QStringLiteral("P"), pagedLabel(i)))
                return false;
        }
        return true;
    }));
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("carla"), QStringLiteral("admin")}) {
        auto session = std::make_unique<DesktopSession>();
        session->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(session->login(), qPrintable(user));
        m_sessions[user] = std::move(session);
    }
}

void tst_ProjectListBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

bool tst_ProjectListBackend::loaded(ProjectListBackend& backend, const std::function<void()>& request)
{
    QSignalSpy spy(&backend, &ProjectListBackend::projectListLoaded);
    request();
    return spy.wait(Wait) && spy.count() == 1;
}

QStringList tst_ProjectListBackend::labels(const ProjectListBackend& backend) const
{
    QStringList result;
    for (const ProjectListDataItem* item : backend.projects()->items())
        result << m_fixture.account.labelOf(item->projectGuid());
    return result;
}

QList<int> tst_ProjectListBackend::offsets() const
{
    QList<int> result;
    for (const QVariant& value : m_lists.values(QString(), QStringLiteral("offsetPosition"), m_listsBefore))
        result << value.toInt();
    return result;
}

void tst_ProjectListBackend::filterAndRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("requireWriteable");
    // In the server's order: the project made last first.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("own tree only") << "aberg" << "kunden" << false << QStringList{"Kundenportal"};
    QTest::newRow("written tree") << "aberg" << "kunden" << true << QStringList{"Kundenportal"};
    QTest::newRow("read and written") << "carla" << "Kunden" << false
                                      << QStringList{"Kundenumfrage", "Kundenportal"};
    QTest::newRow("read-only hidden") << "carla" << "Kunden" << true << QStringList{"Kundenumfrage"};
    QTest::newRow("word prefix") << "carla" << "kundenu" << false << QStringList{"Kundenumfrage"};
    QTest::newRow("nothing matches") << "aberg" << "Lagerhalle" << false << QStringList{};
    QTest::newRow("query syntax is text") << "aberg" << "Lager OR Kunden*" << false << QStringList{};
}

void tst_ProjectListBackend::filterAndRights()
{
    QFETCH(QString, user);
    QFETCH(QString, filter);
    QFETCH(bool, requireWriteable);
    QFETCH(QStringList, expected);
    TestedList list(m_sessions.at(user)->session);
    ProjectListBackend& backend = list.backend;
    QSignalSpy filterChanged(&backend, &ProjectListBackend::filterChanged);
    QSignalSpy writeableChanged(&backend, &ProjectListBackend::requireWriteableChanged);
    backend.setFilter(filter);
    backend.setFilter(filter);
    backend.setRequireWriteable(requireWriteable);
    QCOMPARE(filterChanged.count(), 1);
    QCOMPARE(writeableChanged.count(), requireWriteable ? 1 : 0);
    // Setters never load by themselves.
    QCOMPARE(backend.model()->rowCount(), 0);

    QVERIFY(loaded(backend, [&] { backend.loadEntityList(); }));
    QCOMPARE(labels(backend), expected);
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(backend.projectGuid(row), guid(expected.at(row)));
        QCOMPARE(backend.indexFromEntityGuid(guid(expected.at(row))), row);
    }
    QCOMPARE(backend.projectGuid(expected.size()), QString());
    QCOMPARE(backend.indexFromEntityGuid(guid("Q")), -1);
    // The rows read the project cache: names arrive there.
    if (!expected.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(backend.projects()->item(0)->name(), expected.first(), Wait);
}

void tst_ProjectListBackend::pagesMoveWithTheAnswers()
{
    OrvoSession& anna = m_sessions.at("aberg")->session;
    QSet<QString> readable;
    for (const char* label : {"P", "P1", "P2", "Kundenportal", "Lager"})
        readable.insert(guid(label));
    for (int i = 0; i < PagedProjects; ++i)
        readable.insert(guid(pagedLabel(i)));

    TestedList list(anna);
    ProjectListBackend& backend = list.backend;
    m_listsBefore = m_lists.requests(QString()).size();
    QVERIFY(loaded(backend, [&] { backend.loadEntityList(); }));
    QCOMPARE(backend.model()->rowCount(), ProjectListBackend::PageSize);
    const ProjectListDataItem* first = backend.projects()->item(0);

    // The next page fails at the server: nothing is added, and the next request asks for the
    // same page.
    QCOMPARE(ServerPeer::askOn(anna, Faults, "FailNext", {{"fragment", ListStatement}, {"count", 1}}).code, 0);
    QVERIFY(loaded(backend, [&] { backend.requestMoreData(); }));
    QCOMPARE(ServerPeer::askOn(anna, Faults, "FailNext", {{"count", 0}}).code, 0);
    QCOMPARE(backend.model()->rowCount(), ProjectListBackend::PageSize);
    QCOMPARE(backend.pageOffset(), ProjectListBackend::PageSize);
    QVERIFY(loaded(backend, [&] { backend.requestMoreData(); }));
    QCOMPARE(backend.model()->rowCount(), 2 * ProjectListBackend::PageSize);

    // Two requests at once run one after the other, each from where the answer before it ended.
    QSignalSpy pages(&backend, &ProjectListBackend::projectListLoaded);
    backend.requestMoreData();
    backend.requestMoreData();
    QTRY_COMPARE_WITH_TIMEOUT(pages.count(), 2, Wait);
    QCOMPARE(offsets(), QList<int>({0, 100, 100, 200, 300}));

    // Every project the user may read, once, though the pages held some she may not.
    QSet<QString> listed;
    for (const ProjectListDataItem* item : backend.projects()->items())
        listed.insert(item->projectGuid());
    QCOMPARE(listed.size(), backend.model()->rowCount());
    QCOMPARE(listed, readable);

    // A reload starts from the first page and keeps the row objects of the projects it shows.
    QVERIFY(loaded(backend, [&] { backend.loadEntityList(); }));
    QCOMPARE(offsets().last(), 0);
    QCOMPARE(backend.model()->rowCount(), ProjectListBackend::PageSize);
    QCOMPARE(backend.projects()->item(0), first);
    QCOMPARE(backend.pageOffset(), ProjectListBackend::PageSize);
}

void tst_ProjectListBackend::pagesEmptiedByRightsArePassedOver()
{
    // Carla writes only Q's tree, which is older than the two newest pages of P's projects.
    TestedList list(m_sessions.at("carla")->session);
    ProjectListBackend& backend = list.backend;
    backend.setRequireWriteable(true);
    QSignalSpy pages(&backend, &ProjectListBackend::projectListLoaded);
    m_listsBefore = m_lists.requests(QString()).size();
    backend.loadEntityList();
    QTRY_COMPARE_WITH_TIMEOUT(pages.count(), 3, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(pages.count(), 3);
    QCOMPARE(offsets(), QList<int>({0, 100, 200}));
    QCOMPARE(labels(backend), QStringList({"Kundenumfrage", "Q"}));
    const ProjectListDataItem* first = backend.projects()->item(0);

    // A reload passes over the same pages and keeps the rows it shows again.
    QSignalSpy changes(backend.model(), &QAbstractItemModel::rowsRemoved);
    backend.loadEntityList();
    QTRY_COMPARE_WITH_TIMEOUT(pages.count(), 6, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(offsets(), QList<int>({0, 100, 200, 0, 100, 200}));
    QCOMPARE(labels(backend), QStringList({"Kundenumfrage", "Q"}));
    QCOMPARE(backend.projects()->item(0), first);
    QCOMPARE(changes.count(), 0);
}

void tst_ProjectListBackend::onlyOwnNewProjectReloads()
{
    OrvoSession& anna = m_sessions.at("aberg")->session;
    TestedList list(anna);
    ProjectListBackend& backend = list.backend;
    backend.setFilter(QStringLiteral("Neubau"));
    QVERIFY(loaded(backend, [&] { backend.loadEntityList(); }));
    QCOMPARE(backend.model()->rowCount(), 0);
    QSignalSpy pages(&backend, &ProjectListBackend::projectListLoaded);

    // Another user's project comes first; pushes reach a session in order, so once Anna's own
    // has reloaded the list, the other one has had its chance.
    const QVariantMap other{{"properties", QVariantMap{{"name", "Neubau Halle"}}}};
    QCOMPARE(ServerPeer::askOn(m_sessions.at("admin")->session, "ProjectServer", "ProjectCreate", other).code, 0);
    const QVariantMap own{{"properties", QVariantMap{{"name", "Neubau Hof"}}}};
    const RawAnswer created = ServerPeer::askOn(anna, "ProjectServer", "ProjectCreate", own);
    QCOMPARE(created.code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(backend.model()->rowCount(), 1, Wait);
    QCOMPARE(backend.projectGuid(0), created.data.value("guid").toString());
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(pages.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(backend.projects()->item(0)->name(), QStringLiteral("Neubau Hof"), Wait);
}

QTEST_MAIN(tst_ProjectListBackend)
#include "tst_projectlistbackend.moc"
