#pragma once

#include "messaging/mailserver.h"
#include "schema/applicationids.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class Session;

// The message store: sending a message, finding the users a text mentions, notifying the
// subscribers of an object, and telling who may read a message or the object it concerns.
// The task, project and work-breakdown modules send their automatic messages through
// sendMail and notifySubscribedUsers.
//
// Who reads a message: its creator, its recipients (its "notification" links) and, when it
// concerns objects, the users who may read one of them. A message concerns its related objects
// (those holding a "related" link to it) and its creator when that is not a user (a task that
// reports about itself). Users and messages never count as concerned objects. Reading an object
// means read_context (AccessValidator::contextAccessFilter for that user); a note is read by
// its creator only. The administrator gets no exception beyond what read_context gives it.
//
// Texts are data: stored exactly as given, bound as values, never logged and never used as a
// format string. Callers that fill a text from names use the several-argument QString::arg
// ("%1 hat %2 …".arg(a, b)), so that a "%1" inside a name stays as it is.
//
// Holds only the session it works for (not owned; it must outlive the store and have its
// database): every statement runs on that session's database, on the session's thread, and the
// session's user is the acting user. A plain value made on the stack per operation; it keeps no
// state between calls and holds no lock beyond its statements and savepoints.
class MailServer::SharedFunctionality
{
public:
    // Application ids of the message store.
    static constexpr qint32 MailBundleId = BundleIds::Mail;
    // From a message to each recipient; its reverse leads from a user to its messages.
    static constexpr qint32 NotificationLink = LinkTypeIds::Notification;
    static constexpr qint32 RefByNotificationLink = LinkTypeIds::RefByNotification;
    static constexpr qint32 NoteEntityType = EntityTypeIds::Note;

    explicit SharedFunctionality(Session* session);

    Session* session() const { return m_session; }
    // The session's database; null without one.
    Database* database() const;

    // The users the text mentions, in order of first mention, each once. The mentions are those
    // of MailMention (the client colours the same ones): "@" followed by a name (letters, digits,
    // "_" and "|") at the start of the text or after any white-space character (a blank, a line
    // break, a tab); directly after another character, or with "#", it is none. A name finds the live user (type "user", not deleted) whose name is
    // exactly that text (case-sensitive); names of other entities and of deleted users find
    // nobody and are dropped silently.
    QStringList recipientGuidsFromText(const QString& text) const;

    // Stores one message and queues its "MailCreated" push, all or nothing.
    //
    // recipients: user guids in order; repeats, guids that name no live user and, when the
    // message concerns an object (relatedObjGuid, or a creatorGuid that is not a user), users
    // who may not read that object are left out silently. The sender is a recipient only when
    // listed. text: stored exactly as given (may be empty). srcMailGuid: the message answered
    // (empty: none). relatedObjGuid: the object the message is about (empty: none). creatorGuid:
    // the message's creator (empty: the session's user); an object may send about itself.
    // Nothing here checks the acting user's rights: the caller decides who may send what.
    //
    // Writes, inside a savepoint of its own: the entity, the text, a read row 0 per recipient,
    // the "notification" links, the reply link and the "related" link. Any failing step (also
    // a creator or related guid that names no entity, or a source that names no live entity)
    // rolls all of it back, queues nothing and answers {"success": false}. On success answers
    // {"success": true, "mailGuid": guid, "recipients": the users addressed} and queues
    // (ServerFunction::queuePush) the push "MailCreated" with "guid", "sender" (the session's
    // user), "srcMailGuid" and "relatedObjGuid" when not empty, and "recipients", for the
    // recipients and the session's user. The push leaves with the caller's
    // ServerFunction::PushBatch once the caller has committed: call it inside a transaction
    // with a PushBatch open around it; a push queued without a batch is dropped, and one whose
    // caller rolls back goes with the batch unsent.
    QJsonObject sendMail(const QStringList& recipients, const QString& text, const QString& srcMailGuid,
                         const QString& relatedObjGuid, const QString& creatorGuid) const;

    // Sends text as one message to the users subscribed to the object and to each object above
    // it (along the first parent at each level; the walk stops at an object met before, so
    // stored cycles end), each user once, leaving out the session's user, the guids in
    // excluded, and subscribers who may not read the object or relatedObjGuid (when given).
    // The message concerns relatedObjGuid and is created by creatorGuid (empty: the session's
    // user); see sendMail for the rest, including the caller's transaction and PushBatch.
    // Readers are judged as the rows stand: notify about an object before marking it deleted,
    // as nobody reads a deleted object. notified, when given, gets the users addressed
    // appended. True when nobody was left to notify or the message was sent; false when sending
    // failed, which is logged without the text, and nothing was written.
    bool notifySubscribedUsers(const QString& objectGuid, const QString& text, const QString& relatedObjGuid,
                               const QString& creatorGuid, QSet<QString> excluded,
                               QStringList* notified = nullptr) const;

    // Of mailGuids, in their order and once each, the live messages userGuid may read.
    QStringList readableMails(const QString& userGuid, const QStringList& mailGuids) const;
    bool mayReadMail(const QString& userGuid, const QString& mailGuid) const;
    // Whether userGuid may read the live entity objectGuid: a message as readableMails says, a
    // note when the user created it, anything else with read_context.
    bool mayReadObject(const QString& userGuid, const QString& objectGuid) const;
    // Of userGuids, in their order, those who may read every one of objectGuids (all of them
    // when objectGuids is empty).
    QStringList readersOf(const QStringList& objectGuids, const QStringList& userGuids) const;

    // Whether guid names a message that is not deleted.
    bool isLiveMail(const QString& guid) const;
    // Whether guid names an entity that is not deleted.
    bool isLiveEntity(const QString& guid) const;
    // Of guids, in their order and once each, those naming a user that is not deleted.
    QStringList liveUsers(const QStringList& guids) const;
    // The message's stored recipients followed by its creator when that is a user, each once:
    // the users a change of the message is announced to.
    QStringList concernedUsers(const QString& mailGuid) const;
    // The message's stored recipients (its "notification" links to live users).
    QStringList recipientsOf(const QString& mailGuid) const;
    // The guid of the entity's creator; empty for an unknown guid.
    QString creatorOf(const QString& guid) const;

private:
    // Of objectGuids (no messages), those userGuid may read: notes it created, the rest by
    // read_context.
    QStringList objectsReadBy(const QString& userGuid, const QStringList& objectGuids) const;
    // Of guids, in their order and once each, those naming a live entity of the application type.
    QStringList liveOfType(const QStringList& guids, qint32 entityType) const;
    // The objects a sent message concerns: the related object and a creator that is no user.
    QStringList concernedObjects(const QString& relatedObjGuid, const QString& creatorGuid) const;
    // sendMail's writes; false at the first failing step.
    bool writeMail(const QString& guid, const QStringList& recipients, const QString& text,
                   const QString& srcMailGuid, const QString& relatedObjGuid) const;
    void queueCreatedPush(const QString& guid, const QStringList& recipients, const QString& srcMailGuid,
                          const QString& relatedObjGuid) const;

    Session* m_session;
};

} // namespace AppServer
