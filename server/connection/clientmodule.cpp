/*
 * Carries a module's requests from call to answer. A request built in the caller's thread is
 * posted to the module's thread, where it is entered as pending, given a timer and a route, and
 * queued on the Client. A response, a time-out, a disconnect or an abort takes the entry out
 * again, and responses or stream frames without an entry are ignored. Deletion hangs on the same
 * table: a done module waits until it is empty. The recursive mutex stays locked while handlers
 * and directly connected receivers run.
 */
#include "clientmodule.h"

#include "clientdispatchproxy.h"
#include "protocol/dispatchresult.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/pushevent.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/streamprotocolheader.h"
#include "session/client.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimerEvent>
#include <QVariantMap>

#include <memory>

namespace AppServer {

namespace {

// The signal argument types, for receivers in other threads.
void registerSignalTypes()
{
    // A function-local static is initialised once, even when several threads construct modules at
    // the same time. Queued signals look a type up by its spelling, hence the two names.
    static const bool registered = [] {
        qRegisterMetaType<DispatchResult*>("AppServer::DispatchResult*");
        qRegisterMetaType<StreamProtocol>("OrvoStreamData");
        qRegisterMetaType<StreamProtocol>("AppServer::OrvoStreamData");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

// The copied AuthData is a child of the module, so it changes thread and dies with it. A null
// client is accepted, but nothing can then be sent.
ClientModule::ClientModule(const AuthData& auth, Client* client)
    : m_auth(new AuthData(auth.user, auth.pass, this))
    , m_client(client)
{
    registerSignalTypes();
    if (client) {
        connect(client, &QObject::destroyed, this, &QObject::deleteLater);
        connect(client, &Client::sigDisconnected, this, &ClientModule::onClientDisconnected);
    }
    connect(this, &ClientModule::sigTimeout, this, &ClientModule::sigAnyRequestError);
    connect(this, &ClientModule::sigError, this, &ClientModule::sigAnyRequestError);
    connect(this, &ClientModule::sigNotConnected, this, &ClientModule::sigAnyRequestError);
}

ClientModule::~ClientModule() = default;

// A null proxy counts as the first call too, and a later call cannot replace it.
void ClientModule::init(ClientDispatchProxy* proxy)
{
    QMutexLocker locker(&m_moduleMutex);
    if (m_initialized)
        return;
    m_dispatchProxy = proxy;
    m_initialized = true;
}

bool ClientModule::isInitialized() const
{
    QMutexLocker locker(&m_moduleMutex);
    return m_initialized;
}

Client* ClientModule::client() const
{
    return m_client.data();
}

ClientDispatchProxy* ClientModule::dispatchProxy() const
{
    return m_dispatchProxy.data();
}

// Qt moves an object only out of the thread it lives in, and only when it has no parent; hence the
// checks before the move.
std::function<void()> ClientModule::bindRequest(ClientModule* module, RequestProtocol* request,
                                                const QString& requestId, int functionId, int timeout)
{
    if (request && module && request->thread() == QThread::currentThread() && !request->parent())
        request->moveToThread(module->thread());
    // Shared only because std::function must be copyable; whoever holds it last without running
    // the call releases the request.
    auto owned = std::make_shared<std::unique_ptr<RequestProtocol>>(request);
    return [module, owned, requestId, functionId, timeout] {
        module->sendRequestImpl(owned->release(), requestId, functionId, timeout);
    };
}

bool ClientModule::queueRequest(ClientModule* module, const std::function<void()>& call, Qt::ConnectionType type)
{
    if (!module || !call)
        return false;
    return QMetaObject::invokeMethod(module, call, type);
}

// The owner is declared before the lock, so each return path unlocks first and then deletes the
// request.
void ClientModule::sendRequestImpl(RequestProtocol* request, const QString& requestId, int functionId, int timeout)
{
    const std::unique_ptr<RequestProtocol> owned(request);
    QMutexLocker locker(&m_moduleMutex);
    if (!m_client || !request)
        return;
    if (m_client->connectionState() != Client::ConnectionState::Connected) {
        qDebug() << "Client not connected in" << Q_FUNC_INFO << requestId << this;
        Q_EMIT sigNotConnected();
        return;
    }
    // Emitted before the insert, so a directly connected receiver still sees queueEmpty() return
    // true.
    if (m_pendingRequests.isEmpty())
        Q_EMIT sigQueueNotEmpty();
    // Timer, pending entry and route must exist before the frame is queued, or an early answer
    // would find nothing to match. The timeout also covers any wait in the Client's queue.
    startReceiveTimeout(requestId, timeout);
    m_pendingRequests.insert(requestId, functionId);
    if (m_dispatchProxy)
        m_dispatchProxy->registerClientModule(this, requestId, ClientDispatchProxy::RegisterRequest);

    Client::Packet packet;
    packet.payload = request->data();
    packet.type = Protocol::Request;
    m_client->queue(packet);
}

// Keeps two opposite maps, because a timer event knows the timer id and a response the request id:
// timer 7 for request "a" gives 7 -> "a" and "a" -> 7. Stop a running timer of the same request
// first, or its id is overwritten.
void ClientModule::startReceiveTimeout(const QString& requestId, int timeout)
{
    QMutexLocker locker(&m_moduleMutex);
    m_receiveTimeout = timeout;
    // A coarse timer may be off by about 5 percent, so 60000 ms can end some 3000 ms early or
    // late.
    const int timerId = startTimer(timeout, Qt::CoarseTimer);
    m_timerRequests.insert(timerId, requestId);
    m_requestTimers.insert(requestId, timerId);
}

// An id without a timer is left alone. The map entries go with the timer, so timerEvent() cannot
// mistake a timer id that Qt hands out again.
void ClientModule::killReceiveTimeout(const QString& requestId)
{
    QMutexLocker locker(&m_moduleMutex);
    const auto it = m_requestTimers.find(requestId);
    if (it == m_requestTimers.end())
        return;
    killTimer(it.value());
    m_timerRequests.remove(it.value());
    m_requestTimers.erase(it);
}

// Runs for each accepted header or data frame, so a long stream stays alive as long as frames keep
// coming in time.
void ClientModule::restartReceiveTimeout(const QString& requestId)
{
    killReceiveTimeout(requestId);
    startReceiveTimeout(requestId, m_receiveTimeout);
}

void ClientModule::killAllTimers()
{
    for (auto it = m_timerRequests.cbegin(); it != m_timerRequests.cend(); ++it)
        killTimer(it.key());
    m_timerRequests.clear();
    m_requestTimers.clear();
}

void ClientModule::timerEvent(QTimerEvent* event)
{
    QMutexLocker locker(&m_moduleMutex);
    const int timerId = event->timerId();
    if (!m_timerRequests.contains(timerId)) {
        QObject::timerEvent(event);
        return;
    }
    // Qt timers repeat; without this the timer would fire again for a request that is already
    // gone.
    killTimer(timerId);
    const QString requestId = m_timerRequests.take(timerId);
    const int functionId = m_pendingRequests.take(requestId);
    m_requestTimers.remove(requestId);
    // The request leaves the tables and the proxy before sigTimeout, so receivers see the new
    // state and a late response finds no route to this module.
    if (m_dispatchProxy)
        m_dispatchProxy->requestTimedOut(this, requestId);
    qDebug() << Q_FUNC_INFO << "Request timed out (" << metaObject()->className() << ", function Id"
             << functionId << ")";
    Q_EMIT sigTimeout(functionId);
    checkQueueEmpty();
}

// Called after the outcome was reported, so sigQueueEmpty follows the last response() or
// sigTimeout. The deletion is deferred, so callers further up the stack may still use the module.
void ClientModule::checkQueueEmpty()
{
    if (!m_pendingRequests.isEmpty())
        return;
    Q_EMIT sigQueueEmpty();
    if (m_done)
        deleteLater();
}

void ClientModule::onClientDispatchDone(ProtocolEvent* event, DispatchResult* result)
{
    if (!event || !result)
        return;
    QMutexLocker locker(&m_moduleMutex);
    switch (event->protocolIdentifier()) {
    case Protocol::Response:
        handleResponse(static_cast<ResponseEvent*>(event), result);
        break;
    case Protocol::Push:
        handlePush(static_cast<PushEvent*>(event), result);
        break;
    default:
        break;
    }
}

// The proxy keeps the route after a delivery, so the pending check is what stops a second answer.
// The entry is taken before response() runs: for the last open request, queueEmpty() is already
// true inside the handler.
void ClientModule::handleResponse(ResponseEvent* event, DispatchResult* result)
{
    QMutexLocker locker(&m_moduleMutex);
    const QString requestId = event->id();
    if (!m_pendingRequests.contains(requestId))
        return;
    killReceiveTimeout(requestId);
    const int functionId = m_pendingRequests.take(requestId);
    if (result->responseCode != DispatchResult::OK) {
        qDebug() << "FAIL handleResponse" << result->responseCode << this << functionId;
        if (!responseError(result, event, functionId))
            Q_EMIT sigError(result);
    } else {
        response(event, functionId);
    }
    checkQueueEmpty();
}

void ClientModule::handlePush(PushEvent* event, DispatchResult* result)
{
    QMutexLocker locker(&m_moduleMutex);
    if (result->responseCode != DispatchResult::OK)
        Q_EMIT sigError(result);
    else
        pushEvent(event, event->id());
}

void ClientModule::onStreamHdr(StreamProtocol* stream)
{
    QMutexLocker locker(&m_moduleMutex);
    const QString requestId = streamRequestId(stream);
    if (!m_pendingRequests.contains(requestId))
        return;
    restartReceiveTimeout(requestId);
    Q_EMIT sigStreamHdr(*stream);
}

void ClientModule::onStreamData(StreamProtocol* stream, const QByteArray& data)
{
    QMutexLocker locker(&m_moduleMutex);
    const QString requestId = streamRequestId(stream);
    if (!m_pendingRequests.contains(requestId))
        return;
    restartReceiveTimeout(requestId);
    Q_EMIT sigStreamData(*stream, data);
}

// The end of the stream does not complete the request: it stays pending with its timer running,
// and the response still has to come.
void ClientModule::onStreamDone(StreamProtocol* stream)
{
    QMutexLocker locker(&m_moduleMutex);
    if (m_pendingRequests.contains(streamRequestId(stream)))
        Q_EMIT sigStreamDone(*stream);
}

void ClientModule::listenToPushEvent(const QString& pushId)
{
    if (ClientDispatchProxy* proxy = m_dispatchProxy.data())
        proxy->registerClientModule(this, pushId, ClientDispatchProxy::RegisterPush);
}

// A later kind for the same pair replaces the earlier one. Do not use -1 as a kind, since
// resolvePushMapping() returns it for unknown pairs.
void ClientModule::registerPushMapping(const QString& function, const QString& event, int kind)
{
    QMutexLocker locker(&m_moduleMutex);
    m_pushMappings.insert(makePushSigString(function, event), kind);
}

void ClientModule::registerPushMappings(const QList<PushMappingEntry>& entries)
{
    for (const PushMappingEntry& entry : entries)
        registerPushMapping(entry.function, entry.event, entry.kind);
}

QStringList ClientModule::pushIdsOf(const QString& moduleName, const QList<PushMappingEntry>& entries)
{
    QStringList ids;
    for (const PushMappingEntry& entry : entries)
        ids << PushEvent::makeId(moduleName, entry.function, entry.event);
    return ids;
}

int ClientModule::resolvePushMapping(const QString& function, const QString& event) const
{
    QMutexLocker locker(&m_moduleMutex);
    return m_pushMappings.value(makePushSigString(function, event), -1);
}

// parseId() takes a writable pointer, hence the copy. The module name is not compared, so the same
// function and event under another server module give the same kind.
int ClientModule::resolvePushMapping(const QString& pushId) const
{
    QString id = pushId;
    QString function;
    QString event;
    if (!PushEvent::parseId(&id, nullptr, &function, &event))
        return -1;
    return resolvePushMapping(function, event);
}

// Both values go in through one arg() call, so a marker inside the first is not expanded: "f%2"
// and "e" give "f%2::e".
QString ClientModule::makePushSigString(const QString& function, const QString& event)
{
    return QStringLiteral("%1::%2").arg(function, event);
}

bool ClientModule::isDone() const
{
    QMutexLocker locker(&m_moduleMutex);
    return m_done;
}

bool ClientModule::queueEmpty() const
{
    QMutexLocker locker(&m_moduleMutex);
    return m_pendingRequests.isEmpty();
}

// Queued even from the module's own thread, so requests the same caller posted earlier run first.
// A sendRequest() followed by setDone() is therefore still sent, and deletion waits for its
// outcome.
void ClientModule::setDone()
{
    QMetaObject::invokeMethod(this, [this] { privateSetDone(); }, Qt::QueuedConnection);
}

void ClientModule::abort()
{
    QMetaObject::invokeMethod(this, [this] { privateAbort(); }, Qt::QueuedConnection);
}

// Call with the mutex held. Routes stay in the proxy; answers that still arrive end at the pending
// check in handleResponse().
void ClientModule::dropPendingRequests()
{
    killAllTimers();
    m_pendingRequests.clear();
    Q_EMIT sigQueueEmpty();
}

// m_done does not block new requests; one sent while others are pending postpones the deletion.
void ClientModule::privateSetDone()
{
    QMutexLocker locker(&m_moduleMutex);
    m_done = true;
    if (m_pendingRequests.isEmpty())
        deleteLater();
}

// An idle module ignores abort() and stays alive; setDone() is the call that ends it.
void ClientModule::privateAbort()
{
    QMutexLocker locker(&m_moduleMutex);
    if (m_pendingRequests.isEmpty())
        return;
    dropPendingRequests();
    deleteLater();
}

// Reports only a disconnect that cost requests. An idle module stays silent and can send again
// once the Client is connected; if it was done, its deletion is already scheduled.
void ClientModule::onClientDisconnected()
{
    QMutexLocker locker(&m_moduleMutex);
    if (m_pendingRequests.isEmpty())
        return;
    dropPendingRequests();
    if (m_done)
        deleteLater();
    Q_EMIT clientDisconnected();
}

void ClientModule::response(ResponseEvent* event, int functionId)
{
    Q_UNUSED(event)
    Q_UNUSED(functionId)
}

void ClientModule::pushEvent(PushEvent* event, QString id)
{
    Q_UNUSED(event)
    Q_UNUSED(id)
}

bool ClientModule::responseError(DispatchResult* result, ResponseEvent* event, int functionId)
{
    Q_UNUSED(result)
    Q_UNUSED(event)
    Q_UNUSED(functionId)
    return false;
}

QList<EventData> ClientModule::makeGetPropertiesEventData(const QStringList& guids, const QStringList& properties)
{
    return { EventData(QStringLiteral("guids"), guids), EventData(QStringLiteral("properties"), properties) };
}

// Guid "g1" with the property name = "x" gives objects = [ { guid: "g1", name: "x" } ].
QList<EventData> ClientModule::makeSetPropertiesEventData(const QString& guid, const QList<EventData>& properties)
{
    QVariantMap object;
    object.insert(QStringLiteral("guid"), guid);
    for (const EventData& property : properties)
        object.insert(property.name, property.value);
    return { EventData(QStringLiteral("objects"), QVariantList{ object }) };
}

QList<EventData> ClientModule::makeCreateEventData(const QList<EventData>& properties)
{
    QVariantMap map;
    for (const EventData& property : properties)
        map.insert(property.name, property.value);
    return { EventData(QStringLiteral("properties"), map) };
}

QJsonArray ClientModule::getPropertyObjectsFromResponse(ResponseEvent* event)
{
    if (!event)
        return QJsonArray();
    return QJsonArray::fromVariantList(event->param(QStringLiteral("objects")).value.toList());
}

QString ClientModule::getTextFromResponse(ResponseEvent* event, const QString& name)
{
    if (!event)
        return QString();
    const QVariant value = event->param(name).value;
    return value.isValid() ? value.toString() : QString();
}

// guid and state must not be null. Both values are checked before either is written, so on false
// the caller's variables keep their contents.
bool ClientModule::getGuidAndStateFromResponse(ResponseEvent* event, const QString& stateName, QString* guid,
                                               bool* state)
{
    if (!event)
        return false;
    const QVariant guidValue = event->param(QStringLiteral("guid")).value;
    const QVariant stateValue = event->param(stateName).value;
    if (!guidValue.isValid() || guidValue.isNull() || !stateValue.isValid() || stateValue.isNull())
        return false;
    *guid = guidValue.toString();
    *state = stateValue.toBool();
    return true;
}

// Compare the result with a number: used as a plain condition, -1 for "not told" would count as
// true.
int ClientModule::getMoreDataFromResponse(ResponseEvent* event)
{
    if (!event)
        return -1;
    const QVariant value = event->param(QStringLiteral("moreData")).value;
    return value.isValid() && !value.isNull() ? int(value.toBool()) : -1;
}

} // namespace AppServer
