// A person without a mouse: Tab walks the top bar, the navigation and the page's own controls in
// reading order, and the control that has the focus is drawn so that one sees it.

#include "support/accountusers.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

#include <QImage>

class tst_KeyboardFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tabWalksInReadingOrder();
    void focusIsDrawn_data();
    void focusIsDrawn();

private:
    // Logged in at the default size, on the tasks page, the pointer out of the way.
    bool openTasks(WindowFixture& fixture);
    // The named item (or the one under it) that Tab gives the focus to next.
    static QString tabToNext(WindowFixture& fixture);
    static QImage pictureOf(WindowFixture& fixture, QQuickItem* item);

    TestServer m_server;
};

void tst_KeyboardFocus::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(!AccountUsers::createUser(m_server.server()->database(), QStringLiteral("kai"), QStringLiteral("pw-kai"),
                                      {QStringLiteral("login")})
                 .isEmpty());
}

bool tst_KeyboardFocus::openTasks(WindowFixture& fixture)
{
    if (!fixture.open())
        return false;
    fixture.window()->resize(1152, 720);
    if (!fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("kai"),
                              QStringLiteral("pw-kai")))
        return false;
    fixture.click(QStringLiteral("nav.tasks"));
    QTest::mouseMove(fixture.window(), QPoint(fixture.window()->width() - 20, fixture.window()->height() - 20));
    return QTest::qWaitFor([&] { return fixture.item(QStringLiteral("activeTasks.filter")) != nullptr; }, 10000);
}

QString tst_KeyboardFocus::tabToNext(WindowFixture& fixture)
{
    QTest::keyClick(fixture.window(), Qt::Key_Tab);
    for (QQuickItem* at = fixture.window()->activeFocusItem(); at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            return at->objectName();
    }
    return QString();
}

QImage tst_KeyboardFocus::pictureOf(WindowFixture& fixture, QQuickItem* item)
{
    QTest::qWait(500); // what the focus starts (a ripple) has come to rest
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    return fixture.window()->grabWindow().copy(area);
}

void tst_KeyboardFocus::tabWalksInReadingOrder()
{
    WindowFixture fixture;
    QVERIFY(openTasks(fixture));
    QStringList reached;
    for (int i = 0; i < 40; ++i)
        reached << tabToNext(fixture);
    const QString walk = reached.join(QStringLiteral(", "));
    // From the top bar's last control: the navigation from its first entry, then the page, and
    // round again.
    const int logout = reached.indexOf(QStringLiteral("shell.logout"));
    const int navigation = reached.indexOf(QStringLiteral("nav.tasks"), logout);
    const int settings = reached.indexOf(QStringLiteral("nav.settings"), logout);
    const int page = reached.indexOf(QStringLiteral("activeTasks.filter"), logout);
    const int again = reached.indexOf(QStringLiteral("shell.logout"), logout + 1);
    QVERIFY2(logout >= 0 && navigation == logout + 1 && settings > navigation && page > settings && again > page,
             qPrintable(walk));
    // An area the user may not see is skipped.
    QVERIFY2(!reached.contains(QStringLiteral("nav.invoices")), qPrintable(walk));
    QVERIFY(fixture.logOut());
}

void tst_KeyboardFocus::focusIsDrawn_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Abmelden") << "shell.logout";
    QTest::newRow("Navigation") << "nav.projects";
    QTest::newRow("Reiter") << "tasks.tab.finder";
}

void tst_KeyboardFocus::focusIsDrawn()
{
    QFETCH(QString, control);
    WindowFixture fixture;
    QVERIFY(openTasks(fixture));
    QQuickItem* item = fixture.item(control);
    QVERIFY(item);
    const QImage resting = pictureOf(fixture, item);
    QString reached;
    for (int i = 0; i < 40 && reached != control; ++i)
        reached = tabToNext(fixture);
    QCOMPARE(reached, control);
    const QImage focused = pictureOf(fixture, item);
    // Enough of the control changes that one sees it (a frame around it), not a pixel's rounding.
    int changed = 0;
    for (int y = 0; y < resting.height(); ++y) {
        for (int x = 0; x < resting.width(); ++x) {
            const QRgb a = resting.pixel(x, y);
            const QRgb b = focused.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24)
                ++changed;
        }
    }
    const int pixels = resting.width() * resting.height();
    QVERIFY2(changed * 20 >= pixels, qPrintable(QStringLiteral("%1 of %2 pixels change").arg(changed).arg(pixels)));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_KeyboardFocus)
#include "tst_keyboardfocus.moc"
