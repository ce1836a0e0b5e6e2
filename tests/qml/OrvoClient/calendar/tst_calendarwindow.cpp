// The calendar page as Gina Rauch uses it in the window, against the real server: switching
// between month, week, four days, day and agenda and paging through them, the way back to today,
// the time zone shown and picked, the overflow entry of a full day, and dragging events: a single
// event is stored at its new time, an occurrence of a series first asks how far the move reaches.
// CTest runs in Europe/Berlin: in March 2027, 08:00 UTC reads 09:00.

#include "support/calendaraccount.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QJsonObject>
#include <QQuickItem>

using namespace CalendarRecords;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The day of the crowded cell in the month view.
const QString Crowded = QStringLiteral("2027-03-17");
constexpr int CrowdedEvents = 6;

} // namespace

class tst_CalendarWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void scalesPageAndReturnToToday_data();
    void scalesPageAndReturnToToday();
    void timeZoneShownAndPicked();
    void overflowNamesWhatItHides();
    void droppedEventIsStoredAtItsNewTime();
    void droppedOccurrenceAsksHowFarTheMoveReaches();

private:
    // The page's controller and its range.
    QObject* controller() const;
    QString range(const char* bound) const;
    // Shows the scale around the day and waits for its range to begin at begin.
    bool show(const QString& scale, const QString& day, const QString& begin);
    // Presses the item's middle, carries it by the distance in steps, and lets go.
    void drag(QQuickItem* item, const QPointF& by);
    // The stored start of the live event of that name, UTC "yyyy-MM-dd hh:mm:ss".
    QString storedStart(const QString& name);
    // Waits until the item of that name shows, the page having loaded and laid it out.
    QQuickItem* shown(const QString& objectName);

    TaskServerFixture m_server;
    std::unique_ptr<WindowFixture> m_fixture;
};

void tst_CalendarWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    CalendarAccount::serve(m_server.setup);
    m_server.setup.sessions = QStringList{QStringLiteral("gina")};
    QVERIFY(m_server.start());
    const CalendarAccount calendars(m_server);
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Abnahme", "2027-03-10T08:00:00Z", "2027-03-10T09:00:00Z")));
    for (int i = 1; i <= CrowdedEvents; ++i) {
        const QString start = QStringLiteral("%1T%2:00:00Z").arg(Crowded).arg(6 + i, 2, 10, QLatin1Char('0'));
        const QString end = QStringLiteral("%1T%2:30:00Z").arg(Crowded).arg(6 + i, 2, 10, QLatin1Char('0'));
        QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), QStringLiteral("Termin %1").arg(i), start, end)));
    }
    // Tuesdays at 13:00, five times.
    QVariantMap series = eventRecord(ownCalendar(), "Jour fixe", "2027-03-02T12:00:00Z", "2027-03-02T13:00:00Z");
    series.insert("rset",
                  QVariantMap{{"rrules", QVariantList{QVariantMap{
                                             {"FREQ", "WEEKLY"}, {"COUNT", 5}, {"BYDAY", QVariantList{QVariantMap{{"dayOfWeek", "TU"}}}}}}}});
    QVERIFY(calendars.saved("gina", series));
}

void tst_CalendarWindow::cleanupTestCase()
{
    m_server.stop();
}

void tst_CalendarWindow::init()
{
    m_fixture = std::make_unique<WindowFixture>();
    // German, as the texts of the views are checked word by word.
    QVERIFY(m_fixture->open([](OrvoSettings& settings, OrvoSession&) {
        settings.setLanguage(QStringLiteral("de"));
        settings.applyDefaultLocale();
    }));
    m_fixture->window()->resize(1400, 1000);
    QVERIFY(m_fixture->logInNetwork(m_server.server().port(), m_server.server().certificate().certificate(),
                                    QStringLiteral("gina"), TaskAccount::password()));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->item(QStringLiteral("tasks.page")), Wait);
    m_fixture->click(QStringLiteral("nav.calendar"));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->item(QStringLiteral("calendar.page")), Wait);
    // The list of calendars is known once the own calendar is: new events go there.
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->item(QStringLiteral("calendar.new"))->isEnabled(), Wait);
}

void tst_CalendarWindow::cleanup()
{
    if (m_fixture)
        QVERIFY(m_fixture->logOut());
    m_fixture.reset();
}

QObject* tst_CalendarWindow::controller() const
{
    return m_fixture->item(QStringLiteral("calendar.page"))->property("controller").value<QObject*>();
}

QString tst_CalendarWindow::range(const char* bound) const
{
    return controller()->property("range").toJsonObject().value(QLatin1String(bound)).toString();
}

bool tst_CalendarWindow::show(const QString& scale, const QString& day, const QString& begin)
{
    QQuickItem* page = m_fixture->item(QStringLiteral("calendar.page"));
    page->setProperty("focusDate", day);
    m_fixture->click(QStringLiteral("calendar.scale.") + scale);
    return QTest::qWaitFor([&] { return range("begin") == begin; }, Wait);
}

