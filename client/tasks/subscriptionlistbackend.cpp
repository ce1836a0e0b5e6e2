/*
 * Keeps two lists, the subscribed tasks and the subscribed projects, in step with the server. A
 * login starts the push clients and reload(); each links backend then reports its subscription
 * links, whose guids go into a property request, and merge() turns the answer into rows grouped by
 * root project. Along the way update() collects the guids of the rows and their ancestors in
 * m_watchedGuids, shared by both lists. Pushed link and WBS changes are checked against that set
 * and reload both lists on a match, while pushed subscription changes touch one list only.
 */
#include "subscriptionlistbackend.h"

#include "foundation/busyobject.h"
#include "framework/entitysemantics.h"
#include "links/linkclient.h"
#include "links/linksbackend.h"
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
#include <QSet>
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
        // Of two objects with the same guid the later one wins; a value that is no object ends up
        // as an empty object under the empty guid.
        result.insert(object.value(QStringLiteral("guid")).toString(), object);
    }
    return result;
}

// This overload and the next give the templates below one way to read the key of either item type.
QString guidOf(const TaskSubscriptionItem* item)
{
    return item->sharedItem()->taskGuid();
}

QString guidOf(const ProjectSubscriptionItem* item)
{
    return item->sharedItem()->projectGuid();
}

template<class Item>
int rowOf(const GenericModel<Item>* model, const QString& guid)
{
    const QVector<Item*>& items = model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (guidOf(items.at(row)) == guid)
            return row;
    }
    return -1;
}

// Puts the rows into the order of ordered (the same items) with move notices, then announces
// every row as changed.
template<class Item>
void reorder(GenericModel<Item>* model, const QVector<Item*>& ordered)
{
    // Rows before row are already in place, so the wanted item always sits further down. To get A
    // B C from C A B, A moves from 1 to 0, giving A C B, then B moves from 2 to 1.
    for (int row = 0; row < ordered.size(); ++row) {
        if (model->item(row) != ordered.at(row))
            model->moveRow(model->items().indexOf(ordered.at(row)), row);
    }
    // The empty role list tells views that all roles may have changed.
    for (int row = 0; row < model->rowCount(); ++row)
        Q_EMIT model->dataChanged(model->index(row), model->index(row), {});
}

LinksBackend* makeSubscriptionLinks(EntitySemantics::EntityType entityType, QObject* parent)
{
    auto* links = new LinksBackend(parent);
    links->setLinkType(LinkSemantics::TypeSubscribedTo);
    links->setFilterEntityType(entityType);
    return links;
}

} // namespace

SubscriptionListBackend::SubscriptionListBackend(QObject* parent)
    : QObject(parent)
    , m_taskLinks(makeSubscriptionLinks(EntitySemantics::EntityTask, this))
    , m_projectLinks(makeSubscriptionLinks(EntitySemantics::EntityProject, this))
    , m_busyObject(new BusyObject(this))
    , m_taskModel(new GenericModel<TaskSubscriptionItem>(this))
    , m_projectModel(new GenericModel<ProjectSubscriptionItem>(this))
{
    // Connected once, as both links backends live as long as this object; a change of session only
    // hands them the new one.
    connect(m_taskLinks, &LinksBackend::loaded, this, &SubscriptionListBackend::taskLinksLoaded);
    connect(m_projectLinks, &LinksBackend::loaded, this, &SubscriptionListBackend::projectLinksLoaded);
}

SubscriptionListBackend::~SubscriptionListBackend()
{
    // Unlike the request clients, which get setDone() right after their request, the push clients
    // stay open and have to be ended here.
    releasePushClients();
}

void SubscriptionListBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    // Drops every connection from the old session, so that a later login there no longer reloads
    // these lists.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    // The links backends need the session before onLoggedIn() can run, because it loads through
    // them at once.
    m_taskLinks->setSession(m_session);
    m_projectLinks->setSession(m_session);
    if (m_session) {
        connect(m_session, &OrvoSession::sigLoggedIn, this, &SubscriptionListBackend::onLoggedIn);
        // A session that is already logged in has sent its signal before this connection existed,
        // so the start is made up for here.
        if (m_session->isLoggedIn())
            onLoggedIn();
    }
    Q_EMIT sessionChanged();
}

void SubscriptionListBackend::onLoggedIn()
{
    // Listening starts before the load, so that a subscription changed while the lists are loading
    // can still be reported.
    subscribePushEvents();
    reload();
}

