// A calendar controller fed by its backend from the real server: the events of the range in
// display time (CTest runs in Europe/Berlin), a new range loading its own events, and the edits
// of the view reported only on the server's answer: a save and a delete confirmed and seen in
// the database in UTC, a refused save reported in German with no success and the view back at
// the server's state. The calendar list with two users, Gina (A) and Anna (B): empty settings
// list the personal and the projects calendar, a subscription to Anna's calendar comes back
// through the settings with her events read-only and reloaded on her saves, Gina's save into
// Anna's calendar refused with the view back at the server's state, a superseded load
// never shows, a failed list write is reported, and sharing reaches the list through the push.

#include "calendar/calendarbackend.h"
#include "calendar/calendarcontroller.h"
#include "foundation/busyobject.h"
#include "support/calendaraccount.h"
#include "support/desktopsession.h"
#include "support/asyncoutcome.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "foundation/asyncresult.h"
#include "foundation/palette.h"
#include "session/shareduserdata.h"
#include "session/usercache.h"
#include "publish/publish.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace CalendarRecords;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("CalendarBackendFaults");

QJsonObject calendarOwnedBy(const QJsonArray& calendars, const QString& ownerGuid)
{
    for (const QJsonValue& calendar : calendars) {
        if (calendar["parent"]["guid"].toString() == ownerGuid)
            return calendar.toObject();
    }
    return {};
}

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
    void createTaskFromEvent_data();
    void createTaskFromEvent();
    void emptySettingsListPersonalAndProjects();
    void subscribedUserCalendarIsReadOnlyAndFollowsSaves();
    void supersededLoadIsDropped();
    void failedListWriteIsReported_data();
    void failedListWriteIsReported();
    void sharingReachesTheList();
    void savingIntoAColleaguesCalendarIsRefused();

private:
    // A backend of the session with its own controller, its first synchronisation done.
    std::unique_ptr<CalendarBackend> backendOf(DesktopSession& session, CalendarController& controller);
    // Gina's list with Anna's calendar, once the server knows that calendar.
    bool subscribeToAnna();
    // Sets the range (local dates, whole days) and waits until its load has ended.
    bool showRange(const QDate& first, const QDate& last);
    // "yyyy-MM-dd name @ start" of every listed snippet, in the agenda's order.
    QStringList agenda();
    // The stored start (UTC text) of the live event of that name; empty for none.
    QString storedStart(const QString& name);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DesktopSession> m_owner;
    std::unique_ptr<CalendarController> m_controller;
    std::unique_ptr<CalendarBackend> m_backend;
};

void tst_CalendarBackend::initTestCase()
{
    qRegisterMetaType<AppServer::CalendarEvent>("AppServer::CalendarEvent");
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    CalendarAccount::serve(m_fixture.setup);
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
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
    // Olaf has no calendar on the server yet.
    m_owner = std::make_unique<DesktopSession>();
    m_owner->useAccount(m_fixture.server(), QStringLiteral("owner"), TaskAccount::password());
    QVERIFY(m_owner->login());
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
    m_owner.reset();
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

void tst_CalendarBackend::createTaskFromEvent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("refuseTask");
    QTest::newRow("own task") << "Mit Aufgabe" << "" << false;
    QTest::newRow("task in a project") << "Mit Projektaufgabe" << "P" << false;
    // The task is refused: the event is still saved, without a work item, and the failure shown.
    QTest::newRow("task refused") << "Ohne Aufgabe" << "" << true;
}

