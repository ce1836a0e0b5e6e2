/*
 * Turns a chosen image or file into a temporary file to upload and a scaled picture to show. Both
 * choosers hand prepare() a piece of work that runs on the thread pool and fills the file, and a
 * future watcher brings the result back to the GUI thread. m_generation ties each result to its
 * choice, so one overtaken by a later choice or by drop() is ignored.
 */
#include "pendingpicture.h"

#include "foundation/busyobject.h"
#include "foundation/imagetransformer.h"
#include "session/sharedimagedata.h"

#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryFile>
#include <QtConcurrent>

namespace {

QImage forDisplay(const QImage& image)
{
    const int side = ImageTransformer::MaxUnscaledSide;
    return ImageTransformer::transform(image, QSize(side, side), ImageTransformer::Fit);
}

} // namespace

PendingPicture::PendingPicture(BusyObject* busy, QObject* parent)
    : QObject(parent)
    , m_busy(busy)
{
}

PendingPicture::~PendingPicture() = default;

QString PendingPicture::fileName() const
{
    return m_file ? m_file->fileName() : QString();
}

void PendingPicture::drop()
{
    // Disowns a choice still being prepared as well: its number no longer matches when it
    // finishes.
    ++m_generation;
    m_file.reset();
}

void PendingPicture::chooseImage(const QImage& image)
{
    prepare([image](const QString& target) { return fromImage(image, target); });
}

void PendingPicture::chooseFile(const QUrl& url)
{
    if (url.isEmpty()) {
        drop();
        Q_EMIT shown(ImagePtr(QSharedPointer<QImage>::create()));
        return;
    }
    if (!url.isLocalFile()) {
        Q_EMIT refused(tr("Das Bild kann nicht gelesen werden."));
        return;
    }
    const QString source = url.toLocalFile();
    prepare([source](const QString& target) { return fromFile(source, target); });
}

void PendingPicture::prepare(const std::function<Prepared(const QString& target)>& work)
{
    // On a new object a first choice takes 1 and a second takes 2; when the first finishes, 1
    // differs from 2 and its result is thrown away, even if it finishes last.
    const quint64 generation = ++m_generation;
    // Made here, filled on the pool; the last holder, the pool's task or this object, removes it.
    auto file = std::make_shared<QTemporaryFile>();
    if (!file->open()) {
        Q_EMIT refused(tr("Das Bild kann nicht zwischengespeichert werden."));
        return;
    }
    // The work opens the file again by its name. Closing does not remove it; destroying the
    // QTemporaryFile does.
    file->close();
    const QString target = file->fileName();

    auto* watcher = new QFutureWatcher<Prepared>(this);
    // Busy ends with the watcher, which deleteLater() destroys only after the handler below has
    // returned, so a waiting save finds m_file already set.
    m_busy->busyDuringObjectLifetime(watcher);
    connect(watcher, &QFutureWatcher<Prepared>::finished, this, [this, watcher, generation, file] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const Prepared prepared = watcher->result();
        // m_file is untouched here, so a file prepared earlier stays pending after a refusal.
        if (!prepared.ok) {
            Q_EMIT refused(tr("Das Bild kann nicht gelesen werden."));
            return;
        }
        m_file = file;
        Q_EMIT shown(ImagePtr(QSharedPointer<QImage>::create(prepared.shown)));
    });
    // Set after the connect, so that work which finishes at once is still heard.
    watcher->setFuture(QtConcurrent::run([work, target, file] { return work(target); }));
}

PendingPicture::Prepared PendingPicture::fromImage(const QImage& image, const QString& target)
{
    Prepared prepared;
    // The format is named because the temporary file's name has no image suffix to tell it.
    if (image.isNull() || !image.save(target, "PNG"))
        return prepared;
    prepared.shown = forDisplay(image);
    prepared.ok = true;
    return prepared;
}

PendingPicture::Prepared PendingPicture::fromFile(const QString& source, const QString& target)
{
    Prepared prepared;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return prepared;
    const QByteArray bytes = in.readAll();
    // Within the limits that every picture of the session is decoded with.
    const QImage image = SharedImageData::decodeImage(bytes);
    // Tested before the target is opened, so bytes that do not decode are never copied.
    if (image.isNull())
        return prepared;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return prepared;
    prepared.shown = forDisplay(image);
    prepared.ok = true;
    return prepared;
}
