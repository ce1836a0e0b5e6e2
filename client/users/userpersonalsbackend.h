#pragma once

#include "framework/accessrightssemantics.h"
#include "framework/genericmodel.h"
#include "framework/imageptr.h"
#include "framework/labeledvalue.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class AsyncResult;
class DirtyObject;
class GroupListBackend;
class SharedImageData;
class QTemporaryFile;

namespace AppServer {
class UserClient;
}

// The editor of one user's profile: login name, names, e-mail, description, archived flag,
// photo, the invitation of a new user, the user's rights and memberships (implicit, role and
// chat groups). It loads them, saves them (creating the user first while loadedGuid is empty),
// uploads or deletes the photo through the session's transfer queue, resets a password and runs
// the e-mail change with the PIN the account service mails.
//
// A save succeeds only on what the server confirmed: the properties, the photo transfer and the
// group lists. A refused or unanswered part finishes the result without success and with the
// first response code (ResponseText words it) or a German text; the editor then stays dirty
// with the typed values and a photo not uploaded stays pending. A login name left empty stops
// the save at once with a German text, as an empty password stops resetPassword(): nothing is
// sent. A save asked for while the editor is busy runs once it is idle. newPassword is sent with
// the save and cleared once the server confirmed it; no password reaches a log line.
//
// Names, e-mail, description, the archived flag, the photo and the memberships count as unsaved
// changes; a password or an invitation typed alone does not.
//
// Another user's change of the loaded user starts the dirty object's notice and keeps the typed
// values; the logged-in user's own change reloads a clean editor.
//
// Chosen photos are read, decoded and scaled on the thread pool. GUI thread only.
class UserPersonalsBackend : public SessionObject
{
    Q_OBJECT
    /// The user edited; empty for a user not created yet.
    Q_PROPERTY(QString loadedGuid READ loadedGuid NOTIFY loadedGuidChanged FINAL)
    /// The login name.
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged FINAL)
    Q_PROPERTY(QString firstname READ firstname WRITE setFirstname NOTIFY firstnameChanged FINAL)
    Q_PROPERTY(QString lastname READ lastname WRITE setLastname NOTIFY lastnameChanged FINAL)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged FINAL)
    /// Set with the next save; empty for none.
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged FINAL)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged FINAL)
    /// The portrait shown: the stored one, or a chosen photo scaled to 400 x 400.
    Q_PROPERTY(ImagePtr photo READ photo NOTIFY photoChanged FINAL)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY hasPhotoChanged FINAL)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY isAdminChanged FINAL)
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY archivedChanged FINAL)
    /// Language of a new user's invitation ("de", "en").
    Q_PROPERTY(QString inviteLanguage READ inviteLanguage WRITE setInviteLanguage NOTIFY inviteLanguageChanged FINAL)
    /// Welcome text of a new user's invitation.
    Q_PROPERTY(QString inviteMessage READ inviteMessage WRITE setInviteMessage NOTIFY inviteMessageChanged FINAL)
    Q_PROPERTY(QDateTime lastLogin READ lastLogin NOTIFY lastLoginChanged FINAL)
    Q_PROPERTY(QDateTime lastLogout READ lastLogout NOTIFY lastLogoutChanged FINAL)
    /// Forms of address; nothing fills it yet.
    Q_PROPERTY(GenericModelBase* titlesModel READ titlesModel CONSTANT FINAL)
    /// Name prefixes; nothing fills it yet.
    Q_PROPERTY(GenericModelBase* prefixesModel READ prefixesModel CONSTANT FINAL)
    /// Dirty while a field or a group list holds unsaved changes.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The user's own group: its rights and project and board restrictions.
    Q_PROPERTY(GroupListBackend* implicitGroups READ implicitGroups CONSTANT FINAL)
    /// The roles the user holds.
    Q_PROPERTY(GroupListBackend* roleGroups READ roleGroups CONSTANT FINAL)
    Q_PROPERTY(GroupListBackend* chatGroups READ chatGroups CONSTANT FINAL)

