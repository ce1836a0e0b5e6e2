// The area "Benutzer und Gruppen" as an administrator meets it in the window, against a real
// server on 127.0.0.1: a user found in the finder gets new names that the server stores; a user
// is invited with two roles (an empty login name refused at its field first); a photo picked
// through the picker seam is stored; the e-mail change refuses a wrong PIN at its field and
// stores the address after the right one; a save the server refuses for want of the right to
// write users shows why and stays dirty; the logout prompt lists a changed user and "Speichern"
// stores it; a second administrator's change of the open user raises the notice. A user's
// project and board restrictions show their names, and are added, changed (a project at "Kein
// Zugriff" stays listed when the user is read again) and removed; the finder's sorting is chosen
// and kept for the next login. Every control of the page can be found by name. Portraits are
// drawn, so the test runs on a virtual display.
//
// The account: the task account's users, "wendy", who may write users and groups, "uwe", who may
// write users until a test takes that away; the roles "Vertrieb" and "Einkauf"; the board
// "Planung", made by the administrator.

#include "core/server.h"
#include "core/serverconfig.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "session/dirtyobject.h"
#include "framework/nativeutils.h"
#include "messaging/boardlistbackend.h"
#include "settings/connectionmode.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "support/taskserverfixture.h"
#include "support/webaccountstandin.h"
#include "support/windowfixture.h"
#include "users/groupclient.h"
#include "users/grouplistbackend.h"
#include "users/groupobject.h"
#include "users/openuser.h"
#include "users/openusersbackend.h"
#include "users/userclient.h"
#include "users/userlistbackend.h"
#include "session/userlistdataitem.h"
#include "users/userpersonalsbackend.h"
#include "web/websession.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString AccountId = QStringLiteral("acct-userswindow");
const QString MailchangePath = QStringLiteral("/orvo/user/mailchange");

QString bare(QString guid)
{
    return guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

} // namespace

class tst_UsersWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void typedNamesAreStored();
    void invitedUserHoldsTwoRoles();
    void pickedPhotoIsStored();
    void wrongPinIsRefusedAtTheField();
    void logoutPromptSavesAChangedUser();
    void otherAdministratorsChangeRaisesTheNotice();
    void saveWithoutTheRightShowsWhyAndStaysDirty();
    void passwordIsResetAndAnEmptyOneRefused();
    void restrictionsShowProjectAndBoardNames();
    void restrictionsAreAddedAndRemoved();
    void finderSortingIsChosenAndKept();
    void everyControlCanBeFound();
    void editorFitsTheDefaultWindow();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A window logged in as user, showing the users tab.
    void openUsersAs(const QString& user, const QSize& size = QSize(1400, 1000));
    // Finds the user by a typed name and opens the first row; waits until the editor shows it.
    void openUser(const QString& search, const QString& userGuid);
    OpenUsersBackend* openUsers() const;
    OpenUser* shownEditor() const;
    // Replaces the text of a field as a person does: select all, then type.
    void retype(const QString& name, const QString& text);
    // The user's properties as the server reads them to the administrator.
    QJsonObject stored(const QString& userGuid, const QStringList& properties);
    // Grants or withdraws one right of the user's own group, as the administrator.
    void setRight(const QString& userGuid, AccessRightsSemantics::Access access, bool granted);
    // Sets a user's names back, so that tests do not depend on each other.
    void storeNames(const QString& userGuid, const QString& firstname, const QString& lastname);
    // The user's own group as the server's group load answers it to the administrator.
    QJsonObject storedOwnGroup(const QString& userGuid);
    // Edits the user's own group as the administrator and saves it.
    void editOwnGroup(const QString& userGuid, const std::function<void(GroupObject*)>& edit);
    // Scrolls the open user's page until the item shows, as a person does before clicking it.
    void reveal(const QString& name);
    // Types into the picker's field and clicks its row that shows name.
    void pick(const QString& picker, const QString& rowPrefix, const QString& typed, const QString& name);
    // Picks the row of the combo box with the keyboard, as Down and Up step through it.
    void chooseRow(const QString& comboBox, int row);
    // The finder's rows, their last names in list order.
    QStringList finderLastnames() const;

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    WebAccountStandIn m_service;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<WindowFixture> m_window;
    QString m_board;
};

