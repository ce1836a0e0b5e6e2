#include "projectimportrows.h"

#include "access/accessvalidator.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "foundation/datetimeutils.h"
#include "relations/linkserverquerytype.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/fieldvalueproperty.h"
#include "schema/linktype.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/propertyref.h"
#include "schema/relationchanges.h"
#include "schema/sqlutil.h"
#include "schema/statusdb.h"
#include "schema/statustype.h"
#include "session/session.h"
#include "tasks/entitytreeserialization.h"
#include "tasks/taskserialization.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <typeinfo>

namespace AppServer {

namespace {
namespace ImportRows {

const QString NameKey = QStringLiteral("name");
const QString PriorityKey = QStringLiteral("priority");
const QString StatusKey = QStringLiteral("status");
const QString BranchesKey = QStringLiteral("branches");
const QString TasksKey = QStringLiteral("tasks");
const QString ProjectsKey = QStringLiteral("projects");
const QString ChildTasksKey = QStringLiteral("childTasks");

const QString PriorityOptions = QStringLiteral("field_priority_options");
const QString StatusOptions = QStringLiteral("field_status_options");

// The references the type handlers resolve; an import of a document that names any of them goes
// entity by entity. Each counts as empty the way those handlers read it.
// Tasks also carry actions.
QStringList referenceKeys(qint32 entityType)
{
    QStringList keys{QStringLiteral("tags"), QStringLiteral("subscribedUsers")};
    if (entityType == EntityTypeIds::Task)
        keys << QStringLiteral("actions");
    return keys;
}

bool namesReference(qint32 entityType, const QSet<QString>& names, const QJsonObject& object)
{
    for (const QString& name : referenceKeys(entityType)) {
        if (names.contains(name) && !object.value(name).toArray().isEmpty())
            return true;
    }
    const QString responsible = QStringLiteral("responsibleUser");
    return names.contains(responsible) && !object.value(responsible).toObject().isEmpty();
}

bool hasInstructions(const SerialDocument::ModifyInstructions& instructions)
{
    return !instructions.add.isEmpty() || !instructions.remove.isEmpty() || !instructions.setProperties.isEmpty();
}

QString jsonText(const QJsonArray& rows)
{
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

} // namespace ImportRows
} // namespace

using namespace ImportRows;

ProjectImportRows::ProjectImportRows(Session* session, const QSet<QString>& projectNames,
                                     const QSet<QString>& taskNames)
    : m_session(session)
    , m_projectNames(projectNames)
    , m_taskNames(taskNames)
{
}

bool ProjectImportRows::prepare(const QJsonObject& object, const SerialDocument::ModifyInstructions& instructions)
{
    // The tasks' rows are those of importTaskEntity: another registered task handler writes its own.
    const SerialDocument::ImportFunction tasks = SerialDocument::getImportFunction(EntityTypeIds::Task);
    const auto* handler = tasks.target<QString (*)(SerialDocument*, const QJsonObject&, const Selection&,
                                                    const SerialDocument::ModifyInstructions&)>();
    if (!m_session || !m_session->database() || hasInstructions(instructions) || !handler
        || *handler != &importTaskEntity)
        return false;
    Database* db = m_session->database();
    m_mayWriteTags = AccessValidator::instance()->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTags, db);
    m_childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db);
    m_branchOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, db);
    for (qint32 linkType : {LinkTypeIds::Child, LinkTypeIds::Branch}) {
        const LinkServerQueryType type(linkType);
        OrvoSqlQuery query(db);
        if (!type.isValid() || type.direction() == LinkType::Reverse
            || !query.prepare(QStringLiteral("SELECT id FROM field_relative_options WHERE field_value = ?")))
            return false;
        query.addBindValue(type.dbOptionName());
        if (!query.exec() || !query.next())
            return false;
        m_linkOptions.insert(linkType, query.value(0).toInt());
    }
    int root = 0;
    return m_childOption != 0 && m_branchOption != 0 && addProject(object, 0, &root);
}

