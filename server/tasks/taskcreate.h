#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class Session;

// "TaskCreate" of the module "TaskServer": creates a task of the requester with status "open"
// and priority "normal", then writes the values of "properties" (optional map of task property
// names; a status or priority given there replaces the default, whose history entry stays).
//
// All or nothing: entity, defaults, values and the modification stamp are written in one
// transaction, and after its commit "TaskCreated" with "guid" and "requestUserGuid" goes to every
// subscriber. Answers OK with "guid". AccessDenied without write_task; ParameterError when
// "properties" is no map or names no task property; ExecError, with nothing kept and nothing
// pushed, when the entity or a value could not be written (a read-only property included).
class TaskCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TaskCreated = 0,
    };

    // Status "open" and priority "normal", which every new task starts with.
    static constexpr qint32 DefaultStatusId = 3;
    static constexpr qint32 DefaultPriorityId = 2;

    TaskCreate() = default;

    // "TaskCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TaskCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // Status "open" and priority "normal", written as the server's own values.
    static bool writeDefaults(Session* session, const QString& guid);
};

} // namespace AppServer
