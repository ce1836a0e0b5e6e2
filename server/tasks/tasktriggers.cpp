#include "tasktriggers.h"

#include "functions/serverfunction.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/dispatchresult.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"
#include "tasks/taskserversharedfunctionality.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>

namespace AppServer {

// File-local helpers, named so that no other file of the library meets them in a unity batch.
namespace TaskTriggersDetail {

// "<first> <last> (@<user>)" of the acting user.
QString actorText(Session* session)
{
    PropertyAccess user(session, BundleIds::User, session->userGuid(), PropertyAccess::Local);
    return QStringLiteral("%1 %2 (@%3)")
        .arg(user.readValue(PropertyIds::Firstname).toString(), user.readValue(PropertyIds::Lastname).toString(),
             user.readValue(PropertyIds::Username).toString());
}

QString projectName(Session* session, const QString& projectGuid)
{
    return PropertyAccess(session, BundleIds::Project, projectGuid, PropertyAccess::Local)
        .readValue(PropertyIds::Name)
        .toString();
}

// A request parameter as text; empty when it is absent.
QString textParameter(RequestEvent* request, const QString& name)
{
    return ServerFunction::getStringParameter(name, request, nullptr);
}

// The notice sourceText ("%1" the actor, "%2" the project's name, translated in the context
// "TaskServer") to the subscribers of the project and of what lies above it, created by the
// project and related to the task. A notice that cannot be sent writes nothing and is logged.
void notifyProjectSubscribers(ProtocolEvent* event, const QString& taskGuid, const QString& projectGuid,
                              const char* sourceText, const char* failure)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    Session* session = request ? request->session() : nullptr;
    if (!session || projectGuid.isEmpty())
        return;
    const QString text = QCoreApplication::translate("TaskServer", sourceText)
                             .arg(actorText(session), projectName(session, projectGuid));
    if (!MailServer::SharedFunctionality(session).notifySubscribedUsers(projectGuid, text, taskGuid, projectGuid, {}))
        qDebug().noquote() << Q_FUNC_INFO << failure << "project =" << projectGuid << "task =" << taskGuid;
}

} // namespace TaskTriggersDetail

void onBeforeTaskSetProperties(ProtocolEvent* event, const QJsonObject& object)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    const QString guid = object.value(QStringLiteral("guid")).toString();
    if (!request || guid.isEmpty())
        return;
    const TaskServer::SharedFunctionality rules(request->session());
    bool ok = true;
    if (object.contains(QStringLiteral("status")))
        ok = rules.handleBeforeStatusChange(guid, object.value(QStringLiteral("status")).toString());
    if (ok && object.contains(QStringLiteral("responsibleUser")))
        ok = rules.handleBeforeResponsibleUserChange(guid, object.value(QStringLiteral("responsibleUser")).toString());
    if (ok && object.contains(QStringLiteral("subscribedUsers")))
        ok = rules.handleBeforeSubscribedUsersChange(guid, object.value(QStringLiteral("subscribedUsers")).toArray());
    // A stamp or a project status that could not be written fails the change it belongs to.
    if (!ok)
        throw DispatchResult::ExecError;
}

void onBeforeTaskSetProject(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    Session* session = request ? request->session() : nullptr;
    if (!session)
        return;
    const QString next = TaskTriggersDetail::textParameter(request, QStringLiteral("projectGuid"));
    const QString task = TaskTriggersDetail::textParameter(request, QStringLiteral("taskGuid"));
    const QString current = PropertyAccess(session, BundleIds::Task, task, PropertyAccess::Local)
                                .readValue(PropertyIds::ParentProject)
                                .toString();
    if (next == current)
        return;
    notifyTaskRemovedFromProject(event, task, current);
    notifyTaskAddedToProject(event, task, next);
}

void notifyTaskRemovedFromProject(ProtocolEvent* event, const QString& taskGuid, const QString& projectGuid)
{
    TaskTriggersDetail::notifyProjectSubscribers(
        event, taskGuid, projectGuid,
        QT_TRANSLATE_NOOP("TaskServer", "%1 hat eine Aufgabe aus dem Projekt \"%2\" entfernt."),
        "Notifying subscribed users about removal failed");
}

void notifyTaskAddedToProject(ProtocolEvent* event, const QString& taskGuid, const QString& projectGuid)
{
    TaskTriggersDetail::notifyProjectSubscribers(
        event, taskGuid, projectGuid,
        QT_TRANSLATE_NOOP("TaskServer", "%1 hat eine Aufgabe dem Projekt \"%2\" hinzugefügt."),
        "Notifying subscribed users about setting failed");
}

} // namespace AppServer