void tst_CalendarBackend::createTaskFromEvent()
{
    QFETCH(QString, name);
    QFETCH(QString, project);
    QFETCH(bool, refuseTask);
    // April holds no other test's events.
    QVERIFY(showRange(QDate(2027, 4, 1), QDate(2027, 4, 30)));
    QSignalSpy spawned(m_backend.get(), &CalendarBackend::spawnedEvent);
    QSignalSpy tasks(m_backend.get(), &CalendarBackend::spawnedTask);
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);
    QSignalSpy taskFailed(m_backend.get(), &CalendarBackend::taskFailed);

    if (refuseTask)
        QCOMPARE(ServerPeer::askOn(m_gina->session, Faults, "FailNext", {{"fragment", "INSERT"}, {"count", 1}}).code, 0);
    const QString projectGuid = project.isEmpty() ? QString() : m_fixture.guid(project);
    const QJsonObject snippet{{"start", "2027-04-14T09:00:00Z"}, {"end", "2027-04-14T10:00:00Z"}};
    m_controller->saveEvent({{"name", name}, {"calendar", m_backend->ownCalendar()}, {"spawnTask", true},
                             {"taskProject", projectGuid}},
                            snippet, snippet, "all");
    QVERIFY(QTest::qWaitFor([&] { return spawned.count() + tasks.count() > 0; }, Wait));
    const QString event = CalendarAccount(m_fixture).eventNamed(name);
    QVERIFY(!event.isEmpty());
    const QString linked = CalendarAccount(m_fixture).taskOf(event);
    if (refuseTask) {
        QCOMPARE(tasks.count(), 0);
        QCOMPARE(spawned.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(taskFailed.count(), 1, Wait);
        QCOMPARE(taskFailed.at(0).at(0).toString(), QString("Der Server konnte die Änderung nicht ausführen."));
        QCOMPARE(failed.count(), 0);
        QVERIFY(linked.isEmpty());
        return;
    }
    QCOMPARE(spawned.count(), 0);
    QCOMPARE(tasks.count(), 1);
    const QJsonObject stored = tasks.at(0).at(0).toJsonObject();
    const QString task = stored.value("taskProject").toString();
    QCOMPARE(linked, task);
    QCOMPARE(stored.value("workItems").toArray().at(0).toObject().value("guid").toString(), task);
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT n.field_value FROM entity_data e JOIN field_name_data n ON"
                                           " n.entity_id = e.entity_id WHERE e.guid = '%1'").arg(task)),
             name);
    if (!project.isEmpty()) {
        m_fixture.account.insert(name, task);
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.linksFrom(project, "child").contains(name), Wait);
    }
    QCOMPARE(failed.count(), 0);
    QCOMPARE(taskFailed.count(), 0);
}

void tst_CalendarBackend::savingIntoAColleaguesCalendarIsRefused()
{
    QVERIFY(subscribeToAnna());
    QVERIFY(showRange(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    const QJsonObject annas = calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg"));
    QSignalSpy spawned(m_backend.get(), &CalendarBackend::spawnedEvent);
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);
    QSignalSpy listFailed(m_backend.get(), &CalendarBackend::listChangeFailed);

    const QJsonObject snippet{{"start", "2027-03-18T09:00:00Z"}, {"end", "2027-03-18T10:00:00Z"}};
    m_controller->saveEvent({{"name", "Fremd"}, {"calendar", annas}}, snippet, snippet, "all");
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.at(0).at(0).toString(), QString("Dafür fehlen dir die Rechte."));
    QVERIFY(CalendarAccount(m_fixture).eventNamed("Fremd").isEmpty());
    // Gina's view drops the event it showed before the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!agenda().join('\n').contains("Fremd") && !m_backend->busyObject()->isBusy(), Wait);
    QVERIFY(agenda().contains("2027-03-10 Annas @ 2027-03-10T09:00:00Z"));
    QCOMPARE(spawned.count(), 0);
    // An event edit is no list change.
    QCOMPARE(listFailed.count(), 0);

    m_backend->delistCalendar(annas);
    QTRY_VERIFY_WITH_TIMEOUT(calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg")).isEmpty()
                                 && !m_backend->busyObject()->isBusy(), Wait);
}

std::unique_ptr<CalendarBackend> tst_CalendarBackend::backendOf(DesktopSession& session, CalendarController& controller)
{
    auto backend = std::make_unique<CalendarBackend>();
    QSignalSpy listed(backend.get(), &CalendarBackend::calendarsChanged);
    backend->setController(&controller);
    backend->setSession(&session.session);
    if (!QTest::qWaitFor([&] { return listed.count() > 0 && !backend->busyObject()->isBusy(); }, Wait))
        return nullptr;
    return backend;
}

