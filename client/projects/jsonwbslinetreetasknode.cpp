/*
 * Converts one task node between JSON and the tree. Reading sets the task's own values, derives
 * its invoiced and offered marks from the documents listed on it and lets a WbsLineTreeReader work
 * through the subtasks. Writing takes the display values from the task's data item and recurses
 * through the children, so one call covers the subtree. The meta information matters for reading;
 * writing merely hands it down.
 */
#include "jsonwbslinetreetasknode.h"

#include "framework/entitysemantics.h"
#include "framework/invoicesemantics.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/wbslinetreereader.h"
#include "projects/wbslinetreetasknode.h"
#include "session/tasklistdataitem.h"
#include "framework/tasksemantics.h"

#include <QDebug>
#include <QJsonArray>

namespace {

// Covered when one listed document is not deprecated; a guid the tables lack counts as covering.
bool covered(const QJsonArray& guids, const std::function<QJsonObject(const QString&)>& lookup)
{
    // An empty list is not covered. Of two guids, the first deprecated and the second not, the
    // loop passes over the first and returns true at the second; with both deprecated it falls
    // through to false.
    for (const QJsonValue& guid : guids) {
        const QString status = lookup(guid.toString()).value(QStringLiteral("status")).toString();
        if (InvoiceSemantics::instance()->statusFromValue(status) != InvoiceSemantics::Deprecated)
            return true;
    }
    return false;
}

} // namespace

JsonWbsLineTreeTaskNode::JsonWbsLineTreeTaskNode(WbsLineTreeTaskNode* node, JsonWbsMetaInfo* metaInfo)
    : m_node(node)
    , m_metaInfo(metaInfo)
{
}

QString JsonWbsLineTreeTaskNode::readGuid(const QJsonObject& object)
{
    return object.value(QStringLiteral("guid")).toString();
}

bool JsonWbsLineTreeTaskNode::read(const QJsonObject& object)
{
    if (!m_node)
        return false;
    readValues(object);
    WbsLineTreeReader reader(m_metaInfo ? *m_metaInfo : JsonWbsMetaInfo());
    reader.readTaskChildren(m_node, object, true);
    reader.runToEnd();
    // Asked after runToEnd, because the steps that read the children run there.
    return reader.ok();
}

void JsonWbsLineTreeTaskNode::readValues(const QJsonObject& object) const
{
    if (!m_node)
        return;
    m_node->setGuid(readGuid(object));
    m_node->setFiltered(object.value(QStringLiteral("filtered")).toBool(false));
    m_node->setRunning(object.value(QStringLiteral("running")).toBool(false));
    m_node->setNodesMoved(false);
    // Clears an earlier add or remove mark, which the parent's write would otherwise send as an
    // action again.
    m_node->setStatus(LineTreeSemantics::StatusAttached);
    m_node->setAdditionalProperties(object.value(QStringLiteral("additionalProperties")).toObject());
    JsonWbsMetaInfo* metaInfo = m_metaInfo;
    m_node->setInvoiced(covered(object.value(QStringLiteral("invoices")).toArray(), [metaInfo](const QString& guid) {
        // Without meta information the lookup gives an empty object, the same answer as for a guid
        // that the table lacks.
        return metaInfo ? metaInfo->invoiceObject(guid) : QJsonObject();
    }));
    m_node->setOffered(covered(object.value(QStringLiteral("offers")).toArray(), [metaInfo](const QString& guid) {
        return metaInfo ? metaInfo->offerObject(guid) : QJsonObject();
    }));
    // Needs the new guid, so it has to follow setGuid above.
    m_node->dataItem()->setTaskGuid(m_node->guid());
}

bool JsonWbsLineTreeTaskNode::write(QJsonObject& object) const
{
    if (!m_node)
        return false;
    // Writes less than readValues takes in: the filtered, running, invoiced and offered marks and
    // the additional properties are not sent back.
    const TaskListDataItem* item = m_node->dataItem();
    object.insert(QStringLiteral("guid"), m_node->guid());
    object.insert(QStringLiteral("name"), item->name());
    object.insert(QStringLiteral("displayId"), item->id());
    object.insert(QStringLiteral("color"), item->colorAsString());
    object.insert(QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask));
    object.insert(QStringLiteral("priority"), TaskSemantics::valueFromPriority(item->priority()));
    object.insert(QStringLiteral("status"), TaskSemantics::valueFromStatus(item->status()));

    QJsonArray children;
    for (const QVector<LineTreeNode*>* list : {&m_node->verticalChildren(), &m_node->horizontalChildren()}) {
        for (LineTreeNode* node : *list) {
            auto* task = qobject_cast<WbsLineTreeTaskNode*>(node);
            if (!task) {
                qWarning() << Q_FUNC_INFO << "Could not cast task child to task";
                return false;
            }
            QJsonObject child;
            // The parent sets the action, since a task's own write does not add one for itself. A
            // task written as the document's root therefore carries none.
            if (task->status() == LineTreeSemantics::StatusRemove)
                child.insert(QStringLiteral("action"), QStringLiteral("remove"));
            else if (task->status() == LineTreeSemantics::StatusAdd)
                child.insert(QStringLiteral("action"), QStringLiteral("add"));
            if (!JsonWbsLineTreeTaskNode(task, m_metaInfo).write(child)) {
                qWarning() << Q_FUNC_INFO << "Failed writing taskChild into json.";
                // One failing subtask fails the whole write, up to the root, instead of sending a
                // list with a gap.
                return false;
            }
            children.append(child);
        }
    }
    if (m_node->nodesMoved())
        object.insert(QStringLiteral("nodesMoved"), true);
    if (!children.isEmpty())
        object.insert(QStringLiteral("children"), children);
    return true;
}
