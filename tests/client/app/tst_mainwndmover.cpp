// MainWndMover on a QQuickWindow of the offscreen platform, whose cursor the test places:
// centring, the drag of each edge and corner against the minimum size, moving, maximising.

#include "app/mainwndmover.h"
#include "settings/orvosettings.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

const QRect Start(100, 100, 400, 300);

} // namespace

class TestMainWndMover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutAWindowNothingHappens();
    void centredSize_data();
    void centredSize();
    void startsAtTheStoredSize();
    void resize_data();
    void resize();
    void dragsInSteps();
    void move();
    void maximizeToggles();

private:
    static QSize screenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }
};

void TestMainWndMover::withoutAWindowNothingHappens()
{
    MainWndMover mover;
    QCursor::setPos(10, 10);
    mover.beginWindowMove();
    mover.beginWindowSize(MainWndMover::SizeMode::Left);
    QCursor::setPos(50, 50);
    mover.onPositionChanged(0, 0);
    mover.onSizeChanged();
    mover.maximize();
    mover.minimize();
    mover.setCenteredSize(500, 400);
    QVERIFY(!mover.maximized());
    QCOMPARE(QCursor::pos(), QPoint(50, 50));
}

// Centred on the screen from the origin of the global space; never below the minimum size,
// which the window also gets.
void TestMainWndMover::centredSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("odd size") << QSize(501, 301) << QSize(501, 301);
    QTest::newRow("minimum") << QSize(320, 200) << QSize(320, 200);
    QTest::newRow("below the minimum") << QSize(100, 199) << QSize(320, 200);
    QTest::newRow("never stored") << QSize(0, 0) << QSize(320, 200);
}

void TestMainWndMover::centredSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, expected);

    QQuickWindow window;
    MainWndMover mover;
    mover.setWnd(&window);
    QCOMPARE(window.minimumSize(), QSize(320, 200));
    // The plain constructor's start size is 0 x 0.
    QCOMPARE(window.geometry(), QRect(screenSize().width() / 2 - 160, screenSize().height() / 2 - 100, 320, 200));

    mover.setCenteredSize(size.width(), size.height());
    const QPoint topLeft(screenSize().width() / 2 - expected.width() / 2,
                         screenSize().height() / 2 - expected.height() / 2);
    QCOMPARE(window.geometry(), QRect(topLeft, expected));
}

// The settings' stored main window size is the size setWnd() centres the window at.
void TestMainWndMover::startsAtTheStoredSize()
{
    OrvoSettings settings;
    settings.setMainWndWidth(641);
    settings.setMainWndHeight(479);
    MainWndMover mover(settings);
    QVERIFY(mover.parent() == nullptr);
    QQuickWindow window;
    mover.setWnd(&window);
    QCOMPARE(window.geometry(),
             QRect(screenSize().width() / 2 - 320, screenSize().height() / 2 - 239, 641, 479));
}

// The window starts at (100, 100) 400 x 300, minimum 320 x 200; the cursor goes from begin to
// to in one step. A dragged length must exceed the minimum: at exactly the minimum a single edge
// stays and the cursor jumps back; a corner keeps the refused axis and holds the cursor there;
// the bottom-right corner stops at the minimum with the cursor where it was against the corner.
void TestMainWndMover::resize_data()
{
    QTest::addColumn<MainWndMover::SizeMode>("mode");
    QTest::addColumn<QPoint>("begin");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QPoint>("cursor");

    using M = MainWndMover::SizeMode;
    QTest::newRow("left to the minimum") << M::Left << QPoint(100, 200) << QPoint(180, 200) << Start << QPoint(100, 200);
    QTest::newRow("left past it") << M::Left << QPoint(100, 200) << QPoint(181, 200) << Start << QPoint(100, 200);
    QTest::newRow("left above it") << M::Left << QPoint(100, 200) << QPoint(179, 210) << QRect(179, 100, 321, 300)
                                   << QPoint(179, 210);
    QTest::newRow("left outwards") << M::Left << QPoint(100, 200) << QPoint(40, 200) << QRect(40, 100, 460, 300)
                                   << QPoint(40, 200);
    QTest::newRow("right to the minimum") << M::Right << QPoint(499, 200) << QPoint(419, 200) << Start
                                          << QPoint(499, 200);
    QTest::newRow("right above it") << M::Right << QPoint(499, 200) << QPoint(420, 200) << QRect(100, 100, 321, 300)
                                    << QPoint(420, 200);
    QTest::newRow("top to the minimum") << M::Top << QPoint(300, 100) << QPoint(300, 200) << Start << QPoint(300, 100);
    QTest::newRow("top above it") << M::Top << QPoint(300, 100) << QPoint(300, 199) << QRect(100, 199, 400, 201)
                                  << QPoint(300, 199);
    QTest::newRow("bottom to the minimum") << M::Bottom << QPoint(300, 399) << QPoint(300, 299) << Start
                                           << QPoint(300, 399);
    QTest::newRow("bottom outwards") << M::Bottom << QPoint(300, 399) << QPoint(300, 450) << QRect(100, 100, 400, 351)
                                     << QPoint(300, 450);
    QTest::newRow("top left, width refused") << M::TopLeft << QPoint(100, 100) << QPoint(200, 50)
                                             << QRect(100, 50, 400, 350) << QPoint(100, 50);
    QTest::newRow("top left, both taken") << M::TopLeft << QPoint(100, 100) << QPoint(150, 150)
                                          << QRect(150, 150, 350, 250) << QPoint(150, 150);
    QTest::newRow("top right, height refused") << M::TopRight << QPoint(499, 100) << QPoint(520, 250)
                                               << QRect(100, 100, 421, 300) << QPoint(520, 100);
    QTest::newRow("bottom left, both refused") << M::BottomLeft << QPoint(100, 399) << QPoint(200, 250) << Start
                                               << QPoint(100, 399);
    QTest::newRow("bottom right grows") << M::BottomRight << QPoint(495, 395) << QPoint(545, 445)
                                        << QRect(100, 100, 450, 350) << QPoint(545, 445);
    QTest::newRow("bottom right stops at the minimum") << M::BottomRight << QPoint(495, 395) << QPoint(300, 250)
                                                       << QRect(100, 100, 320, 200) << QPoint(415, 295);
    QTest::newRow("bottom right at exactly the minimum") << M::BottomRight << QPoint(495, 395) << QPoint(415, 295)
                                                         << QRect(100, 100, 320, 200) << QPoint(415, 295);
    QTest::newRow("bottom right, width only") << M::BottomRight << QPoint(495, 395) << QPoint(200, 420)
                                              << QRect(100, 100, 320, 325) << QPoint(415, 420);
}

