/*
 * Moves one stored file between the server and memory or a disk file, and keeps what a view shows
 * of it: name, size, progress, preview and content hash. A transfer runs on a client module made
 * from the session. The module's signals lead to the handlers here, and its destruction is the
 * last event of the transfer. Downloads and uploads share the stream id, the progress counters,
 * the hash and one push listener, so these describe the transfer started last. A true result of
 * download() or upload() means that the request was sent; the outcome comes later through signals.
 */
#include "orvofile.h"

#include "connection/clientstreamsender.h"
#include "files/fileabortstream.h"
#include "files/fileclient.h"
#include "files/fileserver.h"
#include "framework/filesizeasstring.h"
#include "files/useravatarfilereceiver.h"
#include "foundation/datetimeutils.h"
#include "session/imagecache.h"
#include "framework/nativeutils.h"
#include "session/sharedimagedata.h"
#include "protocol/pushevent.h"
#include "protocol/streamprotocolheader.h"
#include "session/session.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent>

namespace {

// The picture of a local file, read and decoded off the GUI thread. Files larger than the
// server takes as a picture give none, so a dropped video never lands in memory whole.
QImage readLocalPicture(const QString& path)
{
    QFile file(path);
    // The size is checked before anything is read. A file that cannot be opened or is too large
    // gives a null image, which setLocalSourcePath() turns into "no preview".
    if (!file.open(QIODevice::ReadOnly) || file.size() > AppServer::UserAvatarFileReceiver::DefaultMaxPictureBytes)
        return QImage();
    return SharedImageData::decodeImage(file.readAll());
}

// A transfer ends once: of done, error, time-out or the module's end, only the first is told.
template<class Report>
auto firstEndOnly(const QSharedPointer<bool>& ended, Report report)
{
    // Closures made from the same flag exclude one another: std::exchange() sets it and returns
    // the old value, so the first caller reports and later ones find it true. After an error, for
    // example, the module's destruction calls the same closure again and nothing more is told.
    return [ended, report] {
        if (!std::exchange(*ended, true))
            report();
    };
}

// An error or a time-out of the module fails the transfer.
template<class Fail>
void failOnModuleError(AppServer::ClientModule* module, QObject* context, Fail fail)
{
    // Both signals may come for one module, so fail has to bear being called twice; the callers
    // wrap their report in firstEndOnly(). Passing context makes the connections end with that
    // object.
    QObject::connect(module, &AppServer::ClientModule::sigError, context, fail);
    QObject::connect(module, &AppServer::ClientModule::sigTimeout, context, fail);
}

} // namespace

OrvoFile::OrvoFile(QObject* parent)
    : SessionObject(parent)
{
    // Delivering a stream signal to another thread copies its arguments into an event, which Qt
    // can do only for a registered type.
    qRegisterMetaType<AppServer::OrvoStreamData>("OrvoStreamData");
}

OrvoFile::~OrvoFile()
{
    // The handler in listenForAbortDuring() that normally ends the listener is disconnected with
    // this object, so the listener is ended here.
    if (m_pushClient)
        m_pushClient->setDone();
}

// Passing the previous result as hash continues a running hash, so a stream folded chunk by chunk
// gives the same value as its bytes in one piece. Empty input returns hash unchanged.
quint64 OrvoFile::fnv1a64(const QByteArray& bytes, quint64 hash)
{
    for (const char byte : bytes) {
        // The cast matters where char is signed: byte 0xFF would widen to 64 set bits and change
        // the whole hash instead of its low 8 bits. The multiplication wraps modulo 2^64, which is
        // well defined for unsigned types.
        hash ^= quint8(byte);
        hash *= HashPrime;
    }
    return hash;
}

QString OrvoFile::fileNameFromPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Cleaning drops a trailing slash, so "/tmp/a/" gives "a". A bare "a.txt" holds no slash and
    // gives an empty name.
    const QString cleaned = QDir::cleanPath(path);
    const int slash = cleaned.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : cleaned.mid(slash + 1);
}

double OrvoFile::xferPromilleDone() const
{
    // Converted before dividing, since integer division would stay 0 until the end: 512 of 2048
    // bytes give 250. An unknown total counts as no progress.
    return m_xferTotal == 0 ? 0.0 : double(m_xferDone) / double(m_xferTotal) * 1000.0;
}

