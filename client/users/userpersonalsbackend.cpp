/*
 * Loads, edits and saves one user's profile with its photo, rights and three group lists. Nearly
 * all work runs through the busy object: requests, image records and group lists keep it busy, and
 * a load or save reports its end when it turns idle. Field changes mark the editor dirty only
 * while it is idle, which separates typed values from those the server sent. An empty guid makes
 * the save create the user first and then write the profile to it. Pushes and credential changes
 * of the session can start a reload.
 */
#include "userpersonalsbackend.h"

#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "foundation/imagetransformer.h"
#include "session/dirtyobject.h"
#include "framework/groupsemantics.h"
#include "session/imagecache.h"
#include "framework/modulefailurerelay.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "session/sharedimagedata.h"
#include "protocol/eventdata.h"
#include "users/accessrightsclient.h"
#include "users/grouplistbackend.h"
#include "users/userclient.h"
#include "users/userfilecontexts.h"
#include "users/userpushids.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

namespace {

// The properties a load asks for. onGetUserProperties() reads them by these names, and a name
// missing here would reach its field as an empty value.
const QStringList LoadedProperties{"username",  "firstname", "lastname",  "email",    "annotation", "isAdmin",
                                   "userAvatarPortraitGuid", "userAvatarFullGuid", "archived", "lastLogin",
                                   "lastLogout"};

// Writes bytes into a new temporary file that belongs to the GUI thread; null when it cannot.
// Runs off the GUI thread.
QTemporaryFile* temporaryFileOf(const QByteArray& bytes, QThread* owner)
{
    auto* file = new QTemporaryFile;
    // A short write counts as a failure, so a truncated picture is never uploaded.
    if (!file->open() || file->write(bytes) != bytes.size()) {
        delete file;
        return nullptr;
    }
    // Closing writes out buffered bytes and keeps the file on disk; it is removed when the object
    // is destroyed.
    file->close();
    // Qt lets an object be moved only from the thread it lives in, so this must happen here in the
    // worker, and the file must have no parent.
    file->moveToThread(owner);
    return file;
}

// A request that cannot go on ends with its reason; the caller hands the result on.
AsyncResult* endedWithError(AsyncResult* result, const QVariant& error)
{
    // The error is set before the end is reported, because listeners read it as soon as the result
    // finishes.
    result->setError(error);
    result->setFinished();
    return result;
}

// Makes both spellings of a guid comparable: "{ab-1}" and "ab-1" both give "ab-1". The argument is
// a copy, so the caller's guid keeps its braces.
QString withoutBraces(QString guid)
{
    return guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

} // namespace

// What one save collects before it can tell its outcome.
struct UserPersonalsBackend::SaveState
{
    // Guarded, because the result may be destroyed while the save is still running; finishSave()
    // then completes the save without reporting it.
    QPointer<AsyncResult> result;
    // The first refusal: a response code or a German text.
    QVariant error;
    // Stays false when no confirmation arrives, which finishSave() turns into a timeout error.
    bool propertiesConfirmed = false;
    bool passwordSent = false;
    // The hash of a password sent for the logged-in user: the session continues with it.
    QString ownPassHash;
    // The photo file uploaded (or the stored photo deleted) by this save, once confirmed.
    bool photoSent = false;
    // Only read when photoSent is set; a save without a photo change needs no confirmation.
    bool photoConfirmed = false;
    // Not owned, and only compared with m_photoFile to see whether that file is still the chosen
    // one.
    QTemporaryFile* uploadedFile = nullptr;

