#pragma once

#include "framework/genericmodel.h"
#include "framework/linetreesemantics.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class DirtyObject;
class LineTree;

// One node of a line tree: the object it shows (guid, userObject), its state between two saves,
// and two ordered lists of children that a view draws as a column under the node (vertical) and
// a row to its right (horizontal).
//
// A child's QObject parent is its parent node, and the root's is the tree: walks up the tree
// (parentNodeObject, tree(), findParentNode) follow the QObject parents. A caller creates a
// child with the node as parent and then adds it to one of the lists; a node that leaves a list
// is deleted later.
//
// Derived nodes (work breakdown, groups) override the drag-and-drop and delegate operations and
// emit their change signals; the base node takes no part in drag and drop.
//
// GUI thread only.
class LineTreeNode : public QObject
{
    Q_OBJECT
    /// The horizontal children, in the order the view draws them left to right.
    Q_PROPERTY(GenericModelBase* horizontalNodes READ horizontalNodes CONSTANT FINAL)
    /// The vertical children, in the order the view draws them top to bottom.
    Q_PROPERTY(GenericModelBase* verticalNodes READ verticalNodes CONSTANT FINAL)
    /// The node's unsaved changes.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The node itself, for delegates.
    Q_PROPERTY(LineTreeNode* object READ object CONSTANT FINAL)
    /// The parent node; null for the root.
    Q_PROPERTY(LineTreeNode* parentNodeObject READ parentNodeObject CONSTANT FINAL)
    /// The tree the node belongs to; null outside a tree.
    Q_PROPERTY(LineTree* lineTreeObject READ tree CONSTANT FINAL)
    /// Which of the page's delegate components draws the node.
    Q_PROPERTY(int componentIndex READ componentIndex CONSTANT FINAL)
    /// The key a drag of this node carries.
    Q_PROPERTY(QString dragKey READ dragKey NOTIFY dragKeyChanged FINAL)
    /// The drag keys a drop on this node accepts.
    Q_PROPERTY(QStringList dropKeys READ dropKeys NOTIFY dropKeysChanged FINAL)
    Q_PROPERTY(bool dropEnabled READ dropEnabled NOTIFY dropEnabledChanged FINAL)
    Q_PROPERTY(bool dragEnabled READ dragEnabled NOTIFY dragEnabledChanged FINAL)
    /// Guid of the object the node shows; empty at first.
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged FINAL)
    /// Attached, or added or removed in an editor and not saved yet.
    Q_PROPERTY(LineTreeSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    /// The node has no parent node.
    Q_PROPERTY(bool isRootNode READ isRootNode CONSTANT FINAL)
    /// Does not match the current filter; the view fades such nodes.
    Q_PROPERTY(bool filtered READ filtered NOTIFY filteredChanged FINAL)
    /// Something of the node is running (time being tracked); the view shows it.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged FINAL)
    /// The node draws no body of its own: lines to its vertical children start at its top.
    Q_PROPERTY(bool emptyNode READ emptyNode NOTIFY emptyNodeChanged FINAL)
    /// The object the node shows, if any; reads null once that object is gone.
    Q_PROPERTY(QObject* userObject READ userObject WRITE setUserObject NOTIFY userObjectChanged FINAL)

public:
    enum FindMode
    {
        // The whole subtree below the node.
        FindModeRecursive = 0,
        // The direct children only.
        FindModeChildren = 1
    };
    Q_ENUM(FindMode)

    Q_INVOKABLE explicit LineTreeNode(QObject* parent = nullptr);

    // Overridden by derived nodes; the base takes no part in drag and drop and uses delegate 0.
    virtual QStringList dropKeys() const;
    virtual QString dragKey() const;
    virtual bool dropEnabled() const;
    virtual bool dragEnabled() const;
    virtual int componentIndex() const;

    GenericModelBase* horizontalNodes() const { return m_horizontalNodes; }
    GenericModelBase* verticalNodes() const { return m_verticalNodes; }
    // Typed views of the two lists.
    const QVector<LineTreeNode*>& horizontalChildren() const { return m_horizontalNodes->items(); }
    const QVector<LineTreeNode*>& verticalChildren() const { return m_verticalNodes->items(); }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    LineTreeNode* object() { return this; }
    LineTreeNode* parentNodeObject() const;
    // The nearest LineTree among the QObject ancestors, or null.
    LineTree* tree() const;
    bool isRootNode() const;
    bool hasChildNodes() const;

    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    LineTreeSemantics::Status status() const { return m_status; }
    void setStatus(LineTreeSemantics::Status status);
    bool filtered() const { return m_filtered; }
    void setFiltered(bool filtered);
    bool running() const { return m_running; }
    void setRunning(bool running);
    bool emptyNode() const { return m_emptyNode; }
    void setEmptyNode(bool emptyNode);
    QObject* userObject() const { return m_userObject; }
    // Drops every connection from the previous object (if still alive) to this node; connecting
    // to the new one is the caller's business.
    void setUserObject(QObject* object);

    // Set by moveNode, cleared by clear(); the work-breakdown writer reads it. No signal.
    bool nodesMoved() const { return m_nodesMoved; }
    void setNodesMoved(bool moved) { m_nodesMoved = moved; }

    // index -1 appends; otherwise it must lie in 0 .. count, and any other index (like a null
    // node) adds nothing. The node's QObject parent is not changed: the caller creates it with
    // this node as parent.
    void addHorizontalNode(LineTreeNode* node, int index);
    void addVerticalNode(LineTreeNode* node, int index);
    // A node not in the list, or an index outside it, changes nothing. A removed node is
    // deleted later.
    void removeHorizontalNode(LineTreeNode* node);
    void removeVerticalNode(LineTreeNode* node);
    void removeHorizontalNodeByIndex(int index);
    void removeVerticalNodeByIndex(int index);
    // Empties both lists (their nodes are deleted later) and clears nodesMoved.
    void clear();

    // Moves a row of the list that holds node (the vertical one if both do) from fromIndex to
    // toIndex, as the view's drag gives them; false, moving nothing, when node is in neither.
    Q_INVOKABLE bool moveNode(LineTreeNode* node, int fromIndex, int toIndex);

    // Direct children first (horizontal, then vertical), then with FindModeRecursive the
    // subtrees (horizontal, then vertical). The node itself and the status play no part.
    LineTreeNode* findNode(const QString& guid, FindMode mode) const;
    // The nearest ancestor node with that guid; null when the walk leaves the nodes first.
    Q_INVOKABLE LineTreeNode* findParentNode(const QString& guid) const;

Q_SIGNALS:
    void dragKeyChanged();
    void dropKeysChanged();
    void dropEnabledChanged();
    void dragEnabledChanged();
    void guidChanged();
    void statusChanged();
    void filteredChanged();
    void runningChanged();
    void emptyNodeChanged();
    void userObjectChanged();

private:
    using NodeModel = GenericModel<LineTreeNode>;

    static void addNode(NodeModel* model, LineTreeNode* node, int index);
    static void removeNode(NodeModel* model, LineTreeNode* node);
    static void removeNodeByIndex(NodeModel* model, int index);
    static LineTreeNode* findAmong(const QVector<LineTreeNode*>& nodes, const QString& guid);

    NodeModel* m_horizontalNodes = nullptr;
    NodeModel* m_verticalNodes = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_guid;
    LineTreeSemantics::Status m_status = LineTreeSemantics::StatusAttached;
    bool m_filtered = false;
    bool m_running = false;
    bool m_emptyNode = false;
    bool m_nodesMoved = false;
    QPointer<QObject> m_userObject;
};
