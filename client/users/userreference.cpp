/*
 * Keeps one guid; null and empty compare equal, so swapping them emits nothing.
 */
#include "userreference.h"

UserReference::UserReference(QObject* parent)
    : QObject(parent)
{
}

void UserReference::setUserGuid(const QString& guid)
{
    if (guid == m_userGuid)
        return;
    m_userGuid = guid;
    Q_EMIT userGuidChanged();
}
