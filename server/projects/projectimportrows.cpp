#include "projectimportrows.h"

#include "access/accessvalidator.h"
#include "actions/actionserialization.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "foundation/datetimeutils.h"
#include "foundation/textutils.h"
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
#include "tags/tagserialization.h"
#include "tasks/entitytreeserialization.h"
#include "tasks/taskserialization.h"
#include "users/userserialization.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <map>
#include <memory>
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
const QString TagsKey = QStringLiteral("tags");
const QString ResponsibleUserKey = QStringLiteral("responsibleUser");
const QString SubscribedUsersKey = QStringLiteral("subscribedUsers");
const QString ActionsKey = QStringLiteral("actions");
const QString UsernameKey = QStringLiteral("username");
const QString ValueKey = QStringLiteral("value");

const QString PriorityOptions = QStringLiteral("field_priority_options");
const QString StatusOptions = QStringLiteral("field_status_options");

// The reasons of a failed import that prepare() can see, as importProjectEntity numbers them: a
// tag of the project itself, anything below a task of its branches, anything below a
// sub-project.
constexpr int ProjectTagFailed = 1;
constexpr int TaskFailed = 2;
constexpr int SubProjectFailed = 4;

// An object's tag order: the manual order without option and subcontext, as the tag store keeps
// it.
constexpr qint32 TagOrderOption = 0;

// The names besides the login name that the user handler writes with its default selection when
// the importer holds "write_user".
const QStringList& userNames()
{
    static const QStringList names{QStringLiteral("firstname"), QStringLiteral("lastname")};
    return names;
}

using Handler = QString (*)(SerialDocument*, const QJsonObject&, const SerialDocument::PropertySelection&,
                            const SerialDocument::ModifyInstructions&);

// Whether the registered import of entityType is handler: another one writes rows of its own.
bool isRegistered(qint32 entityType, Handler handler)
{
    const SerialDocument::ImportFunction registered = SerialDocument::getImportFunction(entityType);
    const auto* target = registered.target<Handler>();
    return target && *target == handler;
}

bool hasInstructions(const SerialDocument::ModifyInstructions& instructions)
{
    return !instructions.add.isEmpty() || !instructions.remove.isEmpty() || !instructions.setProperties.isEmpty();
}

QString jsonText(const QJsonArray& rows)
{
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

bool isObjectType(qint32 entityType)
{
    return entityType == EntityTypeIds::Project || entityType == EntityTypeIds::Task;
}

// Values that one statement stores as the property itself stores them: texts and whole numbers
// (a JSON number of a document reads as a double, which goes by its property).
bool storesAsJson(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

} // namespace ImportRows
} // namespace

using namespace ImportRows;

ProjectImportRows::ProjectImportRows(Session* session, const QSet<QString>& projectNames,
                                     const QSet<QString>& taskNames, const Selection& selection)
    : m_session(session)
    , m_projectNames(projectNames)
    , m_taskNames(taskNames)
    , m_selection(selection)
{
}

// Whether the rows of a reference of entityType are those of its registered handler with its
// default selection; another handler writes rows of its own.
bool ProjectImportRows::mirrors(qint32 entityType) const
{
    static const QHash<qint32, Handler> handlers{{EntityTypeIds::Tag, &importTagEntity},
                                                 {EntityTypeIds::User, &importUserEntity},
                                                 {EntityTypeIds::Action, &importActionEntity}};
    return m_selection.value(entityType).isEmpty() && isRegistered(entityType, handlers.value(entityType));
}

bool ProjectImportRows::prepare(const QJsonObject& object, const SerialDocument::ModifyInstructions& instructions)
{
    // The tasks' rows are those of importTaskEntity: another registered task handler writes its own.
    if (!m_session || !m_session->database() || hasInstructions(instructions)
        || !isRegistered(EntityTypeIds::Task, &importTaskEntity))
        return false;
    Database* db = m_session->database();
    AccessValidator* validator = AccessValidator::instance();
    m_mayWriteTags = validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTags, db);
    m_mayWriteUsers = validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteUser, db);
    m_childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db);
    m_branchOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, db);
    if (!linkOption(LinkTypeIds::Child) || !linkOption(LinkTypeIds::Branch))
        return false;
    int root = 0;
    return m_childOption != 0 && m_branchOption != 0 && addProject(object, 0, ProjectTagFailed, &root);
}

