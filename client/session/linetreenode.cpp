/*
 * Holds one node's state and its two ordered child lists. Each setter stores and signals only a
 * real change, so assigning the same value again wakes no binding. List edits go through shared
 * static helpers that check the node or the index before they touch a model. Walks upward follow
 * the QObject parents while searches downward follow the two lists, so a child is found both ways
 * only if it was created with this node as parent and also added to a list.
 */
#include "linetreenode.h"

#include "dirtyobject.h"
#include "linetree.h"

// The two models and the dirty object are made here and not replaced afterwards, which is what
// allows the header to declare their properties CONSTANT.
LineTreeNode::LineTreeNode(QObject* parent)
    : QObject(parent)
    , m_horizontalNodes(new NodeModel(this))
    , m_verticalNodes(new NodeModel(this))
    , m_dirtyObject(new DirtyObject(this))
{
}

QStringList LineTreeNode::dropKeys() const
{
    return QStringList();
}

QString LineTreeNode::dragKey() const
{
    return QString();
}

bool LineTreeNode::dropEnabled() const
{
    return false;
}

bool LineTreeNode::dragEnabled() const
{
    return false;
}

int LineTreeNode::componentIndex() const
{
    return 0;
}

LineTreeNode* LineTreeNode::parentNodeObject() const
{
    // The cast gives null for the root, whose parent is the tree and not a node, and also for a
    // node without a parent.
    return qobject_cast<LineTreeNode*>(parent());
}

LineTree* LineTreeNode::tree() const
{
    // Each call walks the whole chain up to the tree, so the cost grows with the node's depth;
    // nothing is cached that a change of parent could make stale.
    for (QObject* ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (auto* tree = qobject_cast<LineTree*>(ancestor))
            return tree;
    }
    return nullptr;
}

bool LineTreeNode::isRootNode() const
{
    // A node outside a tree that has no parent counts as a root too.
    return !parentNodeObject();
}

bool LineTreeNode::hasChildNodes() const
{
    return m_horizontalNodes->rowCount() > 0 || m_verticalNodes->rowCount() > 0;
}

void LineTreeNode::setGuid(const QString& guid)
{
    if (m_guid == guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void LineTreeNode::setStatus(LineTreeSemantics::Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void LineTreeNode::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    Q_EMIT filteredChanged();
}

void LineTreeNode::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void LineTreeNode::setEmptyNode(bool emptyNode)
{
    if (m_emptyNode == emptyNode)
        return;
    m_emptyNode = emptyNode;
    Q_EMIT emptyNodeChanged();
}

void LineTreeNode::setUserObject(QObject* object)
{
    // The stored pointer reads null once its object is destroyed, so setting null after that is no
    // change and emits nothing.
    if (m_userObject == object)
        return;
    // Handlers the caller connected for the old object must not fire for a node that shows
    // another one.
    if (m_userObject)
        disconnect(m_userObject, nullptr, this, nullptr);
    m_userObject = object;
    Q_EMIT userObjectChanged();
}

void LineTreeNode::addHorizontalNode(LineTreeNode* node, int index)
{
    addNode(m_horizontalNodes, node, index);
}

void LineTreeNode::addVerticalNode(LineTreeNode* node, int index)
{
    addNode(m_verticalNodes, node, index);
}

void LineTreeNode::removeHorizontalNode(LineTreeNode* node)
{
    removeNode(m_horizontalNodes, node);
}

void LineTreeNode::removeVerticalNode(LineTreeNode* node)
{
    removeNode(m_verticalNodes, node);
}

void LineTreeNode::removeHorizontalNodeByIndex(int index)
{
    removeNodeByIndex(m_horizontalNodes, index);
}

void LineTreeNode::removeVerticalNodeByIndex(int index)
{
    removeNodeByIndex(m_verticalNodes, index);
}

void LineTreeNode::clear()
{
    m_horizontalNodes->clear();
    m_verticalNodes->clear();
    m_nodesMoved = false;
}

bool LineTreeNode::moveNode(LineTreeNode* node, int fromIndex, int toIndex)
{
    // The node only chooses the list. Which row moves is decided by fromIndex, which is not
    // compared with the node's own position.
    NodeModel* model = nullptr;
    if (m_verticalNodes->items().contains(node))
        model = m_verticalNodes;
    else if (m_horizontalNodes->items().contains(node))
        model = m_horizontalNodes;
    // A null node is in no list.
    if (!model || !node)
        return false;
    model->move(fromIndex, toIndex);
    m_nodesMoved = true;
    return true;
}

LineTreeNode* LineTreeNode::findNode(const QString& guid, FindMode mode) const
{
    // Both lists of direct children are compared before any descent, so a direct vertical child
    // wins over a deeper horizontal descendant with the same guid.
    if (LineTreeNode* found = findAmong(horizontalChildren(), guid))
        return found;
    if (LineTreeNode* found = findAmong(verticalChildren(), guid))
        return found;
    if (mode != FindModeRecursive)
        return nullptr;
    for (const QVector<LineTreeNode*>* list : {&horizontalChildren(), &verticalChildren()}) {
        for (const LineTreeNode* child : *list) {
            // The child's own guid was compared above already; the call looks only below it, in
            // the same order, and the first hit ends the search.
            if (LineTreeNode* found = child->findNode(guid, FindModeRecursive))
                return found;
        }
    }
    return nullptr;
}

LineTreeNode* LineTreeNode::findParentNode(const QString& guid) const
{
    // The walk starts at the parent, so the node's own guid is not considered, and it ends at the
    // first QObject parent that is not a node.
    for (LineTreeNode* ancestor = parentNodeObject(); ancestor; ancestor = ancestor->parentNodeObject()) {
        if (ancestor->guid() == guid)
            return ancestor;
    }
    return nullptr;
}

void LineTreeNode::addNode(NodeModel* model, LineTreeNode* node, int index)
{
    const int count = model->rowCount();
    // With three children, -1 becomes 3 and appends, as does 3 itself; 4 or -2 adds nothing.
    if (index == -1)
        index = count;
    // An index past the end would corrupt the list; nothing is added.
    if (!node || index < 0 || index > count)
        return;
    model->insert(index, node);
}

void LineTreeNode::removeNode(NodeModel* model, LineTreeNode* node)
{
    // A null node takes the same way as one that is not in the list: -1, and nothing is removed.
    const int row = node ? model->items().indexOf(node) : -1;
    if (row >= 0)
        model->removeAt(row);
}

void LineTreeNode::removeNodeByIndex(NodeModel* model, int index)
{
    if (index >= 0 && index < model->rowCount())
        model->removeAt(index);
}

LineTreeNode* LineTreeNode::findAmong(const QVector<LineTreeNode*>& nodes, const QString& guid)
{
    // The first match in list order wins. An empty guid matches the first node whose guid has not
    // been set.
    for (LineTreeNode* node : nodes) {
        if (node->guid() == guid)
            return node;
    }
    return nullptr;
}
