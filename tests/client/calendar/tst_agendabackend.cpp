// One user's agenda in a calendar controller, fed from the real server: the events of the user's
// calendar and those the user takes part in, the own calendar named after the agenda's user, a
// reload on another session's save, edits reported only on the server's answer, a task made
// from an event (and an event saved without its task when the task is refused), and only the
// newest range shown; an agenda the server refuses shows nothing in its place.

#include "calendar/agendabackend.h"
#include "calendar/calendarcontroller.h"
#include "foundation/asyncresult.h"
#include "files/fileclient.h"
#include "foundation/busyobject.h"
#include "support/asyncoutcome.h"
#include "support/calendaraccount.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace CalendarRecords;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("AgendaFaults");

// A controller with its agenda backend on one session.
struct Agenda
{
    Agenda(OrvoSession& session, const QString& userGuid)
    {
        backend.setUserGuid(userGuid);
        backend.setController(&controller);
        backend.setSession(&session);
    }

    // Shows the whole days first..last (another range than the shown one) and waits until the
    // loads have ended: the range's own, and the one after it when a load was running.
    bool show(const QDate& first, const QDate& last)
    {
        controller.setRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)));
        return QTest::qWaitFor([this] { return !backend.busyObject()->isBusy(); }, Wait);
    }

    // The names of the listed snippets, each once, sorted.
    QStringList names()
    {
        QStringList names;
        for (const QJsonValue& day : controller.agendaDays()) {
            for (const QJsonValue& snippet : day[QStringLiteral("snippets")].toArray()) {
                const QString name = snippet[QStringLiteral("name")].toString();
                if (!names.contains(name))
                    names << name;
            }
        }
        names.sort();
        return names;
    }

    // The name of the listed personal calendar of that user; a null text for none.
    QString calendarNameOf(const QString& userGuid) const
    {
        for (const AppServer::Calendar& calendar : controller.calendars()) {
            if (calendar.calendarClass() == QLatin1String("currentUser")
                && calendar.parent().value(QStringLiteral("guid")).toString() == userGuid)
                return calendar.name();
        }
        return QString();
    }

    CalendarController controller;
    AgendaBackend backend;
};

} // namespace

class tst_AgendaBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void agendaOfAUser_data();
    void agendaOfAUser();
    void reloadsOnAnotherSessionsSave();
    void refusedSaveIsReported();
    void createTaskFromEvent_data();
    void createTaskFromEvent();
    void onlyTheNewestRangeIsShown();
    void loadWithoutWhatItNeedsSendsNothing();
    void refusedAgendaShowsNoOtherOne();

private:
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    void fail(const QString& user, const QString& fragment, int count);
    // The events of the name on the server, live ones only.
    QString eventGuid(const QString& name) { return CalendarAccount(m_fixture).eventNamed(name); }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_AgendaBackend::initTestCase()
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
    const QString gina = m_fixture.guid("gina");
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Planung", "2027-03-10T08:00:00Z", "2027-03-10T09:30:00Z")));
    QVariantMap meeting = eventRecord(ownCalendar(), "Abstimmung", "2027-03-11T10:00:00Z", "2027-03-11T11:00:00Z");
    meeting.insert("participants", QStringList{gina});
    QVERIFY(calendars.saved("aberg", meeting));
    QVERIFY(calendars.saved("aberg", eventRecord(ownCalendar(), "Annas", "2027-03-12T08:00:00Z", "2027-03-12T09:00:00Z")));
    QVERIFY(calendars.saved("gina", eventRecord(ownCalendar(), "Februar", "2027-02-20T09:00:00Z", "2027-02-20T10:00:00Z")));

    for (const QString user : {"gina", "aberg", "admin"}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY(desktop->login());
        m_sessions[user] = std::move(desktop);
    }
}

void tst_AgendaBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

void tst_AgendaBackend::fail(const QString& user, const QString& fragment, int count)
{
    QCOMPARE(ServerPeer::askOn(session(user), Faults, "FailNext", {{"fragment", fragment}, {"count", count}}).code, 0);
}

void tst_AgendaBackend::agendaOfAUser_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("ownName");
    // Gina's own event and Anna's that Gina takes part in; the same agenda seen by the
    // administrator (who may read other users' agendas): Anna's calendar, shown through the
    // meeting, must take Gina's place in neither.
    QTest::newRow("own") << "gina" << "gina" << "aberg" << QStringList{"Abstimmung", "Planung"} << "Gina Rauch";
    QTest::newRow("colleague") << "admin" << "gina" << "aberg" << QStringList{"Abstimmung", "Planung"}
                               << "Gina Rauch";
}

