/*
 * Holds a fixed colour table and answers lookups on it. The constructor parses the hex texts into
 * a table indexed by base colour and shade, and from it fills a hash of text colours and a list of
 * identifier colours. The lookups then only read these: by position, by searching for an equal
 * colour, by hashing a text, or by taking the chart colours in a fixed order. The theme and the
 * branding tint are the only state that changes later, and each announces a change with a signal.
 */
#include "palette.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace {

// Colours in Shade order: 500, 50, 100, 200, 300, 400, 600, 700, 800, 900, A100, A200, A400, A700.
// An empty text leaves the slot invalid.
const char* const colorTable[Palette::_BaseColorCount][Palette::_ShadeCount] = {
    {"F44336", "FFEBEE", "FFCDD2", "EF9A9A", "E57373", "EF5350", "E53935", "D32F2F", "C62828", "B71C1C", "FF8A80", "FF5252", "FF1744", "D50000"}, // Red
    {"E91E63", "FCE4EC", "F8BBD0", "F48FB1", "F06292", "EC407A", "D81B60", "C2185B", "AD1457", "880E4F", "FF80AB", "FF4081", "F50057", "C51162"}, // Pink
    {"9C27B0", "F3E5F5", "E1BEE7", "CE93D8", "BA68C8", "AB47BC", "8E24AA", "7B1FA2", "6A1B9A", "4A148C", "EA80FC", "E040FB", "D500F9", "AA00FF"}, // Purple
    {"673AB7", "EDE7F6", "D1C4E9", "B39DDB", "9575CD", "7E57C2", "5E35B1", "512DA8", "4527A0", "311B92", "B388FF", "7C4DFF", "651FFF", "6200EA"}, // DeepPurple
    {"3F51B5", "E8EAF6", "C5CAE9", "9FA8DA", "7986CB", "5C6BC0", "3949AB", "303F9F", "283593", "1A237E", "8C9EFF", "536DFE", "3D5AFE", "304FFE"}, // Indigo
    {"2196F3", "E3F2FD", "BBDEFB", "90CAF9", "64B5F6", "42A5F5", "1E88E5", "1976D2", "1565C0", "0D47A1", "82B1FF", "448AFF", "2979FF", "2962FF"}, // Blue
    {"03A9F4", "E1F5FE", "B3E5FC", "81D4FA", "4FC3F7", "29B6F6", "039BE5", "0288D1", "0277BD", "01579B", "80D8FF", "40C4FF", "00B0FF", "0091EA"}, // LightBlue
    {"00BCD4", "E0F7FA", "B2EBF2", "80DEEA", "4DD0E1", "26C6DA", "00ACC1", "0097A7", "00838F", "006064", "84FFFF", "18FFFF", "00E5FF", "00B8D4"}, // Cyan
    {"009688", "E0F2F1", "B2DFDB", "80CBC4", "4DB6AC", "26A69A", "00897B", "00796B", "00695C", "004D40", "A7FFEB", "64FFDA", "1DE9B6", "00BFA5"}, // Teal
    {"4CAF50", "E8F5E9", "C8E6C9", "A5D6A7", "81C784", "66BB6A", "43A047", "388E3C", "2E7D32", "1B5E20", "B9F6CA", "69F0AE", "00E676", "00C853"}, // Green
    {"8BC34A", "F1F8E9", "DCEDC8", "C5E1A5", "AED581", "9CCC65", "7CB342", "689F38", "558B2F", "33691E", "CCFF90", "B2FF59", "76FF03", "64DD17"}, // LightGreen
    {"CDDC39", "F9FBE7", "F0F4C3", "E6EE9C", "DCE775", "D4E157", "C0CA33", "AFB42B", "9E9D24", "827717", "F4FF81", "EEFF41", "C6FF00", "AEEA00"}, // Lime
    {"FFEB3B", "FFFDE7", "FFF9C4", "FFF59D", "FFF176", "FFEE58", "FDD835", "FBC02D", "F9A825", "F57F17", "FFFF8D", "FFFF00", "FFEA00", "FFD600"}, // Yellow
    {"FFC107", "FFF8E1", "FFECB3", "FFE082", "FFD54F", "FFCA28", "FFB300", "FFA000", "FF8F00", "FF6F00", "FFE57F", "FFD740", "FFC400", "FFAB00"}, // Amber
    {"FF9800", "FFF3E0", "FFE0B2", "FFCC80", "FFB74D", "FFA726", "FB8C00", "F57C00", "EF6C00", "E65100", "FFD180", "FFAB40", "FF9100", "FF6D00"}, // Orange
    {"FF5722", "FBE9E7", "FFCCBC", "FFAB91", "FF8A65", "FF7043", "F4511E", "E64A19", "D84315", "BF360C", "FF9E80", "FF6E40", "FF3D00", "DD2C00"}, // DeepOrange
    {"9E9E9E", "FAFAFA", "F5F5F5", "EEEEEE", "E0E0E0", "BDBDBD", "757575", "616161", "424242", "212121", "", "", "", ""},                         // Grey
    {"607D8B", "ECEFF1", "CFD8DC", "B0BEC5", "90A4AE", "78909C", "546E7A", "455A64", "37474F", "263238", "", "", "", ""},                         // BlueGrey
    {"795548", "EFEBE9", "D7CCC8", "BCAAA4", "A1887F", "8D6E63", "6D4C41", "5D4037", "4E342E", "3E2723", "", "", "", ""},                         // Brown
    {"000000", "", "", "", "", "", "", "", "", "", "", "", "", ""},                                                                       // Black
    {"FFFFFF", "", "", "", "", "", "", "", "", "", "", "", "", ""},                                                                       // White
};