    void fail(const QVariant& code)
    {
        // Later calls do not replace the first error. A refusal code recorded during the save
        // therefore survives the general timeout that finishSave() adds for the missing
        // confirmation.
        if (!error.isValid())
            error = code;
    }
};

UserPersonalsBackend::UserPersonalsBackend(QObject* parent)
    : SessionObject(parent)
    , m_titlesModel(new GenericModel<LabeledValue>(this))
    , m_prefixesModel(new GenericModel<LabeledValue>(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_implicitGroups(new GroupListBackend(this))
    , m_roleGroups(new GroupListBackend(this))
    , m_chatGroups(new GroupListBackend(this))
{
    // These changes reach modified(). photoChanged is also emitted when a load brings in another
    // portrait, so the busy test there is needed to keep a load from making the editor dirty. The
    // admin flag is left out; saveProfile() does not send it either.
    for (auto signal : {&UserPersonalsBackend::usernameChanged, &UserPersonalsBackend::firstnameChanged,
                        &UserPersonalsBackend::lastnameChanged, &UserPersonalsBackend::emailChanged,
                        &UserPersonalsBackend::photoChanged, &UserPersonalsBackend::descriptionChanged,
                        &UserPersonalsBackend::archivedChanged})
        connect(this, signal, this, &UserPersonalsBackend::modified);
    // With the lists chained, idle means that their loads and saves have ended too, and an edit in
    // one of them makes the whole profile dirty.
    busyObject()->connectBusyObjects(
        {m_implicitGroups->busyObject(), m_roleGroups->busyObject(), m_chatGroups->busyObject()});
    m_dirtyObject->connectDirtyObjects(
        {m_implicitGroups->dirtyObject(), m_roleGroups->dirtyObject(), m_chatGroups->dirtyObject()});
}

UserPersonalsBackend::~UserPersonalsBackend()
{
    releasePushClient();
}

QString UserPersonalsBackend::emptyUsernameText()
{
    // Translated at each call, so the text follows the translator installed at that moment; a
    // static constant could be built before any translator exists.
    return QCoreApplication::translate("UserPersonalsBackend", "Bitte einen Anmeldenamen eingeben.");
}

QString UserPersonalsBackend::emptyPasswordText()
{
    return QCoreApplication::translate("UserPersonalsBackend", "Bitte ein neues Passwort eingeben.");
}

QString UserPersonalsBackend::emptyEmailText()
{
    return QCoreApplication::translate("UserPersonalsBackend", "Bitte eine E-Mail-Adresse eingeben.");
}

QString UserPersonalsBackend::photoNotTransferredText()
{
    return QCoreApplication::translate("UserPersonalsBackend", "Das Foto konnte nicht übertragen werden.");
}

QString UserPersonalsBackend::pinNotSentText()
{
    return QCoreApplication::translate("UserPersonalsBackend",
                                       "Der Kontodienst konnte keine PIN an diese Adresse senden.");
}

// --- fields ------------------------------------------------------------------------------------

namespace {

// Shared body of the field setters. Equal values emit nothing, which keeps two-way bindings from
// looping and the editor from turning dirty without a change. The field is written before the
// signal, so handlers read the new value. For strings, null and empty compare equal.
template<class T, class Signal>
void assign(UserPersonalsBackend* backend, T& field, const T& value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(backend->*changed)();
}

} // namespace

void UserPersonalsBackend::setUsername(const QString& username)
{
    assign(this, m_username, username, &UserPersonalsBackend::usernameChanged);
}

void UserPersonalsBackend::setFirstname(const QString& firstname)
{
    assign(this, m_firstname, firstname, &UserPersonalsBackend::firstnameChanged);
}

void UserPersonalsBackend::setLastname(const QString& lastname)
{
    assign(this, m_lastname, lastname, &UserPersonalsBackend::lastnameChanged);
}

void UserPersonalsBackend::setEmail(const QString& email)
{
    assign(this, m_email, email, &UserPersonalsBackend::emailChanged);
}

void UserPersonalsBackend::setNewPassword(const QString& password)
{
    assign(this, m_newPassword, password, &UserPersonalsBackend::newPasswordChanged);
}

void UserPersonalsBackend::setDescription(const QString& description)
{
    assign(this, m_description, description, &UserPersonalsBackend::descriptionChanged);
}

void UserPersonalsBackend::setIsAdmin(bool isAdmin)
{
    assign(this, m_isAdmin, isAdmin, &UserPersonalsBackend::isAdminChanged);
}

void UserPersonalsBackend::setArchived(bool archived)
{
    assign(this, m_archived, archived, &UserPersonalsBackend::archivedChanged);
}

void UserPersonalsBackend::setInviteLanguage(const QString& language)
{
    assign(this, m_inviteLanguage, language, &UserPersonalsBackend::inviteLanguageChanged);
}

void UserPersonalsBackend::setInviteMessage(const QString& message)
{
    assign(this, m_inviteMessage, message, &UserPersonalsBackend::inviteMessageChanged);
}

void UserPersonalsBackend::setLastLogin(const QDateTime& time)
{
    assign(this, m_lastLogin, time, &UserPersonalsBackend::lastLoginChanged);
}

void UserPersonalsBackend::setLastLogout(const QDateTime& time)
{
    assign(this, m_lastLogout, time, &UserPersonalsBackend::lastLogoutChanged);
}

ImagePtr UserPersonalsBackend::photo() const
{
    // Shows the small portrait, not the full picture; a null pointer means no record is held yet.
    return m_portrait ? ImagePtr(m_portrait->image()) : ImagePtr();
}

bool UserPersonalsBackend::hasPhoto() const
{
    // A held record can be blank, as after resetRemotePhoto(), so holding one is not enough.
    return m_portrait && !m_portrait->isNull();
}

void UserPersonalsBackend::modified()
{
    // Values a load or save writes are the server's, not the user's.
    if (!busyObject()->isBusy())
        m_dirtyObject->setDirty(true);
}

void UserPersonalsBackend::setLoadedGuid(const QString& guid)
{
    // QString treats null and empty as equal, but here they differ: null means nothing was loaded,
    // empty means a new user. Going from null to "" therefore passes this test and ends the
    // untouched state, while null to null, or the same guid again, returns.
    if (guid == m_loadedGuid && !(m_loadedGuid.isNull() && !guid.isNull()))
        return;
    m_loadedGuid = guid;
    m_dirtyObject->setUntouched(m_loadedGuid.isNull());
    Q_EMIT loadedGuidChanged();
}

// --- loading -----------------------------------------------------------------------------------

AsyncResult* UserPersonalsBackend::load(const QString& guid)
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        // Without a session the result ends with neither success nor an error set.
        result->setFinished();
        return result;
    }
    // Right after a save or load under way, without an idle moment in which another save starts.
    const QPointer<UserPersonalsBackend> self(this);
    busyObject()->runBeforeIdle([self, result, guid] {
        if (self)
            self->startLoad(result, guid);
    });
    return result;
}

void UserPersonalsBackend::refresh()
{
    load(m_loadedGuid);
}

void UserPersonalsBackend::startLoad(AsyncResult* result, const QString& guid)
{
    // Set first, because the requests below name the user through m_loadedGuid.
    setLoadedGuid(guid);
    m_dirtyObject->clear();
    auto* users = session()->createClient<AppServer::UserClient>(OrvoSession::Main);
    auto* rights = session()->createClient<AppServer::AccessRightsClient>(OrvoSession::Main);
    if (!users || !rights) {
        // Not connected: the load ends now, with the fields as they were.
        for (AppServer::ClientModule* module : {static_cast<AppServer::ClientModule*>(users),
                                                static_cast<AppServer::ClientModule*>(rights)}) {
            // One of the two clients may have been created although the other was not; it is ended
            // here as no request will use it.
            if (module)
                module->setDone();
        }
        endedWithError(result, ResponseText::Timeout);
        return;
    }
    // Each request keeps the editor busy until its client is destroyed, whether or not an answer
    // came.
    busyObject()->busyDuringObjectLifetime(users);
    busyObject()->busyDuringObjectLifetime(rights);
    // Shared between the answer handler and the idle handler, both of which run after this
    // function has returned.
    auto arrived = QSharedPointer<bool>::create(false);
    connect(users, &AppServer::UserClient::sigGetUserProperties, this, [this, arrived](const QJsonArray& objects) {
        *arrived = true;
        onGetUserProperties(objects);
    });
    connect(ModuleFailureRelay::attach(users), &ModuleFailureRelay::failed, result,
            [result](int code) { result->setError(code); });
    connect(rights, &AppServer::AccessRightsClient::sigListAccessRights, this, &UserPersonalsBackend::onAccessRights);
    users->getUserProperties({m_loadedGuid}, LoadedProperties);
    users->setDone();
    rights->listAccessRights({m_loadedGuid});
    rights->setDone();

    // The three lists split the user's groups by kind. Their busy objects are chained to this one,
    // so the load also waits for them.
    m_implicitGroups->load(guid, {GroupSemantics::stringFromType(GroupSemantics::Implicit)});
    m_roleGroups->load(guid, {GroupSemantics::stringFromType(GroupSemantics::Role)});
    m_chatGroups->load(guid, {GroupSemantics::stringFromType(GroupSemantics::Chat)});

    const QPointer<UserPersonalsBackend> self(this);
    // Registered after all the work above has begun, so it runs when properties, rights, groups
    // and photos have ended.
    busyObject()->runWhenIdle([self, result, arrived] {
        if (!self)
            return;
        // Whatever became dirty while the server's values were filled in is reset before loaded()
        // tells listeners to look.
        self->m_dirtyObject->setDirty(false);
        Q_EMIT self->loaded();
        if (*arrived)
            result->setSuccess();
        else
            result->setError(ResponseText::Timeout);
        result->setFinished();
    });
}

void UserPersonalsBackend::onGetUserProperties(const QJsonArray& objects)
{
    // An empty answer leaves the fields as they were. The load still counts as answered, since the
    // flag is set before this call.
    if (objects.isEmpty())
        return;
    const QJsonObject user = objects.first().toObject();
    setUsername(user.value(QStringLiteral("username")).toString());
    setFirstname(user.value(QStringLiteral("firstname")).toString());
    setLastname(user.value(QStringLiteral("lastname")).toString());
    setEmail(user.value(QStringLiteral("email")).toString());
    setDescription(user.value(QStringLiteral("annotation")).toString());
    setIsAdmin(user.value(QStringLiteral("isAdmin")).toBool());
    setArchived(user.value(QStringLiteral("archived")).toBool());
    setLastLogin(utcDateTimeFromString(user.value(QStringLiteral("lastLogin")).toString()));
    setLastLogout(utcDateTimeFromString(user.value(QStringLiteral("lastLogout")).toString()));
    // A picture chosen earlier but never uploaded must not go out with the next save, now that the
    // stored photo is shown again.
    discardPhotoFile();
    // The guids are kept beyond the load: queuePhotoTransfer() needs the full picture's guid to
    // replace or delete it.
    m_remotePortraitGuid = user.value(QStringLiteral("userAvatarPortraitGuid")).toString();
    m_remoteFullAvatarGuid = user.value(QStringLiteral("userAvatarFullGuid")).toString();
    aquirePhotos(m_remotePortraitGuid, m_remoteFullAvatarGuid);
}

void UserPersonalsBackend::onAccessRights(const QJsonArray& access)
{
    m_accessRights.clear();
    // An administrator gets the whole table whatever the answer lists. m_isAdmin comes from
    // onGetUserProperties(), so the properties have to be applied first; startLoad() sends that
    // request before this one.
    if (m_isAdmin) {
        for (const QVariant& right : AccessRightsSemantics::instance()->allAccess())
            m_accessRights.insert(static_cast<AccessRightsSemantics::Access>(right.toInt()));
    } else if (!access.isEmpty()) {
        // One user was asked for, so only the first entry counts. An empty answer leaves the set
        // cleared.
        const QJsonArray ids = access.first().toObject().value(QStringLiteral("accessRights")).toArray();
        for (const QJsonValue& id : ids)
            m_accessRights.insert(AccessRightsSemantics::instance()->enumFromId(id.toString()));
    }
    Q_EMIT accessRightsChanged();
}

// --- saving ------------------------------------------------------------------------------------

AsyncResult* UserPersonalsBackend::save()
{
    auto* result = new AsyncResult(this);
    // A name of blanks only is refused like an empty one. The trimming affects just this test; the
    // name is sent as typed. Refusals here return a result that has already finished, so callers
    // must check for that before they connect.
    if (m_username.trimmed().isEmpty())
        return endedWithError(result, emptyUsernameText());
    if (!session())
        return endedWithError(result, ResponseText::Timeout);
    // A save asked for during a load or another save follows it.
    const QPointer<UserPersonalsBackend> self(this);
    busyObject()->runWhenIdle([self, result] {
        if (self)
            self->startSave(result);
    });
    return result;
}

AppServer::UserClient* UserPersonalsBackend::busyUserClient(AsyncResult* result)
{
    auto* client = session()->createClient<AppServer::UserClient>(OrvoSession::Main);
    // On null the result has already been ended with an error, so callers simply return and must
    // not end it again.
    if (!client) {
        endedWithError(result, ResponseText::Timeout);
        return nullptr;
    }
    busyObject()->busyDuringObjectLifetime(client);
    return client;
}

void UserPersonalsBackend::startSave(AsyncResult* result)
{
    // The guid decides at the start of the save, not when it was asked for: a load or an earlier
    // save may have set it meanwhile.
    if (m_loadedGuid.isEmpty())
        createAndSave(result);
    else
        saveProfile(result);
}

void UserPersonalsBackend::createAndSave(AsyncResult* result)
{
    auto* client = busyUserClient(result);
    if (!client)
        return;
    // Tells the handler for the client's end that the profile save now owns the result. Without
    // it, the creating client could go while the profile is still being written and end the result
    // with a timeout.
    auto handedOn = QSharedPointer<bool>::create(false);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, result, [result](int code) {
        if (!result->isFinished())
            endedWithError(result, code);
    });
    connect(client, &AppServer::UserClient::sigCreateUser, this,
            [this, result, handedOn](bool created, const QString& guid) {
                // Nothing is ended here; the refusal handler or the client's destruction does
                // that.
                if (!created || guid.isEmpty())
                    return;
                // The profile is written to the new user right away; that save finishes the result.
                *handedOn = true;
                // Stored before the profile is written, since saveProfile() addresses the user by
                // it. If that write then fails, the next save updates this user instead of
                // creating a second one.
                setLoadedGuid(guid);
                saveProfile(result);
            });
    // Covers a client that goes without any answer. The result is the context object, so the
    // handler vanishes with it.
    connect(client, &QObject::destroyed, result, [result, handedOn] {
        if (!*handedOn && !result->isFinished())
            endedWithError(result, ResponseText::Timeout);
    });
    client->createUser();
    client->setDone();
}

