/*
 * Looks after customer records and routes server pushes to them. Once installPushListeners() has
 * run, a customer push reaches onCustomerModified() and a file push onFileModified(); each finds
 * the stored record by the customer's guid and lets it fetch its own data. The handlers change no
 * fields themselves, and a guid that is not in the table is ignored.
 */
#include "customercache.h"

#include "business/customerclient.h"
#include "business/customerfilecontexts.h"
#include "files/fileclient.h"
#include "session/recordpicture.h"
#include "protocol/pushevent.h"

CustomerCache::CustomerCache(QObject* parent)
    : SessionObject(parent)
{
}

CustomerCache::~CustomerCache()
{
    releasePushModules();
}

QSharedPointer<SharedCustomerData> CustomerCache::aquire(const QString& guid, bool load)
{
    const bool shared = !guid.isEmpty();
    // The factory receives the flag by value: an empty guid yields SharedCustomerData(false), a
    // real one SharedCustomerData(true).
    return m_table.aquire(guid, load, [shared] { return new SharedCustomerData(shared); });
}

void CustomerCache::onSessionChanged()
{
    m_table.followSession(this, &CustomerCache::installPushListeners, &CustomerCache::clear);
}

void CustomerCache::releasePushModules()
{
    if (m_customerClient)
        m_customerClient->setDone();
    if (m_fileClient)
        m_fileClient->setDone();
}

void CustomerCache::installPushListeners()
{
    using AppServer::PushEvent;
    // The table is emptied and the former modules are released before new ones are created, so no
    // push is handled twice after a repeated login.
    clear();
    releasePushModules();
    m_customerClient = session()->createClient<AppServer::CustomerClient>(OrvoSession::Main);
    // The file module is requested only if the customer module exists, so the check below covers a
    // failure of either.
    m_fileClient = m_customerClient ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    if (!m_customerClient || !m_fileClient) {
        // No pushes until the next login.
        clear();
        releasePushModules();
        return;
    }
    m_customerClient->listenToPushEvent(PushEvent::makeId(
        QStringLiteral("CustomerServer"), QStringLiteral("CustomerSetProperties"), QStringLiteral("CustomerModified")));
    connect(m_customerClient, &AppServer::CustomerClient::sigPushCustomerModified, this,
            &CustomerCache::onCustomerModified);

    RecordPicture::followFilePushes(m_fileClient, this, [this](const QString& fileGuid, const QString& parentGuid,
                                                               const QString& context) {
        onFileModified(fileGuid, parentGuid, context);
    });
}

void CustomerCache::onCustomerModified(const QString& guid, const QString& requestUserGuid)
{
    Q_UNUSED(requestUserGuid)
    if (const QSharedPointer<SharedCustomerData> record = m_table.find(guid))
        record->load(guid);
}

void CustomerCache::onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context)
{
    // Only the full-size avatar counts; a push for another kind of customer file leaves the record
    // alone.
    if (context != AppServer::CustomerFileContexts::instance()->text(AppServer::CustomerFileContexts::AvatarFull))
        return;
    // Here parentGuid is the customer and fileGuid the new picture, so the photo loads without a
    // reload of the customer's properties.
    if (const QSharedPointer<SharedCustomerData> record = m_table.find(parentGuid))
        record->loadPhoto(fileGuid);
}

void CustomerCache::clear()
{
    m_table.clear();
}
