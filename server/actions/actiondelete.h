#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ActionDelete" of the module "ActionServer": soft-deletes the action "guid". Its link, name,
// value and position stay; it leaves every list because lists hold live actions only.
//
// Answers OK with "guid". After the commit "MailDeleted" (the event name clients map for
// actions) with "guid" and "parentObjGuid" (the action's source object) goes to every
// subscribed session. ExecError "Missing guid" when the parameter is absent; ParameterError
// when it names no live action; AccessDenied when the action has no source object or the
// requester lacks the write right of the object's type or write_context on it; ExecError
// "Failed to delete Action", with nothing changed and nothing pushed, when the write failed.
class ActionDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ActionDeleted = 0,
    };

    ActionDelete() = default;

    // "ActionDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "MailDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
