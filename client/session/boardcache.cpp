/*
 * Hands out board records from a table and keeps them current through one push module. A session
 * change goes to the table's followSession(), which is given the methods for starting afresh and
 * for emptying; a push then leads from the module to onBoardModified() and on to the record's own
 * load().
 */
#include "boardcache.h"

#include "boards/boardclient.h"
#include "boards/boardsetproperties.h"
#include "protocol/pushevent.h"

BoardCache::BoardCache(QObject* parent)
    : SessionObject(parent)
    , m_table(this)
{
}

BoardCache::~BoardCache()
{
    releasePushModule();
}

QSharedPointer<SharedBoardData> BoardCache::aquire(const QString& guid, bool load)
{
    return m_table.aquire(guid, load);
}

void BoardCache::onBoardModified(QString guid, QString)
{
    if (const QSharedPointer<SharedBoardData> record = m_table.find(guid))
        record->load(guid);
}

void BoardCache::clear()
{
    m_table.clear();
}

void BoardCache::onSessionChanged()
{
    m_table.followSession(this, &BoardCache::installPushListener, &BoardCache::clear);
}

void BoardCache::installPushListener()
{
    clear();
    releasePushModule();
    m_pushClient = session()->createClient<AppServer::BoardClient>(OrvoSession::Main);
    // Without a module the cache still hands out records, but no push reaches them.
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("BoardServer"), AppServer::BoardSetProperties::staticSignature(),
        AppServer::BoardSetProperties::eventName(AppServer::BoardSetProperties::BoardModified)));
    connect(m_pushClient.data(), &AppServer::BoardClient::sigPushBoardModified, this, &BoardCache::onBoardModified);
}

void BoardCache::releasePushModule()
{
    if (m_pushClient)
        m_pushClient->setDone();
    // Forgetting the module keeps a later release from calling setDone() on it again.
    m_pushClient.clear();
}
