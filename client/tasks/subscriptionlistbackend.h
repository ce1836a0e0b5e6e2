#pragma once

#include "framework/genericmodel.h"
#include "tasks/projectsubscriptionitem.h"
#include "tasks/tasksubscriptionitem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class BusyObject;
class LinksBackend;
class OrvoSession;

namespace AppServer {
class LinkClient;
class ProjectClient;
class TaskClient;
class WbsClient;
}

// The tasks and projects the logged-in user subscribed to, each list ordered by the name of the
// root project (the view's sections; " " for none) and, within one root project, in the order
// of the user's subscription links. The links are read through two link lists of the user (one
// for tasks, one for projects); the rows wrap the shared task and project items, so names and
// statuses follow the caches. Subscribing and unsubscribing go to the server; the lists change
// when its push arrives. A link or a saved work-breakdown tree that touches a listed entity or
// one of its ancestors reloads both lists.
//
// GUI thread only.
class SubscriptionListBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    /// TaskSubscriptionItem rows.
    Q_PROPERTY(GenericModelBase* taskModel READ taskModel CONSTANT FINAL)
    /// ProjectSubscriptionItem rows.
    Q_PROPERTY(GenericModelBase* projectModel READ projectModel CONSTANT FINAL)
    /// Busy while a property request or a subscription change is under way.
    Q_PROPERTY(BusyObject* busyObject READ busyObject NOTIFY busyObjectChanged FINAL)

public:
    explicit SubscriptionListBackend(QObject* parent = nullptr);
    ~SubscriptionListBackend() override;

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    GenericModelBase* taskModel() const { return m_taskModel; }
    GenericModelBase* projectModel() const { return m_projectModel; }
    GenericModel<TaskSubscriptionItem>* tasks() const { return m_taskModel; }
    GenericModel<ProjectSubscriptionItem>* projects() const { return m_projectModel; }
    BusyObject* busyObject() const { return m_busyObject; }
    // Every guid whose link or tree change reloads: listed entities and their ancestors.
    QSet<QString> watchedGuids() const { return m_watchedGuids; }

    // The guids of a nested ancestry object ({"guid", "parent": {...}}), its own guid first; empty
    // guids are skipped.
    static QStringList extractAncestry(const QJsonObject& ancestry);

public Q_SLOTS:
    void setTaskSubscription(const QString& taskGuid, bool subscribe);
    void setProjectSubscription(const QString& projectGuid, bool subscribe);

Q_SIGNALS:
    void sessionChanged();
    // Never emitted: the busy object stays the same.
    void busyObjectChanged();

protected Q_SLOTS:
    void reload();
    void taskLinksLoaded();
    void projectLinksLoaded();
    void onTaskSubscriptionChanged(const QString& guid, bool subscribed);
    void onProjectSubscriptionChanged(const QString& guid, bool subscribed);
    void onLinksChanged(const QString& src, const QStringList& changes, const QString& requestUser);
    void onWbsSaved(const QJsonObject& wbsTree, const QString& requestUserGuid);

protected:
    // Root project and ancestry of the linked entities, merged into the list in the order of
    // guids (the user's links); a guid the server does not answer for still gets a row.
    void loadTasks(const QStringList& guids);
    void loadProjects(const QStringList& guids);
    void subscribePushEvents();

private:
    void onLoggedIn();
    // The links of the logged-in user in one of the two link lists, then a merge.
    void loadLinks(LinksBackend* links);
    // The answer to loadTasks/loadProjects replaces the rows: rows still linked are updated,
    // the others removed, new guids appended as items from make(guid); then the rows are put in
    // link order and, stably, by section name.
    template<class Item, class Make>
    void merge(GenericModel<Item>* model, const QStringList& guids, const QJsonArray& objects, Make make);
    // Updates one row from its property object: section name and watched guids.
    template<class Item>
    void update(Item* item, const QJsonObject& object);
    void releasePushClients();

    OrvoSession* m_session = nullptr;
    LinksBackend* m_taskLinks = nullptr;
    LinksBackend* m_projectLinks = nullptr;
    BusyObject* m_busyObject = nullptr;
    GenericModel<TaskSubscriptionItem>* m_taskModel = nullptr;
    GenericModel<ProjectSubscriptionItem>* m_projectModel = nullptr;
    QSet<QString> m_watchedGuids;
    QPointer<AppServer::TaskClient> m_taskPushClient;
    QPointer<AppServer::ProjectClient> m_projectPushClient;
    QPointer<AppServer::LinkClient> m_linkPushClient;
    QPointer<AppServer::WbsClient> m_wbsPushClient;
};
