#pragma once

#include "imageptr.h"

#include <QFutureWatcher>
#include <QImage>
#include <QMutex>
#include <QQuickPaintedItem>
#include <QSharedPointer>

class QThread;

// Shows an ImagePtr scaled to the item's size. Scaling runs on a pool thread on a copy of the
// picture, one job at a time; pictures that arrive meanwhile collapse into one pending slot, and
// a scaled picture serves as long as one of its sides still matches the item. With round set the
// next scaling clips the picture to a round shape (stretched to the item's proportions first).
// asBase64() gives the scaled picture as encoded bytes, for views that need a data URL.
//
// paint() runs on the render thread while the GUI thread waits, so the pictures and flags are
// guarded by one recursive mutex. Neither paint() nor asBase64() starts a job: they ask the GUI
// thread, queued, to rescale, so the jobs and their watcher stay on the item's own thread and the
// target size is read where the item's geometry lives.
class ImagePainter : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(ImagePtr image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged)

public:
    explicit ImagePainter(QQuickItem* parent = nullptr);

    ImagePtr image() const;
    // A value without a picture is ignored: the item keeps showing what it has.
    void setImage(const ImagePtr& image);
    bool round() const;
    void setRound(bool round);

    void paint(QPainter* painter) override;

    // The scaled picture encoded in format, as Base64; empty while none is ready (a call may
    // ask for the scaling; imageChanged says when to ask again).
    Q_INVOKABLE QString asBase64(const QString& format);
    Q_INVOKABLE QString asBase64() { return asBase64(QStringLiteral("PNG")); }

    // Test seam: told, on the job's thread, which thread started each job and which one runs
    // it. Null (the default) observes nothing.
    using ScalingObserver = void (*)(QThread* starter, QThread* worker);
    static void setScalingObserver(ScalingObserver observer);

Q_SIGNALS:
    // A new scaled picture is ready.
    void imageChanged();
    void roundChanged();
    // A paint drew the picture (emitted on the painting thread).
    void drawn();

public Q_SLOTS:
    void onScalingFinished();

private Q_SLOTS:
    // The queued rescale asked for by paint() or asBase64(); runs on the GUI thread.
    void onRescaleRequested();

private:
    // Whether the scaled picture no longer serves the item (none yet, or neither side matches).
    bool needsRescale() const;
    // Asks the GUI thread, queued and once until it ran, to rescale.
    void requestRescale();
    void scaleImage();
    bool hasScaledPicture() const;
    static QSharedPointer<QImage> scaled(QImage source, QSize target, bool round, QThread* starter);

    mutable QRecursiveMutex m_mutex;
    QSharedPointer<QImage> m_source;
    QSharedPointer<QImage> m_scaled;
    QSharedPointer<QImage> m_pending;
    QFutureWatcher<QSharedPointer<QImage>> m_watcher;
    bool m_round = false;
    bool m_scaling = false;
    bool m_rescaleRequested = false;
};
