#include "wbstreesave.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace AppServer {

namespace SaveWalk {

const QString GuidKey = QStringLiteral("guid");
const QString ChildrenKey = QStringLiteral("children");
const QString NodesMovedKey = QStringLiteral("nodesMoved");
const QString BranchKey = QStringLiteral("branch");
const QString ActionKey = QStringLiteral("action");
const QString AddAction = QStringLiteral("add");
const QString RemoveAction = QStringLiteral("remove");

const QString MissingGuidReason = QStringLiteral("Erforderliches Attribut 'guid' in WbsNode fehlt.");
const QString InvalidChildReason = QStringLiteral("WbsNode in array 'children' ist kein gültiges Objekt.");
const QString RemoveFailedText = QStringLiteral("Verknüpfung von objekt %1 zu %2 konnte nicht entfernt werden");
const QString AddFailedText = QStringLiteral("Verknüpfung von objekt %1 zu %2 konnte nicht erstellt werden");

bool isTaskOrProject(qint32 type)
{
    return type == EntityTypeIds::Task || type == EntityTypeIds::Project;
}

qint32 entityTypeOf(Session* session, const QString& guid)
{
    return DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(session));
}

// The stored option id under which a link type's orders are kept.
qint32 orderOption(Session* session, qint32 linkType)
{
    return DbRelationCache::instance()->dbIdFromType(linkType, databaseOf(session));
}

// The entity ids of the JSON array :ids whose entity is not deleted. By id, not guid: a search of
// the guid index per guid jumps about the whole file and cost a large tree far more than the rows
// themselves; the CROSS JOIN keeps the list the outer loop whatever the statistics say.
const QString LiveSql = QStringLiteral("SELECT entity_data.entity_id FROM json_each(:ids) AS asked"
                                       " CROSS JOIN entity_data ON entity_data.entity_id = asked.value"
                                       " WHERE entity_data.deleted = 0");

} // namespace SaveWalk


WbsTreeSave::WbsTreeSave(RequestEvent* request, DispatchResult* result)
    : m_request(request)
    , m_result(result)
    , m_storedOrders(databaseOf(request->session()))
{
}

bool WbsTreeSave::withinDepth(const QJsonObject& node, int levels)
{
    const QJsonArray children = node.value(SaveWalk::ChildrenKey).toArray();
    for (const QJsonValue& child : children) {
        if (!child.isObject())
            continue;
        if (levels == 0 || !withinDepth(child.toObject(), levels - 1))
            return false;
    }
    return true;
}

bool WbsTreeSave::read(const QJsonObject& rootNode)
{
    m_reason.clear();
    m_walked = readNode(rootNode);
    return m_walked;
}

bool WbsTreeSave::fail(const QString& reason)
{
    m_reason = reason;
    return false;
}

bool WbsTreeSave::readNode(const QJsonObject& node)
{
    NodeOrder order;
    order.guid = node.value(SaveWalk::GuidKey).toString();
    if (order.guid.isEmpty())
        return fail(SaveWalk::MissingGuidReason);
    bool reorder = node.value(SaveWalk::NodesMovedKey).toBool(false);

    const QJsonArray children = node.value(SaveWalk::ChildrenKey).toArray();
    for (const QJsonValue& value : children) {
        const QJsonObject child = value.toObject();
        if (child.isEmpty())
            return fail(SaveWalk::InvalidChildReason);
        const QString childGuid = child.value(SaveWalk::GuidKey).toString();
        if (childGuid.isEmpty())
            return fail(SaveWalk::MissingGuidReason);
        const QString branch = child.value(SaveWalk::BranchKey).toString();
        if (!order.branches.contains(branch))
            order.branches.append(branch);
        QStringList& branchChildren = order.children[branch];

        const QString action = child.value(SaveWalk::ActionKey).toString();
        // Children to be removed keep their branch in the branch order but leave its child order.
        if (action == SaveWalk::RemoveAction) {
            m_removals.append({order.guid, childGuid});
            reorder = true;
        } else {
            if (action == SaveWalk::AddAction) {
                m_attachments.append({order.guid, childGuid, branch});
                reorder = true;
            }
            branchChildren.append(childGuid);
        }
        // A removed child's subtree carries instructions of its own.
        if (!readNode(child))
            return false;
    }
    // A node without changes keeps its stored order.
    if (reorder)
        m_orders.append(order);
    return true;
}

