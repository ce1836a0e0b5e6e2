/*
 * Edits the links of one object, named by m_loadedGuid, as rows that carry their pending change as
 * a status. Loading merges the server's list into the rows; adding tests a link on the server
 * first; saving sends the pending rows and then asks for the list again. Two indexes connect guids
 * and rows and have to follow both the model and the guid signals. Each request has its own
 * client, which keeps the backend busy while it lives, so the client's destruction marks the end
 * of a load or save. Push events about the object cause a reload.
 */
#include "linksbackend.h"

#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "framework/modulefailurerelay.h"
#include "generic/genericclient.h"
#include "links/linkclient.h"
#include "protocol/dispatchresult.h"
#include "schema/dbentitycache.h"

#include <QJsonObject>
#include <QModelIndex>
#include <QSet>
#include <QtDebug>

#include <memory>

LinksBackend::LinksBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<LinksItem>(this))
    , m_dirtyObject(new DirtyObject(this))
{
    // A row that leaves the list is released later; until then its guid must not read as
    // linked, or adding the same object again at once would be refused.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    forgetItem(m_model->item(row));
            });
    // A reset names no rows, so every row still in the model is dropped from the indexes.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        for (LinksItem* item : m_model->items())
            forgetItem(item);
    });
}

LinksBackend::~LinksBackend()
{
    // The push client stays open to listen, so it has to be told here that it is done.
    releasePushClient();
}

void LinksBackend::setLinkType(LinkSemantics::LinkType linkType)
{
    // The rows are not reloaded here. A list answer still on its way for the former type is
    // dropped in onLinkList.
    if (linkType == m_linkType)
        return;
    m_linkType = linkType;
    Q_EMIT linkTypeChanged();
}

void LinksBackend::setFilterEntityType(EntitySemantics::EntityType entityType)
{
    if (entityType == m_filterEntityType)
        return;
    m_filterEntityType = entityType;
    Q_EMIT filterEntityTypeChanged();
}

void LinksBackend::setLoadedGuid(const QString& guid)
{
    // QString compares null and empty as equal, but the dirty object is untouched for a null guid
    // only. The second condition lets the step from null to "" through, which ends the untouched
    // state.
    if (guid == m_loadedGuid && !(m_loadedGuid.isNull() && !guid.isNull()))
        return;
    m_loadedGuid = guid;
    // A failed save of another object says nothing about this one.
    setHasError(false);
    m_dirtyObject->setUntouched(m_loadedGuid.isNull());
    Q_EMIT loadedGuidChanged();
}

LinksItem* LinksBackend::itemByGuid(const QString& guid) const
{
    return m_guidIndex.value(guid, nullptr);
}

// Works with the guid recorded in m_itemIndex and uses the item as a mere address, because it also
// runs from destroyed, when the LinksItem part of the object is gone. A row can get here twice, on
// leaving the model and on deletion; the second call finds no entry and returns.
void LinksBackend::forgetItem(LinksItem* item)
{
    const auto entry = m_itemIndex.find(item);
    if (entry == m_itemIndex.end())
        return;
    // Another row may have taken over the guid. If two rows held the same one, the entry belongs
    // to the later row and has to stay when the earlier one is forgotten.
    if (m_guidIndex.value(*entry) == item)
        m_guidIndex.remove(*entry);
    m_itemIndex.erase(entry);
}

// Returns a row that is parented and wired but not yet in the model. Its guid enters the indexes
// as soon as it is set, so itemByGuid can find a row before it is appended.
LinksItem* LinksBackend::makeLinkItem()
{
    auto* item = new LinksItem(this);
    m_dirtyObject->connectDirtyObject(item->dirtyObject());
    connect(item, &LinksItem::statusChanged, this, &LinksBackend::updateLinkItem);
    const QPointer<LinksBackend> backend(this);
    connect(item, &LinksItem::guidChanged, item, [backend, item] {
        if (!backend) {
            qWarning() << Q_FUNC_INFO << "Hosting object does not exist any more.";
            return;
        }
        const auto previous = backend->m_itemIndex.constFind(item);
        // The entry of the former guid goes only if it points to this row; otherwise it belongs to
        // another row with the same guid.
        if (previous != backend->m_itemIndex.constEnd() && backend->m_guidIndex.value(*previous) == item)
            backend->m_guidIndex.remove(*previous);
        backend->m_itemIndex.insert(item, item->guid());
        backend->m_guidIndex.insert(item->guid(), item);
    }, Qt::DirectConnection);
    // When the backend itself is destroyed, its children are deleted in the QObject destructor,
    // after the indexes are gone. The QPointer is null by then, so the handler leaves them alone.
    connect(item, &QObject::destroyed, item, [backend, item] {
        if (backend)
            backend->forgetItem(item);
    }, Qt::DirectConnection);
    return item;
}

