/*
 * Adds a single end point to the path, with each axis worked out separately. The setters go
 * through accept(), which stores the value and switches that axis's mode, and they signal only
 * when it reports a change. addToPath() then reads both modes through resolve().
 */
#include "quickpathline.h"

QuickPathLine::QuickPathLine(QObject* parent)
    : QuickPathElement(parent)
{
}

bool QuickPathLine::accept(double value, double& stored, AxisMode mode, AxisMode& selected)
{
    // The mode check lets a first write of 0 through: it equals the stored 0.0, yet must take the
    // axis out of Unset.
    if (qFuzzyCompare(value, stored) && selected == mode)
        return false;
    stored = value;
    selected = mode;
    return true;
}

double QuickPathLine::resolve(AxisMode mode, double absolute, double relative, double origin)
{
    return mode == AxisMode::Relative ? origin + relative : absolute;
}

void QuickPathLine::setX(double x)
{
    if (!accept(x, m_x, AxisMode::Absolute, m_xMode))
        return;
    Q_EMIT xChanged();
    Q_EMIT changed();
}

void QuickPathLine::setY(double y)
{
    if (!accept(y, m_y, AxisMode::Absolute, m_yMode))
        return;
    Q_EMIT yChanged();
    Q_EMIT changed();
}

void QuickPathLine::setRelativeX(double relativeX)
{
    if (!accept(relativeX, m_relativeX, AxisMode::Relative, m_xMode))
        return;
    Q_EMIT relativeXChanged();
    Q_EMIT changed();
}

void QuickPathLine::setRelativeY(double relativeY)
{
    if (!accept(relativeY, m_relativeY, AxisMode::Relative, m_yMode))
        return;
    Q_EMIT relativeYChanged();
    Q_EMIT changed();
}

void QuickPathLine::addToPath(std::vector<QPointF>& path)
{
    if (m_xMode == AxisMode::Unset || m_yMode == AxisMode::Unset)
        return;
    const QPointF last = path.empty() ? QPointF() : path.back();
    // From a last point (10, 3), relativeX 5 and y 7 give (15, 7).
    path.emplace_back(resolve(m_xMode, m_x, m_relativeX, last.x()), resolve(m_yMode, m_y, m_relativeY, last.y()));
}
