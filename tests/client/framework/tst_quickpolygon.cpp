// The polygon item: its triangulation (a table of shapes, checked by area and containment and
// against a reference ear test that intersects each candidate with the whole polygon), its
// border geometry, what it draws on an OpenGL scene graph compared with QPainter's fill of the
// same corners, and which input it takes.

#include "framework/quickpolygon.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Tests the polygon item at three levels: its static geometry functions on plain corner lists, its
// pixels in a shown window, and its event handlers called directly with hand-made events. The
// geometry tests measure the triangles with the area helpers below and compare them with a slower
// reference search. The pixel tests grab the window again after a change, so they see what the
// scene graph made of the new properties. Input is tried both through a window and without one,
// using a triangle whose slope separates points inside the shape from points merely inside the
// item.
Q_DECLARE_METATYPE(QMouseEvent*)
Q_DECLARE_METATYPE(QHoverEvent*)

namespace {

QVariantList variants(const QVector<QPointF>& polygon)
{
    QVariantList list;
    for (const QPointF& point : polygon)
        list << point;
    return list;
}

QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// Half the cross product of two sides, made positive so that the winding direction doesn't matter.
// Corners in a line give 0; (0,0), (10,0), (0,10) give 50.
double area(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2;
}

// The modulo closes the outline from the last corner to the first. Edges walked there and back
// cancel: the spike row's two edges add 50 and -50, leaving the 100 of its square.
double shoelace(const QPolygonF& polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon.at(i);
        const QPointF& b = polygon.at((i + 1) % polygon.size());
        sum += a.x() * b.y() - a.y() * b.x();
    }
    return std::abs(sum) / 2;
}

// A torn-paper divider: a strip whose lower edge zigzags, with `points` corners in all.
QPolygonF zigzag(int points, double tooth = 8, double depth = 6)
{
    QPolygonF polygon;
    // Two corners make the straight top edge, the rest the lower one. For 41 corners that is 39
    // below, 4 apart from x 152 back to 0, with y 10 at even and 16 at odd indices. Running right
    // to left keeps the outline from crossing itself.
    const int teeth = points - 2;
    polygon << QPointF(0, 0) << QPointF(tooth * (teeth - 1) / 2, 0);
    for (int i = teeth - 1; i >= 0; --i)
        polygon << QPointF(tooth * i / 2, 10 + (i % 2 ? depth : 0));
    return polygon;
}

// The ear test that intersects every candidate with the whole polygon, kept beside the loop it
// serves so that the item's faster test can be checked to pick the same triangles.
QVector<QPointF> referenceTriangulation(const QPolygonF& polygon)
{
    QVector<QPointF> triangles;
    const int n = polygon.size();
    if (n < 3)
        return triangles;
    QVector<int> corners(n);
    for (int i = 0; i < n; ++i)
        corners[i] = i;
    // Starting at the last corner makes the first candidate (n-1, 0, 1), which fixes the order of
    // the triangles. attempts allows 2 * count - 1 failures in a row, more than a full round of
    // the remaining corners, before the search gives up on an outline with no ear left.
    int count = n, attempts = 2 * n, v = n - 1;
    while (count >= 3 && attempts > 1) {
        const int u = v < count ? v : 0;
        v = u + 1 < count ? u + 1 : 0;
        const int w = v + 1 < count ? v + 1 : 0;
        const QPolygonF candidate({ polygon.at(corners.at(u)), polygon.at(corners.at(v)), polygon.at(corners.at(w)) });
        QPolygonF result = candidate.intersected(polygon);
        // intersected() may return a closed outline that repeats its first corner; without
        // dropping the repeat it could never equal the three-cornered candidate.
        if (!result.isEmpty() && result.first() == result.last())
            result.removeLast();
        // An ear is a candidate that the polygon doesn't cut at all: the intersection gives back
        // the same corners in the same order.
        if (result == candidate) {
            triangles << candidate.at(0) << candidate.at(1) << candidate.at(2);
            // Only the middle corner goes; its neighbours remain for later ears. v now indexes the
            // corner that followed, so the next candidate starts there, or at 0 if the removed
            // corner was the last.
            corners.remove(v);
            --count;
            attempts = 2 * count;
        } else {
            --attempts;
        }
    }
    return triangles;
}

