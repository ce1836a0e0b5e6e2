// The calendar page as Gina Rauch uses it in the window, against the real server: switching
// between month, week, four days, day and agenda and paging through them, the way back to today,
// the time zone shown and picked, the overflow entry of a full day, and dragging events: a single
// event is stored at its new time, an occurrence of a series first asks how far the move reaches,
// a colleague's event stays, and a later occurrence moved alone leaves the rest of its series
// where it was, as the calendar's iCalendar export read by python3-icalendar shows. A span drawn
// on an empty day opens the editor at its times.
// CTest runs in Europe/Berlin: in March 2027, 08:00 UTC reads 09:00; from 28 March on, 07:30 UTC
// reads 09:30.

#include "core/server.h"
#include "core/serverconfig.h"
#include "support/calendaraccount.h"
#include "support/requestgate.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTimeZone>
#include <QUrl>

#include <functional>

using namespace CalendarRecords;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The day of the crowded cell in the month view.
const QString Crowded = QStringLiteral("2027-03-17");
constexpr int CrowdedEvents = 6;
// Wednesdays at 09:30, five times, in a month of its own: away from the crowded Wednesday.
const QString Weekly = QStringLiteral("Team, Planung; Q3");
const QStringList WeeklyDays{"2027-04-07", "2027-04-14", "2027-04-21", "2027-04-28", "2027-05-05"};
constexpr int ReaderTimeout = 30000;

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
    void droppedEventIsStoredAtItsNewTime_data();
    void droppedEventIsStoredAtItsNewTime();
    void readOnlyEventStaysWhereItIs();
    void drawnSpanStartsNewEvent();
    void newEventSavedTwiceIsStoredOnce();
    void enterWhileTheEditorGoesSavesNothingMore();
    void weeklySeriesKeepsItsLocalTimeInTheExport();
    void shareLinkNamesTheAccount();
    void eventTimesFollowEachOther();
    void monthEntryShowsItsWholeTextOnHover();
    void droppedOccurrenceAsksHowFarTheMoveReaches();
    void occurrenceMovedAloneLeavesItsSeries();

private:
    // The page's controller and its range.
    QObject* controller() const;
    QString range(const char* bound) const;
    // Shows the scale around the day and waits for its range to begin at begin.
    bool show(const QString& scale, const QString& day, const QString& begin);
    // Draws a span in the day view's column, from and to the hours of the day.
    void drawSpan(qreal fromHours, qreal toHours);
    // Presses the middle of the item of that name, carries it by the distance in steps, and lets go.
    void drag(const QString& objectName, const QPointF& by);
    // The stored start of the live event of that name, UTC "yyyy-MM-dd hh:mm:ss".
    QString storedStart(const QString& name);
    // The month view's entry of the event of that name, null while there is none.
    QQuickItem* itemShowing(const QString& eventName) const;
    // Waits until the item of that name shows, the page having loaded and laid it out.
    QQuickItem* shown(const QString& objectName);
    // The days the month view shows each event on, by event guid: from the objectNames of its
    // visible entries ("calendar.month.<guid>.<day>").
    QMap<QString, QStringList> monthEntries() const;
    // Gina's calendar as "CalendarGetProperties" sends its "ical", parsed by python3-icalendar:
    // its events with their occurrences between the bounds ("yyyyMMddThhmmss", UTC).
    QJsonObject icalDocument(const QString& from, const QString& to);

    TaskServerFixture m_server;
    // The reload of the calendar's events, which a test may hold back.
    RequestGate m_reloads{CalendarAccount::module(), QStringLiteral("CalendarGetEvents")};
    std::unique_ptr<WindowFixture> m_fixture;
};

