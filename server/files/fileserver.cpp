#include "fileserver.h"

#include "dbfilepool.h"

#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "session/session.h"

namespace AppServer {

QString FileServer::name() const
{
    return QStringLiteral("FileServer");
}

void FileServer::createFunctions()
{
}

FileServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

void FileServer::SharedFunctionality::updateStorageInfo()
{
    const QVariantMap info = DbFilePool::instance()->storageInfoMap(false);
    if (!m_session)
        return;
    const EventTarget target(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"));
    m_session->sendPushEvent(PushFactory::build(QStringLiteral("StorageInfoChanged"), target,
                                                {EventData(QStringLiteral("storageInfo"), info)}),
                             Session::PushToSubscribers);
}

} // namespace AppServer
