#pragma once

#include "protocol/dispatchresult.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace AppServer {

class RequestEvent;

// The work of one "WbsSaveTree" request on one tree, in three steps the caller runs in order:
//
// read(): walks the nodes and collects the edit instructions, writing nothing. A node without
//   "guid", or a child that is not a non-empty object, ends the walk (reason() tells which);
//   the instructions of that walk are then not to be stored.
// checkWrites(): every object the save would change (a node that gets a child added or removed
//   or whose order is merged, every child attached or detached, every parent an "add" takes
//   the child from) must be a live task or project on which the requester holds the write
//   right of its type and write_context. Throws ParameterError or AccessDenied, with the guid
//   in the result's message, before anything is written.
// store(): creates the tags of new branch names (with write_tags), merges the orders, removes
//   the children marked "remove" and attaches those marked "add" (taking each from all its old
//   parents first). A removal or attachment the link store fails or refuses, a failing tag or
//   order write throws ExecError with the reason in the result's message; the caller's
//   transaction then rolls everything back.
//
// Runs on the request's session thread, inside the caller's transaction (checkWrites reads the
// old parents, so it belongs in that transaction too). Keeps the request and result (not
// owned). Not copyable.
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

    void checkWrites();
    // The same check for one object (the root is checked before the walk). Throws
    // ParameterError for a guid that is no live task or project, AccessDenied when the
    // requester lacks the write right of its type or write_context on it.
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

    bool readNode(const QJsonObject& node);
    // checkWrite for each guid, in order; the first refused one throws.
    void checkWritable(const QStringList& guids);
    bool fail(const QString& reason);

    // The tasks and projects holding child as their child now.
    QStringList parentsOf(const QString& child) const;

    // The branch names store() needs a tag for: those of merged orders and of attachments.
    QStringList usedBranchNames() const;
    void resolveTags();
    QString tagGuid(const QString& branch) const { return m_tagGuids.value(branch); }
    qint32 tagEntityId(const QString& branch);
    void mergeOrder(const NodeOrder& order);
    void remove(const Link& removal);
    void attach(const Attachment& attachment);
    // Sets the result's message and throws ExecError.
    [[noreturn]] void execError(const QString& message);

    RequestEvent* m_request;
    DispatchResult* m_result;
    QString m_reason;
    QList<NodeOrder> m_orders;
    QList<Link> m_removals;
    QList<Attachment> m_attachments;
    QList<Link> m_detached;
    // Branch name to the guid of its tag (absent: none found or made) and to its entity id.
    QHash<QString, QString> m_tagGuids;
    QHash<QString, qint32> m_tagIds;
    QSet<QString> m_checked;
};

} // namespace AppServer
