// The group tree of a group list: the title nodes, one node per implicit group and role and one
// per role member, in the list's order; the kinds the view picks its delegates and drags by;
// the tree following edits of the list; users dragged onto roles; and a refresh that keeps the
// nodes that stay.

#include "session/dirtyobject.h"
#include "session/linetree.h"
#include "users/groupmember.h"
#include "users/grouplistbackend.h"
#include "users/grouptypeobject.h"
#include "users/linetreerolegroupnode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// Short guids keep the expectations readable; the tree only compares them.
QJsonArray groups(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

const char* const Loaded = R"([
    {"guid": "I1", "groupType": "implicit", "members": [{"guid": "A", "entityType": "user"}]},
    {"guid": "R1", "groupType": "role", "name": "Vertrieb",
     "members": [{"guid": "A", "entityType": "user"}, {"guid": "B", "entityType": "user"}]},
    {"guid": "C1", "groupType": "chat", "members": [{"guid": "A", "entityType": "user"}]},
    {"guid": "I2", "groupType": "implicit", "members": [{"guid": "B", "entityType": "user"}]},
    {"guid": "R2", "groupType": "role", "name": "Einkauf"}
])";

LineTreeNode* implicitTitle(const LineTree& tree)
{
    return tree.rootNode()->horizontalChildren().value(0);
}

LineTreeNode* roleTitle(const LineTree& tree)
{
    return tree.rootNode()->horizontalChildren().value(1);
}

QStringList guidsOf(const QVector<LineTreeNode*>& nodes)
{
    QStringList guids;
    for (const LineTreeNode* node : nodes)
        guids.append(node->guid());
    return guids;
}

// What the view reads to pick a delegate and to drag: "index drag-key drop-keys drag drop".
QString kind(const LineTreeNode* node)
{
    return QStringLiteral("%1 %2 [%3] %4 %5")
        .arg(node->componentIndex())
        .arg(node->dragKey(), node->dropKeys().join(QLatin1Char(',')))
        .arg(node->dragEnabled())
        .arg(node->dropEnabled());
}

LineTreeNode* roleNode(const LineTree& tree, const QString& guid)
{
    for (LineTreeNode* node : roleTitle(tree)->horizontalChildren()) {
        if (node->guid() == guid)
            return node;
    }
    return nullptr;
}

GroupObject* group(const GroupListBackend& list, const QString& guid)
{
    return list.groups()->item(list.indexOfGroup(guid));
}

GroupMember* member(const GroupObject* group, const QString& guid)
{
    for (GroupMember* member : group->members()->items()) {
        if (member->guid() == guid)
            return member;
    }
    return nullptr;
}

// "guid:status" of each member node of a role.
QStringList memberNodes(const LineTree& tree, const QString& role)
{
    QStringList nodes;
    for (const LineTreeNode* node : roleNode(tree, role)->verticalChildren())
        nodes.append(QStringLiteral("%1:%2").arg(node->guid()).arg(int(node->status())));
    return nodes;
}

} // namespace

class tst_GroupTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyListGivesTheTwoTitles();
    void nodesFollowTheList();
    void memberStatusShowsOnItsNode();
    void treeFollowsEdits();
    void usersDroppedOntoRoles();
    void refreshKeepsNodesThatStay();
};

void tst_GroupTree::emptyListGivesTheTwoTitles()
{
    GroupListBackend list;
    LineTree tree;
    QSignalSpy rootChanged(&tree, &LineTree::rootNodeChanged);
    list.syncToLineTree(&tree);
    QCOMPARE(rootChanged.count(), 1);
    LineTreeNode* root = tree.rootNode();
    QVERIFY(root);
    QCOMPARE(root->parent(), &tree);
    QCOMPARE(kind(root), QStringLiteral("0  [] 0 0"));
    QCOMPARE(root->horizontalChildren().size(), 2);
    QCOMPARE(kind(implicitTitle(tree)), QStringLiteral("4  [] 0 0"));
    QCOMPARE(implicitTitle(tree)->userObject()->property("text").toString(), QStringLiteral("Mitarbeiter"));
    QCOMPARE(roleTitle(tree)->userObject()->property("text").toString(), QStringLiteral("Rollen"));
    for (const LineTreeNode* title : root->horizontalChildren()) {
        QVERIFY(!title->hasChildNodes());
        QCOMPARE(title->parent(), root);
    }

    // Other kinds of groups have no title.
    GroupTypeObject other;
    other.setGroupType(GroupSemantics::Chat);
    QCOMPARE(other.text(), QString());
}

