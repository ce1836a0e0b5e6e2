#include "wbstreeloader.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlqueryfilter.h"
#include "db/temporaryvaluetable.h"
#include "foundation/colortext.h"
#include "protocol/dispatchresult.h"
#include "relations/orderstore.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"
#include "wbs/wbsserversharedfunctionality.h"
#include "wbs/wbstreeoptionnames.h"

#include <QDebug>
#include <QJsonDocument>
#include <QVector>

#include <algorithm>
#include <tuple>

namespace AppServer {

namespace {
// Named apart from the helpers of other files that share a unity batch with this one.
namespace WbsTreeLoading {

constexpr qint32 LineItemType = 16;
constexpr qint32 EffortLink = 23;
constexpr qint32 InvoiceBundle = 11;
constexpr qint32 OfferBundle = 12;
// The right that invoice and offer properties demand.
constexpr int WriteInvoice = 11;
// A stored colour 0 means "none chosen": nodes show the default green.
constexpr qint64 DefaultColor = 0x8000;

const QString TaskName = QStringLiteral("task");
const QString ProjectName = QStringLiteral("project");

bool isTreeType(qint32 type)
{
    return type == EntityTypeIds::Task || type == EntityTypeIds::Project;
}

// Values of a row; a missing row (LEFT JOIN) keeps the default.
qint64 numberOr(const QVariant& value, qint64 fallback)
{
    return value.isNull() ? fallback : value.toLongLong();
}

// The child of a link from what was reached: live, a task or, below a project, a project, and
// no private object of another user. The CROSS JOINs keep what was reached the outer loop: left to
// itself, SQLite scanned every link of the account.
const QString VisibleChild = QStringLiteral(
    " CROSS JOIN entity_data AS child ON child.entity_id = link.field_value_id AND child.deleted = 0"
    " AND (child.entity_type = :taskType OR (child.entity_type = :projectType AND reached.entity_type = :projectType))"
    " WHERE (child.creator = :userId OR NOT EXISTS (SELECT 1 FROM field_private_data"
    " WHERE field_private_data.entity_id = child.entity_id AND field_private_data.field_value = 1))");

// The visible child links below :root, in the order they were made: each link a walk can follow
// once (a row per link, so a stored cycle ends), with its parent, in one pass over the tree.
const QString TreeLinksSql =
    QStringLiteral("WITH RECURSIVE reached (entity_id, entity_type, parent_id, link_row) AS ("
                   " SELECT entity_id, entity_type, NULL, NULL FROM entity_data WHERE guid = :root"
                   " UNION SELECT child.entity_id, child.entity_type, reached.entity_id, link.rowid FROM reached"
                   " CROSS JOIN field_relative_data AS link ON link.entity_id = reached.entity_id"
                   " AND link.field_option_id = :childOption")
    + VisibleChild
    + QStringLiteral(") SELECT parent.guid, child.guid, child.entity_type, child.entity_id FROM reached"
                     " CROSS JOIN entity_data AS parent ON parent.entity_id = reached.parent_id"
                     " CROSS JOIN entity_data AS child ON child.entity_id = reached.entity_id"
                     " ORDER BY reached.link_row");

// The statements over the table of the tree's entity ids start from it (a CROSS JOIN fixes the
// order of SQLite's loops): left to itself, SQLite may scan every entity or link of the account
// and look each up in the table, which costs as much for a small tree as for the whole account.
// Going by entity id, not guid, they read the rows of a tree made at once in the order they
// were stored, instead of jumping about the whole file.

// %1: the table of the tree's entity ids. The branch links of its projects to live children, with
// the tag and its name; by child and tag descending, as the link store lists one project's.
const QString BranchLinksSql = QStringLiteral(
    "SELECT project.guid, child.guid, tag.guid, name.field_value FROM [%1] AS tree"
    " CROSS JOIN entity_data AS project ON project.entity_id = tree.v AND project.entity_type = :projectType"
    " JOIN field_relative_data AS link ON link.entity_id = project.entity_id AND link.field_option_id = :branchOption"
    " JOIN entity_data AS child ON child.entity_id = link.field_value_id AND child.deleted = 0"
    " LEFT JOIN entity_data AS tag ON tag.entity_id = link.field_context_id"
    " LEFT JOIN field_name_data AS name ON name.entity_id = tag.entity_id"
    " ORDER BY project.entity_id, link.field_value_id DESC, link.field_context_id DESC");

// %1: the table of the tree's entity ids. Their stored branch and child orders; the element's guid
// is null for an entry without entity. The owners are a filter, so that an index on the
// owner's column would serve; without one the orders are scanned once.
const QString OrdersSql = QStringLiteral(
    "SELECT owner.guid, entry.field_relative_option_id, entry.field_subcontext_id, entry.field_value_id,"
    " element.guid FROM field_order_data AS entry JOIN entity_data AS owner ON owner.entity_id = entry.field_context_id"
    " LEFT JOIN entity_data AS element ON element.entity_id = entry.entity_id"
    " WHERE entry.field_relative_option_id IN (:childOption, :branchOption)"
    " AND entry.field_context_id IN (SELECT v FROM [%1])"
    " ORDER BY entry.rowid");

// %1: the table of the tree's entity ids. The invoices and offers of its nodes through their line
// items, each line item's in turn, in the order the links were made.
const QString ItemDocumentsSql = QStringLiteral(
    "SELECT node.guid, document.guid, document.entity_type FROM [%1] AS tree"
    " CROSS JOIN entity_data AS node ON node.entity_id = tree.v"
    " JOIN field_relative_data AS itemLink ON itemLink.field_value_id = node.entity_id"
    " AND itemLink.field_option_id = :relatedOption"
    " JOIN entity_data AS item ON item.entity_id = itemLink.entity_id AND item.deleted = 0"
    " AND item.entity_type = :lineItemType"
    " JOIN field_relative_data AS documentLink ON documentLink.field_value_id = item.entity_id"
    " AND documentLink.field_option_id = :parentOption"
    " JOIN entity_data AS document ON document.entity_id = documentLink.entity_id AND document.deleted = 0"
    " AND document.entity_type IN (:invoiceType, :offerType)"
    " ORDER BY itemLink.rowid, documentLink.rowid");

// The same for the invoices and offers related to the nodes directly.
const QString DirectDocumentsSql = QStringLiteral(
    "SELECT node.guid, document.guid, document.entity_type FROM [%1] AS tree"
    " CROSS JOIN entity_data AS node ON node.entity_id = tree.v"
    " JOIN field_relative_data AS link ON link.field_value_id = node.entity_id"
    " AND link.field_option_id = :relatedOption"
    " JOIN entity_data AS document ON document.entity_id = link.entity_id AND document.deleted = 0"
    " AND document.entity_type IN (:invoiceType, :offerType)"
    " ORDER BY link.rowid");

// %1: the table of the tree's entity ids. Left joins, so a node lacking a row keeps its defaults.
const QString ValuesSql = QStringLiteral(
    "SELECT entity_data.guid, priority.field_value_id, status.field_value_id, displayid.display_id,"
    " name.field_value, color.field_value, types_entity.entity_type"
    " FROM [%1] AS tree CROSS JOIN entity_data ON entity_data.entity_id = tree.v"
    " LEFT JOIN field_priority_data AS priority ON priority.entity_id = entity_data.entity_id"
    " LEFT JOIN field_status_data AS status ON status.entity_id = entity_data.entity_id"
    " LEFT JOIN field_displayid_data AS displayid ON displayid.entity_id = entity_data.entity_id"
    " LEFT JOIN field_name_data AS name ON name.entity_id = entity_data.entity_id"
    " LEFT JOIN field_color_data AS color ON color.entity_id = entity_data.entity_id"
    " LEFT JOIN types_entity ON types_entity.id = entity_data.entity_type");

// Tasks with a live effort that has started and not finished.
const QString RunningSql = QStringLiteral(
    "SELECT DISTINCT entity_data.guid FROM [%1] AS tree CROSS JOIN entity_data ON entity_data.entity_id = tree.v"
    " JOIN field_relative_data AS link ON link.entity_id = entity_data.entity_id"
    " AND link.field_option_id = :linkOption"
    " JOIN entity_data AS effort ON effort.entity_id = link.field_value_id AND effort.deleted = 0"
    " JOIN field_startdate_data AS started ON started.entity_id = effort.entity_id"
    " LEFT JOIN field_finishdate_data AS finished ON finished.entity_id = effort.entity_id"
    " WHERE entity_data.entity_type = :taskType AND finished.field_value IS NULL");

const QString DisplayIdSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree CROSS JOIN entity_data ON entity_data.entity_id = tree.v"
    " JOIN field_displayid_data ON field_displayid_data.entity_id = entity_data.entity_id"
    " WHERE field_displayid_data.display_id = :matchDisplayId");

// Every word of the match in the name, or every word in the explanation.
const QString TextSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree CROSS JOIN entity_data ON entity_data.entity_id = tree.v"
    " WHERE entity_data.entity_id IN ("
    "SELECT entity_id FROM field_name_fts WHERE field_value MATCH :matchString_name"
    " UNION SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH :matchString_explanation)");

// %2: the placeholders of the tag names; a node passes when it carries a tag of every name.
const QString TagSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree CROSS JOIN entity_data ON entity_data.entity_id = tree.v"
    " JOIN field_name_data ON field_name_data.field_value IN (%2)"
    " JOIN field_tag_data ON field_tag_data.field_value_id = field_name_data.entity_id"
    " AND field_tag_data.entity_id = entity_data.entity_id"
    " WHERE entity_data.deleted = 0 GROUP BY entity_data.guid HAVING COUNT(DISTINCT field_name_data.field_value)"
    " = :tag_count");

