#pragma once

#include "quickpathline.h"

// A quadratic curve from the path's last point, sampled into segments straight pieces. The
// inherited x, y (or relativeX, relativeY) give the end point; a relative end is taken from the
// control point, not from the start. The control point is given the same way, relative to the
// path's last point. An axis never written counts as absolute 0.
//
// GUI thread only.
class QuickPathQuad : public QuickPathLine
{
    Q_OBJECT
    Q_PROPERTY(double controlX READ controlX WRITE setControlX NOTIFY controlXChanged FINAL)
    Q_PROPERTY(double controlY READ controlY WRITE setControlY NOTIFY controlYChanged FINAL)
    Q_PROPERTY(double relativeControlX READ relativeControlX WRITE setRelativeControlX NOTIFY relativeControlXChanged
                   FINAL)
    Q_PROPERTY(double relativeControlY READ relativeControlY WRITE setRelativeControlY NOTIFY relativeControlYChanged
                   FINAL)

public:
    explicit QuickPathQuad(QObject* parent = nullptr);

    // Appends segments + 1 samples; the first repeats the start.
    void addToPath(std::vector<QPointF>& path) override;

    double controlX() const { return m_controlX; }
    void setControlX(double controlX);
    double controlY() const { return m_controlY; }
    void setControlY(double controlY);
    double relativeControlX() const { return m_relativeControlX; }
    void setRelativeControlX(double relativeControlX);
    double relativeControlY() const { return m_relativeControlY; }
    void setRelativeControlY(double relativeControlY);

Q_SIGNALS:
    void controlXChanged();
    void controlYChanged();
    void relativeControlXChanged();
    void relativeControlYChanged();

private:
    double m_controlX = 0.0;
    double m_controlY = 0.0;
    double m_relativeControlX = 0.0;
    double m_relativeControlY = 0.0;
    AxisMode m_controlXMode = AxisMode::Unset;
    AxisMode m_controlYMode = AxisMode::Unset;
};
