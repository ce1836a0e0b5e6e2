// The group list against the real server: loads by kind and context object, one save of every
// edit kind read back by a fresh list (members, rights, context rights, a new role, a role
// removed and restored), refused saves that keep the typed values and say why, a save asked for
// during a load, and the pushes of saves (the own user's reload the list, another user's raise
// the notice); and the chip field's edits of one user's roles.
//
// The account: Anna Berg and Gina Rauch are in the role "Vertrieb" (which may write tasks), Gina
// also in a chat group, Olga Eigen in "Buchhaltung"; "grouper" may write groups, Gina may not.

#include "session/dirtyobject.h"
#include "session/othermodify.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/groupaccount.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "support/taskserverfixture.h"
#include "users/groupmember.h"
#include "users/grouplistbackend.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
using ServerGroupType = AppServer::GroupServer::GroupSemantics;

// A list of a session with its models checked by Qt's tester on every change.
struct TestedList
{
    explicit TestedList(OrvoSession* session) { list.setSession(session); }

    GroupListBackend list;
    QAbstractItemModelTester groupsTester{list.groupModel()};
    QAbstractItemModelTester visibleTester{list.visibleGroupsModel()};
};

GroupMember* member(const GroupObject* group, const QString& guid)
{
    for (GroupMember* member : group->members()->items()) {
        if (member->guid() == guid)
            return member;
    }
    return nullptr;
}

QStringList sorted(QStringList strings)
{
    strings.sort();
    return strings;
}

} // namespace

class tst_GroupListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loadsByKindAndContext_data();
    void loadsByKindAndContext();
    void saveAndReloadRoundTrip();
    void roleRemovedAndRestored();
    void refusedSaveKeepsTheEdits_data();
    void refusedSaveKeepsTheEdits();
    void saveAskedDuringLoadFollowsIt();
    void pushesOfSaves();
    void chipFieldEditsMemberships();
    void membershipsOfAnObjectWithoutGuid();

private:
    // Loads and waits for loaded(); false when it did not come.
    static bool load(GroupListBackend& list, const QString& context = QString(), const QStringList& types = {});
    // The first group of type with the member of that label.
    GroupObject* groupOf(const GroupListBackend& list, GroupSemantics::GroupType type, const QString& label) const;
    QString guid(const QString& label) const { return m_fixture.guid(label); }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_grouper;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DesktopSession> m_admin;
};

void tst_GroupListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const bool roles = GroupAccount::addRoles(db, account);
        const QString chat = AccountUsers::createGroup(db, QString(), {account.guid("gina")}, {}, {},
                                                       ServerGroupType::Chat);
        account.insert(QStringLiteral("chat"), chat);
        return roles && !chat.isEmpty();
    }));
    const auto connect = [this](const QString& name) {
        auto session = std::make_unique<DesktopSession>();
        session->useAccount(m_fixture.server(), name, TaskAccount::password());
        return session;
    };
    m_grouper = connect(QStringLiteral("grouper"));
    m_gina = connect(QStringLiteral("gina"));
    m_admin = connect(QStringLiteral("admin"));
    QVERIFY(m_grouper->login());
    QVERIFY(m_gina->login());
    QVERIFY(m_admin->login());
}

void tst_GroupListBackend::cleanupTestCase()
{
    m_admin.reset();
    m_gina.reset();
    m_grouper.reset();
    m_fixture.stop();
}

bool tst_GroupListBackend::load(GroupListBackend& list, const QString& context, const QStringList& types)
{
    QSignalSpy loaded(&list, &GroupListBackend::loaded);
    list.load(context, types);
    return loaded.count() == 1 || loaded.wait(Wait);
}

GroupObject* tst_GroupListBackend::groupOf(const GroupListBackend& list, GroupSemantics::GroupType type,
                                           const QString& label) const
{
    for (GroupObject* group : list.groups()->items()) {
        if (group->groupType() == type && member(group, guid(label)))
            return group;
    }
    return nullptr;
}