void tst_UsersWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(m_service.start());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const QString wendy = AccountUsers::createUser(db, QStringLiteral("wendy"), TaskAccount::password(),
                                                       {QStringLiteral("login"), QStringLiteral("write_user"),
                                                        QStringLiteral("write_groups")});
        const QString sales = AccountUsers::createGroup(db, QStringLiteral("Vertrieb"), {}, {});
        const QString buying = AccountUsers::createGroup(db, QStringLiteral("Einkauf"), {}, {});
        const QString uwe = AccountUsers::createUser(db, QStringLiteral("uwe"), TaskAccount::password(),
                                                     {QStringLiteral("login"), QStringLiteral("write_user")});
        account.insert(QStringLiteral("wendy"), wendy);
        account.insert(QStringLiteral("uwe"), uwe);
        return !wendy.isEmpty() && !uwe.isEmpty() && !sales.isEmpty() && !buying.isEmpty();
    }));
    AppServer::Server* server = m_fixture.server().server();
    server->config()->m_accountId = AccountId;
    server->webSession()->accountName = m_service.accountName;
    server->webSession()->accountPassword = m_service.accountPass;
    server->webSession()->baseUrl = m_service.baseUrl();
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), TaskAccount::password());
    QVERIFY(m_admin->login());

    BoardListBackend boards;
    boards.setSession(&m_admin->session);
    AsyncResult* created = boards.createBoard(QString(), {{"name", "Planung"}});
    connect(created, &AsyncResult::finished, this,
            [this, created] { m_board = created->jsonResult().toObject().value("boardGuid").toString(); });
    QVERIFY(outcomeOf(created, Wait).success);
    QVERIFY(!m_board.isEmpty());
}

void tst_UsersWindow::cleanupTestCase()
{
    m_window.reset();
    m_admin.reset();
    m_fixture.stop();
}

void tst_UsersWindow::cleanup()
{
    // Items a page unloaded inside a test's waits are deleted only at this loop level: delete
    // them while their engine still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
}

void tst_UsersWindow::openUsersAs(const QString& user, const QSize& size)
{
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->open());
    m_window->window()->resize(size);
    const QString password = user == QLatin1String("admin") ? TestServer::adminPassword() : TaskAccount::password();
    QVERIFY(m_window->logInNetwork(m_fixture.server().port(), m_fixture.server().certificate().certificate(), user,
                                   password));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("nav.users")) &&
                                 m_window->item(QStringLiteral("nav.users"))->isVisible(),
                             Wait);
    m_window->click(QStringLiteral("nav.users"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("users.page")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("userFinder.row.0")), Wait);
    // The rows' names come with each user's record after the list: read before, they are empty.
    QObject* finder = m_window->object(QStringLiteral("userFinder"));
    auto* list = finder ? finder->property("backend").value<UserListBackend*>() : nullptr;
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(!list->busyObject()->isBusy(), Wait);
}

void tst_UsersWindow::openUser(const QString& search, const QString& userGuid)
{
    m_window->type(QStringLiteral("userFinder.field"), search);
    QObject* finder = m_window->object(QStringLiteral("userFinder"));
    QVERIFY(finder);
    QObject* list = finder->property("backend").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(list->property("filter").toString() == search &&
                                 m_window->item(QStringLiteral("userFinder.row.1")) == nullptr &&
                                 m_window->item(QStringLiteral("userFinder.row.0")),
                             Wait);
    m_window->click(QStringLiteral("userFinder.row.0"));
    QTRY_VERIFY_WITH_TIMEOUT(shownEditor() && shownEditor()->userGuid() == userGuid &&
                                 !shownEditor()->personals()->busyObject()->isBusy() &&
                                 !shownEditor()->personals()->username().isEmpty(),
                             Wait);
    m_window->settle();
}

OpenUsersBackend* tst_UsersWindow::openUsers() const
{
    return qobject_cast<OpenUsersBackend*>(m_window->object(QStringLiteral("openUsers")));
}

OpenUser* tst_UsersWindow::shownEditor() const
{
    OpenUsersBackend* backend = openUsers();
    return backend ? backend->currentUser() : nullptr;
}

void tst_UsersWindow::retype(const QString& name, const QString& text)
{
    m_window->click(name);
    QTest::keyClick(m_window->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window->window(), Qt::Key_Delete);
    m_window->type(name, text);
}

QJsonObject tst_UsersWindow::stored(const QString& userGuid, const QStringList& properties)
{
    auto* users = m_admin->session.createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!users)
        return QJsonObject();
    QObject context;
    QJsonObject user;
    bool answered = false;
    // The module answers on its connection's thread: taken queued into this one.
    connect(
        users, &AppServer::UserClient::sigGetUserProperties, &context,
        [&](const QJsonArray& objects) {
            user = objects.first().toObject();
            answered = true;
        },
        Qt::QueuedConnection);
    users->getUserProperties({userGuid}, properties);
    users->setDone();
    static_cast<void>(QTest::qWaitFor([&answered] { return answered; }, Wait));
    return user;
}

void tst_UsersWindow::storeNames(const QString& userGuid, const QString& firstname, const QString& lastname)
{
    OpenUser editor;
    editor.setSession(&m_admin->session);
    QVERIFY(outcomeOf(editor.personals()->load(userGuid), Wait).success);
    editor.personals()->setFirstname(firstname);
    editor.personals()->setLastname(lastname);
    const AsyncOutcome saved = outcomeOf(editor.save(), Wait);
    QVERIFY2(saved.success, qPrintable(saved.error.toString()));
}

void tst_UsersWindow::setRight(const QString& userGuid, AccessRightsSemantics::Access access, bool granted)
{
    GroupListBackend own;
    own.setSession(&m_admin->session);
    QSignalSpy loaded(&own, &GroupListBackend::loaded);
    own.load(userGuid, {QStringLiteral("implicit")});
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(own.groups()->rowCount(), 1);
    own.groups()->item(0)->setAccess(access, granted);
    const AsyncOutcome saved = outcomeOf(own.save(), Wait);
    QVERIFY2(saved.success, qPrintable(saved.error.toString()));
}

