#include "wbstreeloader.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlqueryfilter.h"
#include "db/temporaryvaluetable.h"
#include "foundation/colortext.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"
#include "wbs/wbsserversharedfunctionality.h"
#include "wbs/wbstreeoptionnames.h"

#include <QDebug>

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

// The live children of parentGuid of the given types in the order their links were made,
// without the private objects of other users.
const QString ChildrenSql = QStringLiteral(
    "SELECT child.guid FROM entity_data AS parent"
    " JOIN field_relative_data AS link ON link.entity_id = parent.entity_id AND link.field_option_id = :childOption"
    " JOIN entity_data AS child ON child.entity_id = link.field_value_id AND child.deleted = 0"
    " AND child.entity_type IN (:taskType, :childType)"
    " WHERE parent.guid = :parentGuid AND (child.creator = :userId OR NOT EXISTS (SELECT 1 FROM field_private_data"
    " WHERE field_private_data.entity_id = child.entity_id AND field_private_data.field_value = 1))"
    " ORDER BY link.rowid");

const QString BranchNameSql = QStringLiteral(
    "SELECT field_value FROM field_name_data JOIN entity_data ON entity_data.guid = :guid"
    " WHERE field_name_data.entity_id = entity_data.entity_id");

// %1: the table of the tree's guids. Left joins, so a node lacking a row keeps its defaults.
const QString ValuesSql = QStringLiteral(
    "SELECT entity_data.guid, priority.field_value_id, status.field_value_id, displayid.display_id,"
    " name.field_value, color.field_value, types_entity.entity_type"
    " FROM [%1] AS tree JOIN entity_data ON entity_data.guid = tree.v"
    " LEFT JOIN field_priority_data AS priority ON priority.entity_id = entity_data.entity_id"
    " LEFT JOIN field_status_data AS status ON status.entity_id = entity_data.entity_id"
    " LEFT JOIN field_displayid_data AS displayid ON displayid.entity_id = entity_data.entity_id"
    " LEFT JOIN field_name_data AS name ON name.entity_id = entity_data.entity_id"
    " LEFT JOIN field_color_data AS color ON color.entity_id = entity_data.entity_id"
    " LEFT JOIN types_entity ON types_entity.id = entity_data.entity_type");

// Tasks with a live effort that has started and not finished.
const QString RunningSql = QStringLiteral(
    "SELECT DISTINCT entity_data.guid FROM [%1] AS tree JOIN entity_data ON entity_data.guid = tree.v"
    " JOIN field_relative_data AS link ON link.entity_id = entity_data.entity_id"
    " AND link.field_option_id = :linkOption"
    " JOIN entity_data AS effort ON effort.entity_id = link.field_value_id AND effort.deleted = 0"
    " JOIN field_startdate_data AS started ON started.entity_id = effort.entity_id"
    " LEFT JOIN field_finishdate_data AS finished ON finished.entity_id = effort.entity_id"
    " WHERE entity_data.entity_type = :taskType AND finished.field_value IS NULL");

const QString DisplayIdSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree JOIN entity_data ON entity_data.guid = tree.v"
    " JOIN field_displayid_data ON field_displayid_data.entity_id = entity_data.entity_id"
    " WHERE field_displayid_data.display_id = :matchDisplayId");

// Every word of the match in the name, or every word in the explanation.
const QString TextSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree JOIN entity_data ON entity_data.guid = tree.v"
    " WHERE entity_data.entity_id IN ("
    "SELECT entity_id FROM field_name_fts WHERE field_value MATCH :matchString_name"
    " UNION SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH :matchString_explanation)");

// %2: the placeholders of the tag names; a node passes when it carries a tag of every name.
const QString TagSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree JOIN entity_data ON entity_data.guid = tree.v"
    " JOIN field_name_data ON field_name_data.field_value IN (%2)"
    " JOIN field_tag_data ON field_tag_data.field_value_id = field_name_data.entity_id"
    " AND field_tag_data.entity_id = entity_data.entity_id"
    " WHERE entity_data.deleted = 0 GROUP BY entity_data.guid HAVING COUNT(DISTINCT field_name_data.field_value)"
    " = :tag_count");

