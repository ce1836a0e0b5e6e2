/*
 * Server pushes are routed here to the cached user records they concern. A session change goes to
 * the table, which is given the two callbacks for installing the listeners and emptying the cache.
 * The user and file modules exist as a pair and are replaced together.
 */
#include "usercache.h"

#include "files/fileclient.h"
#include "session/recordpicture.h"
#include "protocol/pushevent.h"
#include "users/userclient.h"
#include "users/userfilecontexts.h"

UserCache::UserCache(QObject* parent)
    : SessionObject(parent)
{
}

UserCache::~UserCache()
{
    releasePushModules();
}

QSharedPointer<SharedUserData> UserCache::aquire(const QString& guid, bool load)
{
    return m_table.aquire(guid, load);
}

void UserCache::onSessionChanged()
{
    m_table.followSession(this, &UserCache::installPushListeners, &UserCache::clear);
}

void UserCache::releasePushModules()
{
    // Both pointers are QPointers, so a module destroyed elsewhere reads as null and is skipped.
    if (m_userClient)
        m_userClient->setDone();
    if (m_fileClient)
        m_fileClient->setDone();
}

void UserCache::installPushListeners()
{
    using AppServer::PushEvent;
    // Must come before the members are overwritten, since afterwards nothing here could reach the
    // previous pair.
    releasePushModules();
    m_userClient = session()->createClient<AppServer::UserClient>(OrvoSession::Main);
    m_fileClient = m_userClient ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    if (!m_userClient || !m_fileClient) {
        // No pushes until the next login; the table stays usable.
        releasePushModules();
        return;
    }
    m_userClient->listenToPushEvent(
        PushEvent::makeId(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"), QStringLiteral("UserModified")));
    connect(m_userClient, &AppServer::UserClient::sigPushUserModified, this, &UserCache::onUserModified);

    RecordPicture::followFilePushes(m_fileClient, this, [this](const QString& fileGuid, const QString& parentGuid,
                                                               const QString& context) {
        onFileModified(fileGuid, parentGuid, context);
    });
}

void UserCache::onUserModified(const QString& userGuid, const QString& requestUserGuid)
{
    // Looks up with find(), not aquire(), so a push about a user nobody has requested creates no
    // record.
    Q_UNUSED(requestUserGuid)
    if (const QSharedPointer<SharedUserData> record = m_table.find(userGuid))
        record->load(userGuid);
}

void UserCache::onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context)
{
    // For a portrait, parentGuid is the user's guid and fileGuid the picture's; files in other
    // contexts are dropped before the lookup.
    if (context != AppServer::UserFileContexts::instance()->text(AppServer::UserFileContexts::AvatarPortrait))
        return;
    if (const QSharedPointer<SharedUserData> record = m_table.find(parentGuid))
        record->loadPhoto(fileGuid);
}

void UserCache::clear()
{
    m_table.clear();
}
