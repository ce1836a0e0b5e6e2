// The groups view as a person uses it, on the real server: the tree shows "Gruppen" with
// "Mitarbeiter" and "Rollen", every user and every role; "Neue Rolle" makes a role whose name is
// typed, a right ticked and a user dragged onto it from an employee's card, and a member dragged
// from one role onto another moves there; "Speichern" stores all of it, as a fresh load of the
// groups shows. A save refused without the right to write groups shows why and keeps every
// edit, and "Verwerfen" shows the server's groups again; a user dragged from another page's list
// joins a role; roles and members are removed and restored before the save, a role without a
// name is refused before anything is sent; another user's change of a shown group raises the
// notice, and "Neu laden" shows it. The right to write groups alone opens the area "Benutzer und
// Gruppen" in the window's navigation, with the groups.
//
// The account: Anna Berg and Gina Rauch are in the role "Vertrieb" (which may write tasks), Olga
// Eigen in "Buchhaltung"; "grouper" may write groups, Gina may not.

#include "foundation/cryptoutil.h"
#include "session/dirtyobject.h"
#include "settings/connectionmode.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/groupaccount.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "support/windowfixture.h"
#include "users/groupmember.h"
#include "users/grouplistbackend.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

// The view as the users page shows it, made once the window's session is logged in.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import "users"

ApplicationWindow {
    id: appWindow
    // The window's unsaved-changes registry, as AppWindow.qml keeps it.
    property var editorBackends: []
    function registerEditorBackend(backend) { editorBackends = editorBackends.concat([backend]) }
    function unregisterEditorBackend(backend) { editorBackends = editorBackends.filter(function (b) { return b !== backend }) }
    function modifiedTitles() {
        let titles = []
        for (const backend of editorBackends)
            titles = titles.concat(backend.modifiedEditors().map(function (editor) { return editor.title }))
        return titles
    }
    width: 1260
    height: 900
    visible: true
    Loader {
        objectName: "groupsLoader"
        anchors.fill: parent
        active: orvoSession.state === OrvoSession.LoggedIn
        sourceComponent: GroupsView {}
    }
    // A user row of another page, dragged as user lists drag users.
    Rectangle {
        id: userRow
        property string dragGuid
        objectName: "userRow"
        x: 300
        y: parent.height - 60
        width: 160
        height: 30
        color: "lightgray"
        Drag.keys: ["DragTypeUser"]
        Drag.source: userRow
        Drag.active: rowArea.drag.active
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        MouseArea {
            id: rowArea
            anchors.fill: parent
            drag.target: parent
            onReleased: parent.Drag.drop()
        }
    }
}
)";

} // namespace

class tst_GroupsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void newRoleIsNamedGivenARightAndAUserAndStored();
    void saveWithoutTheRightShowsWhyAndKeepsTheEdits();
    void rolesAndMembersAreRemovedAndRestored();
    void otherUsersChangeRaisesTheNotice();
    void areaIsReachedWithEitherRight_data();
    void areaIsReachedWithEitherRight();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A window with the groups view, logged in as user, its tree drawn with every role.
    void openAs(const QString& user);
    GroupListBackend* shownList() const;
    // The groups as the server holds them now, loaded by the administrator.
    void loadStored(GroupListBackend& list) const;
    // Drags the pointer in steps, as a hand does, from the middle of one item to the middle of another.
    void drag(const QString& from, const QString& to);
    // The titles of the editors the window would ask about before a logout.
    QStringList modifiedTitles() const;
    // Changes the rights of "Vertrieb" back to what the account starts with.
    void resetSales();

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<WindowFixture> m_window;
};

void tst_GroupsWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        return GroupAccount::addRoles(db, account);
    }));
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), TaskAccount::password());
    QVERIFY(m_admin->login());
}

void tst_GroupsWindow::cleanupTestCase()
{
    m_window.reset();
    m_admin.reset();
    m_fixture.stop();
}

