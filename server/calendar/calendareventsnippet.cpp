/*
 * Holds the values of one calendar occurrence in a reference-counted block and converts them to
 * JSON. The setters write straight into that block, so handles made by plain copying all see a
 * change, while copy() gives a separate block. toJson() builds its object from the current values,
 * and jsonCache() hands out the one stored by the last refreshJsonCache().
 */
#include "calendareventsnippet.h"

#include "foundation/colortext.h"

#include <QSharedData>
#include <QUuid>

namespace AppServer {

class CalendarEventSnippetData : public QSharedData
{
public:
    QString guid;
    CalendarEvent event;
    QDateTime start;
    QDateTime end;
    QJsonObject series;
    QJsonObject jsonCache;
};

CalendarEventSnippet::CalendarEventSnippet()
    : d(new CalendarEventSnippetData)
{
}

// Defaulted here rather than in the header, because the shared pointer needs the complete data
// class to copy or free the block.
CalendarEventSnippet::CalendarEventSnippet(const CalendarEventSnippet& other) = default;
CalendarEventSnippet& CalendarEventSnippet::operator=(const CalendarEventSnippet& other) = default;
CalendarEventSnippet::~CalendarEventSnippet() = default;

CalendarEventSnippet CalendarEventSnippet::copy(const CalendarEventSnippet& other)
{
    CalendarEventSnippet snippet;
    // The new block starts with its own reference count, since QSharedData does not copy the
    // count. Assigning it drops the block the constructor made, so autoGuid() has to come after
    // this line to reach the block that is kept.
    snippet.d = new CalendarEventSnippetData(*other.d);
    snippet.autoGuid();
    return snippet;
}

void CalendarEventSnippet::autoGuid()
{
    d->guid = QUuid::createUuid().toString();
}

QString CalendarEventSnippet::guid() const { return d->guid; }
void CalendarEventSnippet::setGuid(const QString& guid) { d->guid = guid; }
CalendarEvent CalendarEventSnippet::event() const { return d->event; }
void CalendarEventSnippet::setEvent(const CalendarEvent& event) { d->event = event; }
QDateTime CalendarEventSnippet::start() const { return d->start; }
void CalendarEventSnippet::setStart(const QDateTime& start) { d->start = start; }
QDateTime CalendarEventSnippet::end() const { return d->end; }
void CalendarEventSnippet::setEnd(const QDateTime& end) { d->end = end; }
QJsonObject CalendarEventSnippet::series() const { return d->series; }
void CalendarEventSnippet::setSeries(const QJsonObject& series) { d->series = series; }
QJsonObject CalendarEventSnippet::jsonCache() const { return d->jsonCache; }

QJsonObject CalendarEventSnippet::toJson() const
{
    const CalendarEvent& event = d->event;
    // With start 10:00:00 and end 11:30:00 "duration" is 5400; an end before the start gives a
    // negative number.
    return {
        { QStringLiteral("fullday"), event.fullDayEvent() },
        { QStringLiteral("longPartial"), event.longPartialEvent() },
        // As the event's own times: whole seconds, "Z" for UTC, empty when invalid.
        { QStringLiteral("start"), d->start.toString(Qt::ISODate) },
        { QStringLiteral("end"), d->end.toString(Qt::ISODate) },
        { QStringLiteral("duration"), d->start.secsTo(d->end) },
        { QStringLiteral("guid"), d->guid },
        { QStringLiteral("eventGuid"), event.guid() },
        { QStringLiteral("color"), colorToHexString(event.color().rgba()) },
        { QStringLiteral("series"), d->series },
    };
}

void CalendarEventSnippet::refreshJsonCache()
{
    // No setter calls this, so after a change the cache keeps the old object until the next
    // refresh.
    d->jsonCache = toJson();
}

} // namespace AppServer
