/*
 * Checks the one shared Palette object: its creation from several threads, its enums and invokable
 * methods, the colour table in both directions, the text colour for a background, colours derived
 * from a guid or from JSON, and the change signals. Every test works on the same instance, so
 * theme and tint carry over from one test to the next. The first test expects the untouched
 * defaults, and tests that change the theme or tint put Light and transparent back at their end.
 * Table-driven tests get their rows from the function of the same name ending in _data.
 */
#include "foundation/palette.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

Palette* palette()
{
    return Palette::instance();
}

// Makes an opaque colour from a 0xRRGGBB literal: QColor::fromRgb(QRgb) ignores the alpha byte, so
// 0xF44336 gets alpha 255 although its top byte is zero.
QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// Translates only the colour names of the "Palette" context, to prove which context is used.
class EnglishColorNames : public QTranslator
{
public:
    // A null QString means "no translation here", so Qt goes on to the next translator and at last
    // to the source text. That is what leaves all names but two in German.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "Palette") != 0)
            return QString();
        // The source text arrives as UTF-8 bytes, so it is decoded before it is compared with a
        // text holding a non-ASCII letter.
        if (QString::fromUtf8(sourceText) == QStringLiteral("Weiß"))
            return QStringLiteral("White");
        if (QString::fromUtf8(sourceText) == QStringLiteral("Rot"))
            return QStringLiteral("Red");
        return QString();
    }
    // No translation data is loaded, so the base class would call this translator empty, and
    // installTranslator reports an empty translator as a failed install.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs the slots in the order of their declaration, so this one has to stay on top: any
    // test above it would create the instance on the main thread first.
    void instanceIsCreatedOnceAcrossThreads();
    void metaObjectShowsEnumsAndParameters();
    void color_data();
    void color();
    void tableHoldsDistinctOpaqueColours();
    void invalidAndOutsideColours();
    void textColorSamples();
    void textColorTable();
    void colorFromGuid_data();
    void colorFromGuid();
    void colorFromJson_data();
    void colorFromJson();
    void chartAreaColors();
    void texts();
    void propertiesNotifyOnlyOnChange();
};

