#pragma once

#include "sharedimagedata.h"
#include "session/sessionobject.h"

#include <QHash>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>

namespace AppServer {
class FileClient;
}

// The session's pictures by file guid: every file is downloaded once per session and its record
// shared by all who show it. File pushes keep the records current: a modified file loads again,
// a deleted one empties its record and leaves the cache. The cache empties itself at every login
// (not at logout: pictures need no rights beyond the file's own).
//
// A recursive mutex guards the table; a slot on one of the signals may call back into the cache
// on the same thread. The cache's busy object follows every stored record's.
//
// GUI thread only: every call from another thread fails the thread check (ThreadCheck).
class ImageCache : public SessionObject
{
    Q_OBJECT

public:
    explicit ImageCache(QObject* parent = nullptr);
    ~ImageCache() override;

    // An empty guid gives a new record that nobody else holds, without download. A stored guid
    // gives its record, whatever its state (nothing is retried). Any other guid gives a new
    // stored record whose download starts at once.
    QSharedPointer<SharedImageData> aquire(const QString& fileGuid);
    bool contains(const QString& fileGuid) const;

Q_SIGNALS:
    // A file's content changed or the file went, whether the cache holds it or not.
    void imageChanged(QString guid, QString parentGuid, QString context);
    void imageDeleted(QString guid, QString parentGuid, QString context);

protected Q_SLOTS:
    void onSessionChanged() override;
    void subscribePushEvents();
    void onImageChanged(const QString& guid, const QString& parentGuid, const QString& context);
    void onImageDeleted(const QString& guid, const QString& parentGuid, const QString& context);
    void clear();

private:
    void assertGuiThread() const;

    mutable QRecursiveMutex m_mutex;
    QHash<QString, QSharedPointer<SharedImageData>> m_images;
    QPointer<AppServer::FileClient> m_fileClient;
};
