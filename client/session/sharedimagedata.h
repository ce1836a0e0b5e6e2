#pragma once

#include "foundation/threadcheck.h"
#include "session/sessionobject.h"

#include <QByteArray>
#include <QImage>
#include <QSharedPointer>
#include <QString>

// One picture stored on the server (a photo, a logo, a preview), shared by every holder: a
// shared pointer to a QImage whose content is replaced in place, so that every ImagePtr made of
// it shows the new picture at once. imageChanged() follows each change of content or pointer.
//
// Downloaded bytes are decoded on the global thread pool; the result is moved into the image
// on the GUI thread. Whatever changes the picture later (another load, clear(), setImage(), a
// newer decode) overtakes a download or decode still under way, whose result is then dropped.
// A picture whose header declares more than maxPixels() pixels counts as undecodable and leaves
// a null picture, so another user's file cannot exhaust the client's memory.
//
// Busy while its download or decoding runs. GUI thread only.
class SharedImageData : public SessionObject
{
    Q_OBJECT

public:
    // Largest picture decoded, in pixels (width x height as the header declares them),
    // inclusive, unless setMaxPixels() changed it.
    static constexpr qint64 DefaultMaxPixels = 100LL * 1000 * 1000;
    static qint64 maxPixels();
    // Any thread; decodes started afterwards use it.
    static void setMaxPixels(qint64 pixels);

    explicit SharedImageData(QObject* parent = nullptr);

    QSharedPointer<QImage> image() const { return m_image; }
    bool isNull() const { return m_image->isNull(); }

    // Without a session nothing happens. An empty guid empties the picture (imageChanged() only
    // when it had content). Otherwise downloads the file into memory through the session's
    // transfer queue; the picture stays as it is until the download ends: passed, the bytes are
    // decoded (a null picture when they cannot be) and imageChanged() follows; failed or aborted,
    // the picture empties (imageChanged() only when it had content).
    void load(const QString& fileGuid);
    // Decodes bytes off the GUI thread into the picture; imageChanged() follows, also for a null
    // result.
    void decode(const QByteArray& bytes);
    // Holds another QImage (a new empty one for null); imageChanged() unless it is the one held.
    void setImage(QSharedPointer<QImage> image);
    // Empties the picture and emits imageChanged().
    void clear();

    // The picture of bytes (format detected from the data); null when they are no picture or
    // the picture is larger than maxPixels(). Any thread.
    static QImage decodeImage(const QByteArray& bytes);

Q_SIGNALS:
    void imageChanged();

private:
    // Every change of the picture starts a new generation; results of older ones are dropped.
    quint64 nextGeneration()
    {
        ThreadCheck::expectOwnerThread(this, "SharedImageData");
        return ++m_generation;
    }
    void empty(bool signalAlways);
    void onDownloaded(quint64 generation, int code, const QByteArray& bytes);

    QSharedPointer<QImage> m_image;
    quint64 m_generation = 0;
};
