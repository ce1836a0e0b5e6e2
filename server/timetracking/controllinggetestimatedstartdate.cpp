/*
 * Binds the shared date lookup to the EstimatedStart event type and supplies the name that
 * signature() reports for it.
 */
#include "controllinggetestimatedstartdate.h"

#include "timetracking/controllingserversharedfunctionality.h"

namespace AppServer {

ControllingGetEstimatedStartDate::ControllingGetEstimatedStartDate()
    : ControllingGetDate(ControllingServer::SharedFunctionality::EstimatedStart)
{
}

QString ControllingGetEstimatedStartDate::staticSignature()
{
    return QStringLiteral("ControllingGetEstimatedStartDate");
}

QString ControllingGetEstimatedStartDate::signature() const
{
    return staticSignature();
}

} // namespace AppServer
