/*
 * Hands its arguments on to UserAvatarFileReceiver unchanged and replaces only the mode in which
 * the derived pictures are made.
 */
#include "customeravatarfilereceiver.h"

namespace AppServer {

CustomerAvatarFileReceiver::CustomerAvatarFileReceiver(RequestEvent* request, const QString& guid,
                                                       const QSharedPointer<DbFile>& full,
                                                       const QSharedPointer<DbFile>& portrait,
                                                       const QSharedPointer<DbFile>& thumb)
    : UserAvatarFileReceiver(request, guid, full, portrait, thumb)
{
}

CustomerAvatarFileReceiver::~CustomerAvatarFileReceiver() = default;

ImageTransformer::Mode CustomerAvatarFileReceiver::derivedPictureMode() const
{
    // Fit keeps the whole picture: 1600 x 800 gives a portrait of 800 x 400 and a thumbnail of 400
    // x 200.
    return ImageTransformer::Fit;
}

} // namespace AppServer
