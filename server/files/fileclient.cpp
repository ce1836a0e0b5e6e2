/*
 * Turns method calls into requests to the server's file module, and its answers and pushes into
 * signals. Each request carries a Function value that comes back in response, which picks the
 * signal to emit; pushes are sorted the same way in pushEvent by their mapping id. An upload takes
 * two rounds: uploadFile remembers path and request guid and sends the open request, and its
 * answer makes startUpload stream the bytes under that guid. The two remembered values are shared
 * between threads and guarded by m_uploadMutex.
 */
#include "fileclient.h"

#include "connection/clientstreamsender.h"
#include "files/fileabortstream.h"
#include "files/filedelete.h"
#include "files/filegetproperties.h"
#include "files/filelist.h"
#include "files/fileopen.h"
#include "files/filereadstorageinfo.h"
#include "files/fileserver.h"
#include "files/filesetproperties.h"
#include "protocol/pushevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "session/client.h"

#include <QFile>
#include <QMutexLocker>

namespace AppServer {

namespace {

// The pushes in the order of their pairs; FileModified comes from an upload and from a rename.
QList<ClientModule::PushMappingEntry> filePushes()
{
    // Entries with the same mapping id end in the same case of pushEvent, so both FileModified
    // pairs lead to sigPushFileModified.
    return {
        {FileOpen::staticSignature(), FileOpen::eventName(FileOpen::FileCreated), FileClient::FileCreatedPush},
        {FileOpen::staticSignature(), FileOpen::eventName(FileOpen::FileModified), FileClient::FileModifiedPush},
        {FileDelete::staticSignature(), FileDelete::eventName(FileDelete::FileDeleted), FileClient::FileDeletedPush},
        {FileSetProperties::staticSignature(), FileSetProperties::eventName(FileSetProperties::FileModified), FileClient::FileModifiedPush},
        {FileAbortStream::staticSignature(), FileAbortStream::eventName(FileAbortStream::FileStreamAborted),
         FileClient::StreamAbortedPush},
        {FileReadStorageInfo::staticSignature(), FileReadStorageInfo::eventName(0),
         FileClient::StorageInfoChangedPush},
    };
}

// Without a slash lastIndexOf gives -1 and the whole text is returned. For "/tmp/a.txt" the last
// slash is at 4, so the name starts at 5: "a.txt". A path that ends in a slash gives an empty
// name.
QString fileNameOf(const QString& localPath)
{
    return localPath.mid(localPath.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

FileClient::FileClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // The names are spelled as in the slot declarations, namespaces included, because a queued
    // call by name looks its argument types up by that text.
    qRegisterMetaType<OptionalFileListFilterParameters>("AppServer::FileClient::OptionalFileListFilterParameters");
    qRegisterMetaType<OptionalDownloadParameters>("AppServer::FileClient::OptionalDownloadParameters");
    qRegisterMetaType<ClientStreamSender*>("AppServer::ClientStreamSender*");
    registerPushMappings(filePushes());
}

QStringList FileClient::pushIds()
{
    return pushIdsOf(FileServer::staticName(), filePushes());
}

QList<EventData> FileClient::listFilesParams(const QString& srcObjGuid, const OptionalFileListFilterParameters& filter)
{
    // These two are sent even when empty; the optional ones below are left out instead, so that an
    // empty value does not travel as a filter.
    QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), srcObjGuid),
                            EventData(QStringLiteral("properties"), filter.properties)};
    if (!filter.context.isEmpty())
        params << EventData(QStringLiteral("context"), filter.context);
    if (!filter.filterString.isEmpty())
        params << EventData(QStringLiteral("filterString"), filter.filterString);
    return params;
}

QList<EventData> FileClient::downloadParams(const QString& guid, const OptionalDownloadParameters& options)
{
    QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    // Only -1 leaves the revision out; 0 is sent like any other number.
    if (options.revision != -1)
        params << EventData(QStringLiteral("revision"), options.revision);
    return params;
}

QList<EventData> FileClient::uploadParams(const QString& parentGuid, const QString& context, const QString& localPath,
                                          const QString& overwriteFileGuid, const QString& fileName)
{
    QList<EventData> params{EventData(QStringLiteral("parentGuid"), parentGuid),
                            EventData(QStringLiteral("context"), context),
                            EventData(QStringLiteral("fileName"), fileName.isEmpty() ? fileNameOf(localPath) : fileName)};
    if (!overwriteFileGuid.isEmpty())
        params << EventData(QStringLiteral("overwriteFileGuid"), overwriteFileGuid);
    return params;
}

