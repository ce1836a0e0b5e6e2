#pragma once

#include "protocol/servermodule.h"

#include <QString>

namespace AppServer {

// The module "TaskServer": lists, creates, deletes and changes tasks, marks them active for a
// user, moves them between projects and subscribes users to them. The rules that run before a
// task's status, responsible user or subscribers change live in its SharedFunctionality, which
// other modules reuse.
class TaskServer : public ServerModule
{
    Q_OBJECT

public:
    // The task change rules (taskserversharedfunctionality.h).
    class SharedFunctionality;

    TaskServer() = default;

    // "TaskServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
