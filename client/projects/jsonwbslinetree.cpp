#include "jsonwbslinetree.h"

#include "framework/entitysemantics.h"
#include "session/linetree.h"
#include "projects/jsonwbslinetreeprojectnode.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/wbslinetreeprojectrootnode.h"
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
    if (!m_tree)
        return false;
    JsonWbsMetaInfo metaInfo;
    if (!metaInfo.read(document)) {
        qWarning() << Q_FUNC_INFO << "metaInfo missing";
        return false;
    }
    const QJsonObject rootNode = document.value(QStringLiteral("rootNode")).toObject();
    switch (EntitySemantics::entityTypeFromString(rootNode.value(QStringLiteral("entityType")).toString())) {
    case EntitySemantics::EntityTask:
        return JsonWbsLineTreeTaskNode(rootOfKind<WbsLineTreeTaskRootNode>(m_tree), &metaInfo).read(rootNode);
    case EntitySemantics::EntityProject:
        return JsonWbsLineTreeProjectNode(rootOfKind<WbsLineTreeProjectRootNode>(m_tree), &metaInfo).read(rootNode);
    default:
        qWarning() << Q_FUNC_INFO << "Could not identify entityType.";
        return false;
    }
}

bool JsonWbsLineTree::write(QJsonObject& document) const
{
    if (!m_tree)
        return false;
    QJsonObject metaInfo;
    JsonWbsMetaInfo().write(metaInfo);
    document.insert(QStringLiteral("metaInfo"), metaInfo);
    LineTreeNode* root = m_tree->rootNode();
    if (!root) {
        qWarning() << Q_FUNC_INFO << "rootNode is nullptr.";
        return false;
    }
    QJsonObject rootNode;
    JsonWbsMetaInfo writeInfo;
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
    document.insert(QStringLiteral("rootNode"), rootNode);
    return true;
}
