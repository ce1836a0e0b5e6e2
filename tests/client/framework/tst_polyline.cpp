// The paths a polyline builds from its start point and its elements, point by point, with the
// rounded corners of the tree view's lines, the absolute and relative modes of lines and curves,
// and the element setters that refuse or ignore a value.

#include "framework/quickpathline.h"
#include "framework/quickpathpoints.h"
#include "framework/quickpathquad.h"
#include "framework/quickpolyline.h"

#include <QSGGeometryNode>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Path = QVector<QPointF>;

// A polyline whose scene-graph node a test can ask for without a window.
struct PaintedPolyline : QuickPolyline
{
    // The vertices of the line's geometry, and its drawing mode; takes the node made before.
    QVector<QPointF> vertices(unsigned int* mode)
    {
        // release() empties m_node before reset() takes the returned node, so reset() deletes
        // nothing and it does not matter whether the same node or a new one comes back. With get()
        // in its place, reset() would delete a node that was returned for reuse.
        m_node.reset(updatePaintNode(m_node.release(), nullptr));
        // The cast relies on the first child being a geometry node. Without a child the caller
        // gets mode 0 and an empty list.
        auto* geometryNode = static_cast<QSGGeometryNode*>(m_node->firstChild());
        QVector<QPointF> points;
        *mode = geometryNode ? geometryNode->geometry()->drawingMode() : 0;
        if (!geometryNode)
            return points;
        // This access fits only geometry whose vertices consist of two floats, x and y.
        const QSGGeometry::Point2D* vertex = geometryNode->geometry()->vertexDataAsPoint2D();
        for (int i = 0; i < geometryNode->geometry()->vertexCount(); ++i)
            points.append(QPointF(vertex[i].x, vertex[i].y));
        return points;
    }

    // No window's scene graph takes the node over, so it is owned here and freed with the
    // polyline.
    std::unique_ptr<QSGNode> m_node;
};

// A polyline and the elements a row gives it; the elements live as long as the polyline.
struct Fixture
{
    PaintedPolyline line;

    template<class Element>
    Element* add()
    {
        // The line is the parent and deletes the element, so tests hold plain pointers and must
        // not delete them.
        auto* element = new Element(&line);
        // Appends through the list property that QML itself uses, so the polyline's own append
        // function runs and not a shortcut of the test.
        QQmlListProperty<QuickPathElement> list = line.pathElements();
        list.append(&list, element);
        return element;
    }

    // The element is already in the line when its corners, radius and segments are written, so
    // each setter acts on an element that the polyline holds.
    QuickPathPoints* points(const Path& corners, double radius, int segments = 16)
    {
        auto* element = add<QuickPathPoints>();
        QList<QVariant> values;
        for (const QPointF& corner : corners)
            values.append(corner);
        element->setPoints(values);
        element->setRadius(radius);
        element->setSegments(segments);
        return element;
    }

    void start(double x, double y)
    {
        line.setStartX(x);
        line.setStartY(y);
    }

    Path path() const { return Path(line.path().begin(), line.path().end()); }
};

using Build = std::function<void(Fixture&)>;

} // namespace

// QTest keeps column values in QVariant, so std::function needs a declared metatype before
// addColumn<Build>() and QFETCH compile. The macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Build)

class tst_Polyline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paths_data();
    void paths();
    void nothingUntilBothStartCoordinates();
    void segmentsRefusedBelowOne_data();
    void segmentsRefusedBelowOne();
    void pointsReadBackAsWritten();
    void lineEndsOfTheOwnPoints();
    void elementsAfterClearAreNotDrawn();
    void drawnAsSeparateSegments_data();
    void drawnAsSeparateSegments();
};

