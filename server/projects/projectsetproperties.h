#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class PushProtocol;

// "ProjectSetProperties" of the module "ProjectServer": the generic property write of the
// project bundle (ServerFunction::processSetProperties). "objects" (list of maps with "guid" and
// values) in; projects outside the requester's write_context are skipped, a project without
// write_project refuses the whole request (AccessDenied). For each project that passed, inside
// the one transaction and before its values are written, onBeforeProjectSetProperties
// (projecttriggers.h) tells a new responsible user, tells added and removed subscribers
// ("ProjectModifiedSubscription") and carries a new name or colour into the project's calendar
// ("CalendarModified"). Every written project is stamped for the requester and announced as
// "ProjectModified" with "guid" and "requestUserGuid" to every subscriber. All writes, messages
// and calendar changes commit together or not at all; pushes leave after the commit only.
// Answers OK without data; ParameterError when "objects" is absent or names a property the
// bundle lacks; ExecError when a write failed or was refused.
class ProjectSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ProjectModified = 0,
        ProjectModifiedSubscription = 1,
    };

    ProjectSetProperties() = default;

    // "ProjectSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "ProjectModified", 1 "ProjectModifiedSubscription"; any other id an empty text.
    static QString eventName(int eventId);
    // "ProjectModified" with "guid" projectGuid and "requestUserGuid", as a project's own change
    // raises it; the caller takes it over. The task rules raise it through
    // TaskServer::SharedFunctionality::setProjectModifiedPush.
    static PushProtocol* buildModifiedPush(const QString& projectGuid, const QString& requestUserGuid);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