void tst_AgendaBackend::agendaOfAUser()
{
    QFETCH(QString, viewer);
    QFETCH(QString, owner);
    QFETCH(QString, other);
    QFETCH(QStringList, events);
    QFETCH(QString, ownName);
    Agenda agenda(session(viewer), m_fixture.guid(owner));
    QSignalSpy hasEvents(&agenda.backend, &AgendaBackend::hasEventsChanged);
    QVERIFY(agenda.show(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QCOMPARE(agenda.names(), events);
    QVERIFY(agenda.backend.hasEvents());
    QCOMPARE(hasEvents.count(), 1);
    QVERIFY(agenda.backend.watchedGuids().contains(eventGuid("Abstimmung")));
    // The agenda user's calendar is theirs, even if the record arrives after the answer.
    QTRY_COMPARE_WITH_TIMEOUT(agenda.calendarNameOf(m_fixture.guid(owner)), ownName, Wait);
    const QString otherName = agenda.calendarNameOf(m_fixture.guid(other));
    QVERIFY(!otherName.isNull());
    QVERIFY(otherName != ownName);

    // A range without events empties the agenda.
    QVERIFY(agenda.show(QDate(2027, 6, 1), QDate(2027, 6, 30)));
    QCOMPARE(agenda.names(), QStringList());
    QVERIFY(!agenda.backend.hasEvents());
    QCOMPARE(hasEvents.count(), 2);
}

void tst_AgendaBackend::reloadsOnAnotherSessionsSave()
{
    Agenda agenda(session("aberg"), m_fixture.guid("aberg"));
    QVERIFY(agenda.show(QDate(2027, 4, 1), QDate(2027, 4, 30)));
    QCOMPARE(agenda.names(), QStringList());
    QVariantMap invitation = eventRecord(ownCalendar(), "Einladung", "2027-04-05T10:00:00Z", "2027-04-05T11:00:00Z");
    invitation.insert("participants", QStringList{m_fixture.guid("aberg")});
    QVERIFY(CalendarAccount(m_fixture).saved("gina", invitation));
    QTRY_COMPARE_WITH_TIMEOUT(agenda.names(), QStringList{"Einladung"}, Wait);
}

void tst_AgendaBackend::refusedSaveIsReported()
{
    Agenda agenda(session("gina"), m_fixture.guid("gina"));
    QVERIFY(agenda.show(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QSignalSpy spawned(&agenda.backend, &AgendaBackend::spawnedEvent);
    QSignalSpy failed(&agenda.backend, &AgendaBackend::editFailed);
    const QJsonObject own = agenda.controller.calendarObject(CalendarAccount(m_fixture).calendarOf("gina"));
    QVERIFY(!own.isEmpty());

    fail("gina", "INSERT", 1);
    const QJsonObject snippet{{"start", "2027-03-16T09:00:00Z"}, {"end", "2027-03-16T10:00:00Z"}};
    agenda.controller.saveEvent({{"name", "Abgelehnt"}, {"calendar", own}}, snippet, snippet, "all");
    // Shown at once, gone again when the server has refused it.
    QVERIFY(agenda.names().contains("Abgelehnt"));
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.at(0).at(0).toString(), QString("Der Server konnte die Änderung nicht ausführen."));
    QTRY_VERIFY_WITH_TIMEOUT(!agenda.names().contains("Abgelehnt"), Wait);
    QVERIFY(eventGuid("Abgelehnt").isEmpty());
    QCOMPARE(spawned.count(), 0);
    QCOMPARE(failed.count(), 1);
}

void tst_AgendaBackend::createTaskFromEvent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refuseTask");
    QTest::newRow("created") << "Mit Aufgabe" << false;
    // The task is refused: the event is still saved, without a work item, and the failure shown.
    QTest::newRow("task refused") << "Ohne Aufgabe" << true;
}

void tst_AgendaBackend::createTaskFromEvent()
{
    QFETCH(QString, name);
    QFETCH(bool, refuseTask);
    Agenda agenda(session("gina"), m_fixture.guid("gina"));
    QVERIFY(agenda.show(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QSignalSpy spawned(&agenda.backend, &AgendaBackend::spawnedEvent);
    QSignalSpy tasks(&agenda.backend, &AgendaBackend::spawnedTask);
    QSignalSpy failed(&agenda.backend, &AgendaBackend::editFailed);
    const QJsonObject own = agenda.controller.calendarObject(CalendarAccount(m_fixture).calendarOf("gina"));

    if (refuseTask)
        fail("gina", "INSERT", 1);
    const QJsonObject snippet{{"start", "2027-03-17T09:00:00Z"}, {"end", "2027-03-17T10:00:00Z"}};
    agenda.controller.saveEvent({{"name", name}, {"calendar", own}, {"spawnTask", true}}, snippet, snippet, "all");
    QVERIFY(spawned.wait(Wait));
    const QString event = eventGuid(name);
    QVERIFY(!event.isEmpty());
    const QString linked = CalendarAccount(m_fixture).taskOf(event);
    if (refuseTask) {
        QCOMPARE(tasks.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QString("Der Server konnte die Änderung nicht ausführen."));
        QVERIFY(linked.isEmpty());
        return;
    }
    QCOMPARE(tasks.count(), 1);
    QCOMPARE(failed.count(), 0);
    const QString task = tasks.at(0).at(0).toString();
    QCOMPARE(linked, task);
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT n.field_value FROM entity_data e JOIN field_name_data n ON"
                                           " n.entity_id = e.entity_id WHERE e.guid = '%1'").arg(task)),
             name);
    // The reload after the save watches the task, so a file under it reloads the agenda.
    QTRY_VERIFY_WITH_TIMEOUT(agenda.backend.watchedGuids().contains(task), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!agenda.backend.busyObject()->isBusy(), Wait);
    QSignalSpy updates(&agenda.controller, &CalendarController::update);
    agenda.backend.onFileModified(QString(), TaskServerFixture::unknownGuid(), QString());
    QVERIFY(!agenda.backend.busyObject()->isBusy());
    // A file uploaded under the task reloads the agenda through the file push.
    QFile file(m_dir.filePath(QStringLiteral("protokoll.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Protokoll");
    file.close();
    auto* files = session("gina").createClient<AppServer::FileClient>(OrvoSession::Secondary);
    QVERIFY(files);
    QSignalSpy uploaded(files, &AppServer::FileClient::sigFileUploaded);
    QVERIFY(files->uploadFile(task, QStringLiteral("attachment"), file.fileName()));
    QVERIFY(updates.wait(Wait));
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, Wait);
    files->setDone();
}

void tst_AgendaBackend::onlyTheNewestRangeIsShown()
{
    Agenda agenda(session("gina"), m_fixture.guid("gina"));
    QVERIFY(agenda.show(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    // March's load is still running when February is asked for: February's runs after it.
    agenda.controller.setRange(QDateTime(QDate(2027, 3, 1), QTime(0, 0)), QDateTime(QDate(2027, 3, 30), QTime(0, 0)));
    AsyncResult* march = agenda.backend.load();
    agenda.controller.setRange(QDateTime(QDate(2027, 2, 1), QTime(0, 0)), QDateTime(QDate(2027, 2, 28), QTime(0, 0)));
    QCOMPARE(agenda.backend.load(), march);
    QVERIFY(outcomeOf(march, Wait).finished);
    QTRY_VERIFY_WITH_TIMEOUT(!agenda.backend.busyObject()->isBusy(), Wait);
    QCOMPARE(agenda.names(), QStringList{"Februar"});
}

void tst_AgendaBackend::loadWithoutWhatItNeedsSendsNothing()
{
    AgendaBackend noUser;
    noUser.setSession(&session("gina"));
    CalendarController controller;
    controller.setRange(QDateTime(QDate(2027, 3, 1), QTime(0, 0)), QDateTime(QDate(2027, 3, 31), QTime(0, 0)));
    noUser.setController(&controller);
    AgendaBackend noController;
    noController.setSession(&session("gina"));
    noController.setUserGuid(m_fixture.guid("gina"));
    AgendaBackend noRange;
    CalendarController empty;
    noRange.setSession(&session("gina"));
    noRange.setUserGuid(m_fixture.guid("gina"));
    noRange.setController(&empty);
    for (AgendaBackend* backend : {&noUser, &noController, &noRange}) {
        AsyncResult* result = backend->load();
        QVERIFY(result->isFinished());
        QVERIFY(!result->isSuccess());
        QVERIFY(!backend->busyObject()->isBusy());
    }
}

void tst_AgendaBackend::refusedAgendaShowsNoOtherOne()
{
    Agenda agenda(session("gina"), m_fixture.guid("gina"));
    QVERIFY(agenda.show(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    QVERIFY(agenda.names().contains("Planung"));
    QSignalSpy failed(&agenda.backend, &AgendaBackend::editFailed);

    // Gina may not read Anna's agenda: her own must not stand in for it.
    agenda.backend.setUserGuid(m_fixture.guid("aberg"));
    agenda.backend.load();
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.at(0).at(0).toString(), QString("Dafür fehlen dir die Rechte."));
    QCOMPARE(agenda.names(), QStringList());
    QVERIFY(!agenda.backend.hasEvents());
    QTRY_VERIFY_WITH_TIMEOUT(!agenda.backend.busyObject()->isBusy(), Wait);
    QCOMPARE(failed.count(), 1);
}

QTEST_MAIN(tst_AgendaBackend)
#include "tst_agendabackend.moc"
