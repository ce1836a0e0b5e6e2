// The paged project list against the real server: the filter and the writeable-only choice as
// users with different rights see them, the request its finder settings and mode make, pages
// asked for at the offsets the answers reached (a failed page asked for again, no row twice), a
// reload that keeps the row objects, and the reloads new projects start: the user's own always,
// other users' only in a list that shows just its first page, one waiting at most.

#include "foundation/busyobject.h"
#include "projects/projectfinderconfig.h"
#include "projects/projectlistbackend.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/requestparamlog.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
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
    explicit TestedList(OrvoSession& session, const QString& filename = QString())
    {
        // As a view declares it: the document's name before the session.
        backend.config()->setFilename(filename);
        backend.setSession(&session);
    }

    // The configuration applies its document as soon as it has a session (an unnamed one at
    // once), and the list loads on it: the test's own requests follow once that load is over.
    bool ready()
    {
        return QTest::qWaitFor([this] { return loads.count() > 0 && !backend.busyObject()->isBusy(); }, Wait);
    }

    ProjectListBackend backend;
    QSignalSpy loads{&backend, &ProjectListBackend::projectListLoaded};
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
    void requestFollowsSettingsAndMode_data();
    void requestFollowsSettingsAndMode();
    void modeChangeEmptiesTheList();
    void storedSettingsLoadTheList();
    void pagesMoveWithTheAnswers();
    void pagesEmptiedByRightsArePassedOver();
    void newProjectsReloadFirstPagesOnly();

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
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("carla"), QStringLiteral("gina"),
                                QStringLiteral("admin")}) {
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
    QVERIFY(list.ready());
    ProjectListBackend& backend = list.backend;
    const int unfiltered = backend.model()->rowCount();
    QSignalSpy filterChanged(&backend, &ProjectListBackend::filterChanged);
    QSignalSpy writeableChanged(&backend, &ProjectListBackend::requireWriteableChanged);
    backend.setFilter(filter);
    backend.setFilter(filter);
    backend.setRequireWriteable(requireWriteable);
    QCOMPARE(filterChanged.count(), 1);
    QCOMPARE(writeableChanged.count(), requireWriteable ? 1 : 0);
    // Setters never load by themselves.
    QTest::qWait(50);
    QCOMPARE(list.loads.count(), 1);
    QCOMPARE(backend.model()->rowCount(), unfiltered);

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

void tst_ProjectListBackend::requestFollowsSettingsAndMode_data()
{
    QTest::addColumn<int>("statusFilter");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("relevant");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("byUser");
    // The request's parameters as the server receives them.
    QTest::addColumn<QVariantMap>("expected");
    const QVariantList none;
    QTest::newRow("defaults") << 7 << 1 << false << QStringList() << false
                              << QVariantMap{{"filterStatus", QVariantList{"open", "pending", "paused"}},
                                             {"filterMode", "classic"},
                                             {"filterUserGuids", none},
                                             {"findOnlyTop", QVariant()},
                                             {"filterTagNames", QVariant()}};
    QTest::newRow("closed and deprecated top projects")
        << 24 << 2 << false << QStringList() << false
        << QVariantMap{{"filterStatus", QVariantList{"closed", "deprecated"}}, {"findOnlyTop", true}};
    QTest::newRow("relevant, by tag and user")
        << 7 << 1 << true << QStringList{"Bau", "Halle"} << true
        << QVariantMap{{"filterMode", "relevant"}, {"filterTagNames", QVariantList{"Bau", "Halle"}},
                       {"filterUserGuids", QVariantList{"<aberg>"}}};
}

void tst_ProjectListBackend::requestFollowsSettingsAndMode()
{
    QFETCH(int, statusFilter);
    QFETCH(int, options);
    QFETCH(bool, relevant);
    QFETCH(QStringList, tags);
    QFETCH(bool, byUser);
    QFETCH(QVariantMap, expected);
    OrvoSession& anna = m_sessions.at("aberg")->session;
    TestedList list(anna);
    QVERIFY(list.ready());
    ProjectListBackend& backend = list.backend;
    backend.config()->setStatusFilter(statusFilter);
    backend.config()->setOptions(options);
    backend.config()->setSortRole(QStringLiteral("displayId"));
    backend.config()->setSortAscending(true);
    backend.setMode(relevant ? ProjectSemantics::RelevantFinder : ProjectSemantics::ClassicFinder);
    backend.setFilterTagNames(tags);
    if (byUser)
        backend.setFilterUserGuids({anna.loggedInUserGuid()});

    m_listsBefore = m_lists.requests(QString()).size();
    QVERIFY(loaded(backend, [&] { backend.loadEntityList(); }));
    const QList<QVariantMap> requests = m_lists.requests(QString()).mid(m_listsBefore);
    QCOMPARE(requests.size(), 1);
    const QVariantMap& sent = requests.first();
    QCOMPARE(sent.value("sortRole").toString(), QStringLiteral("displayId"));
    QCOMPARE(sent.value("sortAsc").toBool(), true);
    QCOMPARE(sent.value("offsetCount").toInt(), ProjectListBackend::PageSize);
    // Rows come from the project cache.
    QCOMPARE(sent.value("properties").toList(), QVariantList());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVariant value = it.value();
        if (value == QVariantList{"<aberg>"})
            value = QVariantList{anna.loggedInUserGuid()};
        QCOMPARE(sent.value(it.key()), value);
    }
}

