#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "ProjectServer": lists, creates and changes projects and subscribes users to
// them. What a project change causes (notices to a new responsible user and to added or
// removed subscribers, the project's name and colour carried into its calendar) lives in its
// SharedFunctionality and in onBeforeProjectSetProperties (projecttriggers.h).
//
// Functions, in registration order: ProjectCreate, ProjectList, ProjectGetProperties,
// ProjectSetProperties, ProjectSetSubscription. Every function acts only on live projects the
// requester reaches in its context (another user's private project is invisible), and every
// side effect is written in the request's transaction: a refused request leaves nothing and
// pushes nothing.
class ProjectServer : public ServerModule
{
    Q_OBJECT

public:
    // The project change logic (projectserversharedfunctionality.h).
    class SharedFunctionality;

    static constexpr qint32 ProjectEntityType = EntityTypeIds::Project;
    static constexpr qint32 ProjectBundle = BundleIds::Project;

    ProjectServer() = default;

    // "ProjectServer".
    static QString staticName();

    QString name() const override;
    // Also hands the task rules the project's "ProjectModified" push
    // (TaskServer::SharedFunctionality::setProjectModifiedPush).
    void createFunctions() override;
    // Registers nothing: a before-call handler would run ahead of the function's checks and
    // outside its transaction. ProjectSetProperties calls onBeforeProjectSetProperties itself,
    // per checked object, inside its transaction.
    void registerTriggerHandlers(TriggerProxy* proxy) override;
    // The export and import handlers of projects (projectserialization.h) for type 8.
    void registerSerializationHandlers() override;
};

} // namespace AppServer
