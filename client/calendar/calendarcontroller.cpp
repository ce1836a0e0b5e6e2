#include "calendarcontroller.h"

#include "calendar/agendamodelbuilder.h"
#include "calendar/calendarsemantics.h"

#include "foundation/colortext.h"
#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "foundation/scopedprofiler.h"
#include "daylayout.h"
#include "seriesedit.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QLocale>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using AppServer::Calendar;
using AppServer::CalendarEvent;
using AppServer::CalendarEventSnippet;

namespace {

constexpr qint64 SecondsPerDay = 86400;
constexpr int MinuteMs = 60000;
// Days of the month view's range: six weeks.
constexpr int MonthRangeDays = 42;
// Occurrences laid out for a series without end (no UNTIL, no COUNT) while no range bounds it.
constexpr int MaxOpenSeriesOccurrences = 500;

// The date and clock of value, labelled as UTC: how the controller holds display times.
QDateTime relabelledUtc(const QDateTime& value)
{
    return value.isValid() ? QDateTime(value.date(), value.time(), Qt::UTC) : QDateTime();
}

// A display time sent by a view; an offset or "Z" in the text is not looked at.
QDateTime displayTimeFromText(const QJsonValue& text)
{
    return relabelledUtc(QDateTime::fromString(text.toString(), Qt::ISODate));
}

QStringList nonEmptyTexts(const QJsonValue& array)
{
    QStringList texts;
    for (const QJsonValue& value : array.toArray()) {
        if (!value.toString().isEmpty())
            texts.append(value.toString());
    }
    return texts;
}

qint64 durationOf(const CalendarEventSnippet& snippet)
{
    return snippet.start().secsTo(snippet.end());
}

// Full-day events first, then the earlier start, the longer one, the smaller name.
bool snippetBefore(const CalendarEventSnippet& a, const CalendarEventSnippet& b)
{
    const bool aFullDay = a.event().fullDayEvent();
    if (aFullDay != b.event().fullDayEvent())
        return aFullDay;
    if (a.start() != b.start())
        return a.start() < b.start();
    if (durationOf(a) != durationOf(b))
        return durationOf(a) > durationOf(b);
    return a.event().name() < b.event().name();
}

// "09:00 – 10:30", or "Ganztägig" for a full-day event.
QString agendaTimeText(const CalendarEventSnippet& snippet)
{
    if (snippet.event().fullDayEvent())
        return QCoreApplication::translate("CalendarController", "Ganztägig");
    const QLocale locale;
    const QString clock = QStringLiteral("HH:mm");
    return QStringLiteral("%1 – %2").arg(locale.toString(snippet.start().time(), clock),
                                         locale.toString(snippet.end().time(), clock));
}

bool isUtcZone(const QTimeZone& zone)
{
    return zone.id() == QByteArrayLiteral("UTC");
}

} // namespace

CalendarController::CalendarController(QObject* parent)
    : SessionObject(parent)
    , m_timeZone(QTimeZone::systemTimeZone())
{
    connect(this, &CalendarController::rangeChanged, this, &CalendarController::todayVisibleChanged);
    connect(this, &CalendarController::nowDateTimeChanged, this, &CalendarController::todayVisibleChanged);
    refreshNowTime();
    startMinuteTick();
}

void CalendarController::startMinuteTick()
{
    // The first tick waits for the next full minute, so the views' clock turns with the wall's.
    m_firstTick = new QTimer(this);
    m_firstTick->setSingleShot(true);
    m_firstTick->setInterval(MinuteMs - int(m_now.toSecsSinceEpoch() % 60) * 1000);
    connect(m_firstTick, &QTimer::timeout, this, [this] {
        refreshNowTime();
        startTimer(MinuteMs, Qt::CoarseTimer);
        m_firstTick->deleteLater();
        m_firstTick = nullptr;
    });
    m_firstTick->start();
}

void CalendarController::timerEvent(QTimerEvent*)
{
    refreshNowTime();
}

