/*
 * Holds the values of a calendar event and converts them between the stored property form, the
 * record form and the editor's simple recurrence choices. A CalendarEvent is a handle to a
 * CalendarEventData block; its accessors read and write that block directly, so a change shows in
 * all handles of the block until copy() makes a separate one. Start, end and the full-day test are
 * not stored but derived from start date, start time and duration. fromJson fills a new block from
 * stored properties, and toJson writes the derived values, adding the mode that recurrenceMode
 * finds when the set has a single rule.
 */
#include "calendarevent.h"

#include "foundation/colortext.h"
#include "foundation/datetimeutils.h"
#include "foundation/textutils.h"
#include "functions/serverclock.h"

#include <QSharedData>
#include <QUuid>

namespace AppServer {

// The block behind the handles. The defaults of its members are the state of a new event, so a new
// field needs a default here, and a place in toJson and fromJson if it is to travel.
class CalendarEventData : public QSharedData
{
public:
    QString guid;
    QString name;
    QString annotation;
    QString creator;
    QString location;
    // Invalid means that the event has no colour of its own; color() then takes the calendar's.
    QColor color;
    QStringList participants;
    QStringList tags;
    Calendar calendar;
    QJsonArray workItems;
    QDate startDate;
    // Null marks a full-day event once the start date is valid. Midnight as QTime(0, 0) is not
    // null and makes a timed event.
    QTime startTime;
    // Seconds from start to finish. The end is derived from it, so moving the start moves the end
    // as well.
    qint64 duration = 0;
    RecurrenceRuleSet recurrence;
    QString timeZone;
    QDateTime creationDateTime;
    QDateTime lastModifiedDateTime;
    QString decorationStart;
    QString decorationEnd;
    bool writeAccess = true;
};

namespace {

constexpr qint64 SecondsPerDay = 86400;

// Tags arrive as tag objects; only their names are kept.
QStringList calendarEventTagNames(const QJsonArray& tags)
{
    // An entry without a "name" gives an empty text instead of being dropped, so the result has as
    // many entries as the input.
    QStringList names;
    names.reserve(tags.size());
    for (const QJsonValue& tag : tags)
        names.append(tag.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// Links as the store lists them ({"linkedType", "linkedGuid"}) become work items.
QJsonArray calendarEventWorkItems(const QJsonArray& links)
{
    QJsonArray items;
    for (const QJsonValue& link : links) {
        const QJsonObject object = link.toObject();
        items.append(QJsonObject {
            { QStringLiteral("type"), object.value(QStringLiteral("linkedType")) },
            { QStringLiteral("guid"), object.value(QStringLiteral("linkedGuid")) },
        });
    }
    return items;
}

// True when a rule uses a part that no simple mode can express, whatever its frequency: DAILY with
// interval 2 is custom, for example. byDay is not tested here, because its meaning depends on the
// frequency and recurrenceMode judges it there.
bool calendarEventRuleIsCustom(const RecurrenceRule& rule)
{
    return !rule->bySecond.isEmpty() || !rule->byMinute.isEmpty() || !rule->byHour.isEmpty()
        || !rule->byMonthDay.isEmpty() || !rule->byYearDay.isEmpty() || !rule->byWeekNo.isEmpty()
        || !rule->byMonth.isEmpty() || !rule->bySetPos.isEmpty() || rule->interval != 1
        // An UNTIL counts by its date, as the recurrence engine tests presence (a floating time
        // in a daylight-saving gap is invalid for Qt and still a bound).
        || rule->until.date().isValid() || rule->count != 0;
}

// WEEKLY on the start date's own weekday is what the editor's plain "weekly" writes.
bool calendarEventIsPlainWeekly(const RecurrenceRule& rule, const QDate& startDate)
{
    // Without days the rule follows the start date, so that date is not needed. For a start on
    // Tuesday 2024-03-05, a single Tuesday (day 2) is plain weekly; Tuesday with Thursday, or
    // Tuesday with an offset, is not.
    if (rule->byDay.isEmpty())
        return true;
    if (rule->byDay.size() != 1 || !startDate.isValid())
        return false;
    const RecurrenceRule::Weekday& day = rule->byDay.constFirst();
    return day.offset == 0 && day.dayOfWeek == startDate.dayOfWeek();
}

} // namespace

CalendarEvent::CalendarEvent()
    : d(new CalendarEventData)
{
}

// Copying and assigning share the block; neither makes an independent event.
CalendarEvent::CalendarEvent(const CalendarEvent& other) = default;
CalendarEvent& CalendarEvent::operator=(const CalendarEvent& other) = default;
CalendarEvent::~CalendarEvent() = default;

CalendarEvent CalendarEvent::copy(const CalendarEvent& other)
{
    CalendarEvent event;
    // Replaces the block made by the default constructor with a copy of other's. The Calendar
    // member is copied as a handle and so still refers to the same calendar.
    event.d = new CalendarEventData(*other.d);
    // The set itself is implicitly shared; a deep copy keeps its rules apart as well.
    event.d->recurrence.copy(other.d->recurrence);
    // Must follow the replacement of the block. Called earlier, it would mark the block being
    // dropped, and the copy would keep other's guid.
    event.autoGuid();
    return event;
}

void CalendarEvent::autoGuid()
{
    d->guid = QUuid::createUuid().toString();
}

// The setters below write through d without detaching and without checking the value. They also
// leave lastModifiedDateTime alone, so a caller that changes an event must set that time itself.
QString CalendarEvent::guid() const { return d->guid; }
void CalendarEvent::setGuid(const QString& guid) { d->guid = guid; }
QString CalendarEvent::name() const { return d->name; }
void CalendarEvent::setName(const QString& name) { d->name = name; }
QString CalendarEvent::annotation() const { return d->annotation; }
void CalendarEvent::setAnnotation(const QString& annotation) { d->annotation = annotation; }
QString CalendarEvent::creator() const { return d->creator; }
void CalendarEvent::setCreator(const QString& creator) { d->creator = creator; }
QString CalendarEvent::location() const { return d->location; }
void CalendarEvent::setLocation(const QString& location) { d->location = location; }
QColor CalendarEvent::ownColor() const { return d->color; }
void CalendarEvent::setColor(const QColor& color) { d->color = color; }
QStringList CalendarEvent::participants() const { return d->participants; }
void CalendarEvent::setParticipants(const QStringList& participants) { d->participants = participants; }
QStringList CalendarEvent::tags() const { return d->tags; }
void CalendarEvent::setTags(const QStringList& tags) { d->tags = tags; }
Calendar CalendarEvent::calendar() const { return d->calendar; }
void CalendarEvent::setCalendar(const Calendar& calendar) { d->calendar = calendar; }
QJsonArray CalendarEvent::workItems() const { return d->workItems; }
void CalendarEvent::setWorkItems(const QJsonArray& workItems) { d->workItems = workItems; }
QDate CalendarEvent::startDate() const { return d->startDate; }
void CalendarEvent::setStartDate(const QDate& startDate) { d->startDate = startDate; }
QTime CalendarEvent::startTime() const { return d->startTime; }
void CalendarEvent::setStartTime(const QTime& startTime) { d->startTime = startTime; }
qint64 CalendarEvent::duration() const { return d->duration; }
void CalendarEvent::setDuration(qint64 seconds) { d->duration = seconds; }
RecurrenceRuleSet CalendarEvent::recurrence() const { return d->recurrence; }
void CalendarEvent::setRecurrence(const RecurrenceRuleSet& recurrence) { d->recurrence = recurrence; }
QString CalendarEvent::timeZone() const { return d->timeZone; }
void CalendarEvent::setTimeZone(const QString& timeZone) { d->timeZone = timeZone; }
QDateTime CalendarEvent::creationDateTime() const { return d->creationDateTime; }
void CalendarEvent::setCreationDateTime(const QDateTime& dateTime) { d->creationDateTime = dateTime; }
QDateTime CalendarEvent::lastModifiedDateTime() const { return d->lastModifiedDateTime; }
void CalendarEvent::setLastModifiedDateTime(const QDateTime& dateTime) { d->lastModifiedDateTime = dateTime; }
QString CalendarEvent::decorationStart() const { return d->decorationStart; }
void CalendarEvent::setDecorationStart(const QString& decoration) { d->decorationStart = decoration; }
QString CalendarEvent::decorationEnd() const { return d->decorationEnd; }
void CalendarEvent::setDecorationEnd(const QString& decoration) { d->decorationEnd = decoration; }
bool CalendarEvent::writeAccess() const { return d->writeAccess; }
void CalendarEvent::setWriteAccess(bool writeAccess) { d->writeAccess = writeAccess; }

QColor CalendarEvent::color() const
{
    return d->color.isValid() ? d->color : d->calendar.color();
}

QDateTime CalendarEvent::startDateTime() const
{
    if (!d->startDate.isValid())
        return {};
    // The stored date and time are taken as UTC. timeZone plays no part here; it is only carried
    // along with the event.
    return QDateTime(d->startDate, d->startTime.isNull() ? QTime(0, 0) : d->startTime, Qt::UTC);
}

QDateTime CalendarEvent::endDateTime() const
{
    // A full-day event ends on the last second of its last day: 172,800 s from 2024-03-05 end at
    // 2024-03-06 23:59:59, not at midnight of the 7th. Without a valid start date the result stays
    // invalid.
    return startDateTime().addSecs(fullDayEvent() ? d->duration - 1 : d->duration);
}

bool CalendarEvent::fullDayEvent() const
{
    // Both conditions count: a null time without a valid date means the start is not set, not that
    // the event lasts all day.
    return d->startDate.isValid() && d->startTime.isNull();
}

bool CalendarEvent::longPartialEvent() const
{
    // Measures length, not days touched: 22:00 to 02:00 is 14,400 s and not long, although it
    // crosses midnight, while exactly 24 hours is.
    return !fullDayEvent() && d->duration >= SecondsPerDay;
}

// "color" is the effective colour, so a reader cannot tell an event's own colour from one taken
// from its calendar. "start" and "end" come from the derived times and carry the full-day rule for
// the last second.
QJsonObject CalendarEvent::toJson() const
{
    // Qt::ISODate writes whole seconds, "Z" for UTC values, and an empty text for invalid ones.
    QJsonObject json {
        { QStringLiteral("guid"), d->guid },
        { QStringLiteral("start"), startDateTime().toString(Qt::ISODate) },
        { QStringLiteral("end"), endDateTime().toString(Qt::ISODate) },
        { QStringLiteral("fullday"), fullDayEvent() },
        { QStringLiteral("name"), d->name },
        { QStringLiteral("annotation"), d->annotation },
        { QStringLiteral("creator"), d->creator },
        { QStringLiteral("location"), d->location },
        { QStringLiteral("participants"), QJsonArray::fromStringList(d->participants) },
        { QStringLiteral("tags"), QJsonArray::fromStringList(d->tags) },
        { QStringLiteral("workItems"), d->workItems },
        { QStringLiteral("color"), colorToHexString(color().rgba()) },
        { QStringLiteral("calendar"), d->calendar.toJson() },
        { QStringLiteral("rset"), d->recurrence.toJson() },
        { QStringLiteral("timezone"), d->timeZone },
        { QStringLiteral("creationDateTime"), d->creationDateTime.toString(Qt::ISODate) },
        { QStringLiteral("lastModifiedDateTime"), d->lastModifiedDateTime.toString(Qt::ISODate) },
        { QStringLiteral("decorationStart"), d->decorationStart },
        { QStringLiteral("decorationEnd"), d->decorationEnd },
        { QStringLiteral("writeAccess"), d->writeAccess },
    };
    // The editor's simple modes describe one rule; a richer set is only edited as a whole.
    // Read through a const set: the set's non-const access would unshare it.
    const RecurrenceRuleSet& recurrence = d->recurrence;
    const QList<RecurrenceRule>& rrules = recurrence->rrules;
    if (rrules.size() == 1) {
        // The start date goes along because a weekly rule with one day is simple only when that
        // day matches it.
        json.insert(QStringLiteral("rmode"), recurrenceMode(rrules.constFirst(), d->startDate));
        json.insert(QStringLiteral("rrule"), rrules.constFirst().toJson());
    }
    return json;
}

CalendarEvent CalendarEvent::fromJson(const QJsonObject& json)
{
    const QDateTime now = ServerClock::nowUtc();
    CalendarEvent event;
    // Refers to the block of the event just made, which no other handle shares yet, so the fields
    // can be filled directly.
    CalendarEventData& data = *event.d;
    data.guid = json.value(QStringLiteral("guid")).toString();
    data.name = json.value(QStringLiteral("name")).toString();
    data.creator = json.value(QStringLiteral("creator")).toString();
    data.annotation = json.value(QStringLiteral("annotation")).toString();
    data.location = json.value(QStringLiteral("location")).toString();
    data.color = colorFromHexString(json.value(QStringLiteral("color")).toString());
    data.tags = calendarEventTagNames(json.value(QStringLiteral("tags")).toArray());
    data.participants = jsonArrayToStringList(json.value(QStringLiteral("participants")).toArray());
    data.recurrence = RecurrenceRuleSet::fromJson(json.value(QStringLiteral("recurrence")).toObject());
    data.timeZone = json.value(QStringLiteral("timezone")).toString();
    data.workItems = calendarEventWorkItems(json.value(QStringLiteral("workItems")).toArray());
    data.decorationStart = json.value(QStringLiteral("decorationStart")).toString();
    data.decorationEnd = json.value(QStringLiteral("decorationEnd")).toString();
    // A missing or non-boolean value counts as writable, like the default of a new event.
    data.writeAccess = json.value(QStringLiteral("writeAccess")).toBool(true);

    const auto dateTime = [&json](const QString& key) { return utcDateTimeFromString(json.value(key).toString()); };
    const QDateTime start = dateTime(QStringLiteral("startDate"));
    const QDateTime finish = dateTime(QStringLiteral("finishDate"));
    const bool fullDay = json.value(QStringLiteral("fullday")).toBool();
    if (start.isValid()) {
        data.startDate = start.date();
        // For a full-day event the time of day is left null on purpose, since that is what
        // fullDayEvent() tests. A missing "fullday" reads as false and gives a timed event.
        if (!fullDay)
            data.startTime = start.time();
    }
    // Uses the complete start, time of day included, even for a full-day event. From 2024-03-05
    // 10:30:00 to 12:00:00 gives 5,400 s; if either time is invalid the duration is 0. A finish
    // before the start gives a negative value, which is kept.
    data.duration = start.isValid() && finish.isValid() ? start.secsTo(finish) : 0;
    data.creationDateTime = dateTime(QStringLiteral("creationDate"));
    const QDateTime lastModified = dateTime(QStringLiteral("lastModifiedTime"));
    // Only the modification time falls back to now; an unreadable creation time stays invalid.
    data.lastModifiedDateTime = lastModified.isValid() ? lastModified : now;
    return event;
}

QString CalendarEvent::recurrenceMode(const RecurrenceRule& rule, const QDate& startDate)
{
    // Tested first, so that a rule without a frequency is "once" even if other parts of it are
    // set.
    if (rule->frequency == RecurrenceRule::None)
        return QStringLiteral("once");
    // Must come before the switch, whose branches look at byDay alone. A monthly rule with
    // byMonthDay 5 therefore ends here as "custom", even for an event that starts on the 5th.
    if (calendarEventRuleIsCustom(rule))
        return QStringLiteral("custom");
    const bool noDays = rule->byDay.isEmpty();
    switch (rule->frequency) {
    case RecurrenceRule::Daily:
        if (noDays)
            return QStringLiteral("daily");
        // Daily with a day list is simple only as the work week; any other selection of days is
        // custom.
        return rule.isWorkWeek() ? QStringLiteral("workweek") : QStringLiteral("custom");
    case RecurrenceRule::Weekly:
        return calendarEventIsPlainWeekly(rule, startDate) ? QStringLiteral("weekly") : QStringLiteral("custom");
    case RecurrenceRule::Monthly:
        // A monthly or yearly rule with days, such as the second Tuesday, has no simple choice, so
        // the start date alone must fix the day.
        return noDays ? QStringLiteral("monthly") : QStringLiteral("custom");
    case RecurrenceRule::Yearly:
        return noDays ? QStringLiteral("yearly") : QStringLiteral("custom");
    // A frequency without a case above has no simple choice in the editor.
    default:
        return QStringLiteral("custom");
    }
}

} // namespace AppServer
