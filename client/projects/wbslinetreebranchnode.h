#pragma once

#include "projects/wbslinetreenode.h"

#include <QMetaType>

// One branch of a project in a work-breakdown tree: the project's tasks of that branch below it
// (vertical list) and its sub-projects beside it (horizontal list). Its guid is the owning
// project's; the empty name is the project's default branch, drawn without a label.
//
// GUI thread only.
class WbsLineTreeBranchNode : public WbsLineTreeNode
{
    Q_OBJECT
    /// Set once when the project creates the branch.
    Q_PROPERTY(QString branchName READ branchName NOTIFY branchNameChanged FINAL)

public:
    Q_INVOKABLE explicit WbsLineTreeBranchNode(QObject* parent = nullptr);

    QStringList dropKeys() const override;
    QString dragKey() const override;
    // A branch stays a target and draggable whatever its status.
    bool dropEnabled() const override;
    bool dragEnabled() const override;
    int componentIndex() const override;

    QString branchName() const { return m_branchName; }
    // The default branch (empty name) is an empty node.
    void setBranchName(const QString& name);

    AsyncResult* attachWbsEntity(const QString& guid, bool saveImmediate = true) override;
    // A guid outside the subtree succeeds: the branch holds nothing of it.
    AsyncResult* detachWbsEntity(const QString& guid, bool saveImmediate = true) override;
    // Projects and tasks at every depth below the branch.
    int countChildren(EntitySemantics::EntityType type) const override;
    // The owning project's save; fails outside a project.
    AsyncResult* save() override;

Q_SIGNALS:
    void branchNameChanged();
    // The branch lost its last child; the project removes it after the current event.
    void requestRemoval(WbsLineTreeBranchNode* branch);

protected:
    bool holdsDirectly(const QString& guid) const override;
    WbsLineTreeNode* placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo) override;
    bool settlesAfterSave() const override;

private:
    // The project places what an attach answer brings into the branch the answer names.
    friend class WbsLineTreeProjectNode;

    QString m_branchName;
};

Q_DECLARE_METATYPE(WbsLineTreeBranchNode*)