void tst_ProjectListBackend::modeChangeEmptiesTheList()
{
    TestedList list(m_sessions.at("aberg")->session);
    QVERIFY(list.ready());
    ProjectListBackend& backend = list.backend;
    QCOMPARE(backend.model()->rowCount(), ProjectListBackend::PageSize);
    QSignalSpy modeChanged(&backend, &ProjectListBackend::modeChanged);
    QSignalSpy filterChanged(&backend, &ProjectListBackend::filterChanged);
    backend.setMode(ProjectSemantics::ClassicFinder);
    backend.setFilterTagNames({});
    backend.setFilterUserGuids({});
    QCOMPARE(modeChanged.count(), 0);
    QCOMPARE(filterChanged.count(), 0);
    QCOMPARE(backend.model()->rowCount(), ProjectListBackend::PageSize);

    backend.setMode(ProjectSemantics::RelevantFinder);
    QCOMPARE(modeChanged.count(), 1);
    QCOMPARE(backend.model()->rowCount(), 0);
    backend.setFilterUserGuids({QStringLiteral("{b0b}")});
    QCOMPARE(filterChanged.count(), 1);
}

// The finder's stored document is applied as the list's settings, and its arrival loads the list.
void tst_ProjectListBackend::storedSettingsLoadTheList()
{
    OrvoSession& anna = m_sessions.at("aberg")->session;
    const QString name = QStringLiteral("ProjectFinder");
    {
        TestedList first(anna, name);
        QVERIFY(first.ready());
        first.backend.config()->setStatusFilter(ProjectSemantics::Closed);
        QSignalSpy saved(first.backend.config(), &ProjectFinderConfig::saved);
        first.backend.config()->save();
        QVERIFY(saved.wait(Wait));
    }
    // The push of the save may have made the first list load again just before it went: once
    // the server has answered a later request of the connection, that load is counted before
    // the second list's.
    QVERIFY(serverCaughtUp(anna, Wait));
    m_listsBefore = m_lists.requests(QString()).size();
    TestedList second(anna, name);
    QVERIFY(second.ready());
    QVERIFY(!second.backend.config()->isDefault());
    // The first list's save may come back as a push that applies the document once more.
    const QVariantList statuses = m_lists.values(QString(), QStringLiteral("filterStatus"), m_listsBefore);
    QCOMPARE(statuses.size(), second.loads.count());
    for (const QVariant& sent : statuses)
        QCOMPARE(sent, QVariant(QVariantList{"closed"}));
    // Nothing of aberg's is closed.
    QCOMPARE(second.backend.model()->rowCount(), 0);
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
    QVERIFY(list.ready());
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
    QVERIFY(list.ready());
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

void tst_ProjectListBackend::newProjectsReloadFirstPagesOnly()
{
    OrvoSession& anna = m_sessions.at("aberg")->session;
    OrvoSession& gina = m_sessions.at("gina")->session;
    const QString filter = QStringLiteral("Neubau");
    const auto searching = [&filter](TestedList& list) {
        list.backend.setFilter(filter);
        return loaded(list.backend, [&list] { list.backend.loadEntityList(); });
    };
    TestedList annas(anna);
    TestedList first(gina);
    TestedList scrolled(gina);
    for (TestedList* list : {&annas, &first, &scrolled})
        QVERIFY(list->ready());
    QVERIFY(searching(annas));
    QVERIFY(searching(first));
    QVERIFY(loaded(scrolled.backend, [&] { scrolled.backend.requestMoreData(); }));
    QCOMPARE(scrolled.backend.model()->rowCount(), 2 * ProjectListBackend::PageSize);
    const QStringList scrolledRows = labels(scrolled.backend);
    QSignalSpy scrolledRemoved(scrolled.backend.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy scrolledInserted(scrolled.backend.model(), &QAbstractItemModel::rowsInserted);
    for (TestedList* list : {&annas, &first, &scrolled})
        list->loads.clear();

    // The first list is busy while the projects come: their reloads wait as one.
    auto hold = std::make_unique<QObject>();
    first.backend.busyObject()->busyDuringObjectLifetime(hold.get());
    const QStringList made[] = {{"admin", "Neubau Halle"}, {"aberg", "Neubau Hof"}, {"admin", "Neubau Turm"}};
    QString own;
    for (const QStringList& project : made) {
        const QVariantMap properties{{"properties", QVariantMap{{"name", project.at(1)}}}};
        const RawAnswer created =
            ServerPeer::askOn(m_sessions.at(project.at(0))->session, "ProjectServer", "ProjectCreate", properties);
        QCOMPARE(created.code, 0);
        if (project.at(0) == QLatin1String("aberg"))
            own = created.data.value("guid").toString();
    }
    // Pushes and answers reach a session in order: once gina has an answer to a later request,
    // the three pushes are queued to her lists, and the queue is worked off here.
    QCOMPARE(ServerPeer::askOn(gina, Faults, "FailNext", {{"count", 0}}).code, 0);
    QCoreApplication::processEvents();
    QCOMPARE(first.loads.count(), 0);
    hold.reset();
    QTRY_COMPARE_WITH_TIMEOUT(first.backend.model()->rowCount(), 3, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!first.backend.busyObject()->isBusy(), Wait);
    QCOMPARE(first.loads.count(), 1);

    // Anna's own project reloads her list; she reads only it of the three.
    QTRY_COMPARE_WITH_TIMEOUT(annas.backend.model()->rowCount(), 1, Wait);
    QCOMPARE(annas.backend.entityGuid(0), own);
    QCOMPARE(annas.backend.entityGuid(1), QString());

    // The scrolled list kept its rows and asked for nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!scrolled.backend.busyObject()->isBusy(), Wait);
    QCOMPARE(scrolled.loads.count(), 0);
    QCOMPARE(labels(scrolled.backend), scrolledRows);
    QCOMPARE(scrolledRemoved.count() + scrolledInserted.count(), 0);
    // Until the next search.
    QVERIFY(searching(scrolled));
    QCOMPARE(scrolled.backend.model()->rowCount(), 3);
}

QTEST_MAIN(tst_ProjectListBackend)
#include "tst_projectlistbackend.moc"