void UserPersonalsBackend::saveProfile(AsyncResult* result)
{
    auto* client = busyUserClient(result);
    if (!client)
        return;
    // Held by the handlers below together, and freed when the last of them is gone.
    auto state = QSharedPointer<SaveState>::create();
    state->result = result;
    // A refusal is only recorded. The result must not end yet, because photo and groups may still
    // be on their way.
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [state](int code) { state->fail(code); });
    connect(client, &AppServer::UserClient::sigSetUserProperties, this,
            [state] { state->propertiesConfirmed = true; });
    const QPointer<UserPersonalsBackend> self(this);
    // The client created above already keeps the editor busy, so this cannot run early. Photo and
    // group saves started below extend the same busy period.
    busyObject()->runWhenIdle([self, state] {
        if (self)
            self->finishSave(state);
    });

    QList<AppServer::EventData> values{
        {QStringLiteral("username"), m_username},   {QStringLiteral("firstname"), m_firstname},
        {QStringLiteral("lastname"), m_lastname},   {QStringLiteral("email"), m_email},
        {QStringLiteral("annotation"), m_description}, {QStringLiteral("archived"), m_archived},
    };
    // An empty field means the password is not to change, so it is not sent at all.
    if (!m_newPassword.isEmpty()) {
        values.append({QStringLiteral("password"), m_newPassword});
        state->passwordSent = true;
        // Changing one's own password makes the session's stored credential stale; the hash is
        // taken now because finishSave() clears the typed password.
        if (m_loadedGuid == session()->loggedInUserGuid())
            state->ownPassHash = CryptoUtil::makePassHash(m_newPassword);
    }
    if (!m_inviteLanguage.isEmpty())
        values.append({QStringLiteral("inviteLanguage"), m_inviteLanguage});
    if (!m_inviteMessage.isEmpty())
        values.append({QStringLiteral("inviteMessage"), m_inviteMessage});
    client->setUserProperties(m_loadedGuid, values);

    queuePhotoTransfer(state);
    // Without the right to write groups the lists are not saved, and their changes do not make the
    // profile save fail.
    if (session()->hasAccess(AccessRightsSemantics::WriteGroups))
        saveGroups(state);
    client->setDone();
}