bool tst_CalendarBackend::subscribeToAnna()
{
    const QString anna = m_fixture.guid("aberg");
    m_backend->subscribeToUserCalendar(anna);
    // Back through the settings document and the synchronisation, linked to her calendar.
    const bool ok = QTest::qWaitFor(
        [&] {
            const QJsonObject calendar = calendarOwnedBy(m_backend->calendars(), anna);
            return !calendar["creator"].toString().isEmpty() && calendar["subscribed"].toBool()
                && !m_backend->busyObject()->isBusy();
        },
        Wait);
    return ok;
}

void tst_CalendarBackend::emptySettingsListPersonalAndProjects()
{
    CalendarController controller;
    const auto backend = backendOf(*m_owner, controller);
    QVERIFY(backend);
    const QJsonArray calendars = backend->calendars();
    QCOMPARE(calendars.size(), 2);
    QCOMPARE(calendars[0]["class"].toString(), QString("currentUser"));
    QCOMPARE(calendars[0]["parent"]["guid"].toString(), m_fixture.guid("owner"));
    QCOMPARE(calendars[0]["name"].toString(), m_owner->session.userCache()->aquire(m_fixture.guid("owner"), true)->fullname());
    QVERIFY(!calendars[0]["name"].toString().isEmpty());
    QCOMPARE(calendars[1]["class"].toString(), QString("allProjects"));
    QCOMPARE(calendars[1]["name"].toString(), QString("Projekte"));
    QCOMPARE(calendars[1]["color"].toString(),
             Palette::instance()->color(Palette::Green, Palette::Shade500).name().mid(1));
    QVERIFY(calendars[0]["subscribed"].toBool() && calendars[1]["subscribed"].toBool());
    QCOMPARE(controller.calendars().size(), 2);
}

