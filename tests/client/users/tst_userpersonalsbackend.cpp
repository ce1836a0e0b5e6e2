// The user pages against a real server on 127.0.0.1 with a stand-in of the account service:
// - Wendy (write_user, write_groups) invites Lena with a photo and two roles in one save; the
//   server then lists her properties, her roles and a portrait it derived from the photo.
// - Wendy changes Gina while the administrator has Gina open with typed values: the
//   administrator's finder follows, the editor shows the notice and keeps what was typed.
// - Anna, without write_user, cannot save Gina: the editor stays dirty, saved() does not come and
//   the result carries the refusal that ResponseText words in German.
// - A login name or a new password left empty stops at the field: nothing is sent.
// - Without a connection load, save, password reset and e-mail change end at once, unsuccessful.
// - The e-mail change: the PIN's hash comes from the account service, the right PIN lets the
//   save store the address, a wrong one is refused before anything is sent, the service's error
//   ends the request with a German text.
// - A photo upload the server refuses keeps the photo pending and the editor dirty; the next
//   save uploads it, and a removed photo is deleted by the save after that.
// - A save asked for while the editor loads or saves follows; none is dropped.
// - A right ticked on the user's own group is saved with the profile and read back as hers.
// - Resetting another user's password lets that user log in with it and leaves the stored
//   account of the one who reset it alone.
// - The open user editors keep the current one and the dirty ones; a login closes them all.
// - Anna resets her own password: the session goes on with it, the next login with it passes,
//   the stored account keeps only its hash (in the secret store), later saves send no password,
//   and no log line shows a password or its hash. A password typed into her profile is sent
//   with one save only, and the session goes on with it as well.
// - The server goes away and comes back: the open editors stay with their typed values, and
//   another user's change reaches them again.

#include "core/server.h"
#include "core/serverconfig.h"
#include "db/database.h"
#include "files/dbfilepool.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "session/dirtyobject.h"
#include "session/linetreenode.h"
#include "framework/nativeutils.h"
#include "session/othermodify.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"
#include "support/accountusers.h"
#include "support/desktopsession.h"
#include "support/messagecapture.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/servercaughtup.h"
#include "support/testserver.h"
#include "support/webaccountstandin.h"
#include "users/groupclient.h"
#include "users/grouplistbackend.h"
#include "users/openuser.h"
#include "users/openusersbackend.h"
#include "users/userclient.h"
#include "users/userlistbackend.h"
#include "users/userpersonalsbackend.h"
#include "web/websession.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = 15000;
const QString Password = QStringLiteral("pw-Start-1");
const QString AccountId = QStringLiteral("acct-personals");
const QString MailchangePath = QStringLiteral("/orvo/user/mailchange");

QString bare(QString guid)
{
    return guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

// How a result ended, its JSON result included.
struct Ended
{
    bool finished = false;
    bool success = false;
    QVariant error;
    QJsonValue json;
};

// Follows a result from its creation, so that several can be waited for one after the other.
class Ending
{
public:
    explicit Ending(AsyncResult* result)
    {
        QObject::connect(result, &AsyncResult::finished, &m_context, [this, result] {
            m_ended.finished = true;
            m_ended.success = result->isSuccess();
            m_ended.error = result->error();
            m_ended.json = result->jsonResult();
        });
    }

    Ended wait(int timeoutMs = Wait)
    {
        static_cast<void>(QTest::qWaitFor([this] { return m_ended.finished; }, timeoutMs));
        return m_ended;
    }

private:
    QObject m_context;
    Ended m_ended;
};

Ended endOf(AsyncResult* result, int timeoutMs = Wait)
{
    return Ending(result).wait(timeoutMs);
}

// The group names of an array of group records, sorted.
QStringList groupNames(const QJsonArray& groups)
{
    QStringList names;
    for (const QJsonValue& group : groups)
        names << group.toObject().value(QStringLiteral("name")).toString();
    names.sort();
    return names;
}

} // namespace

class tst_UserPersonalsBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void invitedUserWithPhotoAndRoles();
    void otherAdministratorsChangeKeepsTypedValues();
    void saveWithoutWriteUserStaysDirty();
    void emptyInputStopsAtTheField();
    void withoutConnectionEveryRequestEnds();
    void emailChangeWithMailedPin();
    void failedPhotoUploadStaysPending();
    void saveAskedWhileBusyFollows();
    void rightsOfTheImplicitGroup();
    void resettingAnotherUsersPassword();
    void openEditorsKeepCurrentAndDirty();
    void ownPasswordReset();
    void reconnectKeepsOpenEditors();

