// The logged-in user's active tasks against the real server: Gina Rauch (rights everywhere) has
// tasks of the root projects "Alpha", "alpha" and "beta", one outside every project, a closed and
// a deferred one set active; Anna Berg and Bert Kurz write below P, Carla Ott only reads there.
// The list's order by name and by the user's latest changes, the collapsed rows in the settings
// document "ActiveTasks" as the server stores it, setting tasks active and inactive, status
// changes granted and refused, and other users' changes reaching a listed row. The rows' own
// reading of an answer, the view filter and the single-new-row signal are fed answers directly.

#include "actions/actionclient.h"
#include "foundation/asyncresult.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "settings/settingsclient.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tasks/actionlistbackend.h"
#include "tasks/activetagsbackend.h"
#include "tasks/activetaskitem.h"
#include "tasks/activetaskslistbackend.h"
#include "tasks/activetasktagitem.h"
#include "tasks/sectionedactivetasksfilter.h"
#include "tasks/tagobject.h"
#include "tasks/taskclient.h"
#include "tasks/tasksemantics.h"
#include "timetracking/timeeffortbackend.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("ActiveTaskFaults");

// A list with its two models under the model tester.
struct TestedList
{
    explicit TestedList(OrvoSession* session, bool sortByLastModified = false)
    {
        backend.setSortByLastModified(sortByLastModified);
        if (session)
            backend.setSession(session);
    }

    ActiveTasksListBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
    QAbstractItemModelTester sectionedTester{backend.sectionedModel()};
};

// Waits for result to finish; false when it did not. success tells how it finished.
bool finish(AsyncResult* result, bool* success)
{
    QObject context;
    bool finished = false;
    QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
        finished = true;
        *success = result->isSuccess();
    });
    return QTest::qWaitFor([&] { return finished; }, Wait);
}

bool idle(const SessionObject& object)
{
    return QTest::qWaitFor([&] { return !object.busyObject()->isBusy(); }, Wait);
}

QJsonObject answerRow(const QString& guid, const QString& rootName, const QString& status = QStringLiteral("open"))
{
    return QJsonObject{{"guid", guid}, {"name", guid}, {"rootProjectName", rootName}, {"status", status}};
}

QStringList tagRows(const ActiveTaskItem& item)
{
    QStringList names;
    for (const ActiveTaskTagItem* row : item.tagItems()->items())
        names << (row->tagObject() ? row->tagObject()->name() : QStringLiteral("<gone>"));
    return names;
}

} // namespace

class tst_ActiveTasksList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void itemReadsItsAnswer_data();
    void itemReadsItsAnswer();
    void tagRowsFollowTheTags();
    void filterShowsFilledRowsByName();
    void singleNewRowIsAnnounced_data();
    void singleNewRowIsAnnounced();
    void sortsBySectionAndLatestChange();
    void failedLoadKeepsTheRows();
    void collapsedRowsAreKept();
    void statusChange_data();
    void statusChange();
    void otherUsersChangesReachTheRow();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Labels of the model's rows, in order.
    QStringList rows(const ActiveTasksListBackend& backend) const;
    // Labels of the sectioned model's rows, in order.
    QStringList shown(const ActiveTasksListBackend& backend) const;
    // Whether the list has applied an answer and every row has loaded.
    static bool loaded(TestedList& list, QSignalSpy& refreshed);
    bool setActive(DesktopSession& user, const QString& task);
    bool setModifiedAt(const QString& user, const QString& task, const QString& utc);
    bool storeSettings(DesktopSession& user, const QJsonObject& document);
    // The user's "ActiveTasks" document as the server hands it out; empty when none came.
    QJsonObject loadSettings(DesktopSession& user);
    // The user's "ActiveTasks" document as the database file holds it; empty when none.
    QJsonObject storedSettings(const QString& user) const;
    QString storedStatus(const QString& task) const;

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_users;
};

