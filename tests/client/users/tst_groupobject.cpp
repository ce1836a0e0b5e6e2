// The group and member records on their own: what a loaded group record becomes, what the
// group save receives for every change status, the rights, member and single context edits
// with their dirty state, and the status shared with a tree node.

#include "application/orvoapplication.h"
#include "session/dirtyobject.h"
#include "session/linetreenode.h"
#include "users/groupmember.h"
#include "users/groupobject.h"
#include "schema/dbentitycache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// JSON objects compare by key whatever the writing order, but JSON arrays compare element by
// element. P sorts before Q, as in the expected arrays below; a new guid placed between them has
// to fit that order.
const QString GroupGuid = QStringLiteral("{10000000-0000-4000-8000-000000000001}");
const QString Anna = QStringLiteral("{20000000-0000-4000-8000-000000000001}");
const QString Gina = QStringLiteral("{20000000-0000-4000-8000-000000000002}");
const QString ProjectP = QStringLiteral("{30000000-0000-4000-8000-000000000001}");
const QString ProjectQ = QStringLiteral("{30000000-0000-4000-8000-000000000002}");
const QString BoardB = QStringLiteral("{30000000-0000-4000-8000-000000000003}");

// Text that doesn't parse, or whose top level isn't an object, comes back as an empty object with
// no error. A typo in an expected record therefore shows up only as a failed comparison, and in a
// row that expects an empty object it wouldn't show at all.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The text with the test's guids filled in for $G, $A, $B, $P, $Q and $R.
QString filled(QString text)
{
    // QString::replace changes the by-value copy and returns it, so the calls chain without
    // touching the caller's text. The guids contain no dollar sign, so one replacement can't
    // create a placeholder for the next.
    return text.replace(QLatin1String("$G"), GroupGuid)
        .replace(QLatin1String("$A"), Anna)
        .replace(QLatin1String("$B"), Gina)
        .replace(QLatin1String("$P"), ProjectP)
        .replace(QLatin1String("$Q"), ProjectQ)
        .replace(QLatin1String("$R"), BoardB);
}

// A record as the group load answers it, with the test's guids filled in.
QJsonObject record(const QString& text)
{
    // The UTF-8 temporary lives until the end of the full expression, so the raw pointer stays
    // valid while json() parses it.
    return json(filled(text).toUtf8().constData());
}

// The group as the list makes it from a loaded record.
void load(GroupObject& group, const QJsonObject& loaded)
{
    // The guid is set separately, ahead of the other fields. A record without one sets an empty
    // guid, which is how the new role in readAndWrite is made.
    group.setGuid(loaded.value(QStringLiteral("guid")).toString());
    group.fromJson(loaded);
}

// Returns the first match, or nullptr when the guid isn't listed. Callers dereference the result
// directly, so they ask only for members they have just loaded or added.
GroupMember* member(const GroupObject& group, const QString& guid)
{
    for (GroupMember* member : group.members()->items()) {
        if (member->guid() == guid)
            return member;
    }
    return nullptr;
}

} // namespace

// Each test builds its own GroupObject on the stack, so edits don't carry over from one test to
// another; only the entity type cache is shared. A slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class tst_GroupObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readAndWrite_data();
    void readAndWrite();
    void rightsEdits();
    void memberEdits();
    void reloadKeepsGroupStatusAndRestoresMembers();
    void contextRightsAloneLeaveTheGroupClean();
    void contextEdits_data();
    void contextEdits();
    void statusFollowsTreeNodeBothWays();
};

// QtTest calls this once before the first test, so the cache is filled before any record with an
// "entityType" is read.
void tst_GroupObject::initTestCase()
{
    // Member entity types are read by the application's type names.
    OrvoApplication app;
    QList<AppServer::EntityType*> types;
    app.createEntityTypes(types);
    AppServer::DbEntityCache::instance()->setEntityTypes(types);
}

