/*
 * Answers a request with the storage figures that FileServer::SharedFunctionality takes from the
 * file pool of the session's database.
 */
#include "filereadstorageinfo.h"

#include "fileserver.h"

#include "protocol/requestevent.h"

namespace AppServer {

FileReadStorageInfo::FileReadStorageInfo() = default;

FileReadStorageInfo::~FileReadStorageInfo() = default;

QString FileReadStorageInfo::staticSignature()
{
    return QStringLiteral("FileReadStorageInfo");
}

QString FileReadStorageInfo::signature() const
{
    return staticSignature();
}

QString FileReadStorageInfo::eventName(int eventId)
{
    Q_UNUSED(eventId)
    return QStringLiteral("StorageInfoChanged");
}

void FileReadStorageInfo::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // The session needs no test here: SharedFunctionality accepts a null one, and storageInfo then
    // asks for the pool of a null database.
    const QVariantMap info = FileServer::SharedFunctionality(request->session()).storageInfo();
    result->createData(QStringLiteral("storageInfo")).setValue(info);
    result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
