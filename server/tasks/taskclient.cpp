/*
 * Sends task requests to TaskServer and turns what comes back into Qt signals. A request method
 * packs its arguments into EventData and passes them to sendRequest() with a function id;
 * response() later receives that id and picks the signal to emit. Events the server sends by
 * itself take another path: the constructor registers a table of pushes, and pushEvent() resolves
 * an incoming id against it. Parameter keys are plain texts that have to agree with the server on
 * both paths.
 */
#include "taskclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "tasks/taskcreate.h"
#include "tasks/taskdelete.h"
#include "tasks/taskgetproperties.h"
#include "tasks/tasklist.h"
#include "tasks/taskserver.h"
#include "tasks/tasksetactive.h"
#include "tasks/tasksetproject.h"
#include "tasks/tasksetproperties.h"
#include "tasks/tasksetsubscription.h"

#include <QVariant>

namespace AppServer {

namespace TaskClientDetail {

// "filterMode" by ListMode; the server takes an empty text for the plain list.
const QStringList ListModeNames{QStringLiteral("classic"), QStringLiteral("relevant"), QStringLiteral("active")};

// Every (function, event) pair the module maps, with its mapping id, in registration order.
QList<ClientModule::PushMappingEntry> pushes()
{
    // Two events share TaskSubscriptionStateChangedPush, one from TaskSetProperties and one from
    // TaskSetSubscription, so listeners need a single signal for both. A new push needs a row here
    // and a case in pushEvent(); without the case it ends in the default branch and is dropped.
    return {
        {TaskCreate::staticSignature(), TaskCreate::eventName(TaskCreate::TaskCreated), TaskClient::TaskCreatedPush},
        {TaskDelete::staticSignature(), TaskDelete::eventName(TaskDelete::TaskDeleted), TaskClient::TaskDeletedPush},
        {TaskSetProperties::staticSignature(), TaskSetProperties::eventName(TaskSetProperties::TaskModified),
         TaskClient::TaskModifiedPush},
        {TaskSetProperties::staticSignature(),
         TaskSetProperties::eventName(TaskSetProperties::TaskModifiedSubscription),
         TaskClient::TaskSubscriptionStateChangedPush},
        {TaskSetActive::staticSignature(), TaskSetActive::eventName(TaskSetActive::ActiveStateChanged),
         TaskClient::TaskActiveStateChangedPush},
        {TaskSetProject::staticSignature(), TaskSetProject::eventName(TaskSetProject::ProjectChanged),
         TaskClient::TaskProjectChangedPush},
        {TaskSetSubscription::staticSignature(),
         TaskSetSubscription::eventName(TaskSetSubscription::SubscriptionStateChanged),
         TaskClient::TaskSubscriptionStateChangedPush},
    };
}

} // namespace TaskClientDetail

TaskClient::TaskClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // A queued call stores the pointer, not the filter behind it, so the filter has to stay alive
    // until the slot has run.
    qRegisterMetaType<const TaskListFilterParameters*>("const AppServer::TaskClient::TaskListFilterParameters*");
    registerPushMappings(TaskClientDetail::pushes());
}

QStringList TaskClient::pushIds()
{
    // Built from the same table that the constructor registers, so the ids listed here and those
    // pushEvent() can resolve stay in step.
    return pushIdsOf(TaskServer::staticName(), TaskClientDetail::pushes());
}

QList<EventData> TaskClient::listTasksParams(const TaskListFilterParameters* filter)
{
    // No filter means a request without parameters, not no request: listTasks() sends the empty
    // list all the same.
    if (!filter)
        return {};
    QList<EventData> params;
    // The server reads an absent option as false, so only set ones are sent, and only where
    // the server reads them.
    if (filter->mode == Relevant) {
        const QList<QPair<int, QString>> options{
            {IgnoreProjectState, QStringLiteral("optionIgnoreProjectState")},
            {IgnoreBlocked, QStringLiteral("optionIgnoreBlocked")},
            {IgnoreStartDate, QStringLiteral("optionIgnoreStartDate")},
        };
        // Options are single bits, tested one by one. IgnoreBlocked and IgnoreStartDate together
        // give two parameters, in the order of the table; in a mode other than Relevant the same
        // bits give none.
        for (const auto& option : options) {
            if (filter->options & option.first)
                params << EventData(option.second, true);
        }
    }
    // Unlike the options above, this one is sent in whatever mode is set.
    if (filter->findOnlyTop)
        params << EventData(QStringLiteral("findOnlyTop"), true);
    const QString modeName = ListFilterParameters::modeName(filter->mode, TaskClientDetail::ListModeNames);
    params << filter->commonParams(modeName) << filter->tagParams();
    return params;
}

void TaskClient::listTasks(const TaskListFilterParameters* filter)
{
    const QList<EventData> params = listTasksParams(filter);
    sendRequest<TaskServer, TaskList>(ListTasks, &params);
}

QString TaskClient::getTaskProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    // The id identifies the request, not its result; the properties themselves arrive through
    // sigGetTaskProperties.
    QString requestId;
    sendRequest<TaskServer, TaskGetProperties>(GetTaskProperties, &params, &requestId);
    return requestId;
}

QString TaskClient::setTaskProperties(const QString& taskGuid, const QList<EventData>& properties)
{
    // The answer brings back just the guid, emitted with sigSetTaskProperties, so a listener that
    // needs the stored values has to ask for them.
    const QList<EventData> params = makeSetPropertiesEventData(taskGuid, properties);
    QString requestId;
    sendRequest<TaskServer, TaskSetProperties>(SetTaskProperties, &params, &requestId);
    return requestId;
}