// Does not look for a row with the same guid; addUntestedLink and addLink do so before they get
// here.
LinksItem* LinksBackend::uncheckedAddLink(const QString& guid, bool setDirty)
{
    LinksItem* item = makeLinkItem();
    item->setLinkType(m_linkType);
    item->setStatus(LinkSemantics::StatusAdd);
    item->setGuid(guid);
    m_model->append(item);
    // Pending until saved: the row keeps the backend dirty through its own state, also
    // across reloads that clean the other rows.
    if (setDirty)
        item->dirtyObject()->setDirty(true);
    resolveNames();
    return item;
}

void LinksBackend::showStoredGuids(const QJsonArray& guids)
{
    // Also while names are still being read, where clear() would refuse: the names' answer
    // finds the new rows by guid. The old rows leave the index now, not when they are deleted.
    for (LinksItem* item : m_model->items())
        forgetItem(item);
    m_model->clear();
    m_dirtyObject->clear();
    for (const QJsonValue& guid : guids) {
        LinksItem* item = makeLinkItem();
        item->setLinkType(m_linkType);
        item->setStatus(LinkSemantics::StatusAttached);
        // Last: a new guid makes the row clean.
        item->setGuid(guid.toString());
        m_model->append(item);
    }
    // One request for all the names.
    resolveNames();
}

// Rows flagged for removal are left out, so the result is the list as it would be with the pending
// changes applied.
QJsonArray LinksBackend::keptGuids() const
{
    QJsonArray guids;
    for (const LinksItem* item : m_model->items()) {
        if (item->status() == LinkSemantics::StatusAttached || item->status() == LinkSemantics::StatusAdd)
            guids.append(item->guid());
    }
    return guids;
}

void LinksBackend::addUntestedLink(const QString& guid)
{
    if (guid.isEmpty())
        return;
    if (LinksItem* item = itemByGuid(guid)) {
        // Adding a row flagged for removal takes the flag back, so the next save sends neither an
        // addition nor a removal for it.
        if (item->status() == LinkSemantics::StatusRemove)
            item->setStatus(LinkSemantics::StatusAttached);
        return;
    }
    uncheckedAddLink(guid, true);
}

void LinksBackend::updateLinkItem()
{
    // Depends on sender(), so this has to run as a slot of a row's signal and not as a plain call.
    auto* item = qobject_cast<LinksItem*>(sender());
    const int row = m_model->items().indexOf(item);
    // Rows get their first status before they are appended, and then there is no index to report.
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    // The empty role list tells views that any role may have changed.
    Q_EMIT m_model->dataChanged(index, index, {});
}

// Needs a session, which the caller has to check. The name of the operation serves only the
// warning. The backend is busy until the client is destroyed, so callers end their requests with
// setDone.
AppServer::LinkClient* LinksBackend::requestClient(const char* operation)
{
    auto* client = session()->createClient<AppServer::LinkClient>(OrvoSession::Main);
    if (!client) {
        qWarning() << operation << "Could not create client.";
        return nullptr;
    }
    busyObject()->busyDuringObjectLifetime(client);
    return client;
}

void LinksBackend::load(const QString& guid)
{
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        return;
    }
    // No object means an empty list, but clear refuses while the backend is busy, and then the
    // former object and its rows stay.
    if (guid.isEmpty()) {
        clear();
        return;
    }
    setLoadedGuid(guid);
    sendList(false);
}

void LinksBackend::load()
{
    load(QString());
}

void LinksBackend::refresh()
{
    load(m_loadedGuid);
}