// Each row gives a loaded record, the statuses to set on it and the two forms expected back.
// Values must be streamed in the order of the addColumn calls, and QFETCH finds them by the column
// names.
void tst_GroupObject::readAndWrite_data()
{
    QTest::addColumn<QJsonObject>("loaded");
    // The status travels as a plain int, so the rows cast the enum to int and readAndWrite casts
    // it back.
    QTest::addColumn<int>("status");
    // guid -> status set after the load.
    QTest::addColumn<QVariantMap>("memberStatus");
    // The expected contextAccess() right after the load: entries grouped by context type, each
    // with a guid and one level word instead of a list of rights.
    QTest::addColumn<QJsonObject>("clientContextAccess");
    QTest::addColumn<QJsonObject>("saveItem");

    // The save carries "access" and "contextAccess" even when they are empty, but has no "guid",
    // "name" or "members" key when there is nothing to put in them.
    QTest::newRow("new role without name")
        << record(R"({"groupType": "role"})") << int(GroupSemantics::StatusAdd) << QVariantMap() << QJsonObject()
        << record(R"({"groupType": "role", "access": [], "contextAccess": {}, "action": "add"})");
    // A removed group still sends its name and rights, but its member list is left out although
    // Anna was loaded and is still attached.
    QTest::newRow("removed group")
        << record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb", "access": ["write_task"],
                      "members": [{"guid": "$A", "entityType": "user"}]})")
        << int(GroupSemantics::StatusRemove) << QVariantMap() << QJsonObject()
        << record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb", "access": ["write_task"],
                      "contextAccess": {}, "action": "remove"})");
    // Gina is flagged for removal and so is missing from the list; Anna is reduced to her guid,
    // without the entity type. An attached group carries no "action" key.
    QTest::newRow("unchanged group lists only guids of kept members")
        << record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb",
                      "members": [{"guid": "$A", "entityType": "user"}, {"guid": "$B", "entityType": "user"}]})")
        << int(GroupSemantics::StatusAttached) << QVariantMap{{Gina, int(GroupSemantics::StatusRemove)}}
        << QJsonObject()
        << record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb", "access": [], "contextAccess": {},
                      "members": [{"guid": "$A"}]})");
    // With the only member flagged, the "members" key disappears altogether instead of holding an
    // empty array.
    QTest::newRow("every member given up")
        << record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb",
                      "members": [{"guid": "$A", "entityType": "user"}]})")
        << int(GroupSemantics::StatusAttached) << QVariantMap{{Anna, int(GroupSemantics::StatusRemove)}}
        << QJsonObject()
        << record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb", "access": [], "contextAccess": {}})");
    // The rights collapse into levels: an empty list reads as "none", read_context as "read", and
    // write_context with delete_context as "full". The save is built from the level, so R goes out
    // as read_context and write_context, and the loaded delete_context is not kept.
    QTest::newRow("implicit group with context rights")
        << record(R"({"guid": "$G", "groupType": "implicit", "access": ["login"],
                      "contextAccess": {"$P": {"type": "project", "access": []},
                                        "$Q": {"type": "project", "access": ["read_context"]},
                                        "$R": {"type": "board", "access": ["write_context", "delete_context"]}},
                      "members": [{"guid": "$A", "entityType": "user"}]})")
        << int(GroupSemantics::StatusAttached) << QVariantMap()
        << record(R"({"project": [{"guid": "$P", "access": "none"}, {"guid": "$Q", "access": "read"}],
                      "board": [{"guid": "$R", "access": "full"}]})")
        << record(R"({"guid": "$G", "groupType": "implicit", "access": ["login"],
                      "contextAccess": {"$P": {"type": "project", "access": []},
                                        "$Q": {"type": "project", "access": ["read_context"]},
                                        "$R": {"type": "board", "access": ["read_context", "write_context"]}},
                      "members": [{"guid": "$A"}]})");
    QTest::newRow("unknown type reads as none")
        << record(R"({"guid": "$G", "groupType": "team"})") << int(GroupSemantics::StatusAttached) << QVariantMap()
        << QJsonObject() << record(R"({"guid": "$G", "groupType": "", "access": [], "contextAccess": {}})");
}

// The client form and the clean state are checked before any status is set, so they describe the
// load alone. The final comparison covers the whole object, so an unexpected extra key fails as
// well.
void tst_GroupObject::readAndWrite()
{
    QFETCH(QJsonObject, loaded);
    QFETCH(int, status);
    QFETCH(QVariantMap, memberStatus);
    QFETCH(QJsonObject, clientContextAccess);
    QFETCH(QJsonObject, saveItem);

    GroupObject group;
    load(group, loaded);
    QCOMPARE(group.contextAccess(), clientContextAccess);
    QVERIFY(!group.dirtyObject()->dirty());
    group.setStatus(GroupSemantics::Status(status));
    for (auto it = memberStatus.constBegin(); it != memberStatus.constEnd(); ++it)
        member(group, it.key())->setStatus(GroupSemantics::Status(it.value().toInt()));
    QCOMPARE(group.toJson(), saveItem);
}

