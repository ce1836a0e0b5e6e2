/*
 * Keeps a list of recorded efforts, chosen by a source, tag, index or user guid, in step with the
 * server and sends changes to single efforts. load() sends the keys; the answer passes through
 * rebuild(), which makes the records on a pool thread, and onListBuilt() to applyList(), which
 * swaps them in and emits loaded(). Serial numbers decide whether a finished list is still wanted.
 * Operations such as moveEffort() leave the list alone and report through an AsyncResult, while
 * pushes from the server trigger a reload. While an effort is active, a shared clock tick
 * recomputes the sums between lists.
 */
#include "timeeffortbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "framework/requestoutcome.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/responseevent.h"
#include "protocol/pushevent.h"
#include "tags/tagclient.h"
#include "timetracking/clocktick.h"
#include "timetracking/timeeffortclient.h"
#include "timetracking/timeeffortcreate.h"
#include "timetracking/timeeffortdelete.h"
#include "timetracking/timeeffortmerge.h"
#include "timetracking/timeeffortmove.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortsetproperties.h"
#include "timetracking/timeeffortsettag.h"
#include "timetracking/timeefforttoggle.h"
#include "timetracking/timeeffortblockingerror.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// Pads to two digits and lets longer numbers through uncut: 7 gives "07", 125 gives "125".
QString clockText(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString effortPushId(const QString& function, const QString& event)
{
    return AppServer::PushEvent::makeId(AppServer::TimeEffortServer::staticName(), function, event);
}

// The outcome is set before the finish, so a listener on the finish can already read it. Callers
// that had nothing to send call setFinished() alone, which leaves the result with neither success
// nor error.
void succeed(AsyncResult* result)
{
    result->setSuccess();
    result->setFinished();
}

void fail(AsyncResult* result, AppServer::DispatchResult::ResponseCode code)
{
    result->setError(static_cast<int>(code));
    result->setFinished();
}

// Fails result on a refusal or time-out of the module; a module that goes without any answer (a
// lost connection) ends it too, unless handedOn tells that a later request now owns the result.
// The module's answers arrive before it goes, so a handler can hand the result on in time.
void failWithModule(AppServer::ClientModule* client, AsyncResult* result, const std::function<bool()>& handedOn)
{
    RequestOutcome::failOnRefusal(client, result, false);
    // The result is the connection's context, so the handler no longer runs once the result is
    // deleted. The isFinished() check keeps an outcome that was already delivered.
    QObject::connect(client, &QObject::destroyed, result, [result, handedOn] {
        if (!handedOn() && !result->isFinished())
            result->setFinished();
    });
}

} // namespace

TimeEffortBackend::TimeEffortBackend(QObject* parent)
    : SessionObject(parent)
{
    busyObject()->setObjectName(QStringLiteral("TimeEffortBackend"));
}

TimeEffortBackend::~TimeEffortBackend()
{
    // Gives back the hold on the shared tick, which would otherwise stay held for a backend that
    // no longer exists.
    followClockTick(false);
    releasePushClient();
}

// The three texts split one number of seconds: 3725 gives "01", "02" and "05", because 3725 / 3600
// is 1, the remaining 125 seconds hold 2 whole minutes, and 3725 % 60 is 5. Hours do not wrap at a
// day, so 90000 seconds show "25".
QString TimeEffortBackend::hours() const
{
    return clockText(m_duration / 3600);
}

QString TimeEffortBackend::minutes() const
{
    return clockText((m_duration % 3600) / 60);
}

QString TimeEffortBackend::seconds() const
{
    return clockText(m_duration % 60);
}

QString TimeEffortBackend::hoursToday() const
{
    return clockText(m_durationToday / 3600);
}

QString TimeEffortBackend::minutesToday() const
{
    return clockText((m_durationToday % 3600) / 60);
}

QString TimeEffortBackend::secondsToday() const
{
    return clockText(m_durationToday % 60);
}

// Takes the first effort in the list's order, or 0 for an empty list. It passes the local clock,
// not the m_serverClock that the ticking sums use, so the two can differ by the offset between the
// clocks.
qint64 TimeEffortBackend::durationLatest() const
{
    return efforts.isEmpty() ? 0 : efforts.first()->duration(LocalClock::nowUtc());
}

double TimeEffortBackend::roundedHours() const
{
    return roundSecondsToHours(m_duration, 0);
}