QJsonObject tst_UsersWindow::storedOwnGroup(const QString& userGuid)
{
    auto* groups = m_admin->session.createClient<AppServer::GroupClient>(OrvoSession::Main);
    if (!groups)
        return QJsonObject();
    QObject context;
    QJsonObject group;
    bool answered = false;
    connect(
        groups, &AppServer::GroupClient::sigGroupsLoaded, &context,
        [&](const QJsonArray& loaded) {
            group = loaded.first().toObject();
            answered = true;
        },
        Qt::QueuedConnection);
    groups->loadGroups({AppServer::GroupServer::GroupSemantics::Implicit}, userGuid, QString());
    groups->setDone();
    static_cast<void>(QTest::qWaitFor([&answered] { return answered; }, Wait));
    return group;
}

void tst_UsersWindow::editOwnGroup(const QString& userGuid, const std::function<void(GroupObject*)>& edit)
{
    GroupListBackend own;
    own.setSession(&m_admin->session);
    QSignalSpy loaded(&own, &GroupListBackend::loaded);
    own.load(userGuid, {QStringLiteral("implicit")});
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(own.groups()->rowCount(), 1);
    edit(own.groups()->item(0));
    const AsyncOutcome saved = outcomeOf(own.save(), Wait);
    QVERIFY2(saved.success, qPrintable(saved.error.toString()));
}

void tst_UsersWindow::reveal(const QString& name)
{
    QQuickItem* page = m_window->item(QStringLiteral("user.editor"));
    QQuickItem* target = m_window->item(name);
    QVERIFY2(page && target, qPrintable(QStringLiteral("no item ") + name));
    auto* content = page->property("contentItem").value<QQuickItem*>();
    const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
    const qreal last = qMax(0.0, page->property("contentHeight").toReal() - page->height());
    page->setProperty("contentY", qBound(0.0, top - page->height() / 3, last));
    m_window->settle();
}

void tst_UsersWindow::pick(const QString& picker, const QString& rowPrefix, const QString& typed, const QString& name)
{
    reveal(picker + QStringLiteral(".field"));
    m_window->type(picker + QStringLiteral(".field"), typed);
    // The rows shown before the search's answer are replaced by it: a row found among them may be
    // gone by the click.
    QObject* list = m_window->object(picker)->property("listBackend").value<QObject*>();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("filter").toString() == typed
                                 && !list->property("busyObject").value<QObject*>()->property("isBusy").toBool(),
                             Wait);
    QString row;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; i < 10; ++i) {
                const QString candidate = QStringLiteral("%1.%2.%3").arg(picker, rowPrefix).arg(i);
                if (m_window->text(candidate) == name && m_window->item(candidate)->isVisible()) {
                    row = candidate;
                    return true;
                }
            }
            return false;
        }(),
        Wait);
    m_window->click(row);
}

void tst_UsersWindow::chooseRow(const QString& comboBox, int row)
{
    QQuickItem* box = m_window->item(comboBox);
    QVERIFY2(box, qPrintable(QStringLiteral("no item ") + comboBox));
    box->forceActiveFocus();
    QTRY_VERIFY(box->hasActiveFocus());
    while (box->property("currentIndex").toInt() < row)
        QTest::keyClick(m_window->window(), Qt::Key_Down);
    while (box->property("currentIndex").toInt() > row)
        QTest::keyClick(m_window->window(), Qt::Key_Up);
}

QStringList tst_UsersWindow::finderLastnames() const
{
    QStringList names;
    QObject* finder = m_window->object(QStringLiteral("userFinder"));
    auto* list = finder ? finder->property("backend").value<UserListBackend*>() : nullptr;
    if (list) {
        for (const UserListDataItem* user : list->users()->items())
            names << user->userLastname();
    }
    return names;
}

