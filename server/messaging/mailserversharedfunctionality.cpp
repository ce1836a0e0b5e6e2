/*
 * Writes messages, works out who receives them and decides who may read them. sendMail() is the
 * one way to a new message: it narrows the recipients, writes entity, text, read rows and links
 * inside a savepoint, and queues the push after the commit. notifySubscribedUsers() gathers
 * subscribers and ends in sendMail() too. The read checks meet in objectsReadBy(), which
 * readableMails() uses for the objects around a message and mayReadObject() for everything that is
 * not a message. The only state is the session pointer; the database is fetched from it on each
 * call.
 */
#include "mailserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "functions/serverfunction.h"
#include "links/linkserver.h"
#include "messaging/mailcreate.h"
#include "messaging/mailmention.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace AppServer {

namespace MailStoreDetail {

// The name must match exactly. When several live users share a name, the one with the lowest
// entity id is taken, so the same mention leads to the same user each time.
const QString UserByNameSql = QStringLiteral(
    "SELECT entity_data.guid FROM field_name_data "
    "JOIN entity_data ON entity_data.entity_id = field_name_data.entity_id "
    "WHERE field_name_data.field_value = :name AND entity_data.entity_type = :userType "
    "AND entity_data.deleted = 0 ORDER BY entity_data.entity_id LIMIT 1");
// The row starts with 0, unread: the conversation lists count a message as read only when the
// value is 1.
const QString ReadRowSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_mail_read (mail_id, field_value, user_id) VALUES (:mail_id, 0, :user_id)");
// Per asked guid that names a live message: its creator's guid and type and whether the user
// is one of its recipients.
const QString MailFactsSql = QStringLiteral(
    "SELECT mail.guid, creator.guid, creator.entity_type, EXISTS ("
    " SELECT 1 FROM field_relative_data AS r WHERE r.entity_id = mail.entity_id"
    " AND r.field_option_id = :notification AND r.field_value_id = :userId) "
    "FROM json_each(:guids) AS asked "
    "CROSS JOIN entity_data AS mail ON mail.guid = asked.value "
    "LEFT JOIN entity_data AS creator ON creator.entity_id = mail.creator "
    "WHERE mail.deleted = 0 AND mail.entity_type = :mailType");
// Per asked message, the objects holding a "related" link to it, with their types.
const QString RelatedObjectsSql = QStringLiteral(
    "SELECT mail.guid, object.guid, object.entity_type "
    "FROM json_each(:guids) AS asked "
    "CROSS JOIN entity_data AS mail ON mail.guid = asked.value "
    "JOIN field_relative_data AS r ON r.field_value_id = mail.entity_id AND r.field_option_id = :related "
    "JOIN entity_data AS object ON object.entity_id = r.entity_id");
// The guids arrive as one JSON array that json_each turns into rows, so the statement text stays
// the same for any number of guids. Rows come in no promised order; liveOfType() restores the
// caller's.
const QString LiveOfTypeSql = QStringLiteral(
    "SELECT asked.value FROM json_each(:guids) AS asked "
    "CROSS JOIN entity_data ON entity_data.guid = asked.value "
    "WHERE entity_data.deleted = 0 AND entity_data.entity_type = :type");
// Neither entity is tested for type or deleted flag, so this also finds the creator of a note or
// of a soft-deleted message.
const QString CreatorSql = QStringLiteral(
    "SELECT creator.guid FROM entity_data AS mail JOIN entity_data AS creator ON creator.entity_id = mail.creator "
    "WHERE mail.guid = :guid");

// Packs a list into the single text value that the json_each statements bind as :guids; the guids
// a and b become ["a","b"].
QString jsonList(const QStringList& guids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(guids)).toJson(QJsonDocument::Compact));
}

// Keeps the first occurrence of each guid in its place: a, empty, b, a gives a, b. Callers build
// their answers by walking this list, so their order rests on it.
QStringList uniqueNonEmpty(const QStringList& guids)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& guid : guids) {
        if (guid.isEmpty() || seen.contains(guid))
            continue;
        seen.insert(guid);
        unique.append(guid);
    }
    return unique;
}

