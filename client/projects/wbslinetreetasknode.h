#pragma once

#include "projects/wbslinetreenode.h"

class TaskListDataItem;

// A task in a work-breakdown tree: its subtasks hang below it (vertical list only), and it takes
// only tasks. Its data item shows the task from the session's task cache.
//
// GUI thread only.
class WbsLineTreeTaskNode : public WbsLineTreeNode
{
    Q_OBJECT
    /// The task the card shows; owned by the node.
    Q_PROPERTY(TaskListDataItem* dataItem READ dataItem CONSTANT FINAL)

public:
    Q_INVOKABLE explicit WbsLineTreeTaskNode(QObject* parent = nullptr);

    QStringList dropKeys() const override;
    QString dragKey() const override;
    int componentIndex() const override;

    TaskListDataItem* dataItem() const { return m_dataItem; }

    AsyncResult* attachWbsEntity(const QString& guid, bool saveImmediate = true) override;
    // A guid outside the subtree fails.
    AsyncResult* detachWbsEntity(const QString& guid, bool saveImmediate = true) override;
    // Subtasks at every depth for EntityTask; 0 for any other type.
    int countChildren(EntitySemantics::EntityType type) const override;
    EntitySemantics::EntityType entityType() const override;
    AsyncResult* save() override;

public Q_SLOTS:
    // Answers of questions this node does not ask yet.
    void onCanDetachResult(const QJsonObject& errorInfo);
    void onCanMoveResult(const QJsonObject& errorInfo);

protected:
    bool holdsDirectly(const QString& guid) const override;
    WbsLineTreeNode* placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo) override;

private:
    TaskListDataItem* m_dataItem = nullptr;
};
