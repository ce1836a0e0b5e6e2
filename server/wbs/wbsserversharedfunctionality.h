#pragma once

#include "wbs/wbsserver.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class Session;

// Builds the document of one work-breakdown tree: under a root task or project, the tasks and
// sub-projects reached by "child" links, each as a node object with its values, children in the
// order users stored.
//
// Storage read: a project holds each child also by a "branch" link whose context is the tag
// naming the child's branch. A node's branch order is its order data under the "child" relation
// option and subcontext 0 (branch tag guids, an empty entry for the children without branch);
// the order of the children within one branch is its order data under the "branch" relation
// option with the branch tag's entity id as subcontext (0 without branch, and below tasks).
//
// Document: {"metaInfo": {"version": 1}, "rootNode": node, "invoices": [...], "offers": [...]}.
//
// Holds the database and the session it works for (neither owned). A plain value made per use
// on the session's thread; it keeps nothing between calls.
class WbsServer::SharedFunctionality
{
public:
    // Most levels a tree may have below its root (save refuses deeper trees, load fails on them).
    static constexpr int MaxTreeDepth = 256;

    SharedFunctionality(Database* db, Session* session);

    // The tree under rootGuid. errorInfo gets "success" and, when a node's stored type is neither
    // task nor project, "reason". additionalProperties maps entity type ids (7, 8; others are
    // ignored) to property names read into each node's "additionalProperties". Throws
    // DispatchResult::AccessDenied when the session's user may not read the root (read_context)
    // and DispatchResult::ExecError for a stored tree deeper than MaxTreeDepth levels or a
    // filter statement that failed. Below the root, other users' private objects are left out
    // with their subtrees, a node already standing above itself is left out, and "invoices" and
    // "offers" appear only for users holding write_invoice (WbsTreeLoader). With a filter, nodes
    // that fail it carry "filtered": a node passes when each of its words begins a word of its
    // name or explanation (or, for a whole number, its display id equals it), it carries every
    // tag of tagFilter and one of userFilter is its responsible user; parts left empty pass all.
    QJsonObject loadTree(const QString& rootGuid, QJsonObject& errorInfo, const QString& filterString,
                         const QStringList& tagFilter, const QStringList& userFilter,
                         const QMap<qint32, QStringList>& additionalProperties) const;

private:
    Database* m_db;
    Session* m_session;
};

} // namespace AppServer