// Makes the event handlers public so that input() can call them directly, without a window
// deciding whether the item gets the event.
class Probe : public QuickPolygon
{
public:
    using QuickPolygon::dragEnterEvent;
    using QuickPolygon::dragLeaveEvent;
    using QuickPolygon::dropEvent;
    using QuickPolygon::hoverEnterEvent;
    using QuickPolygon::hoverLeaveEvent;
    using QuickPolygon::mouseMoveEvent;
    using QuickPolygon::mouseReleaseEvent;
};

// The slope is the line x + y = 40. (5,5) is inside, while (30,30) and (35,35) are outside
// although they lie within the bounding box, so a test by rectangle alone would be caught.
const QPolygonF Triangle({ { 0, 0 }, { 40, 0 }, { 0, 40 } });

} // namespace

class TestQuickPolygon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void triangulation_data();
    void triangulation();
    void pinnedOrders_data();
    void pinnedOrders();
    void settingPoints_data();
    void settingPoints();
    void containsPoint_data();
    void containsPoint();
    void borderGeometry_data();
    void borderGeometry();
    void drawsLikeQPainter_data();
    void drawsLikeQPainter();
    void nodeThatNoLongerAppliesDrawsNothing();
    void clickedOnlyInside();
    void input_data();
    void input();
};

void TestQuickPolygon::initTestCase()
{
    // A spy stores signal arguments as variants, which needs these pointer types registered before
    // the spy is created. initTestCase() runs ahead of all the tests.
    qRegisterMetaType<QMouseEvent*>();
    qRegisterMetaType<QHoverEvent*>();
}

void TestQuickPolygon::triangulation_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("simple");

    // Adds each shape in both winding directions, since the ear search must not depend on which
    // way the corners run.
    const auto row = [](const char* tag, const QVector<QPointF>& polygon, bool simple = true) {
        QTest::newRow(tag) << QPolygonF(polygon) << simple;
        QPolygonF reversed(polygon);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow(qPrintable(QStringLiteral("%1, reversed").arg(QLatin1String(tag)))) << reversed << simple;
    };
    row("L shape", { { 0, 0 }, { 20, 0 }, { 20, 10 }, { 10, 10 }, { 10, 30 }, { 0, 30 } });
    row("chevron", { { 0, 0 }, { 10, 10 }, { 20, 0 }, { 20, 5 }, { 10, 15 }, { 0, 5 } });
    row("collinear corners", { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 10, 10 }, { 5, 10 }, { 0, 10 } });
    row("comb", { { 0, 0 }, { 30, 0 }, { 30, 20 }, { 25, 20 }, { 25, 5 }, { 20, 5 }, { 20, 20 }, { 15, 20 },
                  { 15, 5 }, { 10, 5 }, { 10, 20 }, { 0, 20 } });
    QPolygonF star;
    for (int i = 0; i < 14; ++i) {
        const double radius = i % 2 ? 20 : 50, angle = i * M_PI / 7;
        // Corners alternate between radius 50 and 20 around (60,60), rounded to whole numbers. For
        // i = 1 the offsets are 18.02 and 8.68, giving (78,69).
        star << QPointF(std::round(60 + radius * std::cos(angle)), std::round(60 + radius * std::sin(angle)));
    }
    row("star", star);
    row("zigzag divider", zigzag(41));
    row("zigzag divider, 100 corners", zigzag(100));
    // 999999999 is the largest coordinate the item takes, as the settingPoints rows show. Products
    // of such numbers reach 1e18, beyond what a double holds exactly.
    row("large coordinates", { { 0, 0 }, { 999999999, 0 }, { 999999999, 999999999 }, { 500, 1000 } });
    // Two squares touching at one corner, and a square with a spike of no width: not simple.
    row("self-touching", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 20, 10 }, { 20, 20 }, { 10, 20 }, { 10, 10 }, { 0, 10 } },
        false);
    row("spike", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 5, 10 }, { 5, 20 }, { 5, 10 }, { 0, 10 } }, false);
}

