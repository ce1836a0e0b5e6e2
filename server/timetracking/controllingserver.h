#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "ControllingServer": the planning dates of tasks and projects, an estimated start
// and a due date, each kept on a date event (entity type "event") that the task or project
// links to with a "begin" or an "end" link. Several objects may share one event; it stays owned
// (its creator column) by one of them. The dates change only through this module; the
// properties "startDateEstimated" and "dueDate" of tasks and projects read them from here.
//
// Functions, in registration order: ControllingGetEstimatedStartDate, ControllingGetDueDate,
// ControllingSetEstimatedStartDate, ControllingSetDueDate, ControllingListDateEvents. A set
// needs the write right of the object's type and write_context on a live task or project; a
// get answers only for objects the requester may read; lists leave out the events of deleted
// and unreadable tasks and projects. Each set commits in one transaction and pushes "Modified"
// after the commit; a refused or failed set leaves nothing and pushes nothing.
class ControllingServer : public ServerModule
{
    Q_OBJECT

public:
    // The date-event store (controllingserversharedfunctionality.h).
    class SharedFunctionality;

    ControllingServer() = default;

    // "ControllingServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
