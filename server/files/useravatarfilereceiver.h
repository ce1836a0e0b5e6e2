#pragma once

#include "abstractserverstreamreceiver.h"

#include "foundation/imagetransformer.h"

#include <QByteArray>
#include <QImage>
#include <QSharedPointer>
#include <QString>

namespace AppServer {

class DbFile;

// The upload receiver of a picture set (UserAvatarFileHandler): collects the uploaded picture
// in memory, and once it has arrived whole writes it unchanged to the full file, an 800 x 800
// PNG portrait and a 400 x 400 PNG thumbnail (the centred square, scaled smoothly, upright as
// its EXIF orientation says) to the other two, commits the three, publishes the new storage
// figures and pushes "FileModified" for the full file, the portrait and the thumbnail, in that
// order, to every subscribed session.
//
// All or nothing: a picture above maxPictureBytes() (or the pool's maximum file size), one that
// is no readable picture, one whose header announces more than maxPicturePixels() pixels (read
// before anything is decoded), an abandoned upload or a file that cannot be written commits none
// of the three: replaced files keep their old content, new ones lose their entities, and nothing
// is pushed.
//
// Lives in its session's thread; shares the three write handles with the handler that opened
// them and closes them here. Deletes itself when the transfer ends (base).
class UserAvatarFileReceiver : public AbstractServerStreamReceiver
{
    Q_OBJECT

public:
    static constexpr int PortraitSide = 800;
    static constexpr int ThumbSide = 400;
    // Pictures are held in memory whole, and decoded: these bound one upload's memory. 64 MiB
    // of bytes; 50 megapixels (an 8000 x 6000 photo passes), about 200 MB decoded at 32 bits
    // a pixel. Process-wide; tests change them.
    static constexpr qint64 DefaultMaxPictureBytes = 64 * 1024 * 1024;
    static constexpr qint64 DefaultMaxPicturePixels = 50 * 1000 * 1000;
    static void setMaxPictureBytes(qint64 bytes);
    static qint64 maxPictureBytes();
    static void setMaxPicturePixels(qint64 pixels);
    static qint64 maxPicturePixels();

    // guid is the guid the handler was asked for (the new full file's, or the requested
    // replacement's), kept for derived receivers. full, portrait and thumb are open write
    // handles of the set.
    UserAvatarFileReceiver(RequestEvent* request, const QString& guid, const QSharedPointer<DbFile>& full,
                           const QSharedPointer<DbFile>& portrait, const QSharedPointer<DbFile>& thumb);
    ~UserAvatarFileReceiver() override;

    QString guid() const { return m_guid; }

protected:
    // How the portrait and the thumbnail are derived from the picture: a user's avatar is the
    // centred square; derived receivers may fit the whole picture instead.
    virtual ImageTransformer::Mode derivedPictureMode() const { return ImageTransformer::CropAndScale; }
    bool onData(const QByteArray& data) override;
    void onDone() override;
    void onAborted() override;

    // The collected picture decoded upright, or a null image (with the reason logged) when it
    // is no readable picture or too large.
    QImage decodePicture() const;
    // Writes the set from the collected bytes and the decoded picture, then commits the three;
    // false when a file could not be written (nothing is committed then) or, rarely, a commit
    // failed (the files committed before it stay). Empties the collected bytes.
    bool writeSet(const QImage& picture);
    // Drops what was written to the files not yet committed.
    void discard();
    // Registers the committed files (content hash, last writer, the request's "fileName" when
    // it carried one), publishes the storage figures
    // and pushes "FileModified" for each, in the order full, portrait, thumbnail.
    void announce(Session* session);

private:
    // The content written to one file of the set and not yet committed.
    struct Pending
    {
        QSharedPointer<DbFile> file;
        quint64 contentHash = 0;
    };

    bool writePng(const QSharedPointer<DbFile>& file, const QImage& picture);
    bool commit();

    QByteArray m_buffer;
    QString m_guid;
    QString m_fileName;
    QSharedPointer<DbFile> m_fullFile;
    QSharedPointer<DbFile> m_portraitFile;
    QSharedPointer<DbFile> m_thumbFile;
    QList<Pending> m_pending;
    // Files whose content is committed, in commit order.
    QList<Pending> m_committed;
};

} // namespace AppServer