void WbsTreeSave::prepare(const QString& rootGuid)
{
    Database* db = databaseOf(m_request->session());
    // The data version first: reading it may open the connection, which moves the generation on.
    m_dataVersion = db ? db->dataVersion() : -1;
    m_generation = Database::commitGeneration();
    m_refusals.clear();
    m_judged.clear();
    m_oldParents.clear();
    m_tagGuids.clear();
    m_tagIds.clear();
    QStringList guids;
    if (!rootGuid.isEmpty())
        guids << rootGuid;
    if (m_walked)
        guids << changedObjects();
    judge(guids);
    if (!m_walked)
        return;
    // Only a node that lists children merges anything; the stored orders of the others are never
    // looked at. Most nodes of a large tree are leaves marked moved, and looking them up took a
    // third of the statement's time.
    QStringList owners;
    for (const NodeOrder& order : qAsConst(m_orders)) {
        if (!order.branches.isEmpty())
            owners << order.guid;
    }
    m_ordersRead = m_storedOrders.read(owners, {SaveWalk::orderOption(m_request->session(), LinkTypeIds::Child),
                                                SaveWalk::orderOption(m_request->session(), LinkTypeIds::Branch)});
    findTags();
}

bool WbsTreeSave::isCurrent()
{
    Database* db = databaseOf(m_request->session());
    const qint64 dataVersion = db ? db->dataVersion() : -1;
    return dataVersion >= 0 && dataVersion == m_dataVersion && Database::commitGeneration() == m_generation;
}

QStringList WbsTreeSave::changedObjects()
{
    QStringList guids;
    for (const NodeOrder& order : qAsConst(m_orders))
        guids << order.guid;
    for (const Link& removal : qAsConst(m_removals))
        guids << removal.parent << removal.child;
    for (const Attachment& attachment : qAsConst(m_attachments)) {
        // An "add" takes the child from every parent it has.
        if (!m_oldParents.contains(attachment.child))
            m_oldParents.insert(attachment.child, parentsOf(attachment.child));
        guids << attachment.parent << attachment.child << m_oldParents.value(attachment.child);
    }
    guids.removeDuplicates();
    return guids;
}

void WbsTreeSave::checkWrites()
{
    QStringList guids;
    for (const NodeOrder& order : qAsConst(m_orders))
        guids << order.guid;
    for (const Link& removal : qAsConst(m_removals))
        guids << removal.parent << removal.child;
    for (const Attachment& attachment : qAsConst(m_attachments))
        guids << attachment.parent << attachment.child << m_oldParents.value(attachment.child);
    guids.removeDuplicates();
    checkWritable(guids);
}

void WbsTreeSave::checkWrite(const QString& guid)
{
    checkWritable({guid});
}

void WbsTreeSave::checkWritable(const QStringList& guids)
{
    for (const QString& guid : guids) {
        // Judged now should prepare() not have seen it.
        if (!m_judged.contains(guid))
            judge({guid});
        const auto refusal = m_refusals.constFind(guid);
        if (refusal == m_refusals.constEnd())
            continue;
        m_result->message = refusal->message;
        throw refusal->code;
    }
}

