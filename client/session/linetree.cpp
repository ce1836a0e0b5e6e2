/*
 * Holds the nodes of one line tree for a view and lets loaders swap the root. Session and unsaved
 * changes live in the dirty object, to which each new root is connected. Setters return early on
 * an equal value, so their signals mean a real change.
 */
#include "linetree.h"

#include "dirtyobject.h"
#include "foundation/busyobject.h"
#include "linetreenode.h"

namespace {

// A node passed over for its status still has its children searched, so a match below it is found.
LineTreeNode* findInSubtree(LineTreeNode* node, const QString& guid, LineTreeSemantics::Status ignoredStatus)
{
    if (node->guid() == guid && node->status() != ignoredStatus)
        return node;
    for (const QVector<LineTreeNode*>* list : {&node->verticalChildren(), &node->horizontalChildren()}) {
        for (LineTreeNode* child : *list) {
            if (LineTreeNode* found = findInSubtree(child, guid, ignoredStatus))
                return found;
        }
    }
    return nullptr;
}

} // namespace

LineTree::LineTree(QObject* parent)
    : QObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_busyObject(new BusyObject(this))
{
    m_busyObject->setObjectName(QStringLiteral("LineTree"));
}

OrvoSession* LineTree::session() const
{
    return m_dirtyObject->session();
}

void LineTree::setSession(OrvoSession* session)
{
    if (session == m_dirtyObject->session())
        return;
    m_dirtyObject->setSession(session);
    Q_EMIT sessionChanged();
}

void LineTree::setWriteAccess(bool writeAccess)
{
    if (m_writeAccess == writeAccess)
        return;
    m_writeAccess = writeAccess;
    Q_EMIT writeAccessChanged();
}

void LineTree::clear()
{
    if (m_backNode) {
        m_backNode->deleteLater();
        m_backNode = nullptr;
        Q_EMIT backNodeChanged();
    }
    if (m_rootNode) {
        m_rootNode->deleteLater();
        // Null before the signal, so a slot reading the root finds none; the object itself lives
        // until the event loop deletes it.
        m_rootNode = nullptr;
        Q_EMIT rootNodeChanged();
    }
}

LineTreeNode* LineTree::findNode(const QString& guid, LineTreeSemantics::Status ignoredStatus) const
{
    return m_rootNode ? findInSubtree(m_rootNode, guid, ignoredStatus) : nullptr;
}

LineTreeNode* LineTree::findNode(const QString& guid) const
{
    return findNode(guid, LineTreeSemantics::StatusUndefined);
}

void LineTree::adoptRootNode(LineTreeNode* node)
{
    if (m_rootNode)
        m_rootNode->deleteLater();
    m_rootNode = node;
    // Connected before the signal, so listeners find the dirty state in place. The lists of the
    // new root are filled by the loader only afterwards.
    m_dirtyObject->connectDirtyObject(node->dirtyObject());
    Q_EMIT rootNodeChanged();
}