// %2: the placeholders of the user guids.
const QString UserSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree CROSS JOIN entity_data ON entity_data.entity_id = tree.v"
    " JOIN field_responsibleuser_data AS responsible ON responsible.entity_id = entity_data.entity_id"
    " JOIN entity_data AS user ON user.entity_id = responsible.field_value_id WHERE user.guid IN (%2)");

// The guids a filter statement returns; a failing statement fails the load, since an empty set
// would flag every node.
QSet<QString> guidSet(OrvoSqlQuery& query)
{
    if (!query.exec())
        throw DispatchResult::ExecError;
    QSet<QString> guids;
    while (query.next())
        guids.insert(query.value(0).toString());
    return guids;
}

QStringList distinctNonEmpty(const QStringList& list)
{
    QStringList result;
    for (const QString& element : list) {
        if (!element.isEmpty() && !result.contains(element))
            result.append(element);
    }
    return result;
}

} // namespace WbsTreeLoading
} // namespace


WbsTreeLoader::WbsTreeLoader(Database* db, Session* session, const QMap<qint32, QStringList>& additionalProperties)
    : m_db(db)
    , m_session(session)
    , m_additionalProperties(additionalProperties)
{
    const QString user = session ? session->userGuid() : QString();
    m_readDocuments =
        !user.isEmpty() && AccessValidator::instance()->validateAccess(user, WbsTreeLoading::WriteInvoice, db);
    m_userEntityId = user.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(user, db);
    m_childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db);
    m_branchOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, db);
}

