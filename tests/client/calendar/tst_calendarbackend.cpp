// A calendar controller fed by its backend from the real server: the events of the range in
// display time (CTest runs in Europe/Berlin), a new range loading its own events, and the edits
// of the view reported only on the server's answer: a save and a delete confirmed and seen in
// the database in UTC, a refused save reported in German with no success and the view back at
// the server's state.

#include "calendar/calendarbackend.h"
#include "calendar/calendarcontroller.h"
#include "foundation/busyobject.h"
#include "support/calendaraccount.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace CalendarRecords;

namespace {

constexpr int Wait = TaskServerFixture::Wait;

} // namespace

class tst_CalendarBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadsTheRangeInDisplayTime();
    void saveAndDeleteAreConfirmed();
    void refusedSaveIsReported();

private:
    // Sets the range (local dates, whole days) and waits until its load has ended.
    bool showRange(const QDate& first, const QDate& last);
    // "yyyy-MM-dd name @ start" of every listed snippet, in the agenda's order.
    QStringList agenda();
    // The stored start (UTC text) of the live event of that name; empty for none.
    QString storedStart(const QString& name);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<CalendarController> m_controller;
    std::unique_ptr<CalendarBackend> m_backend;
};

void tst_CalendarBackend::initTestCase()
{
    qRegisterMetaType<AppServer::CalendarEvent>("AppServer::CalendarEvent");
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    CalendarAccount::serve(m_fixture.setup);
    QVERIFY(m_fixture.start());
    const CalendarAccount calendars(m_fixture);
    // Gina's events around March 2027 (winter time until the 28th), and one of Anna's.
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Februar", "2027-02-20T09:00:00Z", "2027-02-20T10:00:00Z")));
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Planung", "2027-03-10T08:00:00Z", "2027-03-10T09:30:00Z")));
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Nachtschicht", "2027-03-11T22:30:00Z",
                                                "2027-03-12T01:00:00Z")));
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Sommerzeit", "2027-03-29T06:00:00Z",
                                                "2027-03-29T07:00:00Z")));
    QVERIFY(calendars.saved("aberg", eventRecord(ownCalendar(), "Annas", "2027-03-10T08:00:00Z", "2027-03-10T09:00:00Z")));

    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_gina->login());
}

void tst_CalendarBackend::init()
{
    m_controller = std::make_unique<CalendarController>();
    m_backend = std::make_unique<CalendarBackend>();
    m_backend->setController(m_controller.get());
    m_backend->setSession(&m_gina->session);
    QVERIFY(QTest::qWaitFor([this] { return !m_backend->busyObject()->isBusy(); }, Wait));
}

void tst_CalendarBackend::cleanup()
{
    m_backend.reset();
    m_controller.reset();
}

void tst_CalendarBackend::cleanupTestCase()
{
    m_gina.reset();
    m_fixture.stop();
}

bool tst_CalendarBackend::showRange(const QDate& first, const QDate& last)
{
    QSignalSpy updates(m_controller.get(), &CalendarController::update);
    m_controller->setRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)));
    // The range's own rebuild, then the events of the load.
    return QTest::qWaitFor([&] { return updates.count() >= 2 && !m_backend->busyObject()->isBusy(); }, Wait);
}

QStringList tst_CalendarBackend::agenda()
{
    QStringList lines;
    for (const QJsonValue& day : m_controller->agendaDays()) {
        for (const QJsonValue& snippet : day[QStringLiteral("snippets")].toArray()) {
            lines << QStringLiteral("%1 %2 @ %3")
                         .arg(day[QStringLiteral("date")].toString(), snippet[QStringLiteral("name")].toString(),
                              snippet[QStringLiteral("start")].toString());
        }
    }
    return lines;
}

QString tst_CalendarBackend::storedStart(const QString& name)
{
    const QString guid = CalendarAccount(m_fixture).eventNamed(name);
    if (guid.isEmpty())
        return QString();
    return m_fixture.cell(QStringLiteral("SELECT field_value FROM field_startdate_data JOIN entity_data USING"
                                         " (entity_id) WHERE guid = '%1'").arg(guid));
}