public:
    // How long changeEmail() waits for the account service's PIN.
    static constexpr int PinTimeoutMs = 30000;
    // The side of the square a chosen photo is shown in.
    static constexpr int PortraitSide = 400;

    explicit UserPersonalsBackend(QObject* parent = nullptr);
    ~UserPersonalsBackend() override;

    QString loadedGuid() const { return m_loadedGuid; }
    QString username() const { return m_username; }
    void setUsername(const QString& username);
    QString firstname() const { return m_firstname; }
    void setFirstname(const QString& firstname);
    QString lastname() const { return m_lastname; }
    void setLastname(const QString& lastname);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& password);
    QString description() const { return m_description; }
    void setDescription(const QString& description);
    ImagePtr photo() const;
    bool hasPhoto() const;
    bool isAdmin() const { return m_isAdmin; }
    void setIsAdmin(bool isAdmin);
    bool archived() const { return m_archived; }
    void setArchived(bool archived);
    QString inviteLanguage() const { return m_inviteLanguage; }
    void setInviteLanguage(const QString& language);
    QString inviteMessage() const { return m_inviteMessage; }
    void setInviteMessage(const QString& message);
    QDateTime lastLogin() const { return m_lastLogin; }
    void setLastLogin(const QDateTime& time);
    QDateTime lastLogout() const { return m_lastLogout; }
    void setLastLogout(const QDateTime& time);
    GenericModelBase* titlesModel() const { return m_titlesModel; }
    GenericModelBase* prefixesModel() const { return m_prefixesModel; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    GroupListBackend* implicitGroups() const { return m_implicitGroups; }
    GroupListBackend* roleGroups() const { return m_roleGroups; }
    GroupListBackend* chatGroups() const { return m_chatGroups; }
    // A chosen photo waits for the next save.
    bool hasPendingPhoto() const { return m_photoFile != nullptr; }

    // The rights of the loaded user (all of them for an administrator).
    Q_INVOKABLE bool hasAccess(AccessRightsSemantics::Access access) const { return m_accessRights.contains(access); }

    // German texts of input the editor refuses before sending anything.
    static QString emptyUsernameText();
    static QString emptyPasswordText();
    static QString emptyEmailText();
    // The photo's upload or deletion failed; the chosen photo stays for the next save.
    static QString photoNotTransferredText();
    // The account service could not send a PIN to the new address.
    static QString pinNotSentText();

public Q_SLOTS:
    // Always finishes: successful once the user's properties arrived. Without a session at once.
    // Runs right after a load or save under way.
    AsyncResult* load(const QString& guid);
    void refresh();
    // Creates the user first while loadedGuid is empty; the result then finishes with the save
    // of the new user's profile. See the class comment for failures.
    AsyncResult* save();
    // Empties names, e-mail, password, description, invitation, photo and group lists; a new
    // user follows. Keeps archived, the dates and the rights.
    void clear();
    // Sets the user's password at once; for the logged-in user the session and the stored
    // account take the new credential (its hash, in the secret store) once the server accepted
    // it. Successful when the server confirmed it; an empty password is refused with a German
    // text and nothing is sent.
    AsyncResult* resetPassword(const QString& newPassword);
    // Shows image (a QImage, or a value that converts to one) as the photo; uploaded as PNG by
    // the next save.
    void setPhotoImage(const QVariant& image);
    // Shows the picture in the local file url as the photo; its own bytes are uploaded by the
    // next save. A file that cannot be read or is no picture only drops a pending photo.
    void setPhoto(const QUrl& url);
    // No photo; the next save deletes the stored one.
    void resetRemotePhoto();
    // Asks the server to mail a PIN to email. Successful with {"userGuid", "pinHash"} once the
    // account service sent it; the page compares the PIN's double pass hash with "pinHash" and
    // then sets email and saves. Fails with pinNotSentText() on the service's error, with
    // ResponseText::Timeout after PinTimeoutMs, and at once without a session, a loaded user or
    // an address.
    AsyncResult* changeEmail(const QString& email);
    void saveOriginalPhotoToDisk() {}

Q_SIGNALS:
    void loadedGuidChanged();
    void usernameChanged();
    void firstnameChanged();
    void lastnameChanged();
    void emailChanged();
    void newPasswordChanged();
    void descriptionChanged();
    void photoChanged();
    void hasPhotoChanged();
    void isAdminChanged();
    void archivedChanged();
    void inviteLanguageChanged();
    void inviteMessageChanged();
    void lastLoginChanged();
    void lastLogoutChanged();
    void accessRightsChanged();
    void saved();
    void loaded();
    void resettingPassword();

protected Q_SLOTS:
    void onGetUserProperties(const QJsonArray& objects);
    void subscribePushEvents();
    void onUserModified(const QString& guid, const QString& requestUserGuid);
    void onAccessRights(const QJsonArray& access);
    void modified();

protected:
    void onSessionChanged() override;

private:
    struct SaveState;

    void setLoadedGuid(const QString& guid);
    void startLoad(AsyncResult* result, const QString& guid);
    // A user module this editor is busy for while it lives; without one, result ends with a time-out.
    AppServer::UserClient* busyUserClient(AsyncResult* result);
    void startSave(AsyncResult* result);
    void createAndSave(AsyncResult* result);
    void saveProfile(AsyncResult* result);
    void queuePhotoTransfer(const QSharedPointer<SaveState>& state);
    void saveGroups(const QSharedPointer<SaveState>& state);
    void finishSave(const QSharedPointer<SaveState>& state);
    void confirmPassword(AsyncResult* result, const QString& guid, const QString& passHash);
    void reloadOwnProfile();
    void releasePushClient();

    // Photo records: the image cache's record of each guid (a record of its own for an empty one).
    void aquirePhotos(const QString& portraitGuid, const QString& fullAvatarGuid);
    // A record of no file: the cache's, or one of its own without a session.
    QSharedPointer<SharedImageData> blankPhoto() const;
    // Swaps the record held in held; this editor is busy while the record loads.
    void holdPhoto(QSharedPointer<SharedImageData>& held, const QSharedPointer<SharedImageData>& record);
    void holdPortrait(const QSharedPointer<SharedImageData>& record);
    void holdFullAvatar(const QSharedPointer<SharedImageData>& record);
    void emitPhotoChanged();
    void discardPhotoFile();
    // Takes the result of a photo read off the GUI thread: the file to upload and its picture.
    void takeChosenPhoto(quint64 generation, QTemporaryFile* file, const QImage& portrait);
    void choosePhoto(const std::function<QTemporaryFile*(QImage*)>& read);

    GenericModel<LabeledValue>* m_titlesModel = nullptr;
    GenericModel<LabeledValue>* m_prefixesModel = nullptr;
    QPointer<AppServer::UserClient> m_pushClient;
    QSet<AccessRightsSemantics::Access> m_accessRights;
    QString m_loadedGuid;
    QString m_username;
    QString m_firstname;
    QString m_lastname;
    QString m_email;
    QString m_newPassword;
    QString m_description;
    QString m_inviteLanguage;
    QString m_inviteMessage;
    bool m_archived = false;
    DirtyObject* m_dirtyObject = nullptr;
    std::unique_ptr<QTemporaryFile> m_photoFile;
    // Counts photo choices; a read that a later choice overtook is dropped.
    quint64 m_photoGeneration = 0;
    bool m_isAdmin = false;
    QDateTime m_lastLogin;
    QDateTime m_lastLogout;
    GroupListBackend* m_implicitGroups = nullptr;
    GroupListBackend* m_roleGroups = nullptr;
    GroupListBackend* m_chatGroups = nullptr;
    QString m_remotePortraitGuid;
    QString m_remoteFullAvatarGuid;
    QSharedPointer<SharedImageData> m_portrait;
    QSharedPointer<SharedImageData> m_fullAvatar;
};