WbsTreeLoader::~WbsTreeLoader() = default;

QJsonObject WbsTreeLoader::load(const QString& rootGuid, const Filter& filter, QJsonObject& errorInfo)
{
    m_priorityNames = WbsTreeOptionNames::priorities(m_db);
    m_statusNames = WbsTreeOptionNames::statuses(m_db);
    QJsonObject document{{QStringLiteral("metaInfo"), QJsonObject{{QStringLiteral("version"), 1}}}};

    Node* root = nullptr;
    const qint32 rootType = DbEntityCache::instance()->entityTypeIdFromGuid(rootGuid, m_db);
    if (WbsTreeLoading::isTreeType(rootType))
        root = walk(rootGuid, rootType);
    else
        qDebug() << "WbsTreeLoader::load: Invalid entityType" << rootType << "of guid" << rootGuid;
    if (root) {
        m_entityIds.insert(rootGuid, DbEntityCache::instance()->entityIdFromGuid(rootGuid, m_db));
        TemporaryValueTable tree(m_db, QStringLiteral("INTEGER"));
        // One statement however many: the ids travel as one JSON array.
        QJsonArray ids;
        for (auto it = m_nodesByGuid.cbegin(); it != m_nodesByGuid.cend(); ++it)
            ids.append(m_entityIds.value(it.key()));
        tree.insertValues(QStringLiteral("SELECT value FROM json_each(?)"),
                           {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))});
        readBranchLinks(tree);
        readOrders(tree);
        assignBranches(root);
        readAdditionalProperties();
        if (m_readDocuments)
            readDocuments(tree);
        readValues(tree, errorInfo);
        readRunning(tree);
        if (!filter.isEmpty())
            applyFilter(tree, filter);
        sortChildren(root);
        document.insert(QStringLiteral("rootNode"), nodeObject(root));
    }
    if (!m_invoices.isEmpty())
        document.insert(QStringLiteral("invoices"), documentEntries(m_invoices, EntityTypeIds::Invoice));
    if (!m_offers.isEmpty())
        document.insert(QStringLiteral("offers"), documentEntries(m_offers, EntityTypeIds::Offer));
    errorInfo.insert(QStringLiteral("success"), !errorInfo.contains(QStringLiteral("reason")));
    return document;
}