// Whether the link type is written as the rows write links (from the source), with the id of its
// option remembered; false otherwise.
bool ProjectImportRows::linkOption(qint32 linkType)
{
    if (m_linkOptions.contains(linkType))
        return m_linkOptions.value(linkType) != 0;
    const LinkServerQueryType type(linkType);
    OrvoSqlQuery query(m_session->database());
    qint32 option = 0;
    if (type.isValid() && type.direction() != LinkType::Reverse
        && query.prepare(QStringLiteral("SELECT id FROM field_relative_options WHERE field_value = ?"))) {
        query.addBindValue(type.dbOptionName());
        if (query.exec() && query.next())
            option = query.value(0).toInt();
    }
    m_linkOptions.insert(linkType, option);
    return option != 0;
}

// failure: the code of the import when something of this project fails that prepare() sees.
bool ProjectImportRows::addProject(const QJsonObject& object, int depth, int failure, int* index)
{
    QSet<QString> names = m_projectNames;
    *index = addNode(EntityTypeIds::Project, object, names);
    if (*index < 0)
        return false;
    const int project = *index;
    if (!addTags(project, names, object, failure) || !addResponsibleUser(project, names, object))
        return false;
    if (names.remove(BranchesKey)) {
        QList<Ref> branchTags;
        for (const QJsonValue& element : object.value(BranchesKey).toArray()) {
            const QJsonObject branch = element.toObject();
            qint32 tagId = 0;
            if (!branchTag(branch.value(NameKey).toString(), &tagId))
                return false;
            branchTags.append({-1, tagId, QString()});
            QList<Ref> members;
            for (const QJsonValue& task : branch.value(TasksKey).toArray()) {
                if (task.toObject().isEmpty())
                    continue;
                members.append(Ref());
                if (!addTask(task.toObject(), 0, depth == 0 ? TaskFailed : failure, &members.last().node))
                    return false;
            }
            for (const QJsonValue& sub : branch.value(ProjectsKey).toArray()) {
                if (sub.toObject().isEmpty())
                    continue;
                members.append(Ref());
                if (depth >= TaskSerialization::MaxTreeDepth
                    || !addProject(sub.toObject(), depth + 1, depth == 0 ? SubProjectFailed : failure,
                                   &members.last().node))
                    return false;
            }
            addLinks(LinkTypeIds::Child, project, members, 0);
            addLinks(LinkTypeIds::Branch, project, members, tagId);
            addOrder(project, members, m_branchOption, tagId);
        }
        for (int position = 0; position < branchTags.size(); ++position)
            m_orders.append({branchTags.at(position), position, project, m_childOption, 0, false, {}});
    }
    if (!addSubscribers(project, names, object) || !addValues(project, names, object))
        return false;
    m_valueOrder.append(project);
    m_touches.append({project, 0, QString()});
    return true;
}

bool ProjectImportRows::addTask(const QJsonObject& object, int depth, int failure, int* index)
{
    QSet<QString> names = m_taskNames;
    m_needsWriteTask = true;
    *index = addNode(EntityTypeIds::Task, object, names);
    if (*index < 0)
        return false;
    const int task = *index;
    if (!addTags(task, names, object, failure) || !addResponsibleUser(task, names, object)
        || !addActions(task, names, object))
        return false;
    if (names.remove(ChildTasksKey)) {
        const QJsonArray elements = object.value(ChildTasksKey).toArray();
        if (!elements.isEmpty() && depth >= TaskSerialization::MaxTreeDepth)
            return false;
        QList<Ref> children;
        for (const QJsonValue& element : elements) {
            children.append(Ref());
            if (!addTask(element.toObject(), depth + 1, failure, &children.last().node))
                return false;
        }
        addLinks(LinkTypeIds::Child, task, children, 0);
        addOrder(task, children, m_branchOption, 0);
    }
    if (!addSubscribers(task, names, object) || !addValues(task, names, object))
        return false;
    m_valueOrder.append(task);
    m_touches.append({task, 0, QString()});
    return true;
}