// Translates an application type id into the id this database stores in entity_type. The two must
// not be mixed: SQL parameters and columns hold the database's id, entityTypeIdFromGuid() is
// compared with the application's.
qint32 dbType(qint32 entityType, Database* db)
{
    return DbEntityCache::instance()->dbIdFromEntityType(entityType, db);
}

// Users and messages are addressed or answered, never the subject of a message.
bool canBeConcerned(qint32 dbTypeId, Database* db)
{
    // 0 is what a NULL type reads as when the LEFT JOIN finds no creator, so a message without one
    // gets no object from it.
    return dbTypeId != 0 && dbTypeId != dbType(EntityTypeIds::User, db) && dbTypeId != dbType(EntityTypeIds::Mail, db);
}

// The mention names of text in order of first mention, each once.
QStringList mentionedNames(const QString& text)
{
    QStringList names;
    for (const MailMention& mention : MailMention::scan(text)) {
        // Tags are passed over and names compared with case: "@anna #x @bob @anna" gives anna,
        // bob.
        if (mention.kind == MailMention::Mention && !names.contains(mention.name))
            names.append(mention.name);
    }
    return names;
}

} // namespace MailStoreDetail

MailServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

Database* MailServer::SharedFunctionality::database() const
{
    // Null without a session, which is why the methods that query test the result first.
    return m_session ? m_session->database() : nullptr;
}

// Looks up each mentioned name with one statement prepared once. A name that belongs to no live
// user is skipped without an error, so the result can be shorter than the list of mentions.
QStringList MailServer::SharedFunctionality::recipientGuidsFromText(const QString& text) const
{
    Database* db = database();
    if (!db)
        return {};
    const QStringList names = MailStoreDetail::mentionedNames(text);
    QStringList guids;
    if (names.isEmpty())
        return guids;
    OrvoSqlQuery query(db);
    if (!query.prepare(MailStoreDetail::UserByNameSql))
        return guids;
    const qint32 userType = MailStoreDetail::dbType(EntityTypeIds::User, db);
    for (const QString& name : names) {
        query.bindValue(QStringLiteral(":name"), name);
        query.bindValue(QStringLiteral(":userType"), userType);
        if (query.exec() && query.next()) {
            const QString guid = query.value(0).toString();
            if (!guids.contains(guid))
                guids.append(guid);
        }
        // At most one row is fetched per name, so the statement is still open here; it is released
        // before the next name is bound.
        query.finish();
    }
    return guids;
}

// Returns an object whose "success" is false on any failure; on success it also carries the new
// guid and the users really addressed, which can be fewer than the caller asked for.
QJsonObject MailServer::SharedFunctionality::sendMail(const QStringList& recipients, const QString& text,
                                                      const QString& srcMailGuid, const QString& relatedObjGuid,
                                                      const QString& creatorGuid) const
{
    const QJsonObject failed{{QStringLiteral("success"), false}};
    Database* db = database();
    if (!db)
        return failed;

    // Opened before the first write, so that the entity, its text, its read rows and its links
    // stand or fall together.
    SqlSavepoint savepoint(db);
    if (!savepoint.isActive())
        return failed;
    // Two filters run here, the inner one first: liveUsers() drops empty, repeated, deleted and
    // non-user guids, then readersOf() drops users who may not read the related object or an
    // object acting as creator.
    const QStringList addressed =
        readersOf(concernedObjects(relatedObjGuid, creatorGuid), liveUsers(recipients));
    QString guid;
    {
        Utility::SqlUtil util(m_session);
        guid = util.createEntity(m_session, EntityTypeIds::Mail, nullptr, nullptr, creatorGuid);
    }
    // The order of the conditions matters: commit() is reached only when the entity exists and
    // writeMail() has written every part of it.
    if (guid.isEmpty() || !writeMail(guid, addressed, text, srcMailGuid, relatedObjGuid) || !savepoint.commit())
        return failed;

    // Comes after the commit so that a message that failed to be stored is never announced.
    queueCreatedPush(guid, addressed, srcMailGuid, relatedObjGuid);
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("mailGuid"), guid},
                       {QStringLiteral("recipients"), QJsonArray::fromStringList(addressed)}};
}

