#include "jsonwbslinetreeprojectnode.h"

#include "framework/entitysemantics.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "projects/projectlistdataitem.h"
#include "framework/projectsemantics.h"
#include "projects/wbschildsync.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreeprojectnode.h"
#include "projects/wbslinetreetasknode.h"

#include <QDebug>
#include <QJsonArray>

namespace {

// What the document lists of one branch, in the document's order.
struct BranchChildren
{
    QStringList tasks;
    QStringList projects;
};

void insertAction(QJsonObject& object, LineTreeSemantics::Status status)
{
    if (status == LineTreeSemantics::StatusRemove)
        object.insert(QStringLiteral("action"), QStringLiteral("remove"));
    else if (status == LineTreeSemantics::StatusAdd)
        object.insert(QStringLiteral("action"), QStringLiteral("add"));
}

// True when there is at least one such task and every one has the flag.
bool allTasks(const QVector<const LineTreeNode*>& tasks, bool (WbsLineTreeNode::*flag)() const)
{
    if (tasks.isEmpty())
        return false;
    return std::all_of(tasks.begin(), tasks.end(), [flag](const LineTreeNode* node) {
        return (static_cast<const WbsLineTreeNode*>(node)->*flag)();
    });
}

} // namespace

JsonWbsLineTreeProjectNode::JsonWbsLineTreeProjectNode(WbsLineTreeProjectNode* node, JsonWbsMetaInfo* metaInfo)
    : m_node(node)
    , m_metaInfo(metaInfo)
{
}

QString JsonWbsLineTreeProjectNode::readGuid(const QJsonObject& object)
{
    return object.value(QStringLiteral("guid")).toString();
}

bool JsonWbsLineTreeProjectNode::read(const QJsonObject& object)
{
    if (!m_node)
        return false;
    WbsLineTreeProjectNode* project = m_node;
    project->setGuid(readGuid(object));
    project->setFiltered(object.value(QStringLiteral("filtered")).toBool(false));
    project->setNodesMoved(false);
    project->setStatus(LineTreeSemantics::StatusAttached);
    project->setAdditionalProperties(object.value(QStringLiteral("additionalProperties")).toObject());
    project->dataItem()->setProjectGuid(project->guid());

    QStringList branchNames;
    QHash<QString, BranchChildren> branches;
    QHash<QString, QJsonObject> objects;
    for (const QJsonValue& value : object.value(QStringLiteral("children")).toArray()) {
        const QJsonObject child = value.toObject();
        const QString branch = child.value(QStringLiteral("branch")).toString();
        if (!branches.contains(branch))
            branchNames.append(branch);
        BranchChildren& lists = branches[branch];
        const QString guid = readGuid(child);
        switch (EntitySemantics::entityTypeFromString(child.value(QStringLiteral("entityType")).toString())) {
        case EntitySemantics::EntityTask:
            lists.tasks.append(guid);
            break;
        case EntitySemantics::EntityProject:
            lists.projects.append(guid);
            break;
        default:
            break;
        }
        objects.insert(guid, child);
    }

    const QVector<LineTreeNode*> existing = project->horizontalChildren();
    for (LineTreeNode* node : existing) {
        auto* branch = qobject_cast<WbsLineTreeBranchNode*>(node);
        if (branch && !branches.contains(branch->branchName()))
            project->removeBranch(branch);
    }
    if (branchNames.isEmpty())
        branchNames.append(QString());

    JsonWbsMetaInfo* metaInfo = m_metaInfo;
    for (const QString& name : qAsConst(branchNames)) {
        WbsLineTreeBranchNode* branch = project->existingBranchNode(name);
        if (branch)
            branch->setGuid(project->guid());
        else
            branch = project->branchNode(name);
        branch->setEmptyNode(name.isEmpty());
        // The branch now stands in the server's order; a save must not send it as moved again.
        branch->setNodesMoved(false);
        const BranchChildren lists = branches.value(name);
        WbsChildSync::sync(
            branch, WbsChildSync::List::Horizontal, lists.projects, objects,
            [metaInfo](LineTreeNode* child, const QJsonObject& childObject) {
                JsonWbsLineTreeProjectNode(qobject_cast<WbsLineTreeProjectNode*>(child), metaInfo).read(childObject);
            },
            [branch, metaInfo](const QString& guid, const QJsonObject& childObject) -> LineTreeNode* {
                auto* child = new WbsLineTreeProjectNode(branch);
                branch->dirtyObject()->connectDirtyObject(child->dirtyObject());
                child->setGuid(guid);
                JsonWbsLineTreeProjectNode(child, metaInfo).read(childObject);
                return child;
            });
        WbsChildSync::sync(
            branch, WbsChildSync::List::Vertical, lists.tasks, objects,
            [metaInfo](LineTreeNode* child, const QJsonObject& childObject) {
                JsonWbsLineTreeTaskNode(qobject_cast<WbsLineTreeTaskNode*>(child), metaInfo).read(childObject);
            },
            [branch, metaInfo](const QString& guid, const QJsonObject& childObject) -> LineTreeNode* {
                auto* child = new WbsLineTreeTaskNode(branch);
                branch->dirtyObject()->connectDirtyObject(child->dirtyObject());
                child->setGuid(guid);
                JsonWbsLineTreeTaskNode(child, metaInfo).read(childObject);
                return child;
            });
    }

    WbsChildSync::order(project, WbsChildSync::List::Horizontal, [&branchNames](const LineTreeNode* node) {
        auto* branch = qobject_cast<const WbsLineTreeBranchNode*>(node);
        const int position = branch ? branchNames.indexOf(branch->branchName()) : -1;
        return position < 0 ? std::numeric_limits<int>::max() : position;
    });

    // Covered when every task directly below the project and its branches is.
    QVector<const LineTreeNode*> tasks;
    for (const LineTreeNode* node : project->verticalChildren()) {
        if (qobject_cast<const WbsLineTreeTaskNode*>(node))
            tasks.append(node);
    }
    for (const LineTreeNode* node : project->horizontalChildren()) {
        if (!qobject_cast<const WbsLineTreeBranchNode*>(node))
            continue;
        for (const LineTreeNode* child : node->verticalChildren()) {
            if (qobject_cast<const WbsLineTreeTaskNode*>(child))
                tasks.append(child);
        }
    }
    project->setInvoiced(allTasks(tasks, &WbsLineTreeNode::invoiced));
    project->setOffered(allTasks(tasks, &WbsLineTreeNode::offered));
    return true;
}

