#include "calendarserversharedfunctionality.h"

#include "db/sqlutil.h"
#include "foundation/datetimeutils.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QJsonObject>

namespace AppServer {

namespace CalendarStoreDetail {

const QString StartTable = QStringLiteral("field_startdate_data");
const QString SeriesEndTable = QStringLiteral("field_expirydate_data");

} // namespace CalendarStoreDetail

CalendarServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

void CalendarServer::SharedFunctionality::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime CalendarServer::SharedFunctionality::now() const
{
    if (m_clock)
        return m_clock();
    // Events are compared by their wall-clock start: the local time is taken as it reads.
    const QDateTime local = QDateTime::currentDateTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QJsonArray CalendarServer::SharedFunctionality::enumerateEvents(const QString& calendarGuid,
                                                                const QDateTime& rangeStart,
                                                                const QDateTime& rangeEnd,
                                                                const QList<qint32>& propertyIds, int flags)
{
    QJsonArray events;
    QSet<QString> seen;
    appendCalendarEvents(calendarGuid, rangeStart, rangeEnd, propertyIds, flags, events, seen);
    return events;
}

void CalendarServer::SharedFunctionality::appendCalendarEvents(const QString& calendarGuid,
                                                               const QDateTime& rangeStart,
                                                               const QDateTime& rangeEnd,
                                                               const QList<qint32>& propertyIds, int flags,
                                                               QJsonArray& events, QSet<QString>& seen)
{
    using namespace CalendarStoreDetail;
    Database* db = databaseOf(m_session);
    if (!db || !Utility::SqlUtil(db).isLiveEntity(calendarGuid, CalendarEntityType))
        return;

    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    if (flags & RelatedEvents)
        parameters.linkTypes << LinkTypeIds::RelatedBy;
    if (flags & ChildEvents)
        parameters.linkTypes << LinkTypeIds::Child;
    if (parameters.linkTypes.isEmpty())
        return;
    parameters.srcGuid = calendarGuid;
    parameters.filterEntityType = EventEntityType;
    parameters.offsetCount = MaxEventsPerLinkType;
    if (rangeStart.isValid()) {
        parameters.lowLimitTable = StartTable;
        parameters.lowLimit = utcDateTimeToString(rangeStart.toUTC());
        parameters.lowNullValue = parameters.lowLimit;
    }
    if (rangeEnd.isValid()) {
        parameters.highLimitTable = SeriesEndTable;
        parameters.highLimit = utcDateTimeToString(rangeEnd.toUTC());
        parameters.highNullValue = parameters.highLimit;
    }
    QStringList linked;
    {
        LinkServer::SharedFunctionality links(m_session);
        const QJsonObject listing = links.enumerateLinks(parameters);
        if (!listing.value(QStringLiteral("success")).toBool())
            return;
        linked = LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listing);
    }

    PropertyAccess access(m_session, EventBundle, PropertyAccess::Local);
    access.setProperties(propertyIds);
    for (const QString& eventGuid : qAsConst(linked)) {
        if (seen.contains(eventGuid))
            continue;
        seen.insert(eventGuid);
        if (!access.setEntityFromGuid(eventGuid))
            continue;
        QJsonObject event = access.readObject();
        event.insert(QStringLiteral("guid"), eventGuid);
        events.append(event);
    }
}

bool CalendarServer::SharedFunctionality::handleBeforeColorChange(const QString& calendarGuid,
                                                                  const QString& newColor)
{
    PropertyAccess calendar(m_session, CalendarBundle, calendarGuid, PropertyAccess::Local);
    const QString oldColor = calendar.readValue(PropertyIds::Color).toString();
    if (oldColor == newColor)
        return true;
    const QJsonArray upcoming = enumerateEvents(calendarGuid, now(), QDateTime(), {PropertyIds::Color}, ChildEvents);
    PropertyAccess event(m_session, EventBundle, PropertyAccess::Local);
    for (const QJsonValue& value : upcoming) {
        const QJsonObject listed = value.toObject();
        if (listed.value(QStringLiteral("color")).toString() != oldColor)
            continue;
        if (!event.setEntityFromGuid(listed.value(QStringLiteral("guid")).toString())
            || !event.writeValue(PropertyIds::Color, newColor))
            return false;
    }
    return true;
}

} // namespace AppServer