// Breadth first over the links read at once: a node gets the children of its guid that do not
// already stand on its path, so the records and their order are those of a depth-first walk.
WbsTreeLoader::Node* WbsTreeLoader::walk(const QString& rootGuid, qint32 rootType)
{
    const QHash<QString, QList<QPair<QString, qint32>>> children = visibleChildren(rootGuid);
    Node* root = addNode(rootGuid, rootType, nullptr);
    QList<Node*> level{root};
    for (int depth = 1; !level.isEmpty(); ++depth) {
        QList<Node*> next;
        for (Node* node : qAsConst(level)) {
            for (const auto& child : children.value(node->guid)) {
                if (standsOnPath(node, child.first)) {
                    qDebug() << "WbsTreeLoader::walk: left out" << child.first << "below" << node->guid
                             << "as it stands above it already";
                    continue;
                }
                if (depth > WbsServer::SharedFunctionality::MaxTreeDepth) {
                    qDebug() << "WbsTreeLoader::walk: tree deeper than"
                             << WbsServer::SharedFunctionality::MaxTreeDepth << "levels at" << child.first;
                    throw DispatchResult::ExecError;
                }
                Node* made = addNode(child.first, child.second, node);
                node->children.append(made);
                next.append(made);
            }
        }
        level = next;
    }
    return root;
}

WbsTreeLoader::Node* WbsTreeLoader::addNode(const QString& guid, qint32 type, Node* parent)
{
    auto owned = std::make_unique<Node>();
    Node* node = owned.get();
    node->parent = parent;
    node->guid = guid;
    node->type = type;
    node->entityType = type == EntityTypeIds::Task ? WbsTreeLoading::TaskName : WbsTreeLoading::ProjectName;
    m_nodesByGuid[guid].append(node);
    m_nodes.push_back(std::move(owned));
    return node;
}

QHash<QString, QList<QPair<QString, qint32>>> WbsTreeLoader::visibleChildren(const QString& rootGuid)
{
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 taskType = entities->dbIdFromEntityType(EntityTypeIds::Task, m_db);
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::TreeLinksSql);
    query.bindValue(QStringLiteral(":root"), rootGuid);
    query.bindValue(QStringLiteral(":childOption"), m_childOption);
    query.bindValue(QStringLiteral(":taskType"), taskType);
    query.bindValue(QStringLiteral(":projectType"), entities->dbIdFromEntityType(EntityTypeIds::Project, m_db));
    query.bindValue(QStringLiteral(":userId"), m_userEntityId);
    // Without the answer the tree could show what the user may not read.
    if (!query.exec())
        throw DispatchResult::ExecError;
    QHash<QString, QList<QPair<QString, qint32>>> children;
    QHash<QString, QSet<QString>> seen;
    while (query.next()) {
        const QString parent = query.value(0).toString();
        const QString child = query.value(1).toString();
        QSet<QString>& seenOfParent = seen[parent];
        if (seenOfParent.contains(child))
            continue;
        seenOfParent.insert(child);
        children[parent].append(
            {child, query.value(2).toInt() == taskType ? EntityTypeIds::Task : EntityTypeIds::Project});
        m_entityIds.insert(child, query.value(3).toInt());
        m_withChildren.insert(parent);
    }
    return children;
}