QString OrvoFile::fileSizeAsString() const
{
    // The leading :: is needed because the member of the same name hides the free function.
    return ::fileSizeAsString(m_fileSize);
}

QString OrvoFile::clientId() const
{
    // A file that has no guid yet is identified by its local path. Both setGuid() and
    // setLocalSourcePath() therefore emit clientIdChanged.
    return m_guid.isEmpty() ? m_localSourcePath : m_guid;
}

QString OrvoFile::mimeIcon() const
{
    return NativeUtils::instance()->mimeIcon(m_fileName);
}

ImagePtr OrvoFile::previewImage() const
{
    if (m_previewRecord)
        return ImagePtr(m_previewRecord->image());
    if (m_localPreview)
        return ImagePtr(m_localPreview);
    return ImagePtr();
}

bool OrvoFile::hasPreviewImage() const
{
    // A record can be held before its picture is there; imageChanged tells when that changes.
    if (m_previewRecord && m_previewRecord->image() && !m_previewRecord->image()->isNull())
        return true;
    return m_localPreview && !m_localPreview->isNull();
}

void OrvoFile::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
    Q_EMIT clientIdChanged();
    // Comes after the signals, so their directly connected slots still see the old name and size.
    // clear() does nothing while this object is busy, which includes a request that such a slot
    // has just started through createBusyModule().
    clear();
}

void OrvoFile::setName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    Q_EMIT fileNameChanged();
    // The icon is derived from the file name, so it changes along with it.
    Q_EMIT mimeIconChanged();
}

void OrvoFile::setExtension(const QString& extension)
{
    if (extension == m_fileExtension)
        return;
    m_fileExtension = extension;
    Q_EMIT fileExtensionChanged();
}

void OrvoFile::setFileSize(qlonglong size)
{
    if (size == m_fileSize)
        return;
    m_fileSize = size;
    Q_EMIT fileSizeChanged();
}

void OrvoFile::setSection(const QString& section)
{
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT sectionChanged();
}

void OrvoFile::setTransferFailed(bool failed)
{
    if (failed == m_transferFailed)
        return;
    m_transferFailed = failed;
    Q_EMIT transferFailedChanged();
}

void OrvoFile::setTransferAborted(bool aborted)
{
    if (aborted == m_transferAborted)
        return;
    m_transferAborted = aborted;
    Q_EMIT transferAbortedChanged();
}

void OrvoFile::setStatus(FileSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void OrvoFile::setLastModifiedTime(const QDateTime& time)
{
    if (time == m_lastModifiedTime)
        return;
    m_lastModifiedTime = time;
    Q_EMIT lastModifiedTimeChanged();
}

void OrvoFile::setTargetFilePath(const QString& path)
{
    if (path == m_targetFilePath)
        return;
    m_targetFilePath = path;
    Q_EMIT targetFilePathChanged();
}

void OrvoFile::setLocalSourcePath(const QString& path)
{
    if (path == m_localSourcePath)
        return;
    m_localSourcePath = path;
    setName(fileNameFromPath(path));
    Q_EMIT localSourcePathChanged();
    Q_EMIT clientIdChanged();

    // Numbers the reads: with path A as 1 and then path B as 2, the result of A arrives with 1, no
    // longer matches and is dropped, whichever read ends first.
    const quint64 generation = ++m_previewGeneration;
    auto* watcher = new QFutureWatcher<QImage>(this);
    // The object stays busy until the watcher is deleted, which covers the handling of the result
    // as well as the read.
    busyObject()->busyDuringObjectLifetime(watcher);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        // Placed before the early return so that an overtaken read frees its watcher too. Deletion
        // waits for the event loop, so the result can still be taken below.
        watcher->deleteLater();
        // A later path overtakes this read.
        if (generation != m_previewGeneration)
            return;
        const QImage image = watcher->result();
        setLocalPreview(image.isNull() ? QSharedPointer<QImage>() : QSharedPointer<QImage>::create(image));
    });
    // Started after the finished handler is connected. The read gets a copy of the path and
    // touches no member, so it may outlive this object.
    watcher->setFuture(QtConcurrent::run(&readLocalPicture, path));
}

