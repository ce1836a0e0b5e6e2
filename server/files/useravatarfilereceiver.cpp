/*
 * Takes one uploaded picture through collecting, decoding, deriving, writing and committing.
 * Chunks gather in one buffer, and only a complete transfer is decoded and written to the three
 * open handles. The commits start after all three writes have succeeded, and each file whose close
 * succeeds moves from m_pending to m_committed. The second list then decides which files a failure
 * must leave alone and which ones are registered and announced.
 */
#include "useravatarfilereceiver.h"

#include "dbfile.h"
#include "fileopen.h"
#include "fileserver.h"

#include "foundation/imagetransformer.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <limits>

namespace AppServer {

namespace {

// The limits are shared by the receivers of the whole process, so they are atomic. They are read
// afresh at each check: a change also reaches an upload that is already running.
std::atomic<qint64> s_maxPictureBytes{UserAvatarFileReceiver::DefaultMaxPictureBytes};
std::atomic<qint64> s_maxPicturePixels{UserAvatarFileReceiver::DefaultMaxPicturePixels};

} // namespace

void UserAvatarFileReceiver::setMaxPictureBytes(qint64 bytes)
{
    s_maxPictureBytes = bytes;
}

qint64 UserAvatarFileReceiver::maxPictureBytes()
{
    return s_maxPictureBytes;
}

void UserAvatarFileReceiver::setMaxPicturePixels(qint64 pixels)
{
    s_maxPicturePixels = pixels;
}

qint64 UserAvatarFileReceiver::maxPicturePixels()
{
    return s_maxPicturePixels;
}

UserAvatarFileReceiver::UserAvatarFileReceiver(RequestEvent* request, const QString& guid,
                                               const QSharedPointer<DbFile>& full,
                                               const QSharedPointer<DbFile>& portrait,
                                               const QSharedPointer<DbFile>& thumb)
    : AbstractServerStreamReceiver(request)
    , m_guid(guid)
    , m_fileName(request->param(QStringLiteral("fileName")).value.toString())
    , m_fullFile(full)
    , m_portraitFile(portrait)
    , m_thumbFile(thumb)
{
}

UserAvatarFileReceiver::~UserAvatarFileReceiver() = default;

bool UserAvatarFileReceiver::onData(const QByteArray& data)
{
    // The announced size already tells a picture that will not fit: refused before it is held.
    const qint64 limit = qMin(maxPictureBytes(), qint64(std::numeric_limits<int>::max() / 2));
    // The first test trusts the announced size, the second catches a sender that delivers more
    // than it announced. The sum is made in qint64 so that it cannot overflow an int. With the
    // default limit of 67108864 bytes, a buffer holding 67108000 still takes a chunk of 864 bytes
    // and refuses one of 865.
    if (expectedSize() > limit || m_buffer.size() + qint64(data.size()) > limit) {
        qDebug() << "picture refused: more than" << limit << "bytes" << this;
        return false;
    }
    // Reserving once, at the first chunk, spares regrowing the buffer. The check above has bounded
    // the size by half the int range, so the cast does not cut a large one.
    if (m_buffer.isEmpty())
        m_buffer.reserve(int(expectedSize()));
    m_buffer.append(data);
    return true;
}

void UserAvatarFileReceiver::onAborted()
{
    m_buffer.clear();
    discard();
}

void UserAvatarFileReceiver::onDone()
{
    Session* session = this->session();
    if (!session) {
        // The handles drop their new bytes when they go with this receiver.
        qDebug() << "session invalid" << this;
        return;
    }
    const QImage picture = decodePicture();
    // A null picture skips writeSet, so an unreadable upload touches none of the files.
    if (picture.isNull() || !writeSet(picture)) {
        m_buffer.clear();
        discard();
        // Something can be committed here only when a later commit of the set failed. Such files
        // already hold their new content and still have to be registered and announced: if the
        // full file commits and the portrait fails, the full file alone is announced.
        if (m_committed.isEmpty())
            return;
    }
    announce(session);
}

QImage UserAvatarFileReceiver::decodePicture() const
{
    QBuffer device;
    device.setData(m_buffer);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The buffer carries no file name, and the format is judged by the bytes rather than by what
    // the client claims.
    reader.setDecideFormatFromContent(true);
    // The EXIF orientation is applied by read(), not by size(). A quarter turn only swaps width
    // and height, so the pixel count checked below stays right.
    reader.setAutoTransform(true);
    // The header alone gives the size: a picture too large to decode is refused undecoded.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        qDebug() << "picture refused: not a readable picture" << this;
        return {};
    }
    // Widened before multiplying, since the product of two int sides can exceed an int. At the
    // default limit 8000 x 6000 gives 48000000 and passes, while 10000 x 5001 gives 50010000 and
    // is refused.
    if (qint64(size.width()) * size.height() > maxPicturePixels()) {
        qDebug() << "picture refused:" << size.width() << "x" << size.height() << "pixels, more than"
                 << maxPicturePixels() << this;
        return {};
    }
    QImage picture = reader.read();
    if (picture.isNull())
        qDebug() << "picture refused: not decoded," << reader.errorString() << this;
    return picture;
}