void UserPersonalsBackend::queuePhotoTransfer(const QSharedPointer<SaveState>& state)
{
    FileTransferRequest request;
    // A newly chosen picture takes precedence. It must be tested before the deletion below,
    // because choosing one also leaves the full picture blank.
    if (m_photoFile) {
        request.configureUpload(m_remoteFullAvatarGuid, m_loadedGuid,
                                AppServer::UserFileContexts::instance()->text(AppServer::UserFileContexts::AvatarFull),
                                QUrl::fromLocalFile(m_photoFile->fileName()), QString());
        state->uploadedFile = m_photoFile.get();
    } else if (!m_remoteFullAvatarGuid.isEmpty() && m_fullAvatar && m_fullAvatar->isNull()) {
        // The guid of a stored picture together with a blank held one is the state
        // resetRemotePhoto() leaves: the user removed the photo.
        request.configureDelete(m_remoteFullAvatarGuid);
    } else {
        return;
    }
    FileTransferManager* transfers = session()->fileTransferManager();
    FileTransferResponse* response = transfers ? transfers->queue(request) : nullptr;
    // Set even if nothing could be queued. When neither case above applies it stays false, and the
    // save ends without reloading for new photo guids.
    state->photoSent = true;
    if (!response) {
        state->fail(photoNotTransferredText());
        return;
    }
    // A transfer that has already ended will not emit finished() again, so its code is read
    // directly. Otherwise its busy object delays finishSave() until the code is known.
    if (response->isFinished()) {
        state->photoConfirmed = response->finishCode() == FileTransferResponse::Ok;
    } else {
        busyObject()->connectBusyObject(response->busyObject());
        connect(response, &FileTransferResponse::finished, this, [state](FileTransferResponse::FinishCode code) {
            state->photoConfirmed = code == FileTransferResponse::Ok;
        });
    }
}

