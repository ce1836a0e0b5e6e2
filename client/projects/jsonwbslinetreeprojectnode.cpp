/*
 * Converts one project node between JSON and the tree. Reading sets the project's own values first
 * and leaves the children to a WbsLineTreeReader. Writing inserts the display values, then walks
 * the branches below the project and gathers their nodes in one flat array, calling itself for
 * sub-projects and the task writer for tasks. A failure anywhere below stops the write and passes
 * up as false.
 */
#include "jsonwbslinetreeprojectnode.h"

#include "framework/entitysemantics.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "projects/projectlistdataitem.h"
#include "framework/projectsemantics.h"
#include "projects/wbslinetreereader.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreeprojectnode.h"
#include "projects/wbslinetreetasknode.h"

#include <QDebug>
#include <QJsonArray>

namespace {

// Tells the receiver what to do with a child: StatusRemove gives "remove", StatusAdd gives "add".
// Other statuses leave the key out, so a node that merely stayed carries no action.
void insertAction(QJsonObject& object, LineTreeSemantics::Status status)
{
    if (status == LineTreeSemantics::StatusRemove)
        object.insert(QStringLiteral("action"), QStringLiteral("remove"));
    else if (status == LineTreeSemantics::StatusAdd)
        object.insert(QStringLiteral("action"), QStringLiteral("add"));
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
    readValues(object);
    // Default meta information has empty tables, so the nodes below then find no invoice or offer
    // entry.
    WbsLineTreeReader reader(m_metaInfo ? *m_metaInfo : JsonWbsMetaInfo());
    reader.readProjectChildren(m_node, object);
    reader.runToEnd();
    return true;
}

void JsonWbsLineTreeProjectNode::readValues(const QJsonObject& object) const
{
    if (!m_node)
        return;
    m_node->setGuid(readGuid(object));
    // An absent key resets its value: without "filtered" the flag turns false, and without
    // "additionalProperties" the properties become empty.
    m_node->setFiltered(object.value(QStringLiteral("filtered")).toBool(false));
    // The node now matches the document. A flag left over from local moves would be sent again by
    // the next write.
    m_node->setNodesMoved(false);
    m_node->setStatus(LineTreeSemantics::StatusAttached);
    m_node->setAdditionalProperties(object.value(QStringLiteral("additionalProperties")).toObject());
    m_node->dataItem()->setProjectGuid(m_node->guid());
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

    // A branch has no JSON object of its own, so a move within one is reported on the project.
    bool moved = m_node->nodesMoved();
    QJsonArray children;
    for (LineTreeNode* node : m_node->horizontalChildren()) {
        auto* branch = qobject_cast<WbsLineTreeBranchNode*>(node);
        if (!branch) {
            qWarning() << Q_FUNC_INFO << "Could not cast child to branch";
            return false;
        }
        moved = moved || branch->nodesMoved();
        // With vertical nodes A and B and horizontal C in the first branch, and vertical D in the
        // second, the array reads A, B, C, D.
        for (const QVector<LineTreeNode*>* list : {&branch->verticalChildren(), &branch->horizontalChildren()}) {
            for (LineTreeNode* childNode : *list) {
                QJsonObject child;
                insertAction(child, childNode->status());
                // In the flat array this key alone ties a child to its branch; children of an
                // unnamed branch go without it.
                if (!branch->branchName().isEmpty())
                    child.insert(QStringLiteral("branch"), branch->branchName());
                if (auto* task = qobject_cast<WbsLineTreeTaskNode*>(childNode)) {
                    // On failure the caller's object already holds the display values but no
                    // children, so a caller has to drop it when it gets false.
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