bool WbsTreeLoader::standsOnPath(const Node* node, const QString& guid)
{
    for (; node; node = node->parent) {
        if (node->guid == guid)
            return true;
    }
    return false;
}

// Depth first, in link order: a project's branch tags are named in the order a walk from the
// root meets them, which decides what a stored branch order's tags stand for.
void WbsTreeLoader::assignBranches(Node* node)
{
    if (node->type == EntityTypeIds::Project && m_withChildren.contains(node->guid)) {
        const Branches& branches = branchesOf(node->guid);
        for (Node* child : qAsConst(node->children))
            child->branch = branches.branchOfChild.value(child->guid);
    }
    for (Node* child : qAsConst(node->children))
        assignBranches(child);
}

const WbsTreeLoader::Branches& WbsTreeLoader::branchesOf(const QString& projectGuid)
{
    auto found = m_branches.constFind(projectGuid);
    if (found != m_branches.constEnd())
        return found.value();
    Branches branches;
    for (const BranchLink& link : m_branchLinks.value(projectGuid))
        branches.branchOfChild.insert(link.child, branchName(link.tag));
    // The stored branch order lists branch tags; any other element, the empty entry of the
    // children without branch among them, stands for the empty branch name.
    const QStringList order = storedOrder(projectGuid, m_childOption, 0);
    for (int i = 0; i < order.size(); ++i)
        branches.positions.insert(m_branchNames.value(order.at(i)), i);
    return m_branches.insert(projectGuid, branches).value();
}

QString WbsTreeLoader::branchName(const QString& tagGuid)
{
    if (tagGuid.isEmpty())
        return QString();
    auto found = m_branchNames.constFind(tagGuid);
    if (found != m_branchNames.constEnd())
        return found.value();
    const QString name = m_tagNames.value(tagGuid);
    m_branchNames.insert(tagGuid, name);
    m_branchGuids.insert(name, tagGuid);
    return name;
}

// Every branch link of the tree's projects, however many. A failing statement leaves the
// projects' children without branches.
void WbsTreeLoader::readBranchLinks(const TemporaryValueTable& tree)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::BranchLinksSql.arg(tree.name()));
    query.bindValue(QStringLiteral(":projectType"),
                    DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Project, m_db));
    query.bindValue(QStringLiteral(":branchOption"), m_branchOption);
    if (!query.exec())
        return;
    while (query.next()) {
        const QString tag = query.value(2).toString();
        m_branchLinks[query.value(0).toString()].append({query.value(1).toString(), tag});
        if (!tag.isEmpty() && !m_tagNames.contains(tag))
            m_tagNames.insert(tag, query.value(3).toString());
    }
}

// Every stored branch and child order of the tree's nodes. A failing statement leaves the
// children in link order.
void WbsTreeLoader::readOrders(const TemporaryValueTable& tree)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::OrdersSql.arg(tree.name()));
    query.bindValue(QStringLiteral(":childOption"), m_childOption);
    query.bindValue(QStringLiteral(":branchOption"), m_branchOption);
    if (!query.exec())
        return;
    while (query.next()) {
        const OrderKey key(query.value(1).toInt(), query.value(2).toInt());
        m_orders[query.value(0).toString()][key].insert(query.value(3).toLongLong(), query.value(4).toString());
    }
}

QStringList WbsTreeLoader::storedOrder(const QString& guid, qint32 option, qint32 subcontext) const
{
    return OrderStore::fromPositions(m_orders.value(guid).value(OrderKey(option, subcontext)));
}

