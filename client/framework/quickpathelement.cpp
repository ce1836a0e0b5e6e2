/*
 * Keeps a path element's segment count and scale; a real change emits the property's own signal
 * first, then changed().
 */
#include "quickpathelement.h"

QuickPathElement::QuickPathElement(QObject* parent)
    : QObject(parent)
{
}

void QuickPathElement::addToPath(std::vector<QPointF>&)
{
}

void QuickPathElement::setSegments(int segments)
{
    // Zero and negative counts are ignored, keeping the old value.
    if (segments <= 0 || segments == m_segments)
        return;
    m_segments = segments;
    Q_EMIT segmentsChanged();
    Q_EMIT changed();
}

void QuickPathElement::setScale(double scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    Q_EMIT scaleChanged();
    Q_EMIT changed();
}