// The node with its priority and status, which the import writes right after the entity: the
// object's when selected, else "normal" and "open". -1 when a name is unknown or the status is
// not one of the type's.
int ProjectImportRows::addNode(qint32 entityType, const QJsonObject& object, const QSet<QString>& names)
{
    Node node;
    node.entityType = entityType;
    node.bundle = entityType == EntityTypeIds::Project ? BundleIds::Project : BundleIds::Task;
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
    for (const QString& key : {TagsKey, SubscribedUsersKey, ActionsKey, ResponsibleUserKey, PriorityKey, StatusKey})
        names.remove(key);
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

// As the tag handler finds or makes each tag and the tag store then attaches them: each name once
// (in the order of a set of the names, as the store walks them), every tag touched, the tags
// ordered as listed.
bool ProjectImportRows::addTags(int node, QSet<QString>& names, const QJsonObject& object, int failure)
{
    if (!names.remove(TagsKey))
        return true;
    const QJsonArray elements = object.value(TagsKey).toArray();
    if (!elements.isEmpty() && !mirrors(EntityTypeIds::Tag))
        return false;
    QList<Ref> tags;
    QSet<QString> distinct;
    for (const QJsonValue& element : elements) {
        const QString name = element.toObject().value(NameKey).toString();
        // The tag handler refuses a tag without name, and with it the import.
        if (name.isEmpty())
            return refuse(failure);
        tags.append(Ref());
        if (!addTag(name, failure, &tags.last()))
            return false;
        distinct.insert(name);
    }
    for (const QString& name : qAsConst(distinct))
        m_tagRows.append({node, m_tags.value(name)});
    m_touches.append(tags);
    if (!tags.isEmpty())
        addOrder(node, tags, TagOrderOption, 0);
    return true;
}

// The only live tag of exactly that name, else a new one for an importer with "write_tags"; the
// import fails without it. A name the tag store would clean to another, or that several tags
// carry (the store renames all but one), goes entity by entity.
bool ProjectImportRows::addTag(const QString& name, int failure, Ref* tag)
{
    const auto known = m_tags.constFind(name);
    if (known != m_tags.constEnd()) {
        *tag = known.value();
        return true;
    }
    if (cleanHashtag(name) != name)
        return false;
    Database* db = m_session->database();
    const QStringList found = Utility::SqlUtil(db).guidsFromName(name, EntityTypeIds::Tag);
    if (found.size() > 1)
        return false;
    if (found.size() == 1) {
        *tag = {-1, DbEntityCache::instance()->entityIdFromGuid(found.first(), db), found.first()};
        if (tag->id == 0)
            return false;
    } else {
        if (!m_mayWriteTags)
            return refuse(failure);
        Node made;
        made.entityType = EntityTypeIds::Tag;
        made.bundle = BundleIds::Tag;
        made.guid = QUuid::createUuid().toString();
        made.values.insert(NameKey, name);
        m_nodes.append(made);
        m_valueOrder.append(m_nodes.size() - 1);
        *tag = {m_nodes.size() - 1, 0, QString()};
    }
    m_tags.insert(name, *tag);
    return true;
}

// An unknown user leaves the object without one.
bool ProjectImportRows::addResponsibleUser(int node, QSet<QString>& names, const QJsonObject& object)
{
    if (!names.remove(ResponsibleUserKey))
        return true;
    // An export writes {} for an object without responsible user; it names nobody to find.
    const QJsonObject user = object.value(ResponsibleUserKey).toObject();
    if (user.isEmpty())
        return true;
    qint32 id = 0;
    if (!findUser(user, &id))
        return false;
    if (id != 0)
        m_responsibleUsers.append({node, id});
    return true;
}

// New actions, each with "value" 0 and its name as a client may write them, linked as children.
bool ProjectImportRows::addActions(int task, QSet<QString>& names, const QJsonObject& object)
{
    if (!names.remove(ActionsKey))
        return true;
    const QJsonArray elements = object.value(ActionsKey).toArray();
    if (!elements.isEmpty() && !mirrors(EntityTypeIds::Action))
        return false;
    PropertyAccess access(m_session, BundleIds::Action, PropertyAccess::Remote);
    const bool valueWritable = access.setProperty(ValueKey) && access.selectionIsRemoteWritable();
    const bool nameWritable = access.setProperty(NameKey) && access.selectionIsRemoteWritable();
    QList<Ref> actions;
    for (const QJsonValue& element : elements) {
        Node action;
        action.entityType = EntityTypeIds::Action;
        action.bundle = BundleIds::Action;
        action.remote = true;
        action.guid = QUuid::createUuid().toString();
        if (valueWritable)
            action.values.insert(ValueKey, 0);
        const QJsonValue name = element.toObject().value(NameKey);
        if (nameWritable && !name.isNull() && !name.isUndefined())
            action.values.insert(NameKey, name.toVariant());
        m_nodes.append(action);
        m_valueOrder.append(m_nodes.size() - 1);
        actions.append({m_nodes.size() - 1, 0, QString()});
    }
    addLinks(LinkTypeIds::Child, task, actions, 0);
    return true;
}

// Each user once, in the list's order: by "name" when the element carries one, else by login
// name.
bool ProjectImportRows::addSubscribers(int node, QSet<QString>& names, const QJsonObject& object)
{
    if (!names.remove(SubscribedUsersKey))
        return true;
    const QJsonArray subscribers = object.value(SubscribedUsersKey).toArray();
    if (!subscribers.isEmpty() && !linkOption(LinkTypeIds::Subscription))
        return false;
    QList<Ref> users;
    QSet<qint32> linked;
    for (const QJsonValue& element : subscribers) {
        const QJsonObject subscriber = element.toObject();
        const QString name = subscriber.value(NameKey).toString();
        qint32 id = 0;
        if (!name.isEmpty()) {
            auto found = m_usersByName.find(name);
            if (found == m_usersByName.end())
                found = m_usersByName.insert(
                    name, Utility::SqlUtil(m_session->database()).entityIdFromName(name, EntityTypeIds::User));
            id = found.value();
        } else if (!findUser(subscriber, &id)) {
            return false;
        }
        if (id == 0 || linked.contains(id))
            continue;
        linked.insert(id);
        users.append({-1, id, DbEntityCache::instance()->guidFromEntityId(id, m_session->database())});
        if (users.last().guid.isEmpty())
            return false;
    }
    addLinks(LinkTypeIds::Subscription, node, users, 0);
    return true;
}

// The user of the object's login name (id 0: none), as the user handler finds it. With
// "write_user" that handler also writes the document's names onto the user: the rows take it
// only when each of them is stored as the document has it, and false otherwise.
bool ProjectImportRows::findUser(const QJsonObject& user, qint32* id)
{
    *id = 0;
    const QString username = user.value(UsernameKey).toString();
    if (username.isEmpty())
        return true;
    if (!mirrors(EntityTypeIds::User))
        return false;
    auto found = m_usersByUsername.find(username);
    if (found == m_usersByUsername.end()) {
        FoundUser made;
        made.id = Utility::SqlUtil(m_session->database()).entityIdFromName(username, EntityTypeIds::User);
        found = m_usersByUsername.insert(username, made);
    }
    *id = found->id;
    if (*id == 0 || !m_mayWriteUsers)
        return true;
    PropertyAccess access(m_session, BundleIds::User, PropertyAccess::Local);
    if (!access.setEntityId(*id))
        return false;
    for (const QString& key : userNames()) {
        const QJsonValue value = user.value(key);
        if (value.isNull() || value.isUndefined())
            continue;
        const QVariant stored = access.readValue(key);
        if (!value.isString() || !stored.isValid() || stored.toString() != value.toString())
            return false;
        found->values.insert(key, stored);
    }
    return true;
}

bool ProjectImportRows::refuse(int failure)
{
    if (!m_refusal)
        m_refusal = failure;
    return false;
}

void ProjectImportRows::addLinks(qint32 linkType, int source, const QList<Ref>& targets, qint32 context)
{
    if (targets.isEmpty())
        return;
    for (const Ref& target : targets)
        m_links.append({linkType, source, target, context});
    m_reports.append({linkType, source, targets});
}

// As the order store writes an order: its rows, then, for an order stored before (a branch name
// or the untagged branch met twice), the removal of the earlier rows it does not hold.
void ProjectImportRows::addOrder(int context, const QList<Ref>& entities, qint32 option, qint32 subcontext)
{
    for (int position = 0; position < entities.size(); ++position)
        m_orders.append({entities.at(position), position, context, option, subcontext, false, {}});
    const QString key = QStringLiteral("%1 %2 %3").arg(context).arg(option).arg(subcontext);
    if (m_ordered.contains(key))
        m_orders.append({Ref(), 0, context, option, subcontext, true, entities});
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
    if (!savepoint.isActive() || !stillHolds() || !writeEntities(&ids) || !writeRows(ids) || !writeReferences(ids)
        || !writeValues(ids))
        return std::nullopt;
    reportLinks();
    if (!savepoint.commit())
        return std::nullopt;
    return m_nodes.first().guid;
}

// What prepare() read and another session may have changed since: the importer's rights, the
// tags and users found by name (each name once) and the values of the users it would rewrite.
bool ProjectImportRows::stillHolds()
{
    Database* db = m_session->database();
    AccessValidator* validator = AccessValidator::instance();
    if (!validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteProject, db)
        || (m_needsWriteTask && !validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTask, db))
        || validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTags, db) != m_mayWriteTags
        || validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteUser, db) != m_mayWriteUsers)
        return false;
    Utility::SqlUtil util(db);
    for (auto it = m_branchTags.cbegin(); it != m_branchTags.cend(); ++it) {
        if (util.entityIdFromName(it.key(), EntityTypeIds::Tag) != it.value())
            return false;
    }
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it) {
        const QStringList found = util.guidsFromName(it.key(), EntityTypeIds::Tag);
        if (it->node >= 0 ? !found.isEmpty() : found != QStringList{it->guid})
            return false;
    }
    for (auto it = m_usersByName.cbegin(); it != m_usersByName.cend(); ++it) {
        if (util.entityIdFromName(it.key(), EntityTypeIds::User) != it.value())
            return false;
    }
    PropertyAccess user(m_session, BundleIds::User, PropertyAccess::Local);
    for (auto it = m_usersByUsername.cbegin(); it != m_usersByUsername.cend(); ++it) {
        if (util.entityIdFromName(it.key(), EntityTypeIds::User) != it->id)
            return false;
        if (it->values.isEmpty())
            continue;
        if (!user.setEntityId(it->id))
            return false;
        for (auto value = it->values.cbegin(); value != it->values.cend(); ++value) {
            if (user.readValue(value.key()) != value.value())
                return false;
        }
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

// Priority, status and its history of the projects and tasks in the order they were made; links
// and orders in the order the import writes them; the touch stamps in the order it sets them.
bool ProjectImportRows::writeRows(const QList<qint32>& ids)
{
    QJsonArray priorities;
    QJsonArray statuses;
    QJsonArray histories;
    const QString time = utcDateTimeToString(QDateTime::currentDateTimeUtc());
    for (int i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes.at(i);
        if (!isObjectType(node.entityType))
            continue;
        priorities.append(QJsonArray{ids.at(i), node.priorityId});
        statuses.append(QJsonArray{ids.at(i), node.statusId});
        const QJsonArray history{QJsonObject{{StatusKey, node.status},
                                             {QStringLiteral("time"), time},
                                             {QStringLiteral("user"), m_session->userGuid()}}};
        histories.append(QJsonArray{ids.at(i), jsonText(history)});
    }
    const auto idOf = [&ids](const Ref& ref) { return ref.node >= 0 ? ids.at(ref.node) : ref.id; };
    QJsonArray links;
    for (const LinkRow& link : qAsConst(m_links))
        links.append(QJsonArray{ids.at(link.source), idOf(link.target), m_linkOptions.value(link.linkType),
                                link.context});
    QJsonArray touched;
    for (const Ref& entity : qAsConst(m_touches))
        touched.append(idOf(entity));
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

// The objects' tags and responsible users, each in the order the import attaches them.
bool ProjectImportRows::writeReferences(const QList<qint32>& ids)
{
    const auto idOf = [&ids](const Ref& ref) { return ref.node >= 0 ? ids.at(ref.node) : ref.id; };
    QJsonArray tags;
    for (const auto& row : qAsConst(m_tagRows))
        tags.append(QJsonArray{ids.at(row.first), idOf(row.second)});
    QJsonArray users;
    for (const auto& row : qAsConst(m_responsibleUsers))
        users.append(QJsonArray{ids.at(row.first), row.second});
    const QString pairs = QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value_id) "
                                         "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') "
                                         "FROM json_each(?) ORDER BY key");
    return (tags.isEmpty() || run(pairs.arg(QStringLiteral("field_tag_data")), {jsonText(tags)}, tags.size()))
        && (users.isEmpty()
            || run(pairs.arg(QStringLiteral("field_responsibleuser_data")), {jsonText(users)}, users.size()));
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
    const auto idOf = [&ids](const Ref& ref) { return ref.node >= 0 ? ids.at(ref.node) : ref.id; };
    QJsonArray rows;
    for (const OrderRow& order : qAsConst(m_orders)) {
        if (!order.dropsRest) {
            rows.append(QJsonArray{idOf(order.entity), order.position, ids.at(order.context), order.option,
                                   order.subcontext});
            continue;
        }
        QJsonArray kept;
        for (const Ref& entity : order.kept)
            kept.append(idOf(entity));
        if (!run(insert, {jsonText(rows)})
            || !run(dropRest, {ids.at(order.context), order.option, order.subcontext, jsonText(kept)}))
            return false;
        rows = QJsonArray();
    }
    return run(insert, {jsonText(rows)});
}