// The administrator finds Gina, gives her new names and saves: the server holds them, the editor
// is clean, and the finder row shows the new name.
void tst_UsersWindow::typedNamesAreStored()
{
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("gina"), guid("gina"));
    QCOMPARE(m_window->text(QStringLiteral("user.firstname")), QStringLiteral("Gina"));
    QVERIFY(!m_window->item(QStringLiteral("user.save"))->isEnabled());
    retype(QStringLiteral("user.firstname"), QStringLiteral("Georgina"));
    retype(QStringLiteral("user.lastname"), QStringLiteral("Rauch-Ober"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.save"))->isEnabled(), Wait);
    QCOMPARE(m_window->text(QStringLiteral("user.unsaved")), QStringLiteral("Ungespeicherte Änderungen"));
    m_window->click(QStringLiteral("user.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownEditor()->dirtyObject()->dirty(), Wait);
    QCOMPARE(m_window->text(QStringLiteral("user.error")), QString());

    const QJsonObject user = stored(guid("gina"), {"firstname", "lastname"});
    QCOMPARE(user.value("firstname").toString(), QStringLiteral("Georgina"));
    QCOMPARE(user.value("lastname").toString(), QStringLiteral("Rauch-Ober"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("userFinder.row.0.name")),
                              QStringLiteral("Georgina Rauch-Ober"), Wait);
    storeNames(guid("gina"), QStringLiteral("Gina"), QStringLiteral("Rauch"));
}

// "Einladen" with an empty login name says so at the field and sends nothing; with a login name,
// names and the roles "Vertrieb" and "Einkauf" the server holds the user in both roles, and the
// new user's page opens.
void tst_UsersWindow::invitedUserHoldsTwoRoles()
{
    openUsersAs(QStringLiteral("wendy"));
    m_window->click(QStringLiteral("users.invite"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invite.dialog")));
    m_window->click(QStringLiteral("invite.accept"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("invite.username.message")),
                              QStringLiteral("Bitte einen Anmeldenamen eingeben."), Wait);
    QVERIFY(m_window->object(QStringLiteral("invite.dialog"))->property("visible").toBool());
    // The refusal leaves the dialog where it is: typing goes on in the field the user is in.
    m_window->type(QStringLiteral("invite.lastname"), QStringLiteral("L"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invite.dialog")));
    m_window->settle();
    QVERIFY(m_window->item(QStringLiteral("invite.lastname"))->hasActiveFocus());

    m_window->type(QStringLiteral("invite.username"), QStringLiteral("lena"));
    m_window->type(QStringLiteral("invite.firstname"), QStringLiteral("Lena"));
    m_window->type(QStringLiteral("invite.lastname"), QStringLiteral("Licht"));
    for (const QString& role : {QStringLiteral("Vertrieb"), QStringLiteral("Einkauf")}) {
        m_window->click(QStringLiteral("invite.roles.add"));
        QVERIFY(m_window->waitUntilOpened(QStringLiteral("invite.roles.menu")));
        QString entry;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int row = 0; row < 5; ++row) {
                    const QString name = QStringLiteral("invite.roles.add.%1").arg(row);
                    if (m_window->text(name) == role) {
                        entry = name;
                        return true;
                    }
                }
                return false;
            }(),
            Wait);
        m_window->click(entry);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invite.roles.token.1.remove")), Wait);
    m_window->click(QStringLiteral("invite.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(shownEditor() && !shownEditor()->userGuid().isEmpty(), 2 * Wait);
    QCOMPARE(m_window->text(QStringLiteral("invite.error")), QString());
    const QString lena = shownEditor()->userGuid();
    const QJsonObject user = stored(lena, {"username", "firstname", "lastname"});
    QCOMPARE(user.value("username").toString(), QStringLiteral("lena"));
    QCOMPARE(user.value("lastname").toString(), QStringLiteral("Licht"));

    GroupListBackend roles;
    roles.setSession(&m_admin->session);
    QSignalSpy loaded(&roles, &GroupListBackend::loaded);
    roles.load(lena, {QStringLiteral("role")});
    QVERIFY(loaded.wait(Wait));
    QStringList names;
    for (const QString& group : roles.visibleGroupGuids())
        names << roles.groups()->item(roles.indexOfGroup(group))->name();
    names.sort();
    QCOMPARE(names, QStringList({"Einkauf", "Vertrieb"}));
    // The page shows the two roles as chips.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.roles.token.1")), Wait);
}

// A 1200 × 600 picture handed over by the picker seam shows as the round portrait and is stored
// by the save: the server then names the user's portrait file.
void tst_UsersWindow::pickedPhotoIsStored()
{
    QImage picture(1200, 600, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 60));
    const QString path = m_dir.filePath(QStringLiteral("portrait.png"));
    QVERIFY(picture.save(path));
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("owner"), guid("owner"));
    QVERIFY(stored(guid("owner"), {"userAvatarPortraitGuid"}).value("userAvatarPortraitGuid").toString().isEmpty());

    QObject* field = m_window->object(QStringLiteral("user.photoField"));
    QVERIFY(field);
    QQmlExpression seam(qmlContext(field), field,
                        QStringLiteral("pickFile = function (accept) { accept(\"%1\") }")
                            .arg(QUrl::fromLocalFile(path).toString()));
    seam.evaluate();
    QVERIFY(!seam.hasError());
    m_window->click(QStringLiteral("user.photo.pick"));
    UserPersonalsBackend* personals = shownEditor()->personals();
    QTRY_VERIFY_WITH_TIMEOUT(personals->hasPendingPhoto(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.photo"))->isVisible(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.save"))->isEnabled(), Wait);
    m_window->click(QStringLiteral("user.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownEditor()->dirtyObject()->dirty() && !personals->hasPendingPhoto(), 2 * Wait);
    QCOMPARE(m_window->text(QStringLiteral("user.error")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(
        !stored(guid("owner"), {"userAvatarPortraitGuid"}).value("userAvatarPortraitGuid").toString().isEmpty(), Wait);
}

// The account service mails a PIN for the new address: a wrong PIN is refused at its field and
// changes nothing; the right one stores the address.
void tst_UsersWindow::wrongPinIsRefusedAtTheField()
{
    const QString pinHash = NativeUtils::instance()->makeDoublePassHash(QStringLiteral("4711"));
    m_service.answers.insert(
        MailchangePath,
        QJsonDocument(QJsonArray{QJsonObject{{"guid", bare(guid("aberg"))}, {"pinHash", pinHash}}}).toJson());
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("aberg"), guid("aberg"));
    QVERIFY(serverCaughtUp(m_window->session(), Wait));
    const QString address = QStringLiteral("anna@neu.example");
    m_window->type(QStringLiteral("user.newEmail"), address);
    m_window->click(QStringLiteral("user.requestPin"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.pin"))->isVisible(), 2 * Wait);
    QCOMPARE(m_window->text(QStringLiteral("user.newEmail.message")), QString());

    m_window->type(QStringLiteral("user.pin"), QStringLiteral("1234"));
    m_window->click(QStringLiteral("user.confirmPin"));
    QCOMPARE(m_window->text(QStringLiteral("user.pin.message")), QStringLiteral("Die PIN stimmt nicht."));
    QVERIFY(!shownEditor()->dirtyObject()->dirty());
    QVERIFY(stored(guid("aberg"), {"email"}).value("email").toString() != address);

    retype(QStringLiteral("user.pin"), QStringLiteral("4711"));
    m_window->click(QStringLiteral("user.confirmPin"));
    QTRY_COMPARE_WITH_TIMEOUT(stored(guid("aberg"), {"email"}).value("email").toString(), address, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("user.email")), QStringLiteral("E-Mail: %1").arg(address),
                              Wait);
}

// The logout prompt names the changed user; "Speichern" stores the change before the session
// ends.
void tst_UsersWindow::logoutPromptSavesAChangedUser()
{
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("gina"), guid("gina"));
    retype(QStringLiteral("user.lastname"), QStringLiteral("Abmeldung"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("users.modified.0")), Wait);
    QCOMPARE(m_window->text(QStringLiteral("users.modified.0")), QStringLiteral("Gina Abmeldung"));

    m_window->click(QStringLiteral("shell.logout"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(m_window->text(QStringLiteral("unsaved.title0")), QStringLiteral("Gina Abmeldung"));
    m_window->click(QStringLiteral("unsaved.save"));
    QVERIFY(m_window->waitForState(OrvoSession::NotConnected, Wait));
    QCOMPARE(stored(guid("gina"), {"lastname"}).value("lastname").toString(), QStringLiteral("Abmeldung"));
    storeNames(guid("gina"), QStringLiteral("Gina"), QStringLiteral("Rauch"));
}

// Wendy renames the user the administrator has open with a typed change: the page names her and
// keeps the typed value; "Neu laden" shows her name and drops the typed change.
void tst_UsersWindow::otherAdministratorsChangeRaisesTheNotice()
{
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("owner"), guid("owner"));
    QVERIFY(serverCaughtUp(m_window->session(), Wait));
    retype(QStringLiteral("user.lastname"), QStringLiteral("Getippt"));

    DesktopSession wendy;
    wendy.useAccount(m_fixture.server(), QStringLiteral("wendy"), TaskAccount::password());
    QVERIFY(wendy.login());
    OpenUser other;
    other.setSession(&wendy.session);
    QVERIFY(outcomeOf(other.personals()->load(guid("owner")), Wait).success);
    other.personals()->setFirstname(QStringLiteral("Olgarina"));
    QVERIFY(outcomeOf(other.save(), Wait).success);

    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.otherModify"))->isVisible(), Wait);
    QVERIFY2(m_window->text(QStringLiteral("user.otherModify.text")).startsWith(QStringLiteral("Geändert von wendy")),
             qPrintable(m_window->text(QStringLiteral("user.otherModify.text"))));
    QCOMPARE(m_window->text(QStringLiteral("user.lastname")), QStringLiteral("Getippt"));
    m_window->click(QStringLiteral("user.reload"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("user.firstname")), QStringLiteral("Olgarina"), Wait);
    QCOMPARE(m_window->text(QStringLiteral("user.lastname")), QStringLiteral("Eigen"));
    QVERIFY(!m_window->item(QStringLiteral("user.otherModify"))->isVisible());
    storeNames(guid("owner"), QStringLiteral("Olga"), QStringLiteral("Eigen"));
}

// Uwe may write users but not groups: his page shows Gina's roles and rights without offering
// them. His right to write users is taken away while he edits Gina: the area leaves his window, and
// the logout prompt's "Speichern" is refused with the German text; the typed value stays, unsaved,
// and the session stays.
void tst_UsersWindow::saveWithoutTheRightShowsWhyAndStaysDirty()
{
    openUsersAs(QStringLiteral("uwe"));
    openUser(QStringLiteral("gina"), guid("gina"));
    // Roles and rights are groups, which Uwe may not write: shown, not offered.
    QVERIFY(m_window->item(QStringLiteral("user.roles"))->isVisible());
    QVERIFY(!m_window->item(QStringLiteral("user.roles"))->isEnabled());
    QVERIFY(!m_window->item(QStringLiteral("user.right.write_task"))->isEnabled());
    retype(QStringLiteral("user.lastname"), QStringLiteral("Ohne Recht"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.save"))->isEnabled(), Wait);
    setRight(guid("uwe"), AccessRightsSemantics::WriteUser, false);
    // Without the right the area goes from the window; the changed user stays in the window's
    // editors.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session().accessWriteUser(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(QStringLiteral("users.page")), Wait);

    m_window->click(QStringLiteral("shell.logout"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(m_window->text(QStringLiteral("unsaved.title0")), QStringLiteral("Gina Ohne Recht"));
    m_window->click(QStringLiteral("unsaved.save"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("unsaved.error0")),
                              QStringLiteral("Dafür fehlen dir die Rechte."), Wait);
    QVERIFY(m_window->session().isLoggedIn());
    OpenUser* editor = openUsers()->findOpenUser(guid("gina"));
    QVERIFY(editor);
    QVERIFY(editor->dirtyObject()->dirty());
    QCOMPARE(editor->personals()->lastname(), QStringLiteral("Ohne Recht"));
    QCOMPARE(stored(guid("gina"), {"lastname"}).value("lastname").toString(), QStringLiteral("Rauch"));
    setRight(guid("uwe"), AccessRightsSemantics::WriteUser, true);
}

// "Passwort zurücksetzen" refuses an empty password at its field and sends nothing; a typed one
// is set at once: Nils logs in with it.
void tst_UsersWindow::passwordIsResetAndAnEmptyOneRefused()
{
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("none"), guid("none"));
    m_window->click(QStringLiteral("user.resetPassword"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("password.dialog")));
    QCOMPARE(m_window->object(QStringLiteral("password.dialog"))->property("title").toString(),
             QStringLiteral("Passwort zurücksetzen"));
    m_window->click(QStringLiteral("password.accept"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("password.new.message")),
                              QStringLiteral("Bitte ein neues Passwort eingeben."), Wait);
    QVERIFY(m_window->object(QStringLiteral("password.dialog"))->property("visible").toBool());

    const QString password = QStringLiteral("Neu-Pw-7");
    m_window->type(QStringLiteral("password.new"), password);
    m_window->click(QStringLiteral("password.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->object(QStringLiteral("password.dialog"))->property("visible").toBool(), Wait);
    const QObject* done = m_window->object(QStringLiteral("users.passwordDone"));
    QVERIFY(done && done->property("visible").toBool());
    QCOMPARE(done->property("text").toString(), QStringLiteral("Das Passwort wurde geändert."));
    DesktopSession nils;
    nils.useAccount(m_fixture.server(), QStringLiteral("none"), password);
    QVERIFY(nils.login());
}

// Anna's restrictions name project "P" and the board "Planung", never their guids; a project
// whose name cannot be loaded shows as "Projekt".
void tst_UsersWindow::restrictionsShowProjectAndBoardNames()
{
    editOwnGroup(guid("aberg"), [this](GroupObject* group) { group->setContextLevel("board", m_board, "read"); });
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("aberg"), guid("aberg"));
    const QString project = "user.restriction.project." + guid("P");
    const QString board = "user.restriction.board." + m_board;
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(project + ".name"), QStringLiteral("P"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(board + ".name"), QStringLiteral("Planung"), Wait);
    QVERIFY(m_window->item(board + ".read")->property("checked").toBool());
    // A screen reader hears the name too: the attached Accessible object is a child of its item.
    QString heard;
    for (const QObject* child : m_window->item(project + ".full")->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            heard = child->property("name").toString();
    }
    QCOMPARE(heard, QStringLiteral("P: Voll"));

    // A context no project of the account has: its row never shows the guid.
    const QString unknown = QStringLiteral("{3f000000-0000-4000-8000-00000000000f}");
    GroupObject* own = shownEditor()->personals()->implicitGroups()->groups()->item(0);
    own->setContextLevel("project", unknown, "none");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("user.restriction.project." + unknown + ".name"), Wait);
    QVERIFY(serverCaughtUp(m_window->session(), Wait));
    QCOMPARE(m_window->text("user.restriction.project." + unknown + ".name"), QStringLiteral("Projekt"));
    reveal(QStringLiteral("user.discard"));
    m_window->click(QStringLiteral("user.discard"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item("user.restriction.project." + unknown + ".name"), Wait);
    editOwnGroup(guid("aberg"), [this](GroupObject* group) { group->removeContext("board", m_board); });
}

// Gina, who may reach everything, is given "Voll" on project Q and "Lesen" on the board; saved,
// the server holds both and the entry of her own group that restricts her to them. Q set to
// "Lesen" and the board removed, then Q removed: the server holds what the page shows, and at
// last no restriction at all. ("Kein Zugriff" is left out: the server keeps no entry without a
// right, so it would read back as a context not listed.)
void tst_UsersWindow::restrictionsAreAddedAndRemoved()
{
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("gina"), guid("gina"));
    const QString own = storedOwnGroup(guid("gina")).value("guid").toString();
    QVERIFY(!own.isEmpty());
    const QString q = guid("Q");
    const auto save = [this] {
        reveal(QStringLiteral("user.save"));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.save"))->isEnabled(), Wait);
        m_window->click(QStringLiteral("user.save"));
        QTRY_VERIFY_WITH_TIMEOUT(!shownEditor()->dirtyObject()->dirty() && !shownEditor()->personals()->busyObject()->isBusy(),
                                 Wait);
        QCOMPARE(m_window->text(QStringLiteral("user.error")), QString());
    };

    pick(QStringLiteral("user.restriction.project.picker"), QStringLiteral("project"), QStringLiteral("Q"),
         QStringLiteral("Q"));
    reveal(QStringLiteral("user.restriction.project.level"));
    chooseRow(QStringLiteral("user.restriction.project.level"), 2);
    m_window->click(QStringLiteral("user.restriction.project.add"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("user.restriction.project." + q + ".full"), Wait);
    QVERIFY(m_window->item("user.restriction.project." + q + ".full")->property("checked").toBool());
    pick(QStringLiteral("user.restriction.board.picker"), QStringLiteral("board"), QStringLiteral("Plan"),
         QStringLiteral("Planung"));
    reveal(QStringLiteral("user.restriction.board.add"));
    m_window->click(QStringLiteral("user.restriction.board.add"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("user.restriction.board." + m_board + ".read"), Wait);
    QVERIFY(m_window->item("user.restriction.board." + m_board + ".read")->property("checked").toBool());
    QCOMPARE(m_window->text(QStringLiteral("user.restriction.board.picker.field")), QString());
    save();
    const QJsonObject ownEntry{{"type", "group"}, {"access", QJsonArray{"read_context"}}};
    QCOMPARE(storedOwnGroup(guid("gina")).value("contextAccess").toObject(),
             (QJsonObject{{q, QJsonObject{{"type", "project"}, {"access", QJsonArray{"read_context", "write_context"}}}},
                          {m_board, QJsonObject{{"type", "board"}, {"access", QJsonArray{"read_context"}}}},
                          {own, ownEntry}}));

    reveal("user.restriction.project." + q + ".read");
    m_window->click("user.restriction.project." + q + ".read");
    reveal("user.restriction.board." + m_board + ".remove");
    m_window->click("user.restriction.board." + m_board + ".remove");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item("user.restriction.board." + m_board + ".remove"), Wait);
    save();
    QCOMPARE(storedOwnGroup(guid("gina")).value("contextAccess").toObject(),
             (QJsonObject{{q, QJsonObject{{"type", "project"}, {"access", QJsonArray{"read_context"}}}}, {own, ownEntry}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("user.restriction.project." + q + ".read")->property("checked").toBool(), Wait);

    QVERIFY(m_window->item(QStringLiteral("user.restricted"))->isVisible());

    // "Kein Zugriff" on the last listed project is stored as the project listed without a right:
    // the group's own entry keeps Gina restricted, to nothing, and the page says so. The row
    // stays, also when the user is read again.
    reveal("user.restriction.project." + q + ".none");
    m_window->click("user.restriction.project." + q + ".none");
    save();
    const QJsonObject noAccess{{q, QJsonObject{{"type", "project"}, {"access", QJsonArray()}}}, {own, ownEntry}};
    QCOMPARE(storedOwnGroup(guid("gina")).value("contextAccess").toObject(), noAccess);
    m_window->click(QStringLiteral("user.close"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownEditor() || shownEditor()->userGuid() != guid("gina"), Wait);
    openUser(QStringLiteral("gina"), guid("gina"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("user.restriction.project." + q + ".none"), Wait);
    QVERIFY(m_window->item("user.restriction.project." + q + ".none")->property("checked").toBool());
    QCOMPARE(m_window->text("user.restriction.project." + q + ".name"), QStringLiteral("Q"));
    QVERIFY(m_window->item(QStringLiteral("user.restricted"))->isVisible());
    QVERIFY(!shownEditor()->dirtyObject()->dirty());

    // Taken off the list, the project takes the restriction with it.
    reveal("user.restriction.project." + q + ".remove");
    m_window->click("user.restriction.project." + q + ".remove");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item("user.restriction.project." + q + ".remove"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(QStringLiteral("user.restricted"))->isVisible(), Wait);
    save();
    QCOMPARE(storedOwnGroup(guid("gina")).value("contextAccess").toObject(), QJsonObject());

    // The group's own entry alone, as an earlier version stored "Kein Zugriff" on the last listed
    // project: the page says so until the restriction is lifted.
    editOwnGroup(guid("gina"), [own](GroupObject* group) {
        group->setContextAccess(QJsonObject{{"group", QJsonArray{QJsonObject{{"guid", own}, {"access", "read"}}}}});
        group->dirtyObject()->setToDirty();
    });
    QCOMPARE(storedOwnGroup(guid("gina")).value("contextAccess").toObject(), (QJsonObject{{own, ownEntry}}));
    m_window->click(QStringLiteral("user.close"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownEditor() || shownEditor()->userGuid() != guid("gina"), Wait);
    openUser(QStringLiteral("gina"), guid("gina"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("user.restricted"))->isVisible(), Wait);
    reveal(QStringLiteral("user.restricted.lift"));
    m_window->click(QStringLiteral("user.restricted.lift"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(QStringLiteral("user.restricted"))->isVisible(), Wait);
    save();
    QCOMPARE(storedOwnGroup(guid("gina")).value("contextAccess").toObject(), QJsonObject());
}

// "Nachname", descending, chosen in the finder's settings orders the rows so; after a new login
// the finder lists them so again and its settings show the choice. The defaults come back with
// "Standard wiederherstellen".
void tst_UsersWindow::finderSortingIsChosenAndKept()
{
    const auto descendingByLastname = [](const QStringList& names) {
        if (names.size() < 5)
            return false;
        for (int i = 1; i < names.size(); ++i) {
            if (QString::compare(names.at(i - 1), names.at(i), Qt::CaseInsensitive) < 0)
                return false;
        }
        return true;
    };
    openUsersAs(QStringLiteral("admin"));
    QVERIFY2(!descendingByLastname(finderLastnames()), qPrintable(finderLastnames().join(QLatin1String(", "))));
    QVERIFY(!m_window->item(QStringLiteral("userFinder.settingsModified"))->isVisible());
    m_window->click(QStringLiteral("userFinder.settings"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("userFinder.settingsDialog")));
    QCOMPARE(m_window->item(QStringLiteral("userFinder.sortRole"))->property("currentText").toString(),
             QStringLiteral("Anmeldename"));
    QVERIFY(m_window->item(QStringLiteral("userFinder.ascending"))->property("checked").toBool());
    chooseRow(QStringLiteral("userFinder.sortRole"), 2);
    m_window->click(QStringLiteral("userFinder.ascending"));
    m_window->click(QStringLiteral("userFinder.settingsApply"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("userFinder.settingsDialog")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(descendingByLastname(finderLastnames()), Wait);
    QVERIFY(m_window->item(QStringLiteral("userFinder.settingsModified"))->isVisible());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
    openUsersAs(QStringLiteral("admin"));
    QTRY_VERIFY_WITH_TIMEOUT(descendingByLastname(finderLastnames()), Wait);
    QVERIFY(m_window->item(QStringLiteral("userFinder.settingsModified"))->isVisible());
    m_window->click(QStringLiteral("userFinder.settings"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("userFinder.settingsDialog")));
    QCOMPARE(m_window->item(QStringLiteral("userFinder.sortRole"))->property("currentText").toString(),
             QStringLiteral("Nachname"));
    QVERIFY(!m_window->item(QStringLiteral("userFinder.ascending"))->property("checked").toBool());
    m_window->click(QStringLiteral("userFinder.settingsReset"));
    QTRY_VERIFY_WITH_TIMEOUT(!descendingByLastname(finderLastnames()), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(QStringLiteral("userFinder.settingsModified"))->isVisible(), Wait);
    // The reset is saved at once; the dialog closes with Escape.
    if (m_window->isOpen(QStringLiteral("userFinder.settingsDialog")))
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("userFinder.settingsDialog")), Wait);
}

// Every control of the users tab, the open user's page and the invitation has a name.
void tst_UsersWindow::everyControlCanBeFound()
{
    openUsersAs(QStringLiteral("admin"));
    openUser(QStringLiteral("aberg"), guid("aberg"));
    // Anna may read and write project P: her restriction shows as "Voll".
    const QString project = "user.restriction.project." + guid("P");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(project + ".full"), Wait);
    QVERIFY(m_window->item(project + ".full")->property("checked").toBool());
    QVERIFY(!m_window->item(project + ".read")->property("checked").toBool());
    QVERIFY(m_window->item(QStringLiteral("user.right.write_task"))->property("checked").toBool());
    QVERIFY(!m_window->item(QStringLiteral("user.right.write_user"))->property("checked").toBool());
    const QStringList faults = m_window->accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    m_window->click(QStringLiteral("users.invite"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invite.dialog")));
    const QStringList dialogFaults = m_window->accessibilityFaults();
    QVERIFY2(dialogFaults.isEmpty(), qPrintable(dialogFaults.join(QLatin1Char('\n'))));
    // Escape closes it. (A dialog left open while the test tears the window down would be reset
    // by its page after the engine has gone.)
    QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->object(QStringLiteral("invite.dialog"))->property("visible").toBool(), Wait);
}

// At the window's default size the opened user's editor shows every control whole: its buttons
// and fields end inside the window and no button's text is cut.
void tst_UsersWindow::editorFitsTheDefaultWindow()
{
    openUsersAs(QStringLiteral("admin"), QSize(1152, 720));
    openUser(QStringLiteral("aberg"), guid("aberg"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("user.restriction.project." + guid("P") + ".full"), Wait);
    const QStringList faults = m_window->cutOffControls();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_UsersWindow)
#include "tst_userswindow.moc"