void CalendarController::push(const CalendarEvent& event, Source source)
{
    if (m_eventIndex.contains(event.guid()))
        return;
    CalendarEvent stored;
    if (source == Module) {
        stored = toDisplayTimezone(event);
    } else {
        stored = CalendarEvent::copy(event);
        stored.setGuid(event.guid());
    }
    const QDateTime dtstart = stored.startDateTime();
    if (stored.fullDayEvent()) {
        const qint64 days = std::max<qint64>(1, (stored.duration() / 3600 + 1) / 24);
        for (const QDateTime& occurrence : occurrencesOf(stored, days * SecondsPerDay - 1)) {
            const QDateTime start(occurrence.date(), QTime(0, 0), Qt::UTC);
            addSnippet(stored, start, start.addDays(days).addSecs(-1));
        }
    } else if (dtstart.isValid()) {
        for (const QDateTime& occurrence : occurrencesOf(stored, stored.duration()))
            addSnippet(stored, occurrence, occurrence.addSecs(stored.duration()));
    }
    m_events.append(stored);
    m_eventIndex.insert(stored.guid(), stored);
}

QList<QDateTime> CalendarController::occurrencesOf(const CalendarEvent& event, qint64 span) const
{
    const QDateTime dtstart = event.startDateTime();
    const RecurrenceRuleSet recurrence = event.recurrence();
    // A single event shows wherever it lies, so that a view can reach it from anywhere.
    if (recurrence.isEmpty())
        return {dtstart};
    // A series is laid out over the range only. An occurrence that begins before the range and
    // lasts into it belongs to the range too, so the expansion starts one occurrence's length
    // earlier. Without a range a series counts from its own start.
    const QDateTime from = m_rangeStart.isNull() ? dtstart : m_rangeStart.addSecs(-span);
    return recurrence.parse(dtstart, from, m_rangeEnd, MaxOpenSeriesOccurrences, true).dateTimes;
}

void CalendarController::addSnippet(const CalendarEvent& event, const QDateTime& start, const QDateTime& end)
{
    if (!start.date().isValid() || !end.date().isValid())
        return;
    CalendarEventSnippet snippet;
    snippet.autoGuid();
    snippet.setEvent(event);
    snippet.setStart(start);
    snippet.setEnd(end);
    m_snippetIndex.insert(snippet.guid(), snippet);
    QJsonObject series;
    int day = 1;
    for (QDate date = start.date(); date <= end.date(); date = date.addDays(1)) {
        m_dayMap.insert(date, snippet);
        series.insert(date.toString(Qt::ISODate), day++);
    }
    snippet.setSeries(series);
}

void CalendarController::push(const Calendar& calendar)
{
    if (m_calendarIndex.contains(calendar.guid()))
        return;
    m_calendars.append(calendar);
    m_calendarIndex.insert(calendar.guid(), calendar);
}