// Numbers each list request, so that the answer to the one sent after a save can be told apart. If
// that request gets serial 5 and a push event then causes request 6, answer 5 drops the pending
// rows and answer 6 keeps them, in whichever order they arrive.
void LinksBackend::sendList(bool dropsPending)
{
    AppServer::LinkClient* client = requestClient("void LinksBackend::load(QString)");
    if (!client)
        return;
    const quint64 serial = ++m_listSerial;
    if (dropsPending)
        m_dropsPendingSerial = serial;
    connect(client, &AppServer::LinkClient::sigLinkList, this,
            [this, serial](const QString& srcGuid, int linkType, const QJsonArray& links) {
                // Set just for the duration of the call, because onLinkList takes no argument for
                // it.
                m_answerDropsPending = serial == m_dropsPendingSerial;
                onLinkList(srcGuid, linkType, links);
                m_answerDropsPending = false;
            });
    connect(client, &QObject::destroyed, this, &LinksBackend::onLoadEnded);
    client->listLinks(m_loadedGuid, m_linkType, m_filterEntityType, QString(), 0, m_resolveEntityTypes);
    client->setDone();
}

// Runs when the client of a list request is destroyed, whether or not an answer came.
void LinksBackend::onLoadEnded()
{
    // Rows still pending keep the list dirty; cleaning it would clean them too.
    if (!hasPendingRows())
        m_dirtyObject->setToNotDirty();
}

// Merges the answer into the rows instead of rebuilding them, so rows that stay keep the names
// already read. Take an attached row A, a row B flagged for removal and a pending addition C, with
// an answer of A, B and D. An ordinary load keeps all three as they are and appends D. After a
// save, B becomes attached again and C is removed, since the answer then counts as the whole
// truth.
void LinksBackend::onLinkList(const QString& srcGuid, int linkType, const QJsonArray& links)
{
    // The object or the link type may have changed since the request was sent.
    if (srcGuid != m_loadedGuid || linkType != m_linkType)
        return;
    const bool keepPending = !m_answerDropsPending;
    // With pending rows to keep, an empty answer goes through the merge as well, where the last
    // loop spares the additions.
    if (links.isEmpty() && !(keepPending && hasPendingRows())) {
        m_model->clear();
        Q_EMIT loaded();
        return;
    }

    QSet<LinksItem*> taken;
    for (const QJsonValue& value : links) {
        const QJsonObject link = value.toObject();
        const QString guid = link.value(QStringLiteral("linkedGuid")).toString();
        LinksItem* item = nullptr;
        // Searches the model, so a guid repeated in the answer finds the row appended for its
        // first occurrence.
        for (LinksItem* row : m_model->items()) {
            if (row->guid() == guid) {
                item = row;
                break;
            }
        }
        if (!item) {
            item = makeLinkItem();
            m_model->append(item);
            item->setGuid(guid);
        }
        taken.insert(item);
        item->setLinkType(LinkSemantics::LinkType(linkType));
        // The server lists a link until its removal is saved, so the flag and the dirty state of
        // such a row survive the reload. A pending addition found in the answer becomes attached,
        // as the server has it already.
        const bool flagged = keepPending && item->status() == LinkSemantics::StatusRemove;
        if (!flagged)
            item->setStatus(LinkSemantics::StatusAttached);
        item->setEntityType(EntitySemantics::EntityType(AppServer::DbEntityCache::instance()->entityTypeIdFromName(
            link.value(QStringLiteral("linkedType")).toString())));
        if (!flagged)
            item->dirtyObject()->clear();
    }

    // The index moves on only past a row that stays. After a removal the next row has moved up to
    // the same index.
    for (int row = 0; row < m_model->rowCount();) {
        LinksItem* item = m_model->item(row);
        if (taken.contains(item) || (keepPending && item->status() == LinkSemantics::StatusAdd))
            ++row;
        else
            m_model->removeAt(row);
    }
    resolveNames();
    Q_EMIT loaded();
}

bool LinksBackend::hasPendingRows() const
{
    for (const LinksItem* item : m_model->items()) {
        if (item->isPending())
            return true;
    }
    return false;
}