double TimeEffortBackend::roundSecondsToHours(qint64 seconds, qint64 step)
{
    return ::roundSecondsToHours(std::chrono::seconds(seconds), std::chrono::seconds(step));
}

// Changing a key sends no request; the new value counts from the next load(). Of the four key
// setters this is the one with a change signal, and the early return keeps it quiet when the guid
// stays the same.
void TimeEffortBackend::setSourceObjectGuid(const QString& guid)
{
    if (guid == m_sourceObjectGuid)
        return;
    m_sourceObjectGuid = guid;
    Q_EMIT sourceObjectGuidChanged();
}

void TimeEffortBackend::setTagGuid(const QString& guid)
{
    m_tagGuid = guid;
}

void TimeEffortBackend::setUserGuid(const QString& guid)
{
    m_userGuid = guid;
}

void TimeEffortBackend::setIndexGuid(const QString& guid)
{
    m_indexGuid = guid;
}

void TimeEffortBackend::clear()
{
    // Bars the lists still under way: with requests 1 to 3 sent, this becomes 3, so onListBuilt()
    // drops them when they arrive, while the next load() gets 4 and is shown.
    m_clearedSerial = m_requestedSerial;
    // Stopped before the records go, so no tick recomputes sums for an emptied backend. No signal
    // is emitted here; views learn of new values from the next applied list.
    followClockTick(false);
    m_effortsByGuid.clear();
    efforts.clear();
    m_duration = 0;
    m_durationToday = 0;
    m_activeContextGuid.clear();
    m_sourceObjectGuid.clear();
    m_tagGuid.clear();
    m_indexGuid.clear();
    m_userGuid.clear();
}

// The index holds weak references, so it does not keep a record alive. The result is null for an
// unknown guid and for a record that has been released, and callers have to check it.
TimeEffortPtr TimeEffortBackend::timeEffortFromGuid(const QString& guid) const
{
    return m_effortsByGuid.value(guid).toStrongRef();
}

// Returns 0 both when nothing is active and when the active effort's record cannot be found.
int TimeEffortBackend::activeContextType() const
{
    // The active effort's record came with the list that set the active context.
    const TimeEffortPtr effort = active() ? timeEffortFromGuid(m_activeEffortGuid) : TimeEffortPtr();
    return effort ? effort->contextEntityType : 0;
}

QString TimeEffortBackend::contextObjectGuidFromEffortGuid(const QString& effortGuid) const
{
    const TimeEffortPtr effort = timeEffortFromGuid(effortGuid);
    return effort ? effort->contextGuid : QString();
}

// The backend's own source wins. A list chosen by tag, index or user has none, so the context of
// the effort itself is used, which is empty if the effort is not in the list.
QString TimeEffortBackend::sourceOfEffort(const QString& effortGuid) const
{
    return m_sourceObjectGuid.isEmpty() ? contextObjectGuidFromEffortGuid(effortGuid) : m_sourceObjectGuid;
}

// A snapshot of plain values: a later list does not change a returned one, so a caller has to
// fetch it again after loaded().
QVariantList TimeEffortBackend::effortList() const
{
    QVariantList list;
    list.reserve(efforts.size());
    for (const TimeEffortPtr& effort : efforts) {
        list.append(QVariantMap{{QStringLiteral("guid"), effort->guid},
                                {QStringLiteral("begin"), effort->startDateLocal},
                                {QStringLiteral("end"), effort->finishDateLocal},
                                {QStringLiteral("running"), effort->isRunning()},
                                {QStringLiteral("annotation"), effort->annotation},
                                {QStringLiteral("tag"), effort->tag},
                                {QStringLiteral("contextGuid"), effort->contextGuid},
                                {QStringLiteral("creatorGuid"), effort->creatorGuid}});
    }
    return list;
}

// An exact match is tried first, then the optional changeFilter, which can claim further sources.
// Without a filter other guids do not count. Two empty guids compare equal, so a change without a
// source matches a backend without one.
bool TimeEffortBackend::effortChangeAffectsMe(const QString& srcObjGuid) const
{
    if (srcObjGuid == m_sourceObjectGuid)
        return true;
    return changeFilter ? changeFilter(srcObjGuid) : false;
}