void tst_CalendarWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    CalendarAccount::serve(m_server.setup);
    m_server.setup.modules = m_reloads.factory();
    m_server.setup.sessions = QStringList{QStringLiteral("gina"), QStringLiteral("aberg")};
    QVERIFY(m_server.start());
    const CalendarAccount calendars(m_server);
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Abnahme", "2027-03-10T08:00:00Z", "2027-03-10T09:00:00Z")));
    for (int i = 1; i <= CrowdedEvents; ++i) {
        const QString start = QStringLiteral("%1T%2:00:00Z").arg(Crowded).arg(6 + i, 2, 10, QLatin1Char('0'));
        const QString end = QStringLiteral("%1T%2:30:00Z").arg(Crowded).arg(6 + i, 2, 10, QLatin1Char('0'));
        QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), QStringLiteral("Termin %1").arg(i), start, end)));
    }
    // One event for each view that drags.
    for (const auto& moved : {std::pair<const char*, const char*>{"Rohbau", "2027-03-11"}, {"Dach", "2027-03-12"},
                              {"Fenster", "2027-03-09"}}) {
        const QString day = QLatin1String(moved.second);
        QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), moved.first, day + "T08:00:00Z", day + "T09:00:00Z")));
    }
    // Anna's, which Gina may only read.
    QVERIFY(calendars.saved("aberg", eventRecord(ownCalendar(), "Annas Termin", "2027-03-10T10:00:00Z", "2027-03-10T11:00:00Z")));
    // Tuesdays at 13:00, five times.
    QVariantMap series = eventRecord(ownCalendar(), "Jour fixe", "2027-03-02T12:00:00Z", "2027-03-02T13:00:00Z");
    series.insert("rset",
                  QVariantMap{{"rrules", QVariantList{QVariantMap{
                                             {"FREQ", "WEEKLY"}, {"COUNT", 5}, {"BYDAY", QVariantList{QVariantMap{{"dayOfWeek", "TU"}}}}}}}});
    QVERIFY(calendars.saved("gina", series));
    QVariantMap weekly = eventRecord(ownCalendar(), Weekly, "2027-04-07T07:30:00Z", "2027-04-07T08:30:00Z");
    weekly.insert("rset",
                  QVariantMap{{"rrules", QVariantList{QVariantMap{
                                             {"FREQ", "WEEKLY"}, {"COUNT", 5}, {"BYDAY", QVariantList{QVariantMap{{"dayOfWeek", "WE"}}}}}}}});
    QVERIFY(calendars.saved("gina", weekly));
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

void tst_CalendarWindow::drawSpan(qreal fromHours, qreal toHours)
{
    QQuickItem* ghost = m_fixture->item(QStringLiteral("calendar.ghost"));
    QVERIFY(ghost);
    const auto at = [ghost](qreal hours) { return ghost->parentItem()->mapToScene(QPointF(64 + 40, hours * 48)).toPoint(); };
    QTest::mousePress(m_fixture->window(), Qt::LeftButton, Qt::NoModifier, at(fromHours));
    constexpr int Steps = 5;
    for (int step = 1; step <= Steps; ++step)
        QTest::mouseMove(m_fixture->window(), at(fromHours + step * (toHours - fromHours) / Steps));
    QTest::mouseRelease(m_fixture->window(), Qt::LeftButton, Qt::NoModifier, at(toHours));
}

void tst_CalendarWindow::drag(const QString& objectName, const QPointF& by)
{
    QQuickItem* item = shown(objectName);
    QVERIFY2(item, qPrintable(objectName));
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
    // A view makes its items anew on every reload: looked up after the frames, not before.
    QQuickItem* found = nullptr;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            m_fixture->settle();
            found = m_fixture->item(objectName);
            return found && found->isVisible();
        },
        Wait));
    return found;
}

QQuickItem* tst_CalendarWindow::itemShowing(const QString& eventName) const
{
    QQuickItem* found = nullptr;
    const std::function<void(QQuickItem*)> search = [&](QQuickItem* item) {
        if (!found && item->isVisible() && item->objectName().startsWith(QStringLiteral("calendar.month."))
            && item->property("name").toString() == eventName)
            found = item;
        for (QQuickItem* child : item->childItems())
            search(child);
    };
    search(m_fixture->item(QStringLiteral("calendar.month")));
    return found;
}

QMap<QString, QStringList> tst_CalendarWindow::monthEntries() const
{
    QMap<QString, QStringList> days;
    const QString prefix = QStringLiteral("calendar.month.");
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        const QString name = item->objectName();
        const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('.'));
        if (item->isVisible() && name.startsWith(prefix) && parts.size() == 2 && parts.at(0) != QLatin1String("group"))
            days[parts.at(0)].append(parts.at(1));
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(m_fixture->item(QStringLiteral("calendar.month")));
    for (QStringList& list : days)
        list.sort();
    return days;
}

