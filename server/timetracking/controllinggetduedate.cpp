/*
 * Binds the shared date lookup to the DueDate event type and supplies the name that signature()
 * reports for it.
 */
#include "controllinggetduedate.h"

#include "timetracking/controllingserversharedfunctionality.h"

namespace AppServer {

ControllingGetDueDate::ControllingGetDueDate()
    : ControllingGetDate(ControllingServer::SharedFunctionality::DueDate)
{
}

QString ControllingGetDueDate::staticSignature()
{
    return QStringLiteral("ControllingGetDueDate");
}

QString ControllingGetDueDate::signature() const
{
    return staticSignature();
}

} // namespace AppServer