int TimeEffortBackend::effortSecondsSumByContext(const QString& contextGuid) const
{
    // Read once, so that running efforts are measured up to the same moment.
    const QDateTime now = LocalClock::nowUtc();
    qint64 sum = 0;
    for (const QString& guid : effortGuidsByContext.values(contextGuid)) {
        // A guid whose record is gone adds nothing to the sum.
        if (const TimeEffortPtr effort = timeEffortFromGuid(guid))
            sum += effort->duration(now);
    }
    return static_cast<int>(sum);
}

// Makes a new module for one request or a few related ones and shows the backend busy until that
// module is destroyed. Null without a session or when the session creates none, so callers check
// before connecting. They finish with setDone() once their requests are queued.
AppServer::TimeEffortClient* TimeEffortBackend::requestClient()
{
    if (!session())
        return nullptr;
    auto* client = session()->createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (client)
        busyObject()->busyDuringObjectLifetime(client);
    return client;
}

AsyncResult* TimeEffortBackend::load()
{
    auto* result = new AsyncResult(this);
    // With no key set there is nothing to list, so the result ends at once, without success or
    // error and without a request.
    if (!session()
        || (m_tagGuid.isEmpty() && m_sourceObjectGuid.isEmpty() && m_indexGuid.isEmpty() && m_userGuid.isEmpty())) {
        result->setFinished();
        return result;
    }
    AppServer::TimeEffortClient* client = requestClient();
    if (!client) {
        result->setFinished();
        return result;
    }
    // Numbered now, at the request, so that lists apply in the order they were asked for.
    const quint64 serial = ++m_requestedSerial;
    // The records are made after the module has gone, so the answer hands the result on.
    auto answered = std::make_shared<bool>(false);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortList, this,
            [this, result, serial, answered](const QJsonArray& objects, const QDateTime& serverTime) {
                *answered = true;
                rebuild(objects, serverTime, serial, result);
            });
    // The flag is set before rebuild() is called, so the module's end does not finish a result
    // that still waits for the pool.
    failWithModule(client, result, [answered] { return *answered; });
    // The first argument holds one guid: a tag takes the place of the source when both are set.
    client->listTimeEfforts(m_tagGuid.isEmpty() ? m_sourceObjectGuid : m_tagGuid, m_indexGuid, m_userGuid,
                            QDateTime(), QDateTime(),
                            {QStringLiteral("startDate"), QStringLiteral("finishDate"), QStringLiteral("annotation")},
                            QString(), QString(), QStringList());
    client->setDone();
    return result;
}

// Entry for a list that load() did not request: it is numbered on arrival, which makes it newer
// than the requests sent so far, and no result waits for it.
void TimeEffortBackend::onTimeEffortList(const QJsonArray& effortObjects, const QDateTime& serverTimeUtc)
{
    rebuild(effortObjects, serverTimeUtc, ++m_requestedSerial, nullptr);
}

// Runs on the GUI thread and moves just the building of the records to the pool. The result is
// held in a QPointer because its owner may delete it while the work runs.
void TimeEffortBackend::rebuild(const QJsonArray& effortObjects, const QDateTime& serverTimeUtc, quint64 serial,
                                const QPointer<AsyncResult>& result)
{
    if (!session()) {
        if (result && !result->isFinished())
            result->setFinished();
        return;
    }
    // An answer without a valid time is dated by the local clock, so the sums still have a moment
    // to count up to.
    const QDateTime serverClock = serverTimeUtc.isValid() ? serverTimeUtc.toUTC() : LocalClock::nowUtc();
    // Session and members are read here and copied into the task, because the pool thread must not
    // touch objects that the GUI thread may change or delete meanwhile.
    const QString me = session()->loggedInUserGuid();
    const QString listedCreator = m_userGuid;
    // The watcher is the backend's child: gone with the backend, it reports nothing, and the
    // pool's work, which holds only its own copies, just ends unread.
    auto* watcher = new QFutureWatcher<QSharedPointer<TimeEffortList>>(this);
    // Connected before setFuture(), so that even work that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, result] {
        const QSharedPointer<TimeEffortList> list = watcher->result();
        // Deferred, since the watcher is still emitting the signal that brought control here.
        watcher->deleteLater();
        onListBuilt(list, serial, result);
    });
    watcher->setFuture(QtConcurrent::run([effortObjects, serverClock, me, listedCreator] {
        // Wrapped in a shared pointer so that watcher->result() copies a pointer and not the whole
        // list.
        return QSharedPointer<TimeEffortList>::create(TimeEffortList::fromAnswer(effortObjects, serverClock, me, listedCreator));
    }));
}