void WbsTreeSave::judge(const QStringList& guids)
{
    if (guids.isEmpty())
        return;
    Session* session = m_request->session();
    AccessValidator* validator = AccessValidator::instance();
    // One record lookup, one context filter and one liveness read for the whole tree, however large.
    const QHash<QString, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromGuids(guids, databaseOf(session));
    QStringList candidates;
    for (const QString& guid : guids) {
        if (SaveWalk::isTaskOrProject(records.value(guid).entityTypeId))
            candidates.append(guid);
    }
    const QStringList reached = validator->contextAccessFilter(session, candidates, AccessTypeIds::WriteContext);
    const QSet<QString> writable(reached.cbegin(), reached.cend());
    // The filter keeps live entities only: the liveness read is left with the others, to tell an
    // object refused from one deleted (usually none of a save).
    QHash<QString, DbEntityCache::CachedProperties> unreached;
    for (const QString& guid : qAsConst(candidates)) {
        if (!writable.contains(guid))
            unreached.insert(guid, records.value(guid));
    }
    const QSet<QString> live = writable + liveGuids(unreached);
    QHash<qint32, bool> typeRights;
    for (const QString& guid : guids) {
        m_judged.insert(guid);
        const qint32 type = records.value(guid).entityTypeId;
        if (!live.contains(guid) || !SaveWalk::isTaskOrProject(type)) {
            m_refusals.insert(guid, {DispatchResult::ParameterError,
                                     QStringLiteral("No live task or project: %1").arg(guid)});
            continue;
        }
        if (!typeRights.contains(type))
            typeRights.insert(type, validator->validateAccess(m_request, validator->writeAccessFromType(type)));
        if (!typeRights.value(type) || !writable.contains(guid))
            m_refusals.insert(guid, {DispatchResult::AccessDenied, QStringLiteral("No write access to %1").arg(guid)});
    }
}

// The guids of entities not deleted, with one statement: the ids travel as one JSON array. A guid
// of no entity, and every guid when the statement fails, is left out.
QSet<QString> WbsTreeSave::liveGuids(const QHash<QString, DbEntityCache::CachedProperties>& records) const
{
    QHash<qint32, QString> guidOfId;
    guidOfId.reserve(records.size());
    QJsonArray ids;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it->entityId < 1)
            continue;
        guidOfId.insert(it->entityId, it.key());
        ids.append(it->entityId);
    }
    QSet<QString> live;
    if (ids.isEmpty())
        return live;
    OrvoSqlQuery query(databaseOf(m_request->session()));
    if (!query.prepareReused(SaveWalk::LiveSql))
        return live;
    query.bindValue(QStringLiteral(":ids"), QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
    if (!query.exec())
        return live;
    live.reserve(guidOfId.size());
    while (query.next())
        live.insert(guidOfId.value(query.value(0).toInt()));
    return live;
}

QStringList WbsTreeSave::parentsOf(const QString& child) const
{
    QStringList parents = LinkServer::SharedFunctionality(m_request->session())
                              .enumerateLinksFast(child, LinkTypeIds::Parent,
                                                  {EntityTypeIds::Task, EntityTypeIds::Project});
    // A parent holding the child in two contexts is listed twice.
    parents.removeDuplicates();
    return parents;
}

void WbsTreeSave::store()
{
    createTags();
    mergeOrders();
    for (const Link& removal : qAsConst(m_removals))
        remove(removal);
    for (const Attachment& attachment : qAsConst(m_attachments))
        attach(attachment);
}

QStringList WbsTreeSave::usedBranchNames() const
{
    QStringList names;
    for (const NodeOrder& order : m_orders)
        names.append(order.branches);
    for (const Attachment& attachment : m_attachments)
        names.append(attachment.branch);
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

// Only the branches of nodes that change get a tag: a save without changes writes nothing.
void WbsTreeSave::findTags()
{
    Session* session = m_request->session();
    for (const QString& name : usedBranchNames()) {
        const QString tag = Utility::SqlUtil(session).guidFromName(name, EntityTypeIds::Tag);
        if (!tag.isEmpty())
            m_tagGuids.insert(name, tag);
    }
}

void WbsTreeSave::createTags()
{
    QStringList missing;
    for (const QString& name : usedBranchNames()) {
        if (!m_tagGuids.contains(name))
            missing << name;
    }
    // Without write_tags an unknown branch name stays without a tag: its children go without one.
    if (missing.isEmpty() || !AccessValidator::instance()->validateAccess(m_request, AccessTypeIds::WriteTags))
        return;
    Session* session = m_request->session();
    for (const QString& name : qAsConst(missing)) {
        const QString tag = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Tag);
        PropertyAccess access(session, BundleIds::Tag, tag, PropertyAccess::Local);
        if (tag.isEmpty() || !access.writeValue(PropertyIds::Name, name))
            execError(QStringLiteral("Tag for the branch %1 could not be created").arg(name));
        m_tagGuids.insert(name, tag);
    }
}

