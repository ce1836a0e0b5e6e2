/*
 * Keeps a list of boards in step with the server and sends the requests that create and delete
 * boards. Each request gets a client of its own, whose lifetime keeps the object busy, while one
 * longer-lived client carries the push subscriptions from login to logout. Pushes lead to load or
 * set the dirty mark; the answer to load goes to applyList, which merges it into the model by guid
 * and resets the mark. A new parent guid loads at once, whereas a new filter text or archived flag
 * is only stored and announced here and counts from the next load.
 */
#include "boardlistbackend.h"

#include "boards/boardclient.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "framework/requestoutcome.h"
#include "protocol/eventdata.h"

#include <QDebug>
#include <QJsonArray>

using AppServer::BoardClient;

BoardListBackend::BoardListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<BoardListItem>(this))
    , m_dirtyObject(new DirtyObject(this))
{
    connect(this, &BoardListBackend::parentGuidChanged, this, &BoardListBackend::load);
}

BoardListBackend::~BoardListBackend()
{
    releasePushClient();
}

void BoardListBackend::setParentGuid(const QString& guid)
{
    if (guid == m_parentGuid)
        return;
    m_parentGuid = guid;
    Q_EMIT parentGuidChanged();
}

void BoardListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void BoardListBackend::setArchived(bool archived)
{
    if (archived == m_archived)
        return;
    m_archived = archived;
    Q_EMIT archivedChanged();
}

// Without a session or client the result finishes at once, without success, and the rows stay as
// they are.
AsyncResult* BoardListBackend::load()
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<BoardClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    // Connected only once there is a client, so an attempt without one does not emit loaded.
    connect(result, &AsyncResult::finished, this, &BoardListBackend::loaded);
    busyObject()->busyDuringObjectLifetime(client);
    // The end of the client is the end of the request, so a load that got no list still finishes,
    // without success. The check keeps a result that is already finished from being finished
    // again.
    connect(client, &QObject::destroyed, result, [result] {
        if (!result->isFinished())
            result->setFinished();
    });
    connect(client, &BoardClient::sigBoardList, result, [this, result](const QJsonArray& objects) {
        // The rows are in place before success is reported, so a handler of the result already
        // sees the new list.
        applyList(objects);
        result->setSuccess();
    });
    BoardClient::FilterParameters filter;
    filter.parentGuid = m_parentGuid;
    filter.filterString = m_filter;
    filter.properties = QStringList{QStringLiteral("archived")};
    filter.archived = m_archived;
    client->listBoards(filter);
    client->setDone();
    return result;
}

// The guids of the answer are the keys of the rows. With A and B shown and B and C answered, B
// keeps its item, C gets one from makeBoardListItem and A leaves.
void BoardListBackend::applyList(const QJsonArray& objects)
{
    QStringList guids;
    for (const QJsonValue& value : objects)
        guids.append(value.toObject().value(QStringLiteral("guid")).toString());
    m_dirtyObject->setToNotDirty();
    // Rows that stay keep their record: the cache refreshes them on pushes.
    m_model->syncByKey(guids, {}, [](BoardListItem*, const QJsonObject&) {},
                       [this](const QString& guid) { return makeBoardListItem(guid); });
}

BoardListItem* BoardListBackend::makeBoardListItem(const QString& guid)
{
    auto* item = new BoardListItem(this, true);
    // The item passes on the busy state of its record, so a row whose board is still loading
    // counts towards the list's busy state too.
    busyObject()->connectBusyObject(item->busyObject());
    item->setSession(session());
    item->setGuid(guid);
    return item;
}

AsyncResult* BoardListBackend::createBoard(const QString& parentGuid, const QJsonObject& props)
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<BoardClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // The outcomes are split: this call covers a refused request, the connection below the board's
    // creation.
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &BoardClient::sigBoardCreated, result, [result](const QString& guid) {
        // Stored before the success is set, so that a handler of the success finds the guid in the
        // result.
        result->setJsonResult(QJsonObject{{QStringLiteral("boardGuid"), guid}});
        result->setSuccess();
    });
    client->createBoard(parentGuid, AppServer::EventData::fromJsonObject(props));
    client->setDone();
    return result;
}

// The row is not removed here: it goes when the deletion push reloads the list.
AsyncResult* BoardListBackend::deleteBoard(const QString& guid)
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<BoardClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &BoardClient::sigBoardDeleted, result, [result, guid] {
        qDebug() << "OK Board deleted" << guid;
        result->setSuccess();
    });
    client->deleteBoard(guid);
    client->setDone();
    return result;
}

void BoardListBackend::onPushBoardCreated(QString)
{
    load();
}

void BoardListBackend::onPushBoardDeleted(QString)
{
    load();
}

void BoardListBackend::onPushBoardModified(QString, QString requestUserGuid)
{
    if (!session())
        return;
    // Only the user's own changes move a board in the user's order.
    if (requestUserGuid == session()->loggedInUserGuid())
        load();
    else
        m_dirtyObject->setToDirty();
}

void BoardListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &BoardListBackend::onLoggedIn);
    connect(session(), &OrvoSession::sigLoggedOut, this, &BoardListBackend::onLoggedOut);
    // Pushes sent while the connection was down are lost: the shown list reloads once.
    connect(session(), &OrvoSession::sigReconnected, this, [this] {
        // An empty list that is not marked dirty sends no request here and waits for its next
        // load.
        if (m_model->rowCount() > 0 || m_dirtyObject->dirty())
            load();
    });
    // A session that is already logged in does not announce that login again, so the subscription
    // is made directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void BoardListBackend::onLoggedIn()
{
    // A second login must not leave the first module subscribed: each push would reload twice.
    releasePushClient();
    m_pushClient = session()->createClient<BoardClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    for (const QString& id : BoardClient::pushIds())
        m_pushClient->listenToPushEvent(id);
    connect(m_pushClient.data(), &BoardClient::sigPushBoardCreated, this, &BoardListBackend::onPushBoardCreated);
    connect(m_pushClient.data(), &BoardClient::sigPushBoardDeleted, this, &BoardListBackend::onPushBoardDeleted);
    connect(m_pushClient.data(), &BoardClient::sigPushBoardModified, this, &BoardListBackend::onPushBoardModified);
}

void BoardListBackend::onLoggedOut()
{
    // Quietly: an emptied parent must not reload.
    m_parentGuid.clear();
    m_model->clear();
    releasePushClient();
}

void BoardListBackend::releasePushClient()
{
    // May run repeatedly, as at logout and then in the destructor: the pointer is cleared below,
    // and a QPointer turns null by itself when its object is deleted.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