// The record holds write_task twice on purpose, so that removing the right once can be told apart
// from removing it entirely.
void tst_GroupObject::rightsEdits()
{
    GroupObject group;
    load(group, record(R"({"guid": "$G", "groupType": "role", "access": ["write_task", "write_user", "write_task"]})"));
    QSignalSpy changed(&group, &GroupObject::accessChanged);
    QVERIFY(group.hasAccess(AccessRightsSemantics::WriteTask));
    QVERIFY(!group.hasAccess(AccessRightsSemantics::WriteGroups));

    // Granting a right already held and withdrawing one not held must neither emit the signal nor
    // make the group dirty.
    group.setAccess(AccessRightsSemantics::WriteTask, true);
    group.setAccess(AccessRightsSemantics::WriteGroups, false);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!group.dirtyObject()->dirty());

    // Only the first of two entries of one right goes.
    group.setAccess(AccessRightsSemantics::WriteTask, false);
    // From write_task, write_user, write_task the first entry goes. Dropping the last one instead
    // would leave write_task before write_user, so the order of the result matters here.
    QCOMPARE(group.access(), QStringList({"write_user", "write_task"}));
    group.setAccess(AccessRightsSemantics::WriteGroups, true);
    QCOMPARE(group.access(), QStringList({"write_user", "write_task", "write_groups"}));
    // One signal for the withdrawal and one for the grant; the two calls without effect before
    // them added none.
    QCOMPARE(changed.count(), 2);
    QVERIFY(group.dirtyObject()->dirty());
}

void tst_GroupObject::memberEdits()
{
    GroupObject group;
    load(group, record(R"({"guid": "$G", "groupType": "role", "members": [{"guid": "$A", "entityType": "user"}]})"));
    QCOMPARE(member(group, Anna)->entityType(), EntitySemantics::EntityUser);
    // The spy is attached after the load, so its count covers only the edits that follow.
    QSignalSpy modified(&group, &GroupObject::manuallyModified);

    group.addUserMember(Gina);
    GroupMember* gina = member(group, Gina);
    QCOMPARE(gina->status(), GroupSemantics::StatusAdd);
    QCOMPARE(gina->entityType(), EntitySemantics::EntityUser);
    QCOMPARE(modified.count(), 1);
    QVERIFY(group.dirtyObject()->dirty());

    // A pending member leaves at once; a loaded one is only flagged, through the page's request.
    group.removeUserMember(Gina);
    QCOMPARE(group.members()->rowCount(), 1);
    QCOMPARE(modified.count(), 2);
    // The signal is emitted on the member itself, and the group has to react to it. The row stays,
    // only the status changes, and manuallyModified is not emitted again, so its count remains at
    // 2.
    Q_EMIT member(group, Anna)->requestRemoval();
    QCOMPARE(group.members()->rowCount(), 1);
    QCOMPARE(member(group, Anna)->status(), GroupSemantics::StatusRemove);
    QCOMPARE(modified.count(), 2);
    // Gina has already left the list, so a second removal finds nobody and must leave Anna's row
    // alone.
    group.removeUserMember(Gina);
    QCOMPARE(group.members()->rowCount(), 1);
}

// Every kind of pending edit is made first: a flagged member, an added one, a group status and a
// new name. Reloading the same record then undoes all of them except the group's own status.
void tst_GroupObject::reloadKeepsGroupStatusAndRestoresMembers()
{
    const QJsonObject loaded =
        record(R"({"guid": "$G", "groupType": "role", "name": "Vertrieb", "members": [{"guid": "$A", "entityType": "user"}]})");
    GroupObject group;
    load(group, loaded);
    GroupMember* anna = member(group, Anna);
    anna->setStatus(GroupSemantics::StatusRemove);
    group.addUserMember(Gina);
    group.setStatus(GroupSemantics::StatusRemove);
    group.setName(QStringLiteral("Einkauf"));

    group.fromJson(loaded);
    QCOMPARE(group.status(), GroupSemantics::StatusRemove);
    QCOMPARE(group.name(), QStringLiteral("Vertrieb"));
    QCOMPARE(group.members()->rowCount(), 1);
    // This compares pointers: the reload must reuse the existing member object for a guid that
    // stays, so that pointers held elsewhere remain valid.
    QCOMPARE(member(group, Anna), anna);
    QCOMPARE(anna->status(), GroupSemantics::StatusAttached);
    QVERIFY(!group.dirtyObject()->dirty());
}

