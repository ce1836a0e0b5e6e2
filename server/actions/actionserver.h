#pragma once

#include "functions/servermodule.h"
#include "protocol/dispatchresult.h"

#include <QString>

namespace AppServer {

class ProtocolEvent;
class Session;

// The module "ActionServer": actions are the checklist items of an object (as a rule a task),
// each with a name and a whole-number value (0: not done), linked from its object as a "child"
// and kept in the object's manual order.
//
// Actions follow their object: a request acts only on live actions, and its rights are those
// on the action's object (its source object): reading needs read_context on it, changing
// needs the write right of the object's type and write_context on it.
class ActionServer : public ServerModule
{
    Q_OBJECT

public:
    // The action store (actionserversharedfunctionality.h).
    class SharedFunctionality;

    ActionServer() = default;

    // "ActionServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
    // Export and import of actions (entity type 11) for templates and duplication.
    void registerSerializationHandlers() override;

    // The checks every request on an existing action makes: OK with *sourceGuid set to the
    // action's source object; ParameterError when guid names no live action; AccessDenied when
    // the action has no (live) source object.
    static DispatchResult::ResponseCode sourceOfAction(Session* session, const QString& guid, QString* sourceGuid);
};

} // namespace AppServer
