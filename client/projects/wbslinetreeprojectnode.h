#pragma once

#include "projects/wbslinetreenode.h"

#include <QMap>
#include <QPointer>

class ProjectListDataItem;
class WbsLineTreeBranchNode;

// A project in a work-breakdown tree: it spreads its branches sideways (horizontal list, in the
// order they were made) and holds nothing else. Its data item shows the project from the
// session's project cache.
//
// GUI thread only.
class WbsLineTreeProjectNode : public WbsLineTreeNode
{
    Q_OBJECT
    /// The project the card shows; owned by the node.
    Q_PROPERTY(ProjectListDataItem* dataItem READ dataItem CONSTANT FINAL)

public:
    Q_INVOKABLE explicit WbsLineTreeProjectNode(QObject* parent = nullptr);

    QStringList dropKeys() const override;
    QString dragKey() const override;
    int componentIndex() const override;

    ProjectListDataItem* dataItem() const { return m_dataItem; }

    // The branch of that name, made (and appended) when missing; never null.
    Q_INVOKABLE WbsLineTreeBranchNode* branchNode(const QString& branchName);
    // The branch of that name or null; makes nothing.
    WbsLineTreeBranchNode* existingBranchNode(const QString& branchName) const;

    // Lands in the branch the answer names (the default branch without one).
    AsyncResult* attachWbsEntity(const QString& guid, bool saveImmediate = true) override;
    // Passed on to the node that holds the entity; fails when the subtree has none.
    AsyncResult* detachWbsEntity(const QString& guid, bool saveImmediate = true) override;
    // Over all branches, at every depth.
    int countChildren(EntitySemantics::EntityType type) const override;
    EntitySemantics::EntityType entityType() const override;
    AsyncResult* save() override;

public Q_SLOTS:
    // Forgets the branch, takes it out of the list (deleted later) and marks the project dirty.
    void removeBranch(WbsLineTreeBranchNode* branch);

protected:
    bool holdsDirectly(const QString& guid) const override;
    WbsLineTreeNode* placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo) override;
    bool settlesAfterSave() const override;

private:
    ProjectListDataItem* m_dataItem = nullptr;
    // Names the branches; the list owns them.
    QMap<QString, QPointer<WbsLineTreeBranchNode>> m_branches;
};