// Setting the whole client form emits a signal only when the value differs, hence one for two
// equal calls, and leaves the group clean. It also adds no entry for the group itself, unlike
// setContextLevel in contextEdits. The Login right at the end shows that this same group can still
// become dirty.
void tst_GroupObject::contextRightsAloneLeaveTheGroupClean()
{
    GroupObject group;
    load(group, record(R"({"guid": "$G", "groupType": "implicit"})"));
    QSignalSpy changed(&group, &GroupObject::contextAccessChanged);
    const QJsonObject restricted = record(R"({"project": [{"guid": "$P", "access": "read"}]})");
    group.setContextAccess(restricted);
    group.setContextAccess(restricted);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!group.dirtyObject()->dirty());
    QCOMPARE(group.toJson().value("contextAccess").toObject(),
             record(R"({"$P": {"type": "project", "access": ["read_context"]}})"));
    group.setAccess(AccessRightsSemantics::Login, true);
    QVERIFY(group.dirtyObject()->dirty());
}

// The rows pin down the entry a group holds for itself: it appears with the first restricted
// context, is never doubled, and goes with the last one. They also fix which edits count as a
// change.
void tst_GroupObject::contextEdits_data()
{
    // The implicit group's "contextAccess" as loaded (server form).
    QTest::addColumn<QJsonObject>("loaded");
    // Edits in order: "set <type> <guid> <level>" or "remove <type> <guid>".
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QJsonObject>("clientForm");
    QTest::addColumn<QJsonObject>("serverForm");
    QTest::addColumn<bool>("dirty");

    // A bare key and value without outer braces, to be joined into a larger object. Its
    // placeholder is filled in later, when record() handles the joined text.
    const QString ownRead = R"("$G": {"type": "group", "access": ["read_context"]})";
    QTest::newRow("first project adds the group's own entry")
        << QJsonObject() << QStringList{"set project $P read"}
        << record(R"({"project": [{"guid": "$P", "access": "read"}], "group": [{"guid": "$G", "access": "read"}]})")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]}, )" + ownRead + "}") << true;
    // P goes from "none" to "full" and keeps its place before Q, while the board opens an array of
    // its own. The group's own entry is already there and stays single.
    QTest::newRow("level changed in place, board added after")
        << record(R"({"$P": {"type": "project", "access": []}, "$Q": {"type": "project", "access": ["read_context"]},
                      )" + ownRead + "}")
        << QStringList{"set project $P full", "set board $R none"}
        << record(R"({"project": [{"guid": "$P", "access": "full"}, {"guid": "$Q", "access": "read"}],
                      "board": [{"guid": "$R", "access": "none"}], "group": [{"guid": "$G", "access": "read"}]})")
        << record(R"({"$P": {"type": "project", "access": ["read_context", "write_context"]},
                      "$Q": {"type": "project", "access": ["read_context"]},
                      "$R": {"type": "board", "access": []}, )" + ownRead + "}")
        << true;
    QTest::newRow("a restriction stored without the own entry gains it")
        << record(R"({"$P": {"type": "project", "access": ["read_context", "write_context"]}})")
        << QStringList{"set project $P read"}
        << record(R"({"project": [{"guid": "$P", "access": "read"}], "group": [{"guid": "$G", "access": "read"}]})")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]}, )" + ownRead + "}") << true;
    // The group's own entry stays because P is still restricted.
    QTest::newRow("one of two removed")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]},
                      "$R": {"type": "board", "access": ["read_context", "write_context"]}, )" + ownRead + "}")
        << QStringList{"remove board $R"}
        << record(R"({"project": [{"guid": "$P", "access": "read"}], "group": [{"guid": "$G", "access": "read"}]})")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]}, )" + ownRead + "}") << true;
    QTest::newRow("last one removed takes the own entry along")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]}, )" + ownRead + "}")
        << QStringList{"remove project $P"} << QJsonObject() << QJsonObject() << true;
    // The contents end up as loaded, yet the group stays dirty: the state records that edits
    // happened and isn't worked out by comparing with the loaded record.
    QTest::newRow("added and removed again is back where it was")
        << QJsonObject() << QStringList{"set board $R full", "remove board $R"} << QJsonObject() << QJsonObject()
        << true;
    // Four edits without effect: P already has "read"; "write" is not a level, so Q isn't added;
    // the double space yields an empty guid; and P is listed as a project, so removing it as a
    // board finds nothing.
    QTest::newRow("same level, another level text, unlisted removal: no change")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]}, )" + ownRead + "}")
        << QStringList{"set project $P read", "set project $Q write", "set project  read", "remove board $P"}
        << record(R"({"project": [{"guid": "$P", "access": "read"}], "group": [{"guid": "$G", "access": "read"}]})")
        << record(R"({"$P": {"type": "project", "access": ["read_context"]}, )" + ownRead + "}") << false;
}