void TimeEffortBackend::onListBuilt(const QSharedPointer<TimeEffortList>& list, quint64 serial,
                                    const QPointer<AsyncResult>& result)
{
    if (serial <= m_clearedSerial) {
        // Asked for under keys a clear() dropped: showing it would fill an emptied backend.
        if (result && !result->isFinished())
            result->setFinished();
        return;
    }
    // Pool tasks may finish out of order. If requests 4 and 5 are out and 5 is built first,
    // m_appliedSerial becomes 5 and list 4 is skipped, so older records do not replace newer ones.
    if (serial > m_appliedSerial) {
        m_appliedSerial = serial;
        // loaded() is emitted inside this call, so directly connected views have the new list
        // before the result below reports success.
        applyList(*list);
        // What the list replaced goes on the pool as well: releasing thousands of records is
        // not free either.
        QThreadPool::globalInstance()->start([list] { *list = TimeEffortList(); });
    }
    // A list that a newer one overtook still leaves the backend at least as recent as asked.
    if (result && !result->isFinished())
        succeed(result);
}

// Swaps instead of copying, so the cost on the GUI thread does not grow with the number of
// records. Afterwards the argument holds the previous content, which the caller releases.
void TimeEffortBackend::applyList(TimeEffortList& list)
{
    efforts.swap(list.efforts);
    m_effortsByGuid.swap(list.effortsByGuid);
    effortGuidsByCreator.swap(list.effortGuidsByCreator);
    effortGuidsByContext.swap(list.effortGuidsByContext);
    m_serverClock = list.serverClock;

    // Has to come before the swaps below, which put the previous guid into list. An active context
    // means the sums keep growing and need the tick; without one they stand still.
    followClockTick(!list.activeContextGuid.isEmpty());
    // Both guids are compared, so a switch to another effort within the same context counts as a
    // change too.
    const bool activeChanged =
        list.activeContextGuid != m_activeContextGuid || list.activeEffortGuid != m_activeEffortGuid;
    m_activeContextGuid.swap(list.activeContextGuid);
    m_activeEffortGuid.swap(list.activeEffortGuid);
    // The local bool hides the signal of the same name, hence the explicit this.
    if (activeChanged)
        Q_EMIT this->activeChanged();
    if (list.activeCreators != m_activeCreators) {
        m_activeCreators.swap(list.activeCreators);
        Q_EMIT activeCreatorsChanged();
    }

    // Replaced after activeChanged() has gone out, so a slot connected directly to that signal
    // still reads the previous durations; the new ones are announced by durationChanged().
    m_duration = list.sums.all;
    m_durationToday = list.sums.today;
    Q_EMIT durationChanged();
    // Last, because the notices queued by reloadThenNotify() run on it and should find the whole
    // new state in place.
    Q_EMIT loaded();
}

// m_ticking pairs the calls: a repeated request returns early, so hold() and release() stay
// balanced and onTick() is connected at most once. A double connection would advance the clock by
// two seconds for one tick.
void TimeEffortBackend::followClockTick(bool follow)
{
    if (follow == m_ticking)
        return;
    m_ticking = follow;
    ClockTick* tick = ClockTick::instance();
    if (follow) {
        connect(tick, &ClockTick::tick, this, &TimeEffortBackend::onTick);
        tick->hold();
    } else {
        disconnect(tick, &ClockTick::tick, this, &TimeEffortBackend::onTick);
        tick->release();
    }
}

void TimeEffortBackend::onTick()
{
    // The server's time from the last list is carried on by one second per tick, so the local
    // clock is not consulted between lists: a list dated 12:00:00 stands at 12:00:30 after 30
    // ticks.
    m_serverClock = m_serverClock.addSecs(1);
    // Summed anew from the records rather than counted up by one. loaded() is not emitted here, so
    // notices waiting for a new list are not set off by a tick.
    const TimeEffortList::Sums sums = TimeEffortList::sumsAt(efforts, m_serverClock);
    m_duration = sums.all;
    m_durationToday = sums.today;
    Q_EMIT durationChanged();
}

AsyncResult* TimeEffortBackend::toggle()
{
    return toggle(QString(), QString());
}

AsyncResult* TimeEffortBackend::toggle(const QString& comment)
{
    return toggle(comment, QString());
}

