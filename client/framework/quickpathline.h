#pragma once

#include "quickpathelement.h"

// One straight step to an end point given per axis absolutely (x, y) or relative to the path's
// last point (relativeX, relativeY). The last written of the two properties of an axis decides;
// while an axis has neither, the line adds nothing.
//
// GUI thread only.
class QuickPathLine : public QuickPathElement
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX NOTIFY xChanged FINAL)
    Q_PROPERTY(double y READ y WRITE setY NOTIFY yChanged FINAL)
    Q_PROPERTY(double relativeX READ relativeX WRITE setRelativeX NOTIFY relativeXChanged FINAL)
    Q_PROPERTY(double relativeY READ relativeY WRITE setRelativeY NOTIFY relativeYChanged FINAL)

public:
    enum class AxisMode
    {
        Unset,
        Absolute,
        Relative
    };

    explicit QuickPathLine(QObject* parent = nullptr);

    void addToPath(std::vector<QPointF>& path) override;

    double x() const { return m_x; }
    void setX(double x);
    double y() const { return m_y; }
    void setY(double y);
    double relativeX() const { return m_relativeX; }
    void setRelativeX(double relativeX);
    double relativeY() const { return m_relativeY; }
    void setRelativeY(double relativeY);

    AxisMode xMode() const { return m_xMode; }
    AxisMode yMode() const { return m_yMode; }

Q_SIGNALS:
    void xChanged();
    void yChanged();
    void relativeXChanged();
    void relativeYChanged();

protected:
    // Stores value in stored and selects mode when value differs or mode is not selected yet;
    // true when it did (the caller then emits the property's signal and changed()).
    static bool accept(double value, double& stored, AxisMode mode, AxisMode& selected);
    // The axis value: origin + relative, the absolute value, or the absolute one while unset.
    static double resolve(AxisMode mode, double absolute, double relative, double origin);

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_relativeX = 0.0;
    double m_relativeY = 0.0;
    AxisMode m_xMode = AxisMode::Unset;
    AxisMode m_yMode = AxisMode::Unset;
};