void tst_GroupObject::contextEdits()
{
    QFETCH(QJsonObject, loaded);
    QFETCH(QStringList, edits);
    QFETCH(QJsonObject, clientForm);
    QFETCH(QJsonObject, serverForm);
    QFETCH(bool, dirty);

    GroupObject group;
    load(group, QJsonObject{{"guid", GroupGuid}, {"groupType", "implicit"}, {"contextAccess", loaded}});
    for (const QString& edit : edits) {
        // The guids are filled in before splitting, which is fine as they contain no spaces. The
        // split keeps empty parts, so "set project  read" still gives four words, with an empty
        // guid as the third.
        const QStringList words = filled(edit).split(QLatin1Char(' '));
        if (words.first() == QLatin1String("set"))
            group.setContextLevel(words.at(1), words.at(2), words.at(3));
        else
            group.removeContext(words.at(1), words.at(2));
    }
    QCOMPARE(group.contextAccess(), clientForm);
    QCOMPARE(group.toJson().value("contextAccess").toObject(), serverForm);
    QCOMPARE(group.dirtyObject()->dirty(), dirty);
    // Looking up each listed context singly must give the same level as the grouped form.
    for (auto type = clientForm.constBegin(); type != clientForm.constEnd(); ++type) {
        for (const QJsonValue& entry : type.value().toArray())
            QCOMPARE(group.contextLevel(type.key(), entry["guid"].toString()), entry["access"].toString());
    }
    // Q is at most a project in these rows, so asking for it as a board must give an empty level:
    // the type counts as well as the guid.
    QCOMPARE(group.contextLevel(QStringLiteral("board"), ProjectQ), QString());
}

void tst_GroupObject::statusFollowsTreeNodeBothWays()
{
    GroupObject group;
    load(group, record(R"({"guid": "$G", "groupType": "role", "members": [{"guid": "$A", "entityType": "user"}]})"));
    GroupMember* anna = member(group, Anna);
    LineTreeNode groupNode;
    LineTreeNode memberNode;
    // The status is set before linking, so the check below shows that linking copies the record's
    // status onto the node, which has not been given one here.
    group.setStatus(GroupSemantics::StatusRemove);
    group.setLineTreeNode(&groupNode);
    anna->setLineTreeNode(&memberNode);
    QCOMPARE(groupNode.status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(memberNode.status(), LineTreeSemantics::StatusAttached);

    groupNode.setStatus(LineTreeSemantics::StatusAttached);
    QCOMPARE(group.status(), GroupSemantics::StatusAttached);
    anna->setStatus(GroupSemantics::StatusRemove);
    QCOMPARE(memberNode.status(), LineTreeSemantics::StatusRemove);

    // Relinked to another node, the first one is left alone both ways.
    LineTreeNode other;
    group.setLineTreeNode(&other);
    // After relinking, a change on the old node must not reach the group, and a change on the
    // group must reach only the new node. The old node therefore keeps StatusRemove while the
    // other one gets StatusAdd.
    groupNode.setStatus(LineTreeSemantics::StatusRemove);
    QCOMPARE(group.status(), GroupSemantics::StatusAttached);
    group.setStatus(GroupSemantics::StatusAdd);
    QCOMPARE(groupNode.status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(other.status(), LineTreeSemantics::StatusAdd);

    // A destroyed node unlinks itself.
    {
        // The inner scope destroys the node while the member lives on. The status change after it
        // then has to work without a node, and would touch a dead object if the link had remained.
        LineTreeNode shortLived;
        anna->setLineTreeNode(&shortLived);
    }
    QVERIFY(!anna->lineTreeNode());
    anna->setStatus(GroupSemantics::StatusAttached);
}

// Supplies main(), which creates the application object and runs the slots. The moc include below
// is needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_GroupObject)
#include "tst_groupobject.moc"
