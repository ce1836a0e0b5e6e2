#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "AccessRightsList" of the module "AccessRightsServer": the rights of users and groups.
// Request "guids" (a missing list reads as empty); answer "jsonResult", one object per guid in
// request order: {"guid", "accessRights": the global right names, "contextAccess": {context
// guid: {"type": its entity type name, "access": the right names held there}}}. A user's entry
// shows the rights of all its groups (and the administrator's own ones); any other entity
// empty ones. Open to every user who may log in; always OK, no push.
class AccessRightsList : public ServerFunction
{
    Q_OBJECT

public:
    AccessRightsList() = default;

    // "AccessRightsList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