// %2: the placeholders of the user guids.
const QString UserSql = QStringLiteral(
    "SELECT entity_data.guid FROM [%1] AS tree JOIN entity_data ON entity_data.guid = tree.v"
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
{
    const QStringList taskProperties = additionalProperties.value(EntityTypeIds::Task);
    if (!taskProperties.isEmpty()) {
        m_taskReader = std::make_unique<PropertyAccess>(session, BundleIds::Task, PropertyAccess::Remote);
        m_taskReader->setProperties(taskProperties);
    }
    const QStringList projectProperties = additionalProperties.value(EntityTypeIds::Project);
    if (!projectProperties.isEmpty()) {
        m_projectReader = std::make_unique<PropertyAccess>(session, BundleIds::Project, PropertyAccess::Remote);
        m_projectReader->setProperties(projectProperties);
    }
    const QString user = session ? session->userGuid() : QString();
    m_readDocuments =
        !user.isEmpty() && AccessValidator::instance()->validateAccess(user, WbsTreeLoading::WriteInvoice, db);
    m_userEntityId = user.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(user, db);
}

WbsTreeLoader::~WbsTreeLoader() = default;

QJsonObject WbsTreeLoader::load(const QString& rootGuid, const Filter& filter, QJsonObject& errorInfo)
{
    m_priorityNames = WbsTreeOptionNames::priorities(m_db);
    m_statusNames = WbsTreeOptionNames::statuses(m_db);
    QJsonObject document{{QStringLiteral("metaInfo"), QJsonObject{{QStringLiteral("version"), 1}}}};

    Node* root = nullptr;
    const qint32 rootType = DbEntityCache::instance()->entityTypeIdFromGuid(rootGuid, m_db);
    if (WbsTreeLoading::isTreeType(rootType)) {
        QSet<QString> path;
        root = build(rootGuid, rootType, QString(), 0, path);
    } else {
        qDebug() << "WbsTreeLoader::load: Invalid entityType" << rootType << "of guid" << rootGuid;
    }
    if (root) {
        TemporaryValueTable guids(m_db);
        guids.insertValues(m_nodesByGuid.keys());
        readValues(guids, errorInfo);
        readRunning(guids);
        if (!filter.isEmpty())
            applyFilter(guids, filter);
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

WbsTreeLoader::Node* WbsTreeLoader::build(const QString& guid, qint32 type, const QString& branch, int depth,
                                          QSet<QString>& path)
{
    if (depth > WbsServer::SharedFunctionality::MaxTreeDepth) {
        qDebug() << "WbsTreeLoader::build: tree deeper than" << WbsServer::SharedFunctionality::MaxTreeDepth
                 << "levels at" << guid;
        throw DispatchResult::ExecError;
    }
    auto owned = std::make_unique<Node>();
    Node* node = owned.get();
    node->guid = guid;
    node->type = type;
    node->entityType = type == EntityTypeIds::Task ? WbsTreeLoading::TaskName : WbsTreeLoading::ProjectName;
    node->branch = branch;
    PropertyAccess* reader = type == EntityTypeIds::Task ? m_taskReader.get() : m_projectReader.get();
    if (reader && reader->setEntityFromGuid(guid))
        node->additionalProperties = reader->readObject();
    if (m_readDocuments)
        readDocuments(node);

    const QList<QPair<QString, qint32>> children = visibleChildren(guid, type);
    const QHash<QString, QString> branchOfChild =
        type == EntityTypeIds::Project && !children.isEmpty() ? branchesOf(guid).branchOfChild
                                                              : QHash<QString, QString>();
    path.insert(guid);
    for (const auto& child : children) {
        if (path.contains(child.first)) {
            qDebug() << "WbsTreeLoader::build: left out" << child.first << "below" << guid
                     << "as it stands above it already";
            continue;
        }
        node->children.append(build(child.first, child.second, branchOfChild.value(child.first), depth + 1, path));
    }
    path.remove(guid);

    m_nodesByGuid[guid].append(node);
    m_nodes.push_back(std::move(owned));
    return node;
}

// The live task (and, below a project, project) children in link order, each once, without
// the private objects of other users.
QList<QPair<QString, qint32>> WbsTreeLoader::visibleChildren(const QString& guid, qint32 type)
{
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 taskType = entities->dbIdFromEntityType(EntityTypeIds::Task, m_db);
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::ChildrenSql);
    query.bindValue(QStringLiteral(":childOption"),
                    DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, m_db));
    query.bindValue(QStringLiteral(":taskType"), taskType);
    query.bindValue(QStringLiteral(":childType"), type == EntityTypeIds::Project
                                                      ? entities->dbIdFromEntityType(EntityTypeIds::Project, m_db)
                                                      : taskType);
    query.bindValue(QStringLiteral(":userId"), m_userEntityId);
    query.bindValue(QStringLiteral(":parentGuid"), guid);
    // Without the answer the tree could show what the user may not read.
    if (!query.exec())
        throw DispatchResult::ExecError;
    QList<QPair<QString, qint32>> children;
    QSet<QString> seen;
    while (query.next()) {
        const QString child = query.value(0).toString();
        if (seen.contains(child))
            continue;
        seen.insert(child);
        const qint32 childType = entities->entityTypeIdFromGuid(child, m_db);
        if (!WbsTreeLoading::isTreeType(childType)) {
            qDebug() << "WbsTreeLoader::build: Invalid entityType" << childType << "of guid" << child;
            continue;
        }
        children.append({child, childType});
    }
    return children;
}

const WbsTreeLoader::Branches& WbsTreeLoader::branchesOf(const QString& projectGuid)
{
    auto found = m_branches.constFind(projectGuid);
    if (found != m_branches.constEnd())
        return found.value();
    Branches branches;
    branches.branchOfChild = readBranchLinks(projectGuid);
    // The stored branch order lists branch tags; any other element, the empty entry of the
    // children without branch among them, stands for the empty branch name.
    const QStringList order =
        GenericServer::SharedFunctionality(m_session)
            .getOrderData(projectGuid, DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, m_db), 0)
            .second;
    for (int i = 0; i < order.size(); ++i)
        branches.positions.insert(m_branchNames.value(order.at(i)), i);
    return m_branches.insert(projectGuid, branches).value();
}

