#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "TaskServer": lists, creates, deletes and changes tasks, marks them active for a
// user, moves them between projects and subscribes users to them. The rules that run before a
// task's status, responsible user or subscribers change live in its SharedFunctionality, which
// other modules reuse.
//
// Functions, in registration order: TaskCreate, TaskList, TaskDelete, TaskGetProperties,
// TaskSetProperties, TaskSetActive, TaskSetProject, TaskSetSubscription. Their pushes leave after
// the commit of the request's writes.
class TaskServer : public ServerModule
{
    Q_OBJECT

public:
    // The task change rules (taskserversharedfunctionality.h).
    class SharedFunctionality;

    static constexpr qint32 TaskEntityType = EntityTypeIds::Task;
    static constexpr qint32 TaskBundle = BundleIds::Task;

    TaskServer() = default;

    // "TaskServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
    // Registers nothing: the handlers of tasktriggers.h are called by TaskSetProperties and
    // TaskSetProject themselves, inside their transactions and only for what passed their
    // checks, so that nothing they cause outlives a refused or failed request.
    void registerTriggerHandlers(TriggerProxy* proxy) override;
    // The export and import handlers of tasks (taskserialization.h) for entity type 7.
    void registerSerializationHandlers() override;
};

} // namespace AppServer