void CalendarController::dropModuleEvents(const QString& module)
{
    const auto ofModule = [&module](const CalendarEvent& event) { return event.calendar().module() == module; };
    for (auto it = m_events.begin(); it != m_events.end();) {
        if (ofModule(*it)) {
            m_eventIndex.remove(it->guid());
            it = m_events.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_snippetIndex.begin(); it != m_snippetIndex.end();)
        it = ofModule(it->event()) ? m_snippetIndex.erase(it) : std::next(it);
    for (auto it = m_dayMap.begin(); it != m_dayMap.end();)
        it = ofModule(it->event()) ? m_dayMap.erase(it) : std::next(it);
}

void CalendarController::setModuleEvents(const QString& module, const QList<CalendarEvent>& events)
{
    dropModuleEvents(module);
    m_rangeCache.clear();
    m_monthLayout.clear();
    for (const CalendarEvent& event : events)
        push(event, Module);
    Q_EMIT update();
}

void CalendarController::setModuleCalendars(const QString& module, const QList<Calendar>& calendars)
{
    for (auto it = m_calendars.begin(); it != m_calendars.end();) {
        if (it->module() == module) {
            m_calendarIndex.remove(it->guid());
            it = m_calendars.erase(it);
        } else {
            ++it;
        }
    }
    for (Calendar calendar : calendars) {
        calendar.setModule(module);
        push(calendar);
    }
    Q_EMIT update();
}

void CalendarController::rebuild()
{
    const QList<CalendarEvent> events = m_events;
    const QList<Calendar> calendars = m_calendars;
    clear();
    for (const Calendar& calendar : calendars)
        push(calendar);
    for (const CalendarEvent& event : events)
        push(event, Internal);
    Q_EMIT update();
}

void CalendarController::clear()
{
    m_events.clear();
    m_calendars.clear();
    m_eventIndex.clear();
    m_dayMap.clear();
    m_snippetIndex.clear();
    m_calendarIndex.clear();
    m_rangeCache.clear();
    m_monthLayout.clear();
}

QSharedPointer<CalendarController::SnippetVector> CalendarController::snippetsInRange(const QDate& from, const QDate& to,
                                                                                      bool refreshJson)
{
    if (!from.isValid() || !to.isValid())
        return {};
    const QPair<QDate, QDate> key(from, to);
    if (const auto cached = m_rangeCache.constFind(key); cached != m_rangeCache.constEnd())
        return *cached;
    QHash<QString, CalendarEventSnippet> touching;
    for (QDate date = from; date <= to; date = date.addDays(1)) {
        for (auto it = m_dayMap.constFind(date); it != m_dayMap.constEnd() && it.key() == date; ++it)
            touching.insert(it->guid(), *it);
    }
    auto snippets = QSharedPointer<SnippetVector>::create();
    snippets->reserve(touching.size());
    for (CalendarEventSnippet snippet : qAsConst(touching)) {
        if (refreshJson)
            snippet.refreshJsonCache();
        snippets->append(snippet);
    }
    std::sort(snippets->begin(), snippets->end(), snippetBefore);
    m_rangeCache.insert(key, snippets);
    return snippets;
}

Calendar CalendarController::calendarFromGuid(const QString& guid) const
{
    return m_calendarIndex.value(guid);
}

CalendarEvent CalendarController::eventFromGuid(const QString& guid) const
{
    return m_eventIndex.value(guid);
}

CalendarEventSnippet CalendarController::snippetFromGuid(const QString& guid) const
{
    return m_snippetIndex.value(guid);
}

QJsonObject CalendarController::range() const
{
    return {{QStringLiteral("begin"), m_rangeStart.toString(Qt::ISODate)},
            {QStringLiteral("end"), m_rangeEnd.toString(Qt::ISODate)}};
}

void CalendarController::setRange(const QJsonObject& range)
{
    setRange(QDateTime::fromString(range.value(QStringLiteral("begin")).toString(), Qt::ISODate),
             QDateTime::fromString(range.value(QStringLiteral("end")).toString(), Qt::ISODate));
}

void CalendarController::setRange(const QDateTime& start, const QDateTime& end)
{
    if (!start.isValid() || !end.isValid())
        return;
    const QDateTime newStart = relabelledUtc(start);
    const QDateTime newEnd = relabelledUtc(end);
    if (newStart == m_rangeStart && newEnd == m_rangeEnd)
        return;
    m_rangeStart = newStart;
    m_rangeEnd = newEnd;
    Q_EMIT rangeChanged();
    rebuild();
}

void CalendarController::configureRangeAroundDate(const QString& isoDate, const QString& scale)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    if (!date.isValid())
        return;
    QDateTime start(date, QTime(0, 0));
    QDateTime end;
    if (scale == QLatin1String("day")) {
        end = start.addDays(1).addSecs(-1);
    } else if (scale == QLatin1String("week")) {
        start = QDateTime(date.addDays(1 - date.dayOfWeek()), QTime(0, 0));
        end = start.addDays(7).addSecs(-1);
    } else if (scale == QLatin1String("month")) {
        const QDate first(date.year(), date.month(), 1);
        start = QDateTime(first.addDays(1 - first.dayOfWeek()), QTime(0, 0));
        end = start.addDays(MonthRangeDays).addSecs(-1);
    } else if (scale == QLatin1String("year")) {
        start = QDateTime(QDate(date.year(), 1, 1), QTime(0, 0));
        end = QDateTime(QDate(date.year(), 12, 31), QTime(23, 59, 59));
    } else if (scale == QLatin1String("agenda")) {
        start = QDateTime(date.addMonths(-1), QTime(0, 0));
        end = QDateTime(date.addMonths(3), QTime(0, 0));
    } else {
        end = start.addDays(4).addSecs(-1);
    }
    setRange(start, end);
}

bool CalendarController::todayVisible() const
{
    if (m_rangeStart.isNull() || m_rangeEnd.isNull())
        return false;
    const QDate today = LocalClock::now().date();
    return today >= m_rangeStart.date() && today <= m_rangeEnd.date();
}