// Every branch link of the project, however many: child guid to its branch's name.
QHash<QString, QString> WbsTreeLoader::readBranchLinks(const QString& projectGuid)
{
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = LinkTypeIds::Branch;
    parameters.srcGuid = projectGuid;
    parameters.offsetPosition = 0;
    parameters.offsetCount = 0;
    parameters.flags = LinkServer::SharedFunctionality::ResolveContextGuid;
    const QJsonObject listing = LinkServer::SharedFunctionality(m_session).enumerateLinks(parameters);
    QHash<QString, QString> branchOfChild;
    if (!listing.value(QStringLiteral("success")).toBool())
        return branchOfChild;
    for (const QJsonValue& link : listing.value(QStringLiteral("links")).toArray()) {
        const QJsonObject entry = link.toObject();
        branchOfChild.insert(entry.value(QStringLiteral("linkedGuid")).toString(),
                             branchName(entry.value(QStringLiteral("contextGuid")).toString()));
    }
    return branchOfChild;
}

QString WbsTreeLoader::branchName(const QString& branchGuid)
{
    if (branchGuid.isEmpty())
        return QString();
    auto found = m_branchNames.constFind(branchGuid);
    if (found != m_branchNames.constEnd())
        return found.value();
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::BranchNameSql);
    query.bindValue(QStringLiteral(":guid"), branchGuid);
    const QString name = m_db->stringQuery(query);
    m_branchNames.insert(branchGuid, name);
    m_branchGuids.insert(name, branchGuid);
    return name;
}

void WbsTreeLoader::readDocuments(Node* node)
{
    node->invoices = documentsOf(node->guid, EntityTypeIds::Invoice, m_invoices);
    node->offers = documentsOf(node->guid, EntityTypeIds::Offer, m_offers);
}

