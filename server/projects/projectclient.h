#pragma once

#include "connection/clientmodule.h"
#include "connection/listfilterparameters.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "ProjectServer": lists, reads, creates and changes projects
// and subscribes the session's user, and turns the project pushes into signals.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class ProjectClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ListProjects = 0,
        GetProjectProperties = 1,
        SetProjectProperties = 2,
        CreateProject = 3,
        SetProjectSubscribed = 4,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping. A subscription change announced by a property
    // write and one made by setProjectSubscribed share one id, and so one signal.
    enum PushMapping {
        ProjectCreatedPush = 0,
        ProjectModifiedPush = 1,
        ProjectSubscriptionStateChangedPush = 2,
    };

    // ProjectListFilterParameters::mode; any other value sends an empty "filterMode". The
    // server's project list reads no mode at all.
    enum ListMode {
        Classic = 0,
        Relevant = 1,
    };

    // What listProjects asks for; read only, not kept. mode is a ListMode.
    struct ProjectListFilterParameters : ListFilterParameters
    {
    };

    ProjectClient(const AuthData& auth, Client* client);

    // The push ids of the four mapped pushes, in the order of their registration.
    static QStringList pushIds();

    // The parameters listProjects sends, in order: none for a null filter; else
    // "filterUserGuids", "filterStatus", "filterString", "offsetPosition", "offsetCount",
    // "sortRole", "sortAsc", "filterMode", "properties", "requireWriteable", then
    // "filterTagNames" when there are tag names and "findOnlyTop" when asked for.
    static QList<EventData> listProjectsParams(const ProjectListFilterParameters* filter);

public Q_SLOTS:
    // A null filter sends no parameters. Answer: sigProjectList.
    void listProjects(const AppServer::ProjectClient::ProjectListFilterParameters* filter);
    // Answer: sigProjectCreated.
    void createProject(const QList<AppServer::EventData>& properties);
    // Answer: sigGetProjectProperties. Returns the request id.
    QString getProjectProperties(const QStringList& guids, const QStringList& properties);
    // Answer: sigSetProjectProperties, with an empty guid (the server answers no data). Returns
    // the request id.
    QString setProjectProperties(const QString& projectGuid, const QList<AppServer::EventData>& properties);
    // Answer: sigSetSubscriptionState.
    void setProjectSubscribed(const QString& projectGuid, bool subscriptionState);

Q_SIGNALS:
    // moreData: 1 more projects may follow, 0 none, -1 the answer did not say.
    void sigProjectList(QJsonArray objects, int moreData = -1);
    // created is false, and the guid empty, when the answer names no guid.
    void sigProjectCreated(bool created, QString projectGuid);
    void sigGetProjectProperties(QJsonArray objects);
    void sigSetProjectProperties(QString projectGuid);
    // Emitted only when the answer holds both values.
    void sigSetSubscriptionState(QString projectGuid, bool subscriptionState);
    // requestUserGuid: the user whose request caused the change.
    void sigPushProjectCreated(QString projectGuid, QString requestUserGuid);
    void sigPushProjectModified(QString projectGuid, QString requestUserGuid);
    void sigPushProjectSubscriptionStateChanged(QString projectGuid, bool subscriptionState);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
    // Leaves every failure to the base's sigError.
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;
};

} // namespace AppServer