// Each type's properties for all its nodes together (PropertyAccess::readObjects), as reading
// each node's entity alone would give them.
void WbsTreeLoader::readAdditionalProperties()
{
    for (const auto& bundle : {qMakePair(EntityTypeIds::Task, BundleIds::Task),
                               qMakePair(EntityTypeIds::Project, BundleIds::Project)}) {
        const QStringList names = m_additionalProperties.value(bundle.first);
        if (names.isEmpty())
            continue;
        PropertyAccess access(m_session, bundle.second, PropertyAccess::Remote);
        access.setProperties(names);
        QStringList guids;
        for (auto it = m_nodesByGuid.cbegin(); it != m_nodesByGuid.cend(); ++it) {
            if (it.value().first()->type == bundle.first)
                guids.append(it.key());
        }
        const QVector<qint32> ids = access.entityIdsFromGuids(guids);
        const QVector<QJsonObject> objects = access.readObjects(ids);
        for (int i = 0; i < guids.size(); ++i) {
            // An entity the access does not take reads nothing, as setEntityFromGuid refuses it.
            if (ids.at(i) == 0)
                continue;
            for (Node* node : m_nodesByGuid.value(guids.at(i)))
                node->additionalProperties = objects.at(i);
        }
    }
}

// Each node's documents of a type: those reached through its line items, then those related to
// it directly; a document reached twice comes twice. The sets collect each once.
void WbsTreeLoader::readDocuments(const TemporaryValueTable& tree)
{
    readDocumentRows(WbsTreeLoading::ItemDocumentsSql, tree);
    readDocumentRows(WbsTreeLoading::DirectDocumentsSql, tree);
}

void WbsTreeLoader::readDocumentRows(const QString& sql, const TemporaryValueTable& tree)
{
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 invoiceType = entities->dbIdFromEntityType(EntityTypeIds::Invoice, m_db);
    OrvoSqlQuery query(m_db);
    query.prepare(sql.arg(tree.name()));
    query.bindValue(QStringLiteral(":relatedOption"),
                    DbRelationCache::instance()->dbIdFromType(LinkTypeIds::RelatedBy, m_db));
    if (sql.contains(QStringLiteral(":lineItemType"))) {
        query.bindValue(QStringLiteral(":lineItemType"), entities->dbIdFromEntityType(WbsTreeLoading::LineItemType, m_db));
        query.bindValue(QStringLiteral(":parentOption"),
                        DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Parent, m_db));
    }
    query.bindValue(QStringLiteral(":invoiceType"), invoiceType);
    query.bindValue(QStringLiteral(":offerType"), entities->dbIdFromEntityType(EntityTypeIds::Offer, m_db));
    // A failure is logged by the query layer; the nodes then show no documents of that kind.
    if (!query.exec())
        return;
    while (query.next()) {
        const QString document = query.value(1).toString();
        const bool invoice = query.value(2).toInt() == invoiceType;
        (invoice ? m_invoices : m_offers).insert(document);
        for (Node* node : m_nodesByGuid.value(query.value(0).toString()))
            (invoice ? node->invoices : node->offers).append(document);
    }
}

// One entry per document, by ascending guid: its name, number and status, and its guid.
QJsonArray WbsTreeLoader::documentEntries(const QSet<QString>& guids, qint32 documentType)
{
    QStringList sorted(guids.cbegin(), guids.cend());
    std::sort(sorted.begin(), sorted.end());
    PropertyAccess access(m_session,
                          documentType == EntityTypeIds::Invoice ? WbsTreeLoading::InvoiceBundle
                                                                 : WbsTreeLoading::OfferBundle,
                          PropertyAccess::Local);
    access.setProperties(QList<qint32>{PropertyIds::Name, PropertyIds::InvoiceNumber, PropertyIds::Status});
    QJsonArray entries;
    for (const QString& guid : qAsConst(sorted)) {
        QJsonObject entry = access.setEntityFromGuid(guid) ? access.readObject() : QJsonObject();
        entry.insert(QStringLiteral("guid"), guid);
        entries.append(entry);
    }
    return entries;
}

