/*
 * Lets a branch take in, give up and count the tasks and projects below it, while the base class
 * does the server work. An attach runs through attachThroughServer, which asks holdsDirectly
 * before the request and calls placeAttached once the server agrees. Detaching goes through
 * detachFromSubtree, and saving is handed to the parent project.
 */
#include "wbslinetreebranchnode.h"

#include "foundation/asyncresult.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/jsonwbslinetreeprojectnode.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "projects/wbslinetreeprojectnode.h"
#include "projects/wbslinetreetasknode.h"

#include <QDebug>

WbsLineTreeBranchNode::WbsLineTreeBranchNode(QObject* parent)
    : WbsLineTreeNode(parent)
{
    // A new branch has no name yet, so it starts in the state setBranchName gives an empty name.
    setEmptyNode(true);
}

QStringList WbsLineTreeBranchNode::dropKeys() const
{
    return {QStringLiteral("DragTypeTask"), QStringLiteral("DragTypeProject"), QStringLiteral("DragTypeBranch")};
}

QString WbsLineTreeBranchNode::dragKey() const
{
    return QStringLiteral("DragTypeBranch");
}

bool WbsLineTreeBranchNode::dropEnabled() const
{
    return true;
}

bool WbsLineTreeBranchNode::dragEnabled() const
{
    return true;
}

int WbsLineTreeBranchNode::componentIndex() const
{
    return 1;
}

void WbsLineTreeBranchNode::setBranchName(const QString& name)
{
    // Set ahead of the equality check, so the flag matches the name even when the call returns
    // early.
    setEmptyNode(name.isEmpty());
    if (m_branchName == name)
        return;
    m_branchName = name;
    Q_EMIT branchNameChanged();
}

AsyncResult* WbsLineTreeBranchNode::attachWbsEntity(const QString& guid, bool saveImmediate)
{
    return attachThroughServer(guid, saveImmediate);
}

AsyncResult* WbsLineTreeBranchNode::detachWbsEntity(const QString& guid, bool saveImmediate)
{
    // The status has to be read before the detach, which takes a StatusAdd node out of its holder
    // and turns a StatusAttached one into StatusRemove.
    const LineTreeNode* found = guid.isEmpty() ? nullptr : findNode(guid, FindModeRecursive);
    const bool unsaved = found && found->status() == LineTreeSemantics::StatusAdd;
    AsyncResult* result = detachFromSubtree(guid, saveImmediate, true);
    // An unsaved child taken out may have been the branch's last one.
    if (unsaved && !hasChildNodes())
        Q_EMIT requestRemoval(this);
    return result;
}

int WbsLineTreeBranchNode::countChildren(EntitySemantics::EntityType type) const
{
    int count = 0;
    for (const QVector<LineTreeNode*>* list : {&verticalChildren(), &horizontalChildren()}) {
        for (const LineTreeNode* child : *list) {
            auto* node = qobject_cast<const WbsLineTreeNode*>(child);
            if (!node)
                continue;
            const bool matches = (type == EntitySemantics::EntityProject && qobject_cast<const WbsLineTreeProjectNode*>(node))
                                 || (type == EntitySemantics::EntityTask && qobject_cast<const WbsLineTreeTaskNode*>(node));
            // Two tasks with nothing below them and a sub-project that reports three tasks give 1
            // + 1 + (0 + 3) = 5 for EntityTask.
            count += (matches ? 1 : 0) + node->countChildren(type);
        }
    }
    return count;
}

AsyncResult* WbsLineTreeBranchNode::save()
{
    if (auto* project = qobject_cast<WbsLineTreeProjectNode*>(parentNodeObject()))
        return project->save();
    return finishedResult(false);
}

bool WbsLineTreeBranchNode::holdsDirectly(const QString& guid) const
{
    // Looks at direct children only, so an entity deeper in the branch can still be attached here.
    return findNode(guid, FindModeChildren) != nullptr;
}

bool WbsLineTreeBranchNode::settlesAfterSave() const
{
    // Makes onAttachAnswer turn the placed node to StatusAttached after a confirmed save; a later
    // detach then marks it for removal instead of just taking it out.
    return true;
}

WbsLineTreeNode* WbsLineTreeBranchNode::placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo)
{
    const auto type = EntitySemantics::entityTypeFromString(nodeObject.value(QStringLiteral("entityType")).toString());
    if (type == EntitySemantics::EntityTask) {
        auto* node = makeChild<WbsLineTreeTaskNode>();
        if (!JsonWbsLineTreeTaskNode(node, &metaInfo).read(nodeObject)) {
            // The node is in neither list yet, so it can simply be deleted; the null return makes
            // onAttachAnswer leave the old place unmarked.
            delete node;
            return nullptr;
        }
        node->setStatus(LineTreeSemantics::StatusAdd);
        addVerticalNode(node, -1);
        return node;
    }
    if (type == EntitySemantics::EntityProject) {
        auto* node = makeChild<WbsLineTreeProjectNode>();
        if (!JsonWbsLineTreeProjectNode(node, &metaInfo).read(nodeObject)) {
            delete node;
            return nullptr;
        }
        node->setStatus(LineTreeSemantics::StatusAdd);
        addHorizontalNode(node, -1);
        return node;
    }
    qWarning() << Q_FUNC_INFO << "Could not identify entityType.";
    return nullptr;
}
