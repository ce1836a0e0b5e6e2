/*
 * Hands the event to the base class's generic property write over the customer bundle and plugs in
 * two callbacks: checkValues, which can refuse an object before it is written, and push, which
 * announces a written customer as CustomerModified.
 */
#include "customersetproperties.h"

#include "business/customerserver.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

QString CustomerSetProperties::staticSignature()
{
    return QStringLiteral("CustomerSetProperties");
}

QString CustomerSetProperties::signature() const
{
    return staticSignature();
}

QString CustomerSetProperties::eventName(int eventId)
{
    return eventId == CustomerModified ? QStringLiteral("CustomerModified") : QString();
}

void CustomerSetProperties::onDoStuff(ProtocolEvent* event)
{
    const PushFunc push = [](RequestEvent* request, const QJsonObject& object) {
        defaultPushFunc(request, object, eventName(CustomerModified));
    };
    // Runs inside the write's transaction before the object is written, so a refusal rolls the
    // request back.
    const BeforeWriteFunc checkValues = [](RequestEvent* request, const QJsonObject& object) {
        Session* session = request->session();
        // The object names its customer by guid, while CustomerServer::checkValues wants the
        // entity id, hence the lookup.
        const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(
            object.value(QStringLiteral("guid")).toString(), databaseOf(session));
        const DispatchResult::ResponseCode code = CustomerServer::checkValues(session, entityId, object);
        if (code != DispatchResult::OK)
            throw code;
    };
    // The two empty functions fill the access callbacks, so this class adds no access rule of its
    // own to processSetProperties.
    processSetProperties(event, CustomerServer::CustomerBundle, push, VerifyAccessFunc(), FallbackAccessFunc(),
                         checkValues);
}

} // namespace AppServer
