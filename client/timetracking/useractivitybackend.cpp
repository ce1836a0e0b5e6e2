/*
 * Loads one user's time efforts through the date range selector, keeps those booked on tasks and
 * offers them to a timeline and to a recent activity list. A load ends in onEffortList(), which
 * replaces the stored items and emits loaded(); the populate methods then read these items without
 * asking the server. Push events about the same user's efforts, or about a task in the current
 * list, repeat the last load with its stored settings.
 */
#include "useractivitybackend.h"

#include "foundation/localclock.h"
#include "framework/entitysemantics.h"
#include "protocol/pushevent.h"
#include "session/orvosession.h"
#include "tasks/taskclient.h"
#include "timetracking/daterangeselectorhelper.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelinefill.h"
#include "timetracking/timelinerow.h"
#include "timetracking/timeeffortclient.h"
#include "session/userlistdataitem.h"

#include <QJsonValue>

#include <algorithm>
#include <limits>

namespace {

// The text carries no zone, so it is first parsed as local time; setTimeSpec() then keeps the
// clock digits and relabels them, so 08:00:00 becomes 08:00 UTC instead of being converted. Empty
// or malformed text gives an invalid value, which onEffortList() takes as "no finish yet" for the
// finish date.
QDateTime activityTimeFromWire(const QString& text)
{
    QDateTime value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    value.setTimeSpec(Qt::UTC);
    return value;
}

} // namespace

UserActivityBackend::UserActivityBackend(QObject* parent)
    : QObject(parent)
    , m_selector(new DateRangeSelectorHelper(this))
{
    connect(m_selector, &DateRangeSelectorHelper::effortList, this, &UserActivityBackend::onEffortList);
}

UserActivityBackend::~UserActivityBackend()
{
    releasePushClients();
}

void UserActivityBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    // Needed here although subscribePushEvents() releases too: with a null session that method
    // returns before it gets there, and the old clients would stay subscribed.
    releasePushClients();
    m_session = session;
    m_selector->setSession(session);
    subscribePushEvents();
    Q_EMIT sessionChanged();
}

void UserActivityBackend::setUserGuid(const QString& guid)
{
    if (guid == m_userGuid)
        return;
    // Only the guid changes here; a call to load() is needed to fetch the efforts of the new user.
    m_userGuid = guid;
    Q_EMIT userGuidChanged();
}

void UserActivityBackend::load(const QJsonObject& settings)
{
    // Kept even when there is no session. Non-empty settings are also what tells the push handlers
    // that there is a load to repeat.
    m_settings = settings;
    // The selector's own pointer to a session that went would dangle.
    if (!m_session)
        return;
    const QString filterText = settings.value(QStringLiteral("filterText")).toString();
    // The result comes back through the effortList signal, connected in the constructor. The named
    // fields are ones that onEffortList() reads.
    m_selector->loadUserEfforts(
        m_userGuid, settings, {QStringLiteral("startDate"), QStringLiteral("finishDate"), QStringLiteral("annotation")},
        filterText);
}

void UserActivityBackend::onEffortList(const QJsonArray& effortObjects, const QDateTime&, const QDateTime&)
{
    // Read once, so that all running efforts of this list get the same end and tie in the sort
    // below.
    const QDateTime now = LocalClock::nowUtc();
    QVector<RecentActivityBackend::ActivityItem> items;
    QSet<QString> contexts;
    m_effortToContext.clear();
    for (const QJsonValue& value : effortObjects) {
        const QJsonObject effort = value.toObject();
        const QJsonObject context = effort.value(QStringLiteral("context")).toObject();
        const QString contextType = context.value(QStringLiteral("entityType")).toString();
        // Efforts without a context, or booked on something other than a task, are dropped before
        // the lookup tables are filled, so they can neither be resolved by guid nor trigger a
        // reload.
        if (context.isEmpty() || EntitySemantics::entityTypeFromString(contextType) != EntitySemantics::EntityTask)
            continue;
        const QDateTime begin = activityTimeFromWire(effort.value(QStringLiteral("startDate")).toString());
        QDateTime end = activityTimeFromWire(effort.value(QStringLiteral("finishDate")).toString());
        if (!end.isValid())
            end = now;
        const QString contextGuid = context.value(QStringLiteral("guid")).toString();
        const QString effortGuid = effort.value(QStringLiteral("guid")).toString();
        items.append({begin.toLocalTime(), end.toLocalTime(), effort.value(QStringLiteral("annotation")).toString(),
                      m_userGuid, effort.value(QStringLiteral("tag")).toString(), contextGuid, contextType,
                      effortGuid});
        contexts.insert(contextGuid);
        m_effortToContext.insert(effortGuid, contextGuid);
    }
    // Latest finish first. The stable sort keeps efforts with equal ends, such as several running
    // ones, in the order they were received.
    std::stable_sort(items.begin(), items.end(),
                     [](const RecentActivityBackend::ActivityItem& a, const RecentActivityBackend::ActivityItem& b) {
                         return a.end > b.end;
                     });
    // Items and contexts are replaced before loaded() goes out, so a slot that calls a populate
    // method at once sees the new list.
    m_items = items;
    m_contexts = contexts;
    Q_EMIT loaded();
}

