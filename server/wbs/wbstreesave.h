#pragma once

#include "protocol/dispatchresult.h"
#include "schema/dbentitycache.h"
#include "wbs/wbsorderbatch.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace AppServer {

class RequestEvent;

// The work of one "WbsSaveTree" request on one tree, in steps the caller runs in order:
//
// read(): walks the nodes and collects the edit instructions, touching no database. A node
//   without "guid", or a child that is not a non-empty object, ends the walk (reason() tells
//   which); the instructions of that walk are then not to be stored.
// prepare(): reads what the checks and the writes need: the verdicts on every object the save
//   would change (only the root's after a failed walk), the old parents of attached children,
//   the stored orders of the nodes to merge (those that list children) and the tags of their
//   branch names. It writes nothing and holds the database lock only statement by statement, so
//   it can run before the save's transaction; what it read stays valid while isCurrent().
// checkWrites() (and checkWrite() for the root): every object the save would change (a node that
//   gets a child added or removed or whose order is merged, every child attached or detached,
//   every parent an "add" takes the child from) must be a live task or project on which the
//   requester holds the write right of its type and write_context. Throws ParameterError or
//   AccessDenied, with the guid in the result's message, before anything is written.
// store(): creates the tags of new branch names (with write_tags), merges the orders, removes
//   the children marked "remove" and attaches those marked "add" (taking each from all its old
//   parents first). A removal or attachment the link store fails or refuses, a failing tag or
//   order write throws ExecError with the reason in the result's message; the caller's
//   transaction then rolls everything back.
//
// The checks and store() belong in the caller's transaction, with what prepare() read while
// nothing has been committed since it began; otherwise the caller runs prepare() again inside
// the transaction, so checks and writes always see the same rows. Runs on the request's session
// thread. Keeps the request and result (not owned). Not copyable.
class WbsTreeSave
{
public:
    // A child taken from (or, below, put under) a parent.
    struct Link
    {
        QString parent;
        QString child;
    };
    // A child put under parent in the branch of that name (empty: no branch).
    struct Attachment
    {
        QString parent;
        QString child;
        QString branch;
    };

    WbsTreeSave(RequestEvent* request, DispatchResult* result);

    // Whether no node lies more than levels below node (children that are no objects do not
    // count). Recurses at most levels + 1 deep.
    static bool withinDepth(const QJsonObject& node, int levels);

    // False when the walk failed; reason() then holds the German text for the client.
    bool read(const QJsonObject& rootNode);
    QString reason() const { return m_reason; }

    // rootGuid: the root, judged even after a failed walk (empty: none).
    void prepare(const QString& rootGuid);
    // Whether nothing has been committed since prepare() began, by this process's connections
    // or another program's.
    bool isCurrent();

    void checkWrites();
    // The same check for one object that prepare() judged (the root is checked before the
    // walk's result counts). Throws ParameterError for a guid that is no live task or project,
    // AccessDenied when the requester lacks the write right of its type or write_context on it.
    void checkWrite(const QString& guid);
    void store();

    // In the order of the walk.
    const QList<Link>& removals() const { return m_removals; }
    const QList<Attachment>& attachments() const { return m_attachments; }
    // What store() actually took away: the removals, then for each attachment its old parents.
    const QList<Link>& detached() const { return m_detached; }

private:
    Q_DISABLE_COPY(WbsTreeSave)

    // A node whose order is merged: its branch names in order of first appearance among its
    // children, and per branch name its children that stay or come, in display order.
    struct NodeOrder
    {
        QString guid;
        QStringList branches;
        QHash<QString, QStringList> children;
    };

    // A refusal prepare() found: the response code and the result's message.
    struct Refusal
    {
        DispatchResult::ResponseCode code = DispatchResult::OK;
        QString message;
    };

    bool readNode(const QJsonObject& node);
    bool fail(const QString& reason);

    // Every object the walk's instructions would change, in the order they are checked.
    QStringList changedObjects();
    // The refusals of the guids: no live task or project, or not writable by the requester.
    void judge(const QStringList& guids);
    QSet<QString> liveGuids(const QHash<QString, DbEntityCache::CachedProperties>& records) const;
    // checkWrite for each guid, in order; the first refused one throws.
    void checkWritable(const QStringList& guids);

    // The tasks and projects holding child as their child now.
    QStringList parentsOf(const QString& child) const;

    // The branch names store() needs a tag for: those of merged orders and of attachments.
    QStringList usedBranchNames() const;
    void findTags();
    void createTags();
    QString tagGuid(const QString& branch) const { return m_tagGuids.value(branch); }
    qint32 tagEntityId(const QString& branch);
    void mergeOrders();
    void mergeOrder(const NodeOrder& order);
    void remove(const Link& removal);
    void attach(const Attachment& attachment);
    // Sets the result's message and throws ExecError.
    [[noreturn]] void execError(const QString& message);

    RequestEvent* m_request;
    DispatchResult* m_result;
    QString m_reason;
    bool m_walked = false;
    QList<NodeOrder> m_orders;
    QList<Link> m_removals;
    QList<Attachment> m_attachments;
    QList<Link> m_detached;

    // What prepare() read, and when.
    qint64 m_dataVersion = -1;
    quint64 m_generation = 0;
    QHash<QString, Refusal> m_refusals;
    QSet<QString> m_judged;
    QHash<QString, QStringList> m_oldParents;
    WbsOrderBatch m_storedOrders;
    bool m_ordersRead = false;
    // Branch name to the guid of its tag (absent: none found or made) and to its entity id.
    QHash<QString, QString> m_tagGuids;
    QHash<QString, qint32> m_tagIds;
};

} // namespace AppServer
