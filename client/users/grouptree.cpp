/*
 * Mirrors a group list into tree nodes. sync creates the root with its two title nodes when the
 * tree has none, sorts the groups into one guid list per kind and passes each to syncGroupNodes.
 * That matches nodes to guids, ties each node to its GroupObject and has refreshMemberNodes repeat
 * the step for the members of a role. Nodes are matched by guid alone, and the hashes lead from a
 * guid back to its record.
 */
#include "grouptree.h"

#include "session/dirtyobject.h"
#include "session/linetree.h"
#include "users/groupmember.h"
#include "users/grouplistbackend.h"
#include "users/grouptypeobject.h"
#include "users/linetreegrouptypenode.h"
#include "users/linetreeimplicitgroupnode.h"
#include "users/linetreerolegroupnode.h"
#include "users/linetreeusergroupmembernode.h"

#include <QHash>
#include <QJsonObject>

namespace {

using NodeModel = GenericModel<LineTreeNode>;

// The cast is unchecked, so the list passed in must really be a GenericModel<LineTreeNode>.
NodeModel* nodesOf(GenericModelBase* list)
{
    return static_cast<NodeModel*>(list);
}

// A new node of class Node as a child of owner, its unsaved changes counted in owner's.
template<class Node>
Node* makeNode(LineTreeNode* owner, const QString& guid)
{
    auto* node = new Node(owner);
    owner->dirtyObject()->connectDirtyObject(node->dirtyObject());
    node->setGuid(guid);
    return node;
}

void refreshMemberNodes(LineTreeNode* groupNode, GroupObject* group)
{
    // Stays empty for a group that is not a role, so the sync below leaves it without member
    // nodes.
    QStringList guids;
    QHash<QString, GroupMember*> members;
    // An implicit group's members (its one user) are shown by the group's own delegate.
    if (group->groupType() == GroupSemantics::Role) {
        for (GroupMember* member : group->members()->items()) {
            guids.append(member->guid());
            members.insert(member->guid(), member);
        }
    }
    nodesOf(groupNode->verticalNodes())
        ->syncByKey(
            guids, {},
            [&members](LineTreeNode* node, const QJsonObject&) {
                // The lookup relies on the guid makeNode gives a new node; without it the member
                // would come back null and be dereferenced two lines on.
                GroupMember* member = members.value(node->guid());
                node->setUserObject(member);
                member->setLineTreeNode(node);
            },
            [groupNode](const QString& guid) { return makeNode<LineTreeUserGroupMemberNode>(groupNode, guid); });
}

void syncGroupNodes(GenericModelBase* list, LineTreeNode* root, const QStringList& guids,
                    const QHash<QString, GroupObject*>& groups)
{
    nodesOf(list)->syncByKey(
        guids, {},
        [&groups](LineTreeNode* node, const QJsonObject&) {
            GroupObject* group = groups.value(node->guid());
            node->setUserObject(group);
            group->setLineTreeNode(node);
            refreshMemberNodes(node, group);
        },
        [root, &groups](const QString& guid) -> LineTreeNode* {
            // Group nodes belong to the root wherever they stand, so a title node can be
            // rebuilt without taking the groups' nodes along.
            if (groups.value(guid)->groupType() == GroupSemantics::Role)
                return makeNode<LineTreeRoleGroupNode>(root, guid);
            return makeNode<LineTreeImplicitGroupNode>(root, guid);
        });
}

void buildRoot(GroupListBackend* list, LineTree* tree)
{
    LineTreeNode* root = tree->replaceRootNode<LineTreeNode>();
    auto* roles = makeNode<LineTreeGroupTypeNode>(root, QString());
    roles->setUserObject(list->roleTypeObject());
    auto* implicit = makeNode<LineTreeGroupTypeNode>(root, QString());
    implicit->setUserObject(list->implicitTypeObject());
    // The order of these two calls matters: sync expects the implicit title at index 0 and the
    // role title at index 1.
    root->addHorizontalNode(implicit, -1);
    root->addHorizontalNode(roles, -1);
}

} // namespace

void GroupTree::sync(GroupListBackend* list, LineTree* tree)
{
    if (!tree->rootNode())
        buildRoot(list, tree);
    LineTreeNode* root = tree->rootNode();
    auto* implicitNode = qobject_cast<LineTreeGroupTypeNode*>(root->horizontalChildren().value(0));
    auto* roleNode = qobject_cast<LineTreeGroupTypeNode*>(root->horizontalChildren().value(1));
    // A missing child ends here as well, since value() yields null beyond the end and the cast
    // keeps it null.
    if (!implicitNode || !roleNode)
        return;

    QHash<QString, GroupObject*> groups;
    QStringList implicitGuids;
    QStringList roleGuids;
    for (GroupObject* group : list->groups()->items()) {
        // The first group with a guid wins, which keeps the keys for syncByKey unique. A group of
        // another kind enters the hash but neither list: role A, implicit B, chat C and role D
        // give roleGuids A, D and implicitGuids B, and C gets no node.
        if (groups.contains(group->guid()))
            continue;
        groups.insert(group->guid(), group);
        if (group->groupType() == GroupSemantics::Implicit)
            implicitGuids.append(group->guid());
        else if (group->groupType() == GroupSemantics::Role)
            roleGuids.append(group->guid());
    }
    syncGroupNodes(roleNode->horizontalNodes(), root, roleGuids, groups);
    syncGroupNodes(implicitNode->verticalNodes(), root, implicitGuids, groups);
}
