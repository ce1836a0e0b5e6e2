#include "timeeffortbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "tags/tagclient.h"
#include "timetracking/timeeffortclient.h"
#include "timetracking/timeeffortcreate.h"
#include "timetracking/timeeffortdelete.h"
#include "timetracking/timeeffortmerge.h"
#include "timetracking/timeeffortmove.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortsetproperties.h"
#include "timetracking/timeeffortsettag.h"
#include "timetracking/timeefforttoggle.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr int TickMs = 1000;

QString clockText(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QDateTime startOfLocalDay(const QDateTime& nowLocal)
{
    return QDateTime(nowLocal.date(), QTime(0, 0));
}

QString effortPushId(const QString& function, const QString& event)
{
    return AppServer::PushEvent::makeId(AppServer::TimeEffortServer::staticName(), function, event);
}

// Ends result without success when the module reports a refusal or a time-out; a module that
// goes without any answer (a lost connection) ends it the same way, unless handedOn tells that
// a later request now owns the result.
void failOnModuleFault(AppServer::ClientModule* client, AsyncResult* result,
                       const std::function<bool()>& handedOn = {})
{
    QObject::connect(client, &AppServer::ClientModule::sigError, result, [result](AppServer::DispatchResult* answer) {
        if (answer)
            result->setError(static_cast<int>(answer->responseCode));
        result->setFinished();
    });
    QObject::connect(client, &AppServer::ClientModule::sigTimeout, result, [result] { result->setFinished(); });
    QObject::connect(client, &QObject::destroyed, result, [result, handedOn] {
        if (!handedOn || !handedOn())
            result->setFinished();
    });
}

} // namespace

TimeEffortBackend::TimeEffortBackend(QObject* parent)
    : SessionObject(parent)
    , m_tickTimer(this)
{
    busyObject()->setObjectName(QStringLiteral("TimeEffortBackend"));
    m_tickTimer.setInterval(TickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &TimeEffortBackend::onTick);
}

TimeEffortBackend::~TimeEffortBackend()
{
    releasePushClient();
}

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
    m_tickTimer.stop();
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

TimeEffortPtr TimeEffortBackend::timeEffortFromGuid(const QString& guid) const
{
    return m_effortsByGuid.value(guid).toStrongRef();
}

QString TimeEffortBackend::contextObjectGuidFromEffortGuid(const QString& effortGuid) const
{
    const TimeEffortPtr effort = timeEffortFromGuid(effortGuid);
    return effort ? effort->contextGuid : QString();
}

bool TimeEffortBackend::effortChangeAffectsMe(const QString& srcObjGuid) const
{
    if (srcObjGuid == m_sourceObjectGuid)
        return true;
    return changeFilter ? changeFilter(srcObjGuid) : false;
}

int TimeEffortBackend::effortSecondsSumByContext(const QString& contextGuid) const
{
    const QDateTime now = LocalClock::nowUtc();
    qint64 sum = 0;
    for (const QString& guid : effortGuidsByContext.values(contextGuid)) {
        if (const TimeEffortPtr effort = timeEffortFromGuid(guid))
            sum += effort->duration(now);
    }
    return static_cast<int>(sum);
}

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
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortList, this,
            [this, result](const QJsonArray& objects, const QDateTime& serverTime) {
                onTimeEffortList(objects, serverTime);
                result->setSuccess();
                result->setFinished();
            });
    failOnModuleFault(client, result);
    client->listTimeEfforts(m_tagGuid.isEmpty() ? m_sourceObjectGuid : m_tagGuid, m_indexGuid, m_userGuid,
                            QDateTime(), QDateTime(),
                            {QStringLiteral("startDate"), QStringLiteral("finishDate"), QStringLiteral("annotation")},
                            QString(), QString(), QStringList());
    client->setDone();
    return result;
}

void TimeEffortBackend::onTimeEffortList(const QJsonArray& effortObjects, const QDateTime& serverTimeUtc)
{
    if (!session())
        return;
    m_effortsByGuid.clear();
    efforts.clear();
    m_tickTimer.stop();
    effortGuidsByCreator.clear();
    effortGuidsByContext.clear();

    m_serverClock = serverTimeUtc.isValid() ? serverTimeUtc.toUTC() : LocalClock::nowUtc();
    const QDateTime nowLocal = m_serverClock.toLocalTime();
    const QString me = session()->loggedInUserGuid();

    QString activeContext;
    QString activeEffort;
    QStringList creators;
    QSet<QString> seenCreators;
    efforts.reserve(effortObjects.size());
    for (const QJsonValue& value : effortObjects) {
        if (!value.isObject())
            continue;
        const TimeEffortPtr effort = TimeEffortObject::fromJson(value.toObject());
        effortGuidsByCreator.insert(effort->creatorGuid, effort->guid);
        // The first running effort of the logged-in user in the server's order is the active
        // one; an effort without a context cannot be tracked on and does not count.
        if (!effort->startDate.isNull() && effort->isRunning()) {
            if (activeContext.isEmpty() && (effort->creatorGuid.isEmpty() || effort->creatorGuid == me)) {
                activeContext = effort->contextGuid;
                activeEffort = effort->guid;
            }
            if (!seenCreators.contains(effort->creatorGuid)) {
                seenCreators.insert(effort->creatorGuid);
                creators.append(effort->creatorGuid);
            }
        }
        effortGuidsByContext.insert(effort->contextGuid, effort->guid);
        efforts.append(effort);
        m_effortsByGuid.insert(effort->guid, effort.toWeakRef());
    }
    const Sums sums = sumsAt(m_serverClock);

    if (!activeContext.isEmpty())
        m_tickTimer.start();
    const bool activeChanged = activeContext != m_activeContextGuid || activeEffort != m_activeEffortGuid;
    m_activeContextGuid = activeContext;
    m_activeEffortGuid = activeEffort;
    if (activeChanged)
        Q_EMIT this->activeChanged();
    if (creators != m_activeCreators) {
        m_activeCreators = creators;
        Q_EMIT activeCreatorsChanged();
    }

    const auto endOf = [&nowLocal](const TimeEffortPtr& effort) {
        return effort->finishDateLocal.isNull() ? nowLocal : effort->finishDateLocal;
    };
    std::sort(efforts.begin(), efforts.end(),
              [&endOf](const TimeEffortPtr& a, const TimeEffortPtr& b) { return endOf(a) > endOf(b); });

    m_duration = sums.all;
    m_durationToday = sums.today;
    Q_EMIT durationChanged();
    Q_EMIT loaded();
}

