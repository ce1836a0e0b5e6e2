/*
 * Edits the actions of one parent object and keeps them in step with the server. load() requests
 * the list and onActionList() merges it by guid, marks the rows as attached and clears the dirty
 * state. Edits then change rows, statuses and values until save() sends the remaining rows in one
 * request. Separately, a long-lived push client, renewed at each login, reports actions modified
 * elsewhere, and reloadSingleAction() fetches such a row again while the list is live.
 */
#include "actionlistbackend.h"

#include "actions/actionclient.h"
#include "actions/actionserver.h"
#include "actions/actionsetproperties.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "framework/requestoutcome.h"
#include "protocol/eventdata.h"
#include "protocol/pushevent.h"
#include "tasks/enabledactionsfilter.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

ActionListBackend::ActionListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<ActionObject>(this))
    , m_enabledActions(new EnabledActionsFilter(this))
    , m_dirtyObject(new DirtyObject(this))
{
    m_enabledActions->setSourceModel(m_model);
}

ActionListBackend::~ActionListBackend()
{
    // The push client stays open until it is told to end, so this has to happen here at the
    // latest.
    releasePushClient();
}

QSortFilterProxyModel* ActionListBackend::enabledActionsModel() const
{
    return m_enabledActions;
}

void ActionListBackend::setParentObjectGuid(const QString& guid)
{
    if (guid == m_parentObjectGuid)
        return;
    m_parentObjectGuid = guid;
    Q_EMIT parentObjectGuidChanged();
}

void ActionListBackend::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    Q_EMIT liveChanged();
}

// Used for both new and loaded rows, so that each row's dirty object is connected to the list's
// own.
ActionObject* ActionListBackend::makeAction()
{
    auto* action = new ActionObject(this);
    m_dirtyObject->connectDirtyObject(action->dirtyObject());
    return action;
}

ActionObject* ActionListBackend::actionByGuid(const QString& guid) const
{
    for (ActionObject* action : m_model->items()) {
        if (action->guid() == guid)
            return action;
    }
    return nullptr;
}

// Source of the clients for single requests, each of which keeps the backend busy while it lives.
// Returns null without a session or when no client can be created, so callers must test it.
AppServer::ActionClient* ActionListBackend::requestClient()
{
    if (!session())
        return nullptr;
    auto* client = session()->createClient<AppServer::ActionClient>(OrvoSession::Main);
    if (client)
        busyObject()->busyDuringObjectLifetime(client);
    return client;
}

ActionObject* ActionListBackend::createAction()
{
    ActionObject* action = makeAction();
    // Appended before the signal, so a slot of actionCreated() can already find the row through
    // indexFromObject().
    m_model->append(action);
    m_dirtyObject->setDirty(true);
    Q_EMIT actionCreated(action);
    return action;
}

void ActionListBackend::toggleActionStatus(int index)
{
    ActionObject* action = m_model->item(index);
    if (!action)
        return;
    // A stored action marked Remove keeps its row, so a second toggle restores it; save() merely
    // leaves it out.
    switch (action->status()) {
    case ActionObjectSemantics::Status::Remove:
        action->setStatus(ActionObjectSemantics::Status::Attached);
        break;
    case ActionObjectSemantics::Status::Attached:
        action->setStatus(ActionObjectSemantics::Status::Remove);
        break;
    case ActionObjectSemantics::Status::Add:
        // Never stored: nothing to remove on the server.
        m_model->removeAt(index);
        break;
    case ActionObjectSemantics::Status::None:
        break;
    }
}

int ActionListBackend::indexFromObject(ActionObject* action) const
{
    return action ? m_model->items().indexOf(action) : -1;
}

void ActionListBackend::disableAction(int index)
{
    ActionObject* action = m_model->item(index);
    if (!action)
        return;
    // Whether the action was complete survives the switch: EnabledComplete becomes
    // DisabledComplete, and enableAction() turns that back into EnabledComplete. EnabledIncomplete
    // goes to DisabledIncomplete and back likewise.
    action->setValue(action->value() == ActionObjectSemantics::EnabledComplete
                         ? ActionObjectSemantics::DisabledComplete
                         : ActionObjectSemantics::DisabledIncomplete);
}

void ActionListBackend::enableAction(int index)
{
    ActionObject* action = m_model->item(index);
    if (!action)
        return;
    action->setValue(action->value() == ActionObjectSemantics::DisabledComplete
                         ? ActionObjectSemantics::EnabledComplete
                         : ActionObjectSemantics::EnabledIncomplete);
}

void ActionListBackend::load(const QString& parentObjectGuid)
{
    // A call made while a request is under way is dropped, not queued, and brings no loaded() of
    // its own.
    if (busyObject()->isBusy() || !session())
        return;
    setParentObjectGuid(parentObjectGuid);
    AppServer::ActionClient* client = requestClient();
    if (!client)
        return;
    // Tied to the end of the busy state and not to onActionList(), so loaded() alone does not
    // prove that a list arrived.
    busyObject()->runWhenIdle([this] { Q_EMIT loaded(); });
    connect(client, &AppServer::ActionClient::sigActionList, this, &ActionListBackend::onActionList);
    client->listActions(parentObjectGuid);
    client->setDone();
}