bool JsonWbsLineTreeProjectNode::write(QJsonObject& object) const
{
    if (!m_node)
        return false;
    const ProjectListDataItem* item = m_node->dataItem();
    object.insert(QStringLiteral("guid"), m_node->guid());
    object.insert(QStringLiteral("name"), item->name());
    object.insert(QStringLiteral("displayId"), item->id());
    object.insert(QStringLiteral("color"), item->colorAsString());
    object.insert(QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject));
    object.insert(QStringLiteral("priority"), ProjectSemantics::instance()->valueFromPriority(item->priority()));
    object.insert(QStringLiteral("status"), ProjectSemantics::instance()->valueFromStatus(item->status()));

    bool moved = m_node->nodesMoved();
    QJsonArray children;
    for (LineTreeNode* node : m_node->horizontalChildren()) {
        auto* branch = qobject_cast<WbsLineTreeBranchNode*>(node);
        if (!branch) {
            qWarning() << Q_FUNC_INFO << "Could not cast child to branch";
            return false;
        }
        moved = moved || branch->nodesMoved();
        for (const QVector<LineTreeNode*>* list : {&branch->verticalChildren(), &branch->horizontalChildren()}) {
            for (LineTreeNode* childNode : *list) {
                QJsonObject child;
                insertAction(child, childNode->status());
                if (!branch->branchName().isEmpty())
                    child.insert(QStringLiteral("branch"), branch->branchName());
                if (auto* task = qobject_cast<WbsLineTreeTaskNode*>(childNode)) {
                    if (!JsonWbsLineTreeTaskNode(task, m_metaInfo).write(child)) {
                        qWarning() << Q_FUNC_INFO << "Could not write task child.";
                        return false;
                    }
                } else if (auto* subProject = qobject_cast<WbsLineTreeProjectNode*>(childNode)) {
                    if (!JsonWbsLineTreeProjectNode(subProject, m_metaInfo).write(child)) {
                        qWarning() << Q_FUNC_INFO << "Could not write project child.";
                        return false;
                    }
                } else {
                    qWarning() << Q_FUNC_INFO << "node neither task nor project.";
                    return false;
                }
                children.append(child);
            }
        }
    }
    if (moved)
        object.insert(QStringLiteral("nodesMoved"), true);
    if (!children.isEmpty())
        object.insert(QStringLiteral("children"), children);
    return true;
}