QJsonObject tst_CalendarWindow::icalDocument(const QString& from, const QString& to)
{
    const QString calendar = CalendarAccount(m_server).calendarOf(QStringLiteral("gina"));
    const RawAnswer answer = m_server.ask(
        QStringLiteral("gina"), QStringLiteral("CalendarGetProperties"),
        {{QStringLiteral("guids"), QStringList{calendar}}, {QStringLiteral("properties"), QStringList{"ical"}}});
    QString ical;
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
        if (object.toMap().value(QStringLiteral("guid")).toString() == calendar)
            ical = object.toMap().value(QStringLiteral("ical")).toString();
    }
    if (ical.isEmpty()) {
        qWarning() << "no ical for" << calendar << answer.code << answer.message;
        return {};
    }
    const QJsonObject document{{"id", "calendar"},
                               {"ical", QString::fromLatin1(ical.toUtf8().toBase64())},
                               {"window", QJsonArray{from, to}}};
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-I"), QStringLiteral(ICALDOCUMENT_READER_SCRIPT)});
    reader.write(QJsonDocument(QJsonObject{{"documents", QJsonArray{document}}}).toJson(QJsonDocument::Compact));
    reader.closeWriteChannel();
    if (!reader.waitForFinished(ReaderTimeout))
        reader.kill();
    const QJsonObject result =
        QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("documents").toArray().at(0).toObject();
    if (result.isEmpty() || result.contains(QStringLiteral("error")))
        qWarning() << "python3-icalendar cannot read the export" << result << reader.readAllStandardError();
    return result;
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

void tst_CalendarWindow::droppedEventIsStoredAtItsNewTime_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("item");
    // The distance in days (columns) and hours (48 px each).
    QTest::addColumn<int>("days");
    QTest::addColumn<qreal>("hours");
    QTest::addColumn<QString>("stored");

    // A few pixels more than two hours, which the quarter hour swallows.
    QTest::newRow("day, two hours later") << "Rohbau" << "day" << "calendar.day.%1.2027-03-11" << 0 << 2.1
                                          << "2027-03-11 10:00:00";
    QTest::newRow("month, a day later") << "Dach" << "month" << "calendar.month.%1.2027-03-12" << 1 << 0.0
                                        << "2027-03-13 08:00:00";
    QTest::newRow("week, a day later and an hour earlier")
        << "Fenster" << "week" << "calendar.day.%1.2027-03-09" << 1 << -1.0 << "2027-03-10 07:00:00";
}

void tst_CalendarWindow::droppedEventIsStoredAtItsNewTime()
{
    QFETCH(QString, event);
    QFETCH(QString, scale);
    QFETCH(QString, item);
    QFETCH(int, days);
    QFETCH(qreal, hours);
    QFETCH(QString, stored);

    const QString day = item.right(10);
    QQuickItem* page = m_fixture->item(QStringLiteral("calendar.page"));
    page->setProperty("focusDate", day);
    m_fixture->click(QStringLiteral("calendar.scale.") + scale);
    const QString name = item.arg(CalendarAccount(m_server).eventNamed(event));
    QVERIFY(shown(name));
    QCOMPARE(storedStart(event), day + QStringLiteral(" 08:00:00"));

    const QQuickItem* view = m_fixture->item(scale == QLatin1String("month") ? QStringLiteral("calendar.month")
                                                                             : QStringLiteral("calendar.days"));
    const qreal column = scale == QLatin1String("month") ? view->property("cellWidth").toReal()
                                                         : view->property("dayWidth").toReal();
    drag(name, QPointF(days * column, hours * 48));
    QTRY_COMPARE_WITH_TIMEOUT(storedStart(event), stored, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->object(QStringLiteral("calendar.notice"))->property("text").toString(),
                              QStringLiteral("Termin gespeichert"), Wait);
}