void tst_ActiveTasksList::initTestCase()
{
    // As the program registers it, so that signal spies record the status.
    qRegisterMetaType<TaskSemantics::Status>("TaskSemantics::Status");
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const QString login = QStringLiteral("login");
        const QString p = account.guid(QStringLiteral("P"));
        if (!account.addUser(db, "bkurz", {"Bert", "Kurz"}, {login, "write_task", "write_tags"}, {{p, {"read_context", "write_context"}}})
            || !account.addUser(db, "cott", {"Carla", "Ott"}, {login}, {{p, {"read_context"}}}))
            return false;
        for (const char* project : {"Alpha", "alpha", "beta"}) {
            if (!account.addEntity(db, QString::fromLatin1(project), TaskAccount::ProjectType))
                return false;
        }
        const struct { const char* label; const char* parent; const char* status; } tasks[] = {
            {"TA", "Alpha", "open"}, {"TA2", "Alpha", "inprogress"}, {"Ta", "alpha", "open"}, {"Tb", "beta", "open"},
            {"T0", nullptr, "open"}, {"TC", "beta", "closed"},       {"TD", "beta", "deferred"},
        };
        for (const auto& task : tasks) {
            const QString label = QString::fromLatin1(task.label);
            if (!account.addEntity(db, label, TaskAccount::TaskType)
                || (task.parent && !account.addChild(db, QString::fromLatin1(task.parent), label))
                || !account.setStatus(db, label, QString::fromLatin1(task.status)))
                return false;
        }
        return true;
    }));
    for (const QString& user : {QStringLiteral("gina"), QStringLiteral("aberg"), QStringLiteral("bkurz"),
                                QStringLiteral("cott")}) {
        auto session = std::make_unique<DesktopSession>();
        session->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(session->login(), qPrintable(user));
        m_users[user] = std::move(session);
    }
    // Marked in this order; the server lists the latest marked first.
    for (const char* task : {"TA", "TA2", "Ta", "Tb", "T0", "TC", "TD"})
        QVERIFY(setActive(*m_users.at("gina"), task));
}

void tst_ActiveTasksList::cleanupTestCase()
{
    m_users.clear();
    m_fixture.stop();
}

QStringList tst_ActiveTasksList::rows(const ActiveTasksListBackend& backend) const
{
    QStringList labels;
    for (const ActiveTaskItem* item : backend.items()->items())
        labels << m_fixture.account.labelOf(item->guid());
    return labels;
}

QStringList tst_ActiveTasksList::shown(const ActiveTasksListBackend& backend) const
{
    QStringList labels;
    for (const QJsonValue& guid : backend.sectionedTaskGuids())
        labels << m_fixture.account.labelOf(guid.toString());
    return labels;
}

bool tst_ActiveTasksList::loaded(TestedList& list, QSignalSpy& refreshed)
{
    return (refreshed.count() > 0 || refreshed.wait(Wait)) && idle(list.backend);
}

bool tst_ActiveTasksList::setActive(DesktopSession& user, const QString& task)
{
    auto* client = user.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool confirmed = false;
    connect(client, &AppServer::TaskClient::sigSetActiveState, &context, [&] { confirmed = true; });
    client->setTaskActive(guid(task), true);
    client->setDone();
    return QTest::qWaitFor([&] { return confirmed; }, Wait);
}

bool tst_ActiveTasksList::setModifiedAt(const QString& user, const QString& task, const QString& utc)
{
    return SqlRows::run(m_fixture.database(),
                        QStringLiteral("INSERT OR REPLACE INTO field_lastmodifiedtime_private_data"
                                       " (entity_id, field_value, writer_id) SELECT t.entity_id, ?, u.entity_id"
                                       " FROM entity_data t, entity_data u WHERE t.guid = ? AND u.guid = ?"),
                        {utc, guid(task), guid(user)});
}

