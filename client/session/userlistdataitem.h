#pragma once

#include "framework/imageptr.h"
#include "session/shareduserdata.h"
#include "session/sessionobject.h"

#include <QSharedPointer>
#include <QString>

// One user as lists and the client session show it, named by the user's guid and read from the
// session's user cache: changed() follows every change of the user's record. Writes go to that
// shared record, so every row, chip and avatar of the same user shows them; without a record they
// do nothing. The session keeps
// one for the logged-in user; its guid is the session's logged-in user guid.
//
// GUI thread only.
class UserListDataItem : public SessionObject
{
    Q_OBJECT
    /// The user's guid, braces included; empty for none.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid NOTIFY userGuidChanged FINAL)
    /// The user's login name.
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY changed FINAL)
    Q_PROPERTY(QString userFirstname READ userFirstname WRITE setUserFirstname NOTIFY changed FINAL)
    Q_PROPERTY(QString userLastname READ userLastname WRITE setUserLastname NOTIFY changed FINAL)
    /// First and last name.
    Q_PROPERTY(QString userFullname READ userFullname NOTIFY changed FINAL)
    Q_PROPERTY(QString email READ email NOTIFY changed FINAL)
    /// "lastname firstname name", what a list filter searches.
    Q_PROPERTY(QString filterContent READ filterContent NOTIFY changed FINAL)
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY changed FINAL)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed FINAL)
    /// The user's portrait; null without one.
    Q_PROPERTY(ImagePtr photo READ photo NOTIFY changed FINAL)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY changed FINAL)
    /// The item itself, for delegates that hand the row on.
    Q_PROPERTY(UserListDataItem* object READ object CONSTANT FINAL)

public:
    explicit UserListDataItem(QObject* parent = nullptr);

    QString userGuid() const { return m_userGuid; }
    // Does nothing for the current guid; otherwise stores it, takes the user's record from the
    // user cache (loading it when needed) and emits userGuidChanged().
    void setUserGuid(const QString& guid);

    QString userName() const;
    QString userFirstname() const;
    QString userLastname() const;
    QString userFullname() const;
    QString email() const;
    QString filterContent() const;
    bool archived() const;
    void setUserName(const QString& name);
    void setUserFirstname(const QString& firstname);
    void setUserLastname(const QString& lastname);
    void setArchived(bool archived);
    void setEmail(const QString& email);
    void setIsAdmin(bool isAdmin);
    // The image cache's record of the avatar file becomes the user's photo.
    void loadPhoto(const QString& fileGuid);
    // A picture not stored yet (Base64 image data) shows as the user's photo.
    Q_INVOKABLE void loadPhotoFromBase64(const QString& base64image);
    bool isAdmin() const;
    ImagePtr photo() const;
    bool hasPhoto() const;
    UserListDataItem* object() { return this; }
    // The user's shared record; null without a guid or a session.
    QSharedPointer<SharedUserData> record() const { return m_record; }

Q_SIGNALS:
    void userGuidChanged();
    // The user's record changed, or the item follows another record.
    void changed();

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    // Follows the cache's record of the current guid; changed() when the data differ. The item is
    // busy while its record loads, so a list knows when its rows show their users.
    void bind();

    QString m_userGuid;
    QSharedPointer<SharedUserData> m_record;
};