void tst_CalendarWindow::readOnlyEventStaysWhereItIs()
{
    QQuickItem* page = m_fixture->item(QStringLiteral("calendar.page"));
    QObject* backend = page->property("backend").value<QObject*>();
    const QString anna = m_server.guid(QStringLiteral("aberg"));
    QMetaObject::invokeMethod(backend, "subscribeToUserCalendar", Q_ARG(QString, anna));
    // Listed once it came back through the settings and the synchronisation, her events loaded.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonValue& calendar : backend->property("calendars").toJsonArray()) {
                if (calendar["parent"]["guid"].toString() == anna)
                    return calendar["subscribed"].toBool() && !calendar["creator"].toString().isEmpty();
            }
            return false;
        }() && !m_fixture->session().busyObject()->isBusy(),
        Wait);
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2027-03-10"), QStringLiteral("2027-03-10T00:00:00Z")));
    const QString name =
        QStringLiteral("calendar.day.%1.2027-03-10").arg(CalendarAccount(m_server).eventNamed(QStringLiteral("Annas Termin")));
    QQuickItem* event = shown(name);
    QVERIFY(event);
    QVERIFY(!event->property("movable").toBool());
    const QPointF home(event->x(), event->y());

    drag(name, QPointF(0, 2 * 48));
    QVERIFY(event = shown(name));
    QCOMPARE(QPointF(event->x(), event->y()), home);
    // Neither a move nor a click: no question and no editor.
    QVERIFY(!m_fixture->isOpen(QStringLiteral("recurringEditDialog")));
    QVERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog")));
    QCOMPARE(storedStart(QStringLiteral("Annas Termin")), QStringLiteral("2027-03-10 10:00:00"));
}

