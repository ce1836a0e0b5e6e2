/*
 * Serves the requests that set, link or clear one date of a task or project. onDoStuff() reads the
 * parameters, has checkRequest() refuse bad ones before anything is written, then writes through
 * the date store, applies the order rule and commits, all in one transaction. Refusals and
 * failures are thrown as response codes to a single catch, so both outcomes end in the same
 * sigDone. The push is queued inside the transaction but sent only after the commit.
 */
#include "controllingsetdate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "timetracking/controllingserversharedfunctionality.h"

#include "foundation/datetimeutils.h"

#include <QJsonObject>

namespace AppServer {

namespace {

using DateStore = ControllingServer::SharedFunctionality;

// The text of an optional parameter; a null text when it is absent.
QString optionalDateParam(RequestEvent* request, const QString& name)
{
    if (!request->params().contains(name))
        return QString();
    const QString value = request->param(name).value.toString();
    // A parameter that is present but has a null value becomes "" and not null. For the event name
    // the difference counts: setDateEvent() leaves the stored name alone only when it gets a null
    // text.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

// The stored date of the object's event of the type; invalid when there is none.
QDateTime storedEventDate(DateStore& store, int type, const QString& object)
{
    const QString event = store.getDateEvent(type, object);
    if (event.isEmpty())
        return QDateTime();
    return utcDateTimeFromString(store.getEventProperties(type, event).value(QStringLiteral("dateTime")).toString());
}

} // namespace

ControllingSetDate::ControllingSetDate(int eventType)
    : ControllingDateFunction(eventType)
{
}

QString ControllingSetDate::eventName(int eventId)
{
    return eventId == Modified ? QStringLiteral("Modified") : QString();
}

void ControllingSetDate::checkRequest(RequestEvent* request, const QString& source, const QString& eventGuid) const
{
    Utility::SqlUtil util(databaseOf(request->session()));
    if (!util.isLiveEntity(source, EntityTypeIds::Task) && !util.isLiveEntity(source, EntityTypeIds::Project))
        throw DispatchResult::ParameterError;
    if (!AccessValidator::instance()->mayWriteObject(request, source))
        throw DispatchResult::AccessDenied;
    // Only an event may be linked: the owner step would rewrite any other entity's creator.
    if (eventGuid.isEmpty())
        return;
    if (!util.isLiveEntity(eventGuid, EntityTypeIds::Event))
        throw DispatchResult::ParameterError;
    // Sharing an event shows its date and name: only events of objects the requester may read.
    DateStore store(request->session());
    QStringList holders;
    // One event can be the estimated start of one object and the due date of another, so the
    // holders of both link types are gathered.
    for (int type : {DateStore::DueDate, DateStore::EstimatedStart})
        holders += store.eventReferencingObjects(type, eventGuid);
    // An object linked by both types would stand in the list twice; the size comparison below
    // needs each holder once.
    holders.removeDuplicates();
    // A single unreadable holder refuses the link: with three holders of which two pass the
    // filter, 2 != 3 throws. An event without holders passes.
    if (!holders.isEmpty()
        && AccessValidator::instance()->contextAccessFilter(request->session(), holders, AccessTypeIds::ReadContext).size()
               != holders.size())
        throw DispatchResult::AccessDenied;
}

void ControllingSetDate::applyOrderRule(DateStore& store, const QString& source) const
{
    const int otherType = m_eventType == DateStore::DueDate ? DateStore::EstimatedStart : DateStore::DueDate;
    // Read back through the store after the write, inside the same transaction, so this is the
    // date just stored.
    const QDateTime own = storedEventDate(store, m_eventType, source);
    const QDateTime other = storedEventDate(store, otherType, source);
    if (!own.isValid() || !other.isValid())
        return;
    // Puts the pair in start and due order whichever type was set, so one comparison serves both.
    // A new due date of 10:00 against a start of 12:00 clears the start; a new start of 12:00
    // against a due date of 10:00 clears the due date.
    const QDateTime& start = m_eventType == DateStore::DueDate ? other : own;
    const QDateTime& due = m_eventType == DateStore::DueDate ? own : other;
    // A failed clearing leaves both dates; the set itself stands.
    if (due < start)
        store.setDateEvent(otherType, source, QString(), QDateTime(), QString(), nullptr);
}

void ControllingSetDate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString source = requiredSource(request, result);
        Session* session = event->session();
        Database* db = databaseOf(session);
        const QString eventGuid = optionalDateParam(request, QStringLiteral("eventGuid"));
        const QDateTime dateTime = utcDateTimeFromString(optionalDateParam(request, QStringLiteral("dateTime")));
        const QString name = optionalDateParam(request, QStringLiteral("eventName"));
        checkRequest(request, source, eventGuid);

        // Declared outside the transaction's block because send() must come after the commit; a
        // throw on the way skips send().
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            {
                // The store's query cache holds the database lock until the store is gone, so this
                // inner block ends it before the transaction commits.
                DateStore store(session);
                bool dateWritten = false;
                if (!store.setDateEvent(m_eventType, source, eventGuid, dateTime, name, result, &dateWritten))
                    throw DispatchResult::ExecError;
                if (dateWritten)
                    applyOrderRule(store, source);
            }
            queuePush(PushFactory::build(eventName(Modified), request,
                                         {EventData(QStringLiteral("srcObjGuid"), source),
                                          EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(request))}),
                      PushToSubscribers);
            // A failed commit is answered like a failed write, and the throw keeps the queued push
            // from being sent.
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