void UserPersonalsBackend::saveGroups(const QSharedPointer<SaveState>& state)
{
    for (GroupListBackend* groups : {m_implicitGroups, m_roleGroups, m_chatGroups}) {
        AsyncResult* saved = groups->save(m_loadedGuid);
        // A list that returns no result is skipped and cannot fail the save.
        if (!saved)
            continue;
        // The list's result finishes before the list is idle again, so this editor waits for it.
        busyObject()->busyDuringObjectLifetime(saved);
        connect(saved, &AsyncResult::finishedChanged, this, [state, saved] {
            if (!saved->isSuccess())
                state->fail(saved->error().isValid() ? saved->error() : QVariant(ResponseText::Timeout));
        });
    }
}

void UserPersonalsBackend::finishSave(const QSharedPointer<SaveState>& state)
{
    // These general errors come after any recorded refusal, so they count only if nothing more
    // exact is known. For example, a refused property write also lacks its confirmation, yet the
    // refusal's code is reported.
    if (!state->propertiesConfirmed)
        state->fail(ResponseText::Timeout);
    if (state->photoSent && !state->photoConfirmed)
        state->fail(photoNotTransferredText());
    AsyncResult* result = state->result;
    if (state->error.isValid()) {
        // The typed values stay, and so does a photo not uploaded: the user may save again.
        if (result) {
            result->setError(state->error);
            result->setFinished();
        }
        return;
    }
    // Cleared once confirmed, or every later save would send the same password again.
    if (state->passwordSent)
        setNewPassword(QString());
    // If another picture was chosen while this one was uploading, m_photoFile is a different file
    // and stays for the next save.
    if (state->uploadedFile && state->uploadedFile == m_photoFile.get())
        discardPhotoFile();
    // Clean before saved() is emitted, so that its listeners already see the final state.
    m_dirtyObject->clear();
    Q_EMIT saved();
    if (result)
        result->setSuccess();
    // Success is set above, but the result finishes only after the session has dealt with its
    // credentials; listeners waiting for the end can then rely on the session having tried the new
    // password.
    if (!state->ownPassHash.isEmpty() && session()) {
        // Requests of the session would still carry the old password; the session takes the new
        // one (its hash, kept as stored accounts keep theirs) before the save reports its end.
        AsyncResult* credentials = session()->updateCredentials(m_username, state->ownPassHash);
        if (result)
            connect(credentials, &AsyncResult::finishedChanged, result, &AsyncResult::setFinished);
    } else if (result) {
        result->setFinished();
    }
    // The server derives the stored portrait; its guids come with the user's properties.
    if (state->photoSent)
        refresh();
}