bool tst_ActiveTasksList::storeSettings(DesktopSession& user, const QJsonObject& document)
{
    auto* client = user.session.createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool saved = false;
    connect(client, &AppServer::SettingsClient::sigSettingsSaved, &context, [&] { saved = true; });
    client->save(QStringLiteral("ActiveTasks"), QJsonDocument(document));
    client->setDone();
    return QTest::qWaitFor([&] { return saved; }, Wait);
}

QJsonObject tst_ActiveTasksList::loadSettings(DesktopSession& user)
{
    auto* client = user.session.createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!client)
        return QJsonObject();
    QObject context;
    QJsonObject document;
    bool answered = false;
    connect(client, &AppServer::SettingsClient::sigSettingsLoaded, &context,
            [&](const QString&, const QJsonDocument& answer) {
                document = answer.object();
                answered = true;
            });
    client->load(QStringLiteral("ActiveTasks"));
    client->setDone();
    if (!QTest::qWaitFor([&] { return answered; }, Wait))
        return QJsonObject();
    return document;
}

QJsonObject tst_ActiveTasksList::storedSettings(const QString& user) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList rows = m_fixture.shell(
        QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e"
                       " ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = 'ActiveTasks'")
            .arg(guid(user)));
    return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object() : QJsonObject();
}

QString tst_ActiveTasksList::storedStatus(const QString& task) const
{
    return m_fixture.cell(QStringLiteral("SELECT o.field_value FROM field_status_data s JOIN field_status_options o"
                                         " ON o.id = s.field_value_id JOIN entity_data e USING (entity_id)"
                                         " WHERE e.guid = '%1'")
                              .arg(guid(task)));
}

void tst_ActiveTasksList::itemReadsItsAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<int>("rootNameSignals");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QStringList>("ancestry");
    // The item starts with the root project name " " and no ancestry.
    QTest::newRow("no root project, no colour")
        << R"({"name": "n", "color": ""})" << " " << 0 << QColor() << QStringList();
    QTest::newRow("empty root project name") << R"({"rootProjectName": "", "color": "f00"})" << " " << 0
                                             << QColor() << QStringList();
    QTest::newRow("named root, colour with alpha")
        << R"({"rootProjectName": "P", "color": "#80ff0000", "ancestry": {"guid": "A", "parent": {"guid": "B", "parent": {}}}})"
        << "P" << 1 << QColor(255, 0, 0, 128) << QStringList{"A", "B"};
    QTest::newRow("plain colour, empty ancestry")
        << R"({"rootProjectName": "P", "color": "00ff00", "ancestry": {}})" << "P" << 1 << QColor(0, 255, 0)
        << QStringList();
}

void tst_ActiveTasksList::itemReadsItsAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, rootName);
    QFETCH(int, rootNameSignals);
    QFETCH(QColor, color);
    QFETCH(QStringList, ancestry);
    ActiveTaskItem item;
    item.setGuid(QStringLiteral("T"));
    item.refreshPropertiesFromObject({});
    QCOMPARE(item.rootProjectName(), QStringLiteral(" "));
    QSignalSpy rootNames(&item, &ActiveTaskItem::rootProjectNameChanged);
    QSignalSpy rootGuids(&item, &ActiveTaskItem::rootProjectGuidChanged);
    QSignalSpy ancestries(&item, &ActiveTaskItem::ancestryChanged);

    item.refreshPropertiesFromObject(QJsonDocument::fromJson(answer.toUtf8()).object());
    QCOMPARE(item.rootProjectName(), rootName);
    QCOMPARE(rootNames.count(), rootNameSignals);
    QCOMPARE(rootGuids.count(), 1);
    QCOMPARE(item.color().isValid(), color.isValid());
    if (color.isValid())
        QCOMPARE(item.color(), color);
    QCOMPARE(ancestries.count(), 1);
    QCOMPARE(ancestries.first().at(0).toString(), QStringLiteral("T"));
    QCOMPARE(ancestries.first().at(1).toStringList(), QStringList());
    QCOMPARE(ancestries.first().at(2).toStringList(), ancestry);
    QCOMPARE(item.ancestry(), ancestry);
}

