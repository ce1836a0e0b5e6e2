// The date event list against the real server (a TaskAccount; tasks of P with named planning
// dates): the events of a local day and those of a name, each with its owner and its date in
// local time (CTest runs in Europe/Berlin); a filter typed while a request runs is sent after
// it, only the latest one; a failed request is reported and leaves the list as it was; clear()
// waits for the running request; a new session asks the last filter again.

#include "calendar/dateeventlistbackend.h"
#include "calendar/datetimeevent.h"
#include "foundation/busyobject.h"
#include "framework/entitysemantics.h"
#include "framework/genericmodel.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The fault module is registered under this name in initTestCase() and addressed by the same name
// in the failure test, so both must use this constant.
const QString Faults = QStringLiteral("DateEventFaults");

// One named planning date of a task (UTC wire text).
struct NamedDate
{
    // The fixture creates the task under this name and later finds its guid by it.
    const char* task;
    // The ControllingServer function that sets the date. Due dates and estimated start dates are
    // mixed, so the listing has to gather both kinds.
    const char* function;
    const char* dateTime;
    // Decoded as UTF-8, unlike the Latin-1 dateTime, so a name may hold umlauts.
    const char* name;
};
// Berlin is at UTC+2 in May: 16:00 becomes 18:00 and 06:00 becomes 08:00 on 5 May, while 22:30
// becomes 00:30 on 6 May. All three share one UTC date, so a listing that split the days in UTC
// would show Gamma on the wrong one.
const NamedDate Dates[] = {
    {"TAlpha", "ControllingSetDueDate", "2027-05-05 16:00:00", "Abnahme Alpha"},
    {"TBeta", "ControllingSetEstimatedStartDate", "2027-05-05 06:00:00", "Kickoff Beta"},
    // 23:30 UTC is already the next local day.
    {"TGamma", "ControllingSetDueDate", "2027-05-05 22:30:00", "Abnahme Gamma"},
};

} // namespace

// The server, its three dated tasks and gina's login are set up once and shared by all tests; only
// the backend is new for each. A test must therefore leave the session usable and count requests
// from its own start.
class tst_DateEventListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lists_data();
    void lists();
    void itemsCarryOwnerAndLocalTime();
    void filterTypedWhileBusyIsSentAfterwards();
    void failureIsReportedAndKeepsTheList();
    void clearWaitsForTheRunningLoad();
    void newSessionLoadsTheLastFilter();

private:
    // "name @ local ISO date-time" of every listed event, sorted.
    QStringList listed() const;
    // The count is the total since the spy was made, not the number of further loads. It must
    // match exactly in the end, so one load too many fails as well.
    bool waitLoaded(QSignalSpy& loaded, int count);

    // Members are destroyed in reverse order: the backend goes before the session it points to,
    // and the server fixture before the request log and this directory.
    QTemporaryDir m_dir;
    // Records the parameters of each listing request. It keeps growing from test to test, which is
    // why tests remember its size first and look only at what follows.
    RequestParamLog m_requests{QStringLiteral("ControllingServer"), QStringLiteral("ControllingListDateEvents")};
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DateEventListBackend> m_backend;
};

void tst_DateEventListBackend::initTestCase()
{
    // A skip here skips every test of the class; a null pointer means that nothing is missing.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    const TestServer::ModuleFactory log = m_requests.factory();
    // Sessions and modules have to be set before start(). The factory is captured by value because
    // the fixture keeps this function after the local variable is gone.
    m_fixture.setup.modules = [log](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        log(modules);
    };
    QVERIFY(m_fixture.start());
    // The dates are written by admin but listed by gina, so the tests also cover reading what
    // another user planned. The task must exist before its guid can be asked.
    for (const NamedDate& date : Dates) {
        QVERIFY(m_fixture.addTask(date.task, QStringLiteral("P")));
        const QVariantMap params{{"srcObjGuid", m_fixture.guid(date.task)},
                                 {"dateTime", QString::fromLatin1(date.dateTime)},
                                 {"eventName", QString::fromUtf8(date.name)}};
        QCOMPARE(m_fixture.peer("admin").ask("ControllingServer", date.function, params).code, 0);
    }
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_gina->login());
}

// A new backend has no filter yet, so giving it the session sends no request and the first load
// counted is the test's own.
void tst_DateEventListBackend::init()
{
    m_backend = std::make_unique<DateEventListBackend>();
    m_backend->setSession(&m_gina->session);
}

void tst_DateEventListBackend::cleanup()
{
    m_backend.reset();
}

// The client session is closed while its server is still running.
void tst_DateEventListBackend::cleanupTestCase()
{
    m_gina.reset();
    m_fixture.stop();
}