void TestPalette::instanceIsCreatedOnceAcrossThreads()
{
    // Runs first: no test before it has created the instance.
    std::vector<Palette*> seen(8, nullptr);
    // The vector of results has its full size before any thread starts. It never reallocates, and
    // each thread writes only its own element, so no lock is needed.
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(QThread::create([&seen, i]() { seen[i] = Palette::instance(); }));
    // All threads are started before the first wait, so that their calls to instance() can
    // overlap.
    for (auto& thread : threads)
        thread->start();
    // The wait also orders the memory: after it, the main thread may read what the worker wrote to
    // its element.
    for (auto& thread : threads)
        QVERIFY(thread->wait(10000));

    Palette* instance = Palette::instance();
    QVERIFY(instance);
    for (Palette* p : seen)
        QCOMPARE(p, instance);
    QCOMPARE(instance->parent(), nullptr);
    // Created on a worker that has ended by now, yet it must belong to the main thread.
    QCOMPARE(instance->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(instance->theme(), Palette::Light);
    QCOMPARE(instance->brandingTint(), QColor(Qt::transparent));
}

void TestPalette::metaObjectShowsEnumsAndParameters()
{
    const QMetaObject& meta = Palette::staticMetaObject;
    const QMetaEnum base = QMetaEnum::fromType<Palette::BaseColor>();
    // 21 colours with the values 0 to 20, then _BaseColorCount as 21 and _InvalidBaseColor as 22.
    QCOMPARE(base.keyCount(), 23);
    QCOMPARE(base.keyToValue("DeepOrange"), 15);
    QCOMPARE(base.keyToValue("White"), 20);
    QCOMPARE(base.keyToValue("_InvalidBaseColor"), 22);
    const QMetaEnum shade = QMetaEnum::fromType<Palette::Shade>();
    // Shade500 comes before Shade50, so the enum does not follow the numeric order of the names.
    // The strings in textColorTable are indexed by these values and depend on this order.
    QCOMPARE(shade.keyToValue("Shade500"), 0);
    QCOMPARE(shade.keyToValue("Shade50"), 1);
    QCOMPARE(shade.keyToValue("ShadeA700"), 13);
    QCOMPARE(shade.keyToValue("_InvalidShade"), 15);
    QCOMPARE(QMetaEnum::fromType<Palette::BaseTheme>().keyToValue("Dark"), 1);

    // Takes a normalized signature, without const and reference. An unknown one gives "missing",
    // so the comparison fails with a readable value and method() is not asked for index -1.
    const auto parameterNames = [&meta](const char* signature) {
        const int index = meta.indexOfMethod(signature);
        return index < 0 ? QList<QByteArray>{"missing"} : meta.method(index).parameterNames();
    };
    QCOMPARE(parameterNames("textColor(QColor)"), QList<QByteArray>{"backgroundColor"});
    QCOMPARE(parameterNames("color(Palette::BaseColor,Palette::Shade)"), (QList<QByteArray>{"base", "shade"}));
    QCOMPARE(parameterNames("baseColorToText(Palette::BaseColor)"), QList<QByteArray>{"base"});
    QCOMPARE(parameterNames("shadeToText(Palette::Shade)"), QList<QByteArray>{"shade"});
    QCOMPARE(parameterNames("baseFromColor(QColor)"), QList<QByteArray>{"color"});
    QCOMPARE(parameterNames("shadeFromColor(QColor)"), QList<QByteArray>{"color"});
    QCOMPARE(parameterNames("colorFromGuid(QString)"), QList<QByteArray>{"guid"});
    QCOMPARE(parameterNames("colorFromJson(QJsonValue)"), QList<QByteArray>{"jsv"});
    QVERIFY(meta.indexOfMethod("chartAreaColors()") < 0);

    // QML calls through the meta-object with plain enum values.
    QColor result;
    // invokeMethod returns false when name and argument types match no invokable method.
    // Q_RETURN_ARG writes the returned colour straight into result.
    QVERIFY(QMetaObject::invokeMethod(palette(), "color", Q_RETURN_ARG(QColor, result),
                                      Q_ARG(Palette::BaseColor, Palette::Blue),
                                      Q_ARG(Palette::Shade, Palette::Shade800)));
    QCOMPARE(result, rgb(0x1565C0));
}

void TestPalette::color_data()
{
    // Both enums travel as int, so that rows can also hold values such as -1 or 14 that name no
    // colour or shade.
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("shade");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("Red 500") << int(Palette::Red) << int(Palette::Shade500) << rgb(0xF44336);
    QTest::newRow("Red 50") << int(Palette::Red) << int(Palette::Shade50) << rgb(0xFFEBEE);
    QTest::newRow("Red A700") << int(Palette::Red) << int(Palette::ShadeA700) << rgb(0xD50000);
    QTest::newRow("Blue 800") << int(Palette::Blue) << int(Palette::Shade800) << rgb(0x1565C0);
    QTest::newRow("Teal 300") << int(Palette::Teal) << int(Palette::Shade300) << rgb(0x4DB6AC);
    QTest::newRow("Amber 800") << int(Palette::Amber) << int(Palette::Shade800) << rgb(0xFF8F00);
    QTest::newRow("DeepOrange 800") << int(Palette::DeepOrange) << int(Palette::Shade800) << rgb(0xD84315);
    QTest::newRow("Grey 700") << int(Palette::Grey) << int(Palette::Shade700) << rgb(0x616161);
    QTest::newRow("Grey 400") << int(Palette::Grey) << int(Palette::Shade400) << rgb(0xBDBDBD);
    QTest::newRow("Brown 900") << int(Palette::Brown) << int(Palette::Shade900) << rgb(0x3E2723);
    QTest::newRow("Black 500") << int(Palette::Black) << int(Palette::Shade500) << rgb(0x000000);
    QTest::newRow("White 500") << int(Palette::White) << int(Palette::Shade500) << rgb(0xFFFFFF);
    // Grey and Brown have no accent shades, and Black and White exist only as 500. Those slots lie
    // inside the table but hold an invalid colour.
    QTest::newRow("Grey A100 empty") << int(Palette::Grey) << int(Palette::ShadeA100) << QColor();
    QTest::newRow("Brown A700 empty") << int(Palette::Brown) << int(Palette::ShadeA700) << QColor();
    QTest::newRow("Black 50 empty") << int(Palette::Black) << int(Palette::Shade50) << QColor();
    QTest::newRow("White 900 empty") << int(Palette::White) << int(Palette::Shade900) << QColor();
    // 21 is _BaseColorCount, the first value past the table. Indexes out of range, on either side,
    // give an invalid colour just as an empty slot does.
    QTest::newRow("base 21") << 21 << int(Palette::Shade500) << QColor();
    QTest::newRow("invalid base 22") << int(Palette::_InvalidBaseColor) << int(Palette::Shade500) << QColor();
    QTest::newRow("base -1") << -1 << int(Palette::Shade500) << QColor();
    QTest::newRow("shade 14") << int(Palette::Red) << 14 << QColor();
    QTest::newRow("shade -1") << int(Palette::Red) << -1 << QColor();
}

void TestPalette::color()
{
    QFETCH(int, base);
    QFETCH(int, shade);
    QFETCH(QColor, expected);

    const QColor actual = palette()->color(Palette::BaseColor(base), Palette::Shade(shade));
    QCOMPARE(actual, expected);
    QCOMPARE(actual.isValid(), expected.isValid());
}

// Walks the whole table once and checks each slot forwards, by base and shade, and backwards, from
// the colour to its base and shade.
void TestPalette::tableHoldsDistinctOpaqueColours()
{
    QSet<QRgb> distinct;
    int valid = 0;
    int empty = 0;
    for (int base = 0; base < Palette::_BaseColorCount; ++base) {
        for (int shade = 0; shade < Palette::_ShadeCount; ++shade) {
            const QColor c = palette()->color(Palette::BaseColor(base), Palette::Shade(shade));
            const bool accent = shade >= Palette::ShadeA100;
            // The empty slots are the four accents of the three bases from Grey to Brown, and
            // everything but 500 for Black and White.
            const bool expectEmpty = (base >= Palette::Grey && base <= Palette::Brown && accent)
                || (base >= Palette::Black && shade != Palette::Shade500);
            QCOMPARE(!c.isValid(), expectEmpty);
            // Empty slots are left out of the reverse lookup, because they all hold the same
            // invalid colour and could not be told apart.
            if (!c.isValid()) {
                ++empty;
                continue;
            }
            ++valid;
            QCOMPARE(c, c.toRgb()); // stored in the RGB model
            QCOMPARE(c.alpha(), 255);
            distinct.insert(c.rgb());
            // Each colour is found in its own slot: nothing earlier equals it.
            QCOMPARE(int(palette()->baseFromColor(c)), base);
            QCOMPARE(int(palette()->shadeFromColor(c)), shade);
        }
    }
    // 21 bases times 14 shades make 294 slots. Empty are 3 * 4 accents plus 2 * 13 slots of Black
    // and White, 38 together, which leaves 256.
    QCOMPARE(valid, 256);
    QCOMPARE(empty, 38);
    // As many distinct values as valid slots: no colour occurs twice, so the reverse lookup has
    // one answer for each.
    QCOMPARE(distinct.size(), 256);
}

void TestPalette::invalidAndOutsideColours()
{
    Palette* p = palette();
    // An invalid colour equals the empty slots, and the first of these in table order is Grey
    // A100. The lookup therefore names that slot and not the _Invalid values.
    QCOMPARE(p->baseFromColor(QColor()), Palette::Grey);
    QCOMPARE(p->shadeFromColor(QColor()), Palette::ShadeA100);

    const QColor outside = rgb(0x123456);
    // Red 500 in its components, but with alpha 128. The lookup compares the whole colour, so this
    // does not count as Red 500.
    const QColor red500Translucent = QColor(0xF4, 0x43, 0x36, 128);
    const QColor red500AsHsv = rgb(0xF44336).toHsv();   // same RGB as HSV: not equal
    for (const QColor& c : {outside, red500Translucent, red500AsHsv}) {
        QCOMPARE(p->baseFromColor(c), Palette::_InvalidBaseColor);
        QCOMPARE(p->shadeFromColor(c), Palette::_InvalidShade);
        // A background outside the table gets a grey that depends on the theme: Grey 700 in Light,
        // Grey 400 in Dark.
        QCOMPARE(p->textColor(c), rgb(0x616161));
        p->setTheme(Palette::Dark);
        QCOMPARE(p->textColor(c), rgb(0xBDBDBD));
        // Back to Light for the next colour in the loop, whose first text colour is checked
        // against the Light grey, and for the tests that follow.
        p->setTheme(Palette::Light);
    }
    QCOMPARE(int(p->baseFromColor(outside)), 22);
    QCOMPARE(int(p->shadeFromColor(outside)), 15);
    // Although the reverse lookup places an invalid colour at Grey A100, its text colour is the
    // one for colours outside the table.
    QCOMPARE(p->textColor(QColor()), rgb(0x616161));
}

void TestPalette::textColorSamples()
{
    Palette* p = palette();
    QCOMPARE(p->textColor(rgb(0xF44336)), QColor::fromRgbF(0.98, 0.98, 0.98, 1));
    QCOMPARE(p->textColor(rgb(0xF57F17)), QColor::fromRgbF(0, 0, 0, 0.87));       // Yellow 900
    QCOMPARE(p->textColor(rgb(0xFF5252)), QColor::fromRgbF(1, 1, 1, 1));          // Red A200
    QCOMPARE(p->textColor(rgb(0x000000)), QColor::fromRgbF(1, 1, 1, 0.87));       // Black
    // The theme only matters for colours outside the table.
    p->setTheme(Palette::Dark);
    QCOMPARE(p->textColor(rgb(0xF57F17)), QColor::fromRgbF(0, 0, 0, 0.87));
    p->setTheme(Palette::Light);
}

// Compares the text colour of every slot with a map of letters: one string for each base, one
// letter for each shade, both in enum order.
void TestPalette::textColorTable()
{
    // Shade order 500, 50..400, 600..900, A100..A700. D black 87 %, L white 87 %, W white,
    // P near-white, '-' empty slot.
    static const char* const expected[] = {
        "PDDDDLLLLLDWLL", "WDDDWLLLLLDWLL", "LDDDWWLLLLDWLL", "LDDDLLLLLLDWLL", "LDDDLLLLLLDLLL",
        "WDDDDDLLLLDWLL", "DDDDDDWLLLDDDW", "DDDDDDDLLLDDDD", "WDDDDDWWLLDDDD", "DDDDDDWLLLDDDD",
        "DDDDDDDWLLDDDD", "DDDDDDDDDLDDDD", "DDDDDDDDDDDDDD", "DDDDDDDDDDDDDD", "DDDDDDDDWLDDDD",
        "WDDDDDLLLLDDLL", "DDDDDDLLLL----", "WDDDDWLLLL----", "LDDDWLLLLL----", "L-------------",
        "D-------------",
    };
    // P occurs only once, for Red 500. W and L differ in opacity alone, so the comparison has to
    // include alpha.
    const QHash<char, QColor> textColors = {
        {'D', QColor::fromRgbF(0, 0, 0, 0.87)},
        {'L', QColor::fromRgbF(1, 1, 1, 0.87)},
        {'W', QColor::fromRgbF(1, 1, 1, 1)},
        {'P', QColor::fromRgbF(0.98, 0.98, 0.98, 1)},
    };
    const QMetaEnum baseNames = QMetaEnum::fromType<Palette::BaseColor>();
    for (int base = 0; base < Palette::_BaseColorCount; ++base) {
        for (int shade = 0; shade < Palette::_ShadeCount; ++shade) {
            // The shade value is the position in the string: expected[0][11] is 'W', the fully
            // opaque white for Red A200.
            const char code = expected[base][shade];
            const QColor background = palette()->color(Palette::BaseColor(base), Palette::Shade(shade));
            // Names the slot in a failure message, for example "Red 500", since the loops give
            // QTest no row name to print.
            const QByteArray where = QByteArray(baseNames.valueToKey(base)) + ' '
                + palette()->shadeToText(Palette::Shade(shade)).toLatin1();
            if (code == '-') {
                QVERIFY2(!background.isValid(), where.constData());
                continue;
            }
            // A letter missing from the hash would yield an invalid colour and fail here rather
            // than pass unnoticed.
            QVERIFY2(palette()->textColor(background) == textColors.value(code), where.constData());
        }
    }
}

void TestPalette::colorFromGuid_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QColor>("expected");

    // Known answers of the 64-bit accumulator; a 32-bit one would give Pink 900 for "abc".
    QTest::newRow("empty: Cyan 500") << QString() << rgb(0x00BCD4);
    QTest::newRow("abc: Purple 900") << QStringLiteral("abc") << rgb(0x4A148C);
    // The null guid is ordinary text here: it gets a colour of its own, not the one for an empty
    // string.
    QTest::newRow("null guid: Red 500") << QStringLiteral("{00000000-0000-0000-0000-000000000000}") << rgb(0xF44336);
    QTest::newRow("guid: Cyan 700") << QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}") << rgb(0x0097A7);
    QTest::newRow("non-ASCII: Cyan 300") << QStringLiteral("B\u00FCro") << rgb(0x4DD0E1);
}

