/*
 * Keeps data that depends on a calendar or user in step with property writes. A colour write is
 * handled in a single step before the values change. A user rename takes two: the first notes the
 * old names on the request, the second compares them with the stored ones after an OK answer,
 * renames the calendars in a transaction of its own and sends the queued pushes once that has
 * committed. The request object is the only link between the two steps.
 */
#include "calendartriggers.h"

#include "access/accessvalidator.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "calendar/calendarsetproperties.h"
#include "db/sqltransaction.h"
#include "functions/serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QDebug>
#include <QJsonArray>
#include <QVariant>

namespace AppServer {

// File-local helpers, named so that no other file of the library meets them in a unity batch.
namespace CalendarTriggersDetail {

// Where the names stored before a "UserSetProperties" wait on the request for its answer, so
// that nothing is kept between requests: a QJsonArray of {"guid", "firstname", "lastname",
// "username"}.
const char* const NotedUserNamesProperty = "calendarUserNamesNoted";

// Reads whichever user the accessor is set to, so setEntityFromGuid must have succeeded first.
// Both steps build their objects here because followUserNames compares them whole: a key added on
// one side only would make every user look renamed.
QJsonObject storedNames(PropertyAccess& user)
{
    return {{QStringLiteral("firstname"), user.readValue(PropertyIds::Firstname).toString()},
            {QStringLiteral("lastname"), user.readValue(PropertyIds::Lastname).toString()},
            {QStringLiteral("username"), user.readValue(PropertyIds::Username).toString()}};
}

// "<first> <last>", "<first>" without a last name, the user name when both are empty.
QString calendarNameOf(const QJsonObject& names)
{
    QString name = names.value(QStringLiteral("firstname")).toString();
    const QString last = names.value(QStringLiteral("lastname")).toString();
    if (!last.isEmpty())
        name += QLatin1Char(' ') + last;
    // With "Ann" and "Lee" the name is "Ann Lee", with "Ann" alone it is "Ann"; the user name
    // counts only when nothing was put together above.
    return name.isEmpty() ? names.value(QStringLiteral("username")).toString() : name;
}

// Only queues the push; onAfterCalendarSetUserProperties sends it after its commit.
void queueCalendarModified(const QString& calendarGuid, const QString& requester)
{
    ServerFunction::queuePush(
        PushFactory::build(CalendarSetProperties::eventName(CalendarSetProperties::CalendarModified),
                           EventTarget(CalendarServer::staticName(), CalendarSetProperties::staticSignature()),
                           {EventData(QStringLiteral("guid"), calendarGuid),
                            EventData(QStringLiteral("requestUserGuid"), requester)}),
        ServerFunction::PushToSubscribers);
}

// Renames the user's calendar when its stored names moved away from the noted ones; the
// renamed calendar, or an empty text when nothing changed. False in ok when a write failed.
QString followUserNames(Session* session, PropertyAccess& user, const QJsonObject& noted, bool* ok)
{
    const QJsonObject now = storedNames(user);
    // Unchanged names end here, so a calendar name set by hand survives a user write that leaves
    // the names alone.
    if (now == noted)
        return QString();
    const QString calendar = user.readValue(PropertyIds::AttachedCalendar).toString();
    if (calendar.isEmpty())
        return QString();
    PropertyAccess access(session, CalendarServer::CalendarBundle, calendar, PropertyAccess::Local);
    const QString name = calendarNameOf(now);
    // Changed names can still give the same calendar name: a new user name does not show while the
    // first name is "Ann". The calendar is then neither touched nor announced.
    if (access.readValue(PropertyIds::Name).toString() == name)
        return QString();
    // Sets ok only on failure and never back to true, so the caller must start it as true.
    if (!access.writeValue(PropertyIds::Name, name)) {
        *ok = false;
        return QString();
    }
    CalendarServer::SharedFunctionality(session).touchCalendar(calendar);
    return calendar;
}

} // namespace CalendarTriggersDetail

void onBeforeCalendarSetProperties(ProtocolEvent* event, const QJsonObject& object)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    Session* session = request ? request->session() : nullptr;
    const QString guid = object.value(QStringLiteral("guid")).toString();
    // Without a "color" key the stored colour stays, so no event needs recolouring.
    if (!session || guid.isEmpty() || !object.contains(QStringLiteral("color")))
        return;
    if (!CalendarServer::SharedFunctionality(session).handleBeforeColorChange(
            guid, object.value(QStringLiteral("color")).toVariant().toString()))
        throw DispatchResult::ExecError;
}

void onBeforeCalendarSetUserProperties(ProtocolEvent* event)
{
    using namespace CalendarTriggersDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    Session* session = request ? request->session() : nullptr;
    if (!session || !databaseOf(session))
        return;
    // One accessor is moved from user to user by setEntityFromGuid; a guid it rejects is skipped
    // and not noted.
    PropertyAccess user(session, BundleIds::User, PropertyAccess::Local);
    QJsonArray noted;
    const QVariantList objects = request->param(QStringLiteral("objects")).value.toList();
    for (const QVariant& value : objects) {
        const QString guid = value.toMap().value(QStringLiteral("guid")).toString();
        if (guid.isEmpty() || !user.setEntityFromGuid(guid))
            continue;
        QJsonObject names = storedNames(user);
        names.insert(QStringLiteral("guid"), guid);
        noted.append(names);
    }
    request->setProperty(NotedUserNamesProperty, noted);
}

void onAfterCalendarSetUserProperties(ProtocolEvent* event, DispatchResult* result)
{
    using namespace CalendarTriggersDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    const QJsonArray noted = request->property(NotedUserNamesProperty).toJsonArray();
    // Cleared before the answer is looked at, so the note is used up even when the user write
    // failed.
    request->setProperty(NotedUserNamesProperty, QVariant());
    // An answer other than OK: the user write was refused or rolled back.
    Session* session = request->session();
    Database* db = databaseOf(session);
    if (!result || result->responseCode != DispatchResult::OK || noted.isEmpty() || !db)
        return;

    // Declared outside the block below, so that the transaction object is gone before send() runs.
    ServerFunction::PushBatch pushes(session);
    {
        SqlTransaction transaction(db);
        if (!transaction.isActive())
            return;
        PropertyAccess user(session, BundleIds::User, PropertyAccess::Local);
        const QString requester = AccessValidator::requestUserGuid(event);
        QStringList renamed;
        bool ok = true;
        for (const QJsonValue& value : noted) {
            QJsonObject before = value.toObject();
            // Taking the guid out leaves just the three names, the form storedNames returns and
            // followUserNames compares with.
            const QString guid = before.take(QStringLiteral("guid")).toString();
            if (!user.setEntityFromGuid(guid))
                continue;
            const QString calendar = followUserNames(session, user, before, &ok);
            if (!ok) {
                qDebug().noquote() << Q_FUNC_INFO << "calendar of user" << guid << "not renamed";
                // One failed rename ends the whole step before commit() and send(), so no calendar
                // is announced, not even those already queued.
                return;
            }
            // Two users attached to the same calendar could each rename it; it is still announced
            // once.
            if (!calendar.isEmpty() && !renamed.contains(calendar)) {
                renamed.append(calendar);
                queueCalendarModified(calendar, requester);
            }
        }
        if (!transaction.commit())
            return;
    }
    pushes.send();
}

} // namespace AppServer
