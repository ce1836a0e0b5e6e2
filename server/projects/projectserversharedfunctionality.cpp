/*
 * Compares what a project stores with what a request is about to write, and tells the users
 * concerned about the difference. Both handlers read the old value through PropertyAccess, so they
 * have to run ahead of the property write; after it old and new would match and nobody would be
 * told. A new responsible user gets a mail written through MailServer, while changed subscribers
 * get pushes handed to ServerFunction::queuePush. Neither handler returns a result to its caller.
 */
#include "projectserversharedfunctionality.h"

#include "functions/serverfunction.h"
#include "messaging/mailserversharedfunctionality.h"
#include "projects/projectsetproperties.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QDebug>
#include <QSet>

namespace AppServer {

ProjectServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

void ProjectServer::SharedFunctionality::handleBeforeResponsibleUserChange(const QString& projectGuid,
                                                                           const QString& newUserGuid) const
{
    PropertyAccess project(m_session, ProjectServer::ProjectBundle, projectGuid, PropertyAccess::Local);
    // Writing the same user again ends here, so a request that repeats the current value sends no
    // second mail. A stored null converts to an empty text, so clearing a field that is already
    // empty ends here too.
    if (project.readValue(PropertyIds::ResponsibleUser).toString() == newUserGuid)
        return;
    if (newUserGuid.isEmpty() || newUserGuid == m_session->userGuid())
        return;
    const MailServer::SharedFunctionality mails(m_session);
    // The store would leave such a user out and keep a message addressed to nobody.
    if (!mails.mayReadObject(newUserGuid, projectGuid))
        return;
    const QString text = QStringLiteral("%1 hat dir ein Projekt zugewiesen.").arg(actingUserText());
    const QJsonObject sent = mails.sendMail({newUserGuid}, text, QString(), QString(), projectGuid);
    // A reply without "success" counts as a failure, because a missing JSON value converts to
    // false. The failure goes no further than the log, so the caller still writes the new
    // responsible user.
    if (!sent.value(QStringLiteral("success")).toBool())
        qDebug().noquote() << QString::fromLatin1(Q_FUNC_INFO) << "Failed sending mail to newResponsibleUser";
}

void ProjectServer::SharedFunctionality::handleBeforeSubscribedUsersChange(const QString& projectGuid,
                                                                           const QJsonArray& newUserGuids) const
{
    PropertyAccess project(m_session, ProjectServer::ProjectBundle, projectGuid, PropertyAccess::Local);
    // A stored value that is not a list becomes an empty array, and then every user in the new
    // list counts as added.
    const QJsonArray oldUserGuids = project.readValue(PropertyIds::SubscribedUsers).toJsonArray();
    QSet<QString> oldUsers;
    for (const QJsonValue& user : oldUserGuids)
        oldUsers.insert(user.toString());
    QSet<QString> newUsers;
    for (const QJsonValue& user : newUserGuids)
        newUsers.insert(user.toString());
    // Elements that are not texts convert to an empty text and collapse into one empty entry of
    // the set. It is dropped on both sides, since it would otherwise count as a receiver and get
    // past the empty check in queueSubscriptionPush.
    oldUsers.remove(QString());
    newUsers.remove(QString());

    // Sets make order and duplicates irrelevant: with A and B stored and B, C, C arriving, added
    // is C and removed is A, while B hears nothing.
    QStringList added = (newUsers - oldUsers).values();
    QStringList removed = (oldUsers - newUsers).values();
    // Sorted so that the receiver lists do not follow the hash order.
    added.sort();
    removed.sort();
    queueSubscriptionPush(projectGuid, true, added);
    queueSubscriptionPush(projectGuid, false, removed);
}

QString ProjectServer::SharedFunctionality::actingUserText() const
{
    // Read from the session's user on each call. An empty part keeps its separator, so a user
    // without a first name yields a text that starts with a space.
    PropertyAccess user(m_session, BundleIds::User, m_session->userGuid(), PropertyAccess::Local);
    // Several-argument arg(): a "%1" inside a name stays as it is.
    return QStringLiteral("%1 %2 (@%3)")
        .arg(user.readValue(PropertyIds::Firstname).toString(), user.readValue(PropertyIds::Lastname).toString(),
             user.readValue(PropertyIds::Username).toString());
}

void ProjectServer::SharedFunctionality::queueSubscriptionPush(const QString& projectGuid, bool state,
                                                               const QStringList& receivers) const
{
    // A push without receivers would reach every subscribed session.
    if (receivers.isEmpty())
        return;
    PushProtocol* push = PushFactory::build(
        ProjectSetProperties::eventName(ProjectSetProperties::ProjectModifiedSubscription),
        EventTarget(ProjectServer::staticName(), ProjectSetProperties::staticSignature()),
        {EventData(QStringLiteral("guid"), projectGuid), EventData(QStringLiteral("subscriptionState"), state)});
    if (!push)
        return;
    // The receivers go on before the push is queued, since they narrow PushToSubscribers from
    // every subscribed session to the users listed here.
    push->setRecipients(receivers);
    ServerFunction::queuePush(push, ServerFunction::PushToSubscribers);
}

} // namespace AppServer
