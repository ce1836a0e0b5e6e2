/*
 * Spreads the side effects of one project change before the change is written. The responsible
 * user and the subscribers go to ProjectServer::SharedFunctionality; colour and name go through a
 * CalendarCarrier into the attached calendar. Calendar pushes are queued last, once both values
 * are carried, so a failed calendar write throws before any of them is queued. What was already
 * written or queued by then relies on the caller's transaction and push batch to be undone.
 */
#include "projecttriggers.h"

#include "access/accessvalidator.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "calendar/calendarsetproperties.h"
#include "functions/serverfunction.h"
#include "projects/projectserver.h"
#include "projects/projectserversharedfunctionality.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QJsonArray>
#include <QStringList>

namespace AppServer {

namespace ProjectTriggersDetail {

// Carries one changed project value into the project's calendar.
class CalendarCarrier
{
public:
    CalendarCarrier(Session* session, const QString& projectGuid)
        : m_session(session)
        , m_project(session, ProjectServer::ProjectBundle, projectGuid, PropertyAccess::Local)
    {
    }

    // The calendar written, or an empty text when the value is the project's own or the
    // project has no calendar. Raises ExecError when the calendar could not be changed.
    QString carry(qint32 propertyId, const QJsonValue& value)
    {
        // Compared as JSON values, so the type counts as well: a stored text "1" and an incoming
        // number 1 differ and the value is carried on.
        if (QJsonValue::fromVariant(m_project.readValue(propertyId)) == value)
            return QString();
        // Looked up on the first value that really changed and kept for the next one, so a request
        // with an unchanged name and colour never reads the calendar. If the lookup itself yields
        // a null text, the next call simply repeats it.
        if (m_calendar.isNull())
            m_calendar = m_project.readValue(PropertyIds::AttachedCalendar).toString();
        if (m_calendar.isEmpty())
            return QString();
        // Before the calendar's colour changes, so that its events of the old colour are found.
        if (propertyId == PropertyIds::Color
            && !CalendarServer::SharedFunctionality(m_session).handleBeforeColorChange(m_calendar, value.toString()))
            throw DispatchResult::ExecError;
        PropertyAccess calendar(m_session, CalendarServer::CalendarBundle, m_calendar, PropertyAccess::Local);
        if (!calendar.writeValue(propertyId, value.toVariant()))
            throw DispatchResult::ExecError;
        return m_calendar;
    }

private:
    Session* m_session;
    PropertyAccess m_project;
    // Null until read; empty for a project without calendar.
    QString m_calendar;
};

void queueCalendarModified(RequestEvent* request, const QString& calendarGuid)
{
    ServerFunction::queuePush(
        PushFactory::build(CalendarSetProperties::eventName(CalendarSetProperties::CalendarModified),
                           EventTarget(CalendarServer::staticName(), CalendarSetProperties::staticSignature()),
                           {EventData(QStringLiteral("guid"), calendarGuid),
                            EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(request))}),
        ServerFunction::PushToSubscribers);
}

} // namespace ProjectTriggersDetail

void onBeforeProjectSetProperties(ProtocolEvent* event, const QJsonObject& object, QSet<QString>* touchedCalendars)
{
    using namespace ProjectTriggersDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    Session* session = request ? request->session() : nullptr;
    const QString guid = object.value(QStringLiteral("guid")).toString();
    // Without a session there is nothing to read through, and without a guid no project to compare
    // with, so this leaves before any side effect.
    if (!session || guid.isEmpty())
        return;

    const ProjectServer::SharedFunctionality projects(session);
    if (object.contains(QStringLiteral("responsibleUser")))
        projects.handleBeforeResponsibleUserChange(guid, object.value(QStringLiteral("responsibleUser")).toString());
    if (object.contains(QStringLiteral("subscribedUsers")))
        projects.handleBeforeSubscribedUsersChange(guid, object.value(QStringLiteral("subscribedUsers")).toArray());

    // Shared by both values, so a change of colour and name looks the calendar up once.
    CalendarCarrier carrier(session, guid);
    QStringList changed;
    if (object.contains(QStringLiteral("color")))
        changed << carrier.carry(PropertyIds::Color, object.value(QStringLiteral("color")));
    if (object.contains(QStringLiteral("name")))
        changed << carrier.carry(PropertyIds::Name, object.value(QStringLiteral("name")));

    QSet<QString> ownSet;
    // Without a set from the caller a local one takes its place, which limits the duplicate check
    // to this call.
    QSet<QString>* announced = touchedCalendars ? touchedCalendars : &ownSet;
    for (const QString& calendar : qAsConst(changed)) {
        // When colour and name both change, the list holds the same calendar twice: the first
        // entry is announced and the second skipped. Values that did not need carrying left an
        // empty text.
        if (calendar.isEmpty() || announced->contains(calendar))
            continue;
        announced->insert(calendar);
        queueCalendarModified(request, calendar);
    }
}

} // namespace AppServer