void WbsTreeLoader::readValues(const TemporaryValueTable& tree, QJsonObject& errorInfo)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::ValuesSql.arg(tree.name()));
    // A failure is logged by the query layer; the nodes keep their defaults.
    if (!query.exec())
        return;
    while (query.next()) {
        const QString guid = query.value(0).toString();
        const qint32 type = DbEntityCache::instance()->entityTypeIdFromName(query.value(6).toString());
        if (!WbsTreeLoading::isTreeType(type))
            errorInfo.insert(QStringLiteral("reason"), QStringLiteral("Ungültiger entityType an objekt %1").arg(guid));
        for (Node* node : m_nodesByGuid.value(guid)) {
            if (!WbsTreeLoading::isTreeType(type))
                node->entityType.clear();
            node->priority = qint32(WbsTreeLoading::numberOr(query.value(1), 0));
            node->status = qint32(WbsTreeLoading::numberOr(query.value(2), 0));
            node->displayId = WbsTreeLoading::numberOr(query.value(3), 0);
            node->name = query.value(4).toString();
            node->color = WbsTreeLoading::numberOr(query.value(5), 0);
        }
    }
}

void WbsTreeLoader::readRunning(const TemporaryValueTable& tree)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::RunningSql.arg(tree.name()));
    query.bindValue(QStringLiteral(":linkOption"),
                    DbRelationCache::instance()->dbIdFromType(WbsTreeLoading::EffortLink, m_db));
    query.bindValue(QStringLiteral(":taskType"),
                    DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Task, m_db));
    if (!query.exec())
        return;
    while (query.next()) {
        for (Node* node : m_nodesByGuid.value(query.value(0).toString()))
            node->running = true;
    }
}

// A node passes when it matches the text (or, for a whole number, has that display id), carries
// every tag and has one of the users as responsible user; the parts not given pass everyone.
void WbsTreeLoader::applyFilter(const TemporaryValueTable& tree, const Filter& filter)
{
    QList<QSet<QString>> passing;
    const QString text = filter.text.trimmed();
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber, 10);
    const QString match = Utility::SqlQueryFilter::makeFTSMatchString(text);
    if (isNumber || !match.isEmpty()) {
        QSet<QString> byText = match.isEmpty() ? QSet<QString>() : textMatches(tree, match);
        if (isNumber)
            byText.unite(displayIdMatches(tree, number));
        passing.append(byText);
    }
    const QStringList tags = WbsTreeLoading::distinctNonEmpty(filter.tags);
    if (!tags.isEmpty())
        passing.append(tagMatches(tree, tags));
    const QStringList users = WbsTreeLoading::distinctNonEmpty(filter.users);
    if (!users.isEmpty())
        passing.append(userMatches(tree, users));
    for (const auto& node : m_nodes) {
        node->filtered = std::any_of(passing.cbegin(), passing.cend(),
                                     [&node](const QSet<QString>& set) { return !set.contains(node->guid); });
    }
}

QSet<QString> WbsTreeLoader::textMatches(const TemporaryValueTable& tree, const QString& match)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::TextSql.arg(tree.name()));
    query.bindValue(QStringLiteral(":matchString_name"), match);
    query.bindValue(QStringLiteral(":matchString_explanation"), match);
    return WbsTreeLoading::guidSet(query);
}

QSet<QString> WbsTreeLoader::displayIdMatches(const TemporaryValueTable& tree, qint64 displayId)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::DisplayIdSql.arg(tree.name()));
    query.bindValue(QStringLiteral(":matchDisplayId"), displayId);
    return WbsTreeLoading::guidSet(query);
}

QSet<QString> WbsTreeLoader::tagMatches(const TemporaryValueTable& tree, const QStringList& tags)
{
    const QString prefix = QStringLiteral("tagName");
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::TagSql.arg(tree.name(), Database::makePlaceholderSequence(prefix, tags.size())));
    bindPlaceholderSequence(prefix, tags, &query);
    query.bindValue(QStringLiteral(":tag_count"), tags.size());
    return WbsTreeLoading::guidSet(query);
}

