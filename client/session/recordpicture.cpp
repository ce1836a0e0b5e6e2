/*
 * Connects an owner record to the picture record it currently shows. load(), loadFromBase64() and
 * setImage() choose or fill that record, and attach() moves the signal and busy connections over
 * to it. attach() itself emits nothing, so a caller that swaps the picture of a visible owner
 * emits changed() afterwards. followFilePushes() stands apart: it keeps no state and only routes
 * file pushes to a handler.
 */
#include "recordpicture.h"

#include "session/cachedrecord.h"
#include "session/imagecache.h"
#include "files/fileclient.h"
#include "protocol/pushevent.h"

RecordPicture::RecordPicture(CachedRecord* owner, bool shared)
    : m_owner(owner)
    , m_shared(shared)
{
}

void RecordPicture::followFilePushes(AppServer::FileClient* module, QObject* receiver, const FilePushHandler& onFile)
{
    using AppServer::PushEvent;
    const QString files = QStringLiteral("FileServer");
    module->listenToPushEvent(PushEvent::makeId(files, QStringLiteral("FileOpen"), QStringLiteral("FileCreated")));
    module->listenToPushEvent(PushEvent::makeId(files, QStringLiteral("FileOpen"), QStringLiteral("FileModified")));
    module->listenToPushEvent(PushEvent::makeId(files, QStringLiteral("FileDelete"), QStringLiteral("FileDeleted")));
    // Each lambda holds its own copy of onFile, so the caller's handler need not outlive this
    // call.
    const auto forward = [onFile](const QString& fileGuid, const QString& parentGuid, const QString& context) {
        onFile(fileGuid, parentGuid, context);
    };
    QObject::connect(module, &AppServer::FileClient::sigPushFileCreated, receiver, forward);
    QObject::connect(module, &AppServer::FileClient::sigPushFileModified, receiver, forward);
    // Deleting file "f1" of parent "u1" reaches onFile as an empty guid, "u1" and the context.
    QObject::connect(module, &AppServer::FileClient::sigPushFileDeleted, receiver,
                     [onFile](const QString&, const QString& parentGuid, const QString& context) {
                         onFile(QString(), parentGuid, context);
                     });
}

bool RecordPicture::load(const QString& fileGuid)
{
    OrvoSession* session = m_owner->session();
    if (!session || !session->imageCache())
        return false;
    // The private record is attached once and then reloaded in place; its imageChanged reaches the
    // owner through attach().
    if (!m_shared) {
        if (!m_record)
            attach(session->imageCache()->aquire(QString()));
        m_fileGuid = fileGuid;
        m_record->load(fileGuid);
        return false;
    }
    // For an empty guid the cache hands out a new record each time, so the comparison below fails
    // and the owner emits changed().
    const QSharedPointer<SharedImageData> record = session->imageCache()->aquire(fileGuid);
    if (record == m_record)
        return false;
    m_fileGuid = fileGuid;
    attach(record);
    Q_EMIT m_owner->changed();
    return true;
}

void RecordPicture::loadFromBase64(const QString& base64)
{
    QSharedPointer<SharedImageData> record(new SharedImageData);
    attach(record);
    record->setImage(QSharedPointer<QImage>(new QImage));
    record->decode(QByteArray::fromBase64(base64.toLatin1()));
    Q_EMIT m_owner->changed();
}

void RecordPicture::setImage(const ImagePtr& image)
{
    if (!m_record)
        load(QString());
    // Still null when load() found no session or image cache.
    if (m_record)
        m_record->setImage(image.sharedPtr());
}

void RecordPicture::attach(const QSharedPointer<SharedImageData>& record)
{
    // Must run before m_record is overwritten: a shared record may live on with other holders, and
    // its later changes would still make this owner emit changed().
    if (m_record) {
        QObject::disconnect(m_record.data(), nullptr, m_owner, nullptr);
        QObject::disconnect(m_owner, nullptr, m_record.data(), nullptr);
        m_owner->busyObject()->disconnectBusyObject(m_record->busyObject());
    }
    m_record = record;
    QObject::connect(m_record.data(), &SharedImageData::imageChanged, m_owner, &CachedRecord::changed);
    m_owner->busyObject()->connectBusyObject(m_record->busyObject());
}

ImagePtr RecordPicture::imagePtr() const
{
    return m_record ? ImagePtr(m_record->image()) : ImagePtr();
}

bool RecordPicture::hasPicture() const
{
    return m_record && !m_record->isNull();
}
