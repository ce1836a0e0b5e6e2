#pragma once

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "calendar/calendareventsnippet.h"
#include "monthlayout.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QTimeZone>
#include <QVector>

class QTimer;

// The calendar model of one calendar view. Feeding backends hand it their calendars and events
// under a module key of their own (setModuleCalendars, setModuleEvents); it keeps them, lays
// every event out as snippets (its occurrences with their own guid, start and end) over the
// range, converts between UTC and the display time zone, keeps the current time for the views,
// and carries the view's edits to the backends through savedEvent and deletedEvent.
//
// Display time: inside the controller every date-time of an event or snippet carries the date
// and clock of the display time zone labelled as UTC, so that every comparison is one of
// wall-clock times. Events enter in true UTC (push with Module) and leave in true UTC (the two
// edit signals). The range and the current time are display times as well.
//
// A series is expanded into its occurrences over the range only (without a range from its own
// start, at most 500 for a series without end); an occurrence that begins before the range and
// lasts into it is shown too. The expansion runs on display times, so a series keeps its local
// clock time across a change of summer time. A single event shows wherever it lies.
//
// The edits of a recurring event reach as far as the user chose: "single" (the occurrence acted
// on), "following" (it and the later ones) or "all". A series is cut, shortened or moved by
// changing its recurrence set and writing it back onto the stored event; the part split off is
// a detached copy with a new guid. No edit doubles or loses an occurrence.
//
// The edits change the store at once, so the view shows them; the backend that owns the event's
// calendar stores them and reports what the server did.
//
// GUI thread only; the signals reach the backends directly.
class CalendarController : public SessionObject
{
    Q_OBJECT
    /// {"begin", "end"} as ISO texts; empty texts while no range is set.
    Q_PROPERTY(QJsonObject range READ range WRITE setRange NOTIFY rangeChanged)
    /// The display time zone's offset at the range start, "UTC+01", "UTC+05:30".
    Q_PROPERTY(QString timezoneDisplayName READ timezoneDisplayName NOTIFY timezoneChanged)
    /// The current local date and clock, labelled as UTC; renewed every full minute.
    Q_PROPERTY(QDateTime nowDateTime READ nowDateTime NOTIFY nowDateTimeChanged)
    /// IANA id of the display time zone, "Europe/Berlin".
    Q_PROPERTY(QString timezone READ timezoneAsString WRITE setTimezoneFromString NOTIFY timezoneChanged)
    /// Today's local date lies within the range's dates.
    Q_PROPERTY(bool todayVisible READ todayVisible NOTIFY todayVisibleChanged)

public:
    // How push treats an event.
    enum Source {
        Internal = 0, // already in display time (from the controller's own event list)
        Module = 1,   // from a feeding module in true UTC
    };
    Q_ENUM(Source)

    // The shapes of the agenda list (syncAgendaModel).
    enum AgendaType {
        DayAgenda = 0,     // one element per day, its snippets inside
        SnippetAgenda = 1, // one element per snippet and day, with its section heading
    };
    Q_ENUM(AgendaType)

    using SnippetVector = QVector<AppServer::CalendarEventSnippet>;

    explicit CalendarController(QObject* parent = nullptr);

    // Store. An event or calendar whose guid is stored already is ignored.
    void push(const AppServer::CalendarEvent& event, Source source);
    void push(const AppServer::Calendar& calendar);
    // Replace the events (or calendars) that carry module's key in their calendar's "module",
    // then emit update. setModuleCalendars writes the key into each calendar (shared values: the
    // caller's calendars change too).
    void setModuleEvents(const QString& module, const QList<AppServer::CalendarEvent>& events);
    void setModuleCalendars(const QString& module, const QList<AppServer::Calendar>& calendars);
    // Lays every stored event out again over the range, then emits update.
    void rebuild();
    // Empties the store; range, display time zone and current time stay. Emits nothing.
    void clear();
    // The snippets touching the dates from..to (both inclusive), each once, full-day ones first,
    // then by start, longer first, then by name. Null for an invalid date; shared and cached
    // until the store changes.
    QSharedPointer<SnippetVector> snippetsInRange(const QDate& from, const QDate& to, bool refreshJson);
    // The stored value, or a default one (empty guid).
    AppServer::Calendar calendarFromGuid(const QString& guid) const;
    AppServer::CalendarEvent eventFromGuid(const QString& guid) const;
    AppServer::CalendarEventSnippet snippetFromGuid(const QString& guid) const;
    QList<AppServer::Calendar> calendars() const { return m_calendars; }

