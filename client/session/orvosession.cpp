#include "orvosession.h"

#include "connection/pusheventsclient.h"
#include "web/tlsthreadstate.h"

OrvoSession::OrvoSession(QObject* parent)
    : QObject(parent)
{
    auto* client = new AppServer::Client;
    auto* secondaryClient = new AppServer::Client;
    m_secondaryThread = new QThread;
    m_mainThread = new QThread;
    m_authData = new AppServer::AuthData;
    m_busyObject = new BusyObject(this);

    startConnection(client, m_mainThread, &m_client);
    startConnection(secondaryClient, m_secondaryThread, &m_secondaryClient);

    // Resubscriptions always travel on the main connection, whichever proxy asks.
    const auto factory = [this] { return createPushClient(); };
    m_dispatchProxy = new AppServer::ClientDispatchProxy(factory, client);
    m_secondaryDispatchProxy = new AppServer::ClientDispatchProxy(factory, secondaryClient);
}

OrvoSession::~OrvoSession()
{
    // The threads' finished() deletes the connections and the modules made on them there.
    for (QThread* thread : { m_mainThread, m_secondaryThread }) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    delete m_dispatchProxy;
    delete m_secondaryDispatchProxy;
    delete m_authData;
}

void OrvoSession::startConnection(AppServer::Client* connection, QThread* thread, QPointer<AppServer::Client>* slot)
{
    *slot = connection;
    connection->moveToThread(thread);
    connect(thread, &QThread::finished, connection, &QObject::deleteLater);
    thread->start();
    // The destructor's wait() must find the thread's TLS state released already.
    QMetaObject::invokeMethod(connection, [] { TlsThreadState::releaseAtThreadEnd(); });
    QMetaObject::invokeMethod(connection, "initClient");
}

AppServer::PushEventsClient* OrvoSession::createPushClient()
{
    return createClient<AppServer::PushEventsClient>(Main);
}

AppServer::Client* OrvoSession::connection(ClientType type) const
{
    return type == Main ? m_client.data() : m_secondaryClient.data();
}

AppServer::ClientDispatchProxy* OrvoSession::dispatchProxy(ClientType type) const
{
    return type == Main ? m_dispatchProxy : m_secondaryDispatchProxy;
}

void OrvoSession::setTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    if (m_client)
        m_client->setTrustedCertificates(certificates);
    if (m_secondaryClient)
        m_secondaryClient->setTrustedCertificates(certificates);
}

void OrvoSession::shutdown()
{
    if (m_client)
        m_client->disconnectFromHost();
    if (m_secondaryClient)
        m_secondaryClient->disconnectFromHost();
}