void OrvoFile::setLocalPreview(const QSharedPointer<QImage>& image)
{
    // Only a change from none to none is silent; a new picture is announced without comparing it
    // with the old one.
    if (!image && !m_localPreview)
        return;
    m_localPreview = image;
    Q_EMIT previewImageChanged();
}

void OrvoFile::setXferTotal(qlonglong total)
{
    if (total == m_xferTotal)
        return;
    m_xferTotal = total;
    Q_EMIT xferTotalChanged();
    // The promille value depends on both counters, so setXferTotal() and setXferDone() each
    // announce it.
    Q_EMIT xferPromilleDoneChanged();
}

void OrvoFile::setXferDone(qlonglong done)
{
    if (done == m_xferDone)
        return;
    const qlonglong old = m_xferDone;
    m_xferDone = done;
    // Start and stop are read from the counter leaving or reaching 0: 0 to 4096 emits xferStarted,
    // 4096 to 8192 neither, 8192 to 0 xferStopped. The done handlers rely on this when they set 0.
    // A transfer without any bytes emits neither. The member is already updated, so slots read the
    // new value.
    if (old == 0 && done > 0)
        Q_EMIT xferStarted();
    else if (old != 0 && done == 0)
        Q_EMIT xferStopped();
    Q_EMIT xferDoneChanged();
    Q_EMIT xferPromilleDoneChanged();
}

void OrvoFile::clear()
{
    // A running transfer still needs the target path and the counters. The guid, the preview and
    // the hash are left alone in either case.
    if (busyObject()->count() >= 1)
        return;
    setXferDone(0);
    setXferTotal(0);
    setTargetFilePath(QString());
    setName(QString());
    setExtension(QString());
    setFileSize(0);
}

// Puts the receiving state back to its start when a stream's header arrives, so nothing of an
// earlier or interrupted stream mixes into the new one. Deleting the QFile also closes it if that
// stream never reached its end.
void OrvoFile::cleanupStreamHdr()
{
    m_data.clear();
    delete m_diskFile;
    m_diskFile = nullptr;
    m_diskWriteFailed = false;
    Q_EMIT dataChanged();
    setXferDone(0);
    m_hashValue = HashSeed;
}

bool OrvoFile::loadPreviewImage(const QString& guid)
{
    if (!session())
        return false;
    QSharedPointer<SharedImageData> record = session()->imageCache()->aquire(guid);
    // The record already held, or none before and none now, needs no rewiring. The return value
    // tells whether the record changed, not whether a picture is loaded.
    if (record == m_previewRecord)
        return false;
    if (m_previewRecord) {
        // The old record is shared and may live on in other hands. Left connected, it would go on
        // announcing changes of a preview no longer shown here and pass on its busy state.
        disconnect(m_previewRecord.data(), nullptr, this, nullptr);
        busyObject()->disconnectBusyObject(m_previewRecord->busyObject());
    }
    m_previewRecord = record;
    if (m_previewRecord) {
        connect(m_previewRecord.data(), &SharedImageData::imageChanged, this, &OrvoFile::previewImageChanged);
        busyObject()->connectBusyObject(m_previewRecord->busyObject());
    }
    Q_EMIT previewImageChanged();
    return true;
}

AppServer::FileClient* OrvoFile::createModule(int clientType)
{
    if (!session())
        return nullptr;
    return session()->createClient<AppServer::FileClient>(OrvoSession::ClientType(clientType));
}

// For requests that count as this object's work: it is busy until the module is destroyed. The
// push listener and abortStream() use createModule() directly and do not make it busy.
AppServer::FileClient* OrvoFile::createBusyModule(int clientType)
{
    AppServer::FileClient* module = createModule(clientType);
    if (module)
        busyObject()->busyDuringObjectLifetime(module);
    return module;
}

