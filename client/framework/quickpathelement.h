#pragma once

#include <QObject>
#include <QPointF>

#include <vector>

// One piece of a polyline's path: appends its points to the path that the polyline builds from
// its start point and its elements in order. Every accepted property change also emits
// changed(), which makes the polyline rebuild.
//
// GUI thread only.
class QuickPathElement : public QObject
{
    Q_OBJECT
    /// How many straight pieces a curve is sampled into; only values above 0 are taken.
    Q_PROPERTY(int segments READ segments WRITE setSegments NOTIFY segmentsChanged FINAL)
    /// Kept for the views' bindings; building the path does not read it.
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged FINAL)

public:
    explicit QuickPathElement(QObject* parent = nullptr);

    // Appends this element's points; path holds at least the start point. The base adds none.
    virtual void addToPath(std::vector<QPointF>& path);

    int segments() const { return m_segments; }
    void setSegments(int segments);
    double scale() const { return m_scale; }
    void setScale(double scale);

Q_SIGNALS:
    void segmentsChanged();
    void scaleChanged();
    void changed();

private:
    int m_segments = 1;
    double m_scale = 1.0;
};
