// A logged-in window at rest draws nothing: on every page of the navigation, once the page has
// loaded, no frame is drawn while nothing on screen changes. A frame that comes anyway names what
// keeps the window drawing (an animation, a busy indicator or a repeating timer still running).

#include "support/accountusers.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

#include "foundation/busyobject.h"

#include <QElapsedTimer>


namespace {

bool flag(const QObject* object, const char* name)
{
    return object->property(name).toBool();
}

// Where an object stands: its own objectName, else that of its nearest named ancestor.
QString placeOf(const QObject* object)
{
    for (const QObject* at = object; at; at = at->parent()) {
        if (!at->objectName().isEmpty())
            return at->objectName();
        if (const auto* item = qobject_cast<const QQuickItem*>(at)) {
            for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
                if (!up->objectName().isEmpty())
                    return up->objectName();
            }
        }
    }
    return QStringLiteral("?");
}

} // namespace

class tst_RestingWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pagesRest_data();
    void pagesRest();

private:
    // What keeps drawing: running animations and repeating timers, and busy indicators that run.
    static QStringList movers(const WindowFixture& fixture);
    // Frames drawn within the time given, with nothing done to the window.
    static int framesWithin(QQuickWindow* window, int ms);
    // Waits until no request is out, then up to five seconds for half a second without a frame.
    static bool settled(WindowFixture& fixture);

    TestServer m_server;
};

void tst_RestingWindow::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(!AccountUsers::createUser(m_server.server()->database(), QStringLiteral("rosa"), QStringLiteral("pw-rosa"),
                                      {QStringLiteral("login"), QStringLiteral("write_task"), QStringLiteral("write_project"),
                                       QStringLiteral("write_user"), QStringLiteral("write_invoice")})
                 .isEmpty());
}

QStringList tst_RestingWindow::movers(const WindowFixture& fixture)
{
    QStringList found;
    std::function<void(QObject*)> visit = [&](QObject* object) {
        const bool animation = object->inherits("QQuickAbstractAnimation") && flag(object, "running")
                               && !flag(object, "paused");
        const bool timer = object->inherits("QQmlTimer") && flag(object, "running") && flag(object, "repeat")
                           && object->property("interval").toInt() < 1000;
        // The style's spinner item runs while it is visible, whatever its control says.
        const bool spinner = object->inherits("QQuickMaterialBusyIndicator") && flag(object, "running");
        const bool indeterminate = object->inherits("QQuickProgressBar") && flag(object, "indeterminate");
        if (animation || timer || spinner || indeterminate)
            found.append(QStringLiteral("%1 in %2").arg(QString::fromLatin1(object->metaObject()->className()),
                                                         placeOf(object)));
        for (QObject* child : object->children())
            visit(child);
    };
    for (QObject* root : const_cast<WindowFixture&>(fixture).engine().rootObjects())
        visit(root);
    // Delegates and the content of popups hang in the visual tree only.
    fixture.walk([&](QQuickItem* item) { visit(item); });
    found.removeDuplicates();
    return found;
}

int tst_RestingWindow::framesWithin(QQuickWindow* window, int ms)
{
    const auto swapped = std::make_shared<int>(0);
    const QMetaObject::Connection counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [swapped] { ++*swapped; }, Qt::QueuedConnection);
    QTest::qWait(ms);
    QObject::disconnect(counting);
    return *swapped;
}

bool tst_RestingWindow::settled(WindowFixture& fixture)
{
    if (!QTest::qWaitFor([&] { return !fixture.session().busyObject()->isBusy(); }, 20000))
        return false;
    // A web view (the statistics' charts) draws once its page has loaded, which on a busy machine
    // comes seconds after the window went quiet: the rest is measured after that.
    const auto pagesLoaded = [&] {
        bool loaded = true;
        fixture.walk([&](QQuickItem* item) {
            if (item->isVisible() && item->inherits("QQuickWebEngineView"))
                loaded = loaded && item->property("loadProgress").toInt() == 100 && !flag(item, "loading");
        });
        return loaded;
    };
    if (!QTest::qWaitFor(pagesLoaded, 20000))
        return false;
    // What the answers changed is drawn; a window that does not come to rest is measured anyway.
    QElapsedTimer waited;
    waited.start();
    while (framesWithin(fixture.window(), 500) > 0 && waited.elapsed() < 5000) {
    }
    return true;
}

void tst_RestingWindow::pagesRest_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Aufgaben") << "nav.tasks";
    QTest::newRow("Projekte") << "nav.projects";
    QTest::newRow("Aktivität") << "nav.activity";
    QTest::newRow("Statistik") << "nav.statistics";
    QTest::newRow("Kalender") << "nav.calendar";
    QTest::newRow("Agenda") << "nav.agenda";
    QTest::newRow("Nachrichten") << "nav.messages";
    QTest::newRow("Notizen") << "nav.notes";
    QTest::newRow("Boards") << "nav.boards";
    QTest::newRow("Dateien") << "nav.files";
    QTest::newRow("Kunden") << "nav.customers";
    QTest::newRow("Rechnungen") << "nav.invoices";
    QTest::newRow("Benutzer") << "nav.users";
    QTest::newRow("Einstellungen") << "nav.settings";
}

void tst_RestingWindow::pagesRest()
{
    QFETCH(QString, entry);
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("rosa"),
                                 QStringLiteral("pw-rosa")));
    fixture.click(entry);
    // The page loads its data and settles; then nothing moves any more.
    QVERIFY(settled(fixture));
    const int frames = framesWithin(fixture.window(), 2000);
    QVERIFY2(frames == 0, qPrintable(QStringLiteral("%1 frames while nothing changed; running: %2")
                                         .arg(frames)
                                         .arg(movers(fixture).join(QStringLiteral(", ")))));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_RestingWindow)
#include "tst_restingwindow.moc"
