#include "subscriptionlistbackend.h"

#include "foundation/busyobject.h"
#include "framework/entitysemantics.h"
#include "links/linkclient.h"
#include "links/linksemantics.h"
#include "projects/projectclient.h"
#include "projects/projectserver.h"
#include "projects/projectsetsubscription.h"
#include "protocol/pushevent.h"
#include "session/orvosession.h"
#include "tasks/taskclient.h"
#include "tasks/taskserver.h"
#include "tasks/tasksetsubscription.h"
#include "wbs/wbsclient.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <algorithm>

namespace {

const QStringList PlacementProperties{QStringLiteral("rootProject"), QStringLiteral("rootProjectName"),
                                      QStringLiteral("ancestry")};

// The answer's objects by their guid.
QHash<QString, QJsonObject> byGuid(const QJsonArray& objects)
{
    QHash<QString, QJsonObject> result;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        result.insert(object.value(QStringLiteral("guid")).toString(), object);
    }
    return result;
}

template<class Item>
int rowOf(const GenericModel<Item>* model, const QString& guid)
{
    const QVector<Item*>& items = model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

} // namespace

SubscriptionListBackend::SubscriptionListBackend(QObject* parent)
    : QObject(parent)
    , m_busyObject(new BusyObject(this))
    , m_taskModel(new GenericModel<TaskSubscriptionItem>(this))
    , m_projectModel(new GenericModel<ProjectSubscriptionItem>(this))
{
}

SubscriptionListBackend::~SubscriptionListBackend()
{
    releasePushClients();
}

void SubscriptionListBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        connect(m_session, &OrvoSession::sigLoggedIn, this, &SubscriptionListBackend::onLoggedIn);
        if (m_session->isLoggedIn())
            onLoggedIn();
    }
    Q_EMIT sessionChanged();
}

void SubscriptionListBackend::onLoggedIn()
{
    subscribePushEvents();
    reload();
}

void SubscriptionListBackend::reload()
{
    if (!m_session)
        return;
    m_watchedGuids.clear();
    loadLinks(EntitySemantics::EntityTask);
    loadLinks(EntitySemantics::EntityProject);
}

void SubscriptionListBackend::loadLinks(int entityType)
{
    auto* client = m_session->createClient<AppServer::LinkClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    connect(client, &AppServer::LinkClient::sigLinkList, this,
            [this, entityType](const QString&, int, const QJsonArray& links) {
                QStringList guids;
                for (const QJsonValue& link : links) {
                    const QString guid = link.toObject().value(QStringLiteral("linkedGuid")).toString();
                    if (!guid.isEmpty() && !guids.contains(guid))
                        guids.append(guid);
                }
                if (entityType == EntitySemantics::EntityTask)
                    loadTasks(guids);
                else
                    loadProjects(guids);
            });
    client->listLinks(m_session->loggedInUserGuid(), LinkSemantics::TypeSubscribedTo, entityType);
    client->setDone();
}

void SubscriptionListBackend::loadTasks(const QStringList& guids)
{
    if (!m_session)
        return;
    if (guids.isEmpty()) {
        // The server answers an empty property request with nothing to merge.
        mergeTasks(guids, {});
        return;
    }
    auto* client = m_session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    connect(client, &AppServer::TaskClient::sigGetTaskProperties, this,
            [this, guids](const QJsonArray& objects) { mergeTasks(guids, objects); });
    client->getTaskProperties(guids, PlacementProperties);
    client->setDone();
}

void SubscriptionListBackend::loadProjects(const QStringList& guids)
{
    if (!m_session)
        return;
    if (guids.isEmpty()) {
        mergeProjects(guids, {});
        return;
    }
    auto* client = m_session->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    connect(client, &AppServer::ProjectClient::sigGetProjectProperties, this,
            [this, guids](const QJsonArray& objects) { mergeProjects(guids, objects); });
    client->getProjectProperties(guids, PlacementProperties);
    client->setDone();
}

void SubscriptionListBackend::mergeTasks(const QStringList& guids, const QJsonArray& objects)
{
    m_taskModel->syncByKey(
        guids, byGuid(objects), [this](TaskSubscriptionItem* item, const QJsonObject& object) { update(item, object); },
        [this](const QString& guid) {
            auto* item = new TaskSubscriptionItem(guid, this);
            m_busyObject->connectBusyObject(item->busyObject());
            item->setSession(m_session);
            return item;
        });
    sortBySection(m_taskModel);
    Q_EMIT tasksLoaded();
}

void SubscriptionListBackend::mergeProjects(const QStringList& guids, const QJsonArray& objects)
{
    m_projectModel->syncByKey(
        guids, byGuid(objects),
        [this](ProjectSubscriptionItem* item, const QJsonObject& object) { update(item, object); },
        [this](const QString& guid) {
            auto* item = new ProjectSubscriptionItem(this);
            m_busyObject->connectBusyObject(item->busyObject());
            item->setSession(m_session);
            item->sharedItem()->setProjectGuid(guid);
            return item;
        });
    sortBySection(m_projectModel);
    Q_EMIT projectsLoaded();
}

template<class Item>
void SubscriptionListBackend::update(Item* item, const QJsonObject& object)
{
    const QString name = object.value(QStringLiteral("rootProjectName")).toString();
    item->setRootProjectName(name.isEmpty() ? QStringLiteral(" ") : name);
    m_watchedGuids.insert(item->guid());
    for (const QString& guid : extractAncestry(object.value(QStringLiteral("ancestry")).toObject()))
        m_watchedGuids.insert(guid);
}

