/*
 * Exposes one shared user record as a list item. A new guid or session leads to bind(), which
 * swaps the record and moves the signal and busy connections with it. Getters read through to the
 * record and setters write through to it; without one, getters return empty or false and setters
 * do nothing.
 */
#include "userlistdataitem.h"

#include "session/usercache.h"

UserListDataItem::UserListDataItem(QObject* parent)
    : SessionObject(parent)
{
}

void UserListDataItem::setUserGuid(const QString& guid)
{
    if (guid == m_userGuid)
        return;
    m_userGuid = guid;
    // Binds before announcing the guid, so handlers of userGuidChanged already read the new user's
    // values.
    bind();
    Q_EMIT userGuidChanged();
}

void UserListDataItem::onSessionChanged()
{
    // The guid outlives the session change, so the item finds its record again without the caller
    // setting it anew.
    bind();
}

void UserListDataItem::bind()
{
    QSharedPointer<SharedUserData> record;
    if (!m_userGuid.isEmpty() && session() && session()->userCache())
        record = session()->userCache()->aquire(m_userGuid, true);
    // Keeps the existing connections; connecting the same record again would emit changed twice
    // per change.
    if (record == m_record)
        return;
    // Holds the former record alive for the disconnects and the comparison below.
    const QSharedPointer<SharedUserData> old = std::exchange(m_record, record);
    if (old) {
        disconnect(old.data(), nullptr, this, nullptr);
        busyObject()->disconnectBusyObject(old->busyObject());
    }
    if (m_record) {
        connect(m_record.data(), &CachedRecord::changed, this, &UserListDataItem::changed);
        busyObject()->connectBusyObject(m_record->busyObject());
    }
    // With two records, equal contents and the same photo record count as no change. With just
    // one, the pointers differ: going from null to a record emits changed, even if that record is
    // still blank.
    const bool same = old && m_record ? *old == *m_record && old->photoRecord() == m_record->photoRecord()
                                      : old == m_record;
    if (!same)
        Q_EMIT changed();
}

QString UserListDataItem::userName() const
{
    return m_record ? m_record->name() : QString();
}

QString UserListDataItem::userFullname() const
{
    return m_record ? m_record->fullname() : QString();
}

ImagePtr UserListDataItem::photo() const
{
    return m_record ? m_record->photo() : ImagePtr();
}

QString UserListDataItem::userFirstname() const
{
    return m_record ? m_record->firstname() : QString();
}

QString UserListDataItem::userLastname() const
{
    return m_record ? m_record->lastname() : QString();
}

QString UserListDataItem::email() const
{
    return m_record ? m_record->email() : QString();
}

QString UserListDataItem::filterContent() const
{
    return m_record ? m_record->filterContent() : QString();
}

bool UserListDataItem::archived() const
{
    return m_record && m_record->archived();
}

bool UserListDataItem::isAdmin() const
{
    return m_record && m_record->isAdmin();
}

bool UserListDataItem::hasPhoto() const
{
    return m_record && m_record->hasPhoto();
}

void UserListDataItem::setUserName(const QString& name)
{
    // Edits the shared record, so its other holders read the new name too.
    if (m_record)
        m_record->setName(name);
}

void UserListDataItem::setUserFirstname(const QString& firstname)
{
    if (m_record)
        m_record->setFirstname(firstname);
}

void UserListDataItem::setUserLastname(const QString& lastname)
{
    if (m_record)
        m_record->setLastname(lastname);
}

void UserListDataItem::setArchived(bool archived)
{
    if (m_record)
        m_record->setArchived(archived);
}

void UserListDataItem::setEmail(const QString& email)
{
    if (m_record)
        m_record->setEmail(email);
}

void UserListDataItem::setIsAdmin(bool isAdmin)
{
    if (m_record)
        m_record->setIsAdmin(isAdmin);
}

void UserListDataItem::loadPhoto(const QString& fileGuid)
{
    // Without a record the request is dropped, not repeated after a later bind().
    if (m_record)
        m_record->loadPhoto(fileGuid);
}

void UserListDataItem::loadPhotoFromBase64(const QString& base64image)
{
    if (m_record)
        m_record->loadPhotoFromBase64(base64image);
}
