/*
 * Reads and replaces the rights stored in field_access_rights_data, where a row ties a holder to a
 * right and optionally to a context. Rights are read from groups: holders() turns a user into the
 * groups linked to it, and both enumerate methods merge the rows of those groups.
 * setAccessRights() writes to one group, for a user an implicit one, by deleting its rows and
 * inserting the new set inside a savepoint. It checks names against allAccessRights() and reads
 * the context rows it has to keep through enumerateContextAccess(). Failed reads are reported
 * through ok, next to whatever could be read.
 */
#include "accessrightsstore.h"

#include "accessvalidator.h"
#include "groupsemantics.h"
#include "groupstore.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "relations/linkstore.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QVariant>

namespace AppServer {

namespace {


// What the administrator holds without any stored row.
const QStringList& administratorRights()
{
    static const QStringList rights{
        QStringLiteral("login"),          QStringLiteral("write_user"),    QStringLiteral("write_groups"),
        QStringLiteral("write_template"), QStringLiteral("write_tags"),    QStringLiteral("write_project"),
        QStringLiteral("write_task"),     QStringLiteral("write_invoice"),
    };
    return rights;
}

// The holder's rights; %1 selects global ones or those on one context.
const QString HolderRightsSql = QStringLiteral(
    "SELECT DISTINCT field_access_rights_options.field_value FROM field_access_rights_options"
    " JOIN field_access_rights_data ON field_access_rights_data.entity_id = entity_data.entity_id"
    "  AND field_access_rights_data.field_context_id %1"
    " JOIN entity_data ON entity_data.guid = :guid"
    " WHERE field_access_rights_options.id = field_access_rights_data.field_value_id");

// A context listed without any right (the user pages' "Kein Zugriff") is kept as one row whose
// value names no right, so that it is listed again; no read of rights ever counts it.
constexpr int NoRightOptionId = 0;

// The holder's rows on a context (not NULL, not 0), with the context's guid and type name; the
// right's name is NULL for a context listed without a right.
const QString HolderContextRightsSql = QStringLiteral(
    "SELECT DISTINCT field_access_rights_options.field_value,"
    " (SELECT guid FROM entity_data WHERE entity_id = field_context_id) AS context,"
    " (SELECT types_entity.entity_type FROM types_entity JOIN entity_data ON entity_data.entity_id = field_context_id"
    "   WHERE types_entity.id = entity_data.entity_type) AS type"
    " FROM entity_data AS holder"
    " JOIN field_access_rights_data ON field_access_rights_data.entity_id = holder.entity_id"
    "  AND field_access_rights_data.field_context_id"
    " LEFT JOIN field_access_rights_options"
    "  ON field_access_rights_options.id = field_access_rights_data.field_value_id"
    " WHERE holder.guid = :guid");

// Keeps the first occurrence and the order: "a", "b", "a" becomes "a", "b". Without it
// setAccessRights() would insert a repeated name as a second row.
QStringList distinct(const QStringList& names)
{
    QStringList once;
    for (const QString& name : names) {
        if (!once.contains(name))
            once.append(name);
    }
    return once;
}

void setOk(bool* ok, bool value)
{
    if (ok)
        *ok = value;
}

} // namespace

AccessRightsStore::AccessRightsStore(Database* db)
    : m_db(db)
{
}

// A group holds its own rights; a user holds those of the linked groups, so rows stored on the
// user itself are not read. Any other type gives an empty list without reporting a failure. ok is
// written unconditionally and must not be null, unlike in the enumerate methods.
QStringList AccessRightsStore::holders(const QString& guid, bool* ok)
{
    *ok = m_db != nullptr;
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, m_db);
    if (type == EntityTypeIds::Group)
        return {guid};
    if (type != EntityTypeIds::User)
        return {};
    LinkStore::EnumerateLinksParameters parameters;
    parameters.linkType = LinkTypeIds::RefByGroup;
    parameters.srcGuid = guid;
    parameters.filterEntityType = EntityTypeIds::Group;
    parameters.offsetCount = 0;
    const QJsonObject listing = LinkStore(m_db).enumerateLinks(parameters);
    // An empty list alone would look like a user without groups; ok tells the two apart.
    if (!listing.value(QStringLiteral("success")).toBool()) {
        *ok = false;
        return {};
    }
    return LinkStore::linkedGuidsFromEnumerateResult(listing);
}