void tst_CalendarWindow::drawnSpanStartsNewEvent()
{
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2027-03-18"), QStringLiteral("2027-03-18T00:00:00Z")));
    m_fixture->settle();
    QQuickItem* ghost = m_fixture->item(QStringLiteral("calendar.ghost"));
    QVERIFY(ghost && !ghost->isVisible());
    // From 14:05 to 15:20 in the day's column, which snap outwards to 14:00 and 15:30.
    const auto draw = [&] { drawSpan(14 + 5 / 60.0, 15 + 20 / 60.0); };
    draw();
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    const QVariantMap snippet = m_fixture->object(QStringLiteral("eventDialog"))->property("snippet").toMap();
    QCOMPARE(snippet.value("start").toString(), QStringLiteral("2027-03-18T14:00:00Z"));
    QCOMPARE(snippet.value("end").toString(), QStringLiteral("2027-03-18T15:30:00Z"));
    QVERIFY(ghost->isVisible());
    QVERIFY2(m_fixture->accessibilityFaults().isEmpty(), qPrintable(m_fixture->accessibilityFaults().join(", ")));

    // Left with Escape, nothing is stored and the drawn span goes.
    QTest::keyClick(m_fixture->window(), Qt::Key_Escape);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog")));
    QTRY_VERIFY(!ghost->isVisible());

    // Drawn again and saved, the event is stored at the drawn time.
    draw();
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->type(QStringLiteral("eventDialog.title"), QStringLiteral("Gezeichnet"));
    m_fixture->click(QStringLiteral("eventDialog.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedStart(QStringLiteral("Gezeichnet")), QStringLiteral("2027-03-18 13:00:00"), Wait);
    QTRY_VERIFY(!ghost->isVisible());
}

void tst_CalendarWindow::newEventSavedTwiceIsStoredOnce()
{
    // The window reloads its events after the server's push of a save; until then it shows the
    // new event under the guid it gave it. Held back here, as a slow line holds it.
    const QString name = QStringLiteral("Zweimal gespeichert");
    // The gate holds every later request of the connection behind a held one: a load of the
    // window's start still on its way would hold the save too.
    QTRY_VERIFY_WITH_TIMEOUT((m_fixture->settle(), !m_fixture->session().busyObject()->isBusy()), Wait);
    m_reloads.close();
    // Open again however this ends: the later cases need the window's reloads.
    const auto reopen = qScopeGuard([this] { m_reloads.open(); });
    m_fixture->click(QStringLiteral("calendar.new"));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->type(QStringLiteral("eventDialog.title"), name);
    m_fixture->click(QStringLiteral("eventDialog.save"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->object(QStringLiteral("calendar.notice"))->property("text").toString(),
                              QStringLiteral("Termin gespeichert"), Wait);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog")));
    QTRY_VERIFY_WITH_TIMEOUT(m_reloads.held() > 0, Wait);

    // Opened again at once and saved with a new title.
    QQuickItem* entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((m_fixture->settle(), entry = itemShowing(name)), Wait);
    m_fixture->click(entry->objectName());
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->type(QStringLiteral("eventDialog.title"), name + QStringLiteral(" und umbenannt"));
    m_fixture->click(QStringLiteral("eventDialog.save"));
    m_reloads.open();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->isOpen(QStringLiteral("eventDialog")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT((m_fixture->settle(), !m_fixture->session().busyObject()->isBusy()), Wait);
    QCOMPARE(CalendarAccount(m_server).eventCount(name), 0);
    QCOMPARE(CalendarAccount(m_server).eventCount(name + QStringLiteral(" und umbenannt")), 1);
}

void tst_CalendarWindow::enterWhileTheEditorGoesSavesNothingMore()
{
    const QString name = QStringLiteral("Mit Enter gespeichert");
    m_fixture->click(QStringLiteral("calendar.new"));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->type(QStringLiteral("eventDialog.title"), name);
    QTest::keyClick(m_fixture->window(), Qt::Key_Return);
    // Confirmed, the editor fades out; a second Enter of a quick hand comes now.
    QObject* dialog = m_fixture->object(QStringLiteral("eventDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("opened").toBool(), Wait);
    QVERIFY(dialog->property("visible").toBool());
    QTest::keyClick(m_fixture->window(), Qt::Key_Return);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog")));
    QTRY_VERIFY_WITH_TIMEOUT((m_fixture->settle(), !m_fixture->session().busyObject()->isBusy()), Wait);
    QCOMPARE(CalendarAccount(m_server).eventCount(name), 1);
}

void tst_CalendarWindow::weeklySeriesKeepsItsLocalTimeInTheExport()
{
    // Tuesdays at 10:00 from 22 December 2026: a calendar program that subscribes to the export
    // sees every one at 10:00 Berlin time, before 28 March 2027, in summer and after 31 October.
    const QString name = QStringLiteral("Wochenrunde");
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2026-12-22"), QStringLiteral("2026-12-22T00:00:00Z")));
    m_fixture->settle();
    drawSpan(10 + 5 / 60.0, 10 + 55 / 60.0);
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->type(QStringLiteral("eventDialog.title"), name);
    m_fixture->click(QStringLiteral("eventDialog.recurrence"));
    m_fixture->click(QStringLiteral("eventDialog.recurrence.weekly"));
    m_fixture->click(QStringLiteral("eventDialog.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedStart(name), QStringLiteral("2026-12-22 09:00:00"), Wait);

    QStringList expected;
    const QTimeZone berlin("Europe/Berlin");
    for (QDate day(2026, 12, 22); day.year() <= 2027; day = day.addDays(7))
        expected << QDateTime(day, QTime(10, 0), berlin).toUTC().toString(QStringLiteral("yyyyMMddThhmmss"));
    QJsonObject series;
    for (const QJsonValue& event : icalDocument(QStringLiteral("20261222T000000"), QStringLiteral("20271231T235959"))["events"].toArray()) {
        if (event["summary"].toString() == name)
            series = event.toObject();
    }
    QCOMPARE(series["tzid"].toString(), QStringLiteral("Europe/Berlin"));
    QCOMPARE(series["dtstart"].toString(), QStringLiteral("20261222T100000"));
    QCOMPARE(series["occurrences"].toVariant().toStringList(), expected);
}

void tst_CalendarWindow::shareLinkNamesTheAccount()
{
    QObject* backend = m_fixture->item(QStringLiteral("calendar.page"))->property("backend").value<QObject*>();
    const QString own = CalendarAccount(m_server).calendarOf(QStringLiteral("gina"));
    int row = -1;
    const QJsonArray calendars = backend->property("calendars").toJsonArray();
    for (int i = 0; i < calendars.size(); ++i) {
        if (calendars.at(i)["guid"].toString() == own)
            row = i;
    }
    QVERIFY(row >= 0);
    const auto openShare = [&] {
        m_fixture->click(QStringLiteral("calendarList.share.%1").arg(row));
        QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("calendarList.shareDialog")));
    };
    const auto closeShare = [&] {
        m_fixture->click(QStringLiteral("calendarList.shareClose"));
        QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("calendarList.shareDialog")));
    };

    // A server started for no account of the vendor (the desktop's own, or this one) is reached
    // by nobody the link is given to: the view says so and offers no link.
    openShare();
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->isOpen(QStringLiteral("calendarShare.unreachable")), Wait);
    QCOMPARE(m_fixture->text(QStringLiteral("calendarShare.unreachable")),
             QStringLiteral("Dieser Kalender liegt in einem lokalen Konto: Niemand außer dir kann ihn über einen Link "
                            "erreichen."));
    m_fixture->click(QStringLiteral("calendarShare.link"));
    QVERIFY(!m_fixture->item(QStringLiteral("calendarShare.fetchLink"))->isEnabled());
    closeShare();

    // The server of an account (the vendor's, started with "-accountId"), with the host that its
    // server.cfg names for links.
    AppServer::ServerConfig* config = m_server.server().server()->config();
    config->m_accountId = QStringLiteral("acme-7");
    config->m_publishHost = QStringLiteral("links.example.org:8444");
    openShare();
    m_fixture->click(QStringLiteral("calendarShare.link"));
    m_fixture->click(QStringLiteral("calendarList.shareSave"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->object(QStringLiteral("calendarList.notice"))->property("text").toString(),
                              QStringLiteral("Freigabe gespeichert"), Wait);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("calendarList.shareDialog")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->isOpen(QStringLiteral("calendarList.shared.%1").arg(row)), Wait);
    // At the default size the calendar's name stays whole beside its share mark.
    m_fixture->window()->resize(1152, 720);
    m_fixture->settle();
    const QStringList cutOff = m_fixture->cutOffControls().filter(QStringLiteral("calendarList."));
    m_fixture->window()->resize(1400, 1000);
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(", ")));
    openShare();
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->item(QStringLiteral("calendarShare.fetchLink"))->isEnabled(), Wait);
    QVERIFY(!m_fixture->isOpen(QStringLiteral("calendarShare.unreachable")));
    m_fixture->click(QStringLiteral("calendarShare.fetchLink"));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("calendarShare.linkDialog")));
    const QUrl link(m_fixture->text(QStringLiteral("calendarShare.linkText")));
    // The whole link shows.
    const QQuickItem* linkText = m_fixture->item(QStringLiteral("calendarShare.linkText"));
    QVERIFY2(linkText->property("contentWidth").toReal() <= linkText->width(),
             qPrintable(QStringLiteral("%1 of %2").arg(linkText->property("contentWidth").toReal()).arg(linkText->width())));
    config->m_accountId.clear();
    config->m_publishHost = QStringLiteral("localhost");
    QCOMPARE(link.scheme(), QStringLiteral("https"));
    QCOMPARE(link.authority(), QStringLiteral("links.example.org:8444"));
    const QString prefix = QStringLiteral("/orvo/published/calendar/");
    QVERIFY2(link.path().startsWith(prefix), qPrintable(link.path()));
    const QJsonObject payload = QJsonDocument::fromJson(qUncompress(QByteArray::fromBase64(
                                                            link.path().mid(prefix.size()).toLatin1(),
                                                            QByteArray::Base64UrlEncoding)))
                                    .object();
    QCOMPARE(payload["accountId"].toString(), QStringLiteral("acme-7"));
    // The token of the record stored for the calendar.
    const QString token = m_server.cell(QStringLiteral("SELECT field_value FROM field_publishtoken_data"));
    QVERIFY(!token.isEmpty());
    QCOMPARE(payload["token"].toString(), token);
    QTest::keyClick(m_fixture->window(), Qt::Key_Escape);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("calendarShare.linkDialog")));
    closeShare();
}

