#pragma once

#include "protocol/authdata.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/requestfactory.h"
#include "protocol/streamprotocol.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <functional>

namespace AppServer {

class Client;
class ClientDispatchProxy;
class DispatchResult;
class ProtocolEvent;
class PushEvent;
class RequestProtocol;
class ResponseEvent;

// What the stream signals of a client module carry: a copy of the received stream's header
// state (the XML header with its requestId included), detached from the connection. Registered
// with the meta-object system as "OrvoStreamData", so it crosses threads in queued signals.
using OrvoStreamData = StreamProtocol;

// Base of every client module: the client side of one server module on one connection.
//
// Threads: the module lives in its connection's thread (the client session moves it there
// before init()). Request methods (sendRequest), setDone(), abort(), listenToPushEvent(),
// isDone() and queueEmpty() may be called from any thread; everything that touches the request
// tables runs in the module's thread. Signals reach receivers in other threads queued; the
// DispatchResult of sigError is valid only during the emission when received directly.
//
// Lifetime: no parent. The module deletes itself (deferred) once it is done (setDone()) and no
// request is pending, at once on abort() with requests pending, and when its Client goes.
//
// Each request is answered by exactly one of: response() (OK), responseError()/sigError (any
// other code), sigTimeout (no answer in time), or nothing individual when the connection drops
// (sigQueueEmpty and clientDisconnected). A request made while the connection is down is not
// sent and reports sigNotConnected. sigAnyRequestError follows every failure.
class ClientModule : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeout = 60000; // ms

    // Copies auth; client is not owned and may go first.
    ClientModule(const AuthData& auth, Client* client);
    ~ClientModule() override;

    // Only the first call counts. proxy is not owned; it may go first.
    void init(ClientDispatchProxy* proxy);
    bool isInitialized() const;

    Client* client() const;
    // The module's own copy, owned by the module.
    AuthData* auth() { return m_auth; }
    const AuthData* auth() const { return m_auth; }
    ClientDispatchProxy* dispatchProxy() const;

    // Builds the request for ServerFunctionT of ServerModuleT here, in the calling thread, and
    // sends it from the module's thread. params may be null (an empty list); the new request
    // guid is stored into requestId when given, before the request is written. Requests of one
    // module leave in the order of these calls.
    template <class ServerModuleT, class ServerFunctionT, class FunctionT>
    void sendRequest(FunctionT functionId, const QList<EventData>* params = nullptr,
                     QString* requestId = nullptr, int timeout = DefaultTimeout);

    // Module's thread. Takes request over: it is released in every case. Records the request,
    // starts its timer, registers its route and queues the frame, or reports sigNotConnected.
    void sendRequestImpl(RequestProtocol* request, const QString& requestId, int functionId, int timeout);

    // A call of sendRequestImpl(request, requestId, functionId, timeout) on module that owns
    // request until it runs: when the call is dropped unrun (the module went first), the
    // request is deleted with it. Call in the thread that created request.
    static std::function<void()> bindRequest(ClientModule* module, RequestProtocol* request,
                                             const QString& requestId, int functionId, int timeout);
    // Posts call into module's thread; false when it could not be posted (call dropped).
    static bool queueRequest(ClientModule* module, const std::function<void()>& call,
                             Qt::ConnectionType type = Qt::QueuedConnection);

    // Module's thread.
    void startReceiveTimeout(const QString& requestId, int timeout);
    void killReceiveTimeout(const QString& requestId);

    // Delivery from the dispatch proxy, in the module's thread; event and result are valid only
    // during the call.
    void onClientDispatchDone(ProtocolEvent* event, DispatchResult* result);
    void onStreamHdr(StreamProtocol* stream);
    void onStreamData(StreamProtocol* stream, const QByteArray& data);
    void onStreamDone(StreamProtocol* stream);

    // Registers the module for pushes of pushId (PushEvent::makeId); nothing without a proxy.
    void listenToPushEvent(const QString& pushId);

    void registerPushMapping(const QString& function, const QString& event, int kind);
    // One (function, event) pair a module maps to a push kind.
    struct PushMappingEntry
    {
        QString function;
        QString event;
        int kind;
    };
    // registerPushMapping for each entry, in order.
    void registerPushMappings(const QList<PushMappingEntry>& entries);
    // The push ids (PushEvent::makeId) of the entries of the server module moduleName, in order.
    static QStringList pushIdsOf(const QString& moduleName, const QList<PushMappingEntry>& entries);
    // The kind registered for the pair, or -1.
    int resolvePushMapping(const QString& function, const QString& event) const;
    // The same for the pair named by a push id (PushEvent::makeId); -1 also when it is no id.
    int resolvePushMapping(const QString& pushId) const;
    // "function::event".
    static QString makePushSigString(const QString& function, const QString& event);