// Fills an entity that already exists: text, then one read row per recipient, then the links. It
// returns at the first failure and undoes nothing itself, so it has to run inside the caller's
// savepoint.
bool MailServer::SharedFunctionality::writeMail(const QString& guid, const QStringList& recipients,
                                                const QString& text, const QString& srcMailGuid,
                                                const QString& relatedObjGuid) const
{
    Database* db = database();
    PropertyAccess access(m_session, MailBundleId, guid, PropertyAccess::Local);
    // The column takes no NULL: a null text is stored as the empty one.
    if (!access.writeValue(PropertyIds::Annotation, text.isNull() ? QStringLiteral("") : text))
        return false;

    DbEntityCache* entities = DbEntityCache::instance();
    // The read rows are keyed by integer ids, while the link calls below take guids.
    const qint32 mailId = entities->entityIdFromGuid(guid, db);
    {
        OrvoSqlQuery readRow(db);
        if (!readRow.prepare(MailStoreDetail::ReadRowSql))
            return false;
        for (const QString& recipient : recipients) {
            readRow.bindValue(QStringLiteral(":mail_id"), mailId);
            readRow.bindValue(QStringLiteral(":user_id"), entities->entityIdFromGuid(recipient, db));
            if (!readRow.exec())
                return false;
        }
    }

    // Every link must really be written: a target the store skips (a source or related object
    // that names no live entity) fails the message as a whole.
    LinkServer::SharedFunctionality links(db);
    // Compares the whole list, order included: if a and b are wanted and only a is reported, the
    // message fails. The recipients therefore have to arrive without repeats, as liveUsers()
    // delivers them.
    const auto linked = [](const QPair<bool, QStringList>& outcome, const QStringList& wanted) {
        return outcome.first && outcome.second == wanted;
    };
    if (!linked(links.addLinks(NotificationLink, guid, recipients), recipients))
        return false;
    if (!srcMailGuid.isEmpty() && !linked(links.addLinks(LinkTypeIds::Parent, guid, {srcMailGuid}), {srcMailGuid}))
        return false;
    // The direction is the reverse of the other two links: the object holds the link and the
    // message is its target. RelatedObjectsSql relies on this when it looks for the message in
    // field_value_id and the object in entity_id.
    if (!relatedObjGuid.isEmpty()
        && !linked(links.addLinks(LinkTypeIds::Related, relatedObjGuid, {guid}), {guid}))
        return false;
    return true;
}

// Builds the push from what was stored. The sender named in it is the session's user, which can
// differ from the creator guid that sendMail() was given.
void MailServer::SharedFunctionality::queueCreatedPush(const QString& guid, const QStringList& recipients,
                                                       const QString& srcMailGuid,
                                                       const QString& relatedObjGuid) const
{
    const QString sender = m_session ? m_session->userGuid() : QString();
    QList<EventData> data{EventData(QStringLiteral("guid"), guid), EventData(QStringLiteral("sender"), sender)};
    // The optional values are added only when set, so a receiver sees from their absence that the
    // message answers nothing or concerns no object.
    if (!srcMailGuid.isEmpty())
        data.append(EventData(QStringLiteral("srcMailGuid"), srcMailGuid));
    if (!relatedObjGuid.isEmpty())
        data.append(EventData(QStringLiteral("relatedObjGuid"), relatedObjGuid));
    data.append(EventData(QStringLiteral("recipients"), recipients));

    PushProtocol* push = PushFactory::build(MailCreate::eventName(MailCreate::MailCreated),
                                            EventTarget(MailServer::staticName(), MailCreate::staticSignature()), data);
    // The sender gets the push as well but is not listed as a recipient: for a message from a to b
    // the data names b, and the push goes to b and a.
    QStringList receivers = recipients;
    if (!sender.isEmpty() && !receivers.contains(sender))
        receivers.append(sender);
    push->setRecipients(receivers);
    ServerFunction::queuePush(push, ServerFunction::PushToSubscribers);
}