void tst_GroupsWindow::cleanup()
{
    m_window.reset();
}

void tst_GroupsWindow::openAs(const QString& user)
{
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    OrvoSettings& settings = m_window->settings();
    settings.connectionMode()->setMode(ConnectionMode::Network);
    const TestServer& server = m_fixture.server();
    settings.setCurrentAccount(QJsonObject{{"url", QStringLiteral("127.0.0.1:%1").arg(server.port())},
                                           {"user", user},
                                           {"certificate", QString::fromLatin1(server.certificate().certificate().toPem())}});
    settings.setPassHash(settings.currentAccount(), CryptoUtil::makePassHash(TaskAccount::password()));
    m_window->session().setState(OrvoSession::Connecting);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session().isLoggedIn(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(shownList(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("groups.role." + guid("Vertrieb")) && !shownList()->busyObject()->isBusy(),
                             Wait);
}

GroupListBackend* tst_GroupsWindow::shownList() const
{
    QObject* view = m_window->object(QStringLiteral("groups"));
    return view ? qobject_cast<GroupListBackend*>(view->property("backend").value<QObject*>()) : nullptr;
}

void tst_GroupsWindow::loadStored(GroupListBackend& list) const
{
    list.setSession(&m_admin->session);
    QSignalSpy loaded(&list, &GroupListBackend::loaded);
    list.load();
    QVERIFY(loaded.wait(Wait));
}

void tst_GroupsWindow::drag(const QString& from, const QString& to)
{
    m_window->settle();
    QQuickItem* source = m_window->item(from);
    QQuickItem* target = m_window->item(to);
    QVERIFY2(source && target, qPrintable(from + " / " + to));
    const QPointF start = source->mapToScene(QPointF(source->width() / 2, source->height() / 2));
    const QPointF end = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QQuickWindow* window = m_window->window();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    const int steps = 12;
    for (int step = 1; step <= steps; ++step) {
        const QPointF at = start + (end - start) * step / steps;
        QTest::mouseMove(window, at.toPoint(), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end.toPoint(), 10);
}

QStringList tst_GroupsWindow::modifiedTitles() const
{
    QVariant titles;
    if (!QMetaObject::invokeMethod(m_window->window(), "modifiedTitles", Q_RETURN_ARG(QVariant, titles)))
        return {QStringLiteral("(no registry)")};
    return titles.toStringList();
}

void tst_GroupsWindow::resetSales()
{
    GroupListBackend list;
    loadStored(list);
    GroupObject* sales = list.groups()->item(list.indexOfGroup(guid("Vertrieb")));
    sales->setName(QStringLiteral("Vertrieb"));
    sales->setAccess(QStringList{QStringLiteral("write_task")});
    const AsyncOutcome outcome = outcomeOf(list.save(), Wait);
    QVERIFY2(outcome.success, qPrintable(outcome.error.toString()));
}

void tst_GroupsWindow::newRoleIsNamedGivenARightAndAUserAndStored()
{
    openAs(QStringLiteral("grouper"));
    QCOMPARE(m_window->text("groups.root.title"), QStringLiteral("Gruppen"));
    QCOMPARE(m_window->text("groups.type.implicit.title"), QStringLiteral("Mitarbeiter"));
    QCOMPARE(m_window->text("groups.type.role.title"), QStringLiteral("Rollen"));
    const QString sales = "groups.role." + guid("Vertrieb");
    QCOMPARE(m_window->text(sales + ".name"), QStringLiteral("Vertrieb"));
    QVERIFY(m_window->item(sales + ".right.write_task")->property("checked").toBool());
    QVERIFY(!m_window->item(sales + ".right.write_project")->property("checked").toBool());
    QCOMPARE(m_window->text(sales + ".right.write_task"), QStringLiteral("Aufgaben bearbeiten"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text("groups.member." + guid("Vertrieb") + "." + guid("gina") + ".user.text"),
                              QStringLiteral("Gina Rauch"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text("groups.implicit." + guid("aberg") + ".user.text"),
                              QStringLiteral("Anna Berg"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("groups.implicit." + guid("aberg") + ".right.write_task"), Wait);
    QVERIFY(m_window->item("groups.implicit." + guid("aberg") + ".right.write_task")->property("checked").toBool());
    QVERIFY(!m_window->item("groups.implicit." + guid("aberg") + ".right.write_groups")->property("checked").toBool());
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));
    QVERIFY(!m_window->item("groups.save")->isEnabled());

    // The new role comes into view beside the root, with its name selected: typing replaces it.
    // (A view narrower than the tree with its new card, which fits zoomed out a little.)
    m_window->window()->resize(1400, 720);
    QTest::qWait(100);
    m_window->click("groups.newRole");
    GroupListBackend* list = shownList();
    const QString role = list->groups()->items().last()->guid();
    const QString card = "groups.role." + role;
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(card + ".name")
                                 && m_window->item(card + ".name")->property("activeFocus").toBool(),
                             Wait);
    QCOMPARE(m_window->text(card + ".name"), QStringLiteral("Neue Rolle"));
    QQuickItem* surface = m_window->item(QStringLiteral("groups.surface"));
    const QRectF view = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
    for (const QString& shown : { QStringLiteral("groups.root"), card }) {
        QQuickItem* item = m_window->item(shown);
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(view.contains(place), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the view")
                                                      .arg(shown).arg(place.x()).arg(place.y())
                                                      .arg(place.width()).arg(place.height())));
    }
    // Typed at once, as a person does: the preset name goes.
    for (const char c : QByteArray("Einkauf"))
        QTest::keyClick(m_window->window(), c);
    QCOMPARE(m_window->text(card + ".name"), QStringLiteral("Einkauf"));
    m_window->click(card + ".right.write_project");
    QVERIFY(m_window->item(card + ".right.write_project")->property("checked").toBool());
    QVERIFY(m_window->item("groups.save")->isEnabled());

    // Both cards in view at once, still drawn in detail.
    m_window->click("groups.surface.zoomOut");
    m_window->click("groups.surface.zoomOut");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("groups.implicit." + guid("owner") + ".user"), Wait);
    drag("groups.implicit." + guid("owner") + ".user", card);
    const QString olga = "groups.member." + role + "." + guid("owner");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(olga), Wait);
    // Gina moves from "Vertrieb" to the new role.
    drag("groups.member." + guid("Vertrieb") + "." + guid("gina") + ".user", card);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("groups.member." + role + "." + guid("gina")), Wait);
    QVERIFY(m_window->item("groups.member." + guid("Vertrieb") + "." + guid("gina") + ".restore")->isVisible());
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));

    m_window->click("groups.save");
    QTRY_VERIFY_WITH_TIMEOUT(!list->dirtyObject()->dirty() && !list->busyObject()->isBusy(), Wait);
    QVERIFY(!m_window->isOpen("groups.message"));
    GroupListBackend stored;
    loadStored(stored);
    const GroupObject* buying = GroupAccount::byName(stored, QStringLiteral("Einkauf"));
    QVERIFY(buying);
    QCOMPARE(buying->groupType(), GroupSemantics::Role);
    QStringList expected{guid("gina"), guid("owner")};
    expected.sort();
    QCOMPARE(GroupAccount::memberGuids(buying), expected);
    QCOMPARE(buying->access(), QStringList{QStringLiteral("write_project")});
    QCOMPARE(GroupAccount::memberGuids(stored.groups()->item(stored.indexOfGroup(guid("Vertrieb")))), QStringList{guid("aberg")});
    // The view shows the stored role under the server's guid.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("groups.role." + buying->guid()), Wait);
}