// Each row holds a function that fills a fixture, the points expected and whether the path counts
// as closed. The functions run later, in paths(), so each row builds on a fresh fixture whose
// start is already 0, 0.
void tst_Polyline::paths_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("closed");

    // The start comes twice, once as the path's own first point and once from the element. With
    // radius 0 the corner stays the single point 0, 10.
    QTest::newRow("sharp corner repeats the start")
        << Build([](Fixture& f) { f.points({{0, 10}, {20, 10}}, 0); })
        << Path{{0, 0}, {0, 0}, {0, 10}, {20, 10}} << false;
    // The corner is a quadratic curve from 0, 5 to 5, 10 with the corner 0, 10 as control point.
    // Its middle is x = 0.25 * 5 = 1.25 and y = 0.25 * 5 + 0.5 * 10 + 0.25 * 10 = 8.75. The curve
    // writes its first point again, hence 0, 5 twice.
    QTest::newRow("radius 5, segments 2")
        << Build([](Fixture& f) { f.points({{0, 10}, {20, 10}}, 5, 2); })
        << Path{{0, 0}, {0, 5}, {0, 5}, {1.25, 8.75}, {5, 10}, {20, 10}} << false;
    // The cap applies to each line by itself: the first is 10 long and gives 5, the second is 20
    // long and gives 10, so the curve is not symmetric.
    QTest::newRow("radius capped at the middle of each line")
        << Build([](Fixture& f) { f.points({{0, 10}, {20, 10}}, 100, 1); })
        << Path{{0, 0}, {0, 5}, {0, 5}, {10, 10}, {20, 10}} << false;
    // The first line has length 0. Its end must be the corner itself and not the result of a
    // division by zero, while the second line still starts 2 after the corner.
    QTest::newRow("corner on the start stays")
        << Build([](Fixture& f) { f.points({{0, 0}, {10, 0}}, 2, 1); })
        << Path{{0, 0}, {0, 0}, {0, 0}, {2, 0}, {10, 0}} << false;
    QTest::newRow("one point is a straight line") << Build([](Fixture& f) { f.points({{7, 7}}, 5); })
                                                  << Path{{0, 0}, {7, 7}} << false;
    // With the last point repeated, first and last point are equal, which makes the path closed.
    QTest::newRow("no points repeat the last") << Build([](Fixture& f) { f.points({}, 5); }) << Path{{0, 0}, {0, 0}}
                                               << true;
    // The first corner takes the full radius on both sides, from 10, 12 to 18, 20. The last line
    // is only 10 long, so the second corner starts 8 before it, at 42, 20, but ends 5 after it, at
    // 50, 25.
    QTest::newRow("tree view line: down, across, to the child")
        << Build([](Fixture& f) {
               f.start(10, 0);
               f.points({{10, 20}, {50, 20}, {50, 30}}, 8, 1);
           })
        << Path{{10, 0}, {10, 12}, {10, 12}, {18, 20}, {42, 20}, {42, 20}, {50, 25}, {50, 30}} << false;
    QTest::newRow("closed when the last element ends on the start")
        << Build([](Fixture& f) { f.points({{10, 0}, {10, 10}, {0, 0}}, 0); })
        << Path{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 0}} << true;

    // A line needs a mode for both coordinates before it adds a point. The lone start is first and
    // last point at once and so counts as closed.
    QTest::newRow("line with only x adds nothing") << Build([](Fixture& f) {
        f.start(3, 4);
        f.add<QuickPathLine>()->setX(10);
    }) << Path{{3, 4}} << true;
    // Absolute and relative can be mixed: x is 10 as written, y is 4 + 5 = 9.
    QTest::newRow("line x, then relativeY") << Build([](Fixture& f) {
        f.start(3, 4);
        auto* line = f.add<QuickPathLine>();
        line->setX(10);
        line->setRelativeY(5);
    }) << Path{{3, 4}, {10, 9}} << false;
    // For each coordinate the last setter called decides the mode, so x is 3 + 2 = 5 here and the
    // earlier 10 is dropped.
    QTest::newRow("relativeX after x wins") << Build([](Fixture& f) {
        f.start(3, 4);
        auto* line = f.add<QuickPathLine>();
        line->setX(10);
        line->setRelativeX(2);
        line->setY(0);
    }) << Path{{3, 4}, {5, 0}} << false;
    QTest::newRow("x after relativeX wins") << Build([](Fixture& f) {
        f.start(3, 4);
        auto* line = f.add<QuickPathLine>();
        line->setRelativeX(2);
        line->setX(10);
        line->setY(1);
    }) << Path{{3, 4}, {10, 1}} << false;
    // The setters must take note of a write even if the value equals the initial 0. Otherwise this
    // line would add nothing, as in the row with only x.
    QTest::newRow("writing 0 selects a mode") << Build([](Fixture& f) {
        f.start(3, 4);
        auto* line = f.add<QuickPathLine>();
        line->setRelativeX(0);
        line->setRelativeY(0);
    }) << Path{{3, 4}, {3, 4}} << true;
    QTest::newRow("elements continue from the last point") << Build([](Fixture& f) {
        auto* line = f.add<QuickPathLine>();
        line->setX(5);
        line->setY(0);
        f.points({{5, 5}}, 0);
    }) << Path{{0, 0}, {5, 0}, {5, 0}, {5, 5}} << false;

    // The relative end of a curve counts from its control point, not from its start, so x ends at
    // 5 + 10 = 15 for any startX. Only the points between depend on the start.
    const auto quadEndingRelativeToControl = [](double startX) {
        return Build([startX](Fixture& f) {
            f.start(startX, 0);
            auto* quad = f.add<QuickPathQuad>();
            quad->setRelativeX(10);
            quad->setControlX(5);
            quad->setSegments(2);
        });
    };
    // The middle point is 0.25 * 100 + 0.5 * 5 + 0.25 * 15 = 31.25; with start -50 the same sum
    // gives -6.25.
    QTest::newRow("quad: relativeX 10 from controlX 5, start 100")
        << quadEndingRelativeToControl(100) << Path{{100, 0}, {100, 0}, {31.25, 0}, {15, 0}} << false;
    QTest::newRow("quad: relativeX 10 from controlX 5, start -50")
        << quadEndingRelativeToControl(-50) << Path{{-50, 0}, {-50, 0}, {-6.25, 0}, {15, 0}} << false;
    // The control point lies at 20, 0, so the middle is x = 2.5 + 10 + 10 = 22.5 and y = 2.5 + 0 +
    // 2.5 = 5.
    QTest::newRow("quad: control relative to the start") << Build([](Fixture& f) {
        f.start(10, 10);
        auto* quad = f.add<QuickPathQuad>();
        quad->setRelativeControlX(10);
        quad->setRelativeControlY(-10);
        quad->setX(40);
        quad->setY(10);
        quad->setSegments(2);
    }) << Path{{10, 10}, {10, 10}, {22.5, 5}, {40, 10}} << false;
    // With the control point halfway, x grows evenly as 32 * t, so the 32 segments end on whole
    // numbers. The loop starts at 0 because the curve repeats the start, which makes 34 points.
    QTest::newRow("quad: 32 segments by default") << Build([](Fixture& f) {
        auto* quad = f.add<QuickPathQuad>();
        quad->setX(32);
        quad->setY(0);
        quad->setControlX(16);
    }) << [] {
        Path path{{0, 0}};
        for (int i = 0; i <= 32; ++i)
            path.append({double(i), 0});
        return path;
    }() << false;
}