QDateTime CalendarController::currentDateTime() const
{
    return relabelledUtc(LocalClock::now());
}

QString CalendarController::currentDateTimeString() const
{
    return currentDateTime().toString(Qt::ISODate);
}

void CalendarController::refreshNowTime()
{
    m_now = currentDateTime();
    Q_EMIT nowDateTimeChanged();
}

void CalendarController::setTimeZone(const QTimeZone& zone)
{
    if (!zone.isValid() || zone == m_timeZone)
        return;
    m_timeZone = zone;
    Q_EMIT timezoneChanged();
}

QString CalendarController::timezoneAsString() const
{
    return QString::fromUtf8(m_timeZone.id());
}

void CalendarController::setTimezoneFromString(const QString& id)
{
    setTimeZone(QTimeZone(id.toUtf8()));
}

QString CalendarController::timezoneDisplayName() const
{
    // Before a range is set the offset of this moment stands in for it.
    const QDateTime at = m_rangeStart.isValid() ? toUtcTimezone(m_rangeStart) : QDateTime::currentDateTimeUtc();
    QTimeZone::OffsetData offset = m_timeZone.offsetData(at);
    // The plain "UTC" zone leaves its offset data empty; offsetFromUtc answers for every zone.
    offset.offsetFromUtc = m_timeZone.offsetFromUtc(at);
    return timezoneDisplayName(offset);
}

QString CalendarController::timezoneDisplayName(const QTimeZone::OffsetData& offset)
{
    const int seconds = offset.offsetFromUtc;
    const int magnitude = std::abs(seconds);
    QString text = QStringLiteral("UTC%1%2").arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                       .arg(magnitude / 3600, 2, 10, QLatin1Char('0'));
    const int rest = magnitude % 3600;
    if (rest >= 60)
        text += QStringLiteral(":%1").arg(rest / 60, 2, 10, QLatin1Char('0'));
    return text;
}

QDateTime CalendarController::toDisplayTimezone(const QDateTime& dt) const
{
    if (isUtcZone(m_timeZone) || !dt.isValid())
        return dt;
    return relabelledUtc(QDateTime(dt.date(), dt.time(), Qt::UTC).toTimeZone(m_timeZone));
}

QDateTime CalendarController::toUtcTimezone(const QDateTime& dt) const
{
    if (isUtcZone(m_timeZone) || !dt.isValid())
        return dt;
    return relabelledUtc(QDateTime(dt.date(), dt.time(), m_timeZone).toUTC());
}

