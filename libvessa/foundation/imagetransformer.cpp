/*
 * Resizes an image in one of two ways chosen by mode, after transform() has turned null images
 * away.
 */
#include "imagetransformer.h"

#include <QRect>

#include <cmath>

QImage ImageTransformer::transform(const QImage& image, QSize size, Mode mode)
{
    // A null image has no width or height, and cropAndScale() divides by both.
    if (image.isNull())
        return QImage();
    switch (mode) {
    case CropAndScale:
        return cropAndScale(image, size);
    case Fit:
        return fit(image, size);
    }
    return QImage();
}

QImage ImageTransformer::cropAndScale(const QImage& image, QSize size)
{
    // The larger factor marks the side that is kept whole. A 400x800 image for 100x100 gives 0.25
    // and 0.125, so 800 * 0.5 = 400 rows are kept, starting at row 200.
    const double scaleX = double(size.width()) / image.width();
    const double scaleY = double(size.height()) / image.height();

    QRect kept;
    if (scaleX > scaleY) {
        // Too tall for the target's shape: keep the full width and the middle rows.
        const int height = qMax(1, int(image.height() * (scaleY / scaleX)));
        const int top = int(std::ceil((image.height() - height) / 2.0));
        kept = QRect(0, top, image.width(), height);
    } else {
        const int width = qMax(1, int(image.width() * (scaleX / scaleY)));
        const int left = int(std::ceil((image.width() - width) / 2.0));
        kept = QRect(left, 0, width, image.height());
    }
    return image.copy(kept).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ImageTransformer::fit(const QImage& image, QSize size)
{
    // Only one side of size is used: 800x400 with a width of 200 becomes 200x100, whatever height
    // was asked for.
    if (image.height() > image.width()) {
        if (image.height() <= MaxUnscaledSide)
            return image;
        return image.scaledToHeight(size.height(), Qt::SmoothTransformation);
    }
    if (image.width() <= MaxUnscaledSide)
        return image;
    return image.scaledToWidth(size.width(), Qt::SmoothTransformation);
}