void tst_GroupListBackend::loadsByKindAndContext_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QStringList>("types");
    // "type name" of each group, sorted; implicit groups are named by their user's label.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a user's implicit and chat groups") << "gina" << QStringList() << QStringList({"chat ", "implicit gina"});
    QTest::newRow("a user's roles") << "gina" << QStringList{"role"} << QStringList{"role Vertrieb"};
    QTest::newRow("roles of a user without any") << "none" << QStringList{"role"} << QStringList();
}

void tst_GroupListBackend::loadsByKindAndContext()
{
    QFETCH(QString, context);
    QFETCH(QStringList, types);
    QFETCH(QStringList, expected);
    TestedList tested(&m_gina->session);
    QVERIFY(load(tested.list, guid(context), types));
    QStringList groups;
    for (const GroupObject* group : tested.list.groups()->items()) {
        const QString name = group->groupType() == GroupSemantics::Implicit
                                 ? m_fixture.account.labelOf(group->members()->item(0)->guid())
                                 : group->name();
        groups << QStringLiteral("%1 %2").arg(GroupSemantics::stringFromType(group->groupType()), name);
    }
    groups.sort();
    QCOMPARE(groups, expected);
    QCOMPARE(tested.list.filterContextGuid(), guid(context));
    QCOMPARE(tested.list.filterGroupTypeNames(), types);
    QVERIFY(!tested.list.dirtyObject()->dirty());
    // Every group the list shows has the context object as a member.
    QCOMPARE(tested.list.visibleGroupGuids().size(), tested.list.groups()->rowCount());
}

void tst_GroupListBackend::saveAndReloadRoundTrip()
{
    TestedList tested(&m_grouper->session);
    GroupListBackend& list = tested.list;
    QVERIFY(load(list));
    GroupObject* sales = list.groups()->item(list.indexOfGroup(guid("Vertrieb")));
    QVERIFY(sales);
    QVERIFY(groupOf(list, GroupSemantics::Implicit, "none"));
    QVERIFY(!groupOf(list, GroupSemantics::Chat, "gina"));

    // A member out, a right in; a new role with a member, a right and a project it may read;
    // a user restricted to one project it may change.
    sales->removeUserMember(guid("gina"));
    sales->setAccess(AccessRightsSemantics::WriteProject, true);
    list.createRoleGroup(QStringLiteral("Einkauf"));
    GroupObject* buying = list.groups()->items().last();
    const QString clientGuid = buying->guid();
    buying->addUserMember(guid("owner"));
    buying->setAccess(AccessRightsSemantics::WriteTask, true);
    buying->setContextAccess(QJsonObject{{"project", QJsonArray{QJsonObject{{"guid", guid("P")}, {"access", "read"}}}}});
    GroupObject* none = groupOf(list, GroupSemantics::Implicit, "none");
    const QJsonObject restricted{{"project", QJsonArray{QJsonObject{{"guid", guid("Q")}, {"access", "full"}}}}};
    none->setContextAccess(restricted);
    none->setAccess(AccessRightsSemantics::WriteTags, true);
    QVERIFY(list.dirtyObject()->dirty());

    QSignalSpy saved(&list, &GroupListBackend::saved);
    QSignalSpy loaded(&list, &GroupListBackend::loaded);
    const AsyncOutcome outcome = outcomeOf(list.save(), Wait);
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.success, qPrintable(outcome.error.toString()));
    QCOMPARE(saved.count(), 1);
    QVERIFY(!list.dirtyObject()->dirty());
    // The reload brings the role under the server's guid.
    QVERIFY(loaded.count() > 0 || loaded.wait(Wait));
    QVERIFY(!list.dirtyObject()->dirty());

    TestedList fresh(&m_admin->session);
    for (const GroupListBackend* read : {&list, &fresh.list}) {
        if (read == &fresh.list)
            QVERIFY(load(fresh.list));
        const GroupObject* readSales = read->groups()->item(read->indexOfGroup(guid("Vertrieb")));
        QCOMPARE(GroupAccount::memberGuids(readSales), QStringList{guid("aberg")});
        QCOMPARE(QSet<QString>(readSales->access().cbegin(), readSales->access().cend()),
                 QSet<QString>({"write_task", "write_project"}));
        const GroupObject* readBuying = GroupAccount::byName(*read, QStringLiteral("Einkauf"));
        QVERIFY(readBuying);
        QVERIFY(readBuying->guid() != clientGuid);
        QCOMPARE(readBuying->status(), GroupSemantics::StatusAttached);
        QCOMPARE(readBuying->groupType(), GroupSemantics::Role);
        QCOMPARE(GroupAccount::memberGuids(readBuying), QStringList{guid("owner")});
        QCOMPARE(readBuying->access(), QStringList{"write_task"});
        QCOMPARE(readBuying->contextAccess(),
                 QJsonObject({{"project", QJsonArray{QJsonObject{{"guid", guid("P")}, {"access", "read"}}}}}));
        const GroupObject* readNone = groupOf(*read, GroupSemantics::Implicit, "none");
        QCOMPARE(readNone->contextAccess(), restricted);
        QVERIFY(readNone->hasAccess(AccessRightsSemantics::WriteTags));
        QVERIFY(readNone->hasAccess(AccessRightsSemantics::Login));
    }
}

