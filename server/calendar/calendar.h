#pragma once

#include <QColor>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace AppServer {

class CalendarData;

// One calendar as the calendar store, the iCalendar export and the client calendar pass it
// around, with its JSON form (the same keys for reading and writing).
//
// A handle to a shared block WITHOUT copy-on-write: copies of a handle see every change made
// through any of them (setters and autoGuid() included); copy() makes an independent block.
// The reference count is atomic, the fields are not guarded: do not change a block while
// another thread reads it.
class Calendar
{
public:
    // Empty texts and lists, an empty parent, no own colour, not subscribed.
    Calendar();
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    ~Calendar();

    // A new block with other's values and then a new guid; other is unchanged.
    static Calendar copy(const Calendar& other);
    // A new random guid ("{...}") in the shared block.
    void autoGuid();

    QString guid() const;
    void setGuid(const QString& guid);
    // The object the calendar belongs to ({"guid", "type"} as the store delivers it).
    QJsonObject parent() const;
    void setParent(const QJsonObject& parent);
    QString name() const;
    void setName(const QString& name);
    QString annotation() const;
    void setAnnotation(const QString& annotation);
    // Guid of the creating user.
    QString creator() const;
    void setCreator(const QString& creator);
    // The colour set for the calendar itself; may be invalid.
    QColor ownColor() const;
    void setColor(const QColor& color);
    // The own colour when valid, otherwise the palette's Blue 500 (#2196f3).
    QColor color() const;
    // "confidential", "private", "public", "allProjects" or "currentUser" (the JSON key "class").
    QString calendarClass() const;
    void setCalendarClass(const QString& calendarClass);
    // The client component that supplied the calendar to the calendar view.
    QString module() const;
    void setModule(const QString& module);
    QStringList publishedBy() const;
    void setPublishedBy(const QStringList& publishedBy);
    bool subscribed() const;
    void setSubscribed(bool subscribed);

    // All ten keys; "color" is the hex text of color(), so never empty.
    QJsonObject toJson() const;
    // A key that is missing or of another JSON type leaves its default; a malformed colour
    // stays invalid.
    static Calendar fromJson(const QJsonObject& json);

private:
    QExplicitlySharedDataPointer<CalendarData> d;
};

} // namespace AppServer

Q_DECLARE_TYPEINFO(AppServer::Calendar, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(AppServer::Calendar)