    QJsonObject range() const;
    // "begin" and "end" as ISO texts.
    void setRange(const QJsonObject& range);
    // Invalid bounds or the stored range change nothing; otherwise both become display times
    // (their date and clock kept), rangeChanged, then rebuild.
    void setRange(const QDateTime& start, const QDateTime& end);
    QDateTime rangeStart() const { return m_rangeStart; }
    QDateTime rangeEnd() const { return m_rangeEnd; }
    // The range a view shows around isoDate: "day", "week", "month" (six weeks from the Monday on
    // or before the first), "year", "agenda" (a month before to three months after), anything
    // else four days.
    Q_INVOKABLE void configureRangeAroundDate(const QString& isoDate, const QString& scale);
    bool todayVisible() const;
    QDateTime nowDateTime() const { return m_now; }
    Q_INVOKABLE QDateTime currentDateTime() const;
    Q_INVOKABLE QString currentDateTimeString() const;
    void refreshNowTime();

    QTimeZone timeZone() const { return m_timeZone; }
    // An invalid zone or the current one change nothing.
    void setTimeZone(const QTimeZone& zone);
    QString timezoneAsString() const;
    void setTimezoneFromString(const QString& id);
    QString timezoneDisplayName() const;
    static QString timezoneDisplayName(const QTimeZone::OffsetData& offset);
    Q_INVOKABLE QDateTime toDisplayTimezone(const QDateTime& dt) const;
    Q_INVOKABLE QDateTime toUtcTimezone(const QDateTime& dt) const;
    // Detached copies with the same guid, the start and the series' dates (extra and removed
    // dates, the UNTIL of its rules) converted; a full-day event stays as it is.
    AppServer::CalendarEvent toDisplayTimezone(const AppServer::CalendarEvent& event) const;
    AppServer::CalendarEvent toUtcTimezone(const AppServer::CalendarEvent& event) const;

    // JSON of the stored values for QML; of an empty value for an unknown guid.
    Q_INVOKABLE QJsonObject eventObject(const QString& eventGuid) const;
    Q_INVOKABLE QJsonObject snippetObject(const QString& snippetGuid) const;
    Q_INVOKABLE QJsonObject calendarObject(const QString& calendarGuid) const;
    // The named calendars an event may be put into, as calendar JSON in list order: every
    // calendar but the personal calendars of other users, unless the event is in one already.
    Q_INVOKABLE QJsonArray availableCalendars(const QString& eventGuid) const;
    // The snippet a new event starts from: the next full hour, one hour long.
    Q_INVOKABLE QJsonObject makeDefaultSnippet() const;
    // The days of the range that hold snippets, in order: {"date": "yyyy-MM-dd", "title": the
    // long date of the default locale, "snippets": [snippet JSON with the event's "name" and
    // "timeText", "09:00 – 10:30" or "Ganztägig"]}, the snippets of a
    // day in snippet order; a snippet over several days is listed on each.
    Q_INVOKABLE QJsonArray agendaDays();
    // The agenda list of the range in the shape type, emitted as agendaModel; empty while no
    // range is set.
    Q_INVOKABLE void syncAgendaModel(CalendarController::AgendaType type = DayAgenda);

    // Lays out the six weeks of the month range for day cells of maxRowsPerDay rows (see
    // MonthLayout) and emits monthSnippets; the same layout again until the snippets change.
    // Nothing happens for another range or maxRowsPerDay <= 0.
    Q_INVOKABLE void syncMonthSnippets(int maxRowsPerDay);
    // The entries behind an overflow group of the month layout; empty for an unknown group.
    Q_INVOKABLE QJsonArray groupSnippets(const QString& groupGuid) const;
    // Lays out days shown from start for the day and week views (see DayLayout) and emits
    // daySnippets; nothing for days <= 0. pxPerSec: pixels per second of one day column.
    Q_INVOKABLE void syncDaySnippets(const QDate& start, int days, double pxPerSec);