bool OrvoFile::download(OrvoFile::DownloadMode mode)
{
    // A false return emits no signal, so the caller has to handle it on the spot.
    if (m_guid.isEmpty() || !session())
        return false;
    AppServer::FileClient* module = createBusyModule(OrvoSession::Secondary);
    if (!module)
        return false;

    auto ended = QSharedPointer<bool>::create(false);
    const auto fail = firstEndOnly(ended, [this] { Q_EMIT downloadFileFailed(); });
    // Folded in the connection's thread, before each chunk is handed on: FNV-1a runs byte after
    // byte, and 50 MB of it would hold the GUI thread for a tenth of a second. The GUI thread
    // reads the result at the stream's end, which is posted after the last fold.
    m_streamHash = QSharedPointer<StreamHash>::create();
    // The handlers hold the box of this transfer. A later download() puts a new one into
    // m_streamHash, and late chunks of the old stream still fold into the old box.
    const QSharedPointer<StreamHash> hash = m_streamHash;
    connect(
        module, &AppServer::ClientModule::sigStreamHdr, module,
        [hash](const AppServer::OrvoStreamData&) { hash->value = HashSeed; }, Qt::DirectConnection);
    connect(
        module, &AppServer::ClientModule::sigStreamData, module,
        [hash](const AppServer::OrvoStreamData&, const QByteArray& chunk) { hash->value = fnv1a64(chunk, hash->value); },
        Qt::DirectConnection);
    switch (mode) {
    case DownloadToMemory:
        connect(module, &AppServer::ClientModule::sigStreamHdr, this, &OrvoFile::onStreamHdrMemory);
        connect(module, &AppServer::ClientModule::sigStreamData, this, &OrvoFile::onStreamDataMemory);
        connect(module, &AppServer::ClientModule::sigStreamDone, this, &OrvoFile::onStreamDoneMemory);
        break;
    case DownloadToDiskFile:
        connect(module, &AppServer::ClientModule::sigStreamHdr, this, &OrvoFile::onStreamHdrDiskFile);
        connect(module, &AppServer::ClientModule::sigStreamData, this, &OrvoFile::onStreamDataDiskFile);
        connect(module, &AppServer::ClientModule::sigStreamDone, this, &OrvoFile::onStreamDoneDiskFile);
        break;
    }
    // After the done handler: data, hash and the disk file are final when the end is told.
    connect(module, &AppServer::ClientModule::sigStreamDone, this, firstEndOnly(ended, [this] {
                // A failed write does not stop the stream; it is remembered and told here, once
                // the stream is over. The flag is cleared at each header and stays false for
                // downloads to memory.
                if (m_diskWriteFailed)
                    Q_EMIT downloadFileFailed();
                else
                    Q_EMIT downloadFilePassed();
            }));
    failOnModuleError(module, this, fail);
    // A module that goes with its connection, or is aborted, reports nothing else.
    connect(module, &QObject::destroyed, this, fail);
    listenForAbortDuring(module);

    module->downloadFile(m_guid, AppServer::FileClient::OptionalDownloadParameters(), &m_streamRequestId);
    if (m_pushClient) {
        // Runs in the module's thread: the connection stops reading the stream the server
        // dropped, and the module stops waiting for it.
        const QString streamId = m_streamRequestId;
        // Connected after downloadFile() has filled in the id. The id is captured by value because
        // the member changes with the next transfer and belongs to another thread.
        connect(m_pushClient.data(), &AppServer::FileClient::sigPushStreamAborted, module,
                [module, streamId](const QString& aborted) {
                    if (aborted != streamId)
                        return;
                    if (AppServer::Client* connection = module->client()) {
                        if (AppServer::Session* streamSession = connection->session())
                            Q_EMIT streamSession->sigStreamAborted();
                    }
                    module->abort();
                });
    }
    // The module is handed over at once, while upload() holds its module until an end is reported.
    // What follows arrives through the signals connected above.
    module->setDone();
    return true;
}

