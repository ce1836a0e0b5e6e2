/*
 * Builds a complete effort list from a server answer without touching any shared state of its own.
 * One pass makes the records and fills the indexes, the running creators and the active effort;
 * the sums and the sort follow. A single server time serves as "now" throughout, so running
 * efforts are measured and ordered against the same moment.
 */
#include "timeeffortlist.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

QDateTime startOfLocalDay(const QDateTime& nowLocal)
{
    return QDateTime(nowLocal.date(), QTime(0, 0));
}

} // namespace

TimeEffortList TimeEffortList::fromAnswer(const QJsonArray& effortObjects, const QDateTime& serverClockUtc,
                                          const QString& loggedInUserGuid, const QString& listedCreator)
{
    TimeEffortList list;
    list.serverClock = serverClockUtc;
    QSet<QString> seenCreators;
    list.efforts.reserve(effortObjects.size());
    list.effortsByGuid.reserve(effortObjects.size());
    for (const QJsonValue& value : effortObjects) {
        if (!value.isObject())
            continue;
        const TimeEffortPtr effort = TimeEffortObject::fromJson(value.toObject());
        // A list of one creator's efforts comes without their creator: it is that one, and views
        // tell the user's own efforts by it.
        if (effort->creatorGuid.isEmpty())
            effort->creatorGuid = listedCreator;
        list.effortGuidsByCreator.insert(effort->creatorGuid, effort->guid);
        // The first running effort of the logged-in user in the server's order is the active
        // one; an effort whose creator is still unknown counts as the logged-in user's.
        if (!effort->startDate.isNull() && effort->isRunning()) {
            if (list.activeContextGuid.isEmpty()
                && (effort->creatorGuid.isEmpty() || effort->creatorGuid == loggedInUserGuid)) {
                list.activeContextGuid = effort->contextGuid;
                list.activeEffortGuid = effort->guid;
            }
            // A creator with several running efforts is listed once; the set answers the
            // membership test while the string list keeps the order of first appearance.
            if (!seenCreators.contains(effort->creatorGuid)) {
                seenCreators.insert(effort->creatorGuid);
                list.activeCreators.append(effort->creatorGuid);
            }
        }
        list.effortGuidsByContext.insert(effort->contextGuid, effort->guid);
        list.efforts.append(effort);
        // The index holds weak references, so a record lives through list.efforts or other strong
        // holders, not through this lookup.
        list.effortsByGuid.insert(effort->guid, effort.toWeakRef());
    }
    list.sums = sumsAt(list.efforts, serverClockUtc);

    const QDateTime nowLocal = serverClockUtc.toLocalTime();
    // A running effort sorts as if it ended now: at 12:00, efforts that ended at 09:00 and 11:00
    // and a running one come out as running, 11:00, 09:00.
    const auto endOf = [&nowLocal](const TimeEffortPtr& effort) {
        return effort->finishDateLocal.isNull() ? nowLocal : effort->finishDateLocal;
    };
    std::sort(list.efforts.begin(), list.efforts.end(),
              [&endOf](const TimeEffortPtr& a, const TimeEffortPtr& b) { return endOf(a) > endOf(b); });
    return list;
}

// Both sums use the same instant, as UTC for the total and as local time for the day's share,
// since the day begins at local midnight. An effort without a start counts in neither.
TimeEffortList::Sums TimeEffortList::sumsAt(const QVector<TimeEffortPtr>& efforts, const QDateTime& nowUtc)
{
    const QDateTime nowLocal = nowUtc.toLocalTime();
    const QDateTime dayStart = startOfLocalDay(nowLocal);
    Sums sums;
    for (const TimeEffortPtr& effort : efforts) {
        if (effort->startDate.isNull())
            continue;
        sums.all += effort->duration(nowUtc);
        sums.today += effort->durationToday(dayStart, nowLocal);
    }
    return sums;
}