void tst_GroupTree::nodesFollowTheList()
{
    GroupListBackend list;
    list.fromJson(groups(Loaded));
    LineTree tree;
    list.syncToLineTree(&tree);

    QCOMPARE(guidsOf(implicitTitle(tree)->verticalChildren()), QStringList({"I1", "I2"}));
    QVERIFY(implicitTitle(tree)->horizontalChildren().isEmpty());
    QCOMPARE(guidsOf(roleTitle(tree)->horizontalChildren()), QStringList({"R1", "R2"}));
    QVERIFY(roleTitle(tree)->verticalChildren().isEmpty());

    LineTreeNode* i1 = implicitTitle(tree)->verticalChildren().at(0);
    QCOMPARE(kind(i1), QStringLiteral("1  [] 0 0"));
    QCOMPARE(i1->userObject(), group(list, "I1"));
    QCOMPARE(group(list, "I1")->lineTreeNode(), i1);
    // The implicit group's user is shown by the group's delegate, not as a member node.
    QVERIFY(!i1->hasChildNodes());

    LineTreeNode* r1 = roleNode(tree, "R1");
    QCOMPARE(kind(r1), QStringLiteral("2  [DragTypeUser] 0 1"));
    QCOMPARE(r1->userObject(), group(list, "R1"));
    QCOMPARE(guidsOf(r1->verticalChildren()), QStringList({"A", "B"}));
    LineTreeNode* a = r1->verticalChildren().at(0);
    QCOMPARE(kind(a), QStringLiteral("3 DragTypeUser [] 1 0"));
    QCOMPARE(a->userObject(), member(group(list, "R1"), "A"));
    QVERIFY(roleNode(tree, "R2")->verticalChildren().isEmpty());

    // Group nodes belong to the root wherever they stand; member nodes to their role's node.
    QCOMPARE(i1->parent(), tree.rootNode());
    QCOMPARE(r1->parent(), tree.rootNode());
    QCOMPARE(a->parent(), r1);
    QVERIFY(!group(list, "C1")->lineTreeNode());
}

void tst_GroupTree::memberStatusShowsOnItsNode()
{
    GroupListBackend list;
    list.fromJson(groups(Loaded));
    GroupMember* b = member(group(list, "R1"), "B");
    b->setStatus(GroupSemantics::StatusRemove);
    LineTree tree;
    list.syncToLineTree(&tree);
    QCOMPARE(memberNodes(tree, "R1"), QStringList({"A:1", "B:3"}));

    // The tree's undo button sets the node; the member follows, and the other way round.
    roleNode(tree, "R1")->verticalChildren().at(1)->setStatus(LineTreeSemantics::StatusAttached);
    QCOMPARE(b->status(), GroupSemantics::StatusAttached);
    b->setStatus(GroupSemantics::StatusRemove);
    QCOMPARE(memberNodes(tree, "R1"), QStringList({"A:1", "B:3"}));
}

void tst_GroupTree::treeFollowsEdits()
{
    GroupListBackend list;
    list.fromJson(groups(Loaded));
    LineTree tree;
    list.syncToLineTree(&tree);

    list.createRoleGroup(QStringLiteral("Lager"));
    const QString added = list.groups()->items().last()->guid();
    QCOMPARE(guidsOf(roleTitle(tree)->horizontalChildren()), QStringList({"R1", "R2", added}));
    QCOMPARE(roleNode(tree, added)->status(), LineTreeSemantics::StatusAdd);

    list.deleteGroup(added);
    QCOMPARE(guidsOf(roleTitle(tree)->horizontalChildren()), QStringList({"R1", "R2"}));
    list.deleteGroup(QStringLiteral("R2"));
    QCOMPARE(guidsOf(roleTitle(tree)->horizontalChildren()), QStringList({"R1", "R2"}));
    QCOMPARE(roleNode(tree, "R2")->status(), LineTreeSemantics::StatusRemove);

    group(list, "R2")->addUserMember(QStringLiteral("B"));
    QCOMPARE(memberNodes(tree, "R2"), QStringList({"B:2"}));

    // A forgotten tree is left as it is.
    list.syncToLineTree(nullptr);
    list.createRoleGroup(QString());
    QCOMPARE(roleTitle(tree)->horizontalChildren().size(), 2);
}