void SubscriptionListBackend::reload()
{
    if (!m_session)
        return;
    // Both lists fill this set again in update(), so it may be emptied only when both are loaded
    // again; emptying it for one would lose the guids of the other.
    m_watchedGuids.clear();
    loadLinks(m_taskLinks);
    loadLinks(m_projectLinks);
}

void SubscriptionListBackend::loadLinks(LinksBackend* links)
{
    if (m_session)
        links->load(m_session->loggedInUserGuid());
}

void SubscriptionListBackend::taskLinksLoaded()
{
    QStringList guids;
    // Link order is kept, as merge() takes the place of each guid in this list as its sort
    // position.
    for (const LinksItem* link : m_taskLinks->items()->items())
        guids.append(link->guid());
    loadTasks(guids);
}

void SubscriptionListBackend::projectLinksLoaded()
{
    QStringList guids;
    for (const LinksItem* link : m_projectLinks->items()->items())
        guids.append(link->guid());
    loadProjects(guids);
}

void SubscriptionListBackend::loadTasks(const QStringList& guids)
{
    if (!m_session)
        return;
    auto* client = m_session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return;
    // The backend counts as busy until the client is destroyed, not just until the request is
    // sent.
    m_busyObject->busyDuringObjectLifetime(client);
    // The guids travel with the handler because merge() needs their order, and also the guids for
    // which the answer holds no object.
    connect(client, &AppServer::TaskClient::sigGetTaskProperties, this, [this, guids](const QJsonArray& objects) {
        merge(m_taskModel, guids, objects, [this](const QString& guid) {
            auto* item = new TaskSubscriptionItem(this);
            // The session first: with it the guid takes the task cache's record.
            item->setSession(m_session);
            item->sharedItem()->setTaskGuid(guid);
            return item;
        });
    });
    client->getTaskProperties(guids, PlacementProperties);
    client->setDone();
}

void SubscriptionListBackend::loadProjects(const QStringList& guids)
{
    if (!m_session)
        return;
    auto* client = m_session->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    connect(client, &AppServer::ProjectClient::sigGetProjectProperties, this,
            [this, guids](const QJsonArray& objects) {
                merge(m_projectModel, guids, objects, [this](const QString& guid) {
                    auto* item = new ProjectSubscriptionItem(this);
                    item->setSession(m_session);
                    item->sharedItem()->setProjectGuid(guid);
                    return item;
                });
            });
    client->getProjectProperties(guids, PlacementProperties);
    client->setDone();
}

// Brings the rows in line with guids while keeping the items that stay: rows no longer wanted go,
// kept ones are updated, missing ones are made and appended, and then the whole is sorted. A guid
// without an object in the answer still gets a row, with the blank section name. The caller's make
// must return an item whose guid is set, since update() reads it.
template<class Item, class Make>
void SubscriptionListBackend::merge(GenericModel<Item>* model, const QStringList& guids, const QJsonArray& objects,
                                    Make make)
{
    const QHash<QString, QJsonObject> answer = byGuid(objects);
    QHash<QString, int> position;
    // Each guid gets the place of its first appearance. For A, B, A the positions are A 0 and B 1;
    // the second A finds its 0 and keeps it.
    for (const QString& guid : guids)
        position.insert(guid, position.value(guid, position.size()));
    QSet<QString> fresh(guids.cbegin(), guids.cend());

    Q_EMIT model->beforeSync();
    // Walks a copy, because removeAt() changes the model's own list. Meanwhile row counts in the
    // live model: with A, X, B and X unwanted, A moves it to 1, X is removed at 1, and B then
    // stands at 1.
    const QVector<Item*> rows = model->items();
    int row = 0;
    for (Item* item : rows) {
        const QString guid = guidOf(item);
        // remove() succeeds once per guid, so a second row with the same guid would be dropped.
        // What is left in fresh afterwards has no row yet.
        if (fresh.remove(guid)) {
            update(item, answer.value(guid));
            ++row;
        } else {
            model->removeAt(row);
        }
    }
    for (const QString& guid : guids) {
        // Skips guids that have a row already, and also the repeat of a new guid, which was taken
        // out of fresh the first time.
        if (!fresh.remove(guid))
            continue;
        Item* item = make(guid);
        update(item, answer.value(guid));
        model->append(item);
    }

    QVector<Item*> ordered = model->items();
    std::stable_sort(ordered.begin(), ordered.end(), [&position](const Item* l, const Item* r) {
        return position.value(guidOf(l)) < position.value(guidOf(r));
    });
    // Link order comes first, because the stable sort by section below keeps it within each
    // section.
    reorder(model, ordered);
    Q_EMIT model->afterSync();

    // Plain text order, case-sensitive ("Beta" before "alpha"); link order within a section.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Item* l, const Item* r) { return l->rootProjectName() < r->rootProjectName(); });
    // With links T1 in "Beta", T2 in "alpha" and T3 in "Beta" the rows end as T1, T3, T2. The
    // blank name sorts before letters and digits, so rows without a root project lead.
    reorder(model, ordered);
}

