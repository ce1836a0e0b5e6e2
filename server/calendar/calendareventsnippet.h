#pragma once

#include "calendar/calendarevent.h"

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace AppServer {

class CalendarEventSnippetData;

// One occurrence of an event as the client calendar lays it out, with its JSON form and a cache
// of that form, so that a view asking again gets the converted object without converting anew.
//
// A handle to a shared block WITHOUT copy-on-write, like Calendar; copy() makes an independent
// block. The event is itself a handle and stays shared with whoever else holds it.
class CalendarEventSnippet
{
public:
    // A new default event, null start and end, an empty series and cache.
    CalendarEventSnippet();
    CalendarEventSnippet(const CalendarEventSnippet& other);
    CalendarEventSnippet& operator=(const CalendarEventSnippet& other);
    ~CalendarEventSnippet();

    // A new block with other's values (the cache included) and then a new guid; the event handle
    // stays shared. other is unchanged.
    static CalendarEventSnippet copy(const CalendarEventSnippet& other);
    // A new random guid ("{...}") in the shared block.
    void autoGuid();

    QString guid() const;
    void setGuid(const QString& guid);
    CalendarEvent event() const;
    void setEvent(const CalendarEvent& event);
    QDateTime start() const;
    void setStart(const QDateTime& start);
    QDateTime end() const;
    void setEnd(const QDateTime& end);
    // "yyyy-MM-dd" of each day the occurrence covers -> its 1-based day number in the occurrence.
    QJsonObject series() const;
    void setSeries(const QJsonObject& series);
    // The toJson() of the last refreshJsonCache(); empty before the first.
    QJsonObject jsonCache() const;

    // "duration" is the seconds from this occurrence's start to its end (0 when either is
    // invalid), not the event's duration.
    QJsonObject toJson() const;
    void refreshJsonCache();

private:
    QExplicitlySharedDataPointer<CalendarEventSnippetData> d;
};

} // namespace AppServer

Q_DECLARE_TYPEINFO(AppServer::CalendarEventSnippet, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(AppServer::CalendarEventSnippet)