bool UserAvatarFileReceiver::writeSet(const QImage& picture)
{
    if (!m_fullFile || !m_portraitFile || !m_thumbFile)
        return false;
    // Both derived pictures come from the one decoded picture before any file is written.
    const ImageTransformer::Mode mode = derivedPictureMode();
    const QImage portrait = ImageTransformer::transform(picture, QSize(PortraitSide, PortraitSide), mode);
    const QImage thumb = ImageTransformer::transform(picture, QSize(ThumbSide, ThumbSide), mode);
    if (portrait.isNull() || thumb.isNull())
        return false;

    if (m_fullFile->write(m_buffer) == 0)
        return false;
    // The hash is kept beside the handle because the buffer is reused for the encoded pictures
    // long before announce() stores it.
    m_pending.append({m_fullFile, contentHash()});
    // The upload's buffer becomes the encoding buffer: at most the upload and one encoded
    // picture are held at a time.
    m_buffer.clear();
    if (!writePng(m_portraitFile, portrait) || !writePng(m_thumbFile, thumb))
        return false;
    return commit();
}

bool UserAvatarFileReceiver::writePng(const QSharedPointer<DbFile>& file, const QImage& picture)
{
    // A QBuffer opened for writing does not shorten its array, so bytes left in it could trail
    // behind a shorter PNG.
    m_buffer.clear();
    QBuffer device(&m_buffer);
    device.open(QIODevice::WriteOnly);
    const bool encoded = picture.save(&device, "PNG", -1);
    device.close();
    // A failed encoding never reaches the file, and a write of zero bytes counts as a failure.
    const bool written = encoded && file->write(m_buffer) > 0;
    if (written)
        m_pending.append({file, DbFile::contentHash(m_buffer)});
    m_buffer.clear();
    return written;
}

bool UserAvatarFileReceiver::commit()
{
    while (!m_pending.isEmpty()) {
        // Taken off the list before the close, so a file whose commit fails ends up in neither
        // list and discard() still treats it as uncommitted.
        const Pending pending = m_pending.takeFirst();
        if (!pending.file->close()) {
            qDebug() << "FAIL commit" << pending.file->fileGuid() << Q_FUNC_INFO;
            // A failed commit left nothing of the new bytes; a new file's entity goes too.
            pending.file->wipe();
            return false;
        }
        m_committed.append(pending);
    }
    return true;
}

void UserAvatarFileReceiver::discard()
{
    m_pending.clear();
    // Walks the three handles rather than m_pending, because a file whose write failed was never
    // entered there.
    for (const QSharedPointer<DbFile>& file : {m_fullFile, m_portraitFile, m_thumbFile}) {
        if (!file)
            continue;
        const bool committed = std::any_of(m_committed.cbegin(), m_committed.cend(),
                                           [&file](const Pending& done) { return done.file == file; });
        if (committed)
            continue;
        // wipe drops a new file's rows even when a failed write has released the pooled file.
        file->wipe();
        file->abort();
    }
}

// Registers all committed files first and pushes afterwards, so a client reacting to the first
// push finds the hashes and names of the whole set written. A null m_fileName leaves the names as
// they are; an empty one that is not null is written.
void UserAvatarFileReceiver::announce(Session* session)
{
    const QString user = session->userGuid();
    for (const Pending& done : qAsConst(m_committed)) {
        Utility::SqlUtil(session).touchEntity(done.file->fileGuid(), user, false);
        PropertyAccess access(session, BundleIds::File, done.file->fileGuid(), PropertyAccess::Local);
        access.writeValue(PropertyIds::ContentHash, DbFile::contentHashText(done.contentHash));
        // A replaced file takes the new name only now that its new content is in place.
        if (!m_fileName.isNull())
            access.writeValue(PropertyIds::Name, m_fileName);
    }
    FileServer::SharedFunctionality(session).updateStorageInfo();
    for (const Pending& done : qAsConst(m_committed)) {
        const QList<EventData> data = {
            EventData(QStringLiteral("guid"), done.file->fileGuid()),
            EventData(QStringLiteral("parentGuid"), done.file->parentGuid()),
            EventData(QStringLiteral("context"), done.file->contextName()),
            EventData(QStringLiteral("user"), user),
        };
        session->sendPushEvent(PushFactory::build(FileOpen::eventName(FileOpen::FileModified), *target(), data),
                               Session::PushToSubscribers);
    }
}

} // namespace AppServer
