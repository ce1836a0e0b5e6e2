#include "customeravatarfilehandler.h"

namespace AppServer {

CustomerAvatarFileHandler::CustomerAvatarFileHandler() = default;

CustomerAvatarFileHandler::~CustomerAvatarFileHandler() = default;

bool CustomerAvatarFileHandler::startFileReceiver(RequestEvent* request, QString guid, QSharedPointer<DbFile> full,
                                                  QSharedPointer<DbFile> portrait, QSharedPointer<DbFile> thumb)
{
    // The customer picture receiver joins with the business records; until then no upload is
    // accepted.
    Q_UNUSED(request)
    Q_UNUSED(guid)
    Q_UNUSED(full)
    Q_UNUSED(portrait)
    Q_UNUSED(thumb)
    return false;
}

} // namespace AppServer