void TestQuickPolygon::triangulation()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, simple);

    const QVector<QPointF> triangles = QuickPolygon::triangulate(polygon);
    QCOMPARE(triangles.size() % 3, 0);
    QVERIFY(!triangles.isEmpty());
    double sum = 0;
    for (int i = 0; i < triangles.size(); i += 3) {
        const QPointF &a = triangles.at(i), &b = triangles.at(i + 1), &c = triangles.at(i + 2);
        // Ears without area are rejected here, so corners in a line must not yield a triangle of
        // their own.
        QVERIFY(area(a, b, c) > 0);
        sum += area(a, b, c);
        // Inside: the centroid and points near each corner, pulled towards the centroid.
        const QPointF centroid = (a + b + c) / 3;
        // The corners themselves lie on the outline, where containment is ambiguous, so they are
        // moved 1% towards the centroid. For (0,0), (30,0), (0,30) the centroid is (10,10) and the
        // first corner is probed at (0.1,0.1).
        for (const QPointF& probe : { centroid, a + (centroid - a) * 0.01, b + (centroid - b) * 0.01,
                                      c + (centroid - c) * 0.01 })
            QVERIFY2(polygon.containsPoint(probe, Qt::OddEvenFill),
                     qPrintable(QStringLiteral("triangle %1 leaves the polygon").arg(i / 3)));
    }
    if (simple) {
        // Corners in a line may be left over once everything around them is filled.
        QVERIFY(triangles.size() <= 3 * (polygon.size() - 2));
        // A gap lowers the sum and an overlap raises it. The tolerance is relative because the
        // areas run from a few hundred to about 5e17. The L shape, for one, must come to 400 from
        // at most four triangles.
        QVERIFY2(std::abs(sum - shoelace(polygon)) <= 1e-9 * shoelace(polygon),
                 qPrintable(QStringLiteral("%1 of %2").arg(sum).arg(shoelace(polygon))));
    } else {
        // For outlines that touch themselves the search may stop early, so the area is only an
        // upper limit: 200 for the two squares, 100 for the spike.
        QVERIFY(sum <= shoelace(polygon) * (1 + 1e-9));
    }
    // Leaves out the large-coordinates rows; all the other shapes must give the same triangles in
    // the same order as the reference.
    if (polygon.boundingRect().width() < 1000)
        QCOMPARE(triangles, referenceTriangulation(polygon));
}

void TestQuickPolygon::pinnedOrders_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QVector<int>>("order");

    // The search begins with the last corner, hence 2, 0, 1, whichever way the triangle winds.
    QTest::newRow("triangle") << poly({ { 0, 0 }, { 10, 0 }, { 0, 10 } }) << QVector<int>{ 2, 0, 1 };
    QTest::newRow("triangle, clockwise") << poly({ { 0, 0 }, { 0, 10 }, { 10, 0 } }) << QVector<int>{ 2, 0, 1 };
    // The first ear is 3, 0, 1, which removes corner 0. The remaining 1, 2, 3 are the second ear.
    QTest::newRow("convex quad") << poly({ { 0, 0 }, { 10, 0 }, { 12, 10 }, { -2, 8 } })
                                 << QVector<int>{ 3, 0, 1, 1, 2, 3 };
    QTest::newRow("two points") << poly({ { 0, 0 }, { 10, 0 } }) << QVector<int>{};
    QTest::newRow("three in a line") << poly({ { 0, 0 }, { 5, 0 }, { 10, 0 } }) << QVector<int>{};
}