void FileClient::listFiles(const QString& srcObjGuid, const OptionalFileListFilterParameters& filter)
{
    const QList<EventData> params = listFilesParams(srcObjGuid, filter);
    sendRequest<FileServer, FileList>(ListFiles, &params, nullptr, DefaultTimeout);
}

void FileClient::downloadFile(const QString& guid, const OptionalDownloadParameters& options, QString* requestGuid)
{
    const QList<EventData> params = downloadParams(guid, options);
    sendRequest<FileServer, FileOpen>(DownloadFile, &params, requestGuid, DefaultTimeout);
}

QString FileClient::getFileProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    QString requestGuid;
    sendRequest<FileServer, FileGetProperties>(GetFileProperties, &params, &requestGuid, DefaultTimeout);
    return requestGuid;
}

QString FileClient::setFileProperties(const QString& guid, const QList<EventData>& values)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, values);
    QString requestGuid;
    sendRequest<FileServer, FileSetProperties>(SetFileProperties, &params, &requestGuid, DefaultTimeout);
    return requestGuid;
}

// Only asks the server to open the file; no bytes leave here. They follow in startUpload once
// response receives the answer for UploadFile.
bool FileClient::uploadFile(const QString& parentGuid, const QString& context, const QString& localPath,
                            const QString& overwriteFileGuid, QString* requestGuid, const QString& fileName)
{
    {
        // Forgotten before the file is tested, so that after a false return no earlier path is
        // left for startUpload to send.
        QMutexLocker locker(&m_uploadMutex);
        m_uploadPath.clear();
        m_uploadRequestGuid.clear();
    }
    // Only a test: the temporary QFile closes again at the end of this condition. The file can
    // still vanish before the answer comes, which is why startUpload checks its own open.
    if (!QFile(localPath).open(QIODevice::ReadOnly))
        return false;
    const QList<EventData> params = uploadParams(parentGuid, context, localPath, overwriteFileGuid, fileName);
    // Listening starts before the request is queued, so an abort of this very stream cannot be
    // pushed before the module listens for it.
    listenToPushEvent(PushEvent::makeId(FileServer::staticName(), FileAbortStream::staticSignature(),
                                        FileAbortStream::eventName(FileAbortStream::FileStreamAborted)));

    // The answer may come before sendRequest would hand out the guid: the upload is remembered
    // under it before the request leaves.
    QString guid;
    // Building the request fills guid, which later serves as the stream id for both the sender and
    // abortStream.
    RequestProtocol* request =
        RequestFactory::build(EventTarget(FileServer::staticName(), FileOpen::staticSignature()), *auth(), params, guid);
    {
        QMutexLocker locker(&m_uploadMutex);
        m_uploadPath = localPath;
        m_uploadRequestGuid = guid;
    }
    queueRequest(this, bindRequest(this, request, guid, UploadFile, DefaultTimeout));
    if (requestGuid)
        *requestGuid = guid;
    return true;
}

void FileClient::deleteFile(const QString& guid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    sendRequest<FileServer, FileDelete>(DeleteFile, &params, nullptr, DefaultTimeout);
}

void FileClient::abortStream(const QString& streamId)
{
    const QList<EventData> params{EventData(QStringLiteral("streamId"), streamId)};
    sendRequest<FileServer, FileAbortStream>(AbortStream, &params, nullptr, DefaultTimeout);
}

void FileClient::readStorageInfo()
{
    sendRequest<FileServer, FileReadStorageInfo>(ReadStorageInfo, nullptr, nullptr, DefaultTimeout);
}