QSet<QString> WbsTreeLoader::userMatches(const TemporaryValueTable& tree, const QStringList& users)
{
    const QString prefix = QStringLiteral("userGuid");
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::UserSql.arg(tree.name(), Database::makePlaceholderSequence(prefix, users.size())));
    bindPlaceholderSequence(prefix, users, &query);
    return WbsTreeLoading::guidSet(query);
}

// Children by the stored position of their branch, then by their stored position within it;
// what has no stored position goes after the rest, in the order the child links gave.
void WbsTreeLoader::sortChildren(Node* node)
{
    if (node->children.size() > 1) {
        const int fallback = node->children.size();
        const QHash<QString, int> branchPositions = m_branches.value(node->guid).positions;
        const QHash<QString, int> childPositions = storedChildPositions(node);
        // Branches without a stored position keep apart, in the order they first occur.
        QHash<QString, int> firstSeen;
        for (const Node* child : qAsConst(node->children)) {
            if (!firstSeen.contains(child->branch))
                firstSeen.insert(child->branch, firstSeen.size());
        }
        auto key = [&](const Node* child) {
            return std::make_tuple(branchPositions.value(child->branch, fallback), firstSeen.value(child->branch),
                                   childPositions.value(child->guid, fallback));
        };
        std::stable_sort(node->children.begin(), node->children.end(),
                         [&key](const Node* a, const Node* b) { return key(a) < key(b); });
    }
    for (Node* child : qAsConst(node->children))
        sortChildren(child);
}

// The children's stored positions: a project keeps one list per branch (the branch tag's entity
// id as subcontext, 0 for the children without branch), a task one list under subcontext 0.
QHash<QString, int> WbsTreeLoader::storedChildPositions(const Node* node)
{
    QList<qint32> subcontexts{0};
    if (node->type == EntityTypeIds::Project) {
        for (const QString& name : m_branches.value(node->guid).branchOfChild) {
            const QString branchGuid = m_branchGuids.value(name);
            const qint32 id = branchGuid.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(branchGuid, m_db);
            if (!subcontexts.contains(id))
                subcontexts.append(id);
        }
    }
    QHash<QString, int> positions;
    for (const qint32 subcontext : qAsConst(subcontexts)) {
        const QStringList list = storedOrder(node->guid, m_branchOption, subcontext);
        for (int i = 0; i < list.size(); ++i) {
            if (!list.at(i).isEmpty())
                positions.insert(list.at(i), i);
        }
    }
    return positions;
}

QJsonObject WbsTreeLoader::nodeObject(const Node* node) const
{
    QJsonObject object{
        {QStringLiteral("entityType"), node->entityType},
        {QStringLiteral("guid"), node->guid},
        {QStringLiteral("displayId"), node->displayId},
        {QStringLiteral("name"), node->name},
        {QStringLiteral("color"),
         colorToHexString(static_cast<QRgb>(node->color == 0 ? WbsTreeLoading::DefaultColor : node->color))},
        {QStringLiteral("priority"), m_priorityNames.value(node->priority)},
        {QStringLiteral("status"), m_statusNames.value(node->status)},
    };
    if (node->filtered)
        object.insert(QStringLiteral("filtered"), true);
    if (node->running)
        object.insert(QStringLiteral("running"), true);
    if (!node->branch.isEmpty())
        object.insert(QStringLiteral("branch"), node->branch);
    if (!node->invoices.isEmpty())
        object.insert(QStringLiteral("invoices"), QJsonArray::fromStringList(node->invoices));
    if (!node->offers.isEmpty())
        object.insert(QStringLiteral("offers"), QJsonArray::fromStringList(node->offers));
    if (!node->additionalProperties.isEmpty())
        object.insert(QStringLiteral("additionalProperties"), node->additionalProperties);
    if (!node->children.isEmpty()) {
        QJsonArray children;
        for (const Node* child : node->children)
            children.append(nodeObject(child));
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

} // namespace AppServer