void TestQuickPolygon::pinnedOrders()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QVector<int>, order);

    QVector<QPointF> expected;
    for (int index : order)
        expected << polygon.at(index);
    QCOMPARE(QuickPolygon::triangulate(polygon), expected);
    // Three corners in a line enclose nothing: the whole-polygon intersection takes the line for
    // an ear of itself, a triangle of no area that draws nothing either.
    if (polygon.size() > 3 || !expected.isEmpty())
        QCOMPARE(referenceTriangulation(polygon), expected);

    // The item must hold the same triangles after setPoints() as the static function returns.
    QuickPolygon item;
    item.setPoints(variants(polygon));
    QCOMPARE(item.triangles(), expected);
}

void TestQuickPolygon::settingPoints_data()
{
    QTest::addColumn<QVariantList>("first");
    QTest::addColumn<QVariantList>("second");
    // Counts the signals of both calls together. The item starts empty, so setting an empty list
    // first adds none, while a non-empty first list adds one.
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<QVariantList>("readBack");

    const QVariantList square = variants({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    QTest::newRow("same again") << square << square << 1 << square;
    QTest::newRow("one corner moved") << square << variants({ { 0, 0 }, { 10, 0 }, { 10, 12 }, { 0, 10 } }) << 2
                                      << variants({ { 0, 0 }, { 10, 0 }, { 10, 12 }, { 0, 10 } });
    // One coordinate out of range empties the whole polygon instead of dropping just that corner.
    // Going from the square to nothing is a change, hence the second signal.
    QTest::newRow("a coordinate of 1e9")
        << square << variants({ { 0, 0 }, { 1e9, 0 }, { 10, 10 } }) << 2 << QVariantList();
    QTest::newRow("the largest coordinate") << QVariantList() << variants({ { -999999999, 0 }, { 999999999, 0 } })
                                            << 1 << variants({ { -999999999, 0 }, { 999999999, 0 } });
    QTest::newRow("not a number") << square << QVariantList{ QPointF(qQNaN(), 0) } << 2 << QVariantList();
    // An entry that isn't a point becomes (0,0) and keeps its place, so the corners after it don't
    // shift; a QPoint is taken like a QPointF.
    QTest::newRow("a number is the origin")
        << QVariantList() << QVariantList{ QPointF(3, 4), 7, QPoint(1, 2) } << 1
        << variants({ { 3, 4 }, { 0, 0 }, { 1, 2 } });
    QTest::newRow("fewer corners") << square << square.mid(0, 3) << 2 << square.mid(0, 3);
}

void TestQuickPolygon::settingPoints()
{
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, second);
    QFETCH(int, signalCount);
    QFETCH(QVariantList, readBack);

    QuickPolygon item;
    QSignalSpy changed(&item, &QuickPolygon::pointsChanged);
    item.setPoints(first);
    item.setPoints(second);
    QCOMPARE(changed.count(), signalCount);
    QCOMPARE(item.points(), readBack);
    // Catches triangles left over from the first list, as when the square is replaced by a
    // rejected one.
    if (readBack.size() < 3)
        QVERIFY(item.triangles().isEmpty());
}

void TestQuickPolygon::containsPoint_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");

    const QPolygonF square({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    QTest::newRow("inside the square") << square << QPoint(5, 5) << true;
    QTest::newRow("right of the square") << square << QPoint(15, 5) << false;
    QTest::newRow("beside the triangle's slope") << Triangle << QPoint(30, 30) << false;
    // Winding: a five-pointed star drawn in one stroke fills its centre too.
    const QPolygonF star({ { 50, 0 }, { 79, 90 }, { 2, 35 }, { 98, 35 }, { 21, 90 } });
    // The outline winds round the centre twice, so the winding rule counts it as inside where the
    // odd-even rule would not.
    QTest::newRow("centre of a star") << star << QPoint(50, 50) << true;
    QTest::newRow("nothing") << QPolygonF() << QPoint(0, 0) << false;
}

void TestQuickPolygon::containsPoint()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QPoint, point);
    QFETCH(bool, inside);

    QuickPolygon item;
    item.setPoints(variants(polygon));
    QCOMPARE(item.containsPoint(point.x(), point.y()), inside);
}