// Without a tag name the toggle goes out at once under the backend's own tag guid. With one it
// takes two requests: the name is resolved to a guid first, and sendToggle() follows from the
// answer.
AsyncResult* TimeEffortBackend::toggle(const QString& comment, const QString& tagName)
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setFinished();
        return result;
    }
    if (tagName.isEmpty()) {
        sendToggle(comment, m_tagGuid, result);
        return result;
    }
    auto* tags = session()->createClient<AppServer::TagClient>(OrvoSession::Main);
    if (!tags) {
        result->setFinished();
        return result;
    }
    // Tells that sendToggle() now owns the result. Otherwise the end of the tag module, which
    // comes after its answer, would finish the result while the toggle is still under way.
    auto resolved = std::make_shared<bool>(false);
    connect(tags, &AppServer::TagClient::sigTagList, this, [this, comment, result, resolved](const QJsonArray& found) {
        // A name no tag has fails the toggle: tracking under no tag is not what was asked for.
        if (found.isEmpty()) {
            fail(result, AppServer::DispatchResult::ParameterError);
            return;
        }
        *resolved = true;
        // If several tags come back, the first one is taken.
        sendToggle(comment, found.first().toObject().value(QLatin1String("guid")).toString(), result);
    });
    failWithModule(tags, result, [resolved] { return *resolved; });
    tags->resolveTag(tagName, QStringList());
    tags->setDone();
    return result;
}

// Second half of both ways through toggle(); it has to bring the result to an end even if no
// module can be made.
void TimeEffortBackend::sendToggle(const QString& comment, const QString& tagGuid, AsyncResult* result)
{
    AppServer::TimeEffortClient* client = requestClient();
    if (!client) {
        result->setFinished();
        return;
    }
    // The toggled signal follows the module's queue running empty, while the result's success
    // follows the server's answer to the toggle itself. The two are separate events.
    connect(client, &AppServer::ClientModule::sigQueueEmpty, this, &TimeEffortBackend::toggled);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortToggled, result, [result] { succeed(result); });
    RequestOutcome::failOnRefusal(client, result);
    client->toggleTimeEffort(m_sourceObjectGuid, tagGuid, comment);
    client->setDone();
}

// For operations whose result ends with this one module. On null the result is already finished,
// so a caller simply returns it. Work that may pass its result on to a second request uses
// requestClient() with failWithModule() instead.
AppServer::TimeEffortClient* TimeEffortBackend::operationClient(AsyncResult* result)
{
    AppServer::TimeEffortClient* client = requestClient();
    if (!client) {
        result->setFinished();
        return nullptr;
    }
    RequestOutcome::failOnRefusal(client, result);
    return client;
}

// Shared by createEffort() and moveEffort(), which can both collide with recorded time. It must be
// called before the request is sent.
void TimeEffortBackend::reportBlocking(AppServer::TimeEffortClient* client, AsyncResult* result)
{
    // The report first, so the dialog has it when the failed result reaches the view.
    connect(client, &AppServer::TimeEffortClient::sigErrorBlockingEfforts, this,
            &TimeEffortBackend::onErrorBlockingEfforts);
    // Qt calls slots in the order of their connection, which keeps this failure behind the report.
    connect(client, &AppServer::TimeEffortClient::sigErrorBlockingEfforts, result,
            [result] { fail(result, AppServer::DispatchResult::ExecError); });
}

// Success means that the server confirmed the merge, not that the list shows it: the list is
// reloaded when the push reaches onTimeEffortMerged(). The other operations work the same way.
AsyncResult* TimeEffortBackend::mergeEfforts(const QString& leftGuid, const QString& rightGuid)
{
    auto* result = new AsyncResult(this);
    AppServer::TimeEffortClient* client = operationClient(result);
    if (!client)
        return result;
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortMerged, result, [result] { succeed(result); });
    // The source is looked up from the left effort alone.
    client->mergeTimeEfforts(sourceOfEffort(leftGuid), leftGuid, rightGuid);
    client->setDone();
    return result;
}