qint32 WbsTreeSave::tagEntityId(const QString& branch)
{
    const auto cached = m_tagIds.constFind(branch);
    if (cached != m_tagIds.constEnd())
        return cached.value();
    const QString tag = tagGuid(branch);
    const qint32 id =
        tag.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(tag, databaseOf(m_request->session()));
    m_tagIds.insert(branch, id);
    return id;
}

// Every node's orders merged in memory, in the order of the walk, then written at once.
void WbsTreeSave::mergeOrders()
{
    if (m_orders.isEmpty())
        return;
    const QString failed = QStringLiteral("The order of %1 could not be stored").arg(m_orders.first().guid);
    if (!m_ordersRead)
        execError(failed);
    for (const NodeOrder& order : qAsConst(m_orders))
        mergeOrder(order);
    if (!m_storedOrders.write())
        execError(failed);
}

void WbsTreeSave::mergeOrder(const NodeOrder& order)
{
    Session* session = m_request->session();
    // Branches without a tag share the empty entry and subcontext 0, each once.
    QStringList branchTags;
    QList<qint32> subcontexts;
    QHash<qint32, QStringList> childrenBySubcontext;
    for (const QString& branch : order.branches) {
        const QString tag = tagGuid(branch);
        if (!branchTags.contains(tag))
            branchTags.append(tag);
        const qint32 subcontext = tagEntityId(branch);
        if (!subcontexts.contains(subcontext))
            subcontexts.append(subcontext);
        childrenBySubcontext[subcontext].append(order.children.value(branch));
    }
    m_storedOrders.merge(order.guid, branchTags, SaveWalk::orderOption(session, LinkTypeIds::Child), 0);
    const qint32 branchOption = SaveWalk::orderOption(session, LinkTypeIds::Branch);
    for (qint32 subcontext : qAsConst(subcontexts))
        m_storedOrders.merge(order.guid, childrenBySubcontext.value(subcontext), branchOption, subcontext);
}

void WbsTreeSave::remove(const Link& removal)
{
    m_detached.append(removal);
    Session* session = m_request->session();
    const qint32 parentType = SaveWalk::entityTypeOf(session, removal.parent);
    LinkServer::SharedFunctionality links(session);
    bool removed = SaveWalk::isTaskOrProject(parentType)
                   && links.removeLinks(LinkTypeIds::Child, removal.parent, {removal.child}).first;
    if (removed && parentType == EntityTypeIds::Project)
        removed = links.removeLinks(LinkTypeIds::Branch, removal.parent, {removal.child}).first;
    if (!removed)
        execError(SaveWalk::RemoveFailedText.arg(removal.parent, removal.child));
}

void WbsTreeSave::attach(const Attachment& attachment)
{
    Session* session = m_request->session();
    const QStringList oldParents = parentsOf(attachment.child);
    LinkServer::SharedFunctionality links(session);
    for (const QString& parent : oldParents) {
        m_detached.append({parent, attachment.child});
        if (!links.removeLinks(LinkTypeIds::Child, parent, {attachment.child}).first
            || !links.removeLinks(LinkTypeIds::Branch, parent, {attachment.child}).first)
            execError(SaveWalk::RemoveFailedText.arg(parent, attachment.child));
    }
    // The store skips a link it refuses (one closing a cycle): that fails the save, so the
    // child keeps its old parents.
    const QStringList expected{attachment.child};
    const QPair<bool, QStringList> child = links.addLinks(LinkTypeIds::Child, attachment.parent, expected);
    bool attached = child.first && child.second == expected;
    if (attached && SaveWalk::entityTypeOf(session, attachment.parent) == EntityTypeIds::Project) {
        const QPair<bool, QStringList> branch =
            links.addLinks(LinkTypeIds::Branch, attachment.parent, expected, tagGuid(attachment.branch));
        attached = branch.first && branch.second == expected;
    }
    if (!attached)
        execError(SaveWalk::AddFailedText.arg(attachment.parent, attachment.child));
}

void WbsTreeSave::execError(const QString& message)
{
    m_result->message = message;
    throw DispatchResult::ExecError;
}

} // namespace AppServer
