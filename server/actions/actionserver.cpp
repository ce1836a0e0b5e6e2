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
#include "db/orvosqlquery.h"
#include "protocol/protocolevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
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

bool ActionServer::isLiveEntity(Session* session, const QString& guid, qint32 entityType)
{
    Database* db = databaseOf(session);
    if (!db || guid.isEmpty())
        return false;
    if (entityType != 0 && DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != entityType)
        return false;
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM entity_data WHERE guid = :guid AND deleted = 0"));
    query.bindValue(QStringLiteral(":guid"), guid);
    return query.exec() && query.next();
}

bool ActionServer::hasContextAccess(ProtocolEvent* event, const QString& guid, int accessType)
{
    return !AccessValidator::instance()->contextAccessFilter(event->session(), {guid}, accessType).isEmpty();
}

bool ActionServer::mayWriteActionsOf(ProtocolEvent* event, const QString& objectGuid)
{
    return AccessValidator::instance()->validateAccess(event, objectGuid)
        && hasContextAccess(event, objectGuid, AccessTypeIds::WriteContext);
}

DispatchResult::ResponseCode ActionServer::sourceOfAction(Session* session, const QString& guid, QString* sourceGuid)
{
    if (!isLiveEntity(session, guid, SharedFunctionality::ActionEntityType))
        return DispatchResult::ParameterError;
    const QString source = SharedFunctionality(session).determineSourceObject(guid);
    if (source.isEmpty())
        return DispatchResult::AccessDenied;
    if (sourceGuid)
        *sourceGuid = source;
    return DispatchResult::OK;
}

} // namespace AppServer