void TestPalette::colorFromGuid()
{
    QFETCH(QString, guid);
    QFETCH(QColor, expected);
    QCOMPARE(palette()->colorFromGuid(guid), expected);
}

void TestPalette::colorFromJson_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QColor>("expected");

    // Text that does not parse gives an empty object, which has no "a" either and so would end at
    // the fallback colour.
    const auto object = [](const char* text) { return QJsonValue(QJsonDocument::fromJson(text).object()); };
    const QColor green500 = rgb(0x4CAF50);

    QTest::newRow("object rgba") << object(R"({"r": 1, "g": 0.5, "b": 0, "a": 0.25})")
                                 << QColor::fromRgbF(1, 0.5, 0, 0.25);
    // A component that is present but not a number counts as 0, and the rest of the object is
    // still used.
    QTest::newRow("object non-number reads 0") << object(R"({"r": "x", "g": 1, "b": null, "a": 1})")
                                               << QColor::fromRgbF(0, 1, 0, 1);
    // Without "a" the object is not taken as a colour at all, and Green 500 is returned. Numbers,
    // null and arrays end at the same fallback.
    QTest::newRow("object without a") << object(R"({"r": 1, "g": 0, "b": 0})") << green500;
    QTest::newRow("number") << QJsonValue(42) << green500;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << green500;
    QTest::newRow("array") << QJsonValue(QJsonArray{1, 0, 0}) << green500;
    QTest::newRow("hex") << QJsonValue(QStringLiteral("F44336")) << rgb(0xF44336);
    QTest::newRow("hex with # lower case") << QJsonValue(QStringLiteral("#f44336")) << rgb(0xF44336);
    // With eight digits the first pair is alpha: 80 gives alpha 128, then F4, 43 and 36 follow as
    // red, green and blue.
    QTest::newRow("hex with alpha first") << QJsonValue(QStringLiteral("#80F44336")) << QColor(0xF4, 0x43, 0x36, 0x80);
    // A string never leads to the green fallback in these rows. One that is not six or eight hex
    // digits gives an invalid colour, even the short form QColor itself would read.
    QTest::newRow("short form") << QJsonValue(QStringLiteral("FFF")) << QColor();
    QTest::newRow("five bytes") << QJsonValue(QStringLiteral("#0102030405")) << QColor();
    QTest::newRow("empty text") << QJsonValue(QString()) << QColor();
}

