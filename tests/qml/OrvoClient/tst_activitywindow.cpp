// The activity page as a user meets it: it shows the logged-in user's efforts, follows an effort
// started elsewhere in the window without a reload by hand, and shows a colleague's efforts once
// the colleague is picked.

#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QQuickItem>

class tst_ActivityWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageFollowsOwnEffortsAndPickedColleague();

private:
    // Logged in as user with the task's editor open; false when a step failed.
    bool openTaskEditor(WindowFixture& fixture, const QString& name, const QString& user);
    // Starts and stops tracking on the open task editor.
    static bool trackBriefly(WindowFixture& fixture);

    TestServer m_server;
    TaskAccount m_account;
};

void tst_ActivityWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Estrich"), TaskAccount::TaskType));
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Dachstuhl"), TaskAccount::TaskType));
    // Both users work in the project P.
    for (const char* task : {"Estrich", "Dachstuhl"})
        QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QLatin1String(task)));
    QVERIFY(m_server.start());
}

bool tst_ActivityWindow::openTaskEditor(WindowFixture& fixture, const QString& name, const QString& user)
{
    if (!fixture.open())
        return false;
    fixture.window()->resize(1400, 1000);
    if (!fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), user, TaskAccount::password())
        || !QTest::qWaitFor([&] { return fixture.item(QStringLiteral("tasks.page")) != nullptr; }))
        return false;
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), name);
    if (!QTest::qWaitFor([&] { return fixture.text(QStringLiteral("taskFinder.row.0.name")) == name; }, 10000))
        return false;
    fixture.click(QStringLiteral("taskFinder.row.0"));
    return QTest::qWaitFor([&] { return fixture.text(QStringLiteral("task.synopsis")) == name; }, 10000);
}

bool tst_ActivityWindow::trackBriefly(WindowFixture& fixture)
{
    if (!QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("task.tracking.toggle")); }, 10000))
        return false;
    fixture.click(QStringLiteral("task.tracking.toggle"));
    if (!QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("runningEffort.stop")); }, 10000))
        return false;
    fixture.click(QStringLiteral("runningEffort.stop"));
    return QTest::qWaitFor([&] { return !fixture.isOpen(QStringLiteral("runningEffort.stop")); }, 10000);
}

void tst_ActivityWindow::pageFollowsOwnEffortsAndPickedColleague()
{
    {
        WindowFixture colleague;
        QVERIFY(openTaskEditor(colleague, QStringLiteral("Dachstuhl"), QStringLiteral("gina")));
        QVERIFY(trackBriefly(colleague));
        QVERIFY(colleague.logOut());
    }

    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich"), QStringLiteral("aberg")));
    fixture.click(QStringLiteral("nav.activity"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activity.list")), 10000);
    // The colleague's effort is not the user's.
    fixture.settle();
    QVERIFY(!fixture.item(QStringLiteral("activity.row.0")));

    // An effort recorded elsewhere in the window shows on the open page by itself.
    fixture.click(QStringLiteral("nav.tasks"));
    QVERIFY(trackBriefly(fixture));
    fixture.click(QStringLiteral("nav.activity"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activity.row.0.name")), QStringLiteral("Estrich"), 10000);
    QVERIFY(!fixture.text(QStringLiteral("activity.row.0.duration")).isEmpty());
    // Only the user's own effort: the colleague's stays out.
    QVERIFY(!fixture.item(QStringLiteral("activity.row.1")));
    QVERIFY(fixture.item(QStringLiteral("activity.timeline")));

    // Picking the colleague shows hers instead.
    fixture.type(QStringLiteral("activity.user.field"), QStringLiteral("gina"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activity.user.user.gina")), 10000);
    fixture.click(QStringLiteral("activity.user.user.gina"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activity.row.0.name")), QStringLiteral("Dachstuhl"),
                              10000);
    QVERIFY(!fixture.item(QStringLiteral("activity.row.1")));

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_ActivityWindow)
#include "tst_activitywindow.moc"
