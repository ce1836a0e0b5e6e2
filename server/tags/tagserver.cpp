/*
 * Registers the tag functions and the tag serialisation handlers, and holds the check that a
 * request's guid passes before the object's tags are touched. That check reports failure by
 * throwing a response code, so a function calling it needs a catch around the call, as TagSave
 * has.
 */
#include "tagserver.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "functions/serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/requestevent.h"
#include "serialization/serialdocument.h"
#include "session/session.h"
#include "tags/taggetproperties.h"
#include "tags/taglist.h"
#include "tags/tagload.h"
#include "tags/tagsave.h"
#include "tags/tagserialization.h"

namespace AppServer {

QString TagServer::staticName()
{
    return QStringLiteral("TagServer");
}

QString TagServer::name() const
{
    return staticName();
}

void TagServer::createFunctions()
{
    registerFunction(new TagList);
    registerFunction(new TagLoad);
    registerFunction(new TagSave);
    registerFunction(new TagGetProperties);
}

void TagServer::registerSerializationHandlers()
{
    SerialDocument::registerEntityType(TagEntityType, exportTagEntity, importTagEntity);
}

QString TagServer::requiredObjectGuid(RequestEvent* request, DispatchResult* result)
{
    const QString guid = ServerFunction::getStringParameter(QStringLiteral("guid"), request, result);
    if (guid.isEmpty())
        throw DispatchResult::ExecError;
    Database* db = databaseOf(request->session());
    if (!db)
        throw DispatchResult::ExecError;
    // The entity type is not looked at: a live entity of whatever type passes, while a
    // soft-deleted one counts as unknown.
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM entity_data WHERE guid = ? AND deleted = 0"));
    query.addBindValue(guid);
    // A statement that fails is kept apart from one that finds no row: the first gives ExecError,
    // the second blames the request's guid.
    if (!query.exec())
        throw DispatchResult::ExecError;
    if (!query.next())
        throw DispatchResult::ParameterError;
    return guid;
}

} // namespace AppServer
