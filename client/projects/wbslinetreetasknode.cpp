/*
 * Supplies what is particular to tasks in a work-breakdown tree: the entity type, the drag keys,
 * the JSON reader and writer, and the subtask count. Attaching, detaching and saving are handed to
 * inherited routines; save() passes its writer along as a callback, while placeAttached() turns a
 * JSON object into a new child node.
 */
#include "wbslinetreetasknode.h"

#include "foundation/busyobject.h"
#include "session/linetree.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "session/tasklistdataitem.h"

#include <QDebug>

WbsLineTreeTaskNode::WbsLineTreeTaskNode(QObject* parent)
    : WbsLineTreeNode(parent)
    , m_dataItem(new TaskListDataItem(this))
{
    // A node created without a tree, or under a tree without a session, leaves its data item
    // without a session; nothing else in this class sets one later.
    if (LineTree* lineTree = tree(); lineTree && lineTree->session()) {
        m_dataItem->setSession(lineTree->session());
        lineTree->busyObject()->connectBusyObject(m_dataItem->busyObject());
    }
}

QStringList WbsLineTreeTaskNode::dropKeys() const
{
    return {QStringLiteral("DragTypeTask")};
}

QString WbsLineTreeTaskNode::dragKey() const
{
    return QStringLiteral("DragTypeTask");
}

int WbsLineTreeTaskNode::componentIndex() const
{
    return 2;
}

AsyncResult* WbsLineTreeTaskNode::attachWbsEntity(const QString& guid, bool saveImmediate)
{
    return attachThroughServer(guid, saveImmediate);
}

AsyncResult* WbsLineTreeTaskNode::detachWbsEntity(const QString& guid, bool saveImmediate)
{
    return detachFromSubtree(guid, saveImmediate, false);
}

int WbsLineTreeTaskNode::countChildren(EntitySemantics::EntityType type) const
{
    if (type != EntitySemantics::EntityTask)
        return 0;
    int count = 0;
    for (const QVector<LineTreeNode*>* list : {&verticalChildren(), &horizontalChildren()}) {
        for (const LineTreeNode* child : *list) {
            // A task child counts as 1 plus its own subtree: with two subtasks, one of which has a
            // subtask, the sum is (1 + 1) + (1 + 0) = 3. A child of another class is skipped with
            // everything below it.
            if (auto* task = qobject_cast<const WbsLineTreeTaskNode*>(child))
                count += 1 + task->countChildren(type);
        }
    }
    return count;
}

EntitySemantics::EntityType WbsLineTreeTaskNode::entityType() const
{
    return EntitySemantics::EntityTask;
}

AsyncResult* WbsLineTreeTaskNode::save()
{
    return saveSubtree([this](QJsonObject& rootNode) {
        JsonWbsMetaInfo metaInfo;
        return JsonWbsLineTreeTaskNode(this, &metaInfo).write(rootNode);
    });
}

void WbsLineTreeTaskNode::onCanDetachResult(const QJsonObject&)
{
}

void WbsLineTreeTaskNode::onCanMoveResult(const QJsonObject&)
{
}

bool WbsLineTreeTaskNode::holdsDirectly(const QString& guid) const
{
    return findNode(guid, FindModeChildren) != nullptr;
}

WbsLineTreeNode* WbsLineTreeTaskNode::placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo)
{
    const auto type = EntitySemantics::entityTypeFromString(nodeObject.value(QStringLiteral("entityType")).toString());
    if (type != EntitySemantics::EntityTask)
        return nullptr;
    auto* node = makeChild<WbsLineTreeTaskNode>();
    // The node joins the vertical list only after a successful read, so a half-read one can be
    // deleted here.
    if (!JsonWbsLineTreeTaskNode(node, &metaInfo).read(nodeObject)) {
        qWarning() << Q_FUNC_INFO << "Could not read childTask.";
        delete node;
        return nullptr;
    }
    // Set after the read, so that nothing read from the object can replace StatusAdd.
    node->setStatus(LineTreeSemantics::StatusAdd);
    addVerticalNode(node, -1);
    return node;
}
