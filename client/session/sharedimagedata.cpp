/*
 * Downloads a picture, decodes it on a pool thread and announces it with imageChanged(). The path
 * runs through load(), onDownloaded(), decode() and, on the worker, decodeImage(); the result
 * returns through a future watcher. A new load, decode, replacement or clearing draws a generation
 * number, and a step that comes back with an outdated one is ignored.
 */
#include "sharedimagedata.h"

#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferresponse.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

#include <atomic>

namespace {

std::atomic<qint64> s_maxPixels{ SharedImageData::DefaultMaxPixels };

} // namespace

SharedImageData::SharedImageData(QObject* parent)
    : SessionObject(parent)
    , m_image(new QImage)
{
}

void SharedImageData::load(const QString& fileGuid)
{
    if (!session())
        return;
    // Drawn before the empty check, so that a download still running cannot bring the old picture
    // back after an empty guid.
    const quint64 generation = nextGeneration();
    if (fileGuid.isEmpty()) {
        empty(false);
        return;
    }
    FileTransferRequest request;
    request.configureDownload(fileGuid, QUrl());
    FileTransferResponse* response = session()->fileTransferManager()->queue(request);
    if (!response)
        return;
    busyObject()->connectBusyObject(response->busyObject());
    connect(response, &FileTransferResponse::finished, this,
            [this, generation, response](FileTransferResponse::FinishCode code) {
                onDownloaded(generation, code, response->data());
            });
}

void SharedImageData::onDownloaded(quint64 generation, int code, const QByteArray& bytes)
{
    if (generation != m_generation)
        return;
    if (code == FileTransferResponse::Ok)
        decode(bytes);
    else
        empty(false);
}

void SharedImageData::decode(const QByteArray& bytes)
{
    // If load() drew 5 and this draws 6, a setImage() during decoding moves the number on and the
    // result of 6 is dropped.
    const quint64 generation = nextGeneration();
    auto* watcher = new QFutureWatcher<QImage>(this);
    busyObject()->busyDuringObjectLifetime(watcher);
    // Connected before setFuture(), so a very quick decode cannot finish unheard. The watcher is
    // released even when its result is outdated.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        *m_image = watcher->result();
        Q_EMIT imageChanged();
    });
    watcher->setFuture(QtConcurrent::run(&SharedImageData::decodeImage, bytes));
}

void SharedImageData::setImage(QSharedPointer<QImage> image)
{
    // Pointers are compared, not pixels: passing the same object again after painting on it emits
    // nothing.
    if (image == m_image)
        return;
    nextGeneration();
    // The record always holds a QImage object: holders move content into it.
    m_image = image ? std::move(image) : QSharedPointer<QImage>(new QImage);
    Q_EMIT imageChanged();
}

void SharedImageData::clear()
{
    nextGeneration();
    empty(true);
}

void SharedImageData::empty(bool signalAlways)
{
    // A load that ends without a picture is silent on an empty record; clear() passes true and
    // signals regardless.
    if (m_image->isNull() && !signalAlways)
        return;
    *m_image = QImage();
    Q_EMIT imageChanged();
}

QImage SharedImageData::decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size, read before a single pixel is allocated.
    const QSize size = reader.size();
    // Multiplied in 64 bits: 50000 by 50000 is 2500000000, more than a 32-bit int holds. An image
    // of exactly the limit passes.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels())
        return QImage();
    QImage image;
    // A failed read gives a null image just as an oversized one does; decode() stores and
    // announces it, which leaves the record empty.
    if (!reader.read(&image))
        return QImage();
    return image;
}

qint64 SharedImageData::maxPixels()
{
    return s_maxPixels;
}

void SharedImageData::setMaxPixels(qint64 pixels)
{
    s_maxPixels = pixels;
}
