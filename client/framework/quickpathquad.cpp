/*
 * Samples a quadratic curve, settling the control point before the end point because a relative
 * end is measured from it. The control setters reuse the inherited accept() with a mode of their
 * own per axis. Unlike the inherited addToPath(), this one does not skip unset axes.
 */
#include "quickpathquad.h"

QuickPathQuad::QuickPathQuad(QObject* parent)
    : QuickPathLine(parent)
{
    setSegments(32);
}

void QuickPathQuad::setControlX(double controlX)
{
    if (!accept(controlX, m_controlX, AxisMode::Absolute, m_controlXMode))
        return;
    Q_EMIT controlXChanged();
    Q_EMIT changed();
}

void QuickPathQuad::setControlY(double controlY)
{
    if (!accept(controlY, m_controlY, AxisMode::Absolute, m_controlYMode))
        return;
    Q_EMIT controlYChanged();
    Q_EMIT changed();
}

void QuickPathQuad::setRelativeControlX(double relativeControlX)
{
    if (!accept(relativeControlX, m_relativeControlX, AxisMode::Relative, m_controlXMode))
        return;
    Q_EMIT relativeControlXChanged();
    Q_EMIT changed();
}

void QuickPathQuad::setRelativeControlY(double relativeControlY)
{
    if (!accept(relativeControlY, m_relativeControlY, AxisMode::Relative, m_controlYMode))
        return;
    Q_EMIT relativeControlYChanged();
    Q_EMIT changed();
}

void QuickPathQuad::addToPath(std::vector<QPointF>& path)
{
    // A copy, since the push_back calls below may reallocate the vector and would leave a
    // reference dangling.
    const QPointF start = path.empty() ? QPointF() : path.back();
    const QPointF control(resolve(m_controlXMode, m_controlX, m_relativeControlX, start.x()),
                          resolve(m_controlYMode, m_controlY, m_relativeControlY, start.y()));
    // With start x 10, relativeControlX 5 and relativeX 5, the control lies at x 15 and the end at
    // x 20.
    const QPointF end(resolve(xMode(), x(), relativeX(), control.x()), resolve(yMode(), y(), relativeY(), control.y()));
    const int segments = this->segments();
    for (int i = 0; i <= segments; ++i) {
        const double t = double(i) / segments;
        path.push_back((1 - t) * (1 - t) * start + 2 * t * (1 - t) * control + t * t * end);
    }
}