void tst_CalendarWindow::eventTimesFollowEachOther()
{
    const QString name = QStringLiteral("Verschoben");
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2027-03-19"), QStringLiteral("2027-03-19T00:00:00Z")));
    m_fixture->settle();
    drawSpan(10 + 5 / 60.0, 10 + 55 / 60.0);
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->type(QStringLiteral("eventDialog.title"), name);
    const auto typeIn = [&](const QString& field, const QString& text) {
        m_fixture->type(field, text);
        QTest::keyClick(m_fixture->window(), Qt::Key_Tab);
    };
    // A later begin takes the end along: the event keeps its hour.
    typeIn(QStringLiteral("eventDialog.start.time"), QStringLiteral("12:30"));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.time")), QStringLiteral("13:30"));
    typeIn(QStringLiteral("eventDialog.start.date"), QStringLiteral("22.3.2027"));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.date")), QStringLiteral("22. März 2027"));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.time")), QStringLiteral("13:30"));

    // An end before the begin is refused at its field, and the message goes once the end is
    // right again, picked from the half hours, which say how long the event then lasts.
    typeIn(QStringLiteral("eventDialog.end.time"), QStringLiteral("11:00"));
    m_fixture->click(QStringLiteral("eventDialog.save"));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.error")), QStringLiteral("Das Ende liegt vor dem Beginn"));
    m_fixture->click(QStringLiteral("eventDialog.end.timeChoices"));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog.end.timeChoicesPopup")));
    QVERIFY(shown(QStringLiteral("eventDialog.end.timeChoice.13:30")));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.timeChoice.13:30")), QStringLiteral("13:30 (1 Std.)"));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.timeChoice.12:00")), QStringLiteral("12:00"));
    QVERIFY2(m_fixture->accessibilityFaults().isEmpty(), qPrintable(m_fixture->accessibilityFaults().join(", ")));
    m_fixture->click(QStringLiteral("eventDialog.end.timeChoice.13:30"));
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog.end.timeChoicesPopup")));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.time")), QStringLiteral("13:30"));
    QCOMPARE(m_fixture->text(QStringLiteral("eventDialog.end.error")), QString());

    m_fixture->click(QStringLiteral("eventDialog.save"));
    // 12:30 to 13:30 in Berlin, a week before summer time.
    QTRY_COMPARE_WITH_TIMEOUT(storedStart(name), QStringLiteral("2027-03-22 11:30:00"), Wait);
    const QString guid = CalendarAccount(m_server).eventNamed(name);
    QCOMPARE(m_server.cell(QStringLiteral("SELECT field_value FROM field_finishdate_data JOIN entity_data"
                                          " USING (entity_id) WHERE guid = '%1'").arg(guid)),
             QStringLiteral("2027-03-22 12:30:00"));

    // Opened again, "Löschen" keeps the margin of the dialog's fields, as its other buttons do.
    QVERIFY(show(QStringLiteral("day"), QStringLiteral("2027-03-22"), QStringLiteral("2027-03-22T00:00:00Z")));
    m_fixture->click(QStringLiteral("calendar.day.%1.2027-03-22").arg(guid));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("eventDialog")));
    m_fixture->settle();
    auto* dialog = qobject_cast<QQuickItem*>(m_fixture->object(QStringLiteral("eventDialog"))->property("contentItem").value<QObject*>());
    QVERIFY(dialog);
    const QRectF fields = dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()));
    for (const QString& button : {QStringLiteral("eventDialog.delete"), QStringLiteral("eventDialog.save")}) {
        const QQuickItem* item = m_fixture->item(button);
        const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(shown.left() >= fields.left() - 0.5 && shown.right() <= fields.right() + 0.5,
                 qPrintable(QStringLiteral("%1 from %2 to %3, the fields from %4 to %5")
                                .arg(button).arg(shown.left()).arg(shown.right()).arg(fields.left()).arg(fields.right())));
    }
    QTest::keyClick(m_fixture->window(), Qt::Key_Escape);
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("eventDialog")));
}

