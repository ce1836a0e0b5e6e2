#include "taskserversharedfunctionality.h"

#include "functions/serverfunction.h"
#include "links/linkserver.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "tasks/tasksetproperties.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QStringList>

namespace AppServer {

// File-local helpers, named so that no other file of the library meets them in a unity batch.
namespace TaskRulesDetail {

const QString Open = QStringLiteral("open");
const QString Pending = QStringLiteral("pending");
const QString Closed = QStringLiteral("closed");

// The acting user as the notices name it: first name, last name, user name.
QStringList actorNames(Session* session)
{
    PropertyAccess user(session, BundleIds::User, session->userGuid(), PropertyAccess::Local);
    return {user.readValue(PropertyIds::Firstname).toString(), user.readValue(PropertyIds::Lastname).toString(),
            user.readValue(PropertyIds::Username).toString()};
}

// The first "parent" of guid that is a project or a task: its guid and whether it is a project.
// An empty guid when there is none (or the listing failed: the walk then simply ends).
QPair<QString, bool> firstParent(LinkServer::SharedFunctionality& links, const QString& guid)
{
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = LinkTypeIds::Parent;
    parameters.filterEntityTypes = {EntityTypeIds::Project, EntityTypeIds::Task};
    parameters.srcGuid = guid;
    parameters.offsetCount = 1;
    parameters.flags = LinkServer::SharedFunctionality::ResolveEntityType;
    const QJsonArray found = links.enumerateLinks(parameters).value(QStringLiteral("links")).toArray();
    if (found.isEmpty())
        return {};
    const QJsonObject link = found.first().toObject();
    const qint32 type =
        DbEntityCache::instance()->entityTypeIdFromName(link.value(QStringLiteral("linkedType")).toString());
    return {link.value(QStringLiteral("linkedGuid")).toString(), type == EntityTypeIds::Project};
}

// The non-empty texts of array, each once, in order (the list comes from a request: no
// quadratic work on its length).
QStringList nonEmptyTexts(const QJsonArray& array)
{
    QStringList texts;
    QSet<QString> seen;
    for (const QJsonValue& value : array) {
        const QString text = value.toString();
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            texts.append(text);
        }
    }
    return texts;
}

// Those of from that are not in other, in from's order.
QStringList missingFrom(const QStringList& from, const QStringList& other)
{
    const QSet<QString> others(other.cbegin(), other.cend());
    QStringList missing;
    for (const QString& guid : from) {
        if (!others.contains(guid))
            missing.append(guid);
    }
    return missing;
}

} // namespace TaskRulesDetail

std::mutex TaskServer::SharedFunctionality::s_projectModifiedPushLock;
TaskServer::SharedFunctionality::ProjectModifiedPush TaskServer::SharedFunctionality::s_projectModifiedPush;

TaskServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

void TaskServer::SharedFunctionality::setProjectModifiedPush(ProjectModifiedPush build)
{
    const std::lock_guard<std::mutex> locker(s_projectModifiedPushLock);
    s_projectModifiedPush = std::move(build);
}

bool TaskServer::SharedFunctionality::handleBeforeStatusChange(const QString& taskGuid, const QString& newStatus) const
{
    using namespace TaskRulesDetail;
    if (!m_session)
        return true;
    PropertyAccess task(m_session, BundleIds::Task, taskGuid, PropertyAccess::Local);
    if (task.entityId() < 1)
        return true;
    const QString current = task.readValue(PropertyIds::Status).toString();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    if (current == Open && (newStatus == Pending || newStatus == Closed)) {
        if (!task.writeValue(PropertyIds::StartDate, now))
            return false;
        notifyStatus(taskGuid, QStringLiteral("Gestartet"));
    }
    if (newStatus == Closed) {
        if (!task.writeValue(PropertyIds::FinishDate, now))
            return false;
        notifyStatus(taskGuid, QStringLiteral("Abgeschlossen"));
    } else if (newStatus != current && current == Closed) {
        notifyStatus(taskGuid, QStringLiteral("Wieder geöffnet"));
    }
    return newStatus != Pending || setProjectsAbovePending(taskGuid);
}

