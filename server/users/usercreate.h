#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserCreate" of the module "UserServer": a new user without name or other properties (they
// follow with "UserSetProperties"), together with its implicit group, all of it or nothing (one
// transaction). Needs "write_user" (else AccessDenied). Answers "guid"; once committed,
// "UserCreated" goes to every subscriber with "guid" and "requestUserGuid". ExecError, with
// nothing kept and nothing pushed, when the user or its group could not be created.
class UserCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        UserCreated = 0,
    };

    UserCreate() = default;

    // "UserCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "UserCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