private:
    DesktopSession& session(const QString& user) { return *m_sessions.at(user); }
    QString guid(const QString& user) const { return m_guids.value(user); }
    // One user's properties as the server reads them to the administrator.
    QJsonObject stored(const QString& userGuid, const QStringList& properties);
    // A loaded editor of the user in the user's own session of name.
    bool loadInto(UserPersonalsBackend& editor, const QString& sessionUser, const QString& userGuid);
    // The bytes of a stored file, through the session's transfer queue; empty when it failed.
    QByteArray downloaded(OrvoSession& session, const QString& fileGuid);
    // How many "UserSetProperties" requests the server received so far.
    int setRequests() const { return m_log.requests(QString()).size(); }
    // Whether the last "UserSetProperties" request for the user carried a password.
    bool lastSetSentPassword(const QString& user) const;
    // Whether a fresh session logs in as user with password.
    bool logsIn(const QString& user, const QString& password) const;

    QTemporaryDir m_dir;
    RequestParamLog m_log{QStringLiteral("UserServer"), QStringLiteral("UserSetProperties")};
    WebAccountStandIn m_service;
    std::unique_ptr<TestServer> m_server;
    QHash<QString, QString> m_guids;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_UserPersonalsBackend::initTestCase()
{
    qRegisterMetaType<FileTransferResponse::FinishCode>();
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(m_service.start());
    m_server = std::make_unique<TestServer>(m_log.factory());
    QVERIFY(m_server->prepare());
    {
        AppServer::Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(db.isOpen());
        m_guids.insert(QStringLiteral("admin"), TestServer::adminGuid());
        const QHash<QString, QStringList> users{{"anna", {"login"}},
                                                {"gina", {"login"}},
                                                {"wendy", {"login", "write_user", "write_groups"}}};
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            m_guids.insert(it.key(), AccountUsers::createUser(&db, it.key(), Password, it.value()));
            QVERIFY(!guid(it.key()).isEmpty());
        }
        for (const QString& role : {QStringLiteral("Vertrieb"), QStringLiteral("Einkauf"), QStringLiteral("Lager")})
            QVERIFY(!AccountUsers::createGroup(&db, role, {}, {}).isEmpty());
    }
    QVERIFY(m_server->start());
    AppServer::Server* server = m_server->server();
    server->config()->m_accountId = AccountId;
    server->webSession()->accountName = m_service.accountName;
    server->webSession()->accountPassword = m_service.accountPass;
    server->webSession()->baseUrl = m_service.baseUrl();
    for (const QString& user : {QStringLiteral("admin"), QStringLiteral("wendy"), QStringLiteral("anna")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(*m_server, user, Password);
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions.emplace(user, std::move(desktop));
    }
}

void tst_UserPersonalsBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_server.reset();
}

QJsonObject tst_UserPersonalsBackend::stored(const QString& userGuid, const QStringList& properties)
{
    auto* users = session("admin").session.createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!users)
        return QJsonObject();
    QObject context;
    QJsonObject user;
    bool answered = false;
    connect(users, &AppServer::UserClient::sigGetUserProperties, &context, [&](const QJsonArray& objects) {
        user = objects.first().toObject();
        answered = true;
    });
    users->getUserProperties({userGuid}, properties);
    users->setDone();
    static_cast<void>(QTest::qWaitFor([&answered] { return answered; }, Wait));
    return user;
}

QByteArray tst_UserPersonalsBackend::downloaded(OrvoSession& session, const QString& fileGuid)
{
    FileTransferRequest download;
    if (!download.configureDownload(fileGuid))
        return QByteArray();
    FileTransferResponse* response = session.fileTransferManager()->queue(download);
    if (!response)
        return QByteArray();
    QByteArray bytes;
    bool ended = false;
    QObject context;
    connect(response, &FileTransferResponse::finished, &context, [&bytes, &ended, response] {
        bytes = response->data();
        ended = true;
    });
    static_cast<void>(QTest::qWaitFor([&ended] { return ended; }, Wait));
    return bytes;
}