void TestPalette::colorFromJson()
{
    QFETCH(QJsonValue, json);
    QFETCH(QColor, expected);
    const QColor actual = palette()->colorFromJson(json);
    QCOMPARE(actual, expected);
    QCOMPARE(actual.isValid(), expected.isValid());
}

void TestPalette::chartAreaColors()
{
    // Five bases, Blue, Green, Teal, Amber and DeepOrange, each with the shades 800, 500 and 300
    // in that order. The comparison covers the order and the lower-case spelling too.
    const QJsonArray expected = {
        QStringLiteral("#1565c0"), QStringLiteral("#2196f3"), QStringLiteral("#64b5f6"),
        QStringLiteral("#2e7d32"), QStringLiteral("#4caf50"), QStringLiteral("#81c784"),
        QStringLiteral("#00695c"), QStringLiteral("#009688"), QStringLiteral("#4db6ac"),
        QStringLiteral("#ff8f00"), QStringLiteral("#ffc107"), QStringLiteral("#ffd54f"),
        QStringLiteral("#d84315"), QStringLiteral("#ff5722"), QStringLiteral("#ff8a65"),
    };
    QCOMPARE(palette()->chartAreaColors(), expected);
}

void TestPalette::texts()
{
    Palette* p = palette();
    QCOMPARE(p->baseColorToText(Palette::Red), QStringLiteral("Rot"));
    QCOMPARE(p->baseColorToText(Palette::Cyan), QStringLiteral("Aquamarin"));
    QCOMPARE(p->baseColorToText(Palette::Teal), QStringLiteral("Blaugr\u00FCn"));
    QCOMPARE(p->baseColorToText(Palette::Lime), QStringLiteral("Lindgr\u00FCn"));
    QCOMPARE(p->baseColorToText(Palette::White), QStringLiteral("Wei\u00DF"));
    // Values without a name give an empty text, both the count just past the last colour and a
    // negative value.
    QCOMPARE(p->baseColorToText(Palette::_BaseColorCount), QString());
    QCOMPARE(p->baseColorToText(Palette::BaseColor(-1)), QString());

    QCOMPARE(p->shadeToText(Palette::Shade500), QStringLiteral("500"));
    QCOMPARE(p->shadeToText(Palette::Shade50), QStringLiteral("50"));
    QCOMPARE(p->shadeToText(Palette::Shade900), QStringLiteral("900"));
    QCOMPARE(p->shadeToText(Palette::ShadeA100), QStringLiteral("A100"));
    QCOMPARE(p->shadeToText(Palette::ShadeA700), QStringLiteral("A700"));
    QCOMPARE(p->shadeToText(Palette::_ShadeCount), QString());

    EnglishColorNames translator;
    QCoreApplication::installTranslator(&translator);
    // The same names were read in German above, so this also shows that the text is looked up at
    // each call and not kept from the first one.
    const QString white = p->baseColorToText(Palette::White);
    const QString red = p->baseColorToText(Palette::Red);
    const QString blue = p->baseColorToText(Palette::Blue);
    // The texts are fetched first and compared only after the translator is gone, because a
    // failing QCOMPARE leaves the function at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(white, QStringLiteral("White"));
    QCOMPARE(red, QStringLiteral("Red"));
    // The translator returns null for this name, so the German source text comes through.
    QCOMPARE(blue, QStringLiteral("Blau"));
}