// The documents of that type related to the node through its line items, then directly; a
// document reached twice comes twice. all collects each once.
QStringList WbsTreeLoader::documentsOf(const QString& guid, qint32 documentType, QSet<QString>& all)
{
    LinkServer::SharedFunctionality links(m_session);
    const QStringList lineItems =
        links.enumerateLinksFast(guid, LinkTypeIds::RelatedBy, {WbsTreeLoading::LineItemType});
    QStringList documents;
    for (const QString& lineItem : lineItems)
        documents += links.enumerateLinksFast(lineItem, LinkTypeIds::Parent, {documentType});
    documents += links.enumerateLinksFast(guid, LinkTypeIds::RelatedBy, {documentType});
    for (const QString& document : qAsConst(documents))
        all.insert(document);
    return documents;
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

void WbsTreeLoader::readValues(const TemporaryValueTable& guids, QJsonObject& errorInfo)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::ValuesSql.arg(guids.name()));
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

void WbsTreeLoader::readRunning(const TemporaryValueTable& guids)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::RunningSql.arg(guids.name()));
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
void WbsTreeLoader::applyFilter(const TemporaryValueTable& guids, const Filter& filter)
{
    QList<QSet<QString>> passing;
    const QString text = filter.text.trimmed();
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber, 10);
    const QString match = Utility::SqlQueryFilter::makeFTSMatchString(text);
    if (isNumber || !match.isEmpty()) {
        QSet<QString> byText = match.isEmpty() ? QSet<QString>() : textMatches(guids, match);
        if (isNumber)
            byText.unite(displayIdMatches(guids, number));
        passing.append(byText);
    }
    const QStringList tags = WbsTreeLoading::distinctNonEmpty(filter.tags);
    if (!tags.isEmpty())
        passing.append(tagMatches(guids, tags));
    const QStringList users = WbsTreeLoading::distinctNonEmpty(filter.users);
    if (!users.isEmpty())
        passing.append(userMatches(guids, users));
    for (const auto& node : m_nodes) {
        node->filtered = std::any_of(passing.cbegin(), passing.cend(),
                                     [&node](const QSet<QString>& set) { return !set.contains(node->guid); });
    }
}

QSet<QString> WbsTreeLoader::textMatches(const TemporaryValueTable& guids, const QString& match)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::TextSql.arg(guids.name()));
    query.bindValue(QStringLiteral(":matchString_name"), match);
    query.bindValue(QStringLiteral(":matchString_explanation"), match);
    return WbsTreeLoading::guidSet(query);
}

QSet<QString> WbsTreeLoader::displayIdMatches(const TemporaryValueTable& guids, qint64 displayId)
{
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::DisplayIdSql.arg(guids.name()));
    query.bindValue(QStringLiteral(":matchDisplayId"), displayId);
    return WbsTreeLoading::guidSet(query);
}

QSet<QString> WbsTreeLoader::tagMatches(const TemporaryValueTable& guids, const QStringList& tags)
{
    const QString prefix = QStringLiteral("tagName");
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::TagSql.arg(guids.name(), Database::makePlaceholderSequence(prefix, tags.size())));
    bindPlaceholderSequence(prefix, tags, &query);
    query.bindValue(QStringLiteral(":tag_count"), tags.size());
    return WbsTreeLoading::guidSet(query);
}

QSet<QString> WbsTreeLoader::userMatches(const TemporaryValueTable& guids, const QStringList& users)
{
    const QString prefix = QStringLiteral("userGuid");
    OrvoSqlQuery query(m_db);
    query.prepare(WbsTreeLoading::UserSql.arg(guids.name(), Database::makePlaceholderSequence(prefix, users.size())));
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
    const qint32 option = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_db);
    GenericServer::SharedFunctionality order(m_session);
    QHash<QString, int> positions;
    for (const qint32 subcontext : qAsConst(subcontexts)) {
        const QStringList list = order.getOrderData(node->guid, option, subcontext).second;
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