void tst_GroupsWindow::saveWithoutTheRightShowsWhyAndKeepsTheEdits()
{
    openAs(QStringLiteral("gina"));
    const QString sales = "groups.role." + guid("Vertrieb");
    m_window->type(sales + ".name", QStringLiteral("Verkauf"));
    m_window->click(sales + ".right.write_tags");
    m_window->click("groups.save");
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text("groups.message"),
                              QStringLiteral("Die Gruppen wurden nicht gespeichert: Dafür fehlen dir die Rechte."),
                              Wait);
    GroupListBackend* list = shownList();
    QTRY_VERIFY_WITH_TIMEOUT(!list->busyObject()->isBusy(), Wait);
    QVERIFY(list->dirtyObject()->dirty());
    QVERIFY(m_window->item("groups.save")->isEnabled());
    QVERIFY(m_window->isOpen("groups.unsaved"));
    // The window asks about them before a logout or closing.
    QCOMPARE(modifiedTitles(), QStringList{QStringLiteral("Gruppen")});
    QCOMPARE(m_window->text(sales + ".name"), QStringLiteral("Verkauf"));
    QVERIFY(m_window->item(sales + ".right.write_tags")->property("checked").toBool());

    // "Verwerfen" shows the server's groups again.
    m_window->click("groups.discard");
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(sales + ".name"), QStringLiteral("Vertrieb"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!list->dirtyObject()->dirty() && !list->busyObject()->isBusy(), Wait);
    QVERIFY(!m_window->item(sales + ".right.write_tags")->property("checked").toBool());

    GroupListBackend stored;
    loadStored(stored);
    const GroupObject* storedSales = stored.groups()->item(stored.indexOfGroup(guid("Vertrieb")));
    QCOMPARE(storedSales->name(), QStringLiteral("Vertrieb"));
    QVERIFY(!storedSales->hasAccess(AccessRightsSemantics::WriteTags));
    QVERIFY(modifiedTitles().isEmpty());
}

