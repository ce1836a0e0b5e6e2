/*
 * Puts a check for notes in front of the generic property write. onDoStuff() first lets
 * checkObjects() go through the objects and calls processSetProperties() only when none is
 * refused, with the note bundle and pushModified() as the function that builds the push. A refusal
 * is answered here with its own result and sigDone; otherwise the answer is left to
 * processSetProperties().
 */
#include "notesetproperties.h"

#include "access/accessvalidator.h"
#include "messaging/noteserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

QString NoteSetProperties::staticSignature()
{
    return QStringLiteral("NoteSetProperties");
}

QString NoteSetProperties::signature() const
{
    return staticSignature();
}

QString NoteSetProperties::eventName(int eventId)
{
    return eventId == NoteModified ? QStringLiteral("NoteModified") : QString();
}

void NoteSetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    const DispatchResult::ResponseCode refusal = checkObjects(request);
    if (refusal != DispatchResult::OK) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(refusal);
        Q_EMIT sigDone(event, result);
        return;
    }
    processSetProperties(event, NoteServer::NoteBundle, &NoteSetProperties::pushModified);
}

DispatchResult::ResponseCode NoteSetProperties::checkObjects(RequestEvent* request)
{
    const EventData& objectsParam = request->param(QStringLiteral("objects"));
    if (!objectsParam.value.isValid())
        return DispatchResult::ParameterError;
    Database* db = databaseOf(request->session());
    const QVariantList objects = objectsParam.value.toList();
    for (const QVariant& object : objects) {
        // An object without "guid", or an entry that is no map, gives an empty guid here, which
        // names no note and is therefore refused.
        const QString guid = object.toMap().value(QStringLiteral("guid")).toString();
        // Both tests are needed: being the creator says nothing about the type, and the requester
        // may have created other entities too. One bad object refuses the whole request: if the
        // second of three fails, the third is not looked at.
        if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != NoteServer::NoteEntityType
            || !AccessValidator::instance()->verifyCreator(request, guid))
            return DispatchResult::AccessDenied;
    }
    return DispatchResult::OK;
}

// The push tells which note changed but not what changed, so a receiver that needs the new values
// has to read the note again.
void NoteSetProperties::pushModified(RequestEvent* request, const QJsonObject& object)
{
    const QString userGuid = AccessValidator::requestUserGuid(request);
    const QString guid = object.value(QStringLiteral("guid")).toString();
    PushProtocol* push = PushFactory::build(eventName(NoteModified), request,
                                            {EventData(QStringLiteral("guid"), guid),
                                             EventData(QStringLiteral("requestUserGuid"), userGuid)});
    // Only the requester's own notes get here, so the requester is the owner.
    push->setRecipients({userGuid});
    queuePush(push, PushToSubscribers);
}

} // namespace AppServer
