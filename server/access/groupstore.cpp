/*
 * Creates, changes, deletes and lists groups, which are entities with a type row, an optional name
 * row and links of type Group to their members. Creation runs inside one savepoint and reuses
 * addGroupMembers for the links. The methods that change an existing group first check that the
 * guid names a group, and report to the AccessValidator once the change has succeeded. Listing
 * narrows a temporary table of guids step by step, loads the remaining groups into GroupNode
 * objects, adds members and rights when the flags ask for them, and turns the result into JSON.
 */
#include "groupstore.h"

#include "accessrightsstore.h"
#include "accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlqueryfilter.h"
#include "db/sqlsavepoint.h"
#include "db/temporaryvaluetable.h"
#include "relations/linkstore.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"

#include <QDebug>
#include <QJsonObject>
#include <QVariant>

#include <memory>
#include <vector>

namespace AppServer {

namespace {


using ContextAccessMap = QHash<QString, AccessRightsStore::ContextAccess>;

// One listed group or one of its members, as enumerateGroups collects them.
struct GroupNode
{
    // Set for listed groups only; a member keeps None, as its own group type is not looked up.
    GroupSemantics::GroupType type = GroupSemantics::None;
    QString guid;
    QString name;
    // Filled for members only, from the link listing; a listed group leaves it empty.
    QString entityType;
    QStringList access;
    // Not owned: the nodes vector in enumerateGroups holds every node, so these pointers are good
    // only while that vector lives.
    QList<GroupNode*> members;
    ContextAccessMap contextAccess;
};

// The keys guid, groupType, access and contextAccess are written every time, the last two empty
// when rights were not asked for. The keys name and members appear only when there is something to
// put in them, so a reader must cope with their absence.
QJsonObject groupNodeToJson(const GroupNode& node)
{
    QJsonObject group{
        {QStringLiteral("guid"), node.guid},
        {QStringLiteral("groupType"), GroupSemantics::dbNameFromType(node.type)},
    };
    if (!node.name.isEmpty())
        group.insert(QStringLiteral("name"), node.name);
    group.insert(QStringLiteral("access"), QJsonArray::fromStringList(node.access));
    QJsonObject contexts;
    for (auto context = node.contextAccess.cbegin(); context != node.contextAccess.cend(); ++context) {
        // Each context key maps to an object with its type and its list of rights, kept apart from
        // the group's own access list.
        contexts.insert(context.key(), QJsonObject{
                                           {QStringLiteral("type"), context.value().type},
                                           {QStringLiteral("access"),
                                            QJsonArray::fromStringList(context.value().accessRights)},
                                       });
    }
    group.insert(QStringLiteral("contextAccess"), contexts);
    if (!node.members.isEmpty()) {
        QJsonArray members;
        // Members are written flat, with guid and entity type only. Nothing descends into a member
        // that is itself a group, so groups that contain each other cannot cause endless
        // recursion.
        for (const GroupNode* member : node.members)
            members.append(QJsonObject{{QStringLiteral("guid"), member->guid},
                                       {QStringLiteral("entityType"), member->entityType}});
        group.insert(QStringLiteral("members"), members);
    }
    return group;
}

} // namespace

GroupStore::GroupStore(Database* db)
    : m_db(db)
{
}

bool GroupStore::verifyGuidEntityType(const QString& guid)
{
    return DbEntityCache::instance()->entityTypeIdFromGuid(guid, m_db) == EntityTypeIds::Group;
}

QString GroupStore::createGroup(Session* session, GroupSemantics::GroupType type,
                                                      const QString& name, const QStringList& members,
                                                      const QString& context)
{
    // Only the commit at the end completes the steps below; each failing step returns an empty
    // guid before reaching it.
    SqlSavepoint savepoint(m_db);
    if (!savepoint.isActive())
        return QString();
    // A type row that names no option would hide the group from every listing.
    const int optionId = GroupSemantics::instance()->dbIdFromType(type, m_db);
    if (optionId == 0) {
        qDebug() << "Failed to set group semantic type";
        return QString();
    }
    const QString guid = Utility::SqlUtil(m_db).createEntity(session, EntityTypeIds::Group);
    if (guid.isEmpty()) {
        qDebug() << "Failed to create group";
        return QString();
    }
    // The type and name tables are keyed by the numeric entity id, while links and callers use the
    // guid, so both are needed from here on.
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, m_db);
    {
        OrvoSqlQuery typeRow(m_db);
        typeRow.prepare(QStringLiteral("INSERT OR REPLACE INTO field_group_type_data (entity_id, field_value_id)"
                                       " VALUES (:eid, :value)"));
        typeRow.bindValue(QStringLiteral(":eid"), entityId);
        typeRow.bindValue(QStringLiteral(":value"), optionId);
        if (!typeRow.exec()) {
            qDebug() << "Failed to set group semantic type";
            return QString();
        }
    }
    // An empty name writes no row at all; enumerateGroups reads names through a LEFT JOIN, so such
    // a group is still listed.
    if (!name.isEmpty()) {
        OrvoSqlQuery nameRow(m_db);
        nameRow.prepare(QStringLiteral("INSERT OR REPLACE INTO field_name_data (entity_id, field_value)"
                                       " VALUES (:eid, :value)"));
        nameRow.bindValue(QStringLiteral(":eid"), entityId);
        nameRow.bindValue(QStringLiteral(":value"), name);
        if (!nameRow.exec())
            return QString();
    }
    // This checks the entity type of the new guid again, so the entity must have been created
    // before it is called.
    if (!members.isEmpty() && !addGroupMembers(guid, members))
        return QString();
    // The context is linked from the group with the same link type as a member. enumerateGroups
    // follows that link from the other end, as RefByGroup, to find the groups of a context.
    if (!context.isEmpty() && !LinkStore(m_db).addLinks(LinkTypeIds::Group, guid, {context}).first)
        return QString();
    // The guid is handed out only after a successful commit, so a caller that gets one can rely on
    // every step having gone through.
    return savepoint.commit() ? guid : QString();
}

