/*
 * Changes names and values of existing actions through the generic property write. A first pass
 * over all objects refuses bad input before anything is written. The generic write then gets two
 * callbacks: one decides on the rights for an object, the other announces its change. Both find
 * the action's source object anew from its guid, since the first pass hands on no results.
 */
#include "actionsetproperties.h"

#include "access/accessvalidator.h"
#include "actions/actionserver.h"
#include "actions/actionserversharedfunctionality.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"

#include <QJsonObject>

namespace AppServer {

namespace ActionSetPropertiesDetail {

const QString GuidKey = QStringLiteral("guid");

} // namespace ActionSetPropertiesDetail

QString ActionSetProperties::staticSignature()
{
    return QStringLiteral("ActionSetProperties");
}

QString ActionSetProperties::signature() const
{
    return staticSignature();
}

QString ActionSetProperties::eventName(int eventId)
{
    return eventId == ActionModified ? QStringLiteral("ActionModified") : QString();
}

void ActionSetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Must come before processSetProperties, which is not told about value rules or missing source
    // objects. A refusal is answered here and ends the request.
    const DispatchResult::ResponseCode refusal = checkObjects(request);
    if (refusal != DispatchResult::OK) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(refusal);
        Q_EMIT sigDone(event, result);
        return;
    }
    processSetProperties(event, ActionServer::SharedFunctionality::ActionBundleId, &ActionSetProperties::pushModified,
                         &ActionSetProperties::mayWrite);
}

DispatchResult::ResponseCode ActionSetProperties::checkObjects(RequestEvent* request)
{
    const QVariant objectsParam = request->param(QStringLiteral("objects")).value;
    if (!objectsParam.isValid())
        return DispatchResult::ParameterError;
    const QVariantList objects = objectsParam.toList();
    // Remembered instead of returned at once, so that a ParameterError further down the list takes
    // precedence. An action without source followed by an unknown guid gives ParameterError;
    // followed by valid ones only, AccessDenied.
    bool withoutSource = false;
    for (const QVariant& object : objects) {
        const QVariantMap values = object.toMap();
        // The same input check as on creation: a value is a whole number.
        const auto value = values.constFind(QStringLiteral("value"));
        // A missing "value" is fine, but one that is present must be a number: 3.0 passes, while
        // 2.5, true and an invalid value are refused.
        if (value != values.cend() && !ActionServer::SharedFunctionality::toWholeNumber(value.value(), nullptr))
            return DispatchResult::ParameterError;
        const QString guid = values.value(ActionSetPropertiesDetail::GuidKey).toString();
        const DispatchResult::ResponseCode code = ActionServer::sourceOfAction(request->session(), guid, nullptr);
        if (code == DispatchResult::AccessDenied)
            withoutSource = true;
        else if (code != DispatchResult::OK)
            return code;
    }
    return withoutSource ? DispatchResult::AccessDenied : DispatchResult::OK;
}

// Rights are held on the source object, not on the action. If the link is gone by the time of
// writing, the source is empty and the write is denied without asking the validator.
bool ActionSetProperties::mayWrite(RequestEvent* request, const QJsonObject& object)
{
    const QString source =
        ActionServer::SharedFunctionality(request->session()).determineSourceObject(object.value(ActionSetPropertiesDetail::GuidKey).toString());
    return !source.isEmpty() && AccessValidator::instance()->mayWriteObject(request, source);
}

// The event carries the source object as "parentObjGuid", so receivers can tell which object's
// list changed without looking up the action.
void ActionSetProperties::pushModified(RequestEvent* request, const QJsonObject& object)
{
    const QString guid = object.value(ActionSetPropertiesDetail::GuidKey).toString();
    const QList<EventData> data{
        EventData(ActionSetPropertiesDetail::GuidKey, guid),
        EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(request)),
        EventData(QStringLiteral("parentObjGuid"),
                  ActionServer::SharedFunctionality(request->session()).determineSourceObject(guid)),
    };
    queuePush(PushFactory::build(eventName(ActionModified), request, data), PushToSubscribers);
}

} // namespace AppServer
