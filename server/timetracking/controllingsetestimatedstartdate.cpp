/*
 * Ties ControllingSetDate to the estimated start: the constructor passes the type, while the
 * checks, the write and the order rule are inherited.
 */
#include "controllingsetestimatedstartdate.h"

#include "timetracking/controllingserversharedfunctionality.h"

namespace AppServer {

ControllingSetEstimatedStartDate::ControllingSetEstimatedStartDate()
    : ControllingSetDate(ControllingServer::SharedFunctionality::EstimatedStart)
{
}

QString ControllingSetEstimatedStartDate::staticSignature()
{
    return QStringLiteral("ControllingSetEstimatedStartDate");
}

QString ControllingSetEstimatedStartDate::signature() const
{
    return staticSignature();
}

} // namespace AppServer
