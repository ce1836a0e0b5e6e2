// The window drawn with OpenGL on a virtual display, as views with scene-graph items of their
// own or web pages are tested: the fixture's window gets an OpenGL scene graph there (Mesa's
// software rasteriser) and the login page reaches the screen.

#include "support/windowfixture.h"

#include <QImage>
#include <QSGRendererInterface>

class tst_WindowOpenGl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginPageIsDrawnWithOpenGl();
};

void tst_WindowOpenGl::loginPageIsDrawnWithOpenGl()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QTRY_VERIFY(fixture.item(QStringLiteral("login.page")));
    QCOMPARE(fixture.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    const QImage picture = fixture.window()->grabWindow();
    QVERIFY(!picture.isNull());
    // Drawn: more than the background colour.
    const QRgb background = picture.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; y += 4) {
        for (int x = 0; x < picture.width() && !drawn; x += 4)
            drawn = picture.pixel(x, y) != background;
    }
    QVERIFY(drawn);
}

QTEST_MAIN(tst_WindowOpenGl)
#include "tst_windowopengl.moc"