QStringList tst_DateEventListBackend::listed() const
{
    QStringList lines;
    // A local date-time prints without a suffix, a UTC one would end in Z, so the expected texts
    // also check the time's kind. Sorting makes the comparison independent of the order of the
    // answer.
    for (const DateTimeEvent* event : m_backend->events()->items())
        lines << QStringLiteral("%1 @ %2").arg(event->name(), event->dateTime().toString(Qt::ISODate));
    lines.sort();
    return lines;
}

bool tst_DateEventListBackend::waitLoaded(QSignalSpy& loaded, int count)
{
    // Waiting for idle as well lets a follow-up request finish before the list is read. The loop
    // accepts more signals than expected so that it ends at once; the second check then turns them
    // into a failure.
    return QTest::qWaitFor([&] { return loaded.count() >= count && !m_backend->busyObject()->isBusy(); }, Wait)
           && loaded.count() == count;
}

void tst_DateEventListBackend::lists_data()
{
    // Holds either a date or a text; lists() picks the load function by the type found here.
    QTest::addColumn<QVariant>("filter");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("day") << QVariant(QDate(2027, 5, 5))
                         << QStringList{"Abnahme Alpha @ 2027-05-05T18:00:00", "Kickoff Beta @ 2027-05-05T08:00:00"};
    QTest::newRow("next local day") << QVariant(QDate(2027, 5, 6))
                                    << QStringList{"Abnahme Gamma @ 2027-05-06T00:30:00"};
    QTest::newRow("day without events") << QVariant(QDate(2027, 5, 7)) << QStringList();
    // A name filter is not bound to a day: the two matches lie on 5 and 6 May.
    QTest::newRow("name") << QVariant(QStringLiteral("Abnahme"))
                          << QStringList{"Abnahme Alpha @ 2027-05-05T18:00:00", "Abnahme Gamma @ 2027-05-06T00:30:00"};
    QTest::newRow("name without match") << QVariant(QStringLiteral("Zeppelin")) << QStringList();
}

void tst_DateEventListBackend::lists()
{
    QFETCH(QVariant, filter);
    QFETCH(QStringList, expected);

    // Something shown before, so that an empty answer is seen to empty the list.
    QSignalSpy loaded(m_backend.get(), &DateEventListBackend::loaded);
    m_backend->loadByNameFilter(QStringLiteral("Kickoff"));
    QVERIFY(waitLoaded(loaded, 1));
    QCOMPARE(listed(), QStringList{"Kickoff Beta @ 2027-05-05T08:00:00"});

    if (filter.userType() == QMetaType::QDate)
        m_backend->loadByDateFilter(filter.toDate());
    else
        m_backend->loadByNameFilter(filter.toString());
    QVERIFY(waitLoaded(loaded, 2));
    QCOMPARE(listed(), expected);

    // refresh() asks the same again.
    m_backend->clear();
    // With no request running, clear() empties the list at once. It keeps the filter, or refresh()
    // would have nothing to ask.
    QCOMPARE(m_backend->events()->rowCount(), 0);
    m_backend->refresh();
    QVERIFY(waitLoaded(loaded, 3));
    QCOMPARE(listed(), expected);
}

