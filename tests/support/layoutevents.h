#pragma once

// Events for the calendar layouts, written as short texts in the local wall-clock time of the zone the test
// runs in: "name 2024-09-04T09:00 3600" is a timed event, "name 2024-09-04 86400" a full-day one (date only).
// They are made in true UTC, as a backend delivers them, and fed to a controller whose display zone is the
// system zone. Header-only.

#include "calendar/calendarcontroller.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUuid>

inline AppServer::CalendarEvent layoutEvent(const QString& text, const AppServer::Calendar& calendar)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    AppServer::CalendarEvent event;
    event.autoGuid();
    event.setName(parts.value(0));
    event.setCalendar(calendar);
    event.setDuration(parts.value(2).toLongLong());
    if (parts.value(1).contains(QLatin1Char('T'))) {
        QDateTime local = QDateTime::fromString(parts.value(1), Qt::ISODate);
        local.setTimeSpec(Qt::LocalTime);
        const QDateTime utc = local.toUTC();
        event.setStartDate(utc.date());
        event.setStartTime(utc.time());
    } else {
        event.setStartDate(QDate::fromString(parts.value(1), Qt::ISODate));
    }
    return event;
}

// Feeds the events to the controller under one module; returns event guid -> name.
inline QHash<QString, QString> feedLayoutEvents(CalendarController& controller, const QStringList& texts)
{
    AppServer::Calendar calendar;
    calendar.setGuid(QUuid::createUuid().toString());
    calendar.setName(QStringLiteral("Kalender"));
    const QString module = QStringLiteral("layout");
    controller.setModuleCalendars(module, { calendar });
    QList<AppServer::CalendarEvent> events;
    QHash<QString, QString> names;
    for (const QString& text : texts) {
        events.append(layoutEvent(text, calendar));
        names.insert(events.last().guid(), events.last().name());
    }
    controller.setModuleEvents(module, events);
    return names;
}
