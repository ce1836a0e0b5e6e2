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
// partner both halves are the messages to myself.
const QString SelectItemsSql = QStringLiteral(
    "INSERT INTO [%1] (entity_id, sender) SELECT mail, sender FROM ("
    " SELECT ed.entity_id AS mail, ed.creator AS sender FROM field_relative_data AS frd"
    " JOIN entity_data AS ed ON ed.entity_id = frd.entity_id"
    " WHERE frd.field_option_id = :optNotify AND frd.field_value_id = :me AND ed.creator = :partner"
    " AND ed.entity_type = :mailType AND ed.deleted = 0"
    " UNION"
    " SELECT ed.entity_id AS mail, ed.creator AS sender FROM field_relative_data AS frd"
    " JOIN entity_data AS ed ON ed.entity_id = frd.entity_id"
    " WHERE frd.field_option_id = :optNotify AND frd.field_value_id = :partner AND ed.creator = :me"
    " AND ed.entity_type = :mailType AND ed.deleted = 0"
    ") ORDER BY mail DESC LIMIT :limit");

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

const QString RelatedSql = QStringLiteral(
    "SELECT entity_id FROM field_relative_data WHERE field_value_id = :mail AND field_option_id = :optRelated");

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

QVector<ConvoItem> readConvoItems(Database* db, qint32 me, qint32 partner, int offset)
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
            return {};
    }
    OrvoSqlQuery query(db);
    query.prepare(ItemDetailsSql.arg(table.name()));
    query.bindValue(QStringLiteral(":partner"), partner);
    query.bindValue(QStringLiteral(":me"), me);
    QVector<ConvoItem> items;
    if (!query.exec())
        return items;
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
        items.append(item);
    }
    return items;
}

// The entities holding a related link to each item's message, in query order.
void readRelated(Database* db, QVector<ConvoItem>& items)
{
    OrvoSqlQuery query(db);
    query.prepare(RelatedSql);
    const qint32 related = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Related, db);
    for (ConvoItem& item : items) {
        query.bindValue(QStringLiteral(":mail"), item.message);
        query.bindValue(QStringLiteral(":optRelated"), related);
        if (!query.exec())
            continue;
        while (query.next())
            item.related.append(query.value(0).toInt());
    }
}

QString typeNameOf(const QString& guid, Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    return entities->entityNameFromId(entities->entityTypeIdFromGuid(guid, db));
}

QVariantMap itemMap(const ConvoItem& item, Database* db)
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
            const QString guid = entities->guidFromEntityId(id, db);
            related.append(QVariantMap{{QStringLiteral("guid"), guid}, {QStringLiteral("type"), typeNameOf(guid, db)}});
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
            QVector<ConvoItem> items = readConvoItems(db, me, partner, offset);
            readRelated(db, items);
            std::sort(items.begin(), items.end(),
                      [](const ConvoItem& a, const ConvoItem& b) { return a.message < b.message; });
            for (const ConvoItem& item : qAsConst(items))
                objects.append(itemMap(item, db));
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
