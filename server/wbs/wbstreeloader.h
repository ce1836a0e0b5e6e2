#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace AppServer {

class Database;
class Session;
class TemporaryValueTable;

// The working state of one tree load (WbsServer::SharedFunctionality::loadTree): the walk over
// the "child" links below a root, the node records it makes, the bulk values, the filter flags
// and the stored order, written out as the tree document. Made per load on the session's
// thread and dropped afterwards; it keeps nothing between loads.
//
// What the session's user sees: the caller has checked read_context on the root; below it,
// another user's private object is left out with everything below it, and invoices and offers
// appear only for a user holding write_invoice. A node that already stands on the path above
// it is left out (a stored cycle); a tree deeper than WbsServer::SharedFunctionality::
// MaxTreeDepth levels below its root fails the load with DispatchResult::ExecError.
//
// Every node carries its guid and type from the walk; values without a row keep a new
// record's defaults (colour 008000). A guid reached along two paths makes two nodes that both
// get its values.
//
// Children come by the stored position of their branch (a project's "child" order under
// subcontext 0), then by their stored position within it (the "branch" order under the branch
// tag's entity id, 0 for no branch and below tasks); what has no stored position follows the
// rest in the order its child links were made.
//
// The statements do not grow with the tree: the walk reads the child links of the whole tree
// with one recursive statement, values, documents, branch links and stored orders each come
// with one statement over a table of the tree's entity ids, and the additional properties of each
// type are read for all its nodes together. Every statement holds the database lock only for itself, so other
// connections' work interleaves with a load.
class WbsTreeLoader
{
public:
    // What a node must have to pass; nodes that do not pass are flagged "filtered".
    struct Filter
    {
        // A whole number also passes nodes of that display id; words must begin a word of the
        // name or the explanation.
        QString text;
        // Tag names a node must all carry.
        QStringList tags;
        // User guids, one of which must be the node's responsible user.
        QStringList users;

        bool isEmpty() const { return text.trimmed().isEmpty() && tags.isEmpty() && users.isEmpty(); }
    };

    // additionalProperties: property names by entity type id (7 task, 8 project; others are
    // ignored).
    WbsTreeLoader(Database* db, Session* session, const QMap<qint32, QStringList>& additionalProperties);
    ~WbsTreeLoader();

    // The tree document of rootGuid; errorInfo gets "success" and, for a node whose stored
    // type is neither task nor project, "reason". Throws DispatchResult::ExecError for a tree
    // too deep and for a filter whose statement fails.
    QJsonObject load(const QString& rootGuid, const Filter& filter, QJsonObject& errorInfo);

private:
    Q_DISABLE_COPY(WbsTreeLoader)

    struct Node
    {
        Node* parent = nullptr;
        QList<Node*> children;
        QString guid;
        qint32 type = 0;
        QString entityType;
        QString name;
        QString branch;
        QStringList invoices;
        QStringList offers;
        qint32 priority = 0;
        qint32 status = 0;
        qint64 color = 0;
        qint64 displayId = 0;
        bool filtered = false;
        bool running = false;
        QJsonObject additionalProperties;
    };

    // What the walk learnt of one project's branches.
    struct Branches
    {
        // Child guid to the name of its branch (empty: no branch).
        QHash<QString, QString> branchOfChild;
        // Branch name to its position in the project's stored branch order.
        QHash<QString, int> positions;
    };

    // One branch link of a project: the child and its branch tag (empty: none).
    struct BranchLink
    {
        QString child;
        QString tag;
    };

    // An ordering of a node: its relation option and subcontext.
    using OrderKey = QPair<qint32, qint32>;

    // The walk, over the child links of the whole tree read at once.
    Node* walk(const QString& rootGuid, qint32 rootType);
    Node* addNode(const QString& guid, qint32 type, Node* parent);
    // Each guid below rootGuid (and the root's) to its live task (of a project also project)
    // children, in link order, each once, without the private objects of other users.
    QHash<QString, QList<QPair<QString, qint32>>> visibleChildren(const QString& rootGuid);
    static bool standsOnPath(const Node* node, const QString& guid);

    // Branches, in the order the walk meets the projects (depth first), so that branch names
    // resolve as they always did.
    void assignBranches(Node* node);
    const Branches& branchesOf(const QString& projectGuid);
    QString branchName(const QString& tagGuid);
    void readBranchLinks(const TemporaryValueTable& tree);

    // Values of all nodes at once, over a table of the tree's entity ids.
    void readValues(const TemporaryValueTable& tree, QJsonObject& errorInfo);
    void readRunning(const TemporaryValueTable& tree);
    void readAdditionalProperties();
    void readDocuments(const TemporaryValueTable& tree);
    void readDocumentRows(const QString& sql, const TemporaryValueTable& tree);
    QJsonArray documentEntries(const QSet<QString>& guids, qint32 documentType);
    void readOrders(const TemporaryValueTable& tree);
    // As OrderStore::getOrderData gives it: guids by position, empty texts in the gaps.
    QStringList storedOrder(const QString& guid, qint32 option, qint32 subcontext) const;
    void applyFilter(const TemporaryValueTable& tree, const Filter& filter);
    QSet<QString> textMatches(const TemporaryValueTable& tree, const QString& text);
    QSet<QString> tagMatches(const TemporaryValueTable& tree, const QStringList& tags);
    QSet<QString> userMatches(const TemporaryValueTable& tree, const QStringList& users);
    QSet<QString> displayIdMatches(const TemporaryValueTable& tree, qint64 displayId);

    // Order and output.
    void sortChildren(Node* node);
    QHash<QString, int> storedChildPositions(const Node* node);
    QJsonObject nodeObject(const Node* node) const;

    Database* m_db;
    Session* m_session;
    QMap<qint32, QStringList> m_additionalProperties;
    bool m_readDocuments = false;
    qint32 m_userEntityId = 0;
    qint32 m_childOption = 0;
    qint32 m_branchOption = 0;

    // Every record, in the order the walk made them (parents before their children).
    std::vector<std::unique_ptr<Node>> m_nodes;
    // Every record of a guid (more than one for a guid reached along two paths).
    QHash<QString, QList<Node*>> m_nodesByGuid;
    // The entity id of every guid of the tree.
    QHash<QString, qint32> m_entityIds;
    // The guids whose walk found visible children (some perhaps left out as a cycle).
    QSet<QString> m_withChildren;
    QHash<QString, QList<BranchLink>> m_branchLinks;
    QHash<QString, QString> m_tagNames;
    QHash<QString, QHash<OrderKey, QMap<qint64, QString>>> m_orders;
    QHash<QString, Branches> m_branches;
    QHash<QString, QString> m_branchNames;
    QHash<QString, QString> m_branchGuids;
    QSet<QString> m_invoices;
    QSet<QString> m_offers;
    QHash<qint32, QString> m_priorityNames;
    QHash<qint32, QString> m_statusNames;
};

} // namespace AppServer