// Asks for all rows without a name in one request and matches the answer by guid, so rows that
// have left the list meanwhile are skipped. Without a session or client the names stay empty, and
// the next call asks for them again.
void LinksBackend::resolveNames()
{
    QStringList guids;
    for (const LinksItem* item : m_model->items()) {
        if (item->name().isEmpty() && !item->guid().isEmpty())
            guids.append(item->guid());
    }
    if (guids.isEmpty() || !session())
        return;
    auto* client = session()->createClient<AppServer::GenericClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::GenericClient::sigGetGenericProperties, this, [this](const QJsonArray& objects) {
        for (const QJsonValue& value : objects) {
            const QJsonObject object = value.toObject();
            LinksItem* item = itemByGuid(object.value(QStringLiteral("guid")).toString());
            if (!item)
                continue;
            QString name = object.value(QStringLiteral("name")).toString();
            // Falls back from the name to first and last name, then to the user name. An empty
            // first name and the last name "X" join to " X" and are trimmed to "X"; two empty
            // parts leave an empty text, which leads on to the user name.
            if (name.isEmpty()) {
                name = QStringList{object.value(QStringLiteral("firstname")).toString(),
                                   object.value(QStringLiteral("lastname")).toString()}
                           .join(QLatin1Char(' '))
                           .trimmed();
            }
            if (name.isEmpty())
                name = object.value(QStringLiteral("username")).toString();
            item->setName(name);
        }
    });
    client->getGenericProperties(guids, {QStringLiteral("name"), QStringLiteral("firstname"),
                                         QStringLiteral("lastname"), QStringLiteral("username")});
    client->setDone();
}

// Runs in two steps: a check against the rows in the list, then a test on the server, whose answer
// adds the row in onLinkTested. The guarded pointer is needed because the work may start long
// after this call.
void LinksBackend::addLink(const QString& guid)
{
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        return;
    }
    const QPointer<LinksBackend> backend(this);
    // An addition made while the list loads is compared with the loaded rows.
    busyObject()->runWhenIdle([backend, guid] {
        if (!backend) {
            qWarning() << Q_FUNC_INFO << "This object does not exist any more.";
            return;
        }
        if (LinksItem* item = backend->itemByGuid(guid)) {
            if (item->status() == LinkSemantics::StatusRemove) {
                // The row is in the list already, so it goes back to attached without a test on
                // the server.
                item->setStatus(LinkSemantics::StatusAttached);
                Q_EMIT backend->addLinkSucceeded();
            } else {
                Q_EMIT backend->addLinkFailed(tr("Element ist bereits verbunden."));
            }
            return;
        }
        AppServer::LinkClient* client = backend->requestClient("void LinksBackend::addLink(const QString &)");
        if (!client)
            return;
        connect(client, &AppServer::LinkClient::sigLinkTested, backend.data(), &LinksBackend::onLinkTested);
        client->testLink(backend->m_loadedGuid, guid, backend->m_linkType);
        client->setDone();
    });
}

// An answer for a former object ends without a signal. Otherwise one of addLinkSucceeded and
// addLinkFailed follows.
void LinksBackend::onLinkTested(const QString& srcGuid, const QString& tgtGuid, int linkType,
                                const QString& conflictingGuid)
{
    // The object may have changed while the test was on its way.
    if (srcGuid != m_loadedGuid)
        return;
    if (!conflictingGuid.isEmpty()) {
        Q_EMIT addLinkFailed(tr("Möglicher geschlossener Zirkelbezug festgestellt."));
    } else if (linkType == m_linkType) {
        uncheckedAddLink(tgtGuid, true);
        Q_EMIT addLinkSucceeded();
    } else {
        Q_EMIT addLinkFailed(tr("Linktype unpassend."));
    }
}

// Takes the row out of the list itself. The removals that save sends come from rows with
// StatusRemove that are still in the list.
void LinksBackend::removeLink(const QString& guid, bool setDirty)
{
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        return;
    }
    const QVector<LinksItem*>& items = m_model->items();
    int row = -1;
    for (int i = 0; i < items.size() && row < 0; ++i) {
        if (items.at(i)->guid() == guid)
            row = i;
    }
    if (row >= 0) {
        m_model->removeAt(row);
        Q_EMIT removeLinkSucceeded();
    } else {
        Q_EMIT removeLinkFailed(tr("Angefordertes Element ist kein Bestandteil der Liste."));
    }
    // Set on the list's own dirty object, as the removed row can no longer carry the change.
    if (setDirty)
        m_dirtyObject->setDirty(true);
}