bool ProjectImportRows::addProject(const QJsonObject& object, int depth, int* index)
{
    QSet<QString> names = m_projectNames;
    if (namesReference(EntityTypeIds::Project, names, object))
        return false;
    *index = addNode(EntityTypeIds::Project, object, names);
    if (*index < 0)
        return false;
    const int project = *index;
    if (names.remove(BranchesKey)) {
        QList<qint32> branchTags;
        for (const QJsonValue& element : object.value(BranchesKey).toArray()) {
            const QJsonObject branch = element.toObject();
            qint32 tagId = 0;
            if (!branchTag(branch.value(NameKey).toString(), &tagId))
                return false;
            branchTags.append(tagId);
            QList<int> members;
            for (const QJsonValue& task : branch.value(TasksKey).toArray()) {
                if (task.toObject().isEmpty())
                    continue;
                members.append(0);
                if (!addTask(task.toObject(), 0, &members.last()))
                    return false;
            }
            for (const QJsonValue& sub : branch.value(ProjectsKey).toArray()) {
                if (sub.toObject().isEmpty())
                    continue;
                members.append(0);
                if (depth >= TaskSerialization::MaxTreeDepth || !addProject(sub.toObject(), depth + 1, &members.last()))
                    return false;
            }
            addLinks(LinkTypeIds::Child, project, members, 0);
            addLinks(LinkTypeIds::Branch, project, members, tagId);
            addOrder(project, members, m_branchOption, tagId);
        }
        for (int position = 0; position < branchTags.size(); ++position)
            m_orders.append({-1, branchTags.at(position), position, project, m_childOption, 0, false, {}});
    }
    if (!addValues(project, names, object))
        return false;
    m_finished.append(project);
    return true;
}

bool ProjectImportRows::addTask(const QJsonObject& object, int depth, int* index)
{
    QSet<QString> names = m_taskNames;
    if (namesReference(EntityTypeIds::Task, names, object))
        return false;
    m_needsWriteTask = true;
    *index = addNode(EntityTypeIds::Task, object, names);
    if (*index < 0)
        return false;
    const int task = *index;
    if (names.remove(ChildTasksKey)) {
        const QJsonArray elements = object.value(ChildTasksKey).toArray();
        if (!elements.isEmpty() && depth >= TaskSerialization::MaxTreeDepth)
            return false;
        QList<int> children;
        for (const QJsonValue& element : elements) {
            children.append(0);
            if (!addTask(element.toObject(), depth + 1, &children.last()))
                return false;
        }
        addLinks(LinkTypeIds::Child, task, children, 0);
        addOrder(task, children, m_branchOption, 0);
    }
    if (!addValues(task, names, object))
        return false;
    m_finished.append(task);
    return true;
}

// The node with its priority and status, which the import writes right after the entity: the
// object's when selected, else "normal" and "open". -1 when a name is unknown or the status is
// not one of the type's.
int ProjectImportRows::addNode(qint32 entityType, const QJsonObject& object, const QSet<QString>& names)
{
    Node node;
    node.entityType = entityType;
    node.guid = QUuid::createUuid().toString();
    const QString priority = names.contains(PriorityKey) ? object.value(PriorityKey).toString()
                                                         : EntityTreeSerialization::defaultPriority();
    node.status = names.contains(StatusKey) ? object.value(StatusKey).toString()
                                            : EntityTreeSerialization::defaultStatus();
    const StatusType* status = StatusDb::instance()->statusFromName(node.status);
    if (!status || status->weightByEntityType(entityType) <= 0)
        return -1;
    node.priorityId = optionId(PriorityOptions, priority);
    node.statusId = optionId(StatusOptions, node.status);
    if (node.priorityId < 1 || node.statusId < 1)
        return -1;
    m_nodes.append(node);
    return m_nodes.size() - 1;
}

// The values left after the tree's own keys, with the required name among them.
bool ProjectImportRows::addValues(int node, QSet<QString> names, const QJsonObject& object)
{
    for (const QString& key : referenceKeys(m_nodes.at(node).entityType))
        names.remove(key);
    for (const char* key : {"responsibleUser", "priority", "status"})
        names.remove(QLatin1String(key));
    if (!names.contains(NameKey))
        return false;
    for (const QString& name : qAsConst(names)) {
        const QJsonValue value = object.value(name);
        if (!value.isNull() && !value.isUndefined())
            m_nodes[node].values.insert(name, value.toVariant());
    }
    const QVariant name = m_nodes.at(node).values.value(NameKey);
    return name.isValid() && !name.toString().isEmpty();
}

