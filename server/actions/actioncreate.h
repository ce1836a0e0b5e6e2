#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ActionCreate" of the module "ActionServer": creates an action of the requester under the
// object "parentObjGuid", with "name" (when present and not empty) and "value" (a whole number;
// absent: 0). A new action has no stored position: it ranks with the first action of the list
// until the next save of the list.
//
// Answers OK with "guid". Entity, properties and link are written in one transaction; after its
// commit "ActionCreated" with "guid", "requestUserGuid" and "parentObjGuid" goes to every
// subscribed session. ExecError "Missing parentObjGuid" when that parameter is absent;
// ParameterError when it names no live object or "value" is present but no whole number;
// AccessDenied without the write right of the object's type or write_context on it; ExecError,
// with nothing kept and nothing pushed, when the entity ("Action creation failed") or the link
// ("Linking action to source failed") could not be written.
class ActionCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ActionCreated = 0,
    };

    ActionCreate() = default;

    // "ActionCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "ActionCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