void UserActivityBackend::populateTimeline(TimelineBackend* target)
{
    if (!target)
        return;
    // TimelineFill::finish() at the bottom closes the fill, so nothing in between may return
    // early.
    target->beginAdd();
    const QDateTime now = LocalClock::now();
    // The row is added even when there are no items; it then shows a sum of 0.
    TimelineRow* row = target->addRow();
    row->user()->setUserGuid(m_userGuid);

    qint64 sum = 0;
    TimelineFill::Range range;
    for (const RecentActivityBackend::ActivityItem& item : qAsConst(m_items)) {
        const qint64 begin = item.begin.toSecsSinceEpoch();
        // onEffortList() has already put the time of the load in as the end of a running effort,
        // so its bar stops there until the next load; now serves only for a null end.
        const qint64 end = item.end.isNull() ? now.toSecsSinceEpoch() : item.end.toSecsSinceEpoch();
        row->addEvent(begin, end, item.effortGuid, TimelineSemantics::RelatedType::TimeEffort, 0, item.comment, {item.tag});
        // A start after the finish counts nothing rather than less.
        sum += qMax<qint64>(0, end - begin);
        range.widen(begin, end);
    }
    row->setSecondsSum(sum);
    row->setDescription(TimelineFill::sumCaption(sum));

    TimelineFill::finish(target, range, now, true);
}

void UserActivityBackend::populateRecentActivity(RecentActivityBackend* target)
{
    if (target)
        target->setActivityItems(m_items);
}

QString UserActivityBackend::contextObjectGuidFromEffortGuid(const QString& effortGuid) const
{
    // A guid that is not in the last loaded list gives an empty string.
    return m_effortToContext.value(effortGuid);
}

void UserActivityBackend::reloadForUser(const QString& requestUserGuid)
{
    // Events about other users are ignored, and so are those that arrive before the first load().
    if (requestUserGuid == m_userGuid && !m_settings.isEmpty())
        load(m_settings);
}

void UserActivityBackend::reloadForTask(const QString& taskGuid)
{
    // m_contexts holds the tasks of the last loaded list, so a change to a task without a listed
    // effort causes no reload.
    if (m_contexts.contains(taskGuid) && !m_settings.isEmpty())
        load(m_settings);
}

void UserActivityBackend::subscribePushEvents()
{
    if (!m_session)
        return;
    // Ends earlier subscriptions first; otherwise a repeated call would leave the old clients
    // connected and one event would reload twice.
    releasePushClients();
    using AppServer::TimeEffortClient;
    m_effortPushClient = m_session->createClient<TimeEffortClient>(OrvoSession::Main);
    if (!m_effortPushClient)
        return;
    for (const QString& id : TimeEffortClient::pushIds())
        m_effortPushClient->listenToPushEvent(id);
    TimeEffortClient* efforts = m_effortPushClient.data();
    // The signals carry the user's guid at different positions: third in the toggled, deleted and
    // created signals, second in the others. Each needs the matching lambda, or another guid would
    // be compared with the user's.
    const auto byUser = [this](const QString&, const QString&, const QString& requestUserGuid) {
        reloadForUser(requestUserGuid);
    };
    const auto byUserOfTwo = [this](const QString&, const QString& requestUserGuid) { reloadForUser(requestUserGuid); };
    connect(efforts, &TimeEffortClient::sigPushTimeEffortToggled, this, byUser);
    connect(efforts, &TimeEffortClient::sigPushTimeEffortDeleted, this, byUser);
    connect(efforts, &TimeEffortClient::sigPushTimeEffortCreated, this, byUser);
    connect(efforts, &TimeEffortClient::sigPushTimeEffortMerged, this, byUserOfTwo);
    connect(efforts, &TimeEffortClient::sigPushTimeEffortMoved, this, byUserOfTwo);
    connect(efforts, &TimeEffortClient::sigPushTimeEffortModified, this, byUserOfTwo);
    connect(efforts, &TimeEffortClient::sigPushTimeEffortTagSet, this, byUserOfTwo);

    m_taskPushClient = m_session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!m_taskPushClient)
        return;
    m_taskPushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"), QStringLiteral("TaskModified")));
    connect(m_taskPushClient.data(), &AppServer::TaskClient::sigPushTaskModified, this,
            [this](const QString& taskGuid, const QString&) { reloadForTask(taskGuid); });
}

void UserActivityBackend::releasePushClients()
{
    // The pointers are cleared after setDone(), so a second call finds nothing to do. That happens
    // on each session change, where setSession() and subscribePushEvents() both call this.
    if (m_effortPushClient)
        m_effortPushClient->setDone();
    if (m_taskPushClient)
        m_taskPushClient->setDone();
    m_effortPushClient = nullptr;
    m_taskPushClient = nullptr;
}