// The remaining values through their properties, in the order the import writes them. Texts and
// whole numbers of a stored property of the standard kind go in one statement per property (such
// a write stores the value as it is); any other property writes entity by entity by its own
// rules. A project's or task's name must be stored.
bool ProjectImportRows::writeValues(const QList<qint32>& ids)
{
    std::map<std::pair<qint32, bool>, std::unique_ptr<PropertyAccess>> accesses;
    const auto accessOf = [&](const Node& node) -> PropertyAccess& {
        std::unique_ptr<PropertyAccess>& access = accesses[{node.bundle, node.remote}];
        if (!access)
            access = std::make_unique<PropertyAccess>(m_session, node.bundle,
                                                      node.remote ? PropertyAccess::Remote : PropertyAccess::Local);
        return *access;
    };
    const auto required = [](const Node& node, const QString& key) {
        return key == NameKey && node.entityType != EntityTypeIds::Action;
    };
    QHash<const Property*, QJsonArray> values;
    QSet<const Property*> oneByOne;
    QList<const Property*> order;
    for (int index : qAsConst(m_valueOrder)) {
        const Node& node = m_nodes.at(index);
        for (auto it = node.values.cbegin(); it != node.values.cend(); ++it) {
            PropertyAccess& access = accessOf(node);
            if (!access.setProperty(it.key())) {
                if (required(node, it.key()))
                    return false;
                continue;
            }
            const Property* property = access.selection().first()->property();
            const auto* stored = dynamic_cast<const FieldValueProperty*>(property);
            if (!values.contains(property) && !oneByOne.contains(property))
                order.append(property);
            if (!stored || typeid(*stored) != typeid(FieldValueProperty)
                || stored->type() != FieldValueProperty::Standard || !storesAsJson(it.value()))
                oneByOne.insert(property);
            values[property].append(QJsonArray{ids.at(index), QJsonValue::fromVariant(it.value())});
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
                 {jsonText(values.value(property))}, values.value(property).size()))
            return false;
    }
    if (oneByOne.isEmpty())
        return true;
    for (int index : qAsConst(m_valueOrder)) {
        const Node& node = m_nodes.at(index);
        PropertyAccess& access = accessOf(node);
        if (!access.setEntityId(ids.at(index)))
            return false;
        for (auto it = node.values.cbegin(); it != node.values.cend(); ++it) {
            if (!access.setProperty(it.key()) || !oneByOne.contains(access.selection().first()->property()))
                continue;
            if (!access.writeValue(it.value()) && required(node, it.key()))
                return false;
        }
    }
    return true;
}

void ProjectImportRows::reportLinks()
{
    for (const LinkReport& report : qAsConst(m_reports)) {
        QStringList targets;
        for (const Ref& target : report.targets)
            targets.append(target.node >= 0 ? m_nodes.at(target.node).guid : target.guid);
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