namespace {

// The value in the frame the conversion starts from, labelled as UTC: an instant (UTC, an
// offset or a zone) as its UTC value, a floating value with its date and clock as they are.
// Null for a value without date or clock.
QDateTime frameValue(const QDateTime& value)
{
    if (!value.date().isValid() || !value.time().isValid())
        return {};
    if (value.timeSpec() == Qt::OffsetFromUTC || value.timeSpec() == Qt::TimeZone)
        return value.toUTC();
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

template<typename Convert>
QDateTime convertedValue(const QDateTime& value, Convert convert)
{
    const QDateTime inFrame = frameValue(value);
    return inFrame.isValid() ? convert(inFrame) : value;
}

// The extra and removed dates and the end of each rule are instants of the same frame as the
// start; left behind, a series would end or skip an occurrence at the wrong moment east or west
// of UTC, and a split series would double or lose the occurrences around the split.
template<typename Convert>
RecurrenceRuleSet convertedRecurrence(const RecurrenceRuleSet& recurrence, Convert convert)
{
    return SeriesEdit::converted(recurrence, [&convert](const QDateTime& value) {
        return convertedValue(value, convert);
    });
}

// A detached copy of event with its guid, its start and its series moved by convert; full-day
// events keep their dates, the end of their series included.
template<typename Convert>
CalendarEvent convertedEvent(const CalendarEvent& event, Convert convert)
{
    CalendarEvent converted = CalendarEvent::copy(event);
    converted.setGuid(event.guid());
    if (converted.startTime().isNull())
        return converted;
    const QDateTime start = convert(converted.startDateTime());
    converted.setStartDate(start.date());
    converted.setStartTime(start.time());
    if (!converted.recurrence().isEmpty())
        converted.setRecurrence(convertedRecurrence(converted.recurrence(), convert));
    return converted;
}

} // namespace

CalendarEvent CalendarController::toDisplayTimezone(const CalendarEvent& event) const
{
    return convertedEvent(event, [this](const QDateTime& dt) { return toDisplayTimezone(dt); });
}

CalendarEvent CalendarController::toUtcTimezone(const CalendarEvent& event) const
{
    CalendarEvent converted = convertedEvent(event, [this](const QDateTime& dt) { return toUtcTimezone(dt); });
    // A timed series keeps the wall clock of the zone it is shown in: the server's export names
    // that zone, so that calendar programs place it as this view does.
    if (!converted.fullDayEvent())
        converted.setTimeZone(timezoneAsString());
    return converted;
}

QJsonObject CalendarController::eventObject(const QString& eventGuid) const
{
    return eventFromGuid(eventGuid).toJson();
}

QJsonObject CalendarController::snippetObject(const QString& snippetGuid) const
{
    return snippetFromGuid(snippetGuid).toJson();
}

QJsonObject CalendarController::calendarObject(const QString& calendarGuid) const
{
    return calendarFromGuid(calendarGuid).toJson();
}

QJsonArray CalendarController::availableCalendars(const QString& eventGuid) const
{
    const CalendarEvent event = eventFromGuid(eventGuid);
    const QString user = session() ? session()->loggedInUserGuid() : QString();
    QJsonArray offered;
    for (const Calendar& calendar : m_calendars) {
        if (calendar.name().isEmpty())
            continue;
        // A colleague's own calendar is not mine to fill, though an event already in it may
        // stay there.
        const bool personal =
            CalendarSemantics::instance()->typeFromValue(calendar.calendarClass()) == CalendarSemantics::UserCalendar;
        if (personal && calendar.guid() != event.calendar().guid()
            && calendar.parent().value(QStringLiteral("guid")).toString() != user)
            continue;
        offered.append(calendar.toJson());
    }
    return offered;
}

QJsonObject CalendarController::makeDefaultSnippet() const
{
    const QDateTime now = currentDateTime();
    const QDateTime start = now.addSecs(secondsUntilNextHour(now.toSecsSinceEpoch()));
    const QDateTime end = start.addSecs(3600);
    return {{QStringLiteral("guid"), QUuid::createUuid().toString()},
            {QStringLiteral("start"), start.toString(Qt::ISODate)},
            {QStringLiteral("end"), end.toString(Qt::ISODate)},
            {QStringLiteral("duration"), start.secsTo(end) + 1},
            {QStringLiteral("fullday"), false}};
}

QJsonArray CalendarController::agendaDays()
{
    QJsonArray days;
    if (m_rangeStart.isNull() || m_rangeEnd.isNull())
        return days;
    for (QDate date = m_rangeStart.date(); date <= m_rangeEnd.date(); date = date.addDays(1)) {
        const QSharedPointer<SnippetVector> snippets = snippetsInRange(date, date, true);
        if (snippets->isEmpty())
            continue;
        QJsonArray entries;
        for (const CalendarEventSnippet& snippet : qAsConst(*snippets)) {
            QJsonObject entry = snippet.jsonCache();
            entry.insert(QStringLiteral("name"), snippet.event().name());
            entry.insert(QStringLiteral("timeText"), agendaTimeText(snippet));
            entries.append(entry);
        }
        days.append(QJsonObject{{QStringLiteral("date"), date.toString(Qt::ISODate)},
                                {QStringLiteral("title"), QLocale().toString(date, QLocale::LongFormat)},
                                {QStringLiteral("snippets"), entries}});
    }
    return days;
}

void CalendarController::syncAgendaModel(AgendaType type)
{
    ScopedProfiler profiler("syncAgendaModel");
    // Without a range the builder gets invalid dates and lists nothing.
    // The builder's shapes carry the values of AgendaType; it lists nothing for any other value.
    const QJsonArray model =
        AgendaModelBuilder::build(int(type), m_rangeStart.date(), m_rangeEnd.date(),
                                  [this](const QDate& date) { return snippetsInRange(date, date, true); });
    Q_EMIT agendaModel(model);
}

namespace {

const QString SingleMode = QStringLiteral("single");
const QString FollowingMode = QStringLiteral("following");

// The event begins at start: its date, and its time unless it lasts whole days.
void moveStartTo(CalendarEvent& event, const QDateTime& start)
{
    event.setStartDate(start.date());
    if (!event.fullDayEvent())
        event.setStartTime(start.time());
}

// The editor's texts, colour, people, tags and work items; the calendar when one was chosen.
void writeEditorFields(CalendarEvent& target, const QJsonObject& calEvent, const Calendar& calendar)
{
    target.setName(calEvent.value(QStringLiteral("name")).toString());
    target.setLocation(calEvent.value(QStringLiteral("location")).toString());
    target.setAnnotation(calEvent.value(QStringLiteral("annotation")).toString());
    target.setColor(colorFromHexString(calEvent.value(QStringLiteral("color")).toString()));
    target.setParticipants(nonEmptyTexts(calEvent.value(QStringLiteral("participants"))));
    target.setTags(nonEmptyTexts(calEvent.value(QStringLiteral("tags"))));
    if (!calendar.guid().isEmpty())
        target.setCalendar(calendar);
    target.setWorkItems(calEvent.value(QStringLiteral("workItems")).toArray());
}

// start..end as the event's place: whole days from start's to end's date for a full-day event.
void placeEvent(CalendarEvent& target, const QDateTime& start, const QDateTime& end, bool fullDay)
{
    target.setStartDate(start.date());
    if (fullDay) {
        target.setStartTime(QTime());
        target.setDuration((start.date().daysTo(end.date()) + 1) * SecondsPerDay);
    } else {
        target.setStartTime(start.time());
        target.setDuration(start.secsTo(end));
    }
}

} // namespace

CalendarEvent CalendarController::applyModeToEvent(CalendarEvent& event, const QDateTime& occurrenceStart,
                                                   const QDateTime& newStart, const QString& mode)
{
    const QDateTime seriesStart = event.startDateTime();
    const RecurrenceRuleSet series = event.recurrence();
    // An event that does not recur has one occurrence, which is all of it.
    if (!SeriesEdit::recurs(series))
        return event;
    const bool first = occurrenceStart == seriesStart;
    if (first && mode == SingleMode) {
        // Without a second occurrence the first one is the whole series.
        const QDateTime second = SeriesEdit::secondOccurrence(series, seriesStart);
        if (!second.isValid())
            return event;
        CalendarEvent single = CalendarEvent::copy(event);
        single.setRecurrence(RecurrenceRuleSet());
        moveStartTo(single, newStart);
        m_events.append(single);
        // The series keeps its end: a COUNT loses the occurrence that left it.
        event.setRecurrence(SeriesEdit::startingAt(series, seriesStart, second));
        moveStartTo(event, second);
        return single;
    }
    // From the first occurrence on is the whole series.
    if (first || (mode != SingleMode && mode != FollowingMode))
        return event;
    CalendarEvent split = CalendarEvent::copy(event);
    if (mode == SingleMode) {
        split.setRecurrence(RecurrenceRuleSet());
        event.setRecurrence(SeriesEdit::withExdate(series, occurrenceStart));
    } else {
        split.setRecurrence(SeriesEdit::startingAt(series, seriesStart, occurrenceStart));
        event.setRecurrence(SeriesEdit::endedBefore(series, seriesStart, occurrenceStart, event.fullDayEvent()));
    }
    m_events.append(split);
    return split;
}

void CalendarController::saveEvent(const QJsonObject& calEvent, const QJsonObject& snippet,
                                   const QJsonObject& srcSnippet, const QString& mode)
{
    const QString guid = calEvent.value(QStringLiteral("guid")).toString();
    CalendarEvent event = eventFromGuid(guid);
    // An unknown guid finds the default event, whose guid is empty: only a new event gets past.
    if (event.guid() != guid)
        return;
    QDateTime start = displayTimeFromText(snippet.value(QStringLiteral("start")));
    QDateTime end = displayTimeFromText(snippet.value(QStringLiteral("end")));
    if (end < start)
        end = start.addSecs(snippet.value(QStringLiteral("duration")).toInt());
    if (end < start)
        end = start;
    const bool fullDay = calEvent.value(QStringLiteral("fullday")).toBool();

    const QDateTime occurrence = displayTimeFromText(srcSnippet.value(QStringLiteral("start")));
    const QDateTime seriesStart = event.startDateTime();
    const RecurrenceRuleSet before = event.recurrence();
    CalendarEvent target = guid.isEmpty() ? event : applyModeToEvent(event, occurrence, start, mode);
    const bool wholeSeries = target.guid() == event.guid();
    if (wholeSeries && SeriesEdit::recurs(before) && occurrence.isValid() && occurrence != seriesStart) {
        // The series edited at a later occurrence moves by as much as that occurrence did, so
        // the occurrences before it stay.
        const qint64 length = start.secsTo(end);
        start = fullDay ? QDateTime(seriesStart.date().addDays(occurrence.date().daysTo(start.date())), start.time(),
                                    Qt::UTC)
                        : seriesStart.addSecs(occurrence.secsTo(start));
        end = start.addSecs(length);
    }

    // The occurrence split off alone does not recur: it would double the series.
    const RecurrenceRule rule =
        !wholeSeries && mode == SingleMode
            ? RecurrenceRule()
            : SeriesEdit::ruleFromMode(calEvent.value(QStringLiteral("rmode")).toString(),
                                       calEvent.value(QStringLiteral("rrule")).toObject(), start);
    // A series begins on an occurrence of its rule.
    const QDateTime firstOccurrence = SeriesEdit::firstOccurrence(rule, start);
    end = firstOccurrence.addSecs(start.secsTo(end));
    start = firstOccurrence;
    // What the series was cut at or kept out of moves with its start, so that it keeps its
    // occurrences; a save then drops only what no longer falls on one.
    const QDateTime origin = wholeSeries ? seriesStart : occurrence;
    RecurrenceRuleSet current = target.recurrence();
    if (origin.isValid() && SeriesEdit::recurs(current)) {
        current = SeriesEdit::shifted(current, fullDay ? origin.date().daysTo(start.date()) * SecondsPerDay
                                                       : origin.secsTo(start));
    }
    target.setRecurrence(SeriesEdit::saved(current, before, rule, origin, start));

    placeEvent(target, start, end, fullDay);
    const QJsonObject chosenCalendar = calEvent.value(QStringLiteral("calendar")).toObject();
    writeEditorFields(target, calEvent, calendarFromGuid(chosenCalendar.value(QStringLiteral("guid")).toString()));
    if (target.guid().isEmpty()) {
        target.autoGuid();
        m_events.append(target);
    }
    rebuild();
    const QJsonObject options{
        {QStringLiteral("spawnTask"), calEvent.value(QStringLiteral("spawnTask")).toBool(false)},
        {QStringLiteral("taskProject"), calEvent.value(QStringLiteral("taskProject")).toString()}};
    Q_EMIT savedEvent(toUtcTimezone(target), toUtcTimezone(event), options);
}

void CalendarController::moveSnippet(const QJsonObject& from, const QJsonObject& to, const QString& mode)
{
    const CalendarEventSnippet snippet = snippetFromGuid(from.value(QStringLiteral("guid")).toString());
    if (snippet.guid().isEmpty())
        return;
    const bool fullDay = from.value(QStringLiteral("fullday")).toBool(false);
    if (fullDay != to.value(QStringLiteral("fullday")).toBool(false))
        return;
    const QDateTime fromStart = displayTimeFromText(from.value(QStringLiteral("start")));
    const QDateTime toStart = displayTimeFromText(to.value(QStringLiteral("start")));
    const QDateTime fromEnd = displayTimeFromText(from.value(QStringLiteral("end")));
    const QDateTime toEnd = displayTimeFromText(to.value(QStringLiteral("end")));
    // A drop where it started is no edit: nothing is split off and nothing is stored.
    const bool moved = fullDay ? fromStart.date() != toStart.date() : fromStart != toStart || fromEnd != toEnd;
    if (!moved || !toStart.isValid())
        return;

    CalendarEvent event = snippet.event();
    CalendarEvent target = applyModeToEvent(event, fromStart, toStart, mode);
    const bool wholeSeries = target.guid() == event.guid();
    if (fullDay) {
        const qint64 days = fromStart.date().daysTo(toStart.date());
        target.setStartDate(wholeSeries ? target.startDate().addDays(days) : toStart.date());
    } else {
        const QDateTime start = wholeSeries ? target.startDateTime().addSecs(fromStart.secsTo(toStart)) : toStart;
        target.setStartDate(start.date());
        target.setStartTime(start.time());
        target.setDuration(toStart.secsTo(toEnd));
    }
    // The dates the series was cut at move with it, so that it keeps its occurrences.
    const qint64 shift = fullDay ? fromStart.date().daysTo(toStart.date()) * SecondsPerDay : fromStart.secsTo(toStart);
    const RecurrenceRuleSet carried = SeriesEdit::shifted(target.recurrence(), shift);
    target.setRecurrence(SeriesEdit::adjustedToDate(carried, target.startDate()));
    rebuild();
    Q_EMIT savedEvent(toUtcTimezone(target), toUtcTimezone(event), QJsonObject());
}

void CalendarController::deleteEvent(const QJsonObject& calEvent, const QJsonObject& snippet, const QString& mode)
{
    const QString guid = calEvent.value(QStringLiteral("guid")).toString();
    CalendarEvent event = eventFromGuid(guid);
    // The empty guid would find the default event, which is nothing to delete.
    if (guid.isEmpty() || event.guid() != guid)
        return;
    const QDateTime start = displayTimeFromText(snippet.value(QStringLiteral("start")));
    const QDateTime seriesStart = event.startDateTime();
    const bool partOfSeries = mode == SingleMode || (mode == FollowingMode && start != seriesStart);
    if (partOfSeries && !SeriesEdit::isOccurrence(event.recurrence(), seriesStart, start))
        return;
    RecurrenceRuleSet rest;
    if (mode == SingleMode)
        rest = SeriesEdit::withExdate(event.recurrence(), start);
    else if (partOfSeries)
        rest = SeriesEdit::endedBefore(event.recurrence(), seriesStart, start, event.fullDayEvent());
    // A series left without occurrences is deleted rather than kept as an empty record.
    if (partOfSeries && SeriesEdit::hasOccurrence(rest, seriesStart)) {
        event.setRecurrence(rest);
        Q_EMIT savedEvent(toUtcTimezone(event), toUtcTimezone(event), QJsonObject());
    } else {
        m_eventIndex.remove(guid);
        m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                      [&guid](const CalendarEvent& stored) { return stored.guid() == guid; }),
                       m_events.end());
        Q_EMIT deletedEvent(toUtcTimezone(event));
    }
    rebuild();
}

