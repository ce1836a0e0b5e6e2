#include "maillistconvo.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/temporaryvaluetable.h"
#include "foundation/scopedprofiler.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/dispatchresult.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/session.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

namespace AppServer {

// Named rather than anonymous, and opened only inside the functions below: the server is built
// in unity batches, where the helpers of several files meet.
namespace MailListConvoDetail {

using MailStore = MailServer::SharedFunctionality;

// The last live message per partner: what I received (partner = its creator) and what I sent
// (partner = each recipient). A message to myself makes me my own partner. CROSS JOIN keeps
// SQLite on the creator index for what I sent instead of scanning every notification link.
const QString LastMessagesSql = QStringLiteral(
    "SELECT partner, MAX(mail) FROM ("
    " SELECT ed.entity_id AS mail, ed.creator AS partner FROM field_relative_data AS frd"
    " JOIN entity_data AS ed ON ed.entity_id = frd.entity_id"
    " WHERE frd.field_option_id = :optNotify AND frd.field_value_id = :me"
    " AND ed.entity_type = :mailType AND ed.deleted = 0"
    " UNION ALL"
    " SELECT ed.entity_id AS mail, frd.field_value_id AS partner FROM entity_data AS ed"
    " CROSS JOIN field_relative_data AS frd ON frd.entity_id = ed.entity_id AND frd.field_option_id = :optNotify"
    " WHERE ed.creator = :me AND ed.entity_type = :mailType AND ed.deleted = 0"
    ") GROUP BY partner");

// %1: the table of last message ids. CROSS JOIN keeps SQLite from scanning every entity to
// look each up in the small table.
const QString MessageDetailsSql = QStringLiteral(
    "SELECT entity_data.entity_id, entity_data.creator, field_explanation_data.field_value,"
    " field_mail_read.field_value, entity_data.creationdate FROM [%1]"
    " CROSS JOIN entity_data ON entity_data.entity_id = [%1].v"
    " LEFT JOIN field_explanation_data ON field_explanation_data.entity_id = entity_data.entity_id"
    " LEFT JOIN field_mail_read ON field_mail_read.mail_id = entity_data.entity_id AND field_mail_read.user_id = :me");

// %1: the table of partners that have messages. A user without an archived row is not archived,
// as everywhere else in the user store.
const QString OtherUsersSql = QStringLiteral(
    "SELECT entity_data.entity_id FROM entity_data"
    " LEFT JOIN field_archived_data ON field_archived_data.entity_id = entity_data.entity_id"
    " WHERE entity_data.entity_type = :userType AND entity_data.deleted = 0"
    " AND IFNULL(field_archived_data.field_value, 0) = 0"
    " AND entity_data.entity_id NOT IN (SELECT v FROM [%1])");

qint32 notificationOption(Database* db)
{
    return DbRelationCache::instance()->dbIdFromType(MailStore::NotificationLink, db);
}

qint32 dbTypeIdOf(qint32 entityType, Database* db)
{
    return DbEntityCache::instance()->dbIdFromEntityType(entityType, db);
}

struct ConvoEntry
{
    qint32 partner = 0;
    qint32 lastMessage = 0;
    qint32 sender = 0;
    QString text;
    bool read = false;
    QString time;
};

// Partner id to the id of the last message; ExecError when the links cannot be read.
QMap<qint32, qint32> lastMessageByPartner(Database* db, qint32 me)
{
    OrvoSqlQuery query(db);
    query.prepare(LastMessagesSql);
    query.bindValue(QStringLiteral(":optNotify"), notificationOption(db));
    query.bindValue(QStringLiteral(":me"), me);
    query.bindValue(QStringLiteral(":mailType"), dbTypeIdOf(EntityTypeIds::Mail, db));
    if (!query.exec())
        throw DispatchResult::ExecError;
    QMap<qint32, qint32> last;
    while (query.next())
        last.insert(query.value(0).toInt(), query.value(1).toInt());
    return last;
}

// Sender, text, time and read state of each entry's last message. Unchecked: a failure leaves
// the entries empty.
void fillLastMessages(Database* db, qint32 me, QVector<ConvoEntry>& entries)
{
    QMultiHash<qint32, int> entryByMessage;
    QVariantList messages;
    for (int i = 0; i < entries.size(); ++i) {
        if (!entryByMessage.contains(entries.at(i).lastMessage))
            messages.append(entries.at(i).lastMessage);
        entryByMessage.insert(entries.at(i).lastMessage, i);
    }
    TemporaryValueTable table(db, QStringLiteral("INTEGER"));
    table.insertValues(messages);
    OrvoSqlQuery query(db);
    query.prepare(MessageDetailsSql.arg(table.name()));
    query.bindValue(QStringLiteral(":me"), me);
    if (!query.exec())
        return;
    while (query.next()) {
        const qint32 sender = query.value(1).toInt();
        const auto indexes = entryByMessage.values(query.value(0).toInt());
        for (int index : indexes) {
            ConvoEntry& entry = entries[index];
            entry.sender = sender;
            entry.text = query.value(2).toString();
            entry.read = sender == me || query.value(3).toInt() == 1;
            entry.time = query.value(4).toString();
        }
    }
}

// The live, non-archived users that are not among the partners. Unchecked: empty on failure.
QList<qint32> usersWithoutMessages(Database* db, const QVector<ConvoEntry>& partners)
{
    QVariantList ids;
    for (const ConvoEntry& entry : partners)
        ids.append(entry.partner);
    TemporaryValueTable table(db, QStringLiteral("INTEGER"));
    table.insertValues(ids);
    OrvoSqlQuery query(db);
    query.prepare(OtherUsersSql.arg(table.name()));
    query.bindValue(QStringLiteral(":userType"), dbTypeIdOf(EntityTypeIds::User, db));
    QList<qint32> users;
    if (!query.exec())
        return users;
    while (query.next())
        users.append(query.value(0).toInt());
    return users;
}

// Users without messages whom the requester may read, as entries that read as read.
QVector<ConvoEntry> readableOthers(Session* session, const QList<qint32>& users)
{
    Database* db = session->database();
    DbEntityCache* entities = DbEntityCache::instance();
    QStringList guids;
    for (qint32 user : users)
        guids.append(entities->guidFromEntityId(user, db));
    const QStringList readable =
        AccessValidator::instance()->contextAccessFilter(session, guids, AccessTypeIds::ReadContext);
    const QSet<QString> allowed(readable.cbegin(), readable.cend());
    QVector<ConvoEntry> entries;
    for (int i = 0; i < users.size(); ++i) {
        if (!allowed.contains(guids.at(i)))
            continue;
        ConvoEntry entry;
        entry.partner = users.at(i);
        entry.read = true;
        entries.append(entry);
    }
    return entries;
}

QString typeNameOf(const QString& guid, Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    return entities->entityNameFromId(entities->entityTypeIdFromGuid(guid, db));
}

QVariantMap entryMap(const ConvoEntry& entry, Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    const QString partnerGuid = entities->guidFromEntityId(entry.partner, db);
    const QString senderGuid = entities->guidFromEntityId(entry.sender, db);
    return {
        {QStringLiteral("text"), entry.text},
        {QStringLiteral("read"), entry.read},
        {QStringLiteral("time"), entry.time},
        {QStringLiteral("msgId"), entry.lastMessage},
        {QStringLiteral("msgGuid"), entities->guidFromEntityId(entry.lastMessage, db)},
        {QStringLiteral("partnerId"), entry.partner},
        {QStringLiteral("partnerGuid"), partnerGuid},
        {QStringLiteral("partnerType"), typeNameOf(partnerGuid, db)},
        {QStringLiteral("senderGuid"), senderGuid},
        {QStringLiteral("senderType"), typeNameOf(senderGuid, db)},
    };
}

} // namespace MailListConvoDetail

QString MailListConvo::staticSignature()
{
    return QStringLiteral("MailListConvo");
}

QString MailListConvo::signature() const
{
    return staticSignature();
}

void MailListConvo::onDoStuff(ProtocolEvent* event)
{
    using namespace MailListConvoDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    const ScopedProfiler profiler("MailListConvo");
    try {
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        const QString requester = AccessValidator::requestUserGuid(event);
        if (!db || requester.isEmpty())
            throw DispatchResult::ExecError;
        const qint32 me = DbEntityCache::instance()->entityIdFromGuid(requester, db);

        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            const QMap<qint32, qint32> last = lastMessageByPartner(db, me);
            QVector<ConvoEntry> entries;
            for (auto it = last.cbegin(); it != last.cend(); ++it) {
                ConvoEntry entry;
                entry.partner = it.key();
                entry.lastMessage = it.value();
                entries.append(entry);
            }
            fillLastMessages(db, me, entries);
            // Partners with messages stay: every one of those messages is the requester's own.
            entries += readableOthers(session, usersWithoutMessages(db, entries));
            for (const ConvoEntry& entry : qAsConst(entries))
                objects.append(entryMap(entry, db));
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
