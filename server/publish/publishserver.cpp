/*
 * Gives the publish module its name and fills it with a new object of each of its four functions,
 * so module instances do not share function objects.
 */
#include "publishserver.h"

#include "publish/publishbuildurl.h"
#include "publish/publishgetproperties.h"
#include "publish/publishsave.h"
#include "publish/publishsetproperties.h"

namespace AppServer {

QString PublishServer::staticName()
{
    return QStringLiteral("PublishServer");
}

QString PublishServer::name() const
{
    return staticName();
}

void PublishServer::createFunctions()
{
    registerFunction(new PublishSetProperties);
    registerFunction(new PublishGetProperties);
    registerFunction(new PublishBuildUrl);
    registerFunction(new PublishSave);
}

} // namespace AppServer