// Text on each slot, in the same order: D black 87 %, L white 87 %, W white, P near-white
// (Red 500 only), '-' no colour in the slot.
const char* const textTable[Palette::_BaseColorCount] = {
    "PDDDDLLLLLDWLL", // Red
    "WDDDWLLLLLDWLL", // Pink
    "LDDDWWLLLLDWLL", // Purple
    "LDDDLLLLLLDWLL", // DeepPurple
    "LDDDLLLLLLDLLL", // Indigo
    "WDDDDDLLLLDWLL", // Blue
    "DDDDDDWLLLDDDW", // LightBlue
    "DDDDDDDLLLDDDD", // Cyan
    "WDDDDDWWLLDDDD", // Teal
    "DDDDDDWLLLDDDD", // Green
    "DDDDDDDWLLDDDD", // LightGreen
    "DDDDDDDDDLDDDD", // Lime
    "DDDDDDDDDDDDDD", // Yellow
    "DDDDDDDDDDDDDD", // Amber
    "DDDDDDDDWLDDDD", // Orange
    "WDDDDDLLLLDDLL", // DeepOrange
    "DDDDDDLLLL----", // Grey
    "WDDDDWLLLL----", // BlueGrey
    "LDDDWLLLLL----", // Brown
    "L-------------", // Black
    "D-------------", // White
};

// Indexed by BaseColor, so the order has to follow the enumeration. The macro only marks the
// German source texts for extraction; the translation happens in baseColorToText().
const char* const baseColorNames[Palette::_BaseColorCount] = {
    QT_TRANSLATE_NOOP("Palette", "Rot"),
    QT_TRANSLATE_NOOP("Palette", "Rosa"),
    QT_TRANSLATE_NOOP("Palette", "Violett"),
    QT_TRANSLATE_NOOP("Palette", "Dunkelviolett"),
    QT_TRANSLATE_NOOP("Palette", "Indigo"),
    QT_TRANSLATE_NOOP("Palette", "Blau"),
    QT_TRANSLATE_NOOP("Palette", "Hellblau"),
    QT_TRANSLATE_NOOP("Palette", "Aquamarin"),
    QT_TRANSLATE_NOOP("Palette", "Blaugrün"),
    QT_TRANSLATE_NOOP("Palette", "Grün"),
    QT_TRANSLATE_NOOP("Palette", "Hellgrün"),
    QT_TRANSLATE_NOOP("Palette", "Lindgrün"),
    QT_TRANSLATE_NOOP("Palette", "Gelb"),
    QT_TRANSLATE_NOOP("Palette", "Bernsteingelb"),
    QT_TRANSLATE_NOOP("Palette", "Orange"),
    QT_TRANSLATE_NOOP("Palette", "Dunkelorange"),
    QT_TRANSLATE_NOOP("Palette", "Grau"),
    QT_TRANSLATE_NOOP("Palette", "Blaugrau"),
    QT_TRANSLATE_NOOP("Palette", "Braun"),
    QT_TRANSLATE_NOOP("Palette", "Schwarz"),
    QT_TRANSLATE_NOOP("Palette", "Weiß"),
};

// Indexed by Shade, which puts 500 before 50, so these are not in numeric order.
const char* const shadeNames[Palette::_ShadeCount] = {
    "500", "50", "100", "200", "300", "400", "600", "700", "800", "900", "A100", "A200", "A400", "A700",
};