    // The edits of the view. calEvent: the event as edited ("guid" empty for a new one, "name",
    // "location", "annotation", "fullday", "color", "participants", "tags", "calendar" {"guid"},
    // "workItems", "spawnTask", "taskProject", the recurrence "rmode" with "rrule" for "custom");
    // snippet: "start", "end" (display times, ISO), "duration"; srcSnippet: the occurrence the
    // editor opened. mode: "single", "following" or "all". An unknown guid changes nothing.
    Q_INVOKABLE void saveEvent(const QJsonObject& calEvent, const QJsonObject& snippet,
                               const QJsonObject& srcSnippet, const QString& mode);
    // A dragged snippet: from as it was, to at its new place ("guid", "fullday", "start", "end").
    // A drop at the same place, between the full-day row and the timed area, or of an unknown
    // snippet changes nothing and reports nothing.
    Q_INVOKABLE void moveSnippet(const QJsonObject& from, const QJsonObject& to, const QString& mode);
    Q_INVOKABLE void deleteEvent(const QJsonObject& calEvent, const QJsonObject& snippet, const QString& mode);
    // Applies mode to the stored event for an edit of its occurrence at occurrenceStart (display
    // time) that moves it to newStart; returns the event to change: the event itself, or a
    // detached copy (new guid, in the store) that the caller moves to its place.
    AppServer::CalendarEvent applyModeToEvent(AppServer::CalendarEvent& event, const QDateTime& occurrenceStart,
                                              const QDateTime& newStart, const QString& mode);
    // The zones a user may pick, grouped by region in ascending order: [{"section": "Europe",
    // "items": ["Amsterdam", …]}]. Only ids of exactly region and place ("Europe/Berlin") are
    // offered; "UTC" or "America/Argentina/Buenos_Aires" are not.
    Q_INVOKABLE QJsonArray availableTimeZones() const;

Q_SIGNALS:
    void rangeChanged();
    void update();
    void timezoneChanged();
    void nowDateTimeChanged();
    void todayVisibleChanged();
    void monthSnippets(QJsonArray snippets);
    void daySnippets(QJsonObject snippets);
    // tgtEvent: the event to store, srcEvent: the stored event the edit started from, both in
    // true UTC; options {"spawnTask", "taskProject"} of saveEvent.
    void savedEvent(AppServer::CalendarEvent tgtEvent, AppServer::CalendarEvent srcEvent, QJsonObject options);
    // The deleted event, in true UTC.
    void deletedEvent(AppServer::CalendarEvent evt);
    void agendaModel(QJsonArray model);
    // Emitted by the pages, never by the controller: the views drop the preview snippet they
    // show while the user drags or draws a new event.
    void clearGhostSnippet();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // snippetsInRange with fresh JSON, as the layouts read it.
    SnippetPlacement::SnippetSource layoutSource();
    // The starts of event's occurrences to lay out; span: seconds from an occurrence's start to
    // its end.
    QList<QDateTime> occurrencesOf(const AppServer::CalendarEvent& event, qint64 span) const;
    void addSnippet(const AppServer::CalendarEvent& event, const QDateTime& start, const QDateTime& end);
    void dropModuleEvents(const QString& module);
    void startMinuteTick();

    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    QTimeZone m_timeZone;
    QDateTime m_now;
    QList<AppServer::CalendarEvent> m_events;
    QList<AppServer::Calendar> m_calendars;
    QHash<QString, AppServer::Calendar> m_calendarIndex;
    QHash<QString, AppServer::CalendarEventSnippet> m_snippetIndex;
    QHash<QString, AppServer::CalendarEvent> m_eventIndex;
    QMultiMap<QDate, AppServer::CalendarEventSnippet> m_dayMap;
    QHash<QPair<QDate, QDate>, QSharedPointer<SnippetVector>> m_rangeCache;
    QTimer* m_firstTick = nullptr;
    MonthLayout m_monthLayout;
};