bool tst_UserPersonalsBackend::loadInto(UserPersonalsBackend& editor, const QString& sessionUser,
                                        const QString& userGuid)
{
    editor.setSession(&session(sessionUser).session);
    return endOf(editor.load(userGuid)).success && editor.loadedGuid() == userGuid;
}

bool tst_UserPersonalsBackend::lastSetSentPassword(const QString& user) const
{
    const auto requests = m_log.requests(guid(user));
    return !requests.isEmpty()
        && requests.last().value("objects").toList().first().toMap().contains(QStringLiteral("password"));
}

bool tst_UserPersonalsBackend::logsIn(const QString& user, const QString& password) const
{
    DesktopSession fresh;
    fresh.useAccount(*m_server, user, password);
    return fresh.login();
}

void tst_UserPersonalsBackend::invitedUserWithPhotoAndRoles()
{
    DesktopSession& wendy = session(QStringLiteral("wendy"));
    QVERIFY(wendy.session.hasAccess(AccessRightsSemantics::WriteGroups));
    GroupListBackend roles;
    roles.setSession(&wendy.session);
    QSignalSpy rolesLoaded(&roles, &GroupListBackend::loaded);
    roles.load(QString(), {QStringLiteral("role")});
    QVERIFY(rolesLoaded.wait(Wait));

    // The invitation dialog: a fresh editor with only its session set.
    OpenUser invite;
    invite.setSession(&wendy.session);
    UserPersonalsBackend* lena = invite.personals();
    QVERIFY(invite.dirtyObject()->untouched());
    lena->setUsername(QStringLiteral("lena"));
    lena->setFirstname(QStringLiteral("Lena"));
    lena->setLastname(QStringLiteral("Licht"));
    lena->setEmail(QStringLiteral("lena@example.org"));
    lena->setInviteLanguage(QStringLiteral("de"));
    lena->setInviteMessage(QStringLiteral("Willkommen im Team"));
    QImage picture(1200, 600, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    lena->setPhotoImage(picture);
    QTRY_VERIFY_WITH_TIMEOUT(lena->hasPendingPhoto(), Wait);
    QVERIFY(lena->hasPhoto());
    QCOMPARE(lena->photo().sharedPtr()->size(), QSize(UserPersonalsBackend::PortraitSide, UserPersonalsBackend::PortraitSide));
    for (GroupObject* role : roles.groups()->items()) {
        if (role->name() != QLatin1String("Lager"))
            lena->roleGroups()->addFilterContextMemberToGroup(role->toJson());
    }
    QVERIFY(invite.dirtyObject()->dirty());

    QSignalSpy created(&invite, &OpenUser::created);
    QSignalSpy saved(&invite, &OpenUser::saved);
    const Ended save = endOf(invite.save(), 2 * Wait);
    QVERIFY2(save.success, qPrintable(save.error.toString()));
    QCOMPARE(created.count(), 1);
    QCOMPARE(saved.count(), 0);
    const QString lenaGuid = invite.userGuid();
    QVERIFY(!lenaGuid.isEmpty());
    QVERIFY(!invite.dirtyObject()->dirty());
    QVERIFY(!lena->hasPendingPhoto());

    const QJsonObject user = stored(lenaGuid, {"username", "firstname", "lastname", "email", "userAvatarPortraitGuid"});
    QCOMPARE(user.value("username").toString(), QStringLiteral("lena"));
    QCOMPARE(user.value("firstname").toString(), QStringLiteral("Lena"));
    QCOMPARE(user.value("lastname").toString(), QStringLiteral("Licht"));
    QCOMPARE(user.value("email").toString(), QStringLiteral("lena@example.org"));

    auto* groups = session("admin").session.createClient<AppServer::GroupClient>(OrvoSession::Main);
    QVERIFY(groups);
    // The module answers from its connection's thread: the answer is taken queued into this one.
    QObject context;
    QJsonArray lenasRoles;
    bool rolesAnswered = false;
    connect(groups, &AppServer::GroupClient::sigGroupsLoaded, &context, [&](const QJsonArray& loaded) {
        lenasRoles = loaded;
        rolesAnswered = true;
    });
    groups->loadGroups({AppServer::GroupServer::GroupSemantics::Role}, lenaGuid, QString());
    groups->setDone();
    QTRY_VERIFY_WITH_TIMEOUT(rolesAnswered, Wait);
    QCOMPARE(groupNames(lenasRoles), QStringList({"Einkauf", "Vertrieb"}));

    // The portrait the server derived from the uploaded photo.
    const QString portraitGuid = user.value("userAvatarPortraitGuid").toString();
    QVERIFY(!portraitGuid.isEmpty());
    const QByteArray bytes = downloaded(wendy.session, portraitGuid);
    const QImage portrait = QImage::fromData(bytes);
    QVERIFY(!portrait.isNull());
    QVERIFY(portrait.width() <= 800 && portrait.height() <= 800);
    QCOMPARE(portrait.pixelColor(portrait.width() / 2, portrait.height() / 2).red() > 150, true);
}

void tst_UserPersonalsBackend::otherAdministratorsChangeKeepsTypedValues()
{
    DesktopSession& admin = session(QStringLiteral("admin"));
    UserListBackend finder;
    finder.setSession(&admin.session);
    QSignalSpy listed(&finder, &UserListBackend::loaded);
    finder.setFilter(QStringLiteral("gina"));
    finder.loadUserList();
    QVERIFY(listed.wait(Wait));
    QCOMPARE(finder.model()->rowCount(), 1);

    OpenUsersBackend open;
    open.setSession(&admin.session);
    QSignalSpy opened(&open, &OpenUsersBackend::userOpened);
    open.openUser(guid("gina"));
    QVERIFY(opened.wait(Wait));
    OpenUser* gina = open.currentUser();
    QVERIFY(gina);
    gina->personals()->setFirstname(QStringLiteral("Getippt"));
    QVERIFY(gina->dirtyObject()->dirty());
    QTRY_COMPARE(open.modifiedUsersFilter()->rowCount(), 1);
    QVERIFY(serverCaughtUp(admin.session, Wait));

    UserPersonalsBackend wendysEditor;
    QVERIFY(loadInto(wendysEditor, QStringLiteral("wendy"), guid("gina")));
    wendysEditor.setLastname(QStringLiteral("Rauchfrei"));
    QVERIFY(endOf(wendysEditor.save()).success);

    QTRY_VERIFY_WITH_TIMEOUT(gina->dirtyObject()->otherModify()->active(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(finder.users()->item(0)->userLastname(), QStringLiteral("Rauchfrei"), Wait);
    QCOMPARE(gina->personals()->firstname(), QStringLiteral("Getippt"));
    QVERIFY(gina->dirtyObject()->dirty());

    // Refreshed, the editor shows the stored user and is clean.
    gina->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(gina->personals()->lastname(), QStringLiteral("Rauchfrei"), Wait);
    QTRY_VERIFY(!gina->busyObject()->isBusy());
    QCOMPARE(gina->personals()->firstname(), QString());
    QVERIFY(!gina->dirtyObject()->dirty());
}

void tst_UserPersonalsBackend::saveWithoutWriteUserStaysDirty()
{
    OpenUser editor;
    editor.setSession(&session(QStringLiteral("anna")).session);
    editor.load(guid("gina"));
    QTRY_COMPARE_WITH_TIMEOUT(editor.userGuid(), guid("gina"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy(), Wait);
    const int before = setRequests();
    editor.personals()->setLastname(QStringLiteral("Fremd"));
    QSignalSpy saved(&editor, &OpenUser::saved);
    QSignalSpy personalsSaved(editor.personals(), &UserPersonalsBackend::saved);

    const Ended save = endOf(editor.save());
    QVERIFY(save.finished);
    QVERIFY(!save.success);
    QCOMPARE(save.error.toInt(), int(AppServer::DispatchResult::AccessDenied));
    QCOMPARE(ResponseText::forCode(save.error.toInt()), QStringLiteral("Dafür fehlen dir die Rechte."));
    QCOMPARE(setRequests(), before + 1);
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(editor.personals()->lastname(), QStringLiteral("Fremd"));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(personalsSaved.count(), 0);
    QCOMPARE(stored(guid("gina"), {"lastname"}).value("lastname").toString(), QStringLiteral("Rauchfrei"));
}

void tst_UserPersonalsBackend::emptyInputStopsAtTheField()
{
    UserPersonalsBackend editor;
    QVERIFY(loadInto(editor, QStringLiteral("wendy"), guid("gina")));
    const int before = setRequests();
    // Archiving alone is a change the editor keeps until it is saved or discarded.
    editor.setArchived(true);
    QVERIFY(editor.dirtyObject()->dirty());
    editor.setUsername(QStringLiteral("  "));
    const Ended save = endOf(editor.save());
    QVERIFY(!save.success);
    QCOMPARE(save.error.toString(), QStringLiteral("Bitte einen Anmeldenamen eingeben."));
    QVERIFY(editor.dirtyObject()->dirty());

    const Ended reset = endOf(editor.resetPassword(QString()));
    QVERIFY(!reset.success);
    QCOMPARE(reset.error.toString(), QStringLiteral("Bitte ein neues Passwort eingeben."));
    QVERIFY(serverCaughtUp(session(QStringLiteral("wendy")).session, Wait));
    QCOMPARE(setRequests(), before);
    QCOMPARE(stored(guid("gina"), {"username"}).value("username").toString(), QStringLiteral("gina"));
}

void tst_UserPersonalsBackend::withoutConnectionEveryRequestEnds()
{
    DesktopSession offline;
    offline.useAccount(*m_server, QStringLiteral("gina"), Password);
    UserPersonalsBackend editor;
    editor.setSession(&offline.session);
    const Ended load = endOf(editor.load(guid("gina")));
    QVERIFY(load.finished);
    QVERIFY(!load.success);
    QCOMPARE(editor.loadedGuid(), guid("gina"));
    editor.setUsername(QStringLiteral("gina"));
    QVERIFY(editor.dirtyObject()->dirty());
    const QList<std::function<AsyncResult*()>> requests{
        [&editor] { return editor.save(); },
        [&editor] { return editor.resetPassword(QStringLiteral("x-1")); },
        [&editor] { return editor.changeEmail(QStringLiteral("gina@example.org")); },
    };
    for (int i = 0; i < requests.size(); ++i) {
        const Ended ended = endOf(requests.at(i)());
        QVERIFY2(ended.finished, qPrintable(QString::number(i)));
        QVERIFY(!ended.success);
        QCOMPARE(ended.error.toInt(), int(ResponseText::Timeout));
    }
    QVERIFY(editor.dirtyObject()->dirty());
}

void tst_UserPersonalsBackend::emailChangeWithMailedPin()
{
    const QString pin = QStringLiteral("4711");
    const QString pinHash = NativeUtils::instance()->makeDoublePassHash(pin);
    m_service.answers.insert(MailchangePath,
                             QJsonDocument(QJsonArray{QJsonObject{{"guid", bare(guid("gina"))}, {"pinHash", pinHash}}})
                                 .toJson());
    UserPersonalsBackend editor;
    QVERIFY(loadInto(editor, QStringLiteral("wendy"), guid("gina")));
    QVERIFY(serverCaughtUp(session(QStringLiteral("wendy")).session, Wait));
    const QString address = QStringLiteral("gina@neu.example");
    const Ended asked = endOf(editor.changeEmail(address));
    QVERIFY2(asked.success, qPrintable(asked.error.toString()));
    QCOMPARE(asked.json.toObject().value("pinHash").toString(), pinHash);
    QCOMPARE(editor.email(), QString());

    // What the page does with the typed PIN: a wrong one is refused there and nothing is sent.
    const int before = setRequests();
    QVERIFY(NativeUtils::instance()->makeDoublePassHash(QStringLiteral("1234")) != pinHash);
    QVERIFY(serverCaughtUp(session(QStringLiteral("wendy")).session, Wait));
    QCOMPARE(setRequests(), before);
    QCOMPARE(stored(guid("gina"), {"email"}).value("email").toString(), QString());

    // The right one: the address is written by the save.
    QCOMPARE(NativeUtils::instance()->makeDoublePassHash(pin), asked.json.toObject().value("pinHash").toString());
    editor.setEmail(address);
    QVERIFY(endOf(editor.save()).success);
    QCOMPARE(stored(guid("gina"), {"email"}).value("email").toString(), address);

    // The service sends no PIN: the request ends with its German text.
    m_service.answers.insert(MailchangePath, "[]");
    const Ended refused = endOf(editor.changeEmail(QStringLiteral("gina@anders.example")));
    QVERIFY(refused.finished);
    QVERIFY(!refused.success);
    QCOMPARE(refused.error.toString(), UserPersonalsBackend::pinNotSentText());
}

void tst_UserPersonalsBackend::failedPhotoUploadStaysPending()
{
    UserPersonalsBackend editor;
    QVERIFY(loadInto(editor, QStringLiteral("wendy"), guid("gina")));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    editor.setPhotoImage(picture);
    QTRY_VERIFY_WITH_TIMEOUT(editor.hasPendingPhoto(), Wait);
    QVERIFY(editor.dirtyObject()->dirty());

    m_server->filePool()->setMaxFileSize(10);
    QSignalSpy saved(&editor, &UserPersonalsBackend::saved);
    const Ended refused = endOf(editor.save(), 2 * Wait);
    m_server->filePool()->setMaxFileSize(-1);
    QVERIFY(refused.finished);
    QVERIFY(!refused.success);
    QCOMPARE(refused.error.toString(), QStringLiteral("Das Foto konnte nicht übertragen werden."));
    QVERIFY(editor.hasPendingPhoto());
    QVERIFY(editor.hasPhoto());
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(stored(guid("gina"), {"userAvatarFullGuid"}).value("userAvatarFullGuid").toString(), QString());

    QVERIFY(endOf(editor.save(), 2 * Wait).success);
    QVERIFY(!editor.hasPendingPhoto());
    QCOMPARE(saved.count(), 1);
    QVERIFY(!stored(guid("gina"), {"userAvatarFullGuid"}).value("userAvatarFullGuid").toString().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy() && editor.hasPhoto(), Wait);

    editor.resetRemotePhoto();
    QVERIFY(!editor.hasPhoto());
    QVERIFY(editor.dirtyObject()->dirty());
    QVERIFY(endOf(editor.save(), 2 * Wait).success);
    QCOMPARE(stored(guid("gina"), {"userAvatarFullGuid"}).value("userAvatarFullGuid").toString(), QString());

    // A picked file goes up as it is, also when the save is asked for while it is still read.
    const QString path = m_dir.filePath(QStringLiteral("gina.jpg"));
    QVERIFY(picture.save(path, "JPG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray own = file.readAll();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy(), Wait);
    editor.setPhoto(QUrl::fromLocalFile(path));
    QVERIFY(endOf(editor.save(), 2 * Wait).success);
    QVERIFY(!editor.hasPendingPhoto());
    const QString fullGuid = stored(guid("gina"), {"userAvatarFullGuid"}).value("userAvatarFullGuid").toString();
    QVERIFY(!fullGuid.isEmpty());
    QCOMPARE(downloaded(session(QStringLiteral("wendy")).session, fullGuid), own);

    // What is no picture is not taken.
    editor.setPhoto(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png"))));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy(), Wait);
    QVERIFY(!editor.hasPendingPhoto());
}

void tst_UserPersonalsBackend::saveAskedWhileBusyFollows()
{
    UserPersonalsBackend editor;
    editor.setSession(&session(QStringLiteral("wendy")).session);
    const int before = setRequests();
    Ending load(editor.load(guid("gina")));
    // Asked while the load runs: they wait for the loaded values instead of writing empty ones.
    editor.setUsername(QStringLiteral("vorher"));
    Ending first(editor.save());
    Ending second(editor.save());
    QVERIFY(load.wait().success);
    QVERIFY(first.wait().success);
    QVERIFY(second.wait().success);
    QCOMPARE(setRequests(), before + 2);
    QCOMPARE(m_log.requests(guid("wendy")).last().value("objects").toList().first().toMap().value("username").toString(),
             QStringLiteral("gina"));
}

void tst_UserPersonalsBackend::rightsOfTheImplicitGroup()
{
    UserPersonalsBackend editor;
    QVERIFY(loadInto(editor, QStringLiteral("wendy"), guid("gina")));
    QVERIFY(editor.hasAccess(AccessRightsSemantics::Login));
    QVERIFY(!editor.hasAccess(AccessRightsSemantics::WriteTask));
    QCOMPARE(editor.implicitGroups()->groups()->rowCount(), 1);
    editor.implicitGroups()->groups()->item(0)->setAccess(AccessRightsSemantics::WriteTask, true);
    QVERIFY(editor.dirtyObject()->dirty());
    QVERIFY(endOf(editor.save()).success);
    QVERIFY(!editor.dirtyObject()->dirty());

    UserPersonalsBackend reread;
    QVERIFY(loadInto(reread, QStringLiteral("admin"), guid("gina")));
    QVERIFY(reread.hasAccess(AccessRightsSemantics::WriteTask));
    QVERIFY(reread.hasAccess(AccessRightsSemantics::Login));
}

void tst_UserPersonalsBackend::resettingAnotherUsersPassword()
{
    DesktopSession& wendy = session(QStringLiteral("wendy"));
    const QString wendysHash = wendy.settings.passHash(wendy.settings.currentAccount());
    UserPersonalsBackend editor;
    QVERIFY(loadInto(editor, QStringLiteral("wendy"), guid("gina")));
    const QString reset = QStringLiteral("Gina-Neu-3");
    QVERIFY(endOf(editor.resetPassword(reset)).success);
    QCOMPARE(wendy.settings.passHash(wendy.settings.currentAccount()), wendysHash);
    QVERIFY(logsIn(QStringLiteral("gina"), reset));
}

void tst_UserPersonalsBackend::openEditorsKeepCurrentAndDirty()
{
    DesktopSession& admin = session(QStringLiteral("admin"));
    OpenUsersBackend open;
    open.setSession(&admin.session);
    QSignalSpy opened(&open, &OpenUsersBackend::userOpened);
    const auto openUser = [&](const QString& user) {
        const int before = opened.count();
        open.openUser(guid(user));
        return QTest::qWaitFor([&] { return opened.count() > before; }, Wait) && open.currentUser()
            && open.currentUser()->userGuid() == guid(user);
    };
    const auto rows = [&open] {
        QStringList guids;
        for (OpenUser* editor : open.editors()->items())
            guids << editor->userGuid();
        return guids;
    };

    QVERIFY(openUser("anna"));
    QVERIFY(openUser("gina"));
    QVERIFY(openUser("wendy"));
    QTRY_COMPARE(rows(), QStringList{guid("wendy")});

    open.currentUser()->personals()->setDescription(QStringLiteral("geändert"));
    QVERIFY(openUser("gina"));
    QTRY_COMPARE(rows(), QStringList({guid("wendy"), guid("gina")}));
    QCOMPARE(open.modifiedUsersFilter()->rowCount(), 1);

    // Back to the changed editor, typed text and all; the clean one closes.
    QVERIFY(openUser("wendy"));
    QTRY_COMPARE(rows(), QStringList{guid("wendy")});
    QCOMPARE(open.currentUser()->personals()->description(), QStringLiteral("geändert"));

    // A save the server confirms cleans the editor and says so.
    QSignalSpy saved(open.currentUser(), &OpenUser::saved);
    QVERIFY(endOf(open.currentUser()->save()).success);
    QCOMPARE(saved.count(), 1);
    QTRY_COMPARE(open.modifiedUsersFilter()->rowCount(), 0);

    // Closing: the current editor hands over to its next row, else to the previous one.
    open.currentUser()->personals()->setDescription(QStringLiteral("wieder"));
    QVERIFY(openUser("gina"));
    open.currentUser()->personals()->setDescription(QStringLiteral("auch"));
    QVERIFY(openUser("anna"));
    open.currentUser()->personals()->setDescription(QStringLiteral("ebenso"));
    QVERIFY(openUser("gina"));
    QTRY_COMPARE(rows(), QStringList({guid("wendy"), guid("gina"), guid("anna")}));
    QSignalSpy closed(&open, &OpenUsersBackend::userClosed);
    open.closeUser(guid("gina"));
    QCOMPARE(open.currentUser()->userGuid(), guid("anna"));
    QTRY_COMPARE(rows(), QStringList({guid("wendy"), guid("anna")}));
    open.closeUser(guid("anna"));
    QCOMPARE(open.currentUser()->userGuid(), guid("wendy"));
    open.closeUser(QStringLiteral("{00000000-0000-4000-8000-00000000beef}"));
    QCOMPARE(closed.count(), 2);
    open.closeUser(guid("wendy"));
    QVERIFY(!open.currentUser());
    QTRY_COMPARE(rows(), QStringList());

    // A new login closes every editor, dirty ones too.
    QVERIFY(openUser("gina"));
    open.currentUser()->personals()->setDescription(QStringLiteral("ungespeichert"));
    QVERIFY(admin.logout());
    QVERIFY(admin.login());
    QTRY_COMPARE(rows(), QStringList());
    QVERIFY(!open.currentUser());
}

void tst_UserPersonalsBackend::ownPasswordReset()
{
    MessageCapture capture;
    DesktopSession& anna = session(QStringLiteral("anna"));
    UserPersonalsBackend editor;
    QVERIFY(loadInto(editor, QStringLiteral("anna"), guid("anna")));
    const QString reset = QStringLiteral("Neu-Geheim-7");
    const Ended ended = endOf(editor.resetPassword(reset));
    QVERIFY2(ended.success, qPrintable(ended.error.toString()));
    // The stored account keeps the new credential only as its hash, apart from the settings.
    QCOMPARE(anna.settings.passHash(anna.settings.currentAccount()), CryptoUtil::makePassHash(reset));
    QVERIFY(!anna.settings.currentAccount().contains(QStringLiteral("pass")));

    QVERIFY(logsIn(QStringLiteral("anna"), reset));

    // A later save of the same editor sends no password.
    editor.setDescription(QStringLiteral("nach dem Zurücksetzen"));
    QVERIFY(endOf(editor.save()).success);
    QVERIFY(!lastSetSentPassword(QStringLiteral("anna")));

    // A password typed into the profile goes with one save only.
    const QString typed = QStringLiteral("Zweites-Geheim-9");
    editor.setNewPassword(typed);
    QVERIFY(endOf(editor.save()).success);
    QVERIFY(lastSetSentPassword(QStringLiteral("anna")));
    QCOMPARE(editor.newPassword(), QString());
    QCOMPARE(anna.settings.passHash(anna.settings.currentAccount()), CryptoUtil::makePassHash(typed));
    QVERIFY(logsIn(QStringLiteral("anna"), typed));
    editor.setDescription(QStringLiteral("danach"));
    QVERIFY(endOf(editor.save()).success);
    QVERIFY(!lastSetSentPassword(QStringLiteral("anna")));

    const QString log = capture.text();
    for (const QString& secret : {reset, typed, CryptoUtil::makePassHash(reset), CryptoUtil::makePassHash(typed)})
        QVERIFY2(!log.contains(secret), "a password reached the log");
}

void tst_UserPersonalsBackend::reconnectKeepsOpenEditors()
{
    DesktopSession& admin = session(QStringLiteral("admin"));
    OpenUsersBackend open;
    open.setSession(&admin.session);
    QSignalSpy opened(&open, &OpenUsersBackend::userOpened);
    open.openUser(guid("anna"));
    QVERIFY(opened.wait(Wait));
    OpenUser* anna = open.currentUser();
    QVERIFY(anna);
    QTRY_VERIFY_WITH_TIMEOUT(!anna->busyObject()->isBusy(), Wait);
    anna->personals()->setFirstname(QStringLiteral("Offline getippt"));

    QSignalSpy reconnected(&admin.session, &OrvoSession::sigReconnected);
    m_server->server()->config()->m_port = m_server->port();
    QVERIFY(m_server->stop());
    QTRY_VERIFY_WITH_TIMEOUT(admin.session.reconnecting(), Wait);
    // A server of an account starts on its local socket; it is bound to the account once it
    // listens on TCP again, as at the start.
    m_server->server()->config()->m_accountId.clear();
    QVERIFY(m_server->start());
    m_server->server()->config()->m_accountId = AccountId;
    QVERIFY(reconnected.wait(Wait));
    QCOMPARE(open.currentUser(), anna);
    QCOMPARE(open.editors()->rowCount(), 1);
    QCOMPARE(anna->personals()->firstname(), QStringLiteral("Offline getippt"));
    QVERIFY(anna->dirtyObject()->dirty());

    // Subscribed again: Wendy's change shows as the notice.
    QVERIFY(serverCaughtUp(admin.session, Wait));
    DesktopSession& wendy = session(QStringLiteral("wendy"));
    QTRY_VERIFY_WITH_TIMEOUT(wendy.session.isLoggedIn() && !wendy.session.reconnecting(), Wait);
    UserPersonalsBackend wendysEditor;
    QVERIFY(loadInto(wendysEditor, QStringLiteral("wendy"), guid("anna")));
    wendysEditor.setLastname(QStringLiteral("Berg"));
    QVERIFY(endOf(wendysEditor.save()).success);
    QTRY_VERIFY_WITH_TIMEOUT(anna->dirtyObject()->otherModify()->active(), Wait);
    QCOMPARE(anna->personals()->firstname(), QStringLiteral("Offline getippt"));
}

QTEST_MAIN(tst_UserPersonalsBackend)
#include "tst_userpersonalsbackend.moc"
