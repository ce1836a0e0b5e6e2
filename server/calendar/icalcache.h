#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class RelationChanges;

// The calendars' iCalendar texts kept in cache_ical_data, so that an outside calendar program
// polling a calendar costs one export per change rather than one per poll.
//
// A kept text counts while nothing it was made from has changed since. Two things see to that:
// the calendar's own modification time, which the calendar store moves with every event it
// saves or deletes, must lie in an earlier second than the text (times are whole seconds, so a
// text of the same second may predate the change); and every link change or soft delete that
// can alter an export drops every kept text, whichever function made it (install). Those are
// the links of events and calendars and the links between projects (a project moving in the
// tree changes the texts of the calendars of every project above its old and its new place),
// and the deletion of an event, a calendar or a project.
//
// One object serves one read on the calling thread; times are the server clock's (UTC).
class ICalCache
{
public:
    // db is not owned; null finds and keeps nothing.
    explicit ICalCache(Database* db);

    // The kept text of the calendar when it was made in a later second than lastChange; a null
    // text otherwise, also for an invalid lastChange or a failing read.
    QString fresh(qint32 calendarId, const QDateTime& lastChange) const;
    // Keeps text as the calendar's, made now. False when the statement failed.
    bool keep(qint32 calendarId, const QString& text) const;
    // Drops every kept text. False when the statement failed.
    bool clear() const;

    // Whether changed links from srcGuid to targets can alter an export.
    static bool concernsLinks(Database* db, const QString& srcGuid, const QStringList& targets);
    // Whether the soft delete of guid can alter an export.
    static bool concernsDeletion(Database* db, const QString& guid);
    // Lets every concerning change drop the kept texts, inside the change's own transaction.
    static void install(RelationChanges& changes);

private:
    Database* m_database = nullptr;
};

} // namespace AppServer