void tst_CalendarBackend::subscribedUserCalendarIsReadOnlyAndFollowsSaves()
{
    QVERIFY(subscribeToAnna());
    const QJsonObject annas = calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg"));
    QCOMPARE(annas["guid"].toString(), CalendarAccount(m_fixture).calendarOf("aberg"));
    QVERIFY(showRange(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QVERIFY(agenda().contains("2027-03-10 Annas @ 2027-03-10T09:00:00Z"));
    const QString annasEvent = CalendarAccount(m_fixture).eventNamed("Annas");
    QCOMPARE(m_controller->eventFromGuid(annasEvent).writeAccess(), false);
    QCOMPARE(m_controller->eventFromGuid(CalendarAccount(m_fixture).eventNamed("Planung")).writeAccess(), true);

    // Anna's save reaches Gina's view through the push alone.
    QVERIFY(CalendarAccount(m_fixture).saved(
        "aberg", eventRecord(ownCalendar(), "Annas Neues", "2027-03-17T08:00:00Z", "2027-03-17T09:00:00Z")));
    QTRY_VERIFY_WITH_TIMEOUT(agenda().contains("2027-03-17 Annas Neues @ 2027-03-17T09:00:00Z"), Wait);

    m_backend->delistCalendar(annas);
    QTRY_VERIFY_WITH_TIMEOUT(calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg")).isEmpty()
                                 && !m_backend->busyObject()->isBusy(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!agenda().join('\n').contains("Annas"), Wait);
}

void tst_CalendarBackend::supersededLoadIsDropped()
{
    QVERIFY(showRange(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    bool februaryShown = false;
    connect(m_controller.get(), &CalendarController::update, this,
            [&] { februaryShown = februaryShown || agenda().join('\n').contains("Februar"); });
    // February's load is still on its way when March is asked for again.
    m_controller->setRange(QDateTime(QDate(2027, 2, 1), QTime(0, 0)), QDateTime(QDate(2027, 2, 28), QTime(23, 59, 59)));
    m_controller->setRange(QDateTime(QDate(2027, 3, 1), QTime(0, 0)), QDateTime(QDate(2027, 3, 31), QTime(23, 59, 59)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_backend->busyObject()->isBusy() && agenda().size() == 4, Wait);
    QVERIFY(!februaryShown);
    QVERIFY(agenda().contains("2027-03-10 Planung @ 2027-03-10T09:00:00Z"));

    // Without a range nothing is asked for.
    CalendarController rangeless;
    m_backend->setController(&rangeless);
    AsyncResult* result = m_backend->load();
    QVERIFY(result->isFinished());
    QVERIFY(!result->isSuccess());
}

void tst_CalendarBackend::failedListWriteIsReported_data()
{
    QTest::addColumn<int>("failingWrites");
    // The user property is written first, then the settings document.
    QTest::newRow("subscriptions") << 1;
    QTest::newRow("subscriptions and document") << 2;
}

void tst_CalendarBackend::failedListWriteIsReported()
{
    QFETCH(int, failingWrites);
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);
    QSignalSpy listFailed(m_backend.get(), &CalendarBackend::listChangeFailed);
    const QJsonObject projects = m_backend->calendars()[1].toObject();
    QCOMPARE(ServerPeer::askOn(m_gina->session, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", failingWrites}}).code, 0);
    m_backend->toggleCalendarSubscription(projects);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), failingWrites, Wait);
    for (const QList<QVariant>& failure : failed)
        QCOMPARE(failure.at(0).toString(), QString("Der Server konnte die Änderung nicht ausführen."));
    // The calendar list shows these where the change was made.
    QCOMPARE(listFailed.count(), failingWrites);
    QCOMPARE(ServerPeer::askOn(m_gina->session, Faults, "FailNext", {{"count", 0}}).code, 0);
    // Switched back on for the other tests.
    m_backend->toggleCalendarSubscription(projects);
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->calendars().at(1)["subscribed"].toBool() && !m_backend->busyObject()->isBusy(), Wait);
}

void tst_CalendarBackend::sharingReachesTheList()
{
    const RawAnswer saved = ServerPeer::askOn(m_gina->session, "PublishServer", "PublishSave", {{"publish", QVariantMap{}}});
    QCOMPARE(saved.code, 0);
    const QJsonObject publish = QJsonObject::fromVariantMap(saved.data.value("savedPublish").toMap());
    const QString publishGuid = Publish::fromJson(publish).guid();
    QVERIFY(!publishGuid.isEmpty());
    const QJsonObject own = m_backend->ownCalendar();

    // A view reads the list again only when told it changed: a list that changes unannounced
    // leaves the view acting on an old one (a share dialog opened on the list's row showed the
    // calendar unshared). Every turn of the event loop compares the list with the one announced.
    QJsonArray announced = m_backend->calendars();
    connect(m_backend.get(), &CalendarBackend::calendarsChanged, this, [&] { announced = m_backend->calendars(); });
    int unannounced = 0;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] { unannounced += m_backend->calendars() != announced; });
    watch.start();

    // A record shares the calendar, an empty one ends the sharing; the push brings either into the list.
    for (const QJsonObject& record : {publish, QJsonObject(), publish, QJsonObject()}) {
        const QJsonArray expected = record.isEmpty() ? QJsonArray() : QJsonArray{publishGuid};
        AsyncResult* result = m_backend->setCalendarPublisher(own, record);
        QVERIFY(outcomeOf(result, Wait).success);
        QTRY_COMPARE_WITH_TIMEOUT(calendarOwnedBy(announced, m_fixture.guid("gina"))["publishedBy"].toArray(), expected, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_backend->busyObject()->isBusy(), Wait);
    }
    watch.stop();
    QCOMPARE(unannounced, 0);

    // Anna's calendar is not Gina's to share.
    QVERIFY(subscribeToAnna());
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);
    AsyncResult* refused = m_backend->setCalendarPublisher(calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg")), publish);
    QVERIFY(!outcomeOf(refused, Wait).success);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, Wait);
    QCOMPARE(failed.at(0).at(0).toString(), QString("Dafür fehlen dir die Rechte."));
    m_backend->delistCalendar(calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg")));
    QTRY_VERIFY_WITH_TIMEOUT(calendarOwnedBy(m_backend->calendars(), m_fixture.guid("aberg")).isEmpty()
                                 && !m_backend->busyObject()->isBusy(), Wait);
}

QTEST_MAIN(tst_CalendarBackend)
#include "tst_calendarbackend.moc"
