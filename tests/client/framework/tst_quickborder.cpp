// The border item on an OpenGL scene graph: the stroke stays inside the item's bounds whatever
// the pen, setters signal only real changes, and in QML "width" is the pen's.

#include "framework/quickborder.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Shows the border in a real window and judges the grabbed pixels, then drives the same item
// through its meta-object and through QML. The pixel test counts whatever isn't white as ink, so
// it needs a white window and relies on the pen's default black. The signal test finds properties
// by name at run time, with one spy for each property the border class declares itself. The tests
// share no items: this rectangle and the helper below it serve the pixel test alone.
const QRect Bounds(10, 10, 80, 60);

// The comparison is with full white, so a faint antialiased pixel counts as ink as well. That
// makes the bounds check strict: even a slight bleed over the edge fails.
bool white(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)) == QColor(Qt::white);
}

} // namespace

class TestQuickBorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strokeLiesInsideTheBounds_data();
    void strokeLiesInsideTheBounds();
    void onlyRealChangesSignal_data();
    void onlyRealChangesSignal();
    void widthInQmlIsThePens();
};

void TestQuickBorder::strokeLiesInsideTheBounds_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("radius");
    QTest::addColumn<Qt::PenStyle>("style");
    QTest::addColumn<bool>("antialiasing");

    // Width 0 is a cosmetic pen, still drawn one pixel wide, which is why the depth limit below is
    // max(1, width) and not width.
    QTest::newRow("defaults: cosmetic dash-dot-dot") << 0.0 << 0.0 << Qt::DashDotDotLine << true;
    QTest::newRow("2 px, radius 5") << 2.0 << 5.0 << Qt::SolidLine << true;
    QTest::newRow("6 px, radius 10") << 6.0 << 10.0 << Qt::SolidLine << true;
    QTest::newRow("3 px dashed, no antialiasing") << 3.0 << 0.0 << Qt::DashLine << false;
}

void TestQuickBorder::strokeLiesInsideTheBounds()
{
    QFETCH(double, width);
    QFETCH(double, radius);
    QFETCH(Qt::PenStyle, style);
    QFETCH(bool, antialiasing);

    QQuickWindow window;
    window.setColor(Qt::white);
    // Bounds ends at x 89 and y 69, so this size leaves a margin of 10 pixels on all four sides
    // where stray ink would show.
    window.resize(100, 80);
    QuickBorder border(window.contentItem());
    border.setPosition(Bounds.topLeft());
    border.setSize(Bounds.size());
    // This sets the pen's width; the item's extent comes from setSize() above.
    border.setWidth(width);
    border.setRadius(radius);
    border.setStyle(style);
    border.setAntialiasing(antialiasing);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grabWindow();

    int stroke = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (white(image, x, y))
                continue;
            QVERIFY2(Bounds.contains(x, y), qPrintable(QStringLiteral("ink at (%1, %2)").arg(x).arg(y)));
            // Not deeper inside than the pen (corners aside).
            const int depth = std::min({ x - Bounds.left(), Bounds.right() - x, y - Bounds.top(), Bounds.bottom() - y });
            // Rounded corners bring ink further in, so pixels no deeper than the radius are
            // exempt. With radius 0 and width 3, depth 3 passes and depth 4 fails; with radius 5
            // and width 2, depth 5 is exempt and depth 6 fails.
            if (depth > radius)
                QVERIFY2(depth <= std::max(1.0, width), qPrintable(QStringLiteral("ink at (%1, %2)").arg(x).arg(y)));
            ++stroke;
        }
    }
    // Drawn along every side, dashes included.
    QVERIFY(stroke > Bounds.width());
    // Skipping 12 rows at both ends leaves rows 22 to 57, clear of the largest radius (10) and the
    // widest pen (6), so ink from the top and bottom sides can't stand in for a missing vertical
    // side.
    const auto inkInColumn = [&](int x) {
        for (int y = Bounds.top() + 12; y <= Bounds.bottom() - 12; ++y)
            if (!white(image, x, y))
                return true;
        return false;
    };
    QVERIFY(inkInColumn(Bounds.left()));
    QVERIFY(inkInColumn(Bounds.right()));
}

