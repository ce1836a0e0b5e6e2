/*
 * Client side of the publish functions. Each request method packs its arguments as named EventData
 * and sends them under a function id; response() uses such an id to choose the signal that carries
 * the result. Pushes follow a similar path: publishPushes() ties function and event names to ids,
 * and pushEvent() turns the resolved id into a signal.
 */
#include "publishclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "publish/publishbuildurl.h"
#include "publish/publishgetproperties.h"
#include "publish/publishsave.h"
#include "publish/publishserver.h"
#include "publish/publishsetproperties.h"

namespace AppServer {

namespace {

// The two pushes in the order of PublishClient::PushMapping.
QList<ClientModule::PushMappingEntry> publishPushes()
{
    return {
        {PublishSetProperties::staticSignature(), PublishSetProperties::eventName(PublishSetProperties::PublishModified),
         PublishClient::PublishModifiedPush},
        {PublishSave::staticSignature(), PublishSave::eventName(PublishSave::Saved), PublishClient::SavedPush},
    };
}

} // namespace

PublishClient::PublishClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // Registers the same table that pushIds() reads, so a push added there reaches both.
    registerPushMappings(publishPushes());
}

QStringList PublishClient::pushIds()
{
    return pushIdsOf(PublishServer::staticName(), publishPushes());
}

void PublishClient::setPublishProperties(const QString& guid, const QList<EventData>& values)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, values);
    sendRequest<PublishServer, PublishSetProperties>(SetPublishProperties, &params, nullptr, DefaultTimeout);
}

void PublishClient::getPublishProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<PublishServer, PublishGetProperties>(GetPublishProperties, &params, nullptr, DefaultTimeout);
}

void PublishClient::buildUrl(const QString& type, const QString& token)
{
    // These names must match the ones PublishBuildUrl::onDoStuff() looks up; a missing one is
    // answered with ParameterError.
    const QList<EventData> params{EventData(QStringLiteral("type"), type), EventData(QStringLiteral("token"), token)};
    sendRequest<PublishServer, PublishBuildUrl>(BuildUrl, &params, nullptr, DefaultTimeout);
}

void PublishClient::save(const QJsonObject& publish)
{
    // The object travels as a variant map, and response() converts the saved record back the same
    // way.
    const QList<EventData> params{EventData(QStringLiteral("publish"), publish.toVariantMap())};
    sendRequest<PublishServer, PublishSave>(Save, &params, nullptr, DefaultTimeout);
}

void PublishClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case GetPublishProperties:
        Q_EMIT sigGetPublishProperties(getPropertyObjectsFromResponse(event));
        break;
    case BuildUrl:
        // The text is empty when the entry is missing, and also when the server has no account id,
        // which PublishBuildUrl still answers with OK.
        Q_EMIT sigBuildUrl(event->param(QStringLiteral("url")).value.toString());
        break;
    case Save:
        // Without a "savedPublish" entry the invalid value turns into an empty map, so sigSaved
        // carries an empty object.
        Q_EMIT sigSaved(QJsonObject::fromVariantMap(event->param(QStringLiteral("savedPublish")).value.toMap()));
        break;
    // SetPublishProperties ends here, so its response emits no signal from this method.
    default:
        break;
    }
}

void PublishClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    case PublishModifiedPush:
        Q_EMIT sigPushPublishModified(text("guid"), text("requestUserGuid"));
        break;
    case SavedPush:
        Q_EMIT sigPushPublishSaved(text("guid"), text("requestUserGuid"));
        break;
    // An id that resolves to neither push is dropped silently.
    default:
        break;
    }
}

} // namespace AppServer
