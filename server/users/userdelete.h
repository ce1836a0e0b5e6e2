#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserDelete" of the module "UserServer": soft-deletes the user "guid" (entity_data.deleted),
// nothing else of it. Needs "write_user" (AccessDenied, tested before the parameter); a missing
// "guid" gives ParameterError "Missing guid", and so does a guid that names no live user; the
// administrator cannot be deleted (AccessDenied). Refusals change nothing and push nothing.
//
// Once committed, the user's cached rights are dropped and "UserDeleted" with "guid" goes to
// every subscriber; authentication refuses deleted users, so the user's sessions are refused
// from their next request. Answers "guid".
class UserDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        UserDeleted = 0,
    };

    UserDelete() = default;

    // "UserDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "UserDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
