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

// The answer's text of name; empty when it lacks a valid one.
QString answerText(ResponseEvent* event, const QString& name)
{
    const QVariant value = event->param(name).value;
    return value.isValid() ? value.toString() : QString();
}

// The answer's "guid" and its "subscriptionState"; false when it lacks a valid value of either.
bool answerSubscription(ResponseEvent* event, QString* guid, bool* state)
{
    const QVariant guidValue = event->param(QStringLiteral("guid")).value;
    const QVariant stateValue = event->param(QStringLiteral("subscriptionState")).value;
    if (!guidValue.isValid() || guidValue.isNull() || !stateValue.isValid() || stateValue.isNull())
        return false;
    *guid = guidValue.toString();
    *state = stateValue.toBool();
    return true;
}

// "moreData" of a list answer: -1 when it is missing or null, else 1 for true and 0 for false.
int answerMoreData(ResponseEvent* event)
{
    const QVariant value = event->param(QStringLiteral("moreData")).value;
    return value.isValid() && !value.isNull() ? int(value.toBool()) : -1;
}

// "filterMode" of a list mode.
QString listModeName(int mode)
{
    switch (mode) {
    case ProjectClient::Classic:
        return QStringLiteral("classic");
    case ProjectClient::Relevant:
        return QStringLiteral("relevant");
    default:
        return QString();
    }
}

// Every (function, event) pair the module maps, with its mapping id, in registration order.
struct Push
{
    QString function;
    QString event;
    int mapping;
};

QList<Push> pushes()
{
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
    qRegisterMetaType<const ProjectListFilterParameters*>(
        "const AppServer::ProjectClient::ProjectListFilterParameters*");
    for (const ProjectClientDetail::Push& push : ProjectClientDetail::pushes())
        registerPushMapping(push.function, push.event, push.mapping);
}

QStringList ProjectClient::pushIds()
{
    QStringList ids;
    for (const ProjectClientDetail::Push& push : ProjectClientDetail::pushes())
        ids << PushEvent::makeId(ProjectServer::staticName(), push.function, push.event);
    return ids;
}

QList<EventData> ProjectClient::listProjectsParams(const ProjectListFilterParameters* filter)
{
    if (!filter)
        return {};
    QList<EventData> params{
        EventData(QStringLiteral("filterUserGuids"), filter->userGuids),
        EventData(QStringLiteral("filterStatus"), filter->statusFilter),
        EventData(QStringLiteral("filterString"), filter->filterString),
        EventData(QStringLiteral("offsetPosition"), filter->offsetPosition),
        EventData(QStringLiteral("offsetCount"), filter->offsetCount),
        EventData(QStringLiteral("sortRole"), filter->sortRole),
        EventData(QStringLiteral("sortAsc"), filter->sortAscending),
        EventData(QStringLiteral("filterMode"), ProjectClientDetail::listModeName(filter->mode)),
        EventData(QStringLiteral("properties"), filter->properties),
        EventData(QStringLiteral("requireWriteable"), filter->requireWriteable),
    };
    // The server reads absent tags as no tag condition and an absent flag as false.
    if (!filter->tagNames.isEmpty())
        params << EventData(QStringLiteral("filterTagNames"), filter->tagNames);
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
        Q_EMIT sigProjectList(getPropertyObjectsFromResponse(event), ProjectClientDetail::answerMoreData(event));
        break;
    case GetProjectProperties:
        Q_EMIT sigGetProjectProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetProjectProperties:
        Q_EMIT sigSetProjectProperties(ProjectClientDetail::answerText(event, QStringLiteral("guid")));
        break;
    case CreateProject: {
        const QString guid = ProjectClientDetail::answerText(event, QStringLiteral("guid"));
        Q_EMIT sigProjectCreated(!guid.isEmpty(), guid);
        break;
    }
    case SetProjectSubscribed: {
        QString guid;
        bool state = false;
        if (ProjectClientDetail::answerSubscription(event, &guid, &state))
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
