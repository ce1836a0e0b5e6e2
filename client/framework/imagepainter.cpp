/*
 * Draws a picture scaled to the item's size, with the scaling done on the thread pool. setImage()
 * stores the source and scaleImage() starts a job; onScalingFinished() takes its result and asks
 * for a repaint. Painting and asBase64() use only a finished picture and request a new one when
 * the size no longer fits. One job runs at a time, and m_mutex guards the state shared by these
 * steps. It has to be recursive, since onScalingFinished() calls setImage() while holding it.
 */
#include "imagepainter.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <utility>

namespace {

// Atomic because pool threads read it while another thread may set it; null means no observer is
// called.
std::atomic<ImagePainter::ScalingObserver> scalingObserver{nullptr};

} // namespace

void ImagePainter::setScalingObserver(ScalingObserver observer)
{
    scalingObserver.store(observer);
}

ImagePainter::ImagePainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
    setRenderTarget(FramebufferObject);
    connect(&m_watcher, &QFutureWatcher<QSharedPointer<QImage>>::finished, this, &ImagePainter::onScalingFinished);
}

ImagePtr ImagePainter::image() const
{
    QMutexLocker locker(&m_mutex);
    return ImagePtr(m_source);
}

// A null image leaves the current picture in place. While a job runs only the latest picture is
// kept: with A being scaled, B then C set, B is never scaled.
void ImagePainter::setImage(const ImagePtr& image)
{
    QMutexLocker locker(&m_mutex);
    if (image.isNull())
        return;
    if (m_scaling) {
        m_pending = image.sharedPtr();
        return;
    }
    m_source = image.sharedPtr();
    scaleImage();
    if (m_source) {
        setImplicitWidth(m_source->width());
        setImplicitHeight(m_source->height());
    }
}

bool ImagePainter::round() const
{
    QMutexLocker locker(&m_mutex);
    return m_round;
}

void ImagePainter::setRound(bool round)
{
    QMutexLocker locker(&m_mutex);
    if (m_round == round)
        return;
    m_round = round;
    emit roundChanged();
}

void ImagePainter::paint(QPainter* painter)
{
    QMutexLocker locker(&m_mutex);
    if (needsRescale())
        requestRescale();
    if (!hasScaledPicture())
        return;
    const QRect whole(0, 0, m_scaled->width(), m_scaled->height());
    painter->drawImage(whole, *m_scaled, whole);
    emit drawn();
}

// Never waits for a job: the result is empty while one runs or is requested, so a caller can ask
// again after imageChanged().
QString ImagePainter::asBase64(const QString& format)
{
    QMutexLocker locker(&m_mutex);
    if (needsRescale())
        requestRescale();
    if (!hasScaledPicture())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_scaled->save(&buffer, format.toLatin1().constData(), -1);
    return QString::fromLatin1(bytes.toBase64());
}

void ImagePainter::onScalingFinished()
{
    QMutexLocker locker(&m_mutex);
    if (m_pending) {
        // Cleared before setImage(), which would otherwise park the picture as pending again. The
        // finished job's result is dropped as outdated.
        m_scaling = false;
        const QSharedPointer<QImage> next = std::exchange(m_pending, {});
        setImage(ImagePtr(next));
        return;
    }
    m_scaled = m_watcher.result();
    m_scaling = false;
    emit imageChanged();
    update();
}

void ImagePainter::onRescaleRequested()
{
    QMutexLocker locker(&m_mutex);
    m_rescaleRequested = false;
    // The item may have been resized back, or a new picture scaled, since the request.
    if (needsRescale())
        scaleImage();
}

bool ImagePainter::hasScaledPicture() const
{
    // A requested rescale counts as running: what is held is the wrong size for the item.
    return !m_scaling && !m_rescaleRequested && m_scaled && !m_scaled->isNull();
}

bool ImagePainter::needsRescale() const
{
    if (!m_source)
        return false;
    if (!m_scaled)
        return true;
    // A picture that matches the item in one side already fills it as far as its aspect allows.
    const bool widthMatches = qFuzzyCompare(double(m_scaled->width()), std::floor(width()));
    const bool heightMatches = qFuzzyCompare(double(m_scaled->height()), std::floor(height()));
    // A 200x100 source in a 100x100 item becomes 100x50: the width matches, so it stays. Narrowing
    // the item to 80 leaves neither side equal, and a rescale gives 80x40.
    return !widthMatches && !heightMatches;
}

void ImagePainter::requestRescale()
{
    if (m_rescaleRequested)
        return;
    // Several paints before the event loop runs thus share one request.
    m_rescaleRequested = true;
    // Queued so that the job is started on the item's own thread, whichever thread is painting.
    QMetaObject::invokeMethod(this, &ImagePainter::onRescaleRequested, Qt::QueuedConnection);
}

void ImagePainter::scaleImage()
{
    if (m_scaling || !m_source)
        return;
    if (m_source->isNull()) {
        m_scaled.reset();
        return;
    }
    m_scaling = true;
    const QSize target{int(width()), int(height())};
    // A copy of its own: the record's picture may change on the GUI thread while the job runs.
    m_watcher.setFuture(
        QtConcurrent::run(&ImagePainter::scaled, QImage(*m_source), target, m_round, QThread::currentThread()));
}

QSharedPointer<QImage> ImagePainter::scaled(QImage source, QSize target, bool round, QThread* starter)
{
    if (const ScalingObserver observer = scalingObserver.load())
        observer(starter, QThread::currentThread());
    if (!round)
        return QSharedPointer<QImage>::create(source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Drawn at three times the size and then shrunk, so the hard edge of the clip comes out
    // smooth: a 50x50 target uses a 150x150 canvas.
    QImage canvas(target * 3, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter;
    // An empty target gives a null canvas; the null result then counts as no picture.
    if (canvas.isNull() || !painter.begin(&canvas))
        return {};
    QPainterPath clip;
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(canvas.rect(), 99, 99, Qt::RelativeSize);
    painter.setClipPath(clip, Qt::ReplaceClip);
    // Stretches the source over the whole canvas, so a round picture does not keep the source's
    // aspect ratio.
    painter.drawImage(canvas.rect(), source);
    painter.end();
    return QSharedPointer<QImage>::create(canvas.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