// Collects the subscribers of the object and of its ancestors, keeps those who may read everything
// the message is about, and sends them one common message. Having nobody to notify counts as
// success. Guids are appended to notified, which is neither cleared nor touched when nothing was
// sent.
bool MailServer::SharedFunctionality::notifySubscribedUsers(const QString& objectGuid, const QString& text,
                                                            const QString& relatedObjGuid,
                                                            const QString& creatorGuid, QSet<QString> excluded,
                                                            QStringList* notified) const
{
    Database* db = database();
    const QString actor = m_session ? m_session->userGuid() : QString();
    // The acting user is never told of their own action. The set is a copy of the caller's, so it
    // can be extended freely here.
    excluded.insert(actor);

    QStringList subscribers;
    if (db) {
        LinkServer::SharedFunctionality links(db);
        // Stops the climb when parents form a ring: with a below b and b below a, the walk visits
        // a, then b, and ends.
        QSet<QString> visited;
        QString current = objectGuid;
        while (!current.isEmpty() && !visited.contains(current)) {
            visited.insert(current);
            const QStringList found = links.enumerateLinksFast(current, LinkTypeIds::Subscription, {EntityTypeIds::User});
            for (const QString& user : found) {
                // The set also serves as the list of users already collected, so someone
                // subscribed to both an object and its parent is addressed once.
                if (!excluded.contains(user)) {
                    excluded.insert(user);
                    subscribers.append(user);
                }
            }
            const QStringList parents = links.enumerateLinksFast(current, LinkTypeIds::Parent, {});
            // Only the first parent is followed, so the walk is a single line upwards and not a
            // tree.
            current = parents.isEmpty() ? QString() : parents.first();
        }
    }

    const QString creator = creatorGuid.isEmpty() ? actor : creatorGuid;
    QStringList objects = concernedObjects(relatedObjGuid, creator);
    // sendMail() checks the related object and the creator but never learns of objectGuid, so a
    // subscriber's right to read that object has to be tested here.
    if (!objectGuid.isEmpty() && !objects.contains(objectGuid))
        objects.prepend(objectGuid);
    const QStringList recipients = readersOf(objects, subscribers);
    if (recipients.isEmpty())
        return true;

    const QJsonObject result = sendMail(recipients, text, QString(), relatedObjGuid, creator);
    if (!result.value(QStringLiteral("success")).toBool()) {
        qDebug().noquote() << Q_FUNC_INFO << "failed with error code" << 2;
        return false;
    }
    if (notified) {
        // Taken from the answer and not from the local list, because sendMail() filters once more
        // and may have dropped someone.
        const QJsonArray addressed = result.value(QStringLiteral("recipients")).toArray();
        for (const QJsonValue& user : addressed)
            notified->append(user.toString());
    }
    return true;
}

