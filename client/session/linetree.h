#pragma once

#include "framework/linetreesemantics.h"

#include <QObject>
#include <QString>

class BusyObject;
class DirtyObject;
class LineTreeNode;
class OrvoSession;

// The tree a line-tree view draws: one root node (whose QObject parent is the tree) with its
// subtrees, the tree's unsaved changes and busy state, and whether the user may change it.
//
// Derived trees load their nodes: they emit aboutToLoad(), replace the root with
// replaceRootNode<T>(), fill the lists and emit loaded().
//
// GUI thread only.
class LineTree : public QObject
{
    Q_OBJECT
    /// The root node; null until a loader sets one.
    Q_PROPERTY(LineTreeNode* rootNode READ rootNode NOTIFY rootNodeChanged FINAL)
    /// A second node slot that only clear() touches.
    Q_PROPERTY(LineTreeNode* backNode READ backNode NOTIFY backNodeChanged FINAL)
    /// The tree's unsaved changes; the root's are connected to it.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// Busy while the tree loads or saves.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT FINAL)
    /// The client session, kept by the dirty object.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    /// Whether the user may change the tree; true at first.
    Q_PROPERTY(bool writeAccess READ writeAccess NOTIFY writeAccessChanged FINAL)

public:
    explicit LineTree(QObject* parent = nullptr);

    LineTreeNode* rootNode() const { return m_rootNode; }
    LineTreeNode* backNode() const { return m_backNode; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    BusyObject* busyObject() const { return m_busyObject; }
    OrvoSession* session() const;
    void setSession(OrvoSession* session);
    bool writeAccess() const { return m_writeAccess; }
    void setWriteAccess(bool writeAccess);

    // Drops the back node and the root (each deleted later), emitting their change signals.
    void clear();

    // Replaces the root with a new node of class Node made with the tree as parent; the old
    // root is deleted later. The tree's dirty state follows the new root's.
    template<class Node = LineTreeNode>
    Node* replaceRootNode()
    {
        auto* node = new Node(this);
        adoptRootNode(node);
        return node;
    }

    // Depth first from the root: a node, then its vertical subtrees, then its horizontal ones.
    // The first node whose guid equals guid and whose status is not ignoredStatus; null without
    // a root. The default skips nodes without a status.
    Q_INVOKABLE LineTreeNode* findNode(const QString& guid, LineTreeSemantics::Status ignoredStatus) const;
    Q_INVOKABLE LineTreeNode* findNode(const QString& guid) const;

Q_SIGNALS:
    void rootNodeChanged();
    void backNodeChanged();
    void sessionChanged();
    void writeAccessChanged();
    void aboutToLoad();
    void loaded();

private:
    void adoptRootNode(LineTreeNode* node);

    DirtyObject* m_dirtyObject = nullptr;
    BusyObject* m_busyObject = nullptr;
    LineTreeNode* m_rootNode = nullptr;
    LineTreeNode* m_backNode = nullptr;
    bool m_writeAccess = true;
};
