/*
 * Stores one user's guid and announces it only when it really changes, which keeps repeated
 * assignments silent.
 */
#include "userlistdataitem.h"

UserListDataItem::UserListDataItem(QObject* parent)
    : SessionObject(parent)
{
}

void UserListDataItem::setUserGuid(const QString& guid)
{
    if (guid == m_userGuid)
        return;
    m_userGuid = guid;
    Q_EMIT userGuidChanged();
}