// --- password and e-mail -----------------------------------------------------------------------

AsyncResult* UserPersonalsBackend::resetPassword(const QString& newPassword)
{
    auto* result = new AsyncResult(this);
    if (newPassword.isEmpty()) {
        // The server takes an empty password for local logins: the account would stand open.
        return endedWithError(result, emptyPasswordText());
    }
    if (!session())
        return endedWithError(result, ResponseText::Timeout);
    const QPointer<UserPersonalsBackend> self(this);
    // Remembered now: the editor may show another user by the time the session is idle, and the
    // password must go to the user it was entered for.
    const QString guid = m_loadedGuid;
    session()->busyObject()->runWhenIdle([self, result, guid, newPassword] {
        if (!self || !self->session())
            return;
        auto* client = self->busyUserClient(result);
        if (!client)
            return;
        RequestOutcome::failOnRefusal(client, result, false);
        const QString passHash = CryptoUtil::makePassHash(newPassword);
        connect(client, &AppServer::UserClient::sigSetUserProperties, self.data(),
                [self, result, guid, passHash] { self->confirmPassword(result, guid, passHash); });
        // Three states must be left alone: finished, refused, and successful but not finished. The
        // last occurs when one's own password was confirmed and the session is still updating its
        // credentials.
        connect(client, &QObject::destroyed, result, [result] {
            // No answer at all (the connection went); a confirmation finishes on its own.
            if (!result->isFinished() && !result->isSuccess() && !result->error().isValid())
                endedWithError(result, ResponseText::Timeout);
        });
        client->setUserProperties(guid, {AppServer::EventData(QStringLiteral("password"), newPassword)});
        client->setDone();
        Q_EMIT self->resettingPassword();
    });
    return result;
}

void UserPersonalsBackend::confirmPassword(AsyncResult* result, const QString& guid, const QString& passHash)
{
    // Another user's password does not concern this session, so the confirmation ends the request.
    if (!session() || guid != session()->loggedInUserGuid()) {
        result->setSuccess();
        result->setFinished();
        return;
    }
    // The session tries the new credential and keeps it as stored accounts keep theirs: the hash,
    // in the secret store, never in the settings file.
    result->setSuccess();
    AsyncResult* credentials = session()->updateCredentials(session()->loggedInUserName(), passHash);
    // The server already has the new password at this point. If the session cannot continue with
    // it, the earlier success is replaced by an error before the result ends.
    connect(credentials, &AsyncResult::finishedChanged, result, [result, credentials] {
        if (!credentials->isSuccess())
            result->setError(ResponseText::Timeout);
        result->setFinished();
    });
}

AsyncResult* UserPersonalsBackend::changeEmail(const QString& email)
{
    auto* result = new AsyncResult(this);
    if (email.trimmed().isEmpty())
        return endedWithError(result, emptyEmailText());
    // Only a user who exists on the server can change the address, so an empty guid ends here like
    // a missing connection.
    auto* client = session() && !m_loadedGuid.isEmpty()
        ? session()->createClient<AppServer::UserClient>(OrvoSession::Main)
        : nullptr;
    if (!client)
        return endedWithError(result, ResponseText::Timeout);
    // Tied to the result rather than the client, because the request is not over when the server
    // accepts it: the PIN arrives later as a push.
    busyObject()->busyDuringObjectLifetime(result);
    // A child of the result, so it cannot fire after the result is gone.
    auto* timer = new QTimer(result);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, result, [result] { endedWithError(result, ResponseText::Timeout); });
    timer->start(PinTimeoutMs);
    // The answer comes through the long-lived push client, not the client that sends the request.
    // Without it, only a refusal or the timer ends the result. Both connections use the result as
    // context and end with it.
    if (m_pushClient) {
        connect(m_pushClient.data(), &AppServer::UserClient::sigPushEmailWebError, result,
                [result] { endedWithError(result, pinNotSentText()); });
        connect(m_pushClient.data(), &AppServer::UserClient::sigPushEmailPinReceived, result,
                [result, asked = m_loadedGuid](const QString& guid, const QString& pinHash) {
                    // The service names the user without braces; a PIN for another user's
                    // change (another editor of this login) is not this request's.
                    if (result->isFinished() || withoutBraces(guid) != withoutBraces(asked))
                        return;
                    // The guid is passed on in the service's own spelling, not in that of
                    // m_loadedGuid.
                    result->setJsonResult(QJsonObject{{"userGuid", guid}, {"pinHash", pinHash}});
                    result->setSuccess();
                    result->setFinished();
                });
    }
    RequestOutcome::failOnRefusal(client, result, false);
    client->changeEmail(m_loadedGuid, email.trimmed());
    client->setDone();
    return result;
}

