/*
 * Reads one JSON element into a time effort record and works out how many seconds it counts, in
 * total and within a day. Each date is kept twice, in UTC and in local time: duration works on the
 * UTC pair, durationToday on the local one. A null finish date means the effort is running and is
 * measured up to the now that is passed in. No clock is read here, so the caller fixes one moment
 * for a whole list.
 */
#include "timeeffortobject.h"

#include "foundation/datetimeutils.h"
#include "schema/dbentitycache.h"

#include <algorithm>

namespace {

int entityTypeOf(const QJsonObject& reference)
{
    return AppServer::DbEntityCache::instance()->entityTypeIdFromName(
        reference.value(QLatin1String("entityType")).toString());
}

QDateTime utcDate(const QString& text)
{
    QDateTime date = utcDateTimeFromString(text);
    // Only the label is set, without converting the clock reading: a parsed 10:00 stays 10:00 and
    // counts as UTC. The toLocalTime calls in fromJson depend on it.
    date.setTimeSpec(Qt::UTC);
    return date;
}

} // namespace

QSharedPointer<TimeEffortObject> TimeEffortObject::fromJson(const QJsonObject& object)
{
    auto effort = QSharedPointer<TimeEffortObject>::create();
    effort->guid = object.value(QLatin1String("guid")).toString();
    effort->tag = object.value(QLatin1String("tag")).toString();
    const QJsonObject creator = object.value(QLatin1String("creator")).toObject();
    effort->creatorGuid = creator.value(QLatin1String("guid")).toString();
    effort->creatorEntityType = entityTypeOf(creator);
    const QJsonObject context = object.value(QLatin1String("context")).toObject();
    effort->contextGuid = context.value(QLatin1String("guid")).toString();
    effort->contextEntityType = entityTypeOf(context);
    const QString start = object.value(QLatin1String("startDate")).toString();
    if (!start.isEmpty()) {
        effort->startDate = utcDate(start);
        effort->startDateLocal = effort->startDate.toLocalTime();
    }
    const QString finish = object.value(QLatin1String("finishDate")).toString();
    if (!finish.isEmpty()) {
        effort->finishDate = utcDate(finish);
        effort->finishDateLocal = effort->finishDate.toLocalTime();
    }
    effort->annotation = object.value(QLatin1String("annotation")).toString();
    return effort;
}

qint64 TimeEffortObject::duration(const QDateTime& now) const
{
    if (finishDate.isNull())
        return std::max<qint64>(0, startDate.secsTo(now));
    return startDate < finishDate ? startDate.secsTo(finishDate) : 0;
}

qint64 TimeEffortObject::durationToday(const QDateTime& dayStart, const QDateTime& now) const
{
    if (startDateLocal.isNull() && finishDateLocal.isNull())
        return 0;
    if (!finishDateLocal.isNull() && !(dayStart < finishDateLocal))
        return 0;
    const QDateTime from = dayStart < startDateLocal ? startDateLocal : dayStart;
    // A finish later than now is cut to now. An effort from 23:00 the day before to 1:30 gives
    // from 0:00 and to 1:30, so 5400 seconds.
    const QDateTime to = !finishDateLocal.isNull() && !(now < finishDateLocal) ? finishDateLocal : now;
    return std::max<qint64>(0, from.secsTo(to));
}
