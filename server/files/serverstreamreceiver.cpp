/*
 * Stores an uploaded stream through a shared write handle and publishes the result. Data pieces go
 * through onData; the stream then ends in onDone, which commits and registers the file, or in
 * onAborted, which discards it. In onDone the commit comes first, because the preview is decoded
 * from the file on disk, and the pushes come last, when hash, modification and storage figures are
 * already written.
 */
#include "serverstreamreceiver.h"

#include "dbfile.h"
#include "filecontexts.h"
#include "fileserver.h"

#include "foundation/imagetransformer.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QMimeType>

namespace AppServer {

ServerStreamReceiver::ServerStreamReceiver(RequestEvent* request, const QSharedPointer<DbFile>& file, bool newFile)
    : AbstractServerStreamReceiver(request)
    , m_file(file)
    , m_newFile(newFile)
{
}

ServerStreamReceiver::~ServerStreamReceiver() = default;

bool ServerStreamReceiver::onData(const QByteArray& data)
{
    // A write count of 0 is treated as failure and reported to the base class as false, as is a
    // null handle.
    return m_file && m_file->write(data) > 0;
}

void ServerStreamReceiver::onAborted()
{
    if (!m_file)
        return;
    // wipe drops a new file's rows even when a failed write has released the pooled file.
    m_file->wipe();
    m_file->abort();
}

void ServerStreamReceiver::onDone()
{
    if (!m_file)
        return;
    if (!m_file->close()) {
        // The last bytes did not reach the disk: nothing was committed, and a new file goes.
        qDebug() << "FAIL commit" << m_file->fileGuid() << Q_FUNC_INFO;
        m_file->wipe();
        return;
    }
    Session* session = this->session();
    if (!session) {
        qDebug() << "session invalid" << this;
        return;
    }

    // Stays null for types other than image/ and when the preview could not be stored; the upload
    // itself still counts, just with one push instead of two.
    QSharedPointer<DbFile> preview;
    if (m_file->mimeType().name().startsWith(QLatin1String("image/")))
        preview = writePreview(session);

    Utility::SqlUtil(session).touchEntity(m_file->fileGuid(), session->userGuid(), false);
    {
        PropertyAccess access(session, BundleIds::File, m_file->fileGuid(), PropertyAccess::Local);
        access.writeValue(PropertyIds::ContentHash, DbFile::contentHashText(contentHash()));
    }
    FileServer::SharedFunctionality(session).updateStorageInfo();

    announce(session, m_file->fileGuid(), m_file->parentGuid(), m_file->contextName());
    // The preview's parent is the picture, not the picture's own parent, so the picture's guid
    // goes in as parentGuid.
    if (preview)
        announce(session, preview->fileGuid(), m_file->fileGuid(), preview->contextName());
}

QSharedPointer<DbFile> ServerStreamReceiver::writePreview(Session* session)
{
    const QString context = FileContexts().text(0);
    const auto preview = QSharedPointer<DbFile>::create(session->database());
    // Looks for a preview from an earlier upload of this file: one that exists is replaced, so
    // repeated uploads do not pile up preview children.
    const QString existing = preview->firstFileGuid(m_file->fileGuid(), context);
    const bool opened = existing.isEmpty() ? preview->openNew(m_file->fileGuid(), context, session->userGuid())
                                           : preview->openReplace(existing, m_file->fileGuid(), context);
    if (!opened)
        return {};
    const QByteArray png = previewPng(m_file->diskFileName());
    if (!png.isEmpty() && preview->write(png) == 0) {
        preview->abort();
        return {};
    }
    if (!preview->close()) {
        preview->wipe();
        return {};
    }
    return preview;
}

QByteArray ServerStreamReceiver::previewPng(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the image, for instance by a camera; without it a picture
    // taken sideways would give a sideways preview.
    reader.setAutoTransform(true);
    // The format is taken from the bytes, so a wrong or absent file extension does not stop the
    // decoding.
    reader.setDecideFormatFromContent(true);
    const QImage picture = ImageTransformer::transform(reader.read(), QSize(PreviewSide, PreviewSide),
                                                       ImageTransformer::CropAndScale);
    if (picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG", -1))
        return {};
    return bytes;
}

void ServerStreamReceiver::announce(Session* session, const QString& guid, const QString& parentGuid,
                                    const QString& context)
{
    const QList<EventData> data = {
        EventData(QStringLiteral("guid"), guid),
        EventData(QStringLiteral("parentGuid"), parentGuid),
        EventData(QStringLiteral("context"), context),
        EventData(QStringLiteral("user"), session->userGuid()),
    };
    session->sendPushEvent(PushFactory::build(QStringLiteral("FileModified"), *target(), data),
                           Session::PushToSubscribers);
}

} // namespace AppServer