// --- pushes and the session --------------------------------------------------------------------

void UserPersonalsBackend::onSessionChanged()
{
    // Runs at every login. Push events need a new client each time, while the connection to the
    // session would pile up without UniqueConnection; that flag works only with a member function,
    // not with a lambda.
    const auto follow = [this] {
        subscribePushEvents();
        connect(session(), &OrvoSession::credentialsChanged, this, &UserPersonalsBackend::reloadOwnProfile,
                Qt::UniqueConnection);
    };
    connect(session(), &OrvoSession::sigLoggedIn, this, follow);
    if (session()->isLoggedIn())
        follow();
}

void UserPersonalsBackend::reloadOwnProfile()
{
    // Other users' profiles do not depend on the session's credentials and stay as they are.
    if (!m_loadedGuid.isEmpty() && session()->loggedInUserGuid() == m_loadedGuid)
        load(m_loadedGuid);
}

void UserPersonalsBackend::subscribePushEvents()
{
    // The old client goes first, or each login would add another listener and repeat every push.
    releasePushClient();
    m_pushClient = session()->createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    // Only the change event is connected for good below. changeEmail() connects the two mail
    // events for the duration of one request.
    for (const QString& id : {UserPushIds::userModified(), UserPushIds::emailPinReceived(), UserPushIds::emailWebError()})
        m_pushClient->listenToPushEvent(id);
    connect(m_pushClient.data(), &AppServer::UserClient::sigPushUserModified, this,
            &UserPersonalsBackend::onUserModified);
}

void UserPersonalsBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