void tst_GroupsWindow::rolesAndMembersAreRemovedAndRestored()
{
    GroupListBackend before;
    loadStored(before);
    const QStringList salesMembers = GroupAccount::memberGuids(before.groups()->item(before.indexOfGroup(guid("Vertrieb"))));
    QVERIFY(salesMembers.contains(guid("aberg")));
    openAs(QStringLiteral("grouper"));
    const QString sales = "groups.role." + guid("Vertrieb");
    const QString books = "groups.role." + guid("Buchhaltung");
    const QString anna = "groups.member." + guid("Vertrieb") + "." + guid("aberg");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(anna), Wait);

    // A removed role and member stay shown with the way back until the save.
    m_window->click(sales + ".remove");
    QVERIFY(m_window->item(sales + ".restore")->isVisible());
    QVERIFY(!m_window->item(sales + ".remove")->isVisible());
    QVERIFY(!m_window->item(sales + ".name")->isEnabled());
    m_window->click(sales + ".restore");
    QVERIFY(m_window->item(sales + ".remove")->isVisible());
    m_window->click(anna + ".remove");
    QVERIFY(m_window->item(anna + ".restore")->isVisible());
    m_window->click(anna + ".restore");
    QVERIFY(m_window->item(anna + ".remove")->isVisible());
    GroupListBackend* list = shownList();
    QCOMPARE(list->groups()->item(list->indexOfGroup(guid("Vertrieb")))->status(), GroupSemantics::StatusAttached);

    // A user from another page's list joins the role; "Verwerfen" takes that back.
    m_window->object("userRow")->setProperty("dragGuid", guid("none"));
    drag("userRow", sales);
    const QString nils = "groups.member." + guid("Vertrieb") + "." + guid("none");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(nils), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(nils + ".user.text"), QStringLiteral("Nils Ohne"), Wait);
    m_window->click("groups.discard");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(nils), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!list->dirtyObject()->dirty() && !list->busyObject()->isBusy(), Wait);

    // A role without a name is refused at its card before anything is sent.
    m_window->click("groups.newRole");
    const QString fresh = list->groups()->items().last()->guid();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("groups.role." + fresh), Wait);
    QVERIFY(!m_window->isOpen("groups.role." + fresh + ".nameMissing"));
    m_window->type("groups.role." + fresh + ".name", QString());
    QVERIFY(m_window->isOpen("groups.role." + fresh + ".nameMissing"));
    QCOMPARE(m_window->text("groups.role." + fresh + ".nameMissing"), QStringLiteral("Die Rolle braucht einen Namen."));
    m_window->click("groups.save");
    QCOMPARE(m_window->text("groups.message"), QStringLiteral("Jede Rolle braucht einen Namen."));
    QVERIFY(!list->busyObject()->isBusy());
    QCOMPARE(list->groups()->items().last()->status(), GroupSemantics::StatusAdd);

    // A new role removed goes at once; a stored one goes with the save.
    m_window->click("groups.role." + fresh + ".remove");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item("groups.role." + fresh), Wait);
    QCOMPARE(list->indexOfGroup(fresh), -1);
    m_window->click(books + ".remove");
    m_window->click("groups.save");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(books), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!list->dirtyObject()->dirty() && !list->busyObject()->isBusy(), Wait);

    GroupListBackend stored;
    loadStored(stored);
    QCOMPARE(stored.indexOfGroup(guid("Buchhaltung")), -1);
    QCOMPARE(GroupAccount::memberGuids(stored.groups()->item(stored.indexOfGroup(guid("Vertrieb")))), salesMembers);
}