void tst_Polyline::paths()
{
    QFETCH(Build, build);
    QFETCH(Path, path);
    QFETCH(bool, closed);

    Fixture fixture;
    // Set before build() runs, so that a row can replace the start with its own.
    fixture.start(0, 0);
    build(fixture);
    fixture.line.processPath();
    const Path built = fixture.path();
    // A failed QCOMPARE leaves the test function, so the loop below never reads past the end of
    // the built path.
    QCOMPARE(built.size(), path.size());
    for (int i = 0; i < path.size(); ++i)
        QVERIFY2(qAbs(built.at(i).x() - path.at(i).x()) < 1e-9 && qAbs(built.at(i).y() - path.at(i).y()) < 1e-9,
                 qPrintable(QStringLiteral("point %1: (%2, %3)").arg(i).arg(built.at(i).x()).arg(built.at(i).y())));
    QCOMPARE(fixture.line.closed(), closed);
}

void tst_Polyline::nothingUntilBothStartCoordinates()
{
    Fixture fixture;
    QuickPathPoints* points = fixture.points({{0, 10}, {20, 10}}, 5);
    fixture.add<QuickPathLine>()->setX(3);
    // With startY still unwritten, neither the direct rebuild nor the radius change may produce a
    // point, although the elements are complete.
    fixture.line.setStartX(0);
    fixture.line.processPath();
    points->setRadius(2);
    QVERIFY(fixture.line.path().empty());
    QVERIFY(!fixture.line.closed());

    // The first write counts even when it writes the initial value.
    QSignalSpy startY(&fixture.line, &QuickPolyline::startYChanged);
    fixture.line.setStartY(0);
    QCOMPARE(startY.count(), 1);
    fixture.line.setStartY(0);
    QCOMPARE(startY.count(), 1);
    // An element change rebuilds at once.
    points->setRadius(0);
    QCOMPARE(fixture.path(), Path({{0, 0}, {0, 0}, {0, 10}, {20, 10}}));
}

void tst_Polyline::segmentsRefusedBelowOne_data()
{
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("emitted");
    QTest::newRow("0 refused") << 0 << 4 << 0;
    QTest::newRow("-1 refused") << -1 << 4 << 0;
    QTest::newRow("same value") << 4 << 4 << 0;
    QTest::newRow("1 taken") << 1 << 1 << 1;
}

void tst_Polyline::segmentsRefusedBelowOne()
{
    QFETCH(int, segments);
    QFETCH(int, kept);
    QFETCH(int, emitted);

    QuickPathPoints points;
    QCOMPARE(points.segments(), 16);
    // Written before the spies exist, so they count the tested write alone, and 4 differs from the
    // default of 16.
    points.setSegments(4);
    QSignalSpy segmentsChanged(&points, &QuickPathElement::segmentsChanged);
    QSignalSpy changed(&points, &QuickPathElement::changed);
    points.setSegments(segments);
    QCOMPARE(points.segments(), kept);
    QCOMPARE(segmentsChanged.count(), emitted);
    QCOMPARE(changed.count(), emitted);
}