void ProjectImportRows::addLinks(qint32 linkType, int source, const QList<int>& targets, qint32 context)
{
    if (targets.isEmpty())
        return;
    for (int target : targets)
        m_links.append({linkType, source, target, context});
    m_reports.append({linkType, source, targets});
}

// As the order store writes an order: its rows, then, for an order stored before (a branch name
// or the untagged branch met twice), the removal of the earlier rows it does not hold.
void ProjectImportRows::addOrder(int context, const QList<int>& nodes, qint32 option, qint32 subcontext)
{
    for (int position = 0; position < nodes.size(); ++position)
        m_orders.append({nodes.at(position), 0, position, context, option, subcontext, false, {}});
    const QString key = QStringLiteral("%1 %2 %3").arg(context).arg(option).arg(subcontext);
    if (m_ordered.contains(key))
        m_orders.append({-1, 0, 0, context, option, subcontext, true, nodes});
    m_ordered.insert(key);
}

// An existing tag of that name; a branch whose tag the import would make declines.
bool ProjectImportRows::branchTag(const QString& name, qint32* tagId)
{
    *tagId = 0;
    if (name.isEmpty())
        return true;
    if (m_branchTags.contains(name)) {
        *tagId = m_branchTags.value(name);
        return true;
    }
    *tagId = Utility::SqlUtil(m_session->database()).entityIdFromName(name, EntityTypeIds::Tag);
    if (*tagId == 0 && m_mayWriteTags)
        return false;
    m_branchTags.insert(name, *tagId);
    return true;
}

qint32 ProjectImportRows::optionId(const QString& table, const QString& name)
{
    const QString key = table + QLatin1Char('\n') + name;
    const auto found = m_optionIds.constFind(key);
    if (found != m_optionIds.constEnd())
        return found.value();
    OrvoSqlQuery query(m_session->database());
    qint32 id = 0;
    if (!name.isEmpty() && query.prepare(QStringLiteral("SELECT id FROM %1 WHERE field_value = ?").arg(table))) {
        query.addBindValue(name);
        if (query.exec() && query.next())
            id = query.value(0).toInt();
    }
    m_optionIds.insert(key, id);
    return id;
}

std::optional<QString> ProjectImportRows::write()
{
    if (m_nodes.isEmpty())
        return std::nullopt;
    SqlSavepoint savepoint(m_session->database());
    QList<qint32> ids;
    if (!savepoint.isActive() || !stillHolds() || !writeEntities(&ids) || !writeRows(ids) || !writeValues(ids))
        return std::nullopt;
    reportLinks();
    if (!savepoint.commit())
        return std::nullopt;
    return m_nodes.first().guid;
}

// What prepare() read and another session may have changed since: the importer's rights and the
// branch tags.
bool ProjectImportRows::stillHolds()
{
    Database* db = m_session->database();
    AccessValidator* validator = AccessValidator::instance();
    if (!validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteProject, db)
        || (m_needsWriteTask && !validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTask, db))
        || validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTags, db) != m_mayWriteTags)
        return false;
    for (auto it = m_branchTags.cbegin(); it != m_branchTags.cend(); ++it) {
        if (Utility::SqlUtil(db).entityIdFromName(it.key(), EntityTypeIds::Tag) != it.value())
            return false;
    }
    return true;
}