// Returns a result in every case. When the save cannot start, the result is finished before the
// caller gets it, with neither success nor error set, so the caller has to check its state and not
// just wait for a signal.
AsyncResult* LinksBackend::save()
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        result->setFinished();
        return result;
    }
    if (busyObject()->isBusy()) {
        qWarning() << Q_FUNC_INFO << "Is busy.";
        result->setFinished();
        return result;
    }
    if (m_loadedGuid.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Entity guid not set.";
        result->setFinished();
        return result;
    }
    AppServer::LinkClient* client = requestClient("void LinksBackend::save()");
    if (!client) {
        result->setFinished();
        return result;
    }
    QStringList additions;
    QStringList removals;
    for (const LinksItem* item : m_model->items()) {
        if (item->status() == LinkSemantics::StatusAdd)
            additions.append(item->guid());
        else if (item->status() == LinkSemantics::StatusRemove)
            removals.append(item->guid());
    }
    // Shared by both requests: the first refusal or time-out fails the save and names why.
    auto errorCode = std::make_shared<int>(int(AppServer::DispatchResult::OK));
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this, [errorCode](int code) {
        if (*errorCode == AppServer::DispatchResult::OK)
            *errorCode = code;
    });
    // A lost connection is reported as ExecError, unless a refusal has set its code before.
    connect(client, &AppServer::ClientModule::clientDisconnected, this, [errorCode] {
        if (*errorCode == AppServer::DispatchResult::OK)
            *errorCode = AppServer::DispatchResult::ExecError;
    });
    connect(client, &QObject::destroyed, this, [this, errorCode, result] {
        // Comes before the result is finished, so whoever waits for it finds the error state of
        // the backend up to date.
        onSaveEnded(*errorCode);
        if (*errorCode == AppServer::DispatchResult::OK)
            result->setSuccess();
        else
            result->setError(*errorCode);
        result->setFinished();
    });
    // Without pending rows neither request is sent, and setDone alone leads to the end of the
    // save.
    if (!additions.isEmpty())
        client->addLinks(m_loadedGuid, additions, m_linkType);
    if (!removals.isEmpty())
        client->removeLinks(m_loadedGuid, removals, m_linkType);
    client->setDone();
    return result;
}

void LinksBackend::onSaveEnded(int errorCode)
{
    if (errorCode != AppServer::DispatchResult::OK) {
        // The rows stay pending and the list is not reloaded, so the user can save again.
        m_errorCode = errorCode;
        // The code is stored first, so that handlers of hasErrorChanged read the new one. A second
        // failure in a row changes the code without another signal.
        setHasError(true);
        return;
    }
    setHasError(false);
    m_dirtyObject->clear();
    if (m_loadedGuid.isEmpty())
        return;
    // Additions just saved should come back as attached and removals be missing, so no pending
    // status needs to be kept.
    sendList(true);
}

void LinksBackend::clearError()
{
    setHasError(false);
}

void LinksBackend::setHasError(bool hasError)
{
    if (!hasError)
        m_errorCode = AppServer::DispatchResult::OK;
    if (hasError == m_hasError)
        return;
    m_hasError = hasError;
    Q_EMIT hasErrorChanged();
}

void LinksBackend::clear()
{
    if (busyObject()->isBusy()) {
        qWarning() << Q_FUNC_INFO << "Is busy.";
        return;
    }
    // The null guid also puts the dirty object back into its untouched state.
    setLoadedGuid(QString());
    m_model->clear();
    m_dirtyObject->clear();
}

void LinksBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &LinksBackend::subscribePushEvents);
    // Covers a session that logged in before the connection was made.
    if (session()->isLoggedIn())
        subscribePushEvents();
}

// Runs at each login and releases the former push client first, so that one change is not reported
// by two clients.
void LinksBackend::subscribePushEvents()
{
    if (!session())
        return;
    releasePushClient();
    // Created without requestClient, which would keep the backend busy for as long as this client
    // listens.
    m_pushClient = session()->createClient<AppServer::LinkClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::LinkClient::linkAddedPushId());
    m_pushClient->listenToPushEvent(AppServer::LinkClient::linkRemovedPushId());
    connect(m_pushClient.data(), &AppServer::LinkClient::sigPushLinksAdded, this, &LinksBackend::onLinksChanged);
    connect(m_pushClient.data(), &AppServer::LinkClient::sigPushLinksRemoved, this, &LinksBackend::onLinksChanged);
}

void LinksBackend::onLinksChanged(const QString& srcGuid, const QStringList& tgtGuids, const QString& requestUserGuid)
{
    // The loaded object can be either end of a link: with the targets B and C, a list loaded for C
    // is concerned as much as one loaded for the source.
    if (m_loadedGuid.isEmpty() || (srcGuid != m_loadedGuid && !tgtGuids.contains(m_loadedGuid)))
        return;
    // The reload keeps the pending rows; the notice tells that they may no longer fit.
    if (hasPendingRows() && !requestUserGuid.isEmpty() && requestUserGuid != session()->loggedInUserGuid())
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
    refresh();
}

void LinksBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