void UserPersonalsBackend::onUserModified(const QString& guid, const QString& requestUserGuid)
{
    // Pushes arrive for all users, so those for others are dropped here. An empty guid would match
    // an editor for a new user and is ruled out first.
    if (guid.isEmpty() || guid != m_loadedGuid || !session())
        return;
    // A change made under another login is not loaded over this editor; the dirty object is told
    // who made it.
    if (requestUserGuid != session()->loggedInUserGuid()) {
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    // The user's own change: a save of this editor reloads when it ends, and unsaved values
    // typed here stay.
    if (!m_dirtyObject->dirty() && !busyObject()->isBusy())
        load(guid);
}

// --- photo -------------------------------------------------------------------------------------

void UserPersonalsBackend::aquirePhotos(const QString& portraitGuid, const QString& fullAvatarGuid)
{
    if (!session() || !session()->imageCache())
        return;
    // Empty guids are passed on as well; this is how resetRemotePhoto() and clear() swap the shown
    // photo for a blank record.
    holdPortrait(session()->imageCache()->aquire(portraitGuid));
    holdFullAvatar(session()->imageCache()->aquire(fullAvatarGuid));
}

QSharedPointer<SharedImageData> UserPersonalsBackend::blankPhoto() const
{
    // Without a cache a separate new record is made, so a picture can be chosen and shown without
    // a session.
    return session() && session()->imageCache() ? session()->imageCache()->aquire(QString())
                                                : QSharedPointer<SharedImageData>::create();
}

void UserPersonalsBackend::holdPhoto(QSharedPointer<SharedImageData>& held,
                                     const QSharedPointer<SharedImageData>& record)
{
    // The old record may live on elsewhere. If it stayed connected, its late image would be
    // announced as this user's photo, and its loading would keep this editor busy.
    if (held) {
        disconnect(held.data(), nullptr, this, nullptr);
        busyObject()->disconnectBusyObject(held->busyObject());
    }
    held = record;
    if (held)
        busyObject()->connectBusyObject(held->busyObject());
}

void UserPersonalsBackend::holdPortrait(const QSharedPointer<SharedImageData>& record)
{
    // Taking the same record again would drop and renew the connections and announce a photo that
    // has not changed.
    if (record == m_portrait)
        return;
    holdPhoto(m_portrait, record);
    // Connected only after holdPhoto() has replaced the record, as that call cuts the connections
    // of the one held before.
    if (m_portrait)
        connect(m_portrait.data(), &SharedImageData::imageChanged, this, &UserPersonalsBackend::emitPhotoChanged);
    emitPhotoChanged();
}

void UserPersonalsBackend::holdFullAvatar(const QSharedPointer<SharedImageData>& record)
{
    // Nothing is announced, because photo() and hasPhoto() look at the portrait only.
    if (record != m_fullAvatar)
        holdPhoto(m_fullAvatar, record);
}

void UserPersonalsBackend::emitPhotoChanged()
{
    Q_EMIT photoChanged();
    Q_EMIT hasPhotoChanged();
}

void UserPersonalsBackend::discardPhotoFile()
{
    // Destroying the temporary file object also removes the file from disk.
    m_photoFile.reset();
}

void UserPersonalsBackend::setPhotoImage(const QVariant& image)
{
    const QImage picture = image.value<QImage>();
    choosePhoto([picture](QImage* shown) -> QTemporaryFile* {
        *shown = picture;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A variant that holds no image gives a null picture, which ends as a failed read and
        // leaves the shown photo unchanged. An image has no file format of its own, so it is
        // stored as PNG.
        if (picture.isNull() || !picture.save(&buffer, "PNG"))
            return nullptr;
        return temporaryFileOf(png, QCoreApplication::instance()->thread());
    });
}

void UserPersonalsBackend::setPhoto(const QUrl& url)
{
    const QString path = url.toLocalFile();
    choosePhoto([path](QImage* shown) -> QTemporaryFile* {
        QFile source(path);
        // A URL that is not a local file gives an empty path and is refused.
        if (path.isEmpty() || !source.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = source.readAll();
        *shown = SharedImageData::decodeImage(bytes);
        // The file's own format is uploaded; what is no picture is not taken.
        return shown->isNull() ? nullptr : temporaryFileOf(bytes, QCoreApplication::instance()->thread());
    });
}

void UserPersonalsBackend::choosePhoto(const std::function<QTemporaryFile*(QImage*)>& read)
{
    discardPhotoFile();
    // Numbers each choice, so a slow one cannot overwrite a later one: if choice 1 finishes after
    // choice 2 has started, its number no longer matches and its file is dropped.
    const quint64 generation = ++m_photoGeneration;
    // Paired with the idle() in takeChosenPhoto(), which is reached for failed and outdated
    // choices too. An early return there would leave the editor busy for good.
    busyObject()->busy();
    const QPointer<UserPersonalsBackend> self(this);
    // Reading, decoding and scaling a camera picture would stall the window: the pool does it.
    QtConcurrent::run([self, read, generation] {
        QImage picture;
        QTemporaryFile* file = read(&picture);
        // The scaled portrait is for display only; the upload takes the full picture from the
        // file.
        const QImage portrait = file ? ImageTransformer::transform(picture, QSize(PortraitSide, PortraitSide),
                                                                   ImageTransformer::Mode(0))
                                     : QImage();
        // Back to the GUI thread. The editor is tested there because it is destroyed in that
        // thread; a test in the worker could succeed just before the editor goes. If it is gone,
        // nobody else would free the file.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, file, portrait, generation] {
            if (self)
                self->takeChosenPhoto(generation, file, portrait);
            else
                delete file;
        });
    });
}

void UserPersonalsBackend::takeChosenPhoto(quint64 generation, QTemporaryFile* file, const QImage& portrait)
{
    // Owns the file from the first line, so an outdated choice removes it from disk on return.
    std::unique_ptr<QTemporaryFile> owned(file);
    if (generation == m_photoGeneration && owned) {
        m_photoFile = std::move(owned);
        // Fresh records replace the loaded ones before the new image is set, so the picture is not
        // written into the record of the stored photo.
        holdPortrait(blankPhoto());
        holdFullAvatar(blankPhoto());
        m_portrait->setImage(QSharedPointer<QImage>::create(portrait));
        // The user's choice, though the editor was busy reading it.
        m_dirtyObject->setDirty(true);
    }
    // Only now: a save asked for meanwhile uploads this photo.
    busyObject()->idle();
}

void UserPersonalsBackend::resetRemotePhoto()
{
    discardPhotoFile();
    // A picture still being read would otherwise appear after the photo was removed.
    ++m_photoGeneration;
    // The full picture's guid is kept on purpose: with it and the blank record, the next save
    // knows what to delete.
    m_remotePortraitGuid = QString();
    aquirePhotos(QString(), QString());
}

// --- clearing ----------------------------------------------------------------------------------

void UserPersonalsBackend::clear()
{
    aquirePhotos(QString(), QString());
    for (GroupListBackend* groups : {m_chatGroups, m_roleGroups, m_implicitGroups})
        groups->clear();
    setIsAdmin(false);
    setDescription(QString());
    setNewPassword(QString());
    setEmail(QString());
    setLastname(QString());
    setFirstname(QString());
    setUsername(QString());
    // An editor for a new user holds an empty guid already and keeps it, so no change of guid is
    // announced.
    if (!m_loadedGuid.isEmpty())
        setLoadedGuid(QString());
    setInviteLanguage(QString());
    setInviteMessage(QString());
    // Last, because the setters above mark the editor dirty when it is idle.
    m_dirtyObject->clear();
}