// Works in up to three steps: creators and recipients are accepted from the first statement, the
// remaining messages get their concerned objects, and one access check over all those objects
// decides the rest. Guids that name no live message drop out at the first statement.
QStringList MailServer::SharedFunctionality::readableMails(const QString& userGuid,
                                                           const QStringList& mailGuids) const
{
    Database* db = database();
    const QStringList asked = MailStoreDetail::uniqueNonEmpty(mailGuids);
    if (!db || userGuid.isEmpty() || asked.isEmpty())
        return {};
    DbRelationCache* relations = DbRelationCache::instance();

    // Creator and recipients read at once; the others need one of the objects concerned.
    QSet<QString> readable;
    // Holds the messages still undecided. One with no object yet is entered with an empty list,
    // because the next statement asks only for the keys of this map.
    QHash<QString, QStringList> objectsByMail;
    {
        OrvoSqlQuery facts(db);
        if (!facts.prepare(MailStoreDetail::MailFactsSql))
            return {};
        facts.bindValue(QStringLiteral(":notification"), relations->dbIdFromType(NotificationLink, db));
        facts.bindValue(QStringLiteral(":userId"), DbEntityCache::instance()->entityIdFromGuid(userGuid, db));
        facts.bindValue(QStringLiteral(":guids"), MailStoreDetail::jsonList(asked));
        facts.bindValue(QStringLiteral(":mailType"), MailStoreDetail::dbType(EntityTypeIds::Mail, db));
        // A failed statement denies everything, including messages the first step had already
        // accepted.
        if (!facts.exec())
            return {};
        while (facts.next()) {
            const QString mail = facts.value(0).toString();
            const QString creator = facts.value(1).toString();
            // userGuid is known not to be empty here, so a message whose creator is missing cannot
            // pass as the user's own.
            if (creator == userGuid || facts.value(3).toInt() == 1)
                readable.insert(mail);
            else if (MailStoreDetail::canBeConcerned(facts.value(2).toInt(), db))
                objectsByMail[mail].append(creator);
            else
                objectsByMail.insert(mail, {});
        }
    }
    if (!objectsByMail.isEmpty()) {
        OrvoSqlQuery related(db);
        if (!related.prepare(MailStoreDetail::RelatedObjectsSql))
            return {};
        related.bindValue(QStringLiteral(":guids"), MailStoreDetail::jsonList(objectsByMail.keys()));
        related.bindValue(QStringLiteral(":related"), relations->dbIdFromType(LinkTypeIds::Related, db));
        if (!related.exec())
            return {};
        while (related.next()) {
            const QString mail = related.value(0).toString();
            // A user or a message that holds a related link opens nothing; only other kinds of
            // object count.
            if (MailStoreDetail::canBeConcerned(related.value(2).toInt(), db))
                objectsByMail[mail].append(related.value(1).toString());
        }
    }

    QStringList objects;
    for (auto it = objectsByMail.cbegin(); it != objectsByMail.cend(); ++it)
        objects.append(it.value());
    // The objects of all messages are checked in one call and each only once: ten messages about
    // the same object ask about a single guid.
    const QStringList reachedList = objectsReadBy(userGuid, MailStoreDetail::uniqueNonEmpty(objects));
    const QSet<QString> reached(reachedList.cbegin(), reachedList.cend());
    for (auto it = objectsByMail.cbegin(); it != objectsByMail.cend(); ++it) {
        for (const QString& object : it.value()) {
            // One readable object is enough to read an existing message, whereas readersOf()
            // demands all of them before a message is addressed to someone.
            if (reached.contains(object)) {
                readable.insert(it.key());
                break;
            }
        }
    }

    QStringList kept;
    // Walks the asked list and not the set, which gives the answer in the order of asking, without
    // repeats.
    for (const QString& guid : asked) {
        if (readable.contains(guid))
            kept.append(guid);
    }
    return kept;
}

bool MailServer::SharedFunctionality::mayReadMail(const QString& userGuid, const QString& mailGuid) const
{
    return !readableMails(userGuid, {mailGuid}).isEmpty();
}

// Messages have rules of their own (creator, recipient, concerned object), so they go to
// readableMails(); the rest is left to the access filter. The two paths cannot call each other
// endlessly, since messages are never among the objects that readableMails() passes on.
bool MailServer::SharedFunctionality::mayReadObject(const QString& userGuid, const QString& objectGuid) const
{
    Database* db = database();
    if (!db || objectGuid.isEmpty())
        return false;
    if (DbEntityCache::instance()->entityTypeIdFromGuid(objectGuid, db) == EntityTypeIds::Mail)
        return mayReadMail(userGuid, objectGuid);
    return !objectsReadBy(userGuid, {objectGuid}).isEmpty();
}

// Keeps the users who may read every one of the objects, in their given order. With objects x and
// y, a user who reads only x is dropped. Each pair of user and object is a check of its own, ended
// for a user at the first refusal.
QStringList MailServer::SharedFunctionality::readersOf(const QStringList& objectGuids,
                                                       const QStringList& userGuids) const
{
    // A message that concerns no object restricts nobody.
    if (objectGuids.isEmpty())
        return userGuids;
    QStringList readers;
    for (const QString& user : userGuids) {
        bool readsAll = true;
        for (const QString& object : objectGuids) {
            if (!mayReadObject(user, object)) {
                readsAll = false;
                break;
            }
        }
        if (readsAll)
            readers.append(user);
    }
    return readers;
}

// Passes the guids through the access filter for read access, then takes out notes that someone
// else created. Without a user or a database nothing is readable.
QStringList MailServer::SharedFunctionality::objectsReadBy(const QString& userGuid,
                                                           const QStringList& objectGuids) const
{
    Database* db = database();
    if (!db || userGuid.isEmpty() || objectGuids.isEmpty())
        return {};
    // Notes are private to their creator, whatever read_context says.
    const QStringList visible =
        AccessValidator::instance()->contextAccessFilter(db, userGuid, objectGuids, AccessTypeIds::ReadContext);
    DbEntityCache* entities = DbEntityCache::instance();
    QStringList kept;
    for (const QString& guid : visible) {
        // The creator is looked up only for notes; other types pass on the first condition and
        // cost no query.
        if (entities->entityTypeIdFromGuid(guid, db) != NoteEntityType || creatorOf(guid) == userGuid)
            kept.append(guid);
    }
    return kept;
}

