#pragma once

#include "vessa_export.h"

#include <QImage>
#include <QSize>

// Brings an uploaded picture to its stored size: photos are cut to the target's shape and
// scaled to exactly the target size, logos only shrunk when large. Stateless; all scaling is
// smooth (bilinear). Reentrant.
class VESSA_EXPORT ImageTransformer
{
public:
    enum Mode : int {
        // Cuts the centred part of the target's aspect ratio out of the image (rounding the
        // margin up on the leading side) and scales it to exactly size.
        CropAndScale = 0,
        // Images whose longer side is at most MaxUnscaledSide pixels come back unchanged; larger
        // ones are scaled, keeping their aspect ratio, to size's height (portrait) or width
        // (landscape or square).
        Fit = 1,
    };

    // The limit of Fit; it is fixed and does not follow the requested size.
    static constexpr int MaxUnscaledSide = 400;

    ImageTransformer() = delete;

    // A null image, or a mode that is none of the above, gives a null image.
    static QImage transform(const QImage& image, QSize size, Mode mode);

private:
    static QImage cropAndScale(const QImage& image, QSize size);
    static QImage fit(const QImage& image, QSize size);
};