void ActionListBackend::onActionList(const QJsonArray& objects)
{
    QStringList keys;
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString key = object.value(QStringLiteral("guid")).toString();
        byKey.insert(key, object);
        keys.append(key);
    }
    // Decides which pushes concern this list. It stays until the next answer, even after clear();
    // a push for a row that is gone then costs one request, whose answer finds no row and is
    // ignored.
    m_loadedGuids = QSet<QString>(keys.cbegin(), keys.cend());
    m_model->syncByKey(
        keys, byKey,
        [](ActionObject* action, const QJsonObject& object) {
            action->fromJson(object);
            // Set last, so a row the user had marked Remove is attached again when the server
            // still lists it.
            action->setStatus(ActionObjectSemantics::Status::Attached);
        },
        [this](const QString& key) {
            ActionObject* action = makeAction();
            action->setGuid(key);
            return action;
        });
    // Comes after the merge, because filling the rows can make their dirty objects, and with them
    // the list, dirty.
    m_dirtyObject->clear();
}

AsyncResult* ActionListBackend::save()
{
    auto* result = new AsyncResult(this);
    AppServer::ActionClient* client = requestClient();
    if (!client) {
        // Without a client the caller gets a result that is already finished and not successful.
        result->setFinished();
        return result;
    }
    QJsonArray actions;
    for (const ActionObject* action : m_model->items()) {
        // Of a named Attached row, a named Remove row and an unnamed row, only the first is sent.
        // Saving leaves the rows as they are, so statuses change only with the next load.
        if (!action->name().isEmpty() && action->status() != ActionObjectSemantics::Status::Remove)
            actions.append(action->toJson());
    }
    connect(client, &AppServer::ActionClient::sigActionsSaved, result, [result] {
        result->setSuccess();
        result->setFinished();
    });
    // A refusal, a time-out or a connection that ends without an answer fail the result.
    RequestOutcome::failOnRefusal(client, result);
    // The guid comes from the last load() or setParentObjectGuid(), so for a newly created parent
    // it must be set before saving.
    client->saveActions(m_parentObjectGuid, actions);
    client->setDone();
    return result;
}

// Sends the name and value as they are now. No answer is connected, so the caller learns of
// neither success nor refusal, and the dirty state stays.
void ActionListBackend::saveSingleAction(const QString& actionGuid)
{
    const ActionObject* action = actionByGuid(actionGuid);
    if (!action)
        return;
    AppServer::ActionClient* client = requestClient();
    if (!client)
        return;
    client->setActionProperties(actionGuid, {AppServer::EventData(QStringLiteral("name"), action->name()),
                                             AppServer::EventData(QStringLiteral("value"), action->value())});
    client->setDone();
}

void ActionListBackend::reloadSingleAction(const QString& actionGuid)
{
    AppServer::ActionClient* client = requestClient();
    if (!client)
        return;
    connect(client, &AppServer::ActionClient::sigGetActionProperties, this, [this](const QJsonArray& objects) {
        if (objects.isEmpty())
            return;
        const QJsonObject object = objects.first().toObject();
        // The row is looked up when the answer arrives, since it may have been removed in the
        // meantime and a pointer kept from before could dangle.
        if (ActionObject* action = actionByGuid(object.value(QStringLiteral("guid")).toString()))
            action->fromJson(object);
    });
    client->getActionProperties({actionGuid}, {QStringLiteral("name"), QStringLiteral("value")});
    client->setDone();
}

void ActionListBackend::subscribePushEvents()
{
    if (!session())
        return;
    // Ends the former subscription first; otherwise a second login would leave two clients
    // listening and each push would be handled twice.
    releasePushClient();
    // Not taken from requestClient(), because that would keep the backend busy for as long as it
    // listens.
    m_pushClient = session()->createClient<AppServer::ActionClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        AppServer::ActionServer::staticName(), AppServer::ActionSetProperties::staticSignature(),
        AppServer::ActionSetProperties::eventName(AppServer::ActionSetProperties::ActionModified)));
    connect(m_pushClient.data(), &AppServer::ActionClient::sigPushActionModified, this,
            &ActionListBackend::onPushActionModified);
}

void ActionListBackend::onPushActionModified(const QString& guid, const QString&, const QString&)
{
    // The live flag is tested here and not when subscribing, so switching it takes effect at once.
    // The push only names the action; its new values are read from the server.
    if (m_live && m_loadedGuids.contains(guid))
        reloadSingleAction(guid);
}

void ActionListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &ActionListBackend::onLoggedIn);
    // A session that is already logged in gave its signal before the connection above existed, so
    // the login is handled directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void ActionListBackend::onLoggedIn()
{
    // Rows are kept while a request is under way, but the push subscription is renewed in either
    // case.
    if (!busyObject()->isBusy()) {
        m_model->clear();
        m_dirtyObject->clear();
    }
    subscribePushEvents();
}

void ActionListBackend::clear()
{
    if (busyObject()->isBusy())
        return;
    // The parent guid stays, so a save() after this sends an empty list for the same parent.
    m_model->clear();
    m_dirtyObject->clear();
}

void ActionListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    // Forgotten after setDone(), which makes a second call harmless.
    m_pushClient = nullptr;
}