void tst_CalendarBackend::loadsTheRangeInDisplayTime()
{
    QVERIFY(showRange(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    // Anna's event is not Gina's; the night shift touches both its days; after the change to
    // summer time the offset is two hours.
    QCOMPARE(agenda(), QStringList({"2027-03-10 Planung @ 2027-03-10T09:00:00Z",
                                    "2027-03-11 Nachtschicht @ 2027-03-11T23:30:00Z",
                                    "2027-03-12 Nachtschicht @ 2027-03-11T23:30:00Z",
                                    "2027-03-29 Sommerzeit @ 2027-03-29T08:00:00Z"}));
    QCOMPARE(m_backend->ownCalendar().value(QStringLiteral("guid")).toString(),
             CalendarAccount(m_fixture).calendarOf(QStringLiteral("gina")));

    QVERIFY(showRange(QDate(2027, 2, 1), QDate(2027, 2, 28)));
    QCOMPARE(agenda(), QStringList{"2027-02-20 Februar @ 2027-02-20T10:00:00Z"});
}

void tst_CalendarBackend::saveAndDeleteAreConfirmed()
{
    QVERIFY(showRange(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QSignalSpy spawned(m_backend.get(), &CalendarBackend::spawnedEvent);
    QSignalSpy deleted(m_backend.get(), &CalendarBackend::deletedEvent);
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);

    const QJsonObject snippet{{"start", "2027-03-15T14:00:00Z"}, {"end", "2027-03-15T15:30:00Z"}};
    m_controller->saveEvent({{"name", "Abnahme"}, {"calendar", m_backend->ownCalendar()}}, snippet, snippet, "all");
    // Shown at once, confirmed only by the answer.
    QVERIFY(agenda().contains("2027-03-15 Abnahme @ 2027-03-15T14:00:00Z"));
    QVERIFY(spawned.wait(Wait));
    QCOMPARE(spawned.count(), 1);
    QCOMPARE(spawned.at(0).at(0).toJsonObject().value("start").toString(), QString("2027-03-15T13:00:00Z"));
    QCOMPARE(storedStart("Abnahme"), QString("2027-03-15 13:00:00"));

    // The push reloads the event under the server's guid, which the delete names.
    const QString stored = CalendarAccount(m_fixture).eventNamed("Abnahme");
    QVERIFY(QTest::qWaitFor([&] { return !m_controller->eventFromGuid(stored).guid().isEmpty(); }, Wait));
    m_controller->deleteEvent({{"guid", stored}}, {}, "all");
    QVERIFY(!agenda().join('\n').contains("Abnahme"));
    QVERIFY(deleted.wait(Wait));
    QCOMPARE(deleted.at(0).at(0).toJsonObject().value("guid").toString(), stored);
    QVERIFY(CalendarAccount(m_fixture).eventNamed("Abnahme").isEmpty());
    QCOMPARE(failed.count(), 0);
    QCOMPARE(spawned.count(), 1);
}

void tst_CalendarBackend::refusedSaveIsReported()
{
    QVERIFY(showRange(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QSignalSpy spawned(m_backend.get(), &CalendarBackend::spawnedEvent);
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);

    // A participant who is no user: the server refuses the whole save.
    const QJsonObject snippet{{"start", "2027-03-16T09:00:00Z"}, {"end", "2027-03-16T10:00:00Z"}};
    m_controller->saveEvent({{"name", "Abgelehnt"},
                             {"calendar", m_backend->ownCalendar()},
                             {"participants", QJsonArray{TaskServerFixture::unknownGuid()}}},
                            snippet, snippet, "all");
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.at(0).at(0).toString(), QString("Die Eingabe wurde vom Server abgelehnt."));
    QVERIFY(storedStart("Abgelehnt").isEmpty());
    // The view goes back to what the server holds.
    QVERIFY(QTest::qWaitFor([this] { return !agenda().join('\n').contains("Abgelehnt"); }, Wait));
    QVERIFY(!spawned.wait(500));
    QCOMPARE(failed.count(), 1);
}

QTEST_MAIN(tst_CalendarBackend)
#include "tst_calendarbackend.moc"
