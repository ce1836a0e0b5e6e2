#pragma once

#include "framework/imageptr.h"
#include "session/sharedimagedata.h"

#include <QSharedPointer>
#include <QString>

#include <functional>

class CachedRecord;
class QObject;

namespace AppServer {
class FileClient;
}

// The picture of a cached record (a user's photo, a business's logo, a customer's photo): a
// record of the session's image cache that the owner follows. Whenever the picture record is
// replaced or its image changes, the owner emits changed(); the owner's busy object follows the
// picture's download.
//
// A shared owner (one stored in its cache) takes the image cache's record of each file, so that
// every holder of that file sees one picture. An unshared owner (a record not created on the
// server yet, say) keeps one private picture record for its whole life and reloads it.
//
// GUI thread only.
class RecordPicture
{
    Q_DISABLE_COPY(RecordPicture)

public:
    explicit RecordPicture(CachedRecord* owner, bool shared = true);

    // What a cache whose records show pictures follows of the files: module listens to the
    // created, modified and deleted file pushes, and each reaches onFile (fileGuid, parentGuid,
    // context) with receiver as context; a deletion comes with an empty file guid, so that the
    // record of parentGuid shows no picture.
    using FilePushHandler = std::function<void(const QString&, const QString&, const QString&)>;
    static void followFilePushes(AppServer::FileClient* module, QObject* receiver, const FilePushHandler& onFile);

    // Without a session: false, nothing changes. Shared: takes the image cache's record of
    // fileGuid (an empty guid: a new empty one); false when that is the record held, otherwise
    // the owner emits changed() and true is returned. Unshared: the private record loads
    // fileGuid and false is returned; changed() follows with the picture.
    bool load(const QString& fileGuid);
    // Shows a picture not stored on the server yet, in a record of the owner's own: its Base64
    // text (read as Latin-1) is decoded off the GUI thread; changed() follows at once and again
    // when the picture is in (null when the data are no picture).
    void loadFromBase64(const QString& base64);
    // The picture record shows image's picture (every holder of that record sees it); without a
    // record an empty one is taken first, without a session nothing happens.
    void setImage(const ImagePtr& image);

    // The file last given to load().
    QString fileGuid() const { return m_fileGuid; }
    QSharedPointer<SharedImageData> record() const { return m_record; }
    // Null without a picture record.
    ImagePtr imagePtr() const;
    // A picture record whose image is not null.
    bool hasPicture() const;

private:
    void attach(const QSharedPointer<SharedImageData>& record);

    CachedRecord* m_owner;
    bool m_shared;
    QString m_fileGuid;
    QSharedPointer<SharedImageData> m_record;
};
