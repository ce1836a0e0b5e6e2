// The control library's icon set in the QML resources: every name the views use is a loadable
// SVG that draws its glyph upright and whole, and the OrvoIcon element shows it by name.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Each name is a folder and a file name below the icons folder, without the ending; rendered() and
// the OrvoIcon test build their paths from it.
const QStringList IconNames = {
    "content/add_circle",           "content/remove_circle",       "community/note-text-outline",
    "community/file-pdf-box",       "community/zip-box-outline",   "community/file-excel-outline",
    "community/file-image-outline", "community/file-video-outline", "community/file-word-outline",
    "community/xml",                "community/file-powerpoint",   "community/file-delimited",
    "community/file-outline",       "community/account",           "action/schedule"
};

// Gives a null image when the SVG is missing or invalid, so callers check isNull() before they
// measure anything.
QImage rendered(const QString& name, int size)
{
    QSvgRenderer renderer(QStringLiteral(":/OrvoClientMaterial/icons/%1.svg").arg(name));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the clearing, the alpha tests below would count
    // leftovers as ink.
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return QImage();
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The inked columns of one row.
int inkWidth(const QImage& image, int y)
{
    // -1 stands for "no ink yet", since column 0 is a valid first column.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        // More than half opaque counts as ink, so faint smoothed edges do not widen the result.
        if (qAlpha(image.pixel(x, y)) > 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // The span from the first to the last inked column, gaps included: ink in columns 3 and 7
    // gives 5. An empty row gives 0.
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyNameIsAnSvg_data();
    void everyNameIsAnSvg();
    void glyphsStandUpright();
    void elementShowsTheIconByName_data();
    void elementShowsTheIconByName();
};

void TestIcons::everyNameIsAnSvg_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : IconNames)
        QTest::newRow(qPrintable(name)) << name;
}

void TestIcons::everyNameIsAnSvg()
{
    QFETCH(QString, name);

    const QImage image = rendered(name, 96);
    QVERIFY2(!image.isNull(), "not a valid SVG in the resources");
    // The glyph lies inside the picture, neither cut off nor shrunk to a speck: mirrored
    // without the move by the ascent it would fall above the top.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                ink |= QRect(x, y, 1, 1);
    // At 96 pixels this asks for at least 48 rows of ink, but only 24 columns, since a glyph may
    // be narrow.
    QVERIFY(ink.height() >= 96 / 2);
    QVERIFY(ink.width() >= 96 / 4);
    // The picture's rows run from 0 to 95; ink in the first or last one would suggest a glyph cut
    // off at the edge.
    QVERIFY2(ink.top() > 0 && ink.bottom() < 95, qPrintable(QStringLiteral("ink rows %1 to %2").arg(ink.top()).arg(ink.bottom())));
}

void TestIcons::glyphsStandUpright()
{
    // The user placeholder: a round head above broad shoulders.
    const QImage account = rendered(QStringLiteral("community/account"), 96);
    QVERIFY(!account.isNull());
    int top = 0, bottom = 95;
    // Both loops skip empty rows and stop at the edge, so a blank picture ends with top 95 and
    // bottom 0 and fails the check after them.
    while (top < 95 && inkWidth(account, top) == 0)
        ++top;
    while (bottom > 0 && inkWidth(account, bottom) == 0)
        --bottom;
    QVERIFY(top < bottom);
    const int height = bottom - top;
    // Measures an eighth of the height in from each end. With ink from row 16 to 80 that is rows
    // 24 and 72, and the upper one must be less than half as wide. Upside down, the shoulders
    // would be on top.
    QVERIFY2(inkWidth(account, top + height / 8) * 2 < inkWidth(account, bottom - height / 8),
             qPrintable(QStringLiteral("%1 near the top, %2 near the bottom")
                            .arg(inkWidth(account, top + height / 8))
                            .arg(inkWidth(account, bottom - height / 8))));
}

void TestIcons::elementShowsTheIconByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");

    // Image.Ready and Image.Error
    QTest::newRow("in the set") << "community/file-pdf-box" << 1;
    // An unknown name must still create the element; only its picture ends in the error state.
    QTest::newRow("not in the set") << "community/no-such-icon" << 3;
}

void TestIcons::elementShowsTheIconByName()
{
    QFETCH(QString, name);
    QFETCH(int, status);

    QQmlEngine engine;
    // Lets the import of OrvoClientMaterial find the module in the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick 2.15\nimport OrvoClientMaterial 1.0\n"
                                     "OrvoIcon { name: \"%1\"; color: \"red\"; size: 32 }")
                          .arg(name)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/OrvoClientMaterial/IconTest.qml")));
    // Declared after the engine, so the element is destroyed before the engine it depends on.
    QScopedPointer<QObject> icon(component.create());
    QVERIFY2(icon, qPrintable(component.errorString()));
    // Polls, because the picture may finish loading only after the element exists.
    QTRY_COMPARE(icon->property("status").toInt(), status);
    QCOMPARE(icon->property("implicitWidth").toDouble(), 32.0);
    // Found by its objectName, so renaming it in the QML element breaks this test.
    auto* picture = icon->findChild<QObject*>(QStringLiteral("icon.picture"));
    QVERIFY(picture);
    // The same place that rendered() reads as ":/", written as a URL. It is expected for the
    // unknown name too.
    QCOMPARE(picture->property("source").toUrl(),
             QUrl(QStringLiteral("qrc:/OrvoClientMaterial/icons/%1.svg").arg(name)));
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