// The guid is read once for the cases that need it; for a download or a deletion an empty one is
// what makes success false.
void FileClient::response(ResponseEvent* event, int functionId)
{
    const QString guid = getTextFromResponse(event, QStringLiteral("guid"));
    switch (functionId) {
    case ListFiles:
        Q_EMIT sigFileList(getPropertyObjectsFromResponse(event));
        break;
    case DownloadFile:
        Q_EMIT sigFileDownloaded(!guid.isEmpty(), guid);
        break;
    case GetFileProperties:
        Q_EMIT sigGetFileProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetFileProperties:
        Q_EMIT sigSetFileProperties(guid);
        break;
    case UploadFile:
        // The only answer that leads to more work instead of a result signal: the server now
        // expects the bytes.
        startUpload();
        break;
    case DeleteFile:
        Q_EMIT sigFileDeleted(!guid.isEmpty(), guid);
        break;
    case AbortStream:
        Q_EMIT sigStreamAborted(getTextFromResponse(event, QStringLiteral("streamId")));
        break;
    case ReadStorageInfo:
        Q_EMIT sigReadStorageInfo(
            QJsonObject::fromVariantMap(event->param(QStringLiteral("storageInfo")).value.toMap()));
        break;
    default:
        break;
    }
}

// Runs when the open request has been answered. It reopens the remembered file, wires a stream
// sender to this module's signals and starts it.
void FileClient::startUpload()
{
    QString path;
    QString streamId;
    {
        // Both values are copied and the lock is released before any signal goes out. A directly
        // connected slot may call uploadFile, which takes the same mutex, and a QMutex locked
        // twice by one thread would block forever.
        QMutexLocker locker(&m_uploadMutex);
        path = m_uploadPath;
        streamId = m_uploadRequestGuid;
    }
    // Empty when a later uploadFile has cleared the values and not yet set new ones, or failed its
    // file test; then there is nothing to send.
    if (path.isEmpty() || streamId.isEmpty())
        return;
    Q_EMIT sigFileUploadStarting();

    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        // The server holds an empty file waiting for these bytes: end its wait now.
        delete file;
        Q_EMIT sigFileUploadIncomplete();
        abortStream(streamId);
        return;
    }
    auto* sender = new ClientStreamSender(streamId, client(), file);
    // All connections are made before send, so that no progress or completion signal is missed.
    connect(sender, &ClientStreamSender::xferTotalChanged, this, &FileClient::onSenderXferTotalChanged);
    connect(sender, &ClientStreamSender::xferDoneChanged, this, &FileClient::onSenderXferDoneChanged);
    connect(sender, &ClientStreamSender::sigDone, this, &FileClient::sigFileUploaded);
    connect(sender, &ClientStreamSender::sigIncomplete, this, &FileClient::sigFileUploadIncomplete);
    // Emitted between wiring and sending, which lets a listener attach to the sender before the
    // first byte moves.
    Q_EMIT uploadStarting(sender);
    sender->send();
}

void FileClient::onSenderXferTotalChanged()
{
    // The notifying signal carries no figure here, so it is read from the emitting object by
    // property name. Called directly rather than through a signal, QObject::sender() is null and
    // nothing is emitted.
    if (QObject* stream = sender())
        Q_EMIT senderXferTotal(stream->property("xferTotal").toULongLong());
}

void FileClient::onSenderXferDoneChanged()
{
    if (QObject* stream = sender())
        Q_EMIT senderXferDone(stream->property("xferDone").toULongLong());
}

void FileClient::pushEvent(PushEvent* event, QString pushId)
{
    // A parameter the push does not carry becomes a null text, so a rename's FileModified, which
    // brings only the guid, still fits the four-argument signal.
    const auto text = [event](const char* name) {
        const QVariant value = event->param(QLatin1String(name)).value;
        return value.isValid() ? value.toString() : QString();
    };
    switch (resolvePushMapping(pushId)) {
    case FileCreatedPush:
        Q_EMIT sigPushFileCreated(text("guid"), text("parentGuid"), text("context"), text("user"));
        break;
    case FileDeletedPush:
        Q_EMIT sigPushFileDeleted(text("guid"), text("parentGuid"), text("context"), text("user"));
        break;
    case FileModifiedPush:
        Q_EMIT sigPushFileModified(text("guid"), text("parentGuid"), text("context"), text("user"));
        break;
    case StreamAbortedPush:
        Q_EMIT sigPushStreamAborted(text("streamId"));
        break;
    case StorageInfoChangedPush:
        // A missing or non-map value converts to an empty map, so the signal then carries an empty
        // object.
        Q_EMIT sigPushFileStorageChanged(
            QJsonObject::fromVariantMap(event->param(QStringLiteral("storageInfo")).value.toMap()));
        break;
    // Pushes that resolve to no id of this module are ignored.
    default:
        break;
    }
}

} // namespace AppServer
