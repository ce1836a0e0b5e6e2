/*
 * Ties the action functions and the export and import handlers to their module. It also holds the
 * lookup from an action to the object whose rights govern it, which request handlers use before
 * they touch an existing action.
 */
#include "actionserver.h"

#include "access/accessvalidator.h"
#include "actions/actioncreate.h"
#include "actions/actiondelete.h"
#include "actions/actiongetproperties.h"
#include "actions/actionlist.h"
#include "actions/actionsave.h"
#include "actions/actionserialization.h"
#include "actions/actionserversharedfunctionality.h"
#include "actions/actionsetproperties.h"
#include "db/database.h"
#include "protocol/protocolevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "session/session.h"

namespace AppServer {

QString ActionServer::staticName()
{
    return QStringLiteral("ActionServer");
}

QString ActionServer::name() const
{
    return staticName();
}

void ActionServer::createFunctions()
{
    registerFunction(new ActionGetProperties);
    registerFunction(new ActionCreate);
    registerFunction(new ActionDelete);
    registerFunction(new ActionSetProperties);
    registerFunction(new ActionList);
    registerFunction(new ActionSave);
}

void ActionServer::registerSerializationHandlers()
{
    SerialDocument::registerEntityType(SharedFunctionality::ActionEntityType, exportActionEntity, importActionEntity);
}

// Liveness is tested before the link, so callers can tell a wrong guid (ParameterError) from a
// live action without an object (AccessDenied). On refusal *sourceGuid stays untouched; callers
// needing only the code pass null.
DispatchResult::ResponseCode ActionServer::sourceOfAction(Session* session, const QString& guid, QString* sourceGuid)
{
    if (!Utility::SqlUtil(session).isLiveEntity(guid, SharedFunctionality::ActionEntityType))
        return DispatchResult::ParameterError;
    const QString source = SharedFunctionality(session).determineSourceObject(guid);
    if (source.isEmpty())
        return DispatchResult::AccessDenied;
    if (sourceGuid)
        *sourceGuid = source;
    return DispatchResult::OK;
}

} // namespace AppServer
