#include "customeravatarfilehandler.h"

#include "customeravatarfilereceiver.h"

#include "protocol/requestevent.h"

namespace AppServer {

CustomerAvatarFileHandler::CustomerAvatarFileHandler() = default;

CustomerAvatarFileHandler::~CustomerAvatarFileHandler() = default;

bool CustomerAvatarFileHandler::startFileReceiver(RequestEvent* request, QString guid, QSharedPointer<DbFile> full,
                                                  QSharedPointer<DbFile> portrait, QSharedPointer<DbFile> thumb)
{
    if (!request || !request->session())
        return false;
    // The receiver belongs to the session and deletes itself when its stream ends.
    new CustomerAvatarFileReceiver(request, guid, full, portrait, thumb);
    return true;
}

} // namespace AppServer
