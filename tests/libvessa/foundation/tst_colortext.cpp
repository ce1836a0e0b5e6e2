/*
 * Checks the conversion between colours and hexadecimal text in both directions. Writing gives
 * lower-case rrggbb, with the alpha byte in front when the colour is partly transparent. Reading
 * picks out the ASCII hex digits, ignores other characters and needs three or four bytes to give a
 * valid colour. The table tests pin single cases, and roundTrip() joins the two functions over the
 * whole alpha range.
 */
#include "foundation/colortext.h"

#include <QTest>

class TestColorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toHexString_data();
    void toHexString();
    void fromHexString_data();
    void fromHexString();
    void roundTrip();
};

void TestColorText::toHexString_data()
{
    QTest::addColumn<QRgb>("rgba");
    QTest::addColumn<QString>("expected");

    QTest::newRow("opaque red") << qRgba(255, 0, 0, 255) << QStringLiteral("ff0000");
    QTest::newRow("opaque black") << qRgba(0, 0, 0, 255) << QStringLiteral("000000");
    // The alpha byte leads: 128 becomes 80, followed by the three colour bytes.
    QTest::newRow("white, alpha 128") << qRgba(255, 255, 255, 128) << QStringLiteral("80ffffff");
    QTest::newRow("alpha 255, channel order") << qRgba(0x12, 0x34, 0x56, 255) << QStringLiteral("123456");
    QTest::newRow("lower case, alpha first") << qRgba(0xab, 0xcd, 0xef, 0x7f) << QStringLiteral("7fabcdef");
    QTest::newRow("alpha 1") << qRgba(0x12, 0x34, 0x56, 1) << QStringLiteral("01123456");
    QTest::newRow("alpha 254") << qRgba(0x12, 0x34, 0x56, 254) << QStringLiteral("fe123456");
    QTest::newRow("alpha 0 is written opaque") << qRgba(0x12, 0x34, 0x56, 0) << QStringLiteral("123456");
    // QColor::rgb() reports alpha 255 whatever the colour holds, so the text has six digits.
    QTest::newRow("rgb() drops the alpha") << QColor(1, 2, 3, 128).rgb() << QStringLiteral("010203");
}

void TestColorText::toHexString()
{
    QFETCH(QRgb, rgba);
    QFETCH(QString, expected);
    QCOMPARE(colorToHexString(rgba), expected);
}

void TestColorText::fromHexString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("expected");

    // The separators in the rows below are not special cases: "#" and blanks are skipped like any
    // other character that is not a digit.
    const QColor red(255, 0, 0);
    QTest::newRow("lower case") << QStringLiteral("ff0000") << red;
    QTest::newRow("upper case") << QStringLiteral("FF0000") << red;
    QTest::newRow("number sign") << QStringLiteral("#ff0000") << red;
    QTest::newRow("blanks") << QStringLiteral("ff 00 00") << red;
    QTest::newRow("channel order") << QStringLiteral("123456") << QColor(0x12, 0x34, 0x56);
    QTest::newRow("alpha first") << QStringLiteral("#80ff0000") << QColor(255, 0, 0, 128);
    QTest::newRow("mixed case with alpha") << QStringLiteral("7fAbCdEf") << QColor(0xab, 0xcd, 0xef, 0x7f);
    // Digits pair from the end, so the first digit stands alone.
    QTest::newRow("seven digits") << QStringLiteral("ff00001") << QColor(240, 0, 1, 15);
    QTest::newRow("non-ascii skipped") << QStringLiteral("ff\u00e400\u20ac00") << red;
    // Full-width letters look like digits but are skipped, leaving two bytes.
    QTest::newRow("full-width digits skipped") << QStringLiteral("\uff46\uff460000") << QColor();
    // g, x and z are dropped and the remaining digits read 123456.
    QTest::newRow("letters past f skipped") << QStringLiteral("g12x34z56") << QColor(0x12, 0x34, 0x56);

    // Three digits are not expanded as in CSS. Paired from the end they make two bytes, f and 00,
    // which is too few for a colour.
    QTest::newRow("short form") << QStringLiteral("f00") << QColor();
    QTest::newRow("short form, number sign") << QStringLiteral("#f00") << QColor();
    QTest::newRow("empty") << QString() << QColor();
    QTest::newRow("no digits") << QStringLiteral("#") << QColor();
    QTest::newRow("one byte") << QStringLiteral("ff") << QColor();
    // Ten digits make five bytes, one more than alpha and three channels can use, so the text is
    // refused and not cut down.
    QTest::newRow("five bytes") << QStringLiteral("ffff000000") << QColor();
}

void TestColorText::fromHexString()
{
    QFETCH(QString, text);
    QFETCH(QColor, expected);
    const QColor color = colorFromHexString(text);
    // Compared first so that a mismatch between a valid and an invalid colour shows up plainly.
    QCOMPARE(color.isValid(), expected.isValid());
    // QColor compares the 16-bit channels, so this also checks that each byte v becomes v * 257.
    QCOMPARE(color, expected);
}

void TestColorText::roundTrip()
{
    // Black, white and a colour with three different channels, so that swapped channels would be
    // noticed; with 256 alpha values each this makes 768 round trips.
    const QColor colors[] = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(0x12, 0xab, 0x01)};
    for (const QColor& opaque : colors) {
        for (int alpha = 0; alpha <= 255; ++alpha) {
            QColor color = opaque;
            color.setAlpha(alpha);
            const QString text = colorToHexString(color.rgba());
            // A fully transparent colour is written as six digits and so comes back opaque.
            QCOMPARE(colorFromHexString(text), alpha == 0 ? opaque : color);
        }
    }
}

QTEST_GUILESS_MAIN(TestColorText)
#include "tst_colortext.moc"