void tst_GroupListBackend::roleRemovedAndRestored()
{
    TestedList tested(&m_grouper->session);
    GroupListBackend& list = tested.list;
    list.createRoleGroup(QStringLiteral("Lager"));
    QVERIFY(outcomeOf(list.save(), Wait).success);
    // No push names the new role as one of the list's: the confirmed save reloads by itself.
    QTRY_VERIFY_WITH_TIMEOUT(GroupAccount::byName(list, QStringLiteral("Lager"))->status() == GroupSemantics::StatusAttached
                                 && !list.busyObject()->isBusy(),
                             Wait);
    const QString stored = GroupAccount::byName(list, QStringLiteral("Lager"))->guid();
    QVERIFY(load(list));

    // Removed, then restored before the save: the role stays.
    GroupObject* role = list.groups()->item(list.indexOfGroup(stored));
    Q_EMIT role->requestRemoval();
    QCOMPARE(role->status(), GroupSemantics::StatusRemove);
    role->setStatus(GroupSemantics::StatusAttached);
    QVERIFY(outcomeOf(list.save(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!list.busyObject()->isBusy(), Wait);
    QVERIFY(list.indexOfGroup(stored) >= 0);

    list.deleteGroup(stored);
    QVERIFY(outcomeOf(list.save(), Wait).success);
    QTRY_COMPARE_WITH_TIMEOUT(list.indexOfGroup(stored), -1, Wait);
    TestedList fresh(&m_admin->session);
    QVERIFY(load(fresh.list));
    QCOMPARE(fresh.list.indexOfGroup(stored), -1);
    QVERIFY(fresh.list.indexOfGroup(guid("Vertrieb")) >= 0);
}

void tst_GroupListBackend::refusedSaveKeepsTheEdits_data()
{
    QTest::addColumn<bool>("writer");
    QTest::addColumn<QVariant>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("without the right to write groups")
        << false << QVariant(int(AppServer::DispatchResult::AccessDenied)) << "Dafür fehlen dir die Rechte.";
    QTest::newRow("a refused item's German reason")
        << true << QVariant(QStringLiteral("Update kann wegen fehlender gruppen-guid nicht durchgeführt werden."))
        << "Update kann wegen fehlender gruppen-guid nicht durchgeführt werden.";
}

void tst_GroupListBackend::refusedSaveKeepsTheEdits()
{
    QFETCH(bool, writer);
    QFETCH(QVariant, error);
    QFETCH(QString, text);
    TestedList tested(writer ? &m_grouper->session : &m_gina->session);
    GroupListBackend& list = tested.list;
    QVERIFY(load(list));
    GroupObject* sales = list.groups()->item(list.indexOfGroup(guid("Vertrieb")));
    sales->setName(QStringLiteral("Verkauf"));
    if (writer) {
        // A group without a guid that the server cannot update fails the whole save.
        list.addFilterContextMemberToGroup(QJsonObject{{"groupType", "role"}});
    }

    QSignalSpy saved(&list, &GroupListBackend::saved);
    QSignalSpy loaded(&list, &GroupListBackend::loaded);
    const AsyncOutcome outcome = outcomeOf(list.save(), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error, error);
    const QString shown = outcome.error.userType() == QMetaType::Int ? ResponseText::forCode(outcome.error.toInt())
                                                                     : outcome.error.toString();
    QCOMPARE(shown, text);
    QCOMPARE(saved.count(), 0);
    QVERIFY(list.dirtyObject()->dirty());
    QCOMPARE(sales->name(), QStringLiteral("Verkauf"));
    QTRY_VERIFY_WITH_TIMEOUT(!list.busyObject()->isBusy(), Wait);
    QCOMPARE(loaded.count(), 0);

    TestedList fresh(&m_admin->session);
    QVERIFY(load(fresh.list));
    QCOMPARE(fresh.list.groups()->item(fresh.list.indexOfGroup(guid("Vertrieb")))->name(), QStringLiteral("Vertrieb"));
}

void tst_GroupListBackend::saveAskedDuringLoadFollowsIt()
{
    TestedList tested(&m_grouper->session);
    GroupListBackend& list = tested.list;
    QStringList events;
    connect(&list, &GroupListBackend::loaded, &list, [&events] { events << QStringLiteral("loaded"); });
    connect(&list, &GroupListBackend::saved, &list, [&events] { events << QStringLiteral("saved"); });
    list.load(guid("aberg"), {QStringLiteral("role")});
    QVERIFY(list.busyObject()->isBusy());
    AsyncResult* result = list.save();
    const AsyncOutcome outcome = outcomeOf(result, Wait);
    QVERIFY(outcome.success);
    QCOMPARE(events.mid(0, 2), QStringList({"loaded", "saved"}));
    QCOMPARE(list.filterContextGuid(), guid("aberg"));
}

void tst_GroupListBackend::pushesOfSaves()
{
    TestedList watched(&m_grouper->session);
    TestedList ownEditor(&m_grouper->session);
    TestedList elsewhere(&m_grouper->session);
    TestedList otherEditor(&m_admin->session);
    QVERIFY(load(watched.list));
    QVERIFY(load(ownEditor.list, guid("aberg"), {QStringLiteral("role")}));
    QVERIFY(load(elsewhere.list, guid("none"), {QStringLiteral("chat")}));
    QVERIFY(load(otherEditor.list, guid("aberg"), {QStringLiteral("role")}));
    QVERIFY(serverCaughtUp(m_grouper->session, Wait));
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    OtherModify* notice = watched.list.dirtyObject()->otherModify();

    // The logged-in user's own save elsewhere reloads the list.
    QSignalSpy watchedLoaded(&watched.list, &GroupListBackend::loaded);
    QSignalSpy elsewhereLoaded(&elsewhere.list, &GroupListBackend::loaded);
    ownEditor.list.groups()->item(ownEditor.list.indexOfGroup(guid("Vertrieb")))->setName(QStringLiteral("Vertrieb Nord"));
    QVERIFY(outcomeOf(ownEditor.list.save(), Wait).success);
    QVERIFY(watchedLoaded.count() > 0 || watchedLoaded.wait(Wait));
    GroupObject* sales = watched.list.groups()->item(watched.list.indexOfGroup(guid("Vertrieb")));
    QCOMPARE(sales->name(), QStringLiteral("Vertrieb Nord"));
    QVERIFY(!notice->active());

    // Another user's save raises the notice and keeps what the user typed meanwhile.
    watchedLoaded.clear();
    sales->setName(QStringLiteral("Getippt"));
    otherEditor.list.groups()->item(otherEditor.list.indexOfGroup(guid("Vertrieb")))->setName(QStringLiteral("Süd"));
    QVERIFY(outcomeOf(otherEditor.list.save(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(notice->active(), Wait);
    QCOMPARE(sales->name(), QStringLiteral("Getippt"));
    QVERIFY(watched.list.dirtyObject()->dirty());
    QCOMPARE(watchedLoaded.count(), 0);

    // A list that holds none of the saved groups heard both pushes and did nothing.
    QVERIFY(serverCaughtUp(m_grouper->session, Wait));
    QCOMPARE(elsewhereLoaded.count(), 0);
    QVERIFY(!elsewhere.list.dirtyObject()->otherModify()->active());
}

void tst_GroupListBackend::chipFieldEditsMemberships()
{
    // Anna's roles as the chip field shows them, and the chooser of the roles she lacks.
    TestedList chips(&m_grouper->session);
    GroupListBackend& list = chips.list;
    QVERIFY(load(list, guid("aberg"), {QStringLiteral("role")}));
    const QString sales = guid("Vertrieb");
    QCOMPARE(list.visibleGroupGuids(), QStringList{sales});
    TestedList chooser(&m_grouper->session);
    chooser.list.setIgnoredGroups(list.visibleGroupGuids());
    QVERIFY(load(chooser.list, QString(), {QStringLiteral("role")}));
    QCOMPARE(chooser.list.indexOfGroup(sales), -1);
    const GroupObject* books = GroupAccount::byName(chooser.list, QStringLiteral("Buchhaltung"));
    QVERIFY(books);

    // Picked in the chooser: the role joins the list and saves as an update with Anna added.
    list.addFilterContextMemberToGroup(books->toJson());
    QCOMPARE(list.visibleGroupGuids(), QStringList({sales, books->guid()}));
    const QJsonObject item = list.toJson().at(1).toObject();
    QCOMPARE(item.value("guid").toString(), books->guid());
    QVERIFY(!item.contains("action"));
    QCOMPARE(item.value("members").toArray(),
             QJsonArray({QJsonObject{{"guid", guid("owner")}}, QJsonObject{{"guid", guid("aberg")}}}));

    // Taken out again before a save: the new membership goes at once, the role stays listed.
    list.removeFilterContextMemberFromGroup(books->guid());
    QCOMPARE(list.visibleGroupGuids(), QStringList{sales});
    QCOMPARE(list.groups()->rowCount(), 2);
    QCOMPARE(GroupAccount::memberGuids(list.groups()->item(1)), QStringList{guid("owner")});

    // Backspace: the last role's loaded membership is flagged; picking it again keeps it.
    list.removeFilterContextMemberFromLastGroup();
    GroupMember* anna = member(list.groups()->item(0), guid("aberg"));
    QCOMPARE(anna->status(), GroupSemantics::StatusRemove);
    QVERIFY(list.visibleGroupGuids().isEmpty());
    list.removeFilterContextMemberFromLastGroup();
    list.addFilterContextMemberToGroup(list.groups()->item(0)->toJson());
    QCOMPARE(member(list.groups()->item(0), guid("aberg")), anna);
    QCOMPARE(anna->status(), GroupSemantics::StatusAttached);
    QCOMPARE(list.visibleGroupGuids(), QStringList{sales});

    // A clear asked for during a load changes nothing.
    list.refresh();
    QTest::ignoreMessage(QtDebugMsg, "void GroupListBackend::clear() is busy");
    list.clear();
    QCOMPARE(list.filterContextGuid(), guid("aberg"));
    QTRY_VERIFY_WITH_TIMEOUT(!list.busyObject()->isBusy(), Wait);
    list.clear();
    QCOMPARE(list.groups()->rowCount(), 0);
    QCOMPARE(list.filterContextGuid(), QString());
}

void tst_GroupListBackend::membershipsOfAnObjectWithoutGuid()
{
    // Roles given to a user being created: the save names the user once it has a guid.
    TestedList chips(&m_grouper->session);
    GroupListBackend& list = chips.list;
    QVERIFY(load(list, QString(), {QStringLiteral("role")}));
    const QString books = GroupAccount::byName(list, QStringLiteral("Buchhaltung"))->guid();
    list.addFilterContextMemberToGroup(list.groups()->item(list.indexOfGroup(books))->toJson());
    QCOMPARE(list.visibleGroupGuids(), QStringList{books});

    QVERIFY(outcomeOf(list.save(guid("none")), Wait).success);
    QCOMPARE(list.filterContextGuid(), guid("none"));
    TestedList roles(&m_admin->session);
    QVERIFY(load(roles.list, guid("none"), {QStringLiteral("role")}));
    QCOMPARE(roles.list.visibleGroupGuids(), QStringList{books});
    QCOMPARE(GroupAccount::memberGuids(roles.list.groups()->item(0)), sorted({guid("none"), guid("owner")}));
}

QTEST_MAIN(tst_GroupListBackend)
#include "tst_grouplistbackend.moc"
