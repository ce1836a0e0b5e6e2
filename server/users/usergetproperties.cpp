/*
 * Answers property reads for users by handing the whole event to the inherited
 * processGetProperties with the user bundle's id.
 */
#include "usergetproperties.h"

#include "schema/applicationids.h"
#include "users/userserver.h"

namespace AppServer {

QString UserGetProperties::staticSignature()
{
    return QStringLiteral("UserGetProperties");
}

QString UserGetProperties::signature() const
{
    return staticSignature();
}

void UserGetProperties::onDoStuff(ProtocolEvent* event)
{
    processGetProperties(event, BundleIds::User);
}

} // namespace AppServer