void tst_DateEventListBackend::itemsCarryOwnerAndLocalTime()
{
    QSignalSpy loaded(m_backend.get(), &DateEventListBackend::loaded);
    m_backend->loadByNameFilter(QStringLiteral("Kickoff"));
    QVERIFY(waitLoaded(loaded, 1));
    QCOMPARE(m_backend->events()->rowCount(), 1);
    const DateTimeEvent* event = m_backend->events()->items().first();
    QVERIFY(!event->guid().isEmpty());
    QCOMPARE(event->owner(), m_fixture.guid("TBeta"));
    QCOMPARE(event->ownerEntityType(), EntitySemantics::EntityTask);
    // QDateTime compares instants, so the comparison below would also accept a UTC value; the kind
    // of time needs its own check.
    QCOMPARE(event->dateTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(event->dateTime().toUTC(), QDateTime(QDate(2027, 5, 5), QTime(6, 0), Qt::UTC));
}

void tst_DateEventListBackend::filterTypedWhileBusyIsSentAfterwards()
{
    const int before = m_requests.requests({}).size();
    QSignalSpy loaded(m_backend.get(), &DateEventListBackend::loaded);
    m_backend->loadByDateFilter(QDate(2027, 5, 6));
    // The request must already be running when the call returns, otherwise the texts below would
    // not be typed during a load.
    QVERIFY(m_backend->busyObject()->isBusy());
    // Typed while the day's request runs: only the last text counts.
    m_backend->loadByNameFilter(QStringLiteral("Abn"));
    m_backend->loadByNameFilter(QStringLiteral("Kickoff"));
    // One signal for the day's answer and one for the pending text.
    QVERIFY(waitLoaded(loaded, 2));
    QCOMPARE(listed(), QStringList{"Kickoff Beta @ 2027-05-05T08:00:00"});
    const QList<QVariantMap> sent = m_requests.requests({}).mid(before);
    // "Abn" was replaced before it could be sent, so two requests went out for three calls.
    QCOMPARE(sent.size(), 2);
    // The day travels as its local midnight in UTC: 6 May 00:00 in Berlin is 5 May 22:00.
    QCOMPARE(sent.at(0).value("filterDateTime").toString(), QStringLiteral("2027-05-05 22:00:00"));
    QVERIFY(!sent.at(0).contains("filterName"));
    QCOMPARE(sent.at(1).value("filterName").toString(), QStringLiteral("Kickoff"));

    // The pending text became the filter that refresh() repeats.
    m_backend->refresh();
    QVERIFY(waitLoaded(loaded, 3));
    // value(2) gives an empty map if there is no third request, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(m_requests.requests({}).mid(before).value(2).value("filterName").toString(), QStringLiteral("Kickoff"));
}

void tst_DateEventListBackend::failureIsReportedAndKeepsTheList()
{
    QSignalSpy loaded(m_backend.get(), &DateEventListBackend::loaded);
    QSignalSpy failed(m_backend.get(), &DateEventListBackend::loadFailed);
    m_backend->loadByNameFilter(QStringLiteral("Abnahme"));
    QVERIFY(waitLoaded(loaded, 1));
    const QStringList shown = listed();
    QCOMPARE(shown.size(), 2);

    // The listing's query of gina's session fails once.
    QCOMPARE(ServerPeer::askOn(m_gina->session, Faults, "FailNext",
                               {{"fragment", "CASE WHEN r.entity_id IS NULL"}, {"count", 1}})
                 .code,
             0);
    // 7 May has no events, so a successful answer would empty the list. Two rows still shown can
    // only mean that the failure left them alone.
    m_backend->loadByDateFilter(QDate(2027, 5, 7));
    // loaded is emitted for a failed request too, and loadFailed comes in addition to it.
    QVERIFY(waitLoaded(loaded, 2));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), ResponseText::forCode(AppServer::DispatchResult::ExecError));
    QCOMPARE(listed(), shown);
    // The session lives on into the following tests, so the count is put back to 0 here.
    QCOMPARE(ServerPeer::askOn(m_gina->session, Faults, "FailNext", {{"count", 0}}).code, 0);

    // Without a session nothing is sent and nothing reported.
    m_backend->setSession(nullptr);
    m_backend->loadByNameFilter(QStringLiteral("Kickoff"));
    QVERIFY(!m_backend->busyObject()->isBusy());
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(failed.count(), 1);
}

void tst_DateEventListBackend::clearWaitsForTheRunningLoad()
{
    QSignalSpy loaded(m_backend.get(), &DateEventListBackend::loaded);
    QList<int> counts;
    // The row count is read at the moment of the signal, so the list's passing states are recorded
    // and not just its last one.
    connect(m_backend->events(), &GenericModelBase::countChanged, this,
            [this, &counts] { counts << m_backend->events()->rowCount(); });
    m_backend->loadByNameFilter(QStringLiteral("Abnahme"));
    // If clear() emptied the list at once, the answer arriving later would fill it again and the
    // counts would end with 2.
    m_backend->clear();
    QVERIFY(waitLoaded(loaded, 1));
    // The answer was shown, then taken away.
    QCOMPARE(counts, QList<int>({2, 0}));
}

void tst_DateEventListBackend::newSessionLoadsTheLastFilter()
{
    // Nothing to repeat yet: a session alone sends nothing.
    const int before = m_requests.requests({}).size();
    // init() has already set the session, so it is taken away first to make setting it a real
    // change.
    m_backend->setSession(nullptr);
    m_backend->setSession(&m_gina->session);
    QVERIFY(!m_backend->busyObject()->isBusy());

    QSignalSpy loaded(m_backend.get(), &DateEventListBackend::loaded);
    m_backend->loadByDateFilter(QDate(2027, 5, 6));
    QVERIFY(waitLoaded(loaded, 1));
    m_backend->setSession(nullptr);
    bool sentFirst = false;
    // Records whether the repeated request was already running when the change was announced.
    // Listeners of sessionChanged thus find the backend busy, not idle with an old list. Connected
    // after the session was removed, so that change is not recorded.
    connect(m_backend.get(), &DateEventListBackend::sessionChanged, this,
            [this, &sentFirst] { sentFirst = m_backend->busyObject()->isBusy(); });
    m_backend->setSession(&m_gina->session);
    QVERIFY(sentFirst);
    QVERIFY(waitLoaded(loaded, 2));
    QCOMPARE(listed(), QStringList{"Abnahme Gamma @ 2027-05-06T00:30:00"});
    // The same local midnight twice: the first load and its repetition. Removing the session sent
    // nothing.
    QCOMPARE(m_requests.values({}, "filterDateTime", before),
             QVariantList({"2027-05-05 22:00:00", "2027-05-05 22:00:00"}));
}

QTEST_MAIN(tst_DateEventListBackend)
#include "tst_dateeventlistbackend.moc"