void TaskClient::createTask(const QList<EventData>& properties)
{
    // No guid is passed along by this method; the one of the new task comes with the answer and is
    // read in responseTaskCreate().
    const QList<EventData> params = makeCreateEventData(properties);
    sendRequest<TaskServer, TaskCreate>(CreateTask, &params);
}

void TaskClient::deleteTask(const QString& taskGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), taskGuid)};
    sendRequest<TaskServer, TaskDelete>(DeleteTask, &params);
}

void TaskClient::setTaskActive(const QString& taskGuid, bool activeState)
{
    // Carries the wanted state rather than a request to toggle, so sending it twice asks for the
    // same result. response() expects the same two keys in the answer.
    const QList<EventData> params{EventData(QStringLiteral("guid"), taskGuid),
                                  EventData(QStringLiteral("activeState"), activeState)};
    sendRequest<TaskServer, TaskSetActive>(SetTaskActive, &params);
}

void TaskClient::setTaskProject(const QString& taskGuid, const QString& projectGuid)
{
    // Two guids travel here, so the task goes under "taskGuid" and not under "guid" as in the
    // other requests. The push for a changed project uses the same two keys.
    const QList<EventData> params{EventData(QStringLiteral("taskGuid"), taskGuid),
                                  EventData(QStringLiteral("projectGuid"), projectGuid)};
    sendRequest<TaskServer, TaskSetProject>(SetTaskProject, &params);
}

void TaskClient::setTaskSubscribed(const QString& taskGuid, bool subscriptionState)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), taskGuid),
                                  EventData(QStringLiteral("subscriptionState"), subscriptionState)};
    sendRequest<TaskServer, TaskSetSubscription>(SetTaskSubscribed, &params);
}

void TaskClient::response(ResponseEvent* event, int functionId)
{
    // Declared ahead of the switch because two cases share them and a case label may not jump over
    // an initialisation.
    QString guid;
    bool state = false;
    switch (functionId) {
    case ListTasks:
        Q_EMIT sigTaskList(getPropertyObjectsFromResponse(event), getMoreDataFromResponse(event));
        break;
    case GetTaskProperties:
        Q_EMIT sigGetTaskProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetTaskProperties:
        Q_EMIT sigSetTaskProperties(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    case CreateTask:
        responseTaskCreate(event);
        break;
    case DeleteTask:
        responseTaskDelete(event);
        break;
    case SetTaskActive:
        // The signal is emitted only if the guid and the state could both be taken from the
        // answer; otherwise nothing is emitted.
        if (getGuidAndStateFromResponse(event, QStringLiteral("activeState"), &guid, &state))
            Q_EMIT sigSetActiveState(guid, state);
        break;
    case SetTaskSubscribed:
        if (getGuidAndStateFromResponse(event, QStringLiteral("subscriptionState"), &guid, &state))
            Q_EMIT sigSetSubscriptionState(guid, state);
        break;
    case SetTaskProject:
    default:
        // The new project is told by the push "ProjectChanged", the end by sigQueueEmpty.
        break;
    }
}

void TaskClient::responseTaskCreate(ResponseEvent* event)
{
    // An empty guid is the sign of failure. The signal is emitted either way, as (false, "") in
    // that case, so a listener waiting for the outcome hears of it.
    const QString guid = getTextFromResponse(event, QStringLiteral("guid"));
    Q_EMIT sigTaskCreated(!guid.isEmpty(), guid);
}

void TaskClient::responseTaskDelete(ResponseEvent* event)
{
    // Same rule as for creation: the task counts as deleted only if the answer names its guid.
    const QString guid = getTextFromResponse(event, QStringLiteral("guid"));
    Q_EMIT sigTaskDeleted(!guid.isEmpty(), guid);
}

bool TaskClient::responseError(DispatchResult*, ResponseEvent*, int)
{
    // No argument is looked at and nothing is emitted, so an error that arrives here does not show
    // up as sigTaskCreated or sigTaskDeleted with false.
    return false;
}

void TaskClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto value = [event](const char* name) { return event->param(QLatin1String(name)).value; };
    // The text id is translated to the mapping id of the pushes() table, which makes a switch
    // possible.
    switch (resolvePushMapping(pushId)) {
    case TaskCreatedPush:
        Q_EMIT sigPushTaskCreated(value("guid").toString(), value("requestUserGuid").toString());
        break;
    case TaskDeletedPush:
        Q_EMIT sigPushTaskDeleted(value("guid").toString());
        break;
    case TaskModifiedPush:
        Q_EMIT sigPushTaskModified(value("guid").toString(), value("requestUserGuid").toString());
        break;
    case TaskActiveStateChangedPush:
        Q_EMIT sigPushTaskActiveStateChanged(value("guid").toString(), value("activeState").toBool());
        break;
    case TaskProjectChangedPush:
        // Four strings in a row, so the compiler would not notice a swap: task, new project,
        // requesting user, and the old project last.
        Q_EMIT sigPushTaskProjectChanged(value("taskGuid").toString(), value("projectGuid").toString(),
                                         value("requestUserGuid").toString(), value("oldProjectGuid").toString());
        break;
    case TaskSubscriptionStateChangedPush:
        // Reached by both events that share this mapping id, so each of them has to supply "guid"
        // and "subscriptionState".
        Q_EMIT sigPushTaskSubscriptionStateChanged(value("guid").toString(), value("subscriptionState").toBool());
        break;
    default:
        break;
    }
}

} // namespace AppServer