AsyncResult* TimeEffortBackend::deleteEffort(const QString& effortGuid)
{
    auto* result = new AsyncResult(this);
    AppServer::TimeEffortClient* client = operationClient(result);
    if (!client)
        return result;
    // The answer carries its own verdict, so its arrival is not yet a success.
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortDeleted, result, [result](bool deleted) {
        if (deleted)
            succeed(result);
        else
            fail(result, AppServer::DispatchResult::ExecError);
    });
    // The effort comes first and the source second, the reverse of mergeTimeEfforts(). Both are
    // strings, so the compiler does not notice a swap.
    client->deleteTimeEffort(effortGuid, sourceOfEffort(effortGuid));
    client->setDone();
    return result;
}

AsyncResult* TimeEffortBackend::createEffort(const QDateTime& begin, const QDateTime& end, const QString& userGuid)
{
    return createEffort(begin, end, userGuid, QString(), QString());
}

AsyncResult* TimeEffortBackend::createEffort(const QDateTime& begin, const QDateTime& end, const QString& userGuid,
                                             const QString& tagName)
{
    return createEffort(begin, end, userGuid, tagName, QString());
}

// One or two requests: the effort is created first, and only if a tag name or description was
// given does describeCreated() send those under the new guid. If that second step fails the result
// fails, but the created effort stays, as nothing here removes it.
AsyncResult* TimeEffortBackend::createEffort(const QDateTime& begin, const QDateTime& end, const QString& userGuid,
                                             const QString& tagName, const QString& description)
{
    auto* result = new AsyncResult(this);
    AppServer::TimeEffortClient* client = requestClient();
    if (!client) {
        result->setFinished();
        return result;
    }
    // Set just before the second request takes over, so the end of the creating module leaves the
    // result open.
    auto handedOn = std::make_shared<bool>(false);
    failWithModule(client, result, [handedOn] { return *handedOn; });
    reportBlocking(client, result);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortCreated, this,
            [this, result, handedOn, tagName, description](bool created, const QString& guid) {
                if (!created) {
                    fail(result, AppServer::DispatchResult::ExecError);
                } else if (tagName.isEmpty() && description.isEmpty()) {
                    succeed(result);
                } else {
                    *handedOn = true;
                    describeCreated(guid, tagName, description, result);
                }
            });
    // Tag name and description are left out here, because they need the guid that the answer
    // brings.
    client->createTimeEffort(begin, end, m_sourceObjectGuid, QString(), userGuid);
    client->setDone();
    return result;
}

// At least one of the two texts must be non-empty: with neither, no request is sent and no
// confirmation arrives that could make the result succeed.
void TimeEffortBackend::describeCreated(const QString& effortGuid, const QString& tagName,
                                        const QString& description, AsyncResult* result)
{
    AppServer::TimeEffortClient* client = operationClient(result);
    if (!client)
        return;
    // Both answers confirm; either refusal fails the result through the module.
    auto pending = std::make_shared<int>((description.isEmpty() ? 0 : 1) + (tagName.isEmpty() ? 0 : 1));
    // The count is shared because each connection gets its own copy of this lambda. With both
    // texts it starts at 2 and the second answer succeeds; if one request is refused it stops at 1
    // and success is not reported.
    const auto confirm = [result, pending] {
        if (--*pending == 0)
            succeed(result);
    };
    connect(client, &AppServer::TimeEffortClient::sigSetTimeEffortProperties, result, confirm);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortTagSet, result, confirm);
    if (!description.isEmpty())
        client->setTimeEffortProperties(effortGuid, {AppServer::EventData(QStringLiteral("annotation"), description)});
    if (!tagName.isEmpty())
        client->setTimeEffortTag(effortGuid, tagName);
    client->setDone();
}

// May fail with a blocking report like createEffort(), but has no second step, so
// operationClient() is enough.
AsyncResult* TimeEffortBackend::moveEffort(const QString& effortGuid, const QDateTime& begin, const QDateTime& end)
{
    auto* result = new AsyncResult(this);
    AppServer::TimeEffortClient* client = operationClient(result);
    if (!client)
        return result;
    reportBlocking(client, result);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortMoved, result, [result] { succeed(result); });
    client->moveTimeEffort(effortGuid, begin, end);
    client->setDone();
    return result;
}

// An empty description is sent as well, whereas describeCreated() skips it.
AsyncResult* TimeEffortBackend::setEffortDescription(const QString& effortGuid, const QString& description)
{
    auto* result = new AsyncResult(this);
    AppServer::TimeEffortClient* client = operationClient(result);
    if (!client)
        return result;
    connect(client, &AppServer::TimeEffortClient::sigSetTimeEffortProperties, result, [result] { succeed(result); });
    client->setTimeEffortProperties(effortGuid, {AppServer::EventData(QStringLiteral("annotation"), description)});
    client->setDone();
    return result;
}