bool OrvoFile::upload(const QString& parentGuid, const QString& context, const QString& filePath, int deleteOnFinish)
{
    if (!session()) {
        if (deleteOnFinish == 1)
            deleteLater();
        return false;
    }
    AppServer::FileClient* module = createBusyModule(OrvoSession::Secondary);
    if (!module)
        return false;

    auto ended = QSharedPointer<bool>::create(false);
    // Queued reports may come after the module went: it is released through a guard.
    QPointer<AppServer::FileClient> guard = module;
    const auto release = [guard] {
        if (guard)
            guard->setDone();
    };
    // Connected to several signals: the module is released at each call, the failure told at the
    // first one.
    const auto fail = [release, failOnce = firstEndOnly(ended, [this] { Q_EMIT uploadFileFailed(); })] {
        release();
        failOnce();
    };
    connect(module, &AppServer::FileClient::senderXferTotal, this,
            [this](quint64 total) { onSenderXferTotal(qlonglong(total)); });
    connect(module, &AppServer::FileClient::senderXferDone, this,
            [this](quint64 done) { onSenderXferDone(qlonglong(done)); });
    // Success has no signal of its own here. It sets the flag, so that the module's destruction
    // does not count as a failure, and releases the module, whose end then publishes the hash.
    connect(module, &AppServer::FileClient::sigFileUploaded, this, [release, ended] {
        *ended = true;
        release();
    });
    connect(module, &AppServer::FileClient::sigFileUploadIncomplete, this, fail);
    failOnModuleError(module, this, fail);
    m_hashValue = HashSeed;
    m_sentHash = QSharedPointer<SentHash>::create();
    const QSharedPointer<SentHash> sent = m_sentHash;
    connect(module, &QObject::destroyed, this, [this, ended, sent] {
        // The sender's hash is taken over only when the sender has reported its end.
        // hashValueChanged goes out before a possible failure.
        if (sent->complete) {
            m_hashValue = sent->value;
            Q_EMIT hashValueChanged();
        }
        // A module that goes with its connection before its stream ended reports nothing else.
        if (!std::exchange(*ended, true))
            Q_EMIT uploadFileFailed();
    });
    // Queued, and connected after the handler above, so the hash and a failure are told before
    // this object goes.
    if (deleteOnFinish == 1)
        connect(module, &QObject::destroyed, this, &QObject::deleteLater, Qt::QueuedConnection);
    // Wired before the request leaves: the answer may come at once, and the sender must be
    // connected before its first chunk.
    connect(module, &AppServer::FileClient::uploadStarting, this, &OrvoFile::onUploadStarting,
            Qt::BlockingQueuedConnection);
    listenForAbortDuring(module);

    // A request refused at once emits uploadFileFailed as well as returning false. The flag is set
    // first, otherwise the module's destruction would report the failure a second time.
    if (!module->uploadFile(parentGuid, context, filePath, m_guid, &m_streamRequestId, m_fileName)) {
        *ended = true;
        Q_EMIT uploadFileFailed();
        module->setDone();
        return false;
    }
    return true;
}

// The emitting thread is blocked until this returns, so waiting here for that thread would
// deadlock.
void OrvoFile::onUploadStarting(AppServer::ClientStreamSender* client)
{
    // This slot is queued to the object's thread and so runs after uploadFile() has returned with
    // the id filled in. The copy spares the sender's thread from reading the member.
    const QString streamId = m_streamRequestId;
    if (m_pushClient) {
        // Runs in the sender's thread, and not at all once the sender is gone.
        connect(m_pushClient.data(), &AppServer::FileClient::sigPushStreamAborted, client,
                [client, streamId](const QString& aborted) {
                    if (aborted == streamId)
                        client->abort();
                });
    }
    // Taken in the sender's thread while the sender lives; read on the GUI thread once the
    // upload's module has gone, which is after the sender has reported its end.
    const QSharedPointer<SentHash> sent = m_sentHash;
    if (sent) {
        connect(
            client, &AppServer::ClientStreamSender::sigDone, client,
            [client, sent] {
                sent->value = client->hashValue();
                sent->complete = true;
            },
            Qt::DirectConnection);
    }
}

