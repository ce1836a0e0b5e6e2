#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// Strokes a rounded rectangle along the inside of the item's bounds with a freely configured
// pen: the rectangle is inset by half the pen width (half a pixel for the one-pixel cosmetic pen
// of width 0), so the whole stroke stays inside the item.
//
// The pen's width and antialiasing hide the item properties of the same names: in QML "width"
// sets the line width, and the item's size comes from anchors or the layout.
class QuickBorder : public QQuickPaintedItem
{
    Q_OBJECT
    /// The pen's style.
    Q_PROPERTY(Qt::PenStyle style READ style WRITE setStyle NOTIFY styleChanged)
    /// The pen's cap style.
    Q_PROPERTY(Qt::PenCapStyle capStyle READ capStyle WRITE setCapStyle NOTIFY capStyleChanged)
    /// The pen's join style.
    Q_PROPERTY(Qt::PenJoinStyle joinStyle READ joinStyle WRITE setJoinStyle NOTIFY joinStyleChanged)
    /// The pen's colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// The pen's dash offset.
    Q_PROPERTY(double dashOffset READ dashOffset WRITE setDashOffset NOTIFY dashOffsetChanged)
    /// The pen's miter limit.
    Q_PROPERTY(double miterLimit READ miterLimit WRITE setMiterLimit NOTIFY miterLimitChanged)
    /// The pen's width; 0 draws a one-pixel cosmetic line.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    /// Corner radius in pixels, the same for x and y.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    /// Whether the painter smooths the stroke.
    Q_PROPERTY(bool antialiasing READ antialiasing WRITE setAntialiasing NOTIFY antialiasingChanged)

public:
    explicit QuickBorder(QQuickItem* parent = nullptr);

    Qt::PenStyle style() const { return m_style; }
    void setStyle(Qt::PenStyle style);
    Qt::PenCapStyle capStyle() const { return m_capStyle; }
    void setCapStyle(Qt::PenCapStyle capStyle);
    Qt::PenJoinStyle joinStyle() const { return m_joinStyle; }
    void setJoinStyle(Qt::PenJoinStyle joinStyle);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double dashOffset() const { return m_dashOffset; }
    void setDashOffset(double dashOffset);
    double miterLimit() const { return m_miterLimit; }
    void setMiterLimit(double miterLimit);
    // The pen's width, not the item's (QQuickItem::width() gives that).
    double width() const { return m_width; }
    void setWidth(double width);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool antialiasing() const { return m_antialiasing; }
    void setAntialiasing(bool antialiasing);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void styleChanged();
    void capStyleChanged();
    void joinStyleChanged();
    void colorChanged();
    void dashOffsetChanged();
    void miterLimitChanged();
    void widthChanged();
    void radiusChanged();
    void antialiasingChanged();

private:
    template<class T, class Signal>
    void store(T& member, const T& value, Signal changed);

    Qt::PenStyle m_style = Qt::DashDotDotLine;
    Qt::PenCapStyle m_capStyle = Qt::SquareCap;
    Qt::PenJoinStyle m_joinStyle = Qt::BevelJoin;
    QColor m_color = Qt::black;
    double m_dashOffset = 0;
    double m_miterLimit = 2.0;
    double m_width = 0;
    double m_radius = 0;
    bool m_antialiasing = true;
};