    bool isDone() const;
    // No request pending.
    bool queueEmpty() const;

    // Parameters of a property read: "guids" and "properties", both string lists.
    static QList<EventData> makeGetPropertiesEventData(const QStringList& guids, const QStringList& properties);
    // One parameter "objects": a list of one map, "guid" first, then the properties in order
    // (a later name replaces an earlier one, "guid" included).
    static QList<EventData> makeSetPropertiesEventData(const QString& guid, const QList<EventData>& properties);
    // One parameter "properties": a map of the properties (later names win).
    static QList<EventData> makeCreateEventData(const QList<EventData>& properties);
    // The response's "objects" as a JSON array; empty when absent or without an event.
    static QJsonArray getPropertyObjectsFromResponse(ResponseEvent* event);
    // The response's text of name; empty when it lacks a valid one or there is no event.
    static QString getTextFromResponse(ResponseEvent* event, const QString& name);
    // The response's "guid" and its flag stateName; false, and neither set, when it lacks a
    // valid, non-null value of either or there is no event.
    static bool getGuidAndStateFromResponse(ResponseEvent* event, const QString& stateName, QString* guid,
                                            bool* state);
    // "moreData" of a list response: -1 when it is missing or null (or there is no event), else
    // 1 for true and 0 for false.
    static int getMoreDataFromResponse(ResponseEvent* event);

Q_SIGNALS:
    void sigTimeout(int functionId);
    void sigError(AppServer::DispatchResult* result);
    void sigNotConnected();
    void sigAnyRequestError();
    void sigStreamHdr(const AppServer::OrvoStreamData& stream);
    void sigStreamData(const AppServer::OrvoStreamData& stream, const QByteArray& data);
    void sigStreamDone(const AppServer::OrvoStreamData& stream);
    void sigQueueNotEmpty();
    void sigQueueEmpty();
    void clientDisconnected();

public Q_SLOTS:
    // Any thread.
    void setDone();
    void abort();

protected Q_SLOTS:
    // An OK response to one of the module's requests; the base does nothing.
    virtual void response(AppServer::ResponseEvent* event, int functionId);
    // A push the module listens to; the base does nothing.
    virtual void pushEvent(AppServer::PushEvent* event, QString id);
    // A non-OK response; true when handled (no sigError then). The base returns false.
    virtual bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId);

protected:
    void timerEvent(QTimerEvent* event) override;
    void handleResponse(ResponseEvent* event, DispatchResult* result);
    void handlePush(PushEvent* event, DispatchResult* result);

private:
    void privateSetDone();
    void privateAbort();
    void onClientDisconnected();
    // After a request left the table: sigQueueEmpty when none is left, and deletion when done.
    void checkQueueEmpty();
    void restartReceiveTimeout(const QString& requestId);
    void killAllTimers();
    // Forgets every pending request (timers included) and reports the queue empty.
    void dropPendingRequests();

    AuthData* m_auth = nullptr;
    QHash<QString, int> m_pendingRequests; // request id -> function id
    QHash<int, QString> m_timerRequests;   // timer id -> request id
    QHash<QString, int> m_requestTimers;   // request id -> timer id
    mutable QRecursiveMutex m_moduleMutex;
    QHash<QString, int> m_pushMappings;
    QPointer<Client> m_client;
    QPointer<ClientDispatchProxy> m_dispatchProxy;
    int m_receiveTimeout = DefaultTimeout;
    bool m_done = false;
    bool m_initialized = false;
};

template <class ServerModuleT, class ServerFunctionT, class FunctionT>
void ClientModule::sendRequest(FunctionT functionId, const QList<EventData>* params, QString* requestId, int timeout)
{
    static const QList<EventData> NullData;
    const EventTarget target(ServerModuleT::staticName(), ServerFunctionT::staticSignature());
    QString guid;
    RequestProtocol* request = RequestFactory::build(target, *auth(), params ? *params : NullData, guid);
    queueRequest(this, bindRequest(this, request, guid, int(functionId), timeout));
    if (requestId)
        *requestId = guid;
}

} // namespace AppServer