// An empty contextGuid asks for global rights, any other for those on that one context. The result
// is the union over all holders, each right once. After a failed statement the remaining holders
// are still read, so the list may be partial while ok is false.
QStringList AccessRightsStore::enumerateAccessRights(const QString& guid,
                                                                           const QString& contextGuid, bool* ok)
{
    bool statementsOk = true;
    const QStringList holderGuids = holders(guid, &statementsOk);
    // Just the shape of the condition goes into the SQL text; the guid itself is bound. An unknown
    // context makes the subquery NULL, so the comparison matches no row and the result is empty.
    const QString condition = contextGuid.isEmpty()
                                  ? QStringLiteral("ISNULL")
                                  : QStringLiteral("= (SELECT entity_id FROM entity_data WHERE guid = :contextGuid)");
    QStringList rights;
    for (const QString& holder : holderGuids) {
        OrvoSqlQuery query(m_db);
        query.prepare(HolderRightsSql.arg(condition));
        query.bindValue(QStringLiteral(":guid"), holder);
        if (!contextGuid.isEmpty())
            query.bindValue(QStringLiteral(":contextGuid"), contextGuid);
        if (!query.exec()) {
            statementsOk = false;
            continue;
        }
        while (query.next()) {
            const QString right = query.value(0).toString();
            if (!rights.contains(right))
                rights.append(right);
        }
    }
    // The administrator's built-in rights extend the global ones alone, and only if every read
    // succeeded. distinct() is needed because some of them may also be stored.
    if (contextGuid.isEmpty() && statementsOk && !guid.isEmpty()
        && DbEntityCache::instance()->entityTypeIdFromGuid(guid, m_db) == EntityTypeIds::User
        && guid == AccessValidator::instance()->adminGuid(m_db))
        rights = distinct(rights + administratorRights());
    setOk(ok, statementsOk);
    return rights;
}

// Gives one entry per context on which a holder has a row. Rows ("read", A), ("write", A) and
// (NULL, B) become A with both rights and B with an empty list. A right held through two groups
// can appear twice in a list; setAccessRights() runs the lists through distinct().
QHash<QString, AccessRightsStore::ContextAccess>
AccessRightsStore::enumerateContextAccess(const QString& guid, bool* ok)
{
    bool statementsOk = true;
    const QStringList holderGuids = holders(guid, &statementsOk);
    QHash<QString, ContextAccess> contexts;
    for (const QString& holder : holderGuids) {
        OrvoSqlQuery query(m_db);
        query.prepare(HolderContextRightsSql);
        query.bindValue(QStringLiteral(":guid"), holder);
        if (!query.exec()) {
            statementsOk = false;
            continue;
        }
        while (query.next()) {
            const QString context = query.value(1).toString();
            auto entry = contexts.find(context);
            if (entry == contexts.end())
                entry = contexts.insert(context, ContextAccess{query.value(2).toString(), {}});
            if (!query.value(0).isNull())
                entry->accessRights.append(query.value(0).toString());
        }
    }
    setOk(ok, statementsOk);
    return contexts;
}

// The first read that yields rows fills m_rightIds, and later calls return it without a query. A
// failed or empty read leaves it empty, so the next call tries again.
QHash<QString, int> AccessRightsStore::allAccessRights()
{
    if (!m_rightIds.isEmpty() || !m_db)
        return m_rightIds;
    OrvoSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT field_value, id  FROM field_access_rights_options"));
    if (!query.exec())
        return m_rightIds;
    while (query.next())
        m_rightIds.insert(query.value(0).toString(), query.value(1).toInt());
    return m_rightIds;
}

