#pragma once

#include "access/accessrightsstore.h"
#include "functions/servermodule.h"

#include <QString>

namespace AppServer {

// The module "AccessRightsServer": the client's reading of rights ("AccessRightsList") and its
// filtering of object lists by the requester's context rights ("AccessRightsContextFilter").
class AccessRightsServer : public ServerModule
{
    Q_OBJECT

public:
    // The stored rights (access/accessrightsstore.h).
    using SharedFunctionality = AccessRightsStore;

    // "AccessRightsServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
