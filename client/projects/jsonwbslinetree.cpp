/*
 * Moves a work-breakdown document between JSON and a line tree. Reading takes the meta information
 * first, because nodes look up their invoices and offers in it, then picks the root class by the
 * document's entityType, fills the root's own values and leaves its children to a reader. The
 * method read runs that reader to its end, while startRead hands it to the caller. Writing starts
 * at the root and lets the task and project writers recurse through the subtree.
 */
#include "jsonwbslinetree.h"

#include "framework/entitysemantics.h"
#include "session/linetree.h"
#include "projects/jsonwbslinetreeprojectnode.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/wbslinetreeprojectrootnode.h"
#include "projects/wbslinetreereader.h"
#include "projects/wbslinetreetaskrootnode.h"

#include <QDebug>

namespace {

// The tree's root when it is of class Root already, else a new one in its place.
template<class Root>
Root* rootOfKind(LineTree* tree)
{
    if (auto* root = qobject_cast<Root*>(tree->rootNode()))
        return root;
    return tree->replaceRootNode<Root>();
}

} // namespace

JsonWbsLineTree::JsonWbsLineTree(LineTree* tree)
    : m_tree(tree)
{
}

bool JsonWbsLineTree::read(const QJsonObject& document)
{
    std::unique_ptr<WbsLineTreeReader> reader = startRead(document);
    if (!reader)
        return false;
    reader->runToEnd();
    return reader->ok();
}

std::unique_ptr<WbsLineTreeReader> JsonWbsLineTree::startRead(const QJsonObject& document)
{
    if (!m_tree)
        return nullptr;
    JsonWbsMetaInfo metaInfo;
    if (!metaInfo.read(document)) {
        qWarning() << Q_FUNC_INFO << "metaInfo missing";
        return nullptr;
    }
    const QJsonObject rootNode = document.value(QStringLiteral("rootNode")).toObject();
    auto reader = std::make_unique<WbsLineTreeReader>(metaInfo);
    switch (EntitySemantics::entityTypeFromString(rootNode.value(QStringLiteral("entityType")).toString())) {
    case EntitySemantics::EntityTask: {
        auto* root = rootOfKind<WbsLineTreeTaskRootNode>(m_tree);
        // The wrapper is a temporary that borrows metaInfo for this one call, in which the root's
        // invoiced and offered marks are derived.
        JsonWbsLineTreeTaskNode(root, &metaInfo).readValues(rootNode);
        reader->readTaskChildren(root, rootNode, true);
        return reader;
    }
    case EntitySemantics::EntityProject: {
        auto* root = rootOfKind<WbsLineTreeProjectRootNode>(m_tree);
        JsonWbsLineTreeProjectNode(root, &metaInfo).readValues(rootNode);
        reader->readProjectChildren(root, rootNode);
        return reader;
    }
    // The root is replaced only inside the cases above, so an unknown entityType leaves the tree's
    // old content in place.
    default:
        qWarning() << Q_FUNC_INFO << "Could not identify entityType.";
        return nullptr;
    }
}

bool JsonWbsLineTree::write(QJsonObject& document) const
{
    if (!m_tree)
        return false;
    QJsonObject metaInfo;
    // A default object writes version 1, whatever version the tree was read from.
    JsonWbsMetaInfo().write(metaInfo);
    document.insert(QStringLiteral("metaInfo"), metaInfo);
    LineTreeNode* root = m_tree->rootNode();
    if (!root) {
        qWarning() << Q_FUNC_INFO << "rootNode is nullptr.";
        return false;
    }
    QJsonObject rootNode;
    // Empty tables are enough here, as the node writers hand the meta information down without
    // looking anything up.
    JsonWbsMetaInfo writeInfo;
    // The cast accepts derived classes too, so the task root that startRead creates passes this
    // test.
    if (auto* task = qobject_cast<WbsLineTreeTaskNode*>(root)) {
        if (!JsonWbsLineTreeTaskNode(task, &writeInfo).write(rootNode)) {
            qWarning() << Q_FUNC_INFO << "Could not write rootTask.";
            return false;
        }
    } else if (auto* project = qobject_cast<WbsLineTreeProjectNode*>(root)) {
        if (!JsonWbsLineTreeProjectNode(project, &writeInfo).write(rootNode)) {
            qWarning() << Q_FUNC_INFO << "Could not write rootProject.";
            return false;
        }
    } else {
        qWarning() << Q_FUNC_INFO << "rootNode neither task nor project.";
        return false;
    }
    // Inserted after the whole subtree has been written, so a failure deeper down puts no
    // half-filled root into the document.
    document.insert(QStringLiteral("rootNode"), rootNode);
    return true;
}
