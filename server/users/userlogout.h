#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserLogout" of the module "UserServer": stamps now (UTC) as the requesting user's last
// logout (UserServer::SharedFunctionality::logout). No parameters, no data, no push; ExecError
// when the stamp was not written. A second logout overwrites the stamp.
class UserLogout : public ServerFunction
{
    Q_OBJECT

public:
    UserLogout() = default;

    // "UserLogout".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