void tst_Polyline::pointsReadBackAsWritten()
{
    Fixture fixture;
    QuickPathPoints* points = fixture.points({{0, 10}, {20, 10}, {20, 40}}, 8);
    const QList<QVariant> written = points->points();
    QSignalSpy pointsChanged(points, &QuickPathPoints::pointsChanged);
    // Each radius differs from the one before, so each pass really rebuilds. Rounding must work on
    // its own values and never write shortened points back into the list.
    for (int i = 0; i < 3; ++i) {
        points->setRadius(4 + i);
        fixture.line.processPath();
    }
    QCOMPARE(points->points(), written);
    QCOMPARE(written.at(1).toPointF(), QPointF(20, 10));
    // Writing the same points still tells the polyline to rebuild.
    points->setPoints(written);
    QCOMPARE(pointsChanged.count(), 1);
}

// The element belongs to no polyline here, so index i means the line from its own point i to the
// next. The last line is about 10.77 long, more than twice the radius, and is therefore not
// capped.
void tst_Polyline::lineEndsOfTheOwnPoints()
{
    QuickPathPoints points;
    points.setPoints({QPointF(0, 0), QPointF(10, 0), QPointF(10, 4)});
    points.setRadius(3);
    QCOMPARE(points.getLineStart(0), QPointF(3, 0));
    QCOMPARE(points.getLineEnd(0), QPointF(7, 0));
    // Capped at the middle of the short line.
    QCOMPARE(points.getLineStart(1), QPointF(10, 2));
    QCOMPARE(points.getLineEnd(1), QPointF(10, 2));
    // The last point's line runs back to the first.
    QCOMPARE(points.getLineStart(2), QPointF(10, 4) + 3.0 / std::hypot(10.0, 4.0) * QPointF(-10, -4));
    QCOMPARE(QuickPathPoints::getDistance(QPointF(0, 0), QPointF(3, 4)), 5.0);
}

void tst_Polyline::elementsAfterClearAreNotDrawn()
{
    Fixture fixture;
    fixture.start(1, 1);
    QuickPathPoints* points = fixture.points({{5, 5}}, 0);
    QSignalSpy elementsChanged(&fixture.line, &QuickPolyline::pathElementsChanged);
    QQmlListProperty<QuickPathElement> list = fixture.line.pathElements();
    QCOMPARE(list.count(&list), 1);
    QCOMPARE(list.at(&list, 0), points);
    list.clear(&list);
    QCOMPARE(elementsChanged.count(), 1);
    QCOMPARE(list.count(&list), 0);
    // A null element is ignored without a signal, so the count stays at the 1 from clear().
    list.append(&list, nullptr);
    QCOMPARE(elementsChanged.count(), 1);
    fixture.line.processPath();
    QCOMPARE(fixture.path(), Path({{1, 1}}));
}

void tst_Polyline::drawnAsSeparateSegments_data()
{
    QTest::addColumn<Build>("build");
    // Rows that draw something and one that does not: this path has two points and so one segment,
    // while the lone start has none.
    QTest::newRow("a straight line") << Build([](Fixture& f) { f.points({{30, 0}}, 0); });
    QTest::newRow("an elbow with rounded corners")
        << Build([](Fixture& f) { f.points({{0, 20}, {40, 20}, {40, 60}}, 8); });
    QTest::newRow("a lone start point") << Build([](Fixture&) {});
}

// The line's geometry holds each segment on its own, from one point of the path to the next:
// the renderer merges such lines of many items into one draw call, where a strip per item is a
// call each.
void tst_Polyline::drawnAsSeparateSegments()
{
    QFETCH(Build, build);
    Fixture fixture;
    fixture.start(0, 0);
    build(fixture);
    fixture.line.processPath();
    const Path path = fixture.path();

    unsigned int mode = 0;
    const QVector<QPointF> vertices = fixture.line.vertices(&mode);
    // Fewer than two points make no segment, and then there must be no vertices at all.
    if (path.size() < 2) {
        QVERIFY(vertices.isEmpty());
        return;
    }
    QCOMPARE(mode, unsigned(QSGGeometry::DrawLines));
    // n points make n - 1 segments of two vertices each, so 6 points give 10 vertices.
    QCOMPARE(vertices.size(), 2 * (path.size() - 1));
    // The geometry holds floats.
    const auto asDrawn = [](const QPointF& point) { return QPointF(float(point.x()), float(point.y())); };
    // Segment i fills vertices 2 * i and 2 * i + 1, so an inner point appears twice, as the end of
    // one segment and the start of the next.
    for (int i = 0; i + 1 < path.size(); ++i) {
        QCOMPARE(vertices.at(2 * i), asDrawn(path.at(i)));
        QCOMPARE(vertices.at(2 * i + 1), asDrawn(path.at(i + 1)));
    }
}

QTEST_MAIN(tst_Polyline)
#include "tst_polyline.moc"