void TestMainWndMover::resize()
{
    QFETCH(MainWndMover::SizeMode, mode);
    QFETCH(QPoint, begin);
    QFETCH(QPoint, to);
    QFETCH(QRect, geometry);
    QFETCH(QPoint, cursor);

    QQuickWindow window;
    MainWndMover mover;
    mover.setWnd(&window);
    window.setGeometry(Start);
    QCursor::setPos(begin);
    QVERIFY(QMetaObject::invokeMethod(&mover, "beginWindowSize", Q_ARG(MainWndMover::SizeMode, mode)));
    QCursor::setPos(to);
    mover.onSizeChanged();
    QCOMPARE(window.geometry(), geometry);
    QCOMPARE(QCursor::pos(), cursor);
}

// Each step takes the way since the last accepted cursor position: a refused step does not count,
// and the next one starts from where the cursor was put back.
void TestMainWndMover::dragsInSteps()
{
    QQuickWindow window;
    MainWndMover mover;
    mover.setWnd(&window);
    window.setGeometry(Start);

    QCursor::setPos(100, 200);
    mover.beginWindowSize(MainWndMover::SizeMode::Left);
    for (const QPoint& step : {QPoint(150, 200), QPoint(200, 200), QPoint(120, 200)}) {
        QCursor::setPos(step);
        mover.onSizeChanged();
    }
    QCOMPARE(window.geometry(), QRect(120, 100, 380, 300));

    // The corner keeps its distance to the cursor over several clamped steps.
    window.setGeometry(Start);
    QCursor::setPos(490, 380);
    mover.beginWindowSize(MainWndMover::SizeMode::BottomRight);
    for (const QPoint& step : {QPoint(300, 300), QPoint(250, 250), QPoint(600, 500)}) {
        QCursor::setPos(step);
        mover.onSizeChanged();
    }
    // From the held (410, 280) to (600, 500): 320 + 190 by 200 + 220.
    QCOMPARE(window.geometry(), QRect(100, 100, 510, 420));
    QCOMPARE(QCursor::pos(), QPoint(600, 500));
}

// The window follows the cursor's way whatever the arguments say.
void TestMainWndMover::move()
{
    QQuickWindow window;
    MainWndMover mover;
    mover.setWnd(&window);
    window.setGeometry(Start);
    QCursor::setPos(200, 110);
    mover.beginWindowMove();
    QCursor::setPos(230, 100);
    mover.onPositionChanged(-999, 999);
    QCOMPARE(window.geometry(), QRect(130, 90, 400, 300));
    QCursor::setPos(200, 200);
    mover.onPositionChanged(0, 0);
    QCOMPARE(window.geometry(), QRect(100, 190, 400, 300));
}

void TestMainWndMover::maximizeToggles()
{
    QQuickWindow window;
    MainWndMover mover;
    QSignalSpy changed(&mover, &MainWndMover::maximizedChanged);
    mover.setWnd(&window);

    mover.maximize();
    QVERIFY(mover.maximized());
    QCOMPARE(window.windowState(), Qt::WindowMaximized);
    mover.maximize();
    QVERIFY(!mover.maximized());
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    QCOMPARE(changed.count(), 2);

    mover.maximize();
    mover.minimize();
    QCOMPARE(window.windowState(), Qt::WindowMinimized);
    QVERIFY(!mover.maximized());
    QCOMPARE(changed.count(), 4);
    // From minimised the toggle maximises.
    mover.maximize();
    QVERIFY(mover.maximized());
}

QTEST_MAIN(TestMainWndMover)
#include "tst_mainwndmover.moc"
