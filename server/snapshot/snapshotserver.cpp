/*
 * Supplies the snapshot module's name and registers its three functions, taking each signature
 * from the function's own class and not repeating it here.
 */
#include "snapshotserver.h"

#include "snapshot/snapshotcreate.h"
#include "snapshot/snapshotlist.h"
#include "snapshot/snapshotload.h"

namespace AppServer {

QString SnapshotServer::staticName()
{
    return QStringLiteral("SnapshotServer");
}

QString SnapshotServer::name() const
{
    return staticName();
}

void SnapshotServer::createFunctions()
{
    registerFunction(new SnapshotList);
    registerFunction(new SnapshotLoad);
    registerFunction(new SnapshotCreate);
}

} // namespace AppServer