bool GroupStore::addGroupMembers(const QString& groupGuid, const QStringList& memberGuids)
{
    if (!verifyGuidEntityType(groupGuid))
        return false;
    const bool ok = LinkStore(m_db).addLinks(LinkTypeIds::Group, groupGuid, memberGuids).first;
    // Membership can change what a user may do, so the validator is told, but only when the links
    // were stored.
    if (ok)
        AccessValidator::instance()->rightsChanged(m_db);
    return ok;
}

bool GroupStore::removeGroupMembers(const QString& groupGuid, const QStringList& memberGuids)
{
    if (!verifyGuidEntityType(groupGuid))
        return false;
    const bool ok = LinkStore(m_db).removeLinks(LinkTypeIds::Group, groupGuid, memberGuids).first;
    if (ok)
        AccessValidator::instance()->rightsChanged(m_db);
    return ok;
}

bool GroupStore::deleteGroup(const QString& groupGuid)
{
    if (!verifyGuidEntityType(groupGuid))
        return false;
    // A group that still has Group links is refused, not emptied: with one member left this
    // returns false, and the caller has to remove that member first.
    if (!LinkStore(m_db).enumerateLinksFast(groupGuid, LinkTypeIds::Group, {}).isEmpty())
        return false;
    OrvoSqlQuery query(m_db);
    // The row is only marked. Type and name rows stay behind, and queries that must not see the
    // group have to test deleted = 0 themselves.
    query.prepare(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = :guid"));
    query.bindValue(QStringLiteral(":guid"), groupGuid);
    if (!query.exec())
        return false;
    AccessValidator::instance()->rightsChanged(m_db);
    return true;
}

QJsonArray GroupStore::enumerateGroups(const QList<GroupSemantics::GroupType>& types,
                                                             int flags, const QString& contextGuid,
                                                             const QString& nameFilter)
{
    if (!m_db)
        return {};
    TemporaryValueTable candidates(m_db);
    // The table name is put into the statements as text, since SQL cannot bind identifiers; the
    // brackets quote it. Its single column is read as v.
    const QString table = QStringLiteral("[%1]").arg(candidates.name());
    const qint32 groupDbType = DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Group, m_db);
    QList<int> optionIds;
    // Option ids are resolved for this database, since another one may number the same types
    // differently.
    for (GroupSemantics::GroupType type : types)
        optionIds.append(GroupSemantics::instance()->dbIdFromType(type, m_db));
    // One placeholder is made per option id, so three types need three. The prefix must be the
    // same as in the bindIntPlaceholderSequence calls below, or the ids would not reach the
    // statement.
    const QString typePlaceholders = Database::makePlaceholderSequence(QStringLiteral("groupType"), optionIds.size());

    if (contextGuid.isEmpty()) {
        OrvoSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT entity_data.guid FROM entity_data"
                                     " JOIN field_group_type_data ON field_group_type_data.field_value_id IN (%1)"
                                     "  AND field_group_type_data.entity_id = entity_data.entity_id"
                                     " WHERE entity_data.entity_type = :groupEntityType AND entity_data.deleted = 0")
                          .arg(typePlaceholders));
        bindIntPlaceholderSequence(QStringLiteral("groupType"), optionIds, &query);
        query.bindValue(QStringLiteral(":groupEntityType"), groupDbType);
        candidates.insertValues(m_db->stringListQuery(query));
    } else {
        // The link lookup can filter by entity type but not by group type, so it collects the
        // context's groups first and the query after it keeps those of the wanted types.
        candidates.insertValues(
            LinkStore(m_db).enumerateLinksFast(contextGuid, LinkTypeIds::RefByGroup, {EntityTypeIds::Group}));
        QStringList ofTypes;
        {
            OrvoSqlQuery query(m_db);
            query.prepare(QStringLiteral("SELECT v FROM %1"
                                         " JOIN entity_data ON entity_data.guid = %1.v"
                                         " JOIN field_group_type_data ON field_group_type_data.field_value_id IN (%2)"
                                         "  AND field_group_type_data.entity_id = entity_data.entity_id")
                              .arg(table, typePlaceholders));
            bindIntPlaceholderSequence(QStringLiteral("groupType"), optionIds, &query);
            ofTypes = m_db->stringListQuery(query);
        }
        // The matches were read into ofTypes first, because the query selects from the very table
        // that is emptied here.
        candidates.clearValues();
        candidates.insertValues(ofTypes);
    }

    const QString matchString = Utility::SqlQueryFilter::makeFTSMatchString(nameFilter);
    if (!matchString.isEmpty()) {
        QStringList named;
        {
            OrvoSqlQuery query(m_db);
            query.prepare(QStringLiteral("SELECT %1.v FROM %1"
                                         " JOIN entity_data ON entity_data.entity_id = field_name_fts.entity_id"
                                         "  AND entity_data.entity_type = :groupType AND entity_data.deleted = 0"
                                         "  AND entity_data.guid = %1.v"
                                         " JOIN field_name_fts ON field_name_fts.field_value MATCH :matchString")
                              .arg(table));
            // In this statement :groupType is the entity type number of groups, not an option id
            // as in the queries above.
            query.bindValue(QStringLiteral(":groupType"), groupDbType);
            query.bindValue(QStringLiteral(":matchString"), matchString);
            named = m_db->stringListQuery(query);
        }
        if (!named.isEmpty()) {
            candidates.clearValues();
            candidates.insertValues(named);
        }
    }

    // Owns groups and members alike, while groups points at the listed ones only. Each node is
    // allocated on its own, so the pointers stay good when the vector grows.
    std::vector<std::unique_ptr<GroupNode>> nodes;
    QList<GroupNode*> groups;
    {
        OrvoSqlQuery query(m_db);
        // The inner joins drop a group without a type row or with an unknown option id. There is
        // no ORDER BY, so callers must not rely on the order of the answer.
        query.prepare(QStringLiteral("SELECT v, field_name_data.field_value, field_group_type_options.field_value"
                                     " FROM %1"
                                     " JOIN entity_data ON entity_data.guid = %1.v"
                                     " JOIN field_group_type_data ON entity_data.entity_id = field_group_type_data.entity_id"
                                     " JOIN field_group_type_options"
                                     "  ON field_group_type_options.id = field_group_type_data.field_value_id"
                                     " LEFT JOIN field_name_data USING (entity_id)")
                          .arg(table));
        if (query.exec()) {
            while (query.next()) {
                auto node = std::make_unique<GroupNode>();
                node->guid = query.value(0).toString();
                node->name = query.value(1).toString();
                node->type = GroupSemantics::typeFromDbName(query.value(2).toString());
                groups.append(node.get());
                nodes.push_back(std::move(node));
            }
        }
    }

    if (flags & IncludeMembers) {
        LinkStore links(m_db);
        for (GroupNode* group : qAsConst(groups)) {
            LinkStore::EnumerateLinksParameters parameters;
            parameters.linkType = LinkTypeIds::Group;
            parameters.srcGuid = group->guid;
            parameters.offsetCount = 0;
            parameters.flags = LinkStore::ResolveEntityType;
            const QJsonObject listing = links.enumerateLinks(parameters);
            // A failed listing does not fail the whole call: the group stays in the answer without
            // members, which looks the same as a group that has none.
            if (!listing.value(QStringLiteral("success")).toBool())
                continue;
            for (const QJsonValue& link : listing.value(QStringLiteral("links")).toArray()) {
                auto member = std::make_unique<GroupNode>();
                member->guid = link.toObject().value(QStringLiteral("linkedGuid")).toString();
                member->entityType = link.toObject().value(QStringLiteral("linkedType")).toString();
                group->members.append(member.get());
                nodes.push_back(std::move(member));
            }
        }
    }
    if (flags & IncludeRights) {
        AccessRightsStore rights(m_db);
        for (GroupNode* group : qAsConst(groups)) {
            group->access = rights.enumerateAccessRights(group->guid, QString());
            group->contextAccess = rights.enumerateContextAccess(group->guid);
        }
    }

    QJsonArray answer;
    for (const GroupNode* group : qAsConst(groups)) {
        // typeFromDbName gives None for an option name this program does not know; such a group
        // would otherwise be written with an empty groupType.
        if (group->type != GroupSemantics::None)
            answer.append(groupNodeToJson(*group));
    }
    return answer;
}

} // namespace AppServer