void tst_GroupsWindow::otherUsersChangeRaisesTheNotice()
{
    openAs(QStringLiteral("grouper"));
    const QString sales = "groups.role." + guid("Vertrieb");
    QVERIFY(!m_window->isOpen("groups.otherModify"));

    GroupListBackend other;
    loadStored(other);
    GroupObject* changed = other.groups()->item(other.indexOfGroup(guid("Vertrieb")));
    changed->setAccess(AccessRightsSemantics::WriteProject, true);
    QVERIFY(outcomeOf(other.save(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen("groups.otherModify"), Wait);
    QVERIFY(!m_window->item(sales + ".right.write_project")->property("checked").toBool());

    m_window->click("groups.reload");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(sales + ".right.write_project")->property("checked").toBool(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen("groups.otherModify"), Wait);
    resetSales();
}

void tst_GroupsWindow::areaIsReachedWithEitherRight_data()
{
    QTest::addColumn<QString>("user");
    // A right of the user's, which tells that the user's rights have arrived.
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("reached");
    QTest::newRow("write_groups alone") << "grouper" << "accessWriteGroups" << true;
    QTest::newRow("neither write_user nor write_groups") << "gina" << "accessWriteTask" << false;
}

void tst_GroupsWindow::areaIsReachedWithEitherRight()
{
    QFETCH(QString, user);
    QFETCH(QString, held);
    QFETCH(bool, reached);
    WindowFixture window;
    QVERIFY(window.open());
    window.window()->resize(1260, 900);
    QVERIFY(window.logInNetwork(m_fixture.server().port(), m_fixture.server().certificate().certificate(), user,
                                TaskAccount::password()));
    QTRY_VERIFY_WITH_TIMEOUT(window.session().property(qPrintable(held)).toBool(), Wait);
    QCOMPARE(window.session().property("accessWriteUser").toBool(), false);
    QCOMPARE(window.isOpen(QStringLiteral("nav.users")), reached);
    if (reached) {
        window.click(QStringLiteral("nav.users"));
        QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("users.page")), Wait);
        QVERIFY(window.isOpen(QStringLiteral("users.tab.groups")));
        // Whoever may write groups but not users came for the groups: they show first.
        QTRY_COMPARE_WITH_TIMEOUT(window.text("groups.role." + guid("Vertrieb") + ".name"), QStringLiteral("Vertrieb"),
                                  Wait);
        const QStringList faults = window.accessibilityFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
    }
    QVERIFY(window.logOut());
}

QTEST_MAIN(tst_GroupsWindow)
#include "tst_groupswindow.moc"
