#pragma once

#include "session/cachedrecord.h"
#include "framework/imageptr.h"
#include "session/recordpicture.h"

#include <QString>
#include <QStringList>

// One user as the whole session shares it (see UserCache): names, flags, e-mail and the
// portrait photo. Loaded with the properties below; every answer with the user emits changed()
// once, also when nothing differs.
//
// GUI thread only.
class SharedUserData : public CachedRecord
{
    Q_OBJECT

public:
    // The properties a load asks for, in this order.
    static const QStringList Properties;
    static constexpr int LoadTimeoutMs = 60000;

    explicit SharedUserData(QObject* parent = nullptr);

    void load(const QString& guid) override;

    QString name() const { return m_name; }
    QString firstname() const { return m_firstname; }
    QString lastname() const { return m_lastname; }
    bool archived() const { return m_archived; }
    bool isAdmin() const { return m_isAdmin; }
    QString email() const { return m_email; }

    // Each stores a differing value and emits changed(); an equal one does nothing.
    void setName(const QString& name);
    void setFirstname(const QString& firstname);
    void setLastname(const QString& lastname);
    void setArchived(bool archived);
    void setIsAdmin(bool isAdmin);
    void setEmail(const QString& email);

    // Firstname, then a blank and the lastname when there is one.
    QString fullname() const;
    // "lastname firstname name", what a list filter searches. Filled in one pass, so a name that
    // holds "%2" stays text.
    QString filterContent() const;

    // Null without a photo record.
    ImagePtr photo() const { return m_photo.imagePtr(); }
    bool hasPhoto() const { return m_photo.hasPicture(); }
    QSharedPointer<SharedImageData> photoRecord() const { return m_photo.record(); }
    // The image cache's record of fileGuid becomes the photo; false when it is the one held.
    bool loadPhoto(const QString& fileGuid) { return m_photo.load(fileGuid); }
    // A picture not stored on the server yet; only this record shows it.
    void loadPhotoFromBase64(const QString& base64) { m_photo.loadFromBase64(base64); }
    // An empty photo; changed() every time.
    void clearPhoto() { loadPhoto(QString()); }

    // The data fields; the photo plays no part.
    bool operator==(const SharedUserData& other) const;
    bool operator!=(const SharedUserData& other) const { return !(*this == other); }

private:
    void assign(const QJsonObject& object);

    QString m_name;
    QString m_firstname;
    QString m_lastname;
    bool m_archived = false;
    bool m_isAdmin = false;
    QString m_email;
    RecordPicture m_photo{ this };
};
