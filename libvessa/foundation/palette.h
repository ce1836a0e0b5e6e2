#pragma once

#include "vessa_export.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QVector>

#include <array>

// The process-wide table of named colours (the 2014 Material Design palette plus black and white)
// and the colours derived from it: text colour on a background, a stable colour for any text
// (guids, tag names), colours read from JSON and the series colours of area charts.
//
// Reach it through instance(); it is created on the first call (safe against concurrent first
// calls, from any thread) and destroyed at program exit. It lives in the application's main
// thread whichever thread created it (in the creating thread when there is no application yet). The table, the text colours and the identifier colours
// never change after construction, so color(), colorFromGuid(), colorFromJson(), baseFromColor(),
// shadeFromColor(), the text functions and chartAreaColors() may be called from any thread.
// theme and brandingTint, and textColor() for colours outside the table, which reads the theme,
// belong to the thread that owns the instance.
class VESSA_EXPORT Palette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BaseTheme theme READ theme WRITE setTheme NOTIFY themeChanged FINAL)
    Q_PROPERTY(QColor brandingTint READ brandingTint WRITE setBrandingTint NOTIFY brandingTintChanged FINAL)

public:
    enum BaseColor {
        Red,
        Pink,
        Purple,
        DeepPurple,
        Indigo,
        Blue,
        LightBlue,
        Cyan,
        Teal,
        Green,
        LightGreen,
        Lime,
        Yellow,
        Amber,
        Orange,
        DeepOrange,
        Grey,
        BlueGrey,
        Brown,
        Black,
        White,
        _BaseColorCount,
        _InvalidBaseColor
    };
    Q_ENUM(BaseColor)

    // The primary shade comes first; the others follow in ascending order.
    enum Shade {
        Shade500,
        Shade50,
        Shade100,
        Shade200,
        Shade300,
        Shade400,
        Shade600,
        Shade700,
        Shade800,
        Shade900,
        ShadeA100,
        ShadeA200,
        ShadeA400,
        ShadeA700,
        _ShadeCount,
        _InvalidShade
    };
    Q_ENUM(Shade)

    enum BaseTheme { Light, Dark };
    Q_ENUM(BaseTheme)

    static Palette* instance();

    BaseTheme theme() const { return m_theme; }
    void setTheme(BaseTheme theme);
    QColor brandingTint() const { return m_brandingTint; }
    void setBrandingTint(const QColor& tint);

    // The text colour for a table colour; for any other colour Grey 700 under the light theme
    // and Grey 400 under the dark one.
    Q_INVOKABLE QColor textColor(const QColor& backgroundColor) const;
    // Invalid for values outside the table and for the slots the palette leaves empty (the
    // accents of Grey, BlueGrey and Brown; every shade of Black and White but 500).
    Q_INVOKABLE QColor color(Palette::BaseColor base, Palette::Shade shade) const;
    // The German name, translated in the context "Palette"; empty outside Red to White.
    Q_INVOKABLE QString baseColorToText(Palette::BaseColor base) const;
    // "500", "50", ... "A700"; empty outside the shades.
    Q_INVOKABLE QString shadeToText(Palette::Shade shade) const;
    // Row and shade of the first equal slot, rows from Red on and each row in Shade order;
    // _InvalidBaseColor / _InvalidShade when none matches. An invalid colour matches the first
    // empty slot (Grey A100).
    Q_INVOKABLE Palette::BaseColor baseFromColor(const QColor& color) const;
    Q_INVOKABLE Palette::Shade shadeFromColor(const QColor& color) const;
    // One of 52 identifier colours, chosen by a hash of the UTF-16 text; the same text gives the
    // same colour on every machine and in every run.
    Q_INVOKABLE QColor colorFromGuid(const QString& guid) const;
    // An object with all of "r", "g", "b" and "a" (fractions 0 to 1), or a hex text ("RRGGBB" or
    // "AARRGGBB", "#" allowed; other lengths give an invalid colour); anything else Green 500.
    Q_INVOKABLE QColor colorFromJson(const QJsonValue& jsv) const;

    // 15 texts "#rrggbb": Blue, Green, Teal, Amber, DeepOrange, each in 800, 500, 300.
    QJsonArray chartAreaColors() const;

Q_SIGNALS:
    void themeChanged();
    void brandingTintChanged();

private:
    Palette();
    Q_DISABLE_COPY(Palette)

    using Row = std::array<QColor, _ShadeCount>;

    std::array<Row, _BaseColorCount> m_table;
    QHash<quint64, QColor> m_textColors;   // keyed by the 16-bit RGBA of an opaque RGB colour
    QVector<QColor> m_identifierColors;
    BaseTheme m_theme = Light;
    QColor m_brandingTint = QColor(Qt::transparent);
};