// Counts the transfers that share one push listener. With two running the count is 2; the first
// module to go lowers it to 1, the second to 0, and then the listener is released.
void OrvoFile::listenForAbortDuring(AppServer::FileClient* module)
{
    if (!m_pushClient) {
        // A missing listener means a new count: transfers of the previous one must not keep the
        // new one alive.
        m_listeningTransfers = 0;
        m_pushClient = createModule(OrvoSession::Main);
        // Without a listener the transfer still runs; it just hears no push about an aborted
        // stream.
        if (!m_pushClient)
            return;
        m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
            AppServer::FileServer::staticName(), AppServer::FileAbortStream::staticSignature(),
            AppServer::FileAbortStream::eventName(AppServer::FileAbortStream::FileStreamAborted)));
        connect(m_pushClient.data(), &AppServer::FileClient::sigPushStreamAborted, this, &OrvoFile::onOwnStreamAborted);
    }
    ++m_listeningTransfers;
    QPointer<AppServer::FileClient> pushClient = m_pushClient;
    // The listener goes with the last transfer it serves.
    connect(module, &QObject::destroyed, this, [this, pushClient] {
        // A transfer begun with an earlier listener, as after a session change, must not lower the
        // count of the present one.
        if (!pushClient || pushClient != m_pushClient)
            return;
        if (--m_listeningTransfers <= 0) {
            m_listeningTransfers = 0;
            pushClient->setDone();
            m_pushClient = nullptr;
        }
    });
}

void OrvoFile::onOwnStreamAborted(const QString& streamId)
{
    // The push may name some other stream. The empty check keeps an empty id from matching while
    // no request has set one here.
    if (streamId.isEmpty() || streamId != m_streamRequestId)
        return;
    // Only the progress is reset here; the failure is told by the handlers that download() and
    // upload() connected.
    setXferDone(0);
    setXferTotal(0);
}

void OrvoFile::streamHeader(const AppServer::OrvoStreamData& stream)
{
    cleanupStreamHdr();
    // The copy of the frame is idle; its header keeps the announced size.
    AppServer::StreamProtocolHeader* header = stream.header();
    // Without a header the total is 0, and the promille value stays 0 throughout the stream.
    setXferTotal(header ? header->xmlData().size : 0);
}

void OrvoFile::onStreamHdrMemory(const AppServer::OrvoStreamData& stream)
{
    // Has to come first: it empties m_data and sets the m_xferTotal on which the reservation below
    // depends.
    streamHeader(stream);
    // One allocation instead of a copy at every doubling; an announced size beyond what one
    // array should hold is not taken on trust.
    if (m_xferTotal > 0 && m_xferTotal <= MaxReservedBytes)
        m_data.reserve(int(m_xferTotal));
}

void OrvoFile::onStreamDataMemory(const AppServer::OrvoStreamData& stream, const QByteArray& chunk)
{
    Q_UNUSED(stream)
    m_data.append(chunk);
    // Taken from the buffer, so the progress equals the bytes held.
    setXferDone(m_data.size());
}

void OrvoFile::onStreamDoneMemory(const AppServer::OrvoStreamData& stream)
{
    Q_UNUSED(stream)
    takeStreamHash();
    // Announced once the data is complete; single chunks report progress only.
    Q_EMIT dataChanged();
    Q_EMIT hashValueChanged();
    // Last, so that slots on xferStopped find data and hash final. The data stays until the next
    // header or cleanup.
    setXferDone(0);
}

void OrvoFile::onStreamHdrDiskFile(const AppServer::OrvoStreamData& stream)
{
    streamHeader(stream);
    if (m_targetFilePath.isEmpty())
        return;
    // A path or a file URL's text.
    const QString path = m_targetFilePath.startsWith(QLatin1String("file:")) ? QUrl(m_targetFilePath).toLocalFile()
                                                                             : m_targetFilePath;
    m_diskFile = new QFile(path, this);
    // Truncated: a new version shorter than the old copy must not keep the old copy's tail.
    if (!m_diskFile->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        qDebug() << "FAIL download target" << m_diskFile->errorString();
        // The QFile stays but is not open, so the data handler skips writing and the stream runs
        // to its end before the failure is told.
        m_diskWriteFailed = true;
    }
}

void OrvoFile::onStreamDataDiskFile(const AppServer::OrvoStreamData& stream, const QByteArray& chunk)
{
    Q_UNUSED(stream)
    if (m_diskFile && m_diskFile->isOpen() && m_diskFile->write(chunk) != chunk.size())
        m_diskWriteFailed = true;
    // Counts received bytes, written or not, starting from the 0 set at the header: chunks of
    // 4096, 4096 and 1000 end at 9192.
    setXferDone(m_xferDone + chunk.size());
}

