#pragma once

#include "connection/clientmodule.h"
#include "connection/listfilterparameters.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "TaskServer": lists, reads, creates, deletes and changes tasks,
// marks them active, moves them to another project and subscribes the session's user, and
// turns the task pushes into signals.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class TaskClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ListTasks = 0,
        GetTaskProperties = 1,
        SetTaskProperties = 2,
        CreateTask = 3,
        DeleteTask = 4,
        SetTaskActive = 5,
        SetTaskProject = 6,
        SetTaskSubscribed = 7,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping. A subscription change made by a property write
    // and one made by setTaskSubscribed share one id, and so one signal.
    enum PushMapping {
        TaskCreatedPush = 0,
        TaskDeletedPush = 1,
        TaskModifiedPush = 2,
        TaskActiveStateChangedPush = 3,
        TaskProjectChangedPush = 4,
        TaskSubscriptionStateChangedPush = 5,
    };

    // TaskListFilterParameters::mode; any other value sends an empty "filterMode", which the
    // server treats as Classic.
    enum ListMode {
        Classic = 0,
        Relevant = 1,
        Active = 2,
    };

    // Bits of TaskListFilterParameters::options; sent only in the Relevant mode.
    enum ListOption {
        IgnoreProjectState = 1,
        IgnoreBlocked = 2,
        IgnoreStartDate = 4,
    };

    // What listTasks asks for; read only, not kept. mode is a ListMode.
    struct TaskListFilterParameters : ListFilterParameters
    {
        // ListOption bits.
        int options = 0;
    };

    TaskClient(const AuthData& auth, Client* client);

    // The push ids of the seven mapped pushes, in the order of their registration.
    static QStringList pushIds();

    // The parameters listTasks sends, in order: none for a null filter; else the option
    // parameters of the set bits (Relevant mode only), "findOnlyTop" when asked for, then
    // "filterUserGuids", "filterStatus", "filterString", "offsetPosition", "offsetCount",
    // "sortRole", "sortAsc", "filterMode", "properties", "requireWriteable", and last
    // "filterTagNames" when there are tag names.
    static QList<EventData> listTasksParams(const TaskListFilterParameters* filter);

public Q_SLOTS:
    // A null filter sends no parameters. Answer: sigTaskList.
    void listTasks(const AppServer::TaskClient::TaskListFilterParameters* filter);
    // Answer: sigGetTaskProperties. Returns the request id.
    QString getTaskProperties(const QStringList& guids, const QStringList& properties);
    // Answer: sigSetTaskProperties, with an empty guid (the server answers no data). Returns
    // the request id.
    QString setTaskProperties(const QString& taskGuid, const QList<AppServer::EventData>& properties);
    // Answer: sigTaskCreated.
    void createTask(const QList<AppServer::EventData>& properties);
    // Answer: sigTaskDeleted.
    void deleteTask(const QString& taskGuid);
    // Answer: sigSetActiveState.
    void setTaskActive(const QString& taskGuid, bool activeState);
    // An empty projectGuid takes the task out of its project. No answer signal: the change
    // arrives as sigPushTaskProjectChanged, the end of the request as sigQueueEmpty.
    void setTaskProject(const QString& taskGuid, const QString& projectGuid);
    // Answer: sigSetSubscriptionState.
    void setTaskSubscribed(const QString& taskGuid, bool subscriptionState);

Q_SIGNALS:
    // moreData: 1 more tasks may follow, 0 none, -1 the answer did not say.
    void sigTaskList(QJsonArray objects, int moreData = -1);
    // created is false, and the guid empty, when the answer names no guid.
    void sigTaskCreated(bool created, QString taskGuid);
    void sigTaskDeleted(bool deleted, QString taskGuid);
    void sigGetTaskProperties(QJsonArray objects);
    void sigSetTaskProperties(QString taskGuid);
    // Emitted only when the answer holds both values.
    void sigSetActiveState(QString taskGuid, bool activeState);
    void sigSetSubscriptionState(QString taskGuid, bool subscriptionState);
    // requestUserGuid: the user whose request caused the change.
    void sigPushTaskCreated(QString taskGuid, QString requestUserGuid);
    void sigPushTaskDeleted(QString taskGuid);
    void sigPushTaskModified(QString taskGuid, QString requestUserGuid);
    void sigPushTaskActiveStateChanged(QString taskGuid, bool activeState);
    void sigPushTaskProjectChanged(QString taskGuid, QString projectGuid, QString requestUserGuid,
                                   QString oldProjectGuid);
    void sigPushTaskSubscriptionStateChanged(QString taskGuid, bool subscriptionState);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
    // Leaves every failure to the base's sigError.
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;

private:
    void responseTaskCreate(ResponseEvent* event);
    void responseTaskDelete(ResponseEvent* event);
};

} // namespace AppServer