template<class Item>
void SubscriptionListBackend::update(Item* item, const QJsonObject& object)
{
    const QString name = object.value(QStringLiteral("rootProjectName")).toString();
    // A missing object, a missing property and an empty name all arrive here as an empty string
    // and get the blank section.
    item->setRootProjectName(name.isEmpty() ? QStringLiteral(" ") : name);
    // The ancestors are watched along with the row itself, because a change further up can alter
    // the root project and so the section.
    m_watchedGuids.insert(guidOf(item));
    for (const QString& guid : extractAncestry(object.value(QStringLiteral("ancestry")).toObject()))
        m_watchedGuids.insert(guid);
}

// Lists the guids from the outermost object inwards along "parent": guid P1 with a parent of guid
// P2 gives P1, P2. A level without a guid is passed over but its parent is still followed; a
// missing parent reads as an empty object and ends the walk.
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
    // No row changes here; the list follows when the new state is pushed to
    // onTaskSubscriptionChanged().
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
    // The push carries just a guid, so a new subscription loads the task links again, while an
    // ended one only removes its row. A push that matches the present state does nothing. Guids
    // watched for a removed row stay until the next reload() and can at most cause an extra one.
    const int row = rowOf(m_taskModel, guid);
    if (subscribed && row < 0)
        loadLinks(m_taskLinks);
    else if (!subscribed && row >= 0)
        m_taskModel->removeAt(row);
}

void SubscriptionListBackend::onProjectSubscriptionChanged(const QString& guid, bool subscribed)
{
    const int row = rowOf(m_projectModel, guid);
    if (subscribed && row < 0)
        loadLinks(m_projectLinks);
    else if (!subscribed && row >= 0)
        m_projectModel->removeAt(row);
}

void SubscriptionListBackend::onLinksChanged(const QString& src, const QStringList& changes, const QString&)
{
    // Serves added and removed links alike; one watched guid at either end is enough to reload.
    bool touched = m_watchedGuids.contains(src);
    for (const QString& guid : changes)
        touched = touched || m_watchedGuids.contains(guid);
    if (touched)
        reload();
}

void SubscriptionListBackend::onWbsSaved(const QJsonObject& wbsTree, const QString&)
{
    // A saved tree can move a task or project below another root, so it reloads the lists when it
    // affects a watched guid.
    if (AppServer::WbsClient::savedTreeAffectedGuids(wbsTree, m_watchedGuids))
        reload();
}

void SubscriptionListBackend::subscribePushEvents()
{
    // A session can log in more than once; without this the former clients would stay open beside
    // the new ones.
    releasePushClients();
    m_taskPushClient = m_session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    // Each client is created only if the one before it was, so a null last client means that some
    // creation failed. In that case those already made are released and no push events are
    // listened to.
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
    // The casts give the list one element type. A client that was never made, or is already
    // destroyed, is null here and skipped.
    for (AppServer::ClientModule* client :
         {static_cast<AppServer::ClientModule*>(m_taskPushClient.data()),
          static_cast<AppServer::ClientModule*>(m_projectPushClient.data()),
          static_cast<AppServer::ClientModule*>(m_linkPushClient.data()),
          static_cast<AppServer::ClientModule*>(m_wbsPushClient.data())}) {
        if (client)
            client->setDone();
    }
    // Forgetting the clients makes a second call harmless, such as the destructor's after a failed
    // subscribePushEvents().
    m_taskPushClient = nullptr;
    m_projectPushClient = nullptr;
    m_linkPushClient = nullptr;
    m_wbsPushClient = nullptr;
}
