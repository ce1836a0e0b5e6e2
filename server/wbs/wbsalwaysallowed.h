#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// A placement question of the module "WbsServer" whose answer is always yes: "errorInfo"
// {"success": true}. The editor asks before it changes its tree and relies on a yes; whether the
// links may change is decided when the tree is saved.
class WbsAlwaysAllowed : public ServerFunction
{
    Q_OBJECT

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