void tst_ActiveTasksList::tagRowsFollowTheTags()
{
    OrvoSession& bert = m_users.at("bkurz")->session;
    const auto saveTags = [&](const QStringList& remove, const QStringList& add) {
        ActiveTagsBackend tags;
        tags.setSession(&bert);
        QSignalSpy modified(&tags, &ActiveTagsBackend::modified);
        tags.load(guid("TP"));
        if (!modified.wait(Wait))
            return false;
        for (const QString& name : remove)
            tags.removeTag(name);
        for (const QString& name : add)
            tags.addTag(name);
        bool success = false;
        return finish(tags.save(), &success) && success;
    };
    QVERIFY(saveTags({}, {"x", "y"}));

    ActiveTaskItem item;
    QAbstractItemModelTester tester(item.tagModel());
    item.setSession(&bert);
    item.setGuid(guid("TP"));
    item.loadReferencedContent();
    QTRY_COMPARE_WITH_TIMEOUT(tagRows(item), QStringList({"x", "y"}), Wait);
    const ActiveTaskTagItem* y = item.findTagByName("y");
    QVERIFY(y);
    QVERIFY(!item.findTagByName("Y"));
    QCOMPARE(y->timeEfforts()->tagGuid(), y->tagObject()->guid());
    QCOMPARE(y->timeEfforts()->indexGuid(), guid("TP"));
    QVERIFY(!item.findActiveTagItem());

    QVERIFY(saveTags({"x"}, {"z"}));
    item.loadReferencedContent();
    QTRY_COMPARE_WITH_TIMEOUT(tagRows(item), QStringList({"y", "z"}), Wait);
    QCOMPARE(item.findTagByName("y"), y);
    const ActiveTaskTagItem* z = item.findTagByName("z");
    QVERIFY(z);
    QVERIFY(!z->tagObject()->guid().isEmpty());
    QCOMPARE(z->timeEfforts()->tagGuid(), z->tagObject()->guid());
    QVERIFY(idle(item));
}

void tst_ActiveTasksList::filterShowsFilledRowsByName()
{
    GenericModel<ActiveTaskItem> model;
    SectionedActiveTasksFilter filter;
    QAbstractItemModelTester tester(&filter);
    filter.setSourceModel(&model);
    const struct { const char* name; const char* root; } items[] = {
        {"xabcx", " "}, {"other", "P"}, {"abc, not filled", ""}, {"ABC", "P"}};
    for (const auto& entry : items) {
        auto* item = new ActiveTaskItem;
        item->setName(QString::fromLatin1(entry.name));
        item->setRootProjectName(QString::fromLatin1(entry.root));
        model.append(item);
    }
    const auto names = [&filter] {
        QStringList result;
        for (int row = 0; row < filter.rowCount(); ++row)
            result << static_cast<ActiveTaskItem*>(filter.get(row))->name();
        return result;
    };
    QCOMPARE(names(), QStringList({"xabcx", "other", "ABC"}));
    filter.setFilterText(QStringLiteral("ABC"));
    filter.invalidate();
    QCOMPARE(names(), QStringList({"xabcx", "ABC"}));
    QVERIFY(!filter.get(2));
}

void tst_ActiveTasksList::singleNewRowIsAnnounced_data()
{
    // Answers in turn, each row "guid root"; the signals after the last one.
    QTest::addColumn<QList<QStringList>>("answers");
    QTest::addColumn<QVariantList>("indexes");
    QTest::newRow("one new row, in its section")
        << QList<QStringList>{{"a P", "b Q"}, {"a P", "c P", "b Q"}} << QVariantList{1};
    QTest::newRow("two new rows") << QList<QStringList>{{"a P"}, {"a P", "b P", "c P"}} << QVariantList{};
    QTest::newRow("none new") << QList<QStringList>{{"a P", "b P"}, {"b P"}} << QVariantList{};
    QTest::newRow("a deferred row is no row")
        << QList<QStringList>{{"a P"}, {"a P", "d P deferred"}} << QVariantList{};
}