bool TaskServer::SharedFunctionality::handleBeforeResponsibleUserChange(const QString& taskGuid,
                                                                        const QString& newResponsibleUser) const
{
    using namespace TaskRulesDetail;
    if (!m_session || newResponsibleUser.isEmpty() || newResponsibleUser == m_session->userGuid())
        return true;
    PropertyAccess task(m_session, BundleIds::Task, taskGuid, PropertyAccess::Local);
    if (task.entityId() < 1 || task.readValue(PropertyIds::ResponsibleUser).toString() == newResponsibleUser)
        return true;

    const QStringList names = actorNames(m_session);
    const QString text =
        QStringLiteral("%1 %2 (@%3) hat dir eine Aufgabe zugewiesen.").arg(names.at(0), names.at(1), names.at(2));
    const QJsonObject sent =
        MailServer::SharedFunctionality(m_session).sendMail({newResponsibleUser}, text, QString(), QString(), taskGuid);
    // The assignment itself does not depend on the notice.
    if (!sent.value(QStringLiteral("success")).toBool())
        qDebug().noquote() << Q_FUNC_INFO << "Failed sending mail to newResponsibleUser" << newResponsibleUser;
    return true;
}

bool TaskServer::SharedFunctionality::handleBeforeSubscribedUsersChange(const QString& taskGuid,
                                                                        const QJsonArray& newSubscribers) const
{
    using namespace TaskRulesDetail;
    if (!m_session)
        return true;
    PropertyAccess task(m_session, BundleIds::Task, taskGuid, PropertyAccess::Local);
    if (task.entityId() < 1)
        return true;
    const QStringList current = nonEmptyTexts(task.readValue(PropertyIds::SubscribedUsers).toJsonArray());
    const QStringList next = nonEmptyTexts(newSubscribers);
    queueSubscriptionPush(taskGuid, true, missingFrom(next, current));
    queueSubscriptionPush(taskGuid, false, missingFrom(current, next));
    return true;
}

void TaskServer::SharedFunctionality::notifyStatus(const QString& taskGuid, const QString& statusWord) const
{
    using namespace TaskRulesDetail;
    const QStringList names = actorNames(m_session);
    const QString text = QStringLiteral("%1 von %2 %3 (@%4)").arg(statusWord, names.at(0), names.at(1), names.at(2));
    // notifySubscribedUsers logs its own failure and leaves nothing behind; the status change
    // does not depend on the notice.
    MailServer::SharedFunctionality(m_session).notifySubscribedUsers(taskGuid, text, QString(), taskGuid, {});
}

bool TaskServer::SharedFunctionality::setProjectsAbovePending(const QString& taskGuid) const
{
    using namespace TaskRulesDetail;
    const QString actor = m_session->userGuid();
    LinkServer::SharedFunctionality links(m_session);
    Utility::SqlUtil util(m_session);
    // Stored links of older versions may hold cycles that the link store refuses today.
    QSet<QString> visited{taskGuid};
    QPair<QString, bool> parent = firstParent(links, taskGuid);
    while (!parent.first.isEmpty() && !visited.contains(parent.first)) {
        visited.insert(parent.first);
        if (parent.second) {
            PropertyAccess project(m_session, BundleIds::Project, parent.first, PropertyAccess::Local);
            if (project.readValue(PropertyIds::Status).toString() != Pending) {
                if (!project.writeValue(PropertyIds::Status, Pending))
                    return false;
                util.touchEntity(parent.first, actor, false);
                queueProjectModifiedPush(parent.first);
            }
        }
        parent = firstParent(links, parent.first);
    }
    return true;
}

void TaskServer::SharedFunctionality::queueProjectModifiedPush(const QString& projectGuid) const
{
    ProjectModifiedPush build;
    {
        const std::lock_guard<std::mutex> locker(s_projectModifiedPushLock);
        build = s_projectModifiedPush;
    }
    // The push a project's own change raises, so that every client reloads the project.
    if (build)
        ServerFunction::queuePush(build(projectGuid, m_session->userGuid()), ServerFunction::PushToSubscribers);
}

void TaskServer::SharedFunctionality::queueSubscriptionPush(const QString& taskGuid, bool subscribed,
                                                            const QStringList& users) const
{
    // A push with nobody to tell is not sent at all: it must never go out without its
    // recipient list, which would tell every session that it was subscribed or unsubscribed.
    if (users.isEmpty())
        return;
    const QList<EventData> data{EventData(QStringLiteral("guid"), taskGuid),
                                EventData(QStringLiteral("subscriptionState"), subscribed)};
    PushProtocol* push =
        PushFactory::build(TaskSetProperties::eventName(TaskSetProperties::TaskModifiedSubscription),
                           EventTarget(TaskServer::staticName(), TaskSetProperties::staticSignature()), data);
    push->setRecipients(users);
    ServerFunction::queuePush(push, ServerFunction::PushToSubscribers);
}

} // namespace AppServer
