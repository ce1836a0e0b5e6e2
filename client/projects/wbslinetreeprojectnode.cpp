/*
 * Turns work on a project into work on its branches. The branches stand in the horizontal list,
 * and an index by name finds them again, so making or removing one has to touch both. An attach
 * goes to the server first and then lands in the branch named by the answer, while a detach goes
 * straight to the parent of the entity found. Counting adds up the branches, and saving writes the
 * project as the root of the document.
 */
#include "wbslinetreeprojectnode.h"

#include "foundation/busyobject.h"
#include "session/linetree.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/jsonwbslinetreeprojectnode.h"
#include "projects/projectlistdataitem.h"
#include "projects/wbslinetreebranchnode.h"

WbsLineTreeProjectNode::WbsLineTreeProjectNode(QObject* parent)
    : WbsLineTreeNode(parent)
    , m_dataItem(new ProjectListDataItem(this))
{
    // Without a tree or a session the data item is left as constructed. With them, its loading
    // also counts as work of the tree, because the busy objects are joined.
    if (LineTree* lineTree = tree(); lineTree && lineTree->session()) {
        m_dataItem->setSession(lineTree->session());
        lineTree->busyObject()->connectBusyObject(m_dataItem->busyObject());
    }
}

QStringList WbsLineTreeProjectNode::dropKeys() const
{
    return {QStringLiteral("DragTypeTask"), QStringLiteral("DragTypeProject")};
}

QString WbsLineTreeProjectNode::dragKey() const
{
    return QStringLiteral("DragTypeProject");
}

int WbsLineTreeProjectNode::componentIndex() const
{
    return 0;
}

WbsLineTreeBranchNode* WbsLineTreeProjectNode::branchNode(const QString& branchName)
{
    if (WbsLineTreeBranchNode* existing = existingBranchNode(branchName))
        return existing;
    // A queued connection stores its arguments in an event, so the pointer type must be known to
    // the meta-object system. The static runs the registration once.
    static const int registered = qRegisterMetaType<WbsLineTreeBranchNode*>();
    Q_UNUSED(registered)
    auto* branch = makeChild<WbsLineTreeBranchNode>();
    // Queued: the branch asks from inside its own detach.
    connect(branch, &WbsLineTreeBranchNode::requestRemoval, this, &WbsLineTreeProjectNode::removeBranch,
            Qt::QueuedConnection);
    // Name and guid are set before the branch enters the list, so it is complete when the list
    // first shows it. The guid is the project's own.
    branch->setBranchName(branchName);
    branch->setGuid(guid());
    addHorizontalNode(branch, -1);
    m_branches.insert(branchName, branch);
    return branch;
}

WbsLineTreeBranchNode* WbsLineTreeProjectNode::existingBranchNode(const QString& branchName) const
{
    // A branch destroyed elsewhere reads as null, since its QPointer clears itself; branchNode
    // then makes a new one under that name.
    return m_branches.value(branchName);
}

void WbsLineTreeProjectNode::removeBranch(WbsLineTreeBranchNode* branch)
{
    if (!branch)
        return;
    // Only the index entry that names this very branch goes.
    if (m_branches.value(branch->branchName()) == branch)
        m_branches.remove(branch->branchName());
    removeHorizontalNode(branch);
    dirtyObject()->setDirty(true);
}

AsyncResult* WbsLineTreeProjectNode::attachWbsEntity(const QString& guid, bool saveImmediate)
{
    return attachThroughServer(guid, saveImmediate);
}

AsyncResult* WbsLineTreeProjectNode::detachWbsEntity(const QString& guid, bool saveImmediate)
{
    LineTreeNode* found = findNode(guid, FindModeRecursive);
    // Null for an unknown guid and for a hit whose parent is not a WbsLineTreeNode; both end as a
    // failed result.
    auto* holder = found ? qobject_cast<WbsLineTreeNode*>(found->parentNodeObject()) : nullptr;
    if (!holder)
        return finishedResult(false);
    return holder->detachWbsEntity(guid, saveImmediate);
}

int WbsLineTreeProjectNode::countChildren(EntitySemantics::EntityType type) const
{
    int count = 0;
    for (const LineTreeNode* child : horizontalChildren()) {
        if (auto* branch = qobject_cast<const WbsLineTreeBranchNode*>(child))
            count += branch->countChildren(type);
    }
    return count;
}

EntitySemantics::EntityType WbsLineTreeProjectNode::entityType() const
{
    return EntitySemantics::EntityProject;
}

AsyncResult* WbsLineTreeProjectNode::save()
{
    // Runs when saveSubtree calls it, so the node is written as it stands then.
    return saveSubtree([this](QJsonObject& rootNode) {
        JsonWbsMetaInfo metaInfo;
        return JsonWbsLineTreeProjectNode(this, &metaInfo).write(rootNode);
    });
}

bool WbsLineTreeProjectNode::holdsDirectly(const QString& guid) const
{
    // Named branches are not looked at: the answer may move the entity between branches.
    const WbsLineTreeBranchNode* defaultBranch = existingBranchNode(QString());
    return defaultBranch && defaultBranch->findNode(guid, FindModeChildren);
}

WbsLineTreeNode* WbsLineTreeProjectNode::placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo)
{
    // An answer without a branch field gives an empty name and so the default branch.
    WbsLineTreeBranchNode* branch = branchNode(nodeObject.value(QStringLiteral("branch")).toString());
    return branch->placeAttached(nodeObject, metaInfo);
}

bool WbsLineTreeProjectNode::settlesAfterSave() const
{
    return true;
}