void TestPalette::propertiesNotifyOnlyOnChange()
{
    Palette* p = palette();
    QSignalSpy themeSpy(p, &Palette::themeChanged);
    QSignalSpy tintSpy(p, &Palette::brandingTintChanged);

    // Both setters get the value already held, which relies on earlier tests having left Light and
    // transparent behind.
    p->setTheme(Palette::Light);
    p->setBrandingTint(QColor(Qt::transparent));
    QCOMPARE(themeSpy.count(), 0);
    QCOMPARE(tintSpy.count(), 0);

    // Goes through the property system as QML does. setProperty returns true only for a declared
    // property that accepts the value, and the direct call after it changes nothing, so one signal
    // is counted.
    QVERIFY(p->setProperty("theme", QVariant::fromValue(Palette::Dark)));
    p->setTheme(Palette::Dark);
    QCOMPARE(themeSpy.count(), 1);
    QCOMPARE(p->property("theme").value<Palette::BaseTheme>(), Palette::Dark);

    const QColor tint = rgb(0x3F51B5);
    p->setBrandingTint(tint);
    // A separately built but equal colour: the setter must compare values to stay silent here.
    p->setBrandingTint(rgb(0x3F51B5));
    QCOMPARE(tintSpy.count(), 1);
    QCOMPARE(p->property("brandingTint").value<QColor>(), tint);
    // Same RGB held as HSV is a different colour.
    p->setBrandingTint(tint.toHsv());
    QCOMPARE(tintSpy.count(), 2);
    QCOMPARE(themeSpy.count(), 1);

    // Restores the defaults, and each real change adds one more signal to its own spy.
    p->setTheme(Palette::Light);
    p->setBrandingTint(QColor(Qt::transparent));
    QCOMPARE(themeSpy.count(), 2);
    QCOMPARE(tintSpy.count(), 3);
}

// Creates a QCoreApplication without a GUI. The tests need one for the main thread's identity and
// for installing the translator.
QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