TimeEffortBackend::Sums TimeEffortBackend::sumsAt(const QDateTime& now) const
{
    const QDateTime nowLocal = now.toLocalTime();
    const QDateTime dayStart = startOfLocalDay(nowLocal);
    Sums sums;
    for (const TimeEffortPtr& effort : efforts) {
        if (effort->startDate.isNull())
            continue;
        sums.all += effort->duration(now);
        sums.today += effort->durationToday(dayStart, nowLocal);
    }
    return sums;
}

void TimeEffortBackend::onTick()
{
    m_serverClock = m_serverClock.addSecs(1);
    const Sums sums = sumsAt(m_serverClock);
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
    auto resolved = std::make_shared<bool>(false);
    connect(tags, &AppServer::TagClient::sigTagList, this, [this, comment, result, resolved](const QJsonArray& found) {
        // A name no tag has ends the toggle: tracking under no tag is not what was asked for.
        if (found.isEmpty()) {
            result->setFinished();
            return;
        }
        *resolved = true;
        sendToggle(comment, found.first().toObject().value(QLatin1String("guid")).toString(), result);
    });
    // The answer comes before the module goes: by then the toggle owns the result.
    failOnModuleFault(tags, result, [resolved] { return *resolved; });
    tags->resolveTag(tagName, QStringList());
    tags->setDone();
    return result;
}

void TimeEffortBackend::sendToggle(const QString& comment, const QString& tagGuid, AsyncResult* result)
{
    AppServer::TimeEffortClient* client = requestClient();
    if (!client) {
        result->setFinished();
        return;
    }
    connect(client, &AppServer::ClientModule::sigQueueEmpty, this, &TimeEffortBackend::toggled);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortToggled, result, [result] {
        result->setSuccess();
        result->setFinished();
    });
    failOnModuleFault(client, result);
    client->toggleTimeEffort(m_sourceObjectGuid, tagGuid, comment);
    client->setDone();
}

void TimeEffortBackend::subscribePushEvents()
{
    if (!session())
        return;
    releasePushClient();
    m_pushClient = session()->createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    using namespace AppServer;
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

void TimeEffortBackend::onTimeEffortToggled(const QString&, const QString& srcObjGuid, const QString&)
{
    // A toggle stops whatever the user tracked elsewhere, so a push that names no source may
    // concern any list.
    if (srcObjGuid.isEmpty() || effortChangeAffectsMe(srcObjGuid))
        load();
}

void TimeEffortBackend::onTimeEffortMerged(const QString& srcObjGuid, const QString&)
{
    reloadThenNotify(srcObjGuid, [this] { Q_EMIT merged(); });
}

void TimeEffortBackend::onTimeEffortDeleted(const QString&, const QString& srcObjGuid, const QString&)
{
    reloadThenNotify(srcObjGuid, [this] { Q_EMIT effortDeleted(); });
}

void TimeEffortBackend::onTimeEffortCreated(const QString& effortGuid, const QString& srcObjGuid, const QString&)
{
    reloadThenNotify(srcObjGuid, [this, effortGuid] { Q_EMIT effortCreated(effortGuid); });
}

void TimeEffortBackend::onTimeEffortMoved(const QString& srcObjGuid, const QString&)
{
    reloadThenNotify(srcObjGuid, [this] { Q_EMIT effortMoved(); });
}

void TimeEffortBackend::onTimeEffortModified(const QString& srcObjGuid, const QString&)
{
    reloadThenNotify(srcObjGuid, [this] { Q_EMIT effortModified(); });
}

void TimeEffortBackend::onTimeEffortTagSet(const QString& srcObjGuid, const QString&)
{
    reloadThenNotify(srcObjGuid, [this] { Q_EMIT effortTagSet(); });
}

void TimeEffortBackend::reloadThenNotify(const QString& srcObjGuid, const std::function<void()>& notice)
{
    if (!effortChangeAffectsMe(srcObjGuid))
        return;
    // One-shot on the next list of any origin; several pushes before it all fire on it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &TimeEffortBackend::loaded, this, [connection, notice] {
        QObject::disconnect(*connection);
        notice();
    });
    load();
}

void TimeEffortBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &TimeEffortBackend::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void TimeEffortBackend::onLoggedIn()
{
    clear();
    subscribePushEvents();
    load();
}

void TimeEffortBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