SnippetPlacement::SnippetSource CalendarController::layoutSource()
{
    return [this](const QDate& from, const QDate& to) { return snippetsInRange(from, to, true); };
}

void CalendarController::syncMonthSnippets(int maxRowsPerDay)
{
    // The month view's range is six weeks; a layout of any other range would misplace its weeks.
    if (!m_rangeStart.isValid() || m_rangeStart.date().daysTo(m_rangeEnd.date()) != MonthRangeDays - 1
        || maxRowsPerDay <= 0)
        return;
    ScopedProfiler profiler("syncMonthSnippets");
    Q_EMIT monthSnippets(m_monthLayout.layout(m_rangeStart.date(), maxRowsPerDay, layoutSource()));
}

QJsonArray CalendarController::groupSnippets(const QString& groupGuid) const
{
    return m_monthLayout.groupSnippets(groupGuid);
}

void CalendarController::syncDaySnippets(const QDate& start, int days, double pxPerSec)
{
    if (days <= 0)
        return;
    ScopedProfiler profiler("syncDaySnippets");
    Q_EMIT daySnippets(DayLayout::layout(start, days, pxPerSec, layoutSource()));
}

QJsonArray CalendarController::availableTimeZones() const
{
    // A QMap keeps the regions in ascending order; the places keep the ids' ascending order.
    QMap<QString, QJsonArray> regions;
    const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
    for (const QByteArray& id : ids) {
        const QStringList parts = QString::fromUtf8(id).split(QLatin1Char('/'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            regions[parts.at(0)].append(parts.at(1));
    }
    QJsonArray sections;
    for (auto region = regions.cbegin(); region != regions.cend(); ++region)
        sections.append(QJsonObject{{QStringLiteral("section"), region.key()}, {QStringLiteral("items"), region.value()}});
    return sections;
}