void TestQuickBorder::onlyRealChangesSignal_data()
{
    QTest::addColumn<QByteArray>("property");
    // Must differ from the property's default, or the first write would change nothing and no
    // signal would come.
    QTest::addColumn<QVariant>("other");

    QTest::newRow("style") << QByteArray("style") << QVariant::fromValue(int(Qt::SolidLine));
    QTest::newRow("capStyle") << QByteArray("capStyle") << QVariant::fromValue(int(Qt::RoundCap));
    QTest::newRow("joinStyle") << QByteArray("joinStyle") << QVariant::fromValue(int(Qt::MiterJoin));
    QTest::newRow("color") << QByteArray("color") << QVariant(QColor(Qt::red));
    QTest::newRow("dashOffset") << QByteArray("dashOffset") << QVariant(1.5);
    QTest::newRow("miterLimit") << QByteArray("miterLimit") << QVariant(4.0);
    QTest::newRow("width") << QByteArray("width") << QVariant(2.0);
    QTest::newRow("radius") << QByteArray("radius") << QVariant(5.0);
    QTest::newRow("antialiasing") << QByteArray("antialiasing") << QVariant(false);
}

void TestQuickBorder::onlyRealChangesSignal()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, other);

    QuickBorder border;
    const QMetaObject* meta = border.metaObject();
    QList<QSharedPointer<QSignalSpy>> spies;
    QSharedPointer<QSignalSpy> own;
    // Starting at the class's own offset leaves out inherited properties. "width" and
    // "antialiasing" also exist in the base item, so their rows find a spy only because the border
    // declares them again.
    for (int i = QuickBorder::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty candidate = meta->property(i);
        spies << QSharedPointer<QSignalSpy>::create(&border, candidate.notifySignal());
        if (property == candidate.name())
            own = spies.last();
    }
    QVERIFY(own);

    // Writing the current value back must leave all the spies silent, not just the property's own.
    QVERIFY(border.setProperty(property, border.property(property)));
    for (const auto& spy : spies)
        QCOMPARE(spy->count(), 0);
    QVERIFY(border.setProperty(property, other));
    // The second write repeats the value, so the expected count of 1 covers both writes. The
    // others must stay at 0, which also means that no two properties may share a notify signal.
    QVERIFY(border.setProperty(property, other));
    for (const auto& spy : spies)
        QCOMPARE(spy->count(), spy == own ? 1 : 0);
}

void TestQuickBorder::widthInQmlIsThePens()
{
    qmlRegisterType<QuickBorder>("BorderTest", 1, 0, "OrvoBorder");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport BorderTest 1.0\n"
                      "Item { width: 80; height: 60; OrvoBorder { objectName: \"border\"; anchors.fill: parent; "
                      "width: 3; radius: 4 } }",
                      QUrl());
    // Declared after the engine, so the root and the border inside it are destroyed first.
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* border = root->findChild<QuickBorder*>(QStringLiteral("border"));
    QVERIFY(border);
    QCOMPARE(border->width(), 3.0);
    // The anchors still size the item to its parent although "width: 3" went to the pen. The
    // checks after this one read values the QML text leaves unset, so they pin the defaults.
    QCOMPARE(border->size(), QSizeF(80, 60));
    QCOMPARE(border->style(), Qt::DashDotDotLine);
    QCOMPARE(border->capStyle(), Qt::SquareCap);
    QCOMPARE(border->joinStyle(), Qt::BevelJoin);
    QCOMPARE(border->color(), QColor(Qt::black));
    QCOMPARE(border->miterLimit(), 2.0);
    QVERIFY(border->antialiasing());
}

QTEST_MAIN(TestQuickBorder)
#include "tst_quickborder.moc"
