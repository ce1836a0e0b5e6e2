/*
 * Ties ControllingSetDate to the due date: the constructor passes the type, and the request
 * handling is inherited from the base class.
 */
#include "controllingsetduedate.h"

#include "timetracking/controllingserversharedfunctionality.h"

namespace AppServer {

ControllingSetDueDate::ControllingSetDueDate()
    : ControllingSetDate(ControllingServer::SharedFunctionality::DueDate)
{
}

QString ControllingSetDueDate::staticSignature()
{
    return QStringLiteral("ControllingSetDueDate");
}

QString ControllingSetDueDate::signature() const
{
    return staticSignature();
}

} // namespace AppServer