void TestQuickPolygon::borderGeometry_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<bool>("closed");
    // Six for each segment, a quad made of two triangles; joins add none. The open square has
    // three segments and so 18, the closed one four and so 24.
    QTest::addColumn<int>("vertices");

    const QPolygonF square({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    QTest::newRow("open square") << square << false << 18;
    QTest::newRow("closed square") << square << true << 24;
    QTest::newRow("one segment") << poly({ { 0, 0 }, { 10, 0 } }) << false << 6;
    // Turning back on itself: the join would divide by a sine of 0.
    QTest::newRow("turning back") << poly({ { 0, 0 }, { 10, 0 }, { 0, 0 } }) << false << 12;
    // The sine is about 1e-7 here, not 0, so a check for exactly 0 would miss it. An uncut join
    // would then land millions of units away and fail the reach check.
    QTest::newRow("nearly turning back") << poly({ { 0, 0 }, { 10, 0 }, { 0, 1e-6 } }) << false << 12;
    QTest::newRow("spike") << poly({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 5, 10 }, { 5, 20 }, { 5, 10 }, { 0, 10 } })
                           << true << 42;
    // Closing a single point gives no segment with a direction, so nothing is drawn.
    QTest::newRow("one point") << poly({ { 3, 3 } }) << true << 0;
}

void TestQuickPolygon::borderGeometry()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(bool, closed);
    QFETCH(int, vertices);

    const double width = 2;
    const QVector<QPointF> border = QuickPolygon::borderTriangles(polygon, width, closed);
    QCOMPARE(border.size(), vertices);
    // Right-angled and straight joins reach at most √2 half-widths out; cut corners one.
    const QRectF reach = polygon.boundingRect().adjusted(-width, -width, width, width);
    for (const QPointF& vertex : border)
        QVERIFY2(reach.contains(vertex), qPrintable(QStringLiteral("(%1, %2)").arg(vertex.x()).arg(vertex.y())));
    if (polygon.size() == 2) {
        // A quad of the border's width around the segment, its ends cut square.
        const QRectF bounds = QPolygonF(border).boundingRect();
        // The segment runs from (0,0) to (10,0), so the quad must span (0,-1) to (10,1): half the
        // width to each side, nothing added at the ends.
        QVERIFY(std::abs(bounds.left()) < 1e-9 && std::abs(bounds.top() + 1) < 1e-9);
        QVERIFY(std::abs(bounds.right() - 10) < 1e-9 && std::abs(bounds.bottom() - 1) < 1e-9);
    }
}

void TestQuickPolygon::drawsLikeQPainter_data()
{
    QTest::addColumn<QPolygonF>("polygon");

    QTest::newRow("L shape") << poly({ { 10, 10 }, { 90, 10 }, { 90, 40 }, { 40, 40 }, { 40, 110 }, { 10, 110 } });
    QTest::newRow("chevron") << poly({ { 5, 5 }, { 60, 60 }, { 115, 5 }, { 115, 35 }, { 60, 90 }, { 5, 35 } });
    QTest::newRow("zigzag divider") << zigzag(26).translated(3, 20);
    QTest::newRow("drop-down arrow") << poly({ { 20, 30 }, { 100, 30 }, { 60, 80 } });
}

