#pragma once

#include "useravatarfilereceiver.h"

namespace AppServer {

// The upload receiver of a customer's photo or a business's logo: a user's picture receiver
// (the same limits, refusals and pushes) whose portrait and thumbnail show the whole picture,
// fitted into 800 x 800 and 400 x 400 with its aspect ratio kept, instead of the centred square.
// A picture whose longer side is at most 400 pixels stays as it is in both; a larger one is
// scaled smoothly until its longer side is 800 and 400 (so a 600 pixel one is enlarged for the
// portrait).
class CustomerAvatarFileReceiver : public UserAvatarFileReceiver
{
    Q_OBJECT

public:
    CustomerAvatarFileReceiver(RequestEvent* request, const QString& guid, const QSharedPointer<DbFile>& full,
                               const QSharedPointer<DbFile>& portrait, const QSharedPointer<DbFile>& thumb);
    ~CustomerAvatarFileReceiver() override;

protected:
    ImageTransformer::Mode derivedPictureMode() const override;
};

} // namespace AppServer