template<class Item>
void SubscriptionListBackend::sortBySection(GenericModel<Item>* model)
{
    QVector<Item*> ordered = model->items();
    // Plain text order, case-sensitive: "Beta" before "alpha".
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Item* l, const Item* r) { return l->rootProjectName() < r->rootProjectName(); });
    for (int row = 0; row < ordered.size(); ++row) {
        if (model->item(row) != ordered.at(row))
            model->moveRow(model->items().indexOf(ordered.at(row)), row);
    }
    for (int row = 0; row < ordered.size(); ++row)
        Q_EMIT model->dataChanged(model->index(row), model->index(row), {});
}

QStringList SubscriptionListBackend::extractAncestry(const QJsonObject& ancestry)
{
    QStringList guids;
    QJsonObject level = ancestry;
    // Each level is a nested copy, so the chain ends; the bound only guards a malformed answer.
    for (int depth = 0; !level.isEmpty() && depth < 1000; ++depth) {
        const QString guid = level.value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty())
            guids.append(guid);
        level = level.value(QStringLiteral("parent")).toObject();
    }
    return guids;
}

void SubscriptionListBackend::setTaskSubscription(const QString& taskGuid, bool subscribe)
{
    if (!m_session)
        return;
    auto* client = m_session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    client->setTaskSubscribed(taskGuid, subscribe);
    client->setDone();
}

void SubscriptionListBackend::setProjectSubscription(const QString& projectGuid, bool subscribe)
{
    if (!m_session)
        return;
    auto* client = m_session->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    client->setProjectSubscribed(projectGuid, subscribe);
    client->setDone();
}

void SubscriptionListBackend::onTaskSubscriptionChanged(const QString& guid, bool subscribed)
{
    const int row = rowOf(m_taskModel, guid);
    if (subscribed && row < 0)
        loadLinks(EntitySemantics::EntityTask);
    else if (!subscribed && row >= 0)
        m_taskModel->removeAt(row);
}

void SubscriptionListBackend::onProjectSubscriptionChanged(const QString& guid, bool subscribed)
{
    const int row = rowOf(m_projectModel, guid);
    if (subscribed && row < 0)
        loadLinks(EntitySemantics::EntityProject);
    else if (!subscribed && row >= 0)
        m_projectModel->removeAt(row);
}

void SubscriptionListBackend::onLinksChanged(const QString& src, const QStringList& changes, const QString&)
{
    bool touched = m_watchedGuids.contains(src);
    for (const QString& guid : changes)
        touched = touched || m_watchedGuids.contains(guid);
    if (touched)
        reload();
}

void SubscriptionListBackend::onWbsSaved(const QJsonObject& wbsTree, const QString&)
{
    if (AppServer::WbsClient::savedTreeAffectedGuids(wbsTree, m_watchedGuids))
        reload();
}

void SubscriptionListBackend::subscribePushEvents()
{
    releasePushClients();
    m_taskPushClient = m_session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    m_projectPushClient = m_taskPushClient ? m_session->createClient<AppServer::ProjectClient>(OrvoSession::Main)
                                           : nullptr;
    m_linkPushClient = m_projectPushClient ? m_session->createClient<AppServer::LinkClient>(OrvoSession::Main)
                                           : nullptr;
    m_wbsPushClient = m_linkPushClient ? m_session->createClient<AppServer::WbsClient>(OrvoSession::Main) : nullptr;
    if (!m_wbsPushClient) {
        releasePushClients();
        return;
    }
    m_taskPushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        AppServer::TaskServer::staticName(), AppServer::TaskSetSubscription::staticSignature(),
        AppServer::TaskSetSubscription::eventName(AppServer::TaskSetSubscription::SubscriptionStateChanged)));
    connect(m_taskPushClient.data(), &AppServer::TaskClient::sigPushTaskSubscriptionStateChanged, this,
            &SubscriptionListBackend::onTaskSubscriptionChanged);
    m_projectPushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        AppServer::ProjectServer::staticName(), AppServer::ProjectSetSubscription::staticSignature(),
        AppServer::ProjectSetSubscription::eventName(AppServer::ProjectSetSubscription::SubscriptionStateChanged)));
    connect(m_projectPushClient.data(), &AppServer::ProjectClient::sigPushProjectSubscriptionStateChanged, this,
            &SubscriptionListBackend::onProjectSubscriptionChanged);
    m_linkPushClient->listenToPushEvent(AppServer::LinkClient::linkAddedPushId());
    m_linkPushClient->listenToPushEvent(AppServer::LinkClient::linkRemovedPushId());
    connect(m_linkPushClient.data(), &AppServer::LinkClient::sigPushLinksAdded, this,
            &SubscriptionListBackend::onLinksChanged);
    connect(m_linkPushClient.data(), &AppServer::LinkClient::sigPushLinksRemoved, this,
            &SubscriptionListBackend::onLinksChanged);
    m_wbsPushClient->listenToPushEvent(AppServer::WbsClient::wbsSavedPushId());
    connect(m_wbsPushClient.data(), &AppServer::WbsClient::pushWbsSaved, this, &SubscriptionListBackend::onWbsSaved);
}

void SubscriptionListBackend::releasePushClients()
{
    for (AppServer::ClientModule* client :
         {static_cast<AppServer::ClientModule*>(m_taskPushClient.data()),
          static_cast<AppServer::ClientModule*>(m_projectPushClient.data()),
          static_cast<AppServer::ClientModule*>(m_linkPushClient.data()),
          static_cast<AppServer::ClientModule*>(m_wbsPushClient.data())}) {
        if (client)
            client->setDone();
    }
    m_taskPushClient = nullptr;
    m_projectPushClient = nullptr;
    m_linkPushClient = nullptr;
    m_wbsPushClient = nullptr;
}