// Replaces the holder's rights as a whole. A null contextRights keeps the rights on contexts,
// while an empty hash removes them all. Names and contexts are checked before the savepoint opens,
// so a call refused by those checks has touched no row.
bool AccessRightsStore::setAccessRights(const QString& guid, const QStringList& rights,
                                                              const QHash<QString, QStringList>* contextRights)
{
    DbEntityCache* entities = DbEntityCache::instance();
    QString holder;
    switch (entities->entityTypeIdFromGuid(guid, m_db)) {
    case EntityTypeIds::Group:
        holder = guid;
        break;
    case EntityTypeIds::User: {
        const QJsonArray groups = GroupStore(m_db).enumerateGroups(
            {GroupSemantics::Implicit}, 0, guid, QString());
        // A user's rights go to the first implicit group found; without one, holder stays empty
        // and the call fails.
        holder = groups.isEmpty() ? QString() : groups.first().toObject().value(QStringLiteral("guid")).toString();
        break;
    }
    default:
        break;
    }
    if (holder.isEmpty())
        return false;

    const QHash<QString, int> rightIds = allAccessRights();
    // An unknown name must be caught here: rightIds.value() would give 0 for it, which equals
    // NoRightOptionId and would be stored as a context without a right.
    const auto known = [&rightIds](const QStringList& names) {
        for (const QString& name : names) {
            if (!rightIds.contains(name))
                return false;
        }
        return true;
    };
    const QStringList global = distinct(rights);
    if (!known(global))
        return false;

    // Context rights are checked and read before anything is deleted.
    QHash<qint32, QStringList> byContextId;
    if (contextRights) {
        for (auto context = contextRights->cbegin(); context != contextRights->cend(); ++context) {
            const qint32 contextId = entities->entityIdFromGuid(context.key(), m_db);
            const QStringList names = distinct(context.value());
            // Id 0 means that no entity was found for the guid; one such context or one unknown
            // right refuses the whole call.
            if (contextId == 0 || !known(names))
                return false;
            byContextId[contextId] = distinct(byContextId.value(contextId) + names);
        }
    } else {
        // The delete below takes context rows too, so the present ones are read now and inserted
        // again later. If they cannot be read, going on would lose them.
        bool readOk = false;
        const auto present = enumerateContextAccess(holder, &readOk);
        if (!readOk)
            return false;
        for (auto context = present.cbegin(); context != present.cend(); ++context) {
            if (const qint32 contextId = entities->entityIdFromGuid(context.key(), m_db))
                byContextId[contextId] = distinct(context.value().accessRights);
        }
    }

    // All rows or none; the cache drop waits for the outermost commit.
    SqlSavepoint savepoint(m_db);
    if (!savepoint.isActive())
        return false;
    AccessValidator::instance()->rightsChanged(m_db);
    {
        OrvoSqlQuery erase(m_db);
        erase.prepare(QStringLiteral("DELETE FROM field_access_rights_data"
                                     " WHERE entity_id = (SELECT entity_id FROM entity_data WHERE guid = :guid)"));
        erase.bindValue(QStringLiteral(":guid"), holder);
        if (!erase.exec())
            return false;
    }

    const qint32 holderId = entities->entityIdFromGuid(holder, m_db);
    // Global rows leave field_context_id out; enumerateAccessRights() selects them with ISNULL.
    for (const QString& right : global) {
        OrvoSqlQuery insert(m_db);
        insert.prepare(QStringLiteral("INSERT INTO field_access_rights_data (entity_id, field_value_id)"
                                      " VALUES (:eid, :value)"));
        insert.bindValue(QStringLiteral(":eid"), holderId);
        insert.bindValue(QStringLiteral(":value"), rightIds.value(right));
        if (!insert.exec())
            return false;
    }
    for (auto context = byContextId.cbegin(); context != byContextId.cend(); ++context) {
        QList<int> values;
        for (const QString& right : context.value())
            values.append(rightIds.value(right));
        // Example: context 7 with rights of ids 3 and 4 gives two rows; without rights it gives a
        // single row with value 0, which enumerateContextAccess() reads back as an empty list.
        if (values.isEmpty())
            values.append(NoRightOptionId);
        for (const int value : qAsConst(values)) {
            OrvoSqlQuery insert(m_db);
            insert.prepare(QStringLiteral("INSERT INTO field_access_rights_data"
                                          " (entity_id, field_value_id, field_context_id)"
                                          " VALUES (:eid, :value, :context)"));
            insert.bindValue(QStringLiteral(":eid"), holderId);
            insert.bindValue(QStringLiteral(":value"), value);
            insert.bindValue(QStringLiteral(":context"), context.key());
            if (!insert.exec())
                return false;
        }
    }
    // The commit's own result is returned, so a failure at this last step is reported like a
    // failed statement.
    return savepoint.commit();
}

} // namespace AppServer
