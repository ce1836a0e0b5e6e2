/*
 * Shares one image record per file guid and keeps it in step with the server. aquire() stores and
 * loads a record on first demand; pushes from the file client then reload it or take it out, and
 * are passed on as signals of the cache. Each login starts over with an emptied table and a newly
 * requested client.
 */
#include "imagecache.h"

#include "files/fileclient.h"
#include "foundation/threadcheck.h"
#include "protocol/pushevent.h"


ImageCache::ImageCache(QObject* parent)
    : SessionObject(parent)
{
}

ImageCache::~ImageCache()
{
    if (m_fileClient)
        m_fileClient->setDone();
}

void ImageCache::assertGuiThread() const
{
    ThreadCheck::expectOwnerThread(this, "ImageCache");
}

void ImageCache::onSessionChanged()
{
    const auto renew = [this] {
        clear();
        subscribePushEvents();
    };
    connect(session(), &OrvoSession::sigLoggedIn, this, renew);
    // A session that is logged in already has sent its signal, so the same steps run at once.
    if (session()->isLoggedIn())
        renew();
}

QSharedPointer<SharedImageData> ImageCache::aquire(const QString& fileGuid)
{
    assertGuiThread();
    QMutexLocker locker(&m_mutex);
    if (fileGuid.isEmpty()) {
        QSharedPointer<SharedImageData> record(new SharedImageData);
        record->setSession(session());
        return record;
    }
    QSharedPointer<SharedImageData> record = m_images.value(fileGuid);
    if (record)
        return record;
    record.reset(new SharedImageData);
    busyObject()->connectBusyObject(record->busyObject());
    record->setSession(session());
    // Stored before it loads, so a slot reached from the load finds this record instead of making
    // a second one. Two calls with the same guid give one record and one load.
    m_images.insert(fileGuid, record);
    record->load(fileGuid);
    return record;
}

bool ImageCache::contains(const QString& fileGuid) const
{
    assertGuiThread();
    QMutexLocker locker(&m_mutex);
    return m_images.contains(fileGuid);
}

void ImageCache::subscribePushEvents()
{
    if (!session())
        return;
    // The previous client must be told before the pointer to it is overwritten below.
    if (m_fileClient)
        m_fileClient->setDone();
    m_fileClient = session()->createClient<AppServer::FileClient>(OrvoSession::Main);
    // Without a client, records are still handed out and loaded, but no push updates them.
    if (!m_fileClient)
        return;
    using AppServer::PushEvent;
    const QString module = QStringLiteral("FileServer");
    m_fileClient->listenToPushEvent(PushEvent::makeId(module, QStringLiteral("FileOpen"), QStringLiteral("FileModified")));
    m_fileClient->listenToPushEvent(PushEvent::makeId(module, QStringLiteral("FileDelete"), QStringLiteral("FileDeleted")));
    connect(m_fileClient, &AppServer::FileClient::sigPushFileDeleted, this, &ImageCache::onImageDeleted);
    connect(m_fileClient, &AppServer::FileClient::sigPushFileModified, this, &ImageCache::onImageChanged);
}

void ImageCache::onImageChanged(const QString& guid, const QString& parentGuid, const QString& context)
{
    assertGuiThread();
    QMutexLocker locker(&m_mutex);
    if (const QSharedPointer<SharedImageData> record = m_images.value(guid))
        record->load(guid);
    // Sent also for files the table holds no record of; for a stored one, load() has been called
    // by then.
    Q_EMIT imageChanged(guid, parentGuid, context);
}

void ImageCache::onImageDeleted(const QString& guid, const QString& parentGuid, const QString& context)
{
    assertGuiThread();
    QMutexLocker locker(&m_mutex);
    // Out of the table first: a slot on the record's imageChanged() that aquires the guid gets a
    // new record, not the deleted one.
    const QSharedPointer<SharedImageData> record = m_images.take(guid);
    if (record) {
        busyObject()->disconnectBusyObject(record->busyObject());
        record->clear();
    }
    Q_EMIT imageDeleted(guid, parentGuid, context);
}

void ImageCache::clear()
{
    assertGuiThread();
    // Taken out under the lock but released after it, so a slot reached from the release finds the
    // table empty already. Records that holders share live on, without pushes and without counting
    // for the cache's busy object.
    QHash<QString, QSharedPointer<SharedImageData>> records;
    {
        QMutexLocker locker(&m_mutex);
        records.swap(m_images);
    }
    for (const QSharedPointer<SharedImageData>& record : std::as_const(records))
        busyObject()->disconnectBusyObject(record->busyObject());
}
