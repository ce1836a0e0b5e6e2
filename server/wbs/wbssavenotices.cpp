/*
 * Tells the subscribers of tasks and projects, in German sentences, what a save did to the tree.
 * send() compares the detached links with the attachments: a child found in both has moved, one
 * found just in the detached links was removed, and one found just in the attachments was added.
 * Each notice is built from the actor's text, read once at the start, and from phrases that join
 * article and name in the grammatical case the sentence needs. A notice that cannot be delivered
 * is logged and does not stop the others.
 */
#include "wbssavenotices.h"

#include "messaging/mailserversharedfunctionality.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QDebug>
#include <QSet>

namespace AppServer {

namespace NoticeTexts {

// The notices are the save's: their failures are logged under the request's function.
const char* const LogSignature = "virtual void AppServer::WbsSaveTree::onDoStuff(AppServer::ProtocolEvent *)";

// %1 is the actor and %2 the child in the accusative. "aus" and "zu" take the dative, while "in"
// with a movement takes the accusative, so %3 and %4 need different phrases here. A changed
// preposition may need another case.
const QString MovedText = QStringLiteral("%1 hat %2 aus %3 in %4 verschoben.");
const QString RemovedText = QStringLiteral("%1 hat %2 aus %3 entfernt.");
const QString AddedText = QStringLiteral("%1 hat %2 zu %3 hinzugefügt.");

} // namespace NoticeTexts


WbsSaveNotices::WbsSaveNotices(Session* session, const QList<WbsTreeSave::Attachment>& attachments,
                               const QList<WbsTreeSave::Link>& detached)
    : m_session(session)
    , m_attachments(attachments)
    , m_detached(detached)
{
}

void WbsSaveNotices::send()
{
    if (m_attachments.isEmpty() && m_detached.isEmpty())
        return;
    // Has to be set before the loops below, since the notices they send put it into their text.
    m_actor = actorText();

    // The last parent a child was taken from is where it moved from.
    QHash<QString, QString> takenFrom;
    // insert replaces an earlier entry: a child detached first from A and then from B is kept with
    // B.
    for (const WbsTreeSave::Link& link : qAsConst(m_detached))
        takenFrom.insert(link.child, link.parent);

    QSet<QString> moved;
    for (const WbsTreeSave::Attachment& attachment : qAsConst(m_attachments)) {
        const auto from = takenFrom.constFind(attachment.child);
        if (from == takenFrom.constEnd())
            continue;
        // Marked before the parents are compared, so that a child put back under its old parent is
        // skipped by the two loops below as well. Detached from A and attached to A again, it
        // gives no move, no removal and no addition.
        moved.insert(attachment.child);
        // Put back under the parent it had: nothing to tell.
        if (from.value() != attachment.parent)
            sendMove(attachment.child, from.value(), attachment.parent);
    }
    // One removal for each link: a child taken from two parents and attached nowhere is reported
    // to the subscribers of both.
    for (const WbsTreeSave::Link& link : qAsConst(m_detached)) {
        if (!moved.contains(link.child))
            sendRemoval(link);
    }
    for (const WbsTreeSave::Attachment& attachment : qAsConst(m_attachments)) {
        if (!moved.contains(attachment.child))
            sendAddition(attachment);
    }
}

void WbsSaveNotices::sendMove(const QString& child, const QString& from, const QString& to)
{
    const QString what = accusative(child);
    const QString fromPhrase = dative(from);
    const QString toPhrase = accusative(to);
    // A phrase is empty when its entity is neither a task nor a project; the sentence would have a
    // gap, so the whole notice is dropped.
    if (what.isEmpty() || fromPhrase.isEmpty() || toPhrase.isEmpty())
        return;
    const QString text = NoticeTexts::MovedText.arg(m_actor, what, fromPhrase, toPhrase);
    const MailServer::SharedFunctionality mail(m_session);
    // The new parent's subscribers first; the old parent's hear of it once only.
    QStringList notified;
    if (!mail.notifySubscribedUsers(to, text, child, to, {}, &notified)) {
        qDebug().noquote() << NoticeTexts::LogSignature
                           << "Notifying subscribed users about move action failed (to)"
                           << "movedGuid =" << child << "from =" << from << "to =" << to;
    }
    // Sent even if the first call failed. The users that call listed in notified are passed as a
    // set to be left out, which is why the order of the two calls matters.
    if (!mail.notifySubscribedUsers(from, text, child, from, QSet<QString>(notified.cbegin(), notified.cend()))) {
        qDebug().noquote() << NoticeTexts::LogSignature
                           << "Notifying subscribed users about move action failed (from)"
                           << "movedGuid =" << child << "from =" << from << "to =" << to;
    }
}

void WbsSaveNotices::sendRemoval(const WbsTreeSave::Link& link)
{
    sendToParent(link.parent, link.child, NoticeTexts::RemovedText,
                 "Notifying subscribed users about RemoveAction failed");
}

void WbsSaveNotices::sendAddition(const WbsTreeSave::Attachment& attachment)
{
    sendToParent(attachment.parent, attachment.child, NoticeTexts::AddedText,
                 "Notifying subscribed users about AddAction failed");
}

void WbsSaveNotices::sendToParent(const QString& parent, const QString& child, const QString& text,
                                  const char* failure)
{
    // One pair of phrases serves both the removal and the addition, because "aus" and "zu" both
    // take the dative. A text passed in here must use %1 for the actor, %2 for the child and %3
    // for the parent.
    const QString what = accusative(child);
    const QString where = dative(parent);
    if (what.isEmpty() || where.isEmpty())
        return;
    if (!MailServer::SharedFunctionality(m_session).notifySubscribedUsers(parent, text.arg(m_actor, what, where),
                                                                          child, parent, {})) {
        qDebug().noquote() << NoticeTexts::LogSignature << failure << "guid =" << parent << "childGuid =" << child;
    }
}

QString WbsSaveNotices::actorText() const
{
    // A value that is absent reads as an empty string, so the text keeps its blank and its "(@)"
    // even then and is never empty.
    PropertyAccess user(m_session, BundleIds::User, m_session->userGuid(), PropertyAccess::Local);
    // Several-argument arg(): a "%1" inside a name stays as it is.
    return QStringLiteral("%1 %2 (@%3)")
        .arg(user.readValue(PropertyIds::Firstname).toString(), user.readValue(PropertyIds::Lastname).toString(),
             user.readValue(PropertyIds::Username).toString());
}

QString WbsSaveNotices::accusative(const QString& guid) const
{
    // For a task named Plan this gives: die Aufgabe "Plan". The dative of the same task is: der
    // Aufgabe "Plan".
    return phrase(guid, QStringLiteral("die Aufgabe"), QStringLiteral("das Projekt"));
}

QString WbsSaveNotices::dative(const QString& guid) const
{
    return phrase(guid, QStringLiteral("der Aufgabe"), QStringLiteral("dem Projekt"));
}

QString WbsSaveNotices::phrase(const QString& guid, const QString& taskArticle, const QString& projectArticle) const
{
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(m_session));
    qint32 bundle = 0;
    QString article;
    if (type == EntityTypeIds::Task) {
        bundle = BundleIds::Task;
        article = taskArticle;
    } else if (type == EntityTypeIds::Project) {
        bundle = BundleIds::Project;
        article = projectArticle;
    } else {
        // Empty is the sign by which the senders drop a notice. It cannot be confused with an
        // unnamed entity, whose phrase still holds the article and a pair of quotes.
        return QString();
    }
    // The bundle has to match the entity's type, so it is chosen together with the article above.
    PropertyAccess access(m_session, bundle, guid, PropertyAccess::Local);
    const QString name = access.readValue(PropertyIds::Name).toString();
    // Several-argument arg(): a "%1" inside a name stays as it is.
    return QStringLiteral("%1 \"%2\"").arg(article, name);
}

} // namespace AppServer