void tst_CalendarWindow::drag(QQuickItem* item, const QPointF& by)
{
    m_fixture->settle();
    const QPointF from = item->mapToScene(QPointF(item->width() / 2, qMin(item->height() / 2, 8.0)));
    QTest::mousePress(m_fixture->window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    constexpr int Steps = 6;
    for (int step = 1; step <= Steps; ++step)
        QTest::mouseMove(m_fixture->window(), (from + by * step / Steps).toPoint());
    QTest::mouseRelease(m_fixture->window(), Qt::LeftButton, Qt::NoModifier, (from + by).toPoint());
}

QString tst_CalendarWindow::storedStart(const QString& name)
{
    const QString guid = CalendarAccount(m_server).eventNamed(name);
    return m_server.cell(QStringLiteral("SELECT field_value FROM field_startdate_data JOIN entity_data"
                                        " USING (entity_id) WHERE guid = '%1'").arg(guid));
}

QQuickItem* tst_CalendarWindow::shown(const QString& objectName)
{
    QQuickItem* found = nullptr;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            found = m_fixture->item(objectName);
            return found && found->isVisible();
        },
        Wait));
    m_fixture->settle();
    return found;
}

void tst_CalendarWindow::scalesPageAndReturnToToday_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("nextBegin");
    QTest::addColumn<QString>("shownEvent");

    // 10 March 2027 is a Wednesday; the six weeks of March begin on Monday, 1 March.
    QTest::newRow("month") << "month" << "2027-03-01T00:00:00Z" << "2027-04-11T23:59:59Z"
                           << "2027-03-29T00:00:00Z" << "calendar.month.%1.2027-03-10";
    QTest::newRow("week") << "week" << "2027-03-08T00:00:00Z" << "2027-03-14T23:59:59Z"
                          << "2027-03-15T00:00:00Z" << "calendar.day.%1.2027-03-10";
    QTest::newRow("four days") << "custom" << "2027-03-10T00:00:00Z" << "2027-03-13T23:59:59Z"
                               << "2027-03-14T00:00:00Z" << "calendar.day.%1.2027-03-10";
    QTest::newRow("day") << "day" << "2027-03-10T00:00:00Z" << "2027-03-10T23:59:59Z"
                         << "2027-03-11T00:00:00Z" << "calendar.day.%1.2027-03-10";
    QTest::newRow("agenda") << "agenda" << "2027-02-10T00:00:00Z" << "2027-06-10T00:00:00Z"
                            << "2027-03-10T00:00:00Z" << "calendar.agenda.%1.2027-03-10";
}

void tst_CalendarWindow::scalesPageAndReturnToToday()
{
    QFETCH(QString, scale);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, nextBegin);
    QFETCH(QString, shownEvent);

    QVERIFY(show(scale, QStringLiteral("2027-03-10"), begin));
    QCOMPARE(range("end"), end);
    const QString event = shownEvent.arg(CalendarAccount(m_server).eventNamed(QStringLiteral("Abnahme")));
    QVERIFY2(shown(event), qPrintable(event));
    if (scale == QLatin1String("agenda"))
        QCOMPARE(m_fixture->text(QStringLiteral("calendar.agenda.week.2027-03-10")), QStringLiteral("Woche 10, 8. März - 14. März"));
    if (scale == QLatin1String("month"))
        QCOMPARE(m_fixture->text(QStringLiteral("calendar.title")), QStringLiteral("März 2027"));
    QVERIFY2(m_fixture->accessibilityFaults().isEmpty(), qPrintable(m_fixture->accessibilityFaults().join(", ")));

    m_fixture->click(QStringLiteral("calendar.next"));
    QTRY_COMPARE_WITH_TIMEOUT(range("begin"), nextBegin, Wait);
    m_fixture->click(QStringLiteral("calendar.previous"));
    QTRY_COMPARE_WITH_TIMEOUT(range("begin"), begin, Wait);

    // Today lies outside March 2027; "Heute" brings it back and then goes.
    QVERIFY(m_fixture->isOpen(QStringLiteral("calendar.today")));
    m_fixture->click(QStringLiteral("calendar.today"));
    QTRY_VERIFY_WITH_TIMEOUT(controller()->property("todayVisible").toBool(), Wait);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("calendar.today")));
}

void tst_CalendarWindow::timeZoneShownAndPicked()
{
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2027-03-10"), QStringLiteral("2027-03-10T00:00:00Z")));
    QCOMPARE(m_fixture->text(QStringLiteral("calendar.zone")), QStringLiteral("Europe/Berlin (UTC+01)"));
    const QString abnahme = CalendarAccount(m_server).eventNamed(QStringLiteral("Abnahme"));
    QQuickItem* event = shown(QStringLiteral("calendar.day.%1.2027-03-10").arg(abnahme));
    QVERIFY(event);
    const qreal berlinY = event->y();

    m_fixture->click(QStringLiteral("calendar.zone"));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("calendar.zonePicker")));
    QVERIFY2(m_fixture->accessibilityFaults().isEmpty(), qPrintable(m_fixture->accessibilityFaults().join(", ")));
    m_fixture->click(QStringLiteral("calendar.zonePicker.place.Athens"));
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("calendar.zonePicker")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->text(QStringLiteral("calendar.zone")), QStringLiteral("Europe/Athens (UTC+02)"), Wait);
    // The event is reloaded at 10:00 Athens time, an hour further down.
    QTRY_VERIFY_WITH_TIMEOUT((event = m_fixture->item(QStringLiteral("calendar.day.%1.2027-03-10").arg(abnahme)))
                                 && event->y() > berlinY + 40,
                             Wait);
}

