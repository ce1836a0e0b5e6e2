// The project editors open in one window, against the real server: a clean editor is reused for
// the next project, a dirty one stays and is listed as modified, closing picks the neighbour as
// current, another login takes every editor, and a task's status set from a project page
// succeeds only when the server stored it.

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "projects/openproject.h"
#include "projects/openprojectsbackend.h"
#include "projects/projectoverviewbackend.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

struct TestedBackend
{
    explicit TestedBackend(OrvoSession& session) { backend.setSession(&session); }

    OpenProjectsBackend backend;
    QAbstractItemModelTester modelTester{backend.model(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester modifiedTester{backend.modifiedProjectsModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest};
};

bool idle(const OpenProjectsBackend& backend)
{
    return QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

} // namespace

class tst_OpenProjectsBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void cleanEditorsAreReusedDirtyOnesStay();
    void closingPicksTheNeighbour();
    void emptyGuidShowsNoEditor();
    void anotherLoginTakesEveryEditor();
    void taskStatusFromAProjectPage_data();
    void taskStatusFromAProjectPage();

private:
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Opens the project and waits for the opening to complete.
    bool open(OpenProjectsBackend& backend, const QString& label);
    // Opens three projects, each made dirty before the next opens.
    QList<OpenProject*> openDirty(OpenProjectsBackend& backend, const QStringList& labels);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_OpenProjectsBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start());
    QVERIFY(m_fixture.addTask(QStringLiteral("PT"), QStringLiteral("P"), QStringLiteral("aberg")));
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("none"), QStringLiteral("gina")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_OpenProjectsBackend::cleanupTestCase()
{
    m_sessions.clear();
}

bool tst_OpenProjectsBackend::open(OpenProjectsBackend& backend, const QString& label)
{
    QSignalSpy opened(&backend, &OpenProjectsBackend::entityOpened);
    if (!idle(backend))
        return false;
    backend.openEntity(label.isEmpty() ? QString() : guid(label));
    return (!opened.isEmpty() || opened.wait(Wait)) && idle(backend);
}

QList<OpenProject*> tst_OpenProjectsBackend::openDirty(OpenProjectsBackend& backend, const QStringList& labels)
{
    QList<OpenProject*> editors;
    for (const QString& label : labels) {
        if (!open(backend, label))
            return {};
        OpenProject* editor = backend.currentEntity();
        editor->overviewBackend()->setName(label + QStringLiteral(" geändert"));
        editors << editor;
    }
    return editors;
}

void tst_OpenProjectsBackend::cleanEditorsAreReusedDirtyOnesStay()
{
    TestedBackend tested(session("aberg"));
    OpenProjectsBackend& backend = tested.backend;
    QVERIFY(open(backend, "P"));
    OpenProject* first = backend.currentEntity();
    QVERIFY(first);
    QCOMPARE(first->overviewBackend()->name(), QStringLiteral("P"));

    // A clean editor takes the next project in its row.
    QVERIFY(open(backend, "P1"));
    QCOMPARE(backend.model()->rowCount(), 1);
    QCOMPARE(backend.currentEntity(), first);
    QCOMPARE(first->projectGuid(), guid("P1"));

    // Opening the current project again changes nothing.
    QSignalSpy current(&backend, &OpenProjectsBackend::currentEntityChanged);
    QSignalSpy opened(&backend, &OpenProjectsBackend::entityOpened);
    backend.openEntity(guid("P1"));
    QCOMPARE(current.count(), 0);
    QCOMPARE(opened.count(), 0);

    // A dirty editor stays and is listed; the next project gets an editor of its own after it.
    first->overviewBackend()->setName(QStringLiteral("P1 geändert"));
    QVERIFY(open(backend, "P2"));
    QCOMPARE(backend.model()->rowCount(), 2);
    OpenProject* second = backend.currentEntity();
    QVERIFY(second != first);
    QCOMPARE(backend.indexOfEntity(second), 1);
    QCOMPARE(backend.entityGuid(1), guid("P2"));
    QCOMPARE(backend.entityGuid(2), QString());
    QCOMPARE(backend.modifiedProjectsModel()->rowCount(), 1);
    QCOMPARE(backend.modifiedEditors(), QVariantList({QVariant::fromValue<QObject*>(first)}));

    // Back to the dirty one: it becomes current without a load, the clean one closes.
    QSignalSpy closed(&backend, &OpenProjectsBackend::entityClosed);
    QVERIFY(open(backend, "P1"));
    QCOMPARE(backend.currentEntity(), first);
    QCOMPARE(first->overviewBackend()->name(), QStringLiteral("P1 geändert"));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().first().toString(), guid("P2"));
    QTRY_COMPARE_WITH_TIMEOUT(backend.model()->rowCount(), 1, Wait);

