/*
 * Supplies the generic property write with the two decisions that are specific to efforts: whether
 * the requester may write an object, and what is announced for it. onDoStuff hands both to
 * processSetProperties as callbacks, and each finds its object by the "guid" entry of the JSON
 * object it is given.
 */
#include "timeeffortsetproperties.h"

#include "access/accessvalidator.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QJsonObject>

namespace AppServer {

QString TimeEffortSetProperties::staticSignature()
{
    return QStringLiteral("TimeEffortSetProperties");
}

QString TimeEffortSetProperties::signature() const
{
    return staticSignature();
}

QString TimeEffortSetProperties::eventName(int eventId)
{
    return eventId == TimeEffortModified ? QStringLiteral("TimeEffortModified") : QString();
}

void TimeEffortSetProperties::onDoStuff(ProtocolEvent* event)
{
    // Returning true lets an object pass this check; for an effort the answer of verifyCreator
    // decides. Without captures, the callback takes session and database from the request.
    const auto ownEffort = [](RequestEvent* request, const QJsonObject& object) {
        const QString guid = object.value(QStringLiteral("guid")).toString();
        // Entities of other types are skipped by the write; only efforts need their owner.
        if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(request->session()))
            != TimeEffortServer::TimeEffortEntityType)
            return true;
        return AccessValidator::instance()->verifyCreator(request, guid);
    };
    const auto push = [](RequestEvent* request, const QJsonObject& object) {
        const QString guid = object.value(QStringLiteral("guid")).toString();
        // The source object is looked up anew for each guid, since the efforts written may belong
        // to different source objects.
        const QString source = TimeEffortServer::SharedFunctionality(request->session()).determineSourceObject(guid);
        queuePush(PushFactory::build(eventName(TimeEffortModified), request,
                                     {EventData(QStringLiteral("guid"), guid),
                                      EventData(QStringLiteral("requestUserGuid"),
                                                AccessValidator::requestUserGuid(request)),
                                      EventData(QStringLiteral("srcObjGuid"), source)}),
                  PushToSubscribers);
    };
    processSetProperties(event, TimeEffortServer::TimeEffortBundle, push, ownEffort);
}

} // namespace AppServer
