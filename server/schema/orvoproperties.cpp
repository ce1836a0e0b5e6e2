#include "orvoproperties.h"

QVariant readPropertyInviteLanguage(AppServer::Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return QVariant();
}

bool writePropertyInviteLanguage(AppServer::Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    Q_UNUSED(value)
    return true;
}

QVariant readPropertyInviteMessage(AppServer::Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return QVariant();
}

bool writePropertyInviteMessage(AppServer::Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    Q_UNUSED(value)
    return true;
}
