#pragma once

#include "useravatarfilehandler.h"

namespace AppServer {

// The picture set of a customer or a business: opened and removed exactly like a user's; only
// the receiver of the uploaded picture differs.
class CustomerAvatarFileHandler : public UserAvatarFileHandler
{
    Q_OBJECT

public:
    CustomerAvatarFileHandler();
    ~CustomerAvatarFileHandler() override;

    bool startFileReceiver(AppServer::RequestEvent* request, QString guid, QSharedPointer<AppServer::DbFile> full,
                           QSharedPointer<AppServer::DbFile> portrait, QSharedPointer<AppServer::DbFile> thumb) override;
};

} // namespace AppServer
