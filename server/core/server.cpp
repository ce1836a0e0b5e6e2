#include "server.h"

#include "serverconfig.h"
#include "sessionproxy.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "files/filehandler.h"
#include "foundation/asyncresult.h"
#include "links/linkrestrictions.h"
#include "schema/accesstype.h"
#include "schema/actiontype.h"
#include "schema/actiontypedb.h"
#include "schema/application.h"
#include "schema/classtype.h"
#include "schema/classtypedb.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/entitytype.h"
#include "schema/linktype.h"
#include "schema/prioritydb.h"
#include "schema/prioritytype.h"
#include "schema/property.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/statusdb.h"
#include "schema/statustype.h"
#include "web/webrequestserver.h"
#include "web/websession.h"

#include <QDebug>

namespace AppServer {

Server::Server(QObject* parent)
    : QObject(parent)
    , m_sessionProxy(new SessionProxy(this))
    , m_config(new ServerConfig(this))
    , m_webSession(new WebSession(this))
{
    connect(m_sessionProxy, &SessionProxy::sigClientConnected, this, &Server::onClientConnected);
    connect(m_sessionProxy, &SessionProxy::sigClientDisconnected, this, &Server::onClientDisconnected);
    connect(m_sessionProxy, &SessionProxy::webRequestServerStarted, this, &Server::registerWebRequestCommands);
}

Server::~Server()
{
    delete m_sessionProxy;
    m_sessionProxy = nullptr;
    setApplication(nullptr);
}

void Server::setApplication(Application* application)
{
    if (m_application) {
        clearRegistries();
        m_application->deleteLater();
    }
    m_application = application;
    if (!m_application)
        return;
    m_application->setParent(this);
    fillRegistries();
}

void Server::clearRegistries()
{
    PropertyDb::instance()->setBundles({});
    PropertyDb::instance()->setProperties({});
    DbRelationCache::instance()->setLinkTypes({});
    AccessValidator::instance()->setAccessTypes({}, {});
    DbEntityCache::instance()->setEntityTypes({});
}

void Server::fillRegistries()
{
    QList<EntityType*> entityTypes;
    QList<AccessType*> accessTypes;
    QList<LinkType*> linkTypes;
    QList<StatusType*> statusTypes;
    QList<PriorityType*> priorityTypes;
    QList<ActionType*> actionTypes;
    QList<ClassType*> classTypes;
    m_application->createEntityTypes(entityTypes);
    m_application->createAccessTypes(accessTypes);
    m_application->createLinkTypes(linkTypes);
    m_application->createStatusTypes(statusTypes);
    m_application->createPriorityTypes(priorityTypes);
    m_application->createActionTypes(actionTypes);
    m_application->createClassTypes(classTypes);

    DbEntityCache::instance()->setEntityTypes(entityTypes);
    AccessValidator::instance()->setAccessTypes(accessTypes, entityTypes);
    DbRelationCache::instance()->setLinkTypes(linkTypes);
    StatusDb::instance()->setStatusTypes(statusTypes);
    PriorityDb::instance()->setPriorityTypes(priorityTypes);
    ActionTypeDb::instance()->setActionTypes(actionTypes);
    ClassTypeDb::instance()->setClassTypes(classTypes);

    // Bundles resolve their property ids against the registered properties: only now.
    QList<Property*> properties;
    m_application->createProperties(properties);
    PropertyDb::instance()->setProperties(properties);
    QList<PropertyBundle*> bundles;
    m_application->createBundles(bundles);
    PropertyDb::instance()->setBundles(bundles);
    m_application->configureLinkRestrictions(*LinkRestrictions::instance());
    m_application->configureFileHandler(*FileHandler::instance());
}

bool Server::running() const
{
    return m_sessionProxy && m_sessionProxy->isRunning();
}

void Server::start()
{
    if (running())
        return;
    if (!m_sessionProxy->sessions().isEmpty()) {
        // Opening the database would wait for the database lock on this thread while those
        // sessions still work; they would wait for this thread in turn.
        qDebug() << "FAIL Sessions of the last run are still closing" << Q_FUNC_INFO;
        Q_EMIT sigStartError();
        return;
    }

    if (m_database)
        m_database->deleteLater();
    m_database = new Database(this);
    m_database->init(this);
    // The file at the location may have been replaced since anything was read from it.
    DbEntityCache::instance()->clearDatabaseState();
    DbRelationCache::instance()->clearDatabaseState();

    const QString accountId = m_config->m_accountId;
    qDebug() << "Beginning to listen on the network" << accountId << m_config->port() << Q_FUNC_INFO;
    if (!accountId.isEmpty()) {
        if (m_sessionProxy->onInitLocalSocket(accountId)) {
            qDebug() << "OK Server is listening on local socket" << Q_FUNC_INFO;
            Q_EMIT sigStarted();
        } else {
            qDebug() << "FAIL Could not start server on local socket" << Q_FUNC_INFO;
            Q_EMIT sigStartError();
        }
        return;
    }
    if (m_sessionProxy->onInit(m_config->port())) {
        qDebug() << "OK Started server on port" << Q_FUNC_INFO;
        Q_EMIT sigStarted();
    } else {
        qDebug() << "FAIL Could not start server on port" << Q_FUNC_INFO;
        Q_EMIT sigStartError();
    }
}

AsyncResult* Server::stop()
{
    auto* result = new AsyncResult(this);
    if (!running()) {
        result->setFinished();
        return result;
    }
    if (m_database) {
        m_database->close();
        m_database->deleteLater();
        m_database = nullptr;
    }
    m_config->m_localOnly = false;
    m_config->setDemo(false);
    m_sessionProxy->onShutdown();

    if (m_sessionProxy->sessions().isEmpty()) {
        result->setSuccess();
        result->setFinished();
        return result;
    }
    SessionProxy* listener = m_sessionProxy;
    connect(listener, &SessionProxy::sigClientDisconnected, result, [listener, result] {
        if (!listener->sessions().isEmpty())
            return;
        result->setSuccess();
        result->setFinished();
    });
    return result;
}

void Server::onClientConnected(Session* session)
{
    ++m_clientCount;
    Q_EMIT sigClientConnected(session);
}

void Server::onClientDisconnected(Session* session)
{
    --m_clientCount;
    Q_EMIT sigClientDisconnected(session);
}

void Server::registerWebRequestCommands(WebRequestServer* requestServer)
{
    // The application's account commands ("/orvo/account/updateInformation" and the rest) are
    // registered here once the application definition offers them.
    Q_UNUSED(requestServer)
}

} // namespace AppServer