// 13 bases times the 4 shades below give the 52 identifier colours. colorFromGuid() picks by
// position and by total count, so adding, removing or reordering an entry in either list recolours
// existing objects.
const Palette::BaseColor identifierBases[] = {
    Palette::Red,    Palette::Pink,  Palette::Purple, Palette::DeepPurple, Palette::Indigo,
    Palette::Blue,   Palette::LightBlue, Palette::Cyan, Palette::Teal,     Palette::Green,
    Palette::LightGreen, Palette::Orange, Palette::DeepOrange,
};
const Palette::Shade identifierShades[] = {Palette::Shade300, Palette::Shade500, Palette::Shade700, Palette::Shade900};

// The order here and in the shades below is the order in which chartAreaColors() returns the
// series colours: all shades of one base, then the next base.
const Palette::BaseColor chartBases[] = {Palette::Blue, Palette::Green, Palette::Teal, Palette::Amber, Palette::DeepOrange};
const Palette::Shade chartShades[] = {Palette::Shade800, Palette::Shade500, Palette::Shade300};

// "RRGGBB" or "AARRGGBB"; characters that are not hex digits are skipped, so "#" does no harm.
QColor colorFromHexText(const QString& text)
{
    // "#2196F3" gives the three bytes 21 96 F3. "802196F3" gives four, and the leading 80 becomes
    // an alpha of 128.
    const QByteArray bytes = QByteArray::fromHex(text.toUtf8());
    // char may be signed, so a byte such as F3 would turn negative and make the colour invalid
    // without the cast to quint8.
    const auto byte = [&bytes](int i) { return int(quint8(bytes.at(i))); };
    if (bytes.size() == 3)
        return QColor::fromRgb(byte(0), byte(1), byte(2));
    // The text carries alpha first, while fromRgb() takes it last.
    if (bytes.size() == 4)
        return QColor::fromRgb(byte(1), byte(2), byte(3), byte(0));
    return QColor();
}

// Translates one letter of textTable. The '-' of an unused slot falls to the default and gives an
// invalid colour.
QColor textColorFromCode(char code)
{
    switch (code) {
    case 'D':
        return QColor::fromRgbF(0, 0, 0, 0.87);
    case 'L':
        return QColor::fromRgbF(1, 1, 1, 0.87);
    case 'W':
        return QColor::fromRgbF(1, 1, 1, 1);
    case 'P':
        return QColor::fromRgbF(0.98, 0.98, 0.98, 1);
    default:
        return QColor();
    }
}

// Only a QColor::Rgb colour can equal a table colour; its 16-bit RGBA is then exactly what
// QColor equality compares.
bool tableKey(const QColor& color, quint64* key)
{
    // QColor equality includes the colour model, so only an RGB colour equals its RGB form.
    if (!color.isValid() || color != color.toRgb())
        return false;
    *key = quint64(color.rgba64());
    return true;
}

} // namespace

// The local static is built once, even when several threads make the first call together. It owns
// the object, so callers must not delete the pointer.
Palette* Palette::instance()
{
    static Palette palette;
    return &palette;
}

Palette::Palette()
{
    // The first call may come from a worker thread (the embedded server); the properties and
    // their signals belong to the GUI thread all the same, and the worker may end long before.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());

    // Fills the table first, because the identifier colours below are read back from it through
    // color().
    for (int base = 0; base < _BaseColorCount; ++base) {
        for (int shade = 0; shade < _ShadeCount; ++shade) {
            const QColor color = colorFromHexText(QString::fromLatin1(colorTable[base][shade]));
            m_table[size_t(base)][size_t(shade)] = color;
            quint64 key = 0;
            // Slots without a colour yield no key and are left out. Inserting an existing key
            // replaces its value, so two slots with the same colour need the same letter in
            // textTable.
            if (tableKey(color, &key))
                m_textColors.insert(key, textColorFromCode(textTable[base][shade]));
        }
    }
    // The position of a colour is four times the index of its base plus the index of its shade:
    // Blue is base 5, so Blue 500 sits at 21.
    for (BaseColor base : identifierBases) {
        for (Shade shade : identifierShades)
            m_identifierColors.append(color(base, shade));
    }
}

void Palette::setTheme(BaseTheme theme)
{
    // Setting the current value again emits nothing, which also ends loops between bindings that
    // write to each other.
    if (m_theme == theme)
        return;
    // Stored before the signal, so that receivers reading the theme already see the new one.
    m_theme = theme;
    Q_EMIT themeChanged();
}

void Palette::setBrandingTint(const QColor& tint)
{
    // QColor equality includes the colour model, so the same tint given in HSV instead of RGB
    // counts as a change and is announced.
    if (m_brandingTint == tint)
        return;
    m_brandingTint = tint;
    Q_EMIT brandingTintChanged();
}

