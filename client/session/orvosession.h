#pragma once

#include "connection/clientdispatchproxy.h"
#include "connection/clientmodule.h"
#include "foundation/busyobject.h"
#include "protocol/authdata.h"
#include "session/client.h"

#include <QDebug>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QThread>

namespace AppServer {
class PushEventsClient;
}

// The client's one session object: owner of the two protocol connections to the server, each in
// a thread of its own with its dispatch proxy, of the session's credentials and of the busy
// indicator that shows server traffic. Every client object reaches the server through a client
// module from createClient().
//
// So far the connections, their threads and proxies, createClient and shutdown; the state
// machine, login and what rests on it come with the session's own work.
//
// Lives on the GUI thread. The connections and every module made on them live in the
// connections' threads.
class OrvoSession : public QObject
{
    Q_OBJECT

public:
    enum ClientType
    {
        Main = 0,     // requests, responses and pushes
        Secondary = 1 // file streams
    };

    explicit OrvoSession(QObject* parent = nullptr);
    ~OrvoSession() override;

    // A new client module of class T on the chosen connection, or null (after a debug line) when
    // the main connection is gone or the chosen one is not connected. The caller connects its
    // signals, sends its requests and releases it with setDone(); the module is busy on the
    // session's busy object while it has requests pending.
    template<class T>
    T* createClient(ClientType type);

    AppServer::AuthData* authData() { return m_authData; }
    const AppServer::AuthData* authData() const { return m_authData; }
    BusyObject* busyObject() const { return m_busyObject; }

    // The connection of that type while it exists.
    AppServer::Client* connection(ClientType type) const;
    AppServer::ClientDispatchProxy* dispatchProxy(ClientType type) const;

    // Server certificates both connections accept besides those that verify against the system's
    // CAs: the embedded server's own certificate in Local mode, a pinned one for an account.
    void setTrustedCertificates(const QList<QSslCertificate>& certificates);

public Q_SLOTS:
    // Asks both connections that still exist to disconnect.
    void shutdown();

private:
    void startConnection(AppServer::Client* connection, QThread* thread, QPointer<AppServer::Client>* slot);
    AppServer::PushEventsClient* createPushClient();

    QPointer<AppServer::Client> m_client;
    QPointer<AppServer::Client> m_secondaryClient;
    QThread* m_secondaryThread = nullptr;
    QThread* m_mainThread = nullptr;
    AppServer::ClientDispatchProxy* m_dispatchProxy = nullptr;
    AppServer::ClientDispatchProxy* m_secondaryDispatchProxy = nullptr;
    AppServer::AuthData* m_authData = nullptr;
    BusyObject* m_busyObject = nullptr;
};

template<class T>
T* OrvoSession::createClient(ClientType type)
{
    if (!m_client) {
        qDebug().noquote() << Q_FUNC_INFO << "m_client == nullptr";
        return nullptr;
    }
    AppServer::Client* connection = type == Main ? m_client.data() : m_secondaryClient.data();
    QThread* thread = type == Main ? m_mainThread : m_secondaryThread;
    AppServer::ClientDispatchProxy* proxy = type == Main ? m_dispatchProxy : m_secondaryDispatchProxy;
    if (!connection || connection->connectionState() != AppServer::Client::ConnectionState::Connected) {
        qDebug().noquote() << Q_FUNC_INFO
                           << (connection ? connection->connectionState()
                                          : AppServer::Client::ConnectionState::NotConnected);
        return nullptr;
    }
    T* module = new T(*m_authData, connection);
    module->moveToThread(thread);
    module->init(proxy);
    connect(thread, &QThread::finished, module, &QObject::deleteLater);
    connect(module, &AppServer::ClientModule::sigQueueNotEmpty, m_busyObject, &BusyObject::busy);
    connect(module, &AppServer::ClientModule::sigQueueEmpty, m_busyObject, &BusyObject::idle);
    return module;
}