void OrvoFile::onStreamDoneDiskFile(const AppServer::OrvoStreamData& stream)
{
    Q_UNUSED(stream)
    if (m_diskFile && m_diskFile->isOpen()) {
        // Buffered bytes may meet a full disk only now, although the writes before seemed to
        // succeed. Flushing separately catches this, since close() returns no result.
        if (!m_diskFile->flush())
            m_diskWriteFailed = true;
        m_diskFile->close();
    }
    setXferDone(0);
    // Unlike the memory variant, xferStopped has already gone out here. A slot that needs the hash
    // has to wait for hashValueChanged or downloadFilePassed.
    takeStreamHash();
    Q_EMIT hashValueChanged();
}

void OrvoFile::takeStreamHash()
{
    if (m_streamHash)
        m_hashValue = m_streamHash->value;
}

// True means that the request was sent. No handler is connected, so this object does not tell
// whether the file was deleted.
bool OrvoFile::deleteFile()
{
    if (m_guid.isEmpty())
        return false;
    AppServer::FileClient* module = createBusyModule(OrvoSession::Main);
    if (!module)
        return false;
    module->deleteFile(m_guid);
    module->setDone();
    return true;
}

bool OrvoFile::rename(const QString& newName)
{
    if (m_guid.isEmpty())
        return false;
    AppServer::FileClient* module = createBusyModule(OrvoSession::Main);
    if (!module)
        return false;
    // The new name is not set locally but read back once the request is over, so a refused rename
    // leaves the server's name on show.
    connect(module, &QObject::destroyed, this, &OrvoFile::refresh);
    module->setFileProperties(m_guid, {AppServer::EventData(QStringLiteral("name"), newName)});
    module->setDone();
    return true;
}

void OrvoFile::refresh()
{
    if (m_guid.isEmpty())
        return;
    AppServer::FileClient* module = createBusyModule(OrvoSession::Main);
    if (!module)
        return;
    // Connected before the request so that the answer cannot be missed.
    connect(module, &AppServer::FileClient::sigGetFileProperties, this, &OrvoFile::onGetFileProperties);
    module->getFileProperties({m_guid}, {QStringLiteral("name"), QStringLiteral("fileSize"),
                                         QStringLiteral("fileExtension"), QStringLiteral("lastModifiedTime")});
    module->setDone();
}

void OrvoFile::onGetFileProperties(const QJsonArray& objects)
{
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        // Properties absent from the answer keep their present value; reading them anyway would
        // give an empty text or 0.
        if (object.contains(QStringLiteral("name")))
            setName(object.value(QStringLiteral("name")).toString());
        if (object.contains(QStringLiteral("fileSize")))
            setFileSize(qint64(object.value(QStringLiteral("fileSize")).toDouble()));
        if (object.contains(QStringLiteral("fileExtension")))
            setExtension(object.value(QStringLiteral("fileExtension")).toString());
        if (object.contains(QStringLiteral("lastModifiedTime")))
            setLastModifiedTime(
                utcDateTimeFromString(object.value(QStringLiteral("lastModifiedTime")).toString()).toLocalTime());
    }
    // Emitted for an empty answer too, so it means that an answer was handled, not that something
    // changed.
    Q_EMIT refreshFileDone();
}

void OrvoFile::onSenderXferTotal(qlonglong total)
{
    setXferTotal(total);
}

void OrvoFile::onSenderXferDone(qlonglong done)
{
    // The sender's figure is a running total and replaces the counter, whereas the disk download
    // adds up its chunks.
    setXferDone(done);
}

// Only asks the server to drop the stream started last. The local side ends when the server's push
// reaches the listener set up in listenForAbortDuring().
void OrvoFile::abortStream()
{
    if (m_streamRequestId.isEmpty())
        return;
    AppServer::FileClient* module = createModule(OrvoSession::Main);
    if (!module)
        return;
    module->abortStream(m_streamRequestId);
    module->setDone();
}

void OrvoFile::onSessionChanged()
{
    // A listener of the old session's connection hears nothing of the new one's streams.
    if (m_pushClient) {
        m_pushClient->setDone();
        m_pushClient = nullptr;
    }
    // Modules of the old session may still go later; their handlers hold the old listener and
    // leave this count alone. The next transfer creates a listener on the new session.
    m_listeningTransfers = 0;
}
