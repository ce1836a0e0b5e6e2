#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ProjectCreate" of the module "ProjectServer": creates a project of the requester, "open" and
// of priority "normal", with the values of "properties" (an optional map of project property
// names) written over those defaults.
//
// All or nothing: entity, defaults, values and modification stamp are written in one
// transaction; after its commit "ProjectCreated" with "guid" and "requestUserGuid" goes to every
// subscriber. Answers OK with "guid". AccessDenied without write_project; ParameterError for
// "properties" that is no map and for a name the project bundle lacks; ExecError, with nothing
// kept and nothing pushed, when the entity ("Project creation failed"), a default or a value
// could not be written (a read-only property among them).
class ProjectCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ProjectCreated = 0,
    };

    ProjectCreate() = default;

    // "ProjectCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "ProjectCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
