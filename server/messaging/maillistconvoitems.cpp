#include "maillistconvoitems.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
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
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <algorithm>

namespace AppServer {

// Named rather than anonymous, and opened only inside the functions below: the server is built
// in unity batches, where the helpers of several files meet.
namespace MailListConvoItemsDetail {

using MailStore = MailServer::SharedFunctionality;
// Messages listed beyond the offset.
constexpr int PageSize = 50;

// %1: the item table. What the partner sent me and what I sent the partner; for myself as
// partner both halves are the messages to myself. Each half walks its sender's entities newest
// first (the creator index keeps them in id order) and SQLite merges the two, so that the limit
// ends the walk: a long conversation costs its newest items, not all of them.
const QString SelectItemsSql = QStringLiteral(
    "INSERT INTO [%1] (entity_id, sender)"
    " SELECT ed.entity_id, ed.creator FROM entity_data AS ed"
    " WHERE ed.creator = :partner AND ed.entity_type = :mailType AND ed.deleted = 0"
    " AND EXISTS (SELECT 1 FROM field_relative_data AS frd WHERE frd.entity_id = ed.entity_id"
    "  AND frd.field_option_id = :optNotify AND frd.field_value_id = :me)"
    " UNION"
    " SELECT ed.entity_id, ed.creator FROM entity_data AS ed"
    " WHERE ed.creator = :me AND ed.entity_type = :mailType AND ed.deleted = 0"
    " AND EXISTS (SELECT 1 FROM field_relative_data AS frd WHERE frd.entity_id = ed.entity_id"
    "  AND frd.field_option_id = :optNotify AND frd.field_value_id = :partner)"
    " ORDER BY 1 DESC LIMIT :limit");

// %1: the item table, which CROSS JOIN keeps as the outer loop. The guids and the sender's type
// come along: looked up one by one for thousands of items they would cost more than the page.
const QString ItemDetailsSql = QStringLiteral(
    "SELECT [%1].entity_id, [%1].sender, fed.field_value, entity_data.creationdate,"
    " (SELECT field_value FROM field_mail_read WHERE mail_id = [%1].entity_id AND user_id = :partner),"
    " (SELECT field_value FROM field_mail_read WHERE mail_id = [%1].entity_id AND user_id = :me),"
    " entity_data.guid, sender.guid, sender_type.entity_type"
    " FROM [%1] CROSS JOIN field_explanation_data AS fed ON fed.entity_id = [%1].entity_id"
    " CROSS JOIN entity_data ON entity_data.entity_id = [%1].entity_id"
    " LEFT JOIN entity_data AS sender ON sender.entity_id = [%1].sender"
    " LEFT JOIN types_entity AS sender_type ON sender_type.id = sender.entity_type");

// %1: the item table. The related links of every item at once, each item's in the order one
// lookup by its message would give them (the link index keeps equal keys in rowid order).
const QString RelatedSql = QStringLiteral(
    "SELECT r.field_value_id, r.entity_id FROM [%1] AS item"
    " CROSS JOIN field_relative_data AS r ON r.field_value_id = item.entity_id AND r.field_option_id = :optRelated"
    " ORDER BY r.rowid");

qint32 notificationOption(Database* db)
{
    return DbRelationCache::instance()->dbIdFromType(MailStore::NotificationLink, db);
}

struct ConvoItem
{
    qint32 message = 0;
    qint32 sender = 0;
    QString messageGuid;
    QString senderGuid;
    // The sender's type as the database names it.
    QString senderType;
    QString text;
    QString time;
    bool read = false;
    QList<qint32> related;
};

// The items' related objects, each as the answer names it: guid and the application's type name.
struct Related
{
    QString guid;
    QString type;
};

// Reads the items of the conversation into items and the related links of their messages,
// with one statement each over the item table.
void readConvoItems(Database* db, qint32 me, qint32 partner, int offset, QVector<ConvoItem>& items)
{
    TemporaryValueTable table(db, QString(), QStringLiteral("entity_id INTEGER PRIMARY KEY, sender INTEGER"));
    {
        OrvoSqlQuery select(db);
        select.prepare(SelectItemsSql.arg(table.name()));
        select.bindValue(QStringLiteral(":optNotify"), notificationOption(db));
        select.bindValue(QStringLiteral(":me"), me);
        select.bindValue(QStringLiteral(":partner"), partner);
        select.bindValue(QStringLiteral(":mailType"),
                         DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Mail, db));
        select.bindValue(QStringLiteral(":limit"), offset + PageSize);
        if (!select.exec())
            return;
    }
    QHash<qint32, int> indexOf;
    {
        OrvoSqlQuery query(db);
        query.prepare(ItemDetailsSql.arg(table.name()));
        query.bindValue(QStringLiteral(":partner"), partner);
        query.bindValue(QStringLiteral(":me"), me);
        if (!query.exec())
            return;
        while (query.next()) {
            ConvoItem item;
            item.message = query.value(0).toInt();
            item.sender = query.value(1).toInt();
            item.text = query.value(2).toString();
            item.time = query.value(3).toString();
            item.read = query.value(4).toInt() == 1 || query.value(5).toInt() == 1;
            item.messageGuid = query.value(6).toString();
            item.senderGuid = query.value(7).toString();
            item.senderType = query.value(8).toString();
            indexOf.insert(item.message, items.size());
            items.append(item);
        }
    }
    OrvoSqlQuery related(db);
    related.prepare(RelatedSql.arg(table.name()));
    related.bindValue(QStringLiteral(":optRelated"), DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Related, db));
    if (!related.exec())
        return;
    while (related.next()) {
        const auto index = indexOf.constFind(related.value(0).toInt());
        if (index != indexOf.constEnd())
            items[index.value()].related.append(related.value(1).toInt());
    }
}