// Blue 500 (#2196F3) is in the hash with letter W and gives white. The key contains alpha, so the
// same blue at half opacity is not found and gets the theme's grey.
QColor Palette::textColor(const QColor& backgroundColor) const
{
    quint64 key = 0;
    if (tableKey(backgroundColor, &key)) {
        const auto it = m_textColors.constFind(key);
        if (it != m_textColors.constEnd())
            return *it;
    }
    // The only place where the theme affects a result: #616161 under the light theme, #BDBDBD
    // under the dark one.
    return color(Grey, m_theme == Light ? Shade700 : Shade400);
}

QColor Palette::color(Palette::BaseColor base, Palette::Shade shade) const
{
    // Values come from QML as plain integers, negative ones included.
    if (uint(base) >= uint(_BaseColorCount) || uint(shade) >= uint(_ShadeCount))
        return QColor();
    // The cast to unsigned in the check above turns -1 into a huge number, so one comparison per
    // argument rejects both ends. The count and invalid enumerators are rejected too, which keeps
    // this index inside the table.
    return m_table[size_t(base)][size_t(shade)];
}

QString Palette::baseColorToText(Palette::BaseColor base) const
{
    if (uint(base) >= uint(_BaseColorCount))
        return QString();
    // Looked up on each call, so the name follows the translators installed at that moment.
    return QCoreApplication::translate("Palette", baseColorNames[base]);
}

QString Palette::shadeToText(Palette::Shade shade) const
{
    if (uint(shade) >= uint(_ShadeCount))
        return QString();
    return QString::fromLatin1(shadeNames[shade]);
}

// Goes through the 21 rows of 14 slots in order. Equality covers alpha and colour model, so a
// translucent or HSV form of a table colour does not match.
Palette::BaseColor Palette::baseFromColor(const QColor& color) const
{
    for (int base = 0; base < _BaseColorCount; ++base) {
        for (const QColor& slot : m_table[size_t(base)]) {
            if (slot == color)
                return BaseColor(base);
        }
    }
    return _InvalidBaseColor;
}

// Searches in the same order as baseFromColor(), so for one colour both stop at the same slot, and
// passing the two results to color() gives that colour back.
Palette::Shade Palette::shadeFromColor(const QColor& color) const
{
    for (const Row& row : m_table) {
        for (int shade = 0; shade < _ShadeCount; ++shade) {
            if (row[size_t(shade)] == color)
                return Shade(shade);
        }
    }
    return _InvalidShade;
}

QColor Palette::colorFromGuid(const QString& guid) const
{
    // 32-bit FNV-1a constants over UTF-16 code units, kept in 64 bits without reduction: users
    // know their objects by colour, so the arithmetic must never change.
    quint64 hash = 0x811C9DC5u;
    // Unsigned 64-bit multiplication wraps around on overflow, which is well defined and the same
    // on every platform. A 32-bit hash variable would give other colours.
    for (const QChar unit : guid)
        hash = (hash ^ unit.unicode()) * 0x01000193u;
    // The list is filled once in the constructor, so the divisor is always 52. For "A" the
    // remainder is 16, which is base 4, shade 0: Indigo 300.
    return m_identifierColors.at(int(hash % quint64(m_identifierColors.size())));
}

// Only a text can produce an invalid colour for lack of readable digits; it returns directly and
// does not fall back to green. An object that lacks one of the four keys does get the green.
QColor Palette::colorFromJson(const QJsonValue& jsv) const
{
    if (jsv.isObject()) {
        const QJsonObject object = jsv.toObject();
        const QLatin1String keys[] = {QLatin1String("r"), QLatin1String("g"), QLatin1String("b"),
                                      QLatin1String("a")};
        // All four keys are required, alpha included, so {"r": 1, "g": 0, "b": 0} is not read as
        // red.
        bool complete = true;
        for (const QLatin1String& key : keys)
            complete = complete && object.contains(key);
        if (complete) {
            // Starting from a valid RGB colour fixes the model before the components are set one
            // by one. A value that is not a number reads as 0.
            QColor color = QColor::fromRgb(0, 0, 0);
            color.setRedF(object.value(keys[0]).toDouble());
            color.setGreenF(object.value(keys[1]).toDouble());
            color.setBlueF(object.value(keys[2]).toDouble());
            color.setAlphaF(object.value(keys[3]).toDouble());
            return color;
        }
    } else if (jsv.isString()) {
        return colorFromHexText(jsv.toString());
    }
    return color(Green, Shade500);
}

QJsonArray Palette::chartAreaColors() const
{
    QJsonArray colors;
    for (BaseColor base : chartBases) {
        // name() leaves out alpha and writes lower-case digits, so the result starts with
        // "#1565c0", "#2196f3", "#64b5f6" for Blue 800, 500 and 300.
        for (Shade shade : chartShades)
            colors.append(color(base, shade).name());
    }
    return colors;
}