// The entities in the order the import makes them, then their display ids in that order.
bool ProjectImportRows::writeEntities(QList<qint32>* ids)
{
    Database* db = m_session->database();
    const qint32 creator = DbEntityCache::instance()->entityIdFromGuid(m_session->userGuid(), db);
    if (creator == 0)
        return false;
    QJsonArray rows;
    QJsonArray guids;
    for (const Node& node : qAsConst(m_nodes)) {
        const qint32 type = DbEntityCache::instance()->dbIdFromEntityType(node.entityType, db);
        if (type == 0)
            return false;
        rows.append(QJsonArray{type, node.guid});
        guids.append(node.guid);
    }
    // A guid taken meanwhile (never seen, but the import checks every guid it makes).
    OrvoSqlQuery taken(db);
    if (!taken.prepare(QStringLiteral("SELECT 1 FROM json_each(?) AS j "
                                      "CROSS JOIN entity_data ON entity_data.guid = j.value"))
        || (taken.addBindValue(jsonText(guids)), !taken.exec()) || taken.next())
        return false;
    if (!run(QStringLiteral("INSERT INTO entity_data (entity_type, guid, creator, creationdate) "
                            "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), ?, ? "
                            "FROM json_each(?) ORDER BY key"),
             {creator, utcDateTimeToString(QDateTime::currentDateTimeUtc()), jsonText(rows)}, m_nodes.size()))
        return false;
    OrvoSqlQuery read(db);
    if (!read.prepare(QStringLiteral("SELECT entity_data.entity_id FROM json_each(?) AS j "
                                     "CROSS JOIN entity_data ON entity_data.guid = j.value ORDER BY j.key")))
        return false;
    read.addBindValue(jsonText(guids));
    if (!read.exec())
        return false;
    while (read.next())
        ids->append(read.value(0).toInt());
    if (ids->size() != m_nodes.size())
        return false;
    QJsonArray numbered;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (DbEntityCache::instance()->typeHasDisplayId(m_nodes.at(i).entityType))
            numbered.append(ids->at(i));
    }
    return numbered.isEmpty()
        || run(QStringLiteral("INSERT INTO field_displayid_data (entity_id) "
                              "SELECT value FROM json_each(?) ORDER BY key"),
               {jsonText(numbered)}, numbered.size());
}

// Priority, status and its history in the order the entities were made; links and orders in the
// order the import writes them; the touch stamps in the order it finishes the entities.
bool ProjectImportRows::writeRows(const QList<qint32>& ids)
{
    QJsonArray priorities;
    QJsonArray statuses;
    QJsonArray histories;
    const QString time = utcDateTimeToString(QDateTime::currentDateTimeUtc());
    for (int i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes.at(i);
        priorities.append(QJsonArray{ids.at(i), node.priorityId});
        statuses.append(QJsonArray{ids.at(i), node.statusId});
        const QJsonArray history{QJsonObject{{StatusKey, node.status},
                                             {QStringLiteral("time"), time},
                                             {QStringLiteral("user"), m_session->userGuid()}}};
        histories.append(QJsonArray{ids.at(i), jsonText(history)});
    }
    QJsonArray links;
    for (const LinkRow& link : qAsConst(m_links))
        links.append(QJsonArray{ids.at(link.source), ids.at(link.target), m_linkOptions.value(link.linkType),
                                link.context});
    QJsonArray touched;
    for (int node : qAsConst(m_finished))
        touched.append(ids.at(node));
    Database* db = m_session->database();
    const qint32 writer = qMax(DbEntityCache::instance()->entityIdFromGuid(m_session->userGuid(), db),
                               AdministratorEntityId);
    const QString pairs = QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, %2) "
                                         "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') "
                                         "FROM json_each(?) ORDER BY key");
    const QString stamps = QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value, writer_id) "
                                          "SELECT value, ?, ? FROM json_each(?) ORDER BY key");
    return run(pairs.arg(QStringLiteral("field_priority_data"), QStringLiteral("field_value_id")),
               {jsonText(priorities)})
        && run(pairs.arg(QStringLiteral("field_status_data"), QStringLiteral("field_value_id")), {jsonText(statuses)})
        && run(pairs.arg(QStringLiteral("field_status_history"), QStringLiteral("field_value")), {jsonText(histories)})
        && run(QStringLiteral("INSERT OR REPLACE INTO field_relative_data "
                              "(entity_id, field_value_id, field_option_id, field_context_id) "
                              "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), "
                              "json_extract(value, '$[2]'), json_extract(value, '$[3]') "
                              "FROM json_each(?) ORDER BY key"),
               {jsonText(links)})
        && writeOrders(ids)
        && run(stamps.arg(QStringLiteral("field_lastmodifiedtime_data")), {time, writer, jsonText(touched)})
        && run(stamps.arg(QStringLiteral("field_lastmodifiedtime_private_data")), {time, writer, jsonText(touched)});
}

