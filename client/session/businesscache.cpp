/*
 * Serves business records from a table and feeds two kinds of push into them: a changed business
 * reloads its whole record, a changed logo file loads just the picture. Each kind arrives through
 * its own client module, and the two are installed and released as a pair. Both handlers look
 * records up without creating any, so pushes for businesses nobody asked for cost no request.
 */
#include "businesscache.h"

#include "business/businessclient.h"
#include "business/businessfilecontexts.h"
#include "files/fileclient.h"
#include "session/recordpicture.h"
#include "protocol/pushevent.h"

BusinessCache::BusinessCache(QObject* parent)
    : SessionObject(parent)
{
}

BusinessCache::~BusinessCache()
{
    releasePushModules();
}

QSharedPointer<SharedBusinessData> BusinessCache::aquire(const QString& guid, bool load)
{
    // An empty guid names no business, so its record is constructed with false, any other with
    // true.
    const bool shared = !guid.isEmpty();
    return m_table.aquire(guid, load, [shared] { return new SharedBusinessData(shared); });
}

void BusinessCache::onSessionChanged()
{
    m_table.followSession(this, &BusinessCache::installPushListeners, &BusinessCache::clear);
}

void BusinessCache::releasePushModules()
{
    // The QPointer turns null when its module is destroyed, so setDone() is not called on a dead
    // one.
    if (m_businessClient)
        m_businessClient->setDone();
    if (m_fileClient)
        m_fileClient->setDone();
}

void BusinessCache::installPushListeners()
{
    using AppServer::PushEvent;
    clear();
    releasePushModules();
    m_businessClient = session()->createClient<AppServer::BusinessClient>(OrvoSession::Main);
    m_fileClient = m_businessClient ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    if (!m_businessClient || !m_fileClient) {
        // No pushes until the next login.
        clear();
        // The first module may exist although the second could not be created; it is let go too,
        // so that pushes do not arrive for properties alone.
        releasePushModules();
        return;
    }
    m_businessClient->listenToPushEvent(PushEvent::makeId(
        QStringLiteral("BusinessServer"), QStringLiteral("BusinessSetProperties"), QStringLiteral("BusinessModified")));
    connect(m_businessClient, &AppServer::BusinessClient::sigPushBusinessModified, this,
            &BusinessCache::onBusinessModified);

    RecordPicture::followFilePushes(m_fileClient, this, [this](const QString& fileGuid, const QString& parentGuid,
                                                               const QString& context) {
        onFileModified(fileGuid, parentGuid, context);
    });
}

void BusinessCache::onBusinessModified(const QString& guid, const QString& requestUserGuid)
{
    Q_UNUSED(requestUserGuid)
    if (const QSharedPointer<SharedBusinessData> record = m_table.find(guid))
        record->load(guid);
}

void BusinessCache::onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context)
{
    // File pushes of other contexts are dropped here, before any lookup.
    if (context != AppServer::BusinessFileContexts::instance()->text(AppServer::BusinessFileContexts::AvatarFull))
        return;
    // The parent of a logo file is its business, so parentGuid is the table's key, while fileGuid
    // tells the record which picture to load.
    if (const QSharedPointer<SharedBusinessData> record = m_table.find(parentGuid))
        record->loadLogo(fileGuid);
}

void BusinessCache::clear()
{
    m_table.clear();
}