void tst_ActiveTasksList::singleNewRowIsAnnounced()
{
    QFETCH(QList<QStringList>, answers);
    QFETCH(QVariantList, indexes);
    TestedList list(nullptr);
    QSignalSpy announced(&list.backend, &ActiveTasksListBackend::newSingleItemAtIndex);
    for (const QStringList& answer : answers) {
        announced.clear();
        QJsonArray objects;
        for (const QString& row : answer) {
            const QStringList words = row.split(QLatin1Char(' '));
            objects.append(answerRow(words.at(0), words.at(1), words.value(2, QStringLiteral("open"))));
        }
        list.backend.onTaskList(objects, nullptr);
    }
    QVariantList emitted;
    for (const QList<QVariant>& signal : qAsConst(announced))
        emitted << signal.at(0);
    QCOMPARE(emitted, indexes);
}

void tst_ActiveTasksList::sortsBySectionAndLatestChange()
{
    QVERIFY(setModifiedAt("gina", "TA", "2026-03-02 10:00:00"));
    QVERIFY(setModifiedAt("gina", "TA2", "2026-03-02 12:00:00"));
    QVERIFY(setModifiedAt("gina", "Tb", "2026-03-02 11:00:00"));
    QVERIFY(setModifiedAt("gina", "TC", "2026-03-02 08:00:00"));
    QVERIFY(setModifiedAt("gina", "Ta", "2026-03-02 09:00:00"));
    QVERIFY(setModifiedAt("gina", "T0", "2026-03-01 09:00:00"));

    TestedList list(&m_users.at("gina")->session);
    QSignalSpy refreshed(&list.backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(list, refreshed));
    // By root project name, code unit order: outside every project first, then Alpha before
    // alpha; TA2 before TA as the server listed them (latest marked first); no deferred TD.
    QCOMPARE(rows(list.backend), QStringList({"T0", "TA2", "TA", "Ta", "TC", "Tb"}));
    QCOMPARE(shown(list.backend), rows(list.backend));
    QCOMPARE(list.backend.findActiveTask(guid("T0"))->rootProjectName(), QStringLiteral(" "));
    QCOMPARE(list.backend.findActiveTask(guid("TC"))->status(), TaskSemantics::Closed);
    QVERIFY(!list.backend.isTaskActive(guid("TD")));

    refreshed.clear();
    list.backend.setSortByLastModified(true);
    QVERIFY(loaded(list, refreshed));
    // Sections by their latest change (Alpha 12:00, beta 11:00, alpha 9:00), tasks likewise.
    QCOMPARE(rows(list.backend), QStringList({"T0", "TA2", "TA", "Tb", "TC", "Ta"}));

    list.backend.setFilter(QStringLiteral("a2"));
    QCOMPARE(shown(list.backend), QStringList({"TA2"}));
    list.backend.setFilter(QString());
    QCOMPARE(shown(list.backend), rows(list.backend));
}