// The order rows in one statement up to each removal of superseded rows, which runs where the
// order store would run it.
bool ProjectImportRows::writeOrders(const QList<qint32>& ids)
{
    const QString insert = QStringLiteral(
        "INSERT OR REPLACE INTO field_order_data (entity_id, field_value_id, field_context_id, "
        "field_relative_option_id, field_subcontext_id) "
        "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), "
        "json_extract(value, '$[3]'), json_extract(value, '$[4]') FROM json_each(?) ORDER BY key");
    const QString dropRest = QStringLiteral(
        "DELETE FROM field_order_data WHERE field_context_id = ? AND field_relative_option_id = ? "
        "AND field_subcontext_id = ? AND entity_id NOT IN (SELECT value FROM json_each(?))");
    QJsonArray rows;
    for (const OrderRow& order : qAsConst(m_orders)) {
        if (!order.dropsRest) {
            rows.append(QJsonArray{order.node < 0 ? order.tagId : ids.at(order.node), order.position,
                                   ids.at(order.context), order.option, order.subcontext});
            continue;
        }
        QJsonArray kept;
        for (int node : order.kept)
            kept.append(ids.at(node));
        if (!run(insert, {jsonText(rows)})
            || !run(dropRest, {ids.at(order.context), order.option, order.subcontext, jsonText(kept)}))
            return false;
        rows = QJsonArray();
    }
    return run(insert, {jsonText(rows)});
}

// The remaining values through their properties, in the order the import finishes the entities.
// The texts of a stored property of the standard kind go in one statement per property (such a
// write stores the text as it is); any other property writes entity by entity by its own rules.
// The name must be stored.
bool ProjectImportRows::writeValues(const QList<qint32>& ids)
{
    PropertyAccess project(m_session, BundleIds::Project, PropertyAccess::Local);
    PropertyAccess task(m_session, BundleIds::Task, PropertyAccess::Local);
    const auto accessOf = [&](const Node& node) -> PropertyAccess& {
        return node.entityType == EntityTypeIds::Project ? project : task;
    };
    QHash<const Property*, QJsonArray> texts;
    QSet<const Property*> oneByOne;
    QList<const Property*> order;
    for (int index : qAsConst(m_finished)) {
        const Node& node = m_nodes.at(index);
        for (auto it = node.values.cbegin(); it != node.values.cend(); ++it) {
            PropertyAccess& access = accessOf(node);
            if (!access.setProperty(it.key())) {
                if (it.key() == NameKey)
                    return false;
                continue;
            }
            const Property* property = access.selection().first()->property();
            const auto* stored = dynamic_cast<const FieldValueProperty*>(property);
            if (!texts.contains(property) && !oneByOne.contains(property))
                order.append(property);
            if (!stored || typeid(*stored) != typeid(FieldValueProperty)
                || stored->type() != FieldValueProperty::Standard
                || it.value().userType() != QMetaType::QString)
                oneByOne.insert(property);
            texts[property].append(QJsonArray{ids.at(index), it.value().toString()});
        }
    }
    for (const Property* property : qAsConst(order)) {
        if (oneByOne.contains(property))
            continue;
        const auto* stored = static_cast<const FieldValueProperty*>(property);
        if (!run(QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value) "
                                "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') "
                                "FROM json_each(?) ORDER BY key")
                     .arg(stored->tableName()),
                 {jsonText(texts.value(property))}, texts.value(property).size()))
            return false;
    }
    if (oneByOne.isEmpty())
        return true;
    for (int index : qAsConst(m_finished)) {
        const Node& node = m_nodes.at(index);
        PropertyAccess& access = accessOf(node);
        if (!access.setEntityId(ids.at(index)))
            return false;
        for (auto it = node.values.cbegin(); it != node.values.cend(); ++it) {
            if (!access.setProperty(it.key()) || !oneByOne.contains(access.selection().first()->property()))
                continue;
            if (!access.writeValue(it.value()) && it.key() == NameKey)
                return false;
        }
    }
    return true;
}

void ProjectImportRows::reportLinks()
{
    for (const LinkReport& report : qAsConst(m_reports)) {
        QStringList targets;
        for (int target : report.targets)
            targets.append(m_nodes.at(target).guid);
        RelationChanges::instance()->reportLinks(m_session->database(), report.linkType,
                                                 m_nodes.at(report.source).guid, targets);
    }
}

bool ProjectImportRows::run(const QString& sql, const QVariantList& values, int expectedRows)
{
    OrvoSqlQuery query(m_session->database());
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() && (expectedRows < 0 || query.numRowsAffected() == expectedRows);
}

} // namespace AppServer