void tst_GroupTree::usersDroppedOntoRoles()
{
    GroupListBackend list;
    list.fromJson(groups(Loaded));
    LineTree tree;
    list.syncToLineTree(&tree);
    auto* r1 = qobject_cast<LineTreeRoleGroupNode*>(roleNode(tree, "R1"));
    auto* r2 = qobject_cast<LineTreeRoleGroupNode*>(roleNode(tree, "R2"));
    QVERIFY(r1 && r2);

    // A member dragged from one role to another leaves the first (flagged until the save).
    r2->dropUser(QStringLiteral("A"), r1->verticalChildren().at(0));
    QCOMPARE(memberNodes(tree, "R1"), QStringList({"A:3", "B:1"}));
    QCOMPARE(memberNodes(tree, "R2"), QStringList({"A:2"}));

    // From a user list (no tree node), and again onto a role the user is in: no second member.
    r2->dropUser(QStringLiteral("B"), nullptr);
    r2->dropUser(QStringLiteral("B"), nullptr);
    QCOMPARE(memberNodes(tree, "R2"), QStringList({"A:2", "B:2"}));

    // Dragged back: the pending membership goes, the given-up one is kept again.
    r1->dropUser(QStringLiteral("A"), r2->verticalChildren().at(0));
    QCOMPARE(memberNodes(tree, "R2"), QStringList({"B:2"}));
    QCOMPARE(memberNodes(tree, "R1"), QStringList({"A:1", "B:1"}));
    QVERIFY(list.dirtyObject()->dirty());

    const QJsonArray saved = list.toJson();
    QCOMPARE(saved.at(list.indexOfGroup("R1")).toObject().value("members").toArray().size(), 2);
    QCOMPARE(saved.at(list.indexOfGroup("R2")).toObject().value("members").toArray(),
             QJsonArray({QJsonObject{{"guid", "B"}}}));
}

void tst_GroupTree::refreshKeepsNodesThatStay()
{
    GroupListBackend list;
    list.fromJson(groups(Loaded));
    LineTree tree;
    list.syncToLineTree(&tree);
    LineTreeNode* r1 = roleNode(tree, "R1");
    LineTreeNode* a = r1->verticalChildren().at(0);
    LineTreeNode* i2 = implicitTitle(tree)->verticalChildren().at(1);

    QSignalSpy rolesChanged(roleTitle(tree)->horizontalNodes(), &QAbstractItemModel::dataChanged);
    QSignalSpy membersChanged(r1->verticalNodes(), &QAbstractItemModel::dataChanged);
    list.syncToLineTree(&tree);
    QCOMPARE(roleNode(tree, "R1"), r1);
    QCOMPARE(r1->verticalChildren().at(0), a);
    QCOMPARE(rolesChanged.count(), 2);
    QCOMPARE(membersChanged.count(), 2);

    // A reload in another order, without R2 and member A: the staying nodes follow it.
    list.fromJson(groups(R"([
        {"guid": "I2", "groupType": "implicit"},
        {"guid": "R3", "groupType": "role"},
        {"guid": "R1", "groupType": "role", "members": [{"guid": "B", "entityType": "user"}, {"guid": "C", "entityType": "user"}]},
        {"guid": "I1", "groupType": "implicit"}
    ])"));
    list.syncToLineTree(&tree);
    QCOMPARE(guidsOf(implicitTitle(tree)->verticalChildren()), QStringList({"I2", "I1"}));
    QCOMPARE(implicitTitle(tree)->verticalChildren().at(0), i2);
    QCOMPARE(guidsOf(roleTitle(tree)->horizontalChildren()), QStringList({"R3", "R1"}));
    QCOMPARE(roleNode(tree, "R1"), r1);
    QCOMPARE(memberNodes(tree, "R1"), QStringList({"B:1", "C:1"}));
}

QTEST_MAIN(tst_GroupTree)
#include "tst_grouptree.moc"
