#include "businesssetproperties.h"

#include "business/businessserver.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

namespace {

// Refuses values the business may not take (BusinessServer::checkValues: an invoice counter
// the numbering could not continue from, tax rates that are no numbers); runs inside the
// write's transaction before the object is written, so a refusal rolls the request back.
void businessCheckValues(RequestEvent* request, const QJsonObject& object)
{
    Session* session = request->session();
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(object.value(QStringLiteral("guid")).toString(),
                                                                        databaseOf(session));
    const DispatchResult::ResponseCode code = BusinessServer::checkValues(session, entityId, object);
    if (code != DispatchResult::OK)
        throw code;
}

} // namespace

QString BusinessSetProperties::staticSignature()
{
    return QStringLiteral("BusinessSetProperties");
}

QString BusinessSetProperties::signature() const
{
    return staticSignature();
}

QString BusinessSetProperties::eventName(int eventId)
{
    return eventId == BusinessModified ? QStringLiteral("BusinessModified") : QString();
}

void BusinessSetProperties::onDoStuff(ProtocolEvent* event)
{
    const PushFunc push = [](RequestEvent* request, const QJsonObject& object) {
        defaultPushFunc(request, object, eventName(BusinessModified));
    };
    processSetProperties(event, BusinessServer::BusinessBundle, push, VerifyAccessFunc(), FallbackAccessFunc(),
                         &businessCheckValues);
}

} // namespace AppServer