void tst_CalendarWindow::overflowNamesWhatItHides()
{
    QVERIFY(show(QStringLiteral("month"), QStringLiteral("2027-03-10"), QStringLiteral("2027-03-01T00:00:00Z")));
    QQuickItem* group = shown(QStringLiteral("calendar.month.group.") + Crowded);
    QVERIFY(group);
    const int rows = m_fixture->item(QStringLiteral("calendar.month"))->property("maxRowsPerDay").toInt();
    // All but the rows above the overflow entry are hidden.
    const int hidden = CrowdedEvents - (rows - 1);
    QVERIFY2(hidden >= 2 && hidden < CrowdedEvents, qPrintable(QString::number(rows)));
    QCOMPARE(group->property("text").toString(), QStringLiteral("%1 weitere Elemente").arg(hidden));

    m_fixture->click(QStringLiteral("calendar.month.group.") + Crowded);
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("calendar.month.groupPopup")));
    QVERIFY(shown(QStringLiteral("calendar.month.groupPopup.%1").arg(hidden - 1)));
    QVERIFY(!m_fixture->item(QStringLiteral("calendar.month.groupPopup.%1").arg(hidden)));
    // The last of the day's events is among the hidden ones and opens in the editor.
    QCOMPARE(m_fixture->text(QStringLiteral("calendar.month.groupPopup.%1").arg(hidden - 1)),
             QStringLiteral("13:00 Termin %1").arg(CrowdedEvents));
    m_fixture->click(QStringLiteral("calendar.month.groupPopup.%1").arg(hidden - 1));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.title")), QStringLiteral("Termin %1").arg(CrowdedEvents));
    QTest::keyClick(m_fixture->window(), Qt::Key_Escape);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog")));
}

void tst_CalendarWindow::droppedEventIsStoredAtItsNewTime()
{
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2027-03-10"), QStringLiteral("2027-03-10T00:00:00Z")));
    const QString name = QStringLiteral("calendar.day.%1.2027-03-10")
                             .arg(CalendarAccount(m_server).eventNamed(QStringLiteral("Abnahme")));
    QQuickItem* event = shown(name);
    QVERIFY(event);
    QCOMPARE(storedStart(QStringLiteral("Abnahme")), QStringLiteral("2027-03-10 08:00:00"));

    // Two hours down (48 px an hour) and a few pixels more, which the quarter hour swallows.
    drag(event, QPointF(0, 2 * 48 + 5));
    QTRY_COMPARE_WITH_TIMEOUT(storedStart(QStringLiteral("Abnahme")), QStringLiteral("2027-03-10 10:00:00"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->object(QStringLiteral("calendar.notice"))->property("text").toString(),
                              QStringLiteral("Termin gespeichert"), Wait);

    // Back again, so that the other cases find it where they expect it.
    QVERIFY(event = shown(name));
    drag(event, QPointF(0, -2 * 48));
    QTRY_COMPARE_WITH_TIMEOUT(storedStart(QStringLiteral("Abnahme")), QStringLiteral("2027-03-10 08:00:00"), Wait);
}

void tst_CalendarWindow::droppedOccurrenceAsksHowFarTheMoveReaches()
{
    QVERIFY(show(QStringLiteral("week"), QStringLiteral("2027-03-02"), QStringLiteral("2027-03-01T00:00:00Z")));
    const QString name = QStringLiteral("calendar.day.%1.2027-03-02")
                             .arg(CalendarAccount(m_server).eventNamed(QStringLiteral("Jour fixe")));
    QQuickItem* occurrence = shown(name);
    QVERIFY(occurrence);
    const QPointF home(occurrence->x(), occurrence->y());

    drag(occurrence, QPointF(0, 48));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("recurringEditDialog")));
    QCOMPARE(m_fixture->object(QStringLiteral("recurringEditDialog"))->property("title").toString(),
             QStringLiteral("Wiederkehrenden Termin verschieben"));
    QVERIFY2(m_fixture->accessibilityFaults().isEmpty(), qPrintable(m_fixture->accessibilityFaults().join(", ")));

    // Cancelled, the occurrence stays where it was, in the view and on the server.
    m_fixture->click(QStringLiteral("recurringEditDialog.cancel"));
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("recurringEditDialog")));
    QVERIFY(occurrence = shown(name));
    QCOMPARE(QPointF(occurrence->x(), occurrence->y()), home);
    QCOMPARE(storedStart(QStringLiteral("Jour fixe")), QStringLiteral("2027-03-02 12:00:00"));
}

QTEST_MAIN(tst_CalendarWindow)
#include "tst_calendarwindow.moc"