AsyncResult* TimeEffortBackend::setEffortTag(const QString& effortGuid, const QString& tagName)
{
    auto* result = new AsyncResult(this);
    AppServer::TimeEffortClient* client = operationClient(result);
    if (!client)
        return result;
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortTagSet, result, [result] { succeed(result); });
    client->setTimeEffortTag(effortGuid, tagName);
    client->setDone();
    return result;
}

// Strictly later: a time equal to now gives false.
bool TimeEffortBackend::isDateTimeAfterNow(const QDateTime& dateTime) const
{
    return LocalClock::now() < dateTime;
}

// At 14:00 a value of 15:30 becomes 14:00, while 13:10 is returned unchanged.
QDateTime TimeEffortBackend::limitDateTimeToNow(const QDateTime& dateTime) const
{
    const QDateTime now = LocalClock::now();
    return dateTime < now ? dateTime : now;
}

void TimeEffortBackend::onErrorBlockingEfforts(const QJsonArray& blockingEfforts)
{
    // Made on the first report and then kept, so a view can hold on to the object while later
    // reports refill it.
    if (!m_blockingError) {
        m_blockingError = new TimeEffortBlockingError(this);
        // Needed before set(), since a blocking task asks for its efforts' times through the
        // session and does nothing without one.
        m_blockingError->setSession(session());
        Q_EMIT blockingErrorChanged();
    }
    m_blockingError->set(blockingEfforts);
    Q_EMIT blockingEffortsUpdated();
}

void TimeEffortBackend::subscribePushEvents()
{
    if (!session())
        return;
    // Drops the module of an earlier login first; with two listening, one push would reload the
    // list twice.
    releasePushClient();
    // Not made through requestClient(), which would show the backend busy for as long as this
    // module listens.
    m_pushClient = session()->createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    using namespace AppServer;
    // A push needs two things: its id registered here and its signal connected below. A new kind
    // of push has to be added in both places.
    m_pushClient->listenToPushEvent(effortPushId(TimeEffortToggle::staticSignature(),
                                                 TimeEffortToggle::eventName(TimeEffortToggle::TimeEffortToggled)));
    m_pushClient->listenToPushEvent(
        effortPushId(TimeEffortMerge::staticSignature(), TimeEffortMerge::eventName(TimeEffortMerge::TimeEffortMerged)));
    m_pushClient->listenToPushEvent(effortPushId(TimeEffortDelete::staticSignature(),
                                                 TimeEffortDelete::eventName(TimeEffortDelete::TimeEffortDeleted)));
    m_pushClient->listenToPushEvent(effortPushId(TimeEffortCreate::staticSignature(),
                                                 TimeEffortCreate::eventName(TimeEffortCreate::TimeEffortCreated)));
    m_pushClient->listenToPushEvent(
        effortPushId(TimeEffortMove::staticSignature(), TimeEffortMove::eventName(TimeEffortMove::TimeEffortMoved)));
    m_pushClient->listenToPushEvent(
        effortPushId(TimeEffortSetProperties::staticSignature(),
                     TimeEffortSetProperties::eventName(TimeEffortSetProperties::TimeEffortModified)));
    m_pushClient->listenToPushEvent(effortPushId(TimeEffortSetTag::staticSignature(),
                                                 TimeEffortSetTag::eventName(TimeEffortSetTag::TimeEffortTagSet)));
    TimeEffortClient* client = m_pushClient.data();
    connect(client, &TimeEffortClient::sigPushTimeEffortToggled, this, &TimeEffortBackend::onTimeEffortToggled);
    connect(client, &TimeEffortClient::sigPushTimeEffortMerged, this, &TimeEffortBackend::onTimeEffortMerged);
    connect(client, &TimeEffortClient::sigPushTimeEffortDeleted, this, &TimeEffortBackend::onTimeEffortDeleted);
    connect(client, &TimeEffortClient::sigPushTimeEffortCreated, this, &TimeEffortBackend::onTimeEffortCreated);
    connect(client, &TimeEffortClient::sigPushTimeEffortMoved, this, &TimeEffortBackend::onTimeEffortMoved);
    connect(client, &TimeEffortClient::sigPushTimeEffortModified, this, &TimeEffortBackend::onTimeEffortModified);
    connect(client, &TimeEffortClient::sigPushTimeEffortTagSet, this, &TimeEffortBackend::onTimeEffortTagSet);
}

