#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserGetProperties" of the module "UserServer": the generic property read of the user bundle
// (ServerFunction::processGetProperties): "guids" and "properties" in, "objects" out. Open to
// every user who may log in; "password" never reads back.
class UserGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    UserGetProperties() = default;

    // "UserGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