void tst_CalendarWindow::monthEntryShowsItsWholeTextOnHover()
{
    m_fixture->window()->resize(1152, 720);
    QVERIFY(show(QStringLiteral("month"), QStringLiteral("2027-04-14"), QStringLiteral("2027-03-29T00:00:00Z")));
    const QString name = QStringLiteral("calendar.month.%1.%2").arg(CalendarAccount(m_server).eventNamed(Weekly), WeeklyDays.at(0));
    QQuickItem* entry = shown(name);
    QVERIFY2(entry, qPrintable(name));
    // Too long for its day at this size: cut short, and whole in the tooltip.
    const QString whole = QStringLiteral("09:30 ") + Weekly;
    QCOMPARE(entry->property("shortenedText").toString(), whole);
    QTest::mouseMove(m_fixture->window(), entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    // The text of the tooltip shown, which Qt Quick keeps one of per engine.
    const auto tip = [entry] {
        const QObject* shared = qmlEngine(entry)->property("_q_QQuickToolTip").value<QObject*>();
        return shared && shared->property("visible").toBool() ? shared->property("text").toString() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(tip(), whole, Wait);
}

void tst_CalendarWindow::droppedOccurrenceAsksHowFarTheMoveReaches()
{
    QVERIFY(show(QStringLiteral("week"), QStringLiteral("2027-03-02"), QStringLiteral("2027-03-01T00:00:00Z")));
    const QString name = QStringLiteral("calendar.day.%1.2027-03-02")
                             .arg(CalendarAccount(m_server).eventNamed(QStringLiteral("Jour fixe")));
    QQuickItem* occurrence = shown(name);
    QVERIFY(occurrence);
    const QPointF home(occurrence->x(), occurrence->y());

    drag(name, QPointF(0, 48));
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

void tst_CalendarWindow::occurrenceMovedAloneLeavesItsSeries()
{
    // The six weeks around April 2027 begin on Monday, 29 March.
    QVERIFY(show(QStringLiteral("month"), QStringLiteral("2027-04-14"), QStringLiteral("2027-03-29T00:00:00Z")));
    const QString series = CalendarAccount(m_server).eventNamed(Weekly);
    QVERIFY(!series.isEmpty());
    const QString third = QStringLiteral("calendar.month.%1.%2").arg(series, WeeklyDays.at(2));
    QVERIFY2(shown(third), qPrintable(third));
    QCOMPARE(monthEntries().value(series), WeeklyDays);

    // The third Wednesday, a day later: asked how far the move reaches, only this occurrence.
    drag(third, QPointF(m_fixture->item(QStringLiteral("calendar.month"))->property("cellWidth").toReal(), 0));
    QVERIFY(m_fixture->waitUntilOpened(QStringLiteral("recurringEditDialog")));
    QCOMPARE(m_fixture->object(QStringLiteral("recurringEditDialog"))->property("title").toString(),
             QStringLiteral("Wiederkehrenden Termin verschieben"));
    m_fixture->click(QStringLiteral("recurringEditDialog.single"));
    m_fixture->click(QStringLiteral("recurringEditDialog.ok"));
    QTRY_VERIFY(!m_fixture->isOpen(QStringLiteral("recurringEditDialog")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->object(QStringLiteral("calendar.notice"))->property("text").toString(),
                              QStringLiteral("Termin gespeichert"), Wait);

    // The export holds the series without that Wednesday and the occurrence on Thursday.
    QJsonArray events;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            events = icalDocument(QStringLiteral("20270329T000000"), QStringLiteral("20270510T000000"))["events"].toArray();
            int named = 0;
            for (const QJsonValue& event : events)
                named += event["summary"].toString() == Weekly;
            return named == 2;
        }(),
        Wait);
    QJsonObject kept;
    QJsonObject moved;
    for (const QJsonValue& event : events) {
        if (event["summary"].toString() != Weekly)
            continue;
        (event["rrules"].toArray().isEmpty() ? moved : kept) = event.toObject();
    }
    // The series keeps its identity ("<guid>@<host>"); the moved occurrence is an event of its own.
    QVERIFY2(kept["uid"].toString().startsWith(series + '@'),
             qPrintable(kept["uid"].toString()));
    // A series on the wall clock of its zone: saved without one, the server's (CTest's Berlin).
    QCOMPARE(kept["tzid"].toString(), QStringLiteral("Europe/Berlin"));
    QCOMPARE(kept["dtstart"].toString(), QStringLiteral("20270407T093000"));
    // Lists compared as strings, which a failure prints.
    const auto texts = [](const QJsonValue& list) { return list.toVariant().toStringList(); };
    // The rule unchanged; the week starts on Monday, said or not.
    QCOMPARE(texts(kept["rrules"]).replaceInStrings(QStringLiteral(";WKST=MO"), QString()),
             QStringList{"FREQ=WEEKLY;COUNT=5;BYDAY=WE"});
    QCOMPARE(texts(kept["exdates"]), QStringList{"20270421T093000"});
    QCOMPARE(texts(kept["occurrences"]),
             (QStringList{"20270407T073000", "20270414T073000", "20270428T073000", "20270505T073000"}));
    QCOMPARE(moved["dtstart"].toString(), QStringLiteral("20270422T073000Z"));
    QCOMPARE(moved["dtend"].toString(), QStringLiteral("20270422T083000Z"));
    QCOMPARE(texts(moved["occurrences"]), QStringList{"20270422T073000"});

    // The month shows the four that stay and the moved one, each once, as the views reload.
    const QStringList stay{WeeklyDays.at(0), WeeklyDays.at(1), WeeklyDays.at(3), WeeklyDays.at(4)};
    const QStringList thursday{QStringLiteral("2027-04-22")};
    QMap<QString, QStringList> entries;
    QTRY_VERIFY_WITH_TIMEOUT((m_fixture->settle(), entries = monthEntries(), entries.take(series) == stay)
                                 && entries.values().count(thursday) == 1,
                             Wait);
}

QTEST_MAIN(tst_CalendarWindow)
#include "tst_calendarwindow.moc"
