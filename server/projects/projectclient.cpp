/*
 * Turns calls about projects into requests to the project server module, and its answers and
 * pushes back into signals. Each request slot builds a parameter list and hands it to sendRequest
 * with a Function value; response() picks the signal to emit by that same value. Pushes take a
 * second path: the constructor registers the table from pushes(), and pushEvent() resolves an
 * incoming push id to the mapping id given there. A new request therefore needs a slot and a case
 * in response(), a new push an entry in pushes() and a case in pushEvent().
 */
#include "projectclient.h"

#include "projects/projectcreate.h"
#include "projects/projectgetproperties.h"
#include "projects/projectlist.h"
#include "projects/projectserver.h"
#include "projects/projectsetproperties.h"
#include "projects/projectsetsubscription.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

#include <QVariant>

namespace AppServer {

namespace ProjectClientDetail {

// "filterMode" by ListMode.
const QStringList ListModeNames{QStringLiteral("classic"), QStringLiteral("relevant")};

// Every (function, event) pair the module maps, with its mapping id, in registration order.
QList<ClientModule::PushMappingEntry> pushes()
{
    // Signatures and event names come from the server function classes themselves, so a name
    // changed there changes here too and the two sides cannot drift apart.
    return {
        {ProjectCreate::staticSignature(), ProjectCreate::eventName(ProjectCreate::ProjectCreated),
         ProjectClient::ProjectCreatedPush},
        {ProjectSetProperties::staticSignature(),
         ProjectSetProperties::eventName(ProjectSetProperties::ProjectModified),
         ProjectClient::ProjectModifiedPush},
        {ProjectSetProperties::staticSignature(),
         ProjectSetProperties::eventName(ProjectSetProperties::ProjectModifiedSubscription),
         ProjectClient::ProjectSubscriptionStateChangedPush},
        {ProjectSetSubscription::staticSignature(),
         ProjectSetSubscription::eventName(ProjectSetSubscription::SubscriptionStateChanged),
         ProjectClient::ProjectSubscriptionStateChangedPush},
    };
}

} // namespace ProjectClientDetail

ProjectClient::ProjectClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // Only the pointer type is registered: a queued call carries the address, not the struct, so
    // the filter must stay alive until the slot has run.
    qRegisterMetaType<const ProjectListFilterParameters*>(
        "const AppServer::ProjectClient::ProjectListFilterParameters*");
    registerPushMappings(ProjectClientDetail::pushes());
}

QStringList ProjectClient::pushIds()
{
    // Built from the same table the constructor registers, so an id handed out here is one that
    // pushEvent() has a mapping for.
    return pushIdsOf(ProjectServer::staticName(), ProjectClientDetail::pushes());
}

QList<EventData> ProjectClient::listProjectsParams(const ProjectListFilterParameters* filter)
{
    // Must come first, as every step below reads through filter.
    if (!filter)
        return {};
    // The mode serves as an index into ListModeNames: Relevant is 1 and gives "relevant". A new
    // ListMode value needs its name at the same position in that list.
    const QString modeName = ListFilterParameters::modeName(filter->mode, ProjectClientDetail::ListModeNames);
    QList<EventData> params = filter->commonParams(modeName);
    params << filter->tagParams();
    // The server reads an absent flag as false.
    if (filter->findOnlyTop)
        params << EventData(QStringLiteral("findOnlyTop"), true);
    return params;
}

void ProjectClient::listProjects(const ProjectListFilterParameters* filter)
{
    const QList<EventData> params = listProjectsParams(filter);
    sendRequest<ProjectServer, ProjectList>(ListProjects, &params);
}

void ProjectClient::createProject(const QList<EventData>& properties)
{
    const QList<EventData> params = makeCreateEventData(properties);
    sendRequest<ProjectServer, ProjectCreate>(CreateProject, &params);
}

QString ProjectClient::getProjectProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    QString requestId;
    sendRequest<ProjectServer, ProjectGetProperties>(GetProjectProperties, &params, &requestId);
    return requestId;
}

QString ProjectClient::setProjectProperties(const QString& projectGuid, const QList<EventData>& properties)
{
    const QList<EventData> params = makeSetPropertiesEventData(projectGuid, properties);
    QString requestId;
    // The request id comes back through the last argument, so it has to be read after this call.
    sendRequest<ProjectServer, ProjectSetProperties>(SetProjectProperties, &params, &requestId);
    return requestId;
}

void ProjectClient::setProjectSubscribed(const QString& projectGuid, bool subscriptionState)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), projectGuid),
                                  EventData(QStringLiteral("subscriptionState"), subscriptionState)};
    sendRequest<ProjectServer, ProjectSetSubscription>(SetProjectSubscribed, &params);
}

void ProjectClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case ListProjects:
        Q_EMIT sigProjectList(getPropertyObjectsFromResponse(event), getMoreDataFromResponse(event));
        break;
    case GetProjectProperties:
        Q_EMIT sigGetProjectProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetProjectProperties:
        Q_EMIT sigSetProjectProperties(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    case CreateProject: {
        // The guid alone decides success here: an answer with "guid" gives created = true, one
        // without it gives false and an empty text.
        const QString guid = getTextFromResponse(event, QStringLiteral("guid"));
        Q_EMIT sigProjectCreated(!guid.isEmpty(), guid);
        break;
    }
    case SetProjectSubscribed: {
        QString guid;
        bool state = false;
        if (getGuidAndStateFromResponse(event, QStringLiteral("subscriptionState"), &guid, &state))
            Q_EMIT sigSetSubscriptionState(guid, state);
        break;
    }
    default:
        break;
    }
}

bool ProjectClient::responseError(DispatchResult*, ResponseEvent*, int)
{
    return false;
}

void ProjectClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto value = [event](const char* name) { return event->param(QLatin1String(name)).value; };
    // Switching on the mapping id instead of the push id lets both subscription events, from
    // ProjectSetProperties and ProjectSetSubscription, end in one case; both are therefore read by
    // the same parameter names.
    switch (resolvePushMapping(pushId)) {
    case ProjectCreatedPush:
        Q_EMIT sigPushProjectCreated(value("guid").toString(), value("requestUserGuid").toString());
        break;
    case ProjectModifiedPush:
        Q_EMIT sigPushProjectModified(value("guid").toString(), value("requestUserGuid").toString());
        break;
    case ProjectSubscriptionStateChangedPush:
        Q_EMIT sigPushProjectSubscriptionStateChanged(value("guid").toString(), value("subscriptionState").toBool());
        break;
    default:
        break;
    }
}

} // namespace AppServer