void TestQuickPolygon::drawsLikeQPainter()
{
    QFETCH(QPolygonF, polygon);

    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(120, 120);
    QuickPolygon item(window.contentItem());
    item.setSize({ 120, 120 });
    item.setColor(Qt::red);
    item.setPoints(variants(polygon));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both images use the same 32-bit format, so raw pixel values can be compared without alpha
    // getting in the way.
    const QImage drawn = window.grabWindow().convertToFormat(QImage::Format_RGB32);

    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    // The winding rule is also the one containsPoint() follows, as the star row shows. With no pen
    // set, only the fill is painted.
    painter.drawPolygon(polygon, Qt::WindingFill);
    painter.end();

    // Edge pixels (a neighbour differs in the reference) may go either way.
    int compared = 0;
    // Leaving out the outermost ring keeps the 3 by 3 neighbourhood inside the image.
    for (int y = 1; y + 1 < expected.height(); ++y) {
        for (int x = 1; x + 1 < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    edge = edge || expected.pixel(x + dx, y + dy) != want;
            if (edge)
                continue;
            ++compared;
            QVERIFY2(drawn.pixel(x, y) == want, qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
    // A 120 by 120 image has 118 * 118 = 13924 pixels to visit, so fewer than 3924 may be skipped
    // as edges. Without this limit the test could pass after comparing next to nothing.
    QVERIFY(compared > 100 * 100);
}

void TestQuickPolygon::nodeThatNoLongerAppliesDrawsNothing()
{
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(100, 100);
    QuickPolygon item(window.contentItem());
    item.setSize({ 100, 100 });
    item.setColor(Qt::blue);
    item.setStroke(Qt::black);
    item.setBorder(4);
    item.setPoints(variants({ { 20, 20 }, { 80, 20 }, { 80, 80 }, { 20, 80 } }));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Grabs the window anew on each call, so it shows the properties as they were last set.
    const auto colourAt = [&](int x, int y) { return QColor(window.grabWindow().pixel(x, y)); };
    QCOMPARE(colourAt(50, 50), QColor(Qt::blue));
    // The border is centred on the outline: 4 wide at y 20, it covers y 18 to 22, so this pixel
    // belongs to the stroke while (50,50) shows the fill alone.
    QCOMPARE(colourAt(50, 20), QColor(Qt::black));

    // Fill and border have to vanish separately: the blue goes while the stroke stays, then the
    // stroke goes too. Geometry kept from the earlier frame would still show its old colour.
    item.setColor(Qt::transparent);
    QCOMPARE(colourAt(50, 50), QColor(Qt::white));
    QCOMPARE(colourAt(50, 20), QColor(Qt::black));
    item.setBorder(0);
    QCOMPARE(colourAt(50, 20), QColor(Qt::white));

    // Both are brought back first, so that emptying the points has a drawn fill and a drawn border
    // to clear.
    item.setColor(Qt::blue);
    item.setBorder(4);
    QCOMPARE(colourAt(50, 50), QColor(Qt::blue));
    item.setPoints({});
    QCOMPARE(colourAt(50, 50), QColor(Qt::white));
    QCOMPARE(colourAt(50, 20), QColor(Qt::white));
}

void TestQuickPolygon::clickedOnlyInside()
{
    QQuickWindow window;
    window.resize(100, 100);
    QuickPolygon item(window.contentItem());
    item.setSize({ 50, 50 });
    item.setPoints(variants(Triangle));
    QSignalSpy clicked(&item, &QuickPolygon::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Off: the item takes no button at all.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(clicked.count(), 0);

    item.setMouseEnabled(true);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    // This point is within the item's 50 by 50 rectangle but beyond the slope, so the count has to
    // stay at 1.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(35, 35));
    QCOMPARE(clicked.count(), 1);
}

void TestQuickPolygon::input_data()
{
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<QPoint>("position");
    // Switches the mouse and drops together, so one column serves both kinds of event.
    QTest::addColumn<bool>("enabled");
    // An empty name means that none of the watched signals may come.
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("accepted");

    const QPoint in(5, 5), out(35, 35);
    QTest::newRow("release inside") << QEvent::MouseButtonRelease << in << true << "clicked" << true;
    QTest::newRow("release outside") << QEvent::MouseButtonRelease << out << true << "" << false;
    QTest::newRow("release, mouse off") << QEvent::MouseButtonRelease << in << false << "" << false;
    QTest::newRow("move inside") << QEvent::MouseMove << in << true << "moveMouse" << true;
    // Unlike a release outside, a move outside stays accepted; it merely sends no signal.
    QTest::newRow("move outside") << QEvent::MouseMove << out << true << "" << true;
    QTest::newRow("hover enter inside") << QEvent::HoverEnter << in << true << "entered" << true;
    QTest::newRow("hover enter outside") << QEvent::HoverEnter << out << true << "" << false;
    // Leaving is reported even though the position is outside the shape; only the mouse switch can
    // suppress it.
    QTest::newRow("hover leave") << QEvent::HoverLeave << QPoint(-1, -1) << true << "exited" << true;
    QTest::newRow("hover leave, mouse off") << QEvent::HoverLeave << in << false << "" << false;
    QTest::newRow("drag enter inside") << QEvent::DragEnter << in << true << "dragEntered" << true;
    QTest::newRow("drag enter outside") << QEvent::DragEnter << out << true << "" << false;
    QTest::newRow("drag enter, drops off") << QEvent::DragEnter << in << false << "" << false;
    QTest::newRow("drag leave") << QEvent::DragLeave << QPoint() << true << "dragExited" << true;
    QTest::newRow("drop inside") << QEvent::Drop << in << true << "dragDropped" << true;
    QTest::newRow("drop outside") << QEvent::Drop << out << true << "" << false;
    QTest::newRow("drop, drops off") << QEvent::Drop << in << false << "" << false;
}

void TestQuickPolygon::input()
{
    QFETCH(QEvent::Type, type);
    QFETCH(QPoint, position);
    QFETCH(bool, enabled);
    QFETCH(QString, signal);
    QFETCH(bool, accepted);

    Probe item;
    item.setSize({ 50, 50 });
    item.setPoints(variants(Triangle));
    item.setMouseEnabled(enabled);
    item.setDropEnabled(enabled);
    QMap<QString, QSharedPointer<QSignalSpy>> spies;
    for (const char* name : { "clicked", "moveMouse", "entered", "exited", "dragEntered", "dragMoved", "dragExited",
                              "dragDropped" }) {
        // Signals are looked up by name because the table names them as strings. The map holds one
        // spy for a name, and a later match replaces an earlier one.
        for (int m = 0; m < item.metaObject()->methodCount(); ++m) {
            const QMetaMethod method = item.metaObject()->method(m);
            if (method.methodType() == QMetaMethod::Signal && method.name() == name)
                spies.insert(QLatin1String(name), QSharedPointer<QSignalSpy>::create(&item, method));
        }
    }

    // The drag and drop events keep a pointer to this object without owning it, so it must outlive
    // them.
    QMimeData mime;
    const QPointF at(position);
    switch (type) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Accepted beforehand, so a row that expects false passes only if the handler itself
        // ignores the event. The other events below are prepared in the same way.
        event.setAccepted(true);
        if (type == QEvent::MouseMove)
            item.mouseMoveEvent(&event);
        else
            item.mouseReleaseEvent(&event);
        QCOMPARE(event.isAccepted(), accepted);
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverLeave: {
        QHoverEvent event(type, at, at);
        event.setAccepted(true);
        if (type == QEvent::HoverEnter)
            item.hoverEnterEvent(&event);
        else
            item.hoverLeaveEvent(&event);
        QCOMPARE(event.isAccepted(), accepted);
        break;
    }
    case QEvent::DragEnter: {
        QDragEnterEvent event(position, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(true);
        item.dragEnterEvent(&event);
        QCOMPARE(event.isAccepted(), accepted);
        break;
    }
    case QEvent::DragLeave: {
        // This event carries no position and its accepted flag isn't compared; the row is decided
        // by the signal counts alone.
        QDragLeaveEvent event;
        item.dragLeaveEvent(&event);
        break;
    }
    case QEvent::Drop: {
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(true);
        item.dropEvent(&event);
        QCOMPARE(event.isAccepted(), accepted);
        break;
    }
    default:
        // QFAIL returns from the function, so a type without a case can't go on to pass the signal
        // check below.
        QFAIL("no such row");
    }
    // Checks the silent signals as well as the expected one. dragMoved is watched though no row
    // names it, so it must stay at 0 throughout.
    for (auto it = spies.cbegin(); it != spies.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == signal ? 1 : 0);
}

QTEST_MAIN(TestQuickPolygon)
#include "tst_quickpolygon.moc"