void tst_ActiveTasksList::failedLoadKeepsTheRows()
{
    DesktopSession& gina = *m_users.at("gina");
    TestedList list(&gina.session);
    QSignalSpy refreshed(&list.backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(list, refreshed));
    const QStringList before = rows(list.backend);
    QCOMPARE(before.size(), 6);

    QCOMPARE(ServerPeer::askOn(gina.session, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", 1}}).code, 0);
    refreshed.clear();
    bool success = true;
    QVERIFY(finish(list.backend.load(), &success));
    QCOMPARE(ServerPeer::askOn(gina.session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(!success);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(rows(list.backend), before);
    QVERIFY(idle(list.backend));
}

void tst_ActiveTasksList::collapsedRowsAreKept()
{
    DesktopSession& gina = *m_users.at("gina");
    const QString stale = TaskServerFixture::unknownGuid();
    QVERIFY(storeSettings(gina, QJsonObject{{"collapsed", QJsonArray{guid("TA"), stale}}}));
    const auto storedCollapsed = [this] {
        QStringList labels;
        for (const QJsonValue& value : storedSettings("gina").value(QStringLiteral("collapsed")).toArray())
            labels << m_fixture.account.labelOf(value.toString());
        labels.sort();
        return labels;
    };

    TestedList list(&gina.session);
    ActiveTasksListBackend& backend = list.backend;
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    QSignalSpy settingsLoaded(&backend, &ActiveTasksListBackend::loaded);
    QSignalSpy saved(&backend, &ActiveTasksListBackend::saved);
    QVERIFY(loaded(list, refreshed));
    QVERIFY(settingsLoaded.count() > 0 || settingsLoaded.wait(Wait));
    QVERIFY(backend.findActiveTask(guid("TA"))->collapsed());
    QVERIFY(!backend.findActiveTask(guid("Ta"))->collapsed());
    // Applying the document did not write it back (a save would have dropped the stale guid).
    // A request after it on the same connection is answered after any save it sent.
    QVERIFY(!loadSettings(gina).isEmpty());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(storedCollapsed(), QStringList({"TA", stale}));

    backend.findActiveTask(guid("Ta"))->setCollapsed(true);
    QVERIFY(saved.wait(Wait));
    QCOMPARE(storedCollapsed(), QStringList({"TA", "Ta"}));

    // The push of each change is awaited, so that no answer of an older state is on its way.
    QSignalSpy activeChanged(&backend, &ActiveTasksListBackend::activeChanged);
    bool success = false;
    saved.clear();
    QVERIFY(finish(backend.setTaskActive(guid("TA"), false), &success));
    QVERIFY(success);
    QVERIFY(!backend.isTaskActive(guid("TA")));
    QVERIFY(saved.count() > 0 || saved.wait(Wait));
    QCOMPARE(storedCollapsed(), QStringList({"Ta"}));
    QVERIFY(activeChanged.count() > 0 || activeChanged.wait(Wait));
    QCOMPARE(activeChanged.takeFirst(), QVariantList({guid("TA"), false}));
    QVERIFY(idle(backend));

    QSignalSpy announced(&backend, &ActiveTasksListBackend::newSingleItemAtIndex);
    QVERIFY(finish(backend.setTaskActive(guid("TA"), true), &success));
    QVERIFY(success);
    ActiveTaskItem* again = backend.findActiveTask(guid("TA"));
    QVERIFY(again);
    QVERIFY(!again->collapsed());
    QVERIFY(activeChanged.count() > 0 || activeChanged.wait(Wait));
    QCOMPARE(activeChanged.takeFirst(), QVariantList({guid("TA"), true}));
    QVERIFY(idle(backend));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(shown(backend).value(announced.first().at(0).toInt()), QStringLiteral("TA"));
}

void tst_ActiveTasksList::statusChange_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("task");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("written");
    QTest::newRow("Bert writes") << "bkurz" << "TP" << true << true;
    // The server confirms a write that its context filter dropped; reading the status back
    // turns that into a refusal, and the row keeps its status.
    QTest::newRow("Carla only reads") << "cott" << "TP" << false << false;
    QTest::newRow("refused: no such task") << "bkurz" << "unknown" << false << false;
}

void tst_ActiveTasksList::statusChange()
{
    QFETCH(QString, user);
    QFETCH(QString, task);
    QFETCH(bool, success);
    QFETCH(bool, written);
    QVERIFY(m_fixture.account.setStatus(m_fixture.database(), "TP", "open"));
    TestedList list(&m_users.at(user)->session);
    ActiveTasksListBackend& backend = list.backend;
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(list, refreshed));
    // Readers may set a task active.
    bool succeeded = false;
    QVERIFY(finish(backend.setTaskActive(guid("TP"), true), &succeeded));
    QVERIFY(succeeded);
    ActiveTaskItem* row = backend.findActiveTask(guid("TP"));
    QVERIFY(row);
    QCOMPARE(row->status(), TaskSemantics::Open);
    QSignalSpy statusChanged(&backend, &ActiveTasksListBackend::statusChanged);

    const QString target = task == QLatin1String("unknown") ? TaskServerFixture::unknownGuid() : guid(task);
    AsyncResult* result = backend.setTaskStatus(target, TaskSemantics::InProgress);
    QVERIFY(finish(result, &succeeded));
    QCOMPARE(succeeded, success);
    if (!success)
        QVERIFY(result->error().isValid());
    if (user == QLatin1String("cott"))
        QCOMPARE(result->error().toInt(), int(AppServer::DispatchResult::AccessDenied));
    const TaskSemantics::Status expected = written ? TaskSemantics::InProgress : TaskSemantics::Open;
    QCOMPARE(storedStatus("TP"), TaskSemantics::valueFromStatus(expected));
    if (written) {
        QTRY_COMPARE_WITH_TIMEOUT(row->status(), expected, Wait);
        QCOMPARE(statusChanged.count(), 1);
        QCOMPARE(statusChanged.first(), QVariantList({guid("TP"), QVariant::fromValue(expected)}));
    }
    QVERIFY(idle(backend));
    QCOMPARE(row->status(), expected);
}

void tst_ActiveTasksList::otherUsersChangesReachTheRow()
{
    DesktopSession& anna = *m_users.at("aberg");
    auto* actions = anna.session.createClient<AppServer::ActionClient>(OrvoSession::Main);
    QVERIFY(actions);
    QObject context;
    bool stored = false;
    connect(actions, &AppServer::ActionClient::sigActionsSaved, &context, [&] { stored = true; });
    actions->saveActions(guid("TP"), QJsonArray{QJsonObject{{"guid", QString()}, {"name", "a"}, {"value", 0}}});
    actions->setDone();
    QTRY_VERIFY_WITH_TIMEOUT(stored, Wait);

    TestedList list(&m_users.at("bkurz")->session);
    ActiveTasksListBackend& backend = list.backend;
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(list, refreshed));
    bool success = false;
    QVERIFY(finish(backend.setTaskActive(guid("TP"), true), &success));
    QVERIFY(success);
    QVERIFY(idle(backend));
    ActiveTaskItem* row = backend.findActiveTask(guid("TP"));
    QVERIFY(row);
    GenericModel<ActionObject>* rowActions = row->actionList()->actions();
    QCOMPARE(rowActions->rowCount(), 1);
    const QString action = rowActions->item(0)->guid();
    QCOMPARE(rowActions->item(0)->value(), 0);

    QSignalSpy modified(&backend, &ActiveTasksListBackend::taskModified);
    auto* tasks = anna.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    QVERIFY(tasks);
    tasks->setTaskProperties(guid("TP"), {AppServer::EventData(QStringLiteral("name"), QStringLiteral("TP renamed"))});
    tasks->setDone();
    QTRY_COMPARE_WITH_TIMEOUT(row->name(), QStringLiteral("TP renamed"), Wait);
    QCOMPARE(modified.first().at(0).toString(), guid("TP"));
    QCOMPARE(backend.findActiveTask(guid("TP")), row);

    auto* tick = anna.session.createClient<AppServer::ActionClient>(OrvoSession::Main);
    QVERIFY(tick);
    tick->setActionProperties(action, {AppServer::EventData(QStringLiteral("value"), 100)});
    tick->setDone();
    QTRY_COMPARE_WITH_TIMEOUT(rowActions->item(0)->value(), 100, Wait);
    QCOMPARE(rowActions->item(0)->guid(), action);
}

QTEST_MAIN(tst_ActiveTasksList)
#include "tst_activetaskslist.moc"
