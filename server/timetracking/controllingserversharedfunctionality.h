#pragma once

#include "db/querycache.h"
#include "timetracking/controllingserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class DispatchResult;
class Session;

// The date-event store behind the planning dates.
//
// A date event is an entity of type "event" whose creator column holds its owner, the task or
// project whose date it is (not a user). Its date lies in field_startdateestimated_data (an
// estimated start) or field_duedate_data (a due date), as UTC text "yyyy-MM-dd hh:mm:ss", its
// optional name in field_name_data. An object references at most one event per type, with a
// "begin" or an "end" link; an event no object references any more stays stored and listed,
// ownerless. Nothing here deletes an event.
//
// Reads return an event as {"eventGuid", "dateTime", "name", "ownerGuid", "ownerType"}, all
// texts ("" for none): "ownerGuid" is the owner's guid and "ownerType" the type name of a
// referencing object, both "" when no task or project references the event. Only events that
// a task or project references, or none at all, are read.
//
// Works on its session's database for that session's user and checks no rights itself except
// in enumerateDateEvents, which leaves out what the user may not read. Opens no transaction:
// setDateEvent belongs inside its caller's. Every statement runs from the instance's
// QueryCache, so the database lock is held until the instance is gone: make one on the stack
// per call, on the session's thread. Not copyable.
class ControllingServer::SharedFunctionality
{
public:
    enum EventType {
        EstimatedStart = 0,
        DueDate = 1,
    };

    // What enumerateDateEvents lists: the events dated within one day from dateTime on when it
    // is valid, else those matching name (a search text; every word a word prefix).
    struct EnumerateDateEventsParameters
    {
        QDateTime dateTime;
        QString name;
    };

    // session is not owned and must outlive the instance.
    explicit SharedFunctionality(Session* session);
    ~SharedFunctionality();

    // "end" (33) for DueDate, "begin" (31) for any other value.
    static qint32 linkTypeFromEventType(int type);
    // "refByEnd" (34) for DueDate, "refByBegin" (32) for any other value.
    static qint32 refLinkTypeFromEventType(int type);
    // The type's date table, a code constant.
    static QString dateTableFromEventType(int type);

    // The guid of the event the object links to for the type; a null text for none (also when
    // the lookup fails).
    QString getDateEvent(int type, const QString& objectGuid);

    // Sets, moves, links or clears the object's date of the type:
    // - no eventGuid and a valid dateTime: the object's own event gets the date (and the name,
    //   unless eventName is null); an object without an event, or linked to an event another
    //   object owns, gets a new event of its own instead;
    // - no eventGuid and no valid dateTime: the object's link is removed, the event stays;
    // - eventGuid of the event the object links to: written as above when the object owns it;
    //   otherwise nothing is written;
    // - eventGuid of another event: the previous link goes, the object links to that event,
    //   whose date and name stay.
    // Whenever the object ends up as the only object linking to an event it does not own (by
    // either link type), it becomes its owner. The caller checks that eventGuid names an event.
    // dateWritten (when given) tells whether a date was stored. False on any failure, also when
    // the link store did not store the link (ownership never follows a link that is not there),
    // with the failing statement's error text in result's message (when given) for a failed
    // date, name or owner write; the caller rolls back.
    bool setDateEvent(int type, const QString& srcObjGuid, const QString& eventGuid, const QDateTime& dateTime,
                      const QString& eventName, DispatchResult* result, bool* dateWritten = nullptr);

    // The objects that link to the event with the type's link, in the link store's order.
    QStringList eventReferencingObjects(int type, const QString& eventGuid);

    // The event's object with its date of the type; empty when the event has no date of the
    // type, is referenced only by objects other than tasks and projects, or the read failed.
    // "dateTime" is the stored text unchanged.
    QJsonObject getEventProperties(int type, const QString& eventGuid);

    // The live events of the parameters, newest first, each once; "dateTime" its estimated
    // start, else its due date, rewritten "yyyy-MM-dd hh:mm:ss". Left out: events linked only
    // from deleted tasks and projects or from ones the session's user may not read, and events
    // linked only from other objects. An empty search text lists nothing. False, with an empty
    // array, when neither a valid dateTime nor a name is given or a statement fails.
    QPair<bool, QJsonArray> enumerateDateEvents(const EnumerateDateEventsParameters& parameters);

private:
    Q_DISABLE_COPY(SharedFunctionality)

    enum class Step { Start, Dated, Current, Named, Switch, Clear, Owner, Create, Write, Link, Exclusive, Own, Done, Fail };

    // The creator's guid of the event; a null text when it has none or the read failed.
    QString ownerOf(const QString& eventGuid);
    // Removes the object's current link of the type; true when there was none.
    bool unlink(int type, const QString& srcObjGuid);
    // Whether the object is the only one, if any, that links to the event by either type.
    bool isOnlyReference(const QString& eventGuid, const QString& srcObjGuid);
    bool writeValues(int type, const QString& eventGuid, const QDateTime& dateTime, const QString& eventName,
                     DispatchResult* result);
    bool makeOwner(const QString& eventGuid, const QString& srcObjGuid, DispatchResult* result);
    // The database ids of task and project, and -1 standing for "no referencing object".
    QList<int> referencingTypeIds();

    Session* m_session = nullptr;
    Database* m_database = nullptr;
    QueryCache m_queryCache;
};

} // namespace AppServer
