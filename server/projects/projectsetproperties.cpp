/*
 * Runs the generic property write for projects and supplies its project-specific parts: the push
 * for each written project and the hook that runs before its values are written. The event names
 * and the "ProjectModified" push are static, so other code can raise the same push without an
 * instance.
 */
#include "projectsetproperties.h"

#include "projects/projectserver.h"
#include "projects/projecttriggers.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"

#include <QSet>

namespace AppServer {

QString ProjectSetProperties::staticSignature()
{
    return QStringLiteral("ProjectSetProperties");
}

QString ProjectSetProperties::signature() const
{
    return staticSignature();
}

QString ProjectSetProperties::eventName(int eventId)
{
    switch (eventId) {
    case ProjectModified:
        return QStringLiteral("ProjectModified");
    case ProjectModifiedSubscription:
        return QStringLiteral("ProjectModifiedSubscription");
    default:
        return QString();
    }
}

PushProtocol* ProjectSetProperties::buildModifiedPush(const QString& projectGuid, const QString& requestUserGuid)
{
    return PushFactory::build(eventName(ProjectModified), EventTarget(ProjectServer::staticName(), staticSignature()),
                              {EventData(QStringLiteral("guid"), projectGuid),
                               EventData(QStringLiteral("requestUserGuid"), requestUserGuid)});
}

void ProjectSetProperties::onDoStuff(ProtocolEvent* event)
{
    // The calendars announced so far in this request: each is announced once.
    QSet<QString> touchedCalendars;
    // Copied into the push lambda by value, whereas touchedCalendars is captured by reference and
    // must stay alive until processSetProperties returns.
    const QString pushName = eventName(ProjectModified);
    processSetProperties(
        event, ProjectServer::ProjectBundle,
        [pushName](RequestEvent* request, const QJsonObject& object) { defaultPushFunc(request, object, pushName); },
        VerifyAccessFunc(), FallbackAccessFunc(),
        [&touchedCalendars](RequestEvent* request, const QJsonObject& object) {
            // One set serves all objects of the request: if two changed projects share a calendar,
            // the first announces it and the second finds it in the set.
            onBeforeProjectSetProperties(request, object, &touchedCalendars);
        });
}

} // namespace AppServer