    // Discarding reloads the stored state.
    backend.discardChanges(guid("P1"));
    QTRY_COMPARE_WITH_TIMEOUT(first->overviewBackend()->name(), QStringLiteral("P1"), Wait);
    QVERIFY(idle(backend));
    QCOMPARE(backend.modifiedProjectsModel()->rowCount(), 0);
}

void tst_OpenProjectsBackend::closingPicksTheNeighbour()
{
    TestedBackend tested(session("aberg"));
    OpenProjectsBackend& backend = tested.backend;
    const QList<OpenProject*> editors = openDirty(backend, {"P", "P1", "P2"});
    QCOMPARE(editors.size(), 3);
    QCOMPARE(backend.model()->rowCount(), 3);

    // The current one in the middle: the next becomes current.
    QVERIFY(open(backend, "P1"));
    backend.closeEntity(guid("P1"));
    QCOMPARE(backend.currentEntity(), editors.at(2));
    QTRY_COMPARE_WITH_TIMEOUT(backend.model()->rowCount(), 2, Wait);

    // A non-current one: the current stays.
    backend.closeEntity(guid("P"));
    QCOMPARE(backend.currentEntity(), editors.at(2));
    QTRY_COMPARE_WITH_TIMEOUT(backend.model()->rowCount(), 1, Wait);

    // The only one: none is current. A guid not open changes nothing.
    QSignalSpy closed(&backend, &OpenProjectsBackend::entityClosed);
    backend.closeEntity(guid("P2"));
    QCOMPARE(backend.currentEntity(), nullptr);
    backend.closeEntity(guid("P2"));
    QCOMPARE(closed.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(backend.model()->rowCount(), 0, Wait);
}

void tst_OpenProjectsBackend::emptyGuidShowsNoEditor()
{
    TestedBackend tested(session("aberg"));
    OpenProjectsBackend& backend = tested.backend;
    QVERIFY(open(backend, "P"));
    QSignalSpy opened(&backend, &OpenProjectsBackend::entityOpened);
    backend.openEntity(QString());
    QCOMPARE(backend.currentEntity(), nullptr);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toString(), QString());

    // A new project's editor is listed at once, untouched, and current.
    OpenProject* fresh = backend.newEntity();
    QVERIFY(fresh);
    QCOMPARE(backend.currentEntity(), fresh);
    QCOMPARE(backend.indexOfEntity(fresh), backend.model()->rowCount() - 1);
    QVERIFY(fresh->projectGuid().isEmpty());
}

void tst_OpenProjectsBackend::anotherLoginTakesEveryEditor()
{
    DesktopSession& gina = *m_sessions.at("gina");
    TestedBackend tested(gina.session);
    OpenProjectsBackend& backend = tested.backend;
    QCOMPARE(openDirty(backend, {"P", "P1"}).size(), 2);
    QVERIFY(gina.logout());
    QCOMPARE(backend.model()->rowCount(), 0);
    QCOMPARE(backend.currentEntity(), nullptr);
    QVERIFY(gina.login());
}

void tst_OpenProjectsBackend::taskStatusFromAProjectPage_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("stored");
    QTest::newRow("Anna writes in P") << "aberg" << true;
    QTest::newRow("a user without rights") << "none" << false;
}

void tst_OpenProjectsBackend::taskStatusFromAProjectPage()
{
    QFETCH(QString, user);
    QFETCH(bool, stored);
    QVERIFY(m_fixture.account.setStatus(m_fixture.database(), "PT", "open"));
    TestedBackend tested(session(user));
    const AsyncOutcome outcome = outcomeOf(tested.backend.setTaskStatus(guid("PT"), TaskSemantics::Paused), Wait);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, stored);
    if (!stored)
        QVERIFY(outcome.error.isValid());
    QCOMPARE(m_fixture.statusOf(QStringLiteral("PT")),
             stored ? QStringLiteral("paused") : QStringLiteral("open"));
}

QTEST_MAIN(tst_OpenProjectsBackend)
#include "tst_openprojectsbackend.moc"