// The guid and type name of every related object of the items, read together.
QHash<qint32, Related> relatedObjects(const QVector<ConvoItem>& items, Database* db)
{
    QVector<qint32> ids;
    for (const ConvoItem& item : items)
        ids += QVector<qint32>(item.related.cbegin(), item.related.cend());
    QHash<qint32, Related> objects;
    if (ids.isEmpty())
        return objects;
    DbEntityCache* entities = DbEntityCache::instance();
    const QHash<qint32, DbEntityCache::CachedProperties> records = entities->recordsFromEntityIds(ids, db);
    for (qint32 id : qAsConst(ids)) {
        const DbEntityCache::CachedProperties record = records.value(id);
        objects.insert(id, {record.guid, entities->entityNameFromId(record.entityTypeId)});
    }
    return objects;
}

QVariantMap itemMap(const ConvoItem& item, const QHash<qint32, Related>& relatedObjects)
{
    DbEntityCache* entities = DbEntityCache::instance();
    QVariantMap map{
        {QStringLiteral("text"), item.text},
        {QStringLiteral("read"), item.read},
        {QStringLiteral("time"), item.time},
        {QStringLiteral("msgGuid"), item.messageGuid},
        {QStringLiteral("senderGuid"), item.senderGuid},
        // The application's name of the type, as for related objects.
        {QStringLiteral("senderType"),
         item.senderGuid.isEmpty() ? QString()
                                   : entities->entityNameFromId(entities->entityTypeIdFromName(item.senderType))},
    };
    if (!item.related.isEmpty()) {
        QVariantList related;
        for (qint32 id : item.related) {
            const Related object = relatedObjects.value(id);
            related.append(QVariantMap{{QStringLiteral("guid"), object.guid}, {QStringLiteral("type"), object.type}});
        }
        map.insert(QStringLiteral("related"), related);
    }
    return map;
}

} // namespace MailListConvoItemsDetail

QString MailListConvoItems::staticSignature()
{
    return QStringLiteral("MailListConvoItems");
}

QString MailListConvoItems::signature() const
{
    return staticSignature();
}

void MailListConvoItems::onDoStuff(ProtocolEvent* event)
{
    using namespace MailListConvoItemsDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString partnerGuid = getStringParameter(QStringLiteral("partnerGuid"), request, result);
        if (partnerGuid.isEmpty())
            throw DispatchResult::ParameterError;
        // Bounded like any list offset, so offset + PageSize cannot overflow.
        const int offset = qBound(0, request->param(QStringLiteral("offset")).value.toInt(),
                                  Utility::SqlQueryFilter::MaxOffsetPosition);

        const ScopedProfiler profiler("MailListConvoItems");
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        const QString requester = AccessValidator::requestUserGuid(event);
        if (!db || requester.isEmpty())
            throw DispatchResult::ExecError;
        DbEntityCache* entities = DbEntityCache::instance();
        const qint32 partner = entities->entityIdFromGuid(partnerGuid, db);
        if (partner == 0)
            throw DispatchResult::ParameterError;
        const qint32 me = entities->entityIdFromGuid(requester, db);

        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QVector<ConvoItem> items;
            readConvoItems(db, me, partner, offset, items);
            std::sort(items.begin(), items.end(),
                      [](const ConvoItem& a, const ConvoItem& b) { return a.message < b.message; });
            const QHash<qint32, Related> related = relatedObjects(items, db);
            objects.reserve(items.size());
            for (const ConvoItem& item : qAsConst(items))
                objects.append(itemMap(item, related));
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
