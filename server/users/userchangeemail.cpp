/*
 * Answers a request to change a user's e-mail address by checking the caller and the target, then
 * passing both guids and the address to the server object. The checks run from right to parameters
 * to target, and the first that fails throws a response code, which the single catch writes into
 * the result. Both outcomes meet at one sigDone, so a refused request is answered as well. OK
 * tells the client that the checks passed, not that the address has changed.
 */
#include "userchangeemail.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/servercontext.h"
#include "session/session.h"
#include "users/userserver.h"

namespace AppServer {

namespace {

// Whether guid names a user who may still log in: neither deleted nor archived.
bool namesLiveUser(Database* db, const QString& guid)
{
    OrvoSqlQuery query(db);
    // The archive row is optional: with LEFT JOIN and COALESCE a user without one counts as 0, not
    // archived, where an inner join would drop that user. A failed query gives false as well, so
    // the caller answers it like an unknown guid.
    query.prepare(QStringLiteral("SELECT entity_data.entity_id FROM entity_data"
                                 " LEFT JOIN field_archived_data ON field_archived_data.entity_id = entity_data.entity_id"
                                 " WHERE entity_data.guid = ? AND entity_data.entity_type = ? AND entity_data.deleted = 0"
                                 " AND COALESCE(field_archived_data.field_value, 0) = 0"));
    query.addBindValue(guid);
    query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db));
    return query.exec() && query.next();
}

} // namespace

QString UserChangeEmail::staticSignature()
{
    return QStringLiteral("UserChangeEmail");
}

QString UserChangeEmail::signature() const
{
    return staticSignature();
}

QString UserChangeEmail::eventName(int eventId)
{
    switch (eventId) {
    case PinReceived:
        return QStringLiteral("PinReceived");
    case WebError:
        return QStringLiteral("WebError");
    default:
        return QString();
    }
}

void UserChangeEmail::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        if (!db)
            throw DispatchResult::ExecError;
        // An empty requester must not count as the own user: a request without "userGuid" also
        // yields an empty text, and two empty texts would compare equal and skip the right check.
        const QString requesterGuid = AccessValidator::requestUserGuid(event);
        // One's own address needs no right.
        const bool ownUser = !requesterGuid.isEmpty()
                             && request->param(QStringLiteral("userGuid")).value.toString() == requesterGuid;
        if (!ownUser && !AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteUser))
            throw DispatchResult::AccessDenied;
        const QString userGuid = getStringParameter(QStringLiteral("userGuid"), request, result);
        const QString email = getStringParameter(QStringLiteral("email"), request, result);
        if (userGuid.isEmpty() || email.isEmpty() || !namesLiveUser(db, userGuid))
            throw DispatchResult::ParameterError;
        if (ServerContext* server = session->server())
            server->orvoUserMailchange(requesterGuid, userGuid, email);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
