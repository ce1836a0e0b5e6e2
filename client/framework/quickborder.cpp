#include "quickborder.h"

#include <QPainter>

QuickBorder::QuickBorder(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setRenderTarget(FramebufferObject);
}

template<class T, class Signal>
void QuickBorder::store(T& member, const T& value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    emit(this->*changed)();
    update();
}

void QuickBorder::setStyle(Qt::PenStyle style)
{
    store(m_style, style, &QuickBorder::styleChanged);
}

void QuickBorder::setCapStyle(Qt::PenCapStyle capStyle)
{
    store(m_capStyle, capStyle, &QuickBorder::capStyleChanged);
}

void QuickBorder::setJoinStyle(Qt::PenJoinStyle joinStyle)
{
    store(m_joinStyle, joinStyle, &QuickBorder::joinStyleChanged);
}

void QuickBorder::setColor(const QColor& color)
{
    store(m_color, color, &QuickBorder::colorChanged);
}

void QuickBorder::setDashOffset(double dashOffset)
{
    store(m_dashOffset, dashOffset, &QuickBorder::dashOffsetChanged);
}

void QuickBorder::setMiterLimit(double miterLimit)
{
    store(m_miterLimit, miterLimit, &QuickBorder::miterLimitChanged);
}

void QuickBorder::setWidth(double width)
{
    store(m_width, width, &QuickBorder::widthChanged);
}

void QuickBorder::setRadius(double radius)
{
    store(m_radius, radius, &QuickBorder::radiusChanged);
}

void QuickBorder::setAntialiasing(bool antialiasing)
{
    store(m_antialiasing, antialiasing, &QuickBorder::antialiasingChanged);
}

void QuickBorder::paint(QPainter* painter)
{
    QPen pen(m_style);
    pen.setCapStyle(m_capStyle);
    pen.setJoinStyle(m_joinStyle);
    pen.setColor(m_color);
    pen.setWidthF(m_width);
    pen.setDashOffset(m_dashOffset);
    pen.setMiterLimit(m_miterLimit);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(pen);
    // Qt 5.15 ignores the old high-quality hint; Antialiasing gives that quality now.
    if (m_antialiasing)
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // A cosmetic pen (width 0) is one pixel wide: inset by half of that too, or its centre would
    // lie on the item's edge and the top and left sides would fall outside.
    const double inset = (m_width > 0 ? m_width : 1.0) / 2;
    const QRectF rect = boundingRect().adjusted(inset, inset, -inset, -inset);
    painter->drawRoundedRect(rect, m_radius, m_radius, Qt::AbsoluteSize);
}