// Applies when the user is the sole key. A list narrowed by source, tag or index as well does not
// match on the user alone, because that user's change may lie outside it.
bool TimeEffortBackend::followsUser(const QString& requestUserGuid) const
{
    return !m_userGuid.isEmpty() && m_sourceObjectGuid.isEmpty() && m_tagGuid.isEmpty() && m_indexGuid.isEmpty()
        && requestUserGuid == m_userGuid;
}

bool TimeEffortBackend::pushConcernsMe(const QString& srcObjGuid, const QString& requestUserGuid) const
{
    return effortChangeAffectsMe(srcObjGuid) || followsUser(requestUserGuid);
}

// Reloads without a notice of its own; a change of the active effort is announced by applyList().
void TimeEffortBackend::onTimeEffortToggled(const QString&, const QString& srcObjGuid, const QString& requestUserGuid)
{
    // A toggle stops whatever the user tracked elsewhere, so a push that names no source may
    // concern any list.
    if (srcObjGuid.isEmpty() || pushConcernsMe(srcObjGuid, requestUserGuid))
        load();
}

// This and the following handlers differ just in the signal they emit after the reload.
void TimeEffortBackend::onTimeEffortMerged(const QString& srcObjGuid, const QString& requestUserGuid)
{
    reloadThenNotify(srcObjGuid, requestUserGuid, [this] { Q_EMIT merged(); });
}

void TimeEffortBackend::onTimeEffortDeleted(const QString&, const QString& srcObjGuid, const QString& requestUserGuid)
{
    reloadThenNotify(srcObjGuid, requestUserGuid, [this] { Q_EMIT effortDeleted(); });
}

void TimeEffortBackend::onTimeEffortCreated(const QString& effortGuid, const QString& srcObjGuid,
                                            const QString& requestUserGuid)
{
    // The guid is copied into the notice, because the push's argument is gone by the time the list
    // arrives.
    reloadThenNotify(srcObjGuid, requestUserGuid, [this, effortGuid] { Q_EMIT effortCreated(effortGuid); });
}

void TimeEffortBackend::onTimeEffortMoved(const QString& srcObjGuid, const QString& requestUserGuid)
{
    reloadThenNotify(srcObjGuid, requestUserGuid, [this] { Q_EMIT effortMoved(); });
}

void TimeEffortBackend::onTimeEffortModified(const QString& srcObjGuid, const QString& requestUserGuid)
{
    reloadThenNotify(srcObjGuid, requestUserGuid, [this] { Q_EMIT effortModified(); });
}

void TimeEffortBackend::onTimeEffortTagSet(const QString& srcObjGuid, const QString& requestUserGuid)
{
    reloadThenNotify(srcObjGuid, requestUserGuid, [this] { Q_EMIT effortTagSet(); });
}

// Delays the notice until the list has been replaced, so its listeners do not read the old
// records. A push that does not concern this backend gives neither reload nor notice.
void TimeEffortBackend::reloadThenNotify(const QString& srcObjGuid, const QString& requestUserGuid,
                                         const std::function<void()>& notice)
{
    if (!pushConcernsMe(srcObjGuid, requestUserGuid))
        return;
    // One-shot on the next list of any origin; several pushes before it all fire on it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &TimeEffortBackend::loaded, this, [connection, notice] {
        QObject::disconnect(*connection);
        notice();
    });
    // If this request fails, the notice is not lost but waits for the next applied list.
    load();
}

void TimeEffortBackend::onSessionChanged()
{
    // The report object outlives a change of session, so it has to be handed the new one.
    if (m_blockingError)
        m_blockingError->setSession(session());
    connect(session(), &OrvoSession::sigLoggedIn, this, &TimeEffortBackend::onLoggedIn);
    // The login may have happened before the connection above, and its signal would then not come
    // again.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void TimeEffortBackend::onLoggedIn()
{
    // Goes first, so that lists requested before this login are barred by their serial.
    clear();
    subscribePushEvents();
    load();
}

// setDone() lets the listening module end, and the null makes a second call harmless, as when the
// destructor runs after an earlier release.
void TimeEffortBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
