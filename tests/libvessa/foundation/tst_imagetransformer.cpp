/*
 * Checks how ImageTransformer::transform crops to the centre or fits an image to a target, judging
 * by the size of the result and the colours at chosen points. quadrantImage paints the sources, so
 * no image files are needed. The table-driven tests come in pairs: Qt Test calls the function
 * ending in _data first, then the test of the same name once per row, which reads its values with
 * QFETCH.
 */
#include "foundation/imagetransformer.h"

#include <QPainter>
#include <QTest>

namespace {

const QColor marginColour(Qt::red);
const QColor quadrantColours[2][2] = {{Qt::green, Qt::blue}, {Qt::yellow, Qt::cyan}}; // [row][column]

// A source whose `kept` rectangle is split into four coloured quadrants, everything else red:
// a crop in the wrong place or of the wrong size brings red into the result or moves the
// quadrant borders.
QImage quadrantImage(const QSize& size, const QRect& kept)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(marginColour);
    QPainter painter(&image);
    // With an odd size the spare pixel goes to the right or bottom quadrants: a width of 401 is
    // split into 200 and 201, so no red line is left inside kept.
    const int halfWidth = kept.width() / 2;
    const int halfHeight = kept.height() / 2;
    painter.fillRect(kept.x(), kept.y(), halfWidth, halfHeight, quadrantColours[0][0]);
    painter.fillRect(kept.x() + halfWidth, kept.y(), kept.width() - halfWidth, halfHeight, quadrantColours[0][1]);
    painter.fillRect(kept.x(), kept.y() + halfHeight, halfWidth, kept.height() - halfHeight, quadrantColours[1][0]);
    painter.fillRect(kept.x() + halfWidth, kept.y() + halfHeight, kept.width() - halfWidth,
                     kept.height() - halfHeight, quadrantColours[1][1]);
    return image;
}

} // namespace

class TestImageTransformer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cropAndScaleKeepsTheCentre_data();
    void cropAndScaleKeepsTheCentre();
    void fitSizes_data();
    void fitSizes();
    void fitScalesTheWholeImage();
    void nullImageOrUnknownMode();
};

void TestImageTransformer::cropAndScaleKeepsTheCentre_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QRect>("kept");
    QTest::addColumn<QSize>("target");

    // The target is square, so all 500 rows are kept and 500 of the 1000 columns go, 250 on either
    // side.
    QTest::newRow("landscape") << QSize(1000, 500) << QRect(250, 0, 500, 500) << QSize(400, 400);
    QTest::newRow("portrait") << QSize(500, 1000) << QRect(0, 250, 500, 500) << QSize(400, 400);
    // 501 spare columns: the larger half (251) is cut on the left.
    QTest::newRow("odd margin rounds up") << QSize(1001, 500) << QRect(251, 0, 500, 500) << QSize(400, 400);
    QTest::newRow("same shape") << QSize(800, 800) << QRect(0, 0, 800, 800) << QSize(400, 400);
    // A 2:1 target keeps all 1000 columns but only 500 rows, so 250 rows are cut above and 250
    // below.
    QTest::newRow("wide target") << QSize(1000, 1000) << QRect(0, 250, 1000, 500) << QSize(400, 200);
    QTest::newRow("small source grows") << QSize(100, 50) << QRect(25, 0, 50, 50) << QSize(400, 400);
}

void TestImageTransformer::cropAndScaleKeepsTheCentre()
{
    QFETCH(QSize, source);
    QFETCH(QRect, kept);
    QFETCH(QSize, target);

    const QImage result = ImageTransformer::transform(quadrantImage(source, kept), target, ImageTransformer::CropAndScale);
    QCOMPARE(result.size(), target);

    const int right = target.width() - 1;
    const int bottom = target.height() - 1;
    // Indexed as [row][column][point]. Each quadrant is read at its outer corner, where a stray
    // margin would show, and at its middle, away from the borders where scaling may blend colours.
    // For a 400x400 target the top right quadrant is read at (399, 0) and (300, 100).
    const QPoint samples[2][2][2] = {
        {{QPoint(0, 0), QPoint(target.width() / 4, target.height() / 4)},
         {QPoint(right, 0), QPoint(3 * target.width() / 4, target.height() / 4)}},
        {{QPoint(0, bottom), QPoint(target.width() / 4, 3 * target.height() / 4)},
         {QPoint(right, bottom), QPoint(3 * target.width() / 4, 3 * target.height() / 4)}},
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            for (const QPoint& point : samples[row][column])
                QCOMPARE(result.pixelColor(point), quadrantColours[row][column]);
        }
    }
}

void TestImageTransformer::fitSizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");

    // Height is the tighter side: 800 has to become 400, so the width halves from 300 to 150.
    QTest::newRow("tall and large") << QSize(300, 800) << QSize(400, 400) << QSize(150, 400);
    QTest::newRow("wide at the limit") << QSize(400, 300) << QSize(400, 400) << QSize(400, 300);
    QTest::newRow("wide and large") << QSize(1200, 900) << QSize(400, 400) << QSize(400, 300);
    QTest::newRow("square at the limit") << QSize(400, 400) << QSize(400, 400) << QSize(400, 400);
    QTest::newRow("square above the limit") << QSize(401, 401) << QSize(400, 400) << QSize(400, 400);
    QTest::newRow("tall at the limit") << QSize(300, 400) << QSize(400, 400) << QSize(300, 400);
    // The 400-pixel limit stays whatever size is asked for.
    QTest::newRow("small stays under a smaller target") << QSize(300, 200) << QSize(100, 100) << QSize(300, 200);
    // The width of 500 is above the limit, so the image follows the target and grows by 1.6: 500
    // to 800 and 300 to 480.
    QTest::newRow("large goes to a larger target") << QSize(500, 300) << QSize(800, 800) << QSize(800, 480);
}

void TestImageTransformer::fitSizes()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);

    const QImage image = quadrantImage(source, QRect(QPoint(0, 0), source));
    const QImage result = ImageTransformer::transform(image, target, ImageTransformer::Fit);
    QCOMPARE(result.size(), expected);
    // An image that needs no scaling must come back pixel for pixel, not just with the same
    // dimensions.
    if (expected == source)
        QCOMPARE(result, image);
}

void TestImageTransformer::fitScalesTheWholeImage()
{
    const QImage image = quadrantImage(QSize(1200, 900), QRect(0, 0, 1200, 900));
    // A third of 1200x900 is 400x300, so (399, 299) is the last pixel. All four corners keep their
    // colours only if nothing was cut off.
    const QImage result = ImageTransformer::transform(image, QSize(400, 400), ImageTransformer::Fit);
    QCOMPARE(result.pixelColor(0, 0), quadrantColours[0][0]);
    QCOMPARE(result.pixelColor(399, 0), quadrantColours[0][1]);
    QCOMPARE(result.pixelColor(0, 299), quadrantColours[1][0]);
    QCOMPARE(result.pixelColor(399, 299), quadrantColours[1][1]);
}

void TestImageTransformer::nullImageOrUnknownMode()
{
    QVERIFY(ImageTransformer::transform(QImage(), QSize(400, 400), ImageTransformer::CropAndScale).isNull());
    QVERIFY(ImageTransformer::transform(QImage(), QSize(400, 400), ImageTransformer::Fit).isNull());

    QImage image(QSize(10, 10), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The image itself is valid here, so the null result can only be due to the mode value.
    QVERIFY(ImageTransformer::transform(image, QSize(400, 400), static_cast<ImageTransformer::Mode>(2)).isNull());
}

QTEST_GUILESS_MAIN(TestImageTransformer)
#include "tst_imagetransformer.moc"