// Returns at most two guids, the related object first. The creator is added only when it is an
// object acting as sender: for an ordinary user as creator the list holds the related object
// alone.
QStringList MailServer::SharedFunctionality::concernedObjects(const QString& relatedObjGuid,
                                                              const QString& creatorGuid) const
{
    Database* db = database();
    QStringList objects;
    if (!relatedObjGuid.isEmpty())
        objects.append(relatedObjGuid);
    if (db && !creatorGuid.isEmpty() && !objects.contains(creatorGuid)) {
        const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(creatorGuid, db);
        // These are the application's type ids, unlike in canBeConcerned(), which applies the same
        // rule to ids read from the database. A change to the rule has to be made in both. 0
        // stands for a guid without a known type.
        if (type != 0 && type != EntityTypeIds::User && type != EntityTypeIds::Mail)
            objects.append(creatorGuid);
    }
    return objects;
}

bool MailServer::SharedFunctionality::isLiveMail(const QString& guid) const
{
    return !liveOfType({guid}, EntityTypeIds::Mail).isEmpty();
}

bool MailServer::SharedFunctionality::isLiveEntity(const QString& guid) const
{
    // Accepts an entity of whatever type, where isLiveMail() also demands a message.
    return Utility::SqlUtil(database()).isLiveEntity(guid);
}

QStringList MailServer::SharedFunctionality::liveUsers(const QStringList& guids) const
{
    return liveOfType(guids, EntityTypeIds::User);
}

// Returns the guids that name a live entity of the type, in the order given and without empty or
// repeated ones. sendMail() depends on that for its recipients.
QStringList MailServer::SharedFunctionality::liveOfType(const QStringList& guids, qint32 entityType) const
{
    Database* db = database();
    const QStringList asked = MailStoreDetail::uniqueNonEmpty(guids);
    if (!db || asked.isEmpty())
        return {};
    OrvoSqlQuery query(db);
    query.prepare(MailStoreDetail::LiveOfTypeSql);
    query.bindValue(QStringLiteral(":guids"), MailStoreDetail::jsonList(asked));
    query.bindValue(QStringLiteral(":type"), MailStoreDetail::dbType(entityType, db));
    const QStringList found = db->stringListQuery(query);
    // The statement's own row order is discarded: its rows serve only as a set to test the asked
    // guids against.
    const QSet<QString> live(found.cbegin(), found.cend());
    QStringList kept;
    for (const QString& guid : asked) {
        if (live.contains(guid))
            kept.append(guid);
    }
    return kept;
}

QStringList MailServer::SharedFunctionality::recipientsOf(const QString& mailGuid) const
{
    Database* db = database();
    if (!db || mailGuid.isEmpty())
        return {};
    return MailStoreDetail::uniqueNonEmpty(
        LinkServer::SharedFunctionality(db).enumerateLinksFast(mailGuid, NotificationLink, {EntityTypeIds::User}));
}

// Works for any entity, not only messages: objectsReadBy() uses it to find whose note it has
// before it.
QString MailServer::SharedFunctionality::creatorOf(const QString& guid) const
{
    Database* db = database();
    if (!db || guid.isEmpty())
        return QString();
    OrvoSqlQuery query(db);
    query.prepare(MailStoreDetail::CreatorSql);
    query.bindValue(QStringLiteral(":guid"), guid);
    return db->stringQuery(query);
}

QStringList MailServer::SharedFunctionality::concernedUsers(const QString& mailGuid) const
{
    QStringList users = recipientsOf(mailGuid);
    const QString creator = creatorOf(mailGuid);
    // The creator follows the recipients, and only as a live user, so an object that acted as
    // creator is left out. A message to oneself lists its user once, and an empty creator is
    // dropped by liveOfType().
    if (!users.contains(creator) && !liveOfType({creator}, EntityTypeIds::User).isEmpty())
        users.append(creator);
    return users;
}

} // namespace AppServer
