// The logged-in user's active tasks against the real server: Gina Rauch (rights everywhere) has
// tasks of the root projects "Alpha", "alpha" and "beta", one outside every project, a closed and
// a deferred one set active; Anna Berg and Bert Kurz write below P, Carla Ott only reads there.
// The list's order by name and by the user's latest changes, the collapsed rows in the settings
// document "ActiveTasks" as the server stores it, setting tasks active and inactive, status
// changes granted and refused, other users' changes reaching a listed row while a change to
// another user's private task reaches none of Bert's lists and editors, and the signals the list
// relays from its rows for the view: tracking started and stopped, and a stop asked for. The rows'
// own reading of an answer, the view filter and the single-new-row signal are fed answers
// directly.

#include "actions/actionclient.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "session/othermodify.h"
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
#include "tags/activetagsbackend.h"
#include "tasks/activetaskitem.h"
#include "tasks/activetaskslistbackend.h"
#include "tasks/activetasktagitem.h"
#include "tasks/opentask.h"
#include "tasks/sectionedactivetasksfilter.h"
#include "tags/tagobject.h"
#include "tasks/taskclient.h"
#include "tasks/tasklistbackend.h"
#include "tasks/taskoverviewbackend.h"
#include "framework/tasksemantics.h"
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
// The name under which initTestCase registers the fault module and under which
// failedLoadKeepsTheRows calls it; both sides must use this one constant.
const QString Faults = QStringLiteral("ActiveTaskFaults");

// A list with its two models under the model tester.
struct TestedList
{
    // Setting the session is enough to start the first load, so callers wait for refreshDone
    // without calling load(). The sort order is set before it, so that this first load already
    // follows it. With a null session the list asks no server and shows only what a test passes to
    // onTaskList.
    explicit TestedList(OrvoSession* session, bool sortByLastModified = false)
    {
        backend.setSortByLastModified(sortByLastModified);
        if (session)
            backend.setSession(session);
    }

    // The backend must stay declared before the testers: they take its models in their
    // initializers and are destroyed before it. As members they also exist before the constructor
    // body runs, so they watch the models from the first load on.
    ActiveTasksListBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
    QAbstractItemModelTester sectionedTester{backend.sectionedModel()};
};

// Waits for result to finish; false when it did not. success tells how it finished.
bool finish(AsyncResult* result, bool* success)
{
    // The context object ends the connection when this function returns, so a result that finishes
    // after the time-out cannot write to locals that are gone. The signal must come after the
    // connect below; one emitted earlier is not seen and the wait runs out. On a time-out success
    // keeps the value the caller gave it.
    QObject context;
    bool finished = false;
    QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
        finished = true;
        *success = result->isSuccess();
    });
    return QTest::qWaitFor([&] { return finished; }, Wait);
}

// Returns at once when the object is not busy at the time of the call. It therefore proves that
// work has ended only if that work had already made the object busy, which is why callers first
// wait for a signal or a result.
bool idle(const SessionObject& object)
{
    return QTest::qWaitFor([&] { return !object.busyObject()->isBusy(); }, Wait);
}

// Builds a row as the server's task list answer holds it. The name repeats the guid, so a test
// needs only one word to identify a row.
QJsonObject answerRow(const QString& guid, const QString& rootName, const QString& status = QStringLiteral("open"))
{
    return QJsonObject{{"guid", guid}, {"name", guid}, {"rootProjectName", rootName}, {"status", status}};
}

QStringList tagRows(const ActiveTaskItem& item)
{
    QStringList names;
    // A row whose tag object is null is given as a marker text, so a comparison fails with a
    // readable list instead of crashing on the null pointer.
    for (const ActiveTaskTagItem* row : item.tagItems()->items())
        names << (row->tagObject() ? row->tagObject()->name() : QStringLiteral("<gone>"));
    return names;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and they share one server, one
// database and one set of logged-in users. What a test stores stays for the later ones: the tasks
// set active in initTestCase, a new name of TP, tags and settings. A test that needs a certain
// starting state has to write it itself, as statusChange does with the status of TP.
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
    void otherUsersPrivateTaskChangesNothing();
    void relaysTrackingOfARow();
    void relaysTheRowsStopRequest();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Labels of the model's rows, in order.
    QStringList rows(const ActiveTasksListBackend& backend) const;
    // Labels of the sectioned model's rows, in order.
    QStringList shown(const ActiveTasksListBackend& backend) const;
    // Whether the list has applied an answer and every row has loaded.
    static bool loaded(TestedList& list, QSignalSpy& refreshed);
    bool setActive(DesktopSession& user, const QString& task);
    // The time is text in the form "2026-03-02 10:00:00" and belongs to this user alone, so two
    // users can have different latest changes for the same task.
    bool setModifiedAt(const QString& user, const QString& task, const QString& utc);
    // Takes the tags remove off the task and puts the tags add on, as the user.
    bool saveTags(OrvoSession& user, const QString& task, const QStringList& remove, const QStringList& add);
    // The user renames the task through the server's task module; whether it was confirmed.
    bool renameTask(DesktopSession& user, const QString& task, const QString& name);
    // The guids of the efforts running on the task, as the database file holds them.
    QStringList runningEfforts(const QString& task) const;
    bool storeSettings(DesktopSession& user, const QJsonObject& document);
    // The user's "ActiveTasks" document as the server hands it out; empty when none came.
    QJsonObject loadSettings(DesktopSession& user);
    // The user's "ActiveTasks" document as the database file holds it; empty when none.
    QJsonObject storedSettings(const QString& user) const;
    QString storedStatus(const QString& task) const;

    // Declared first and so destroyed last: the directory outlives the server fixture and the
    // sessions that use folders in it.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // Keyed by login name. Lists and editors in the tests keep plain pointers to these sessions,
    // so an entry must stay in place until cleanupTestCase.
    std::map<QString, std::unique_ptr<DesktopSession>> m_users;
};

void tst_ActiveTasksList::initTestCase()
{
    // As the program registers it, so that signal spies record the status.
    qRegisterMetaType<TaskSemantics::Status>("TaskSemantics::Status");
    // Checked before the path is used, and the folders are redirected before the server starts and
    // the first session is made, so that both find the temporary directory in place.
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // The setup has to be complete before start() is called below, as the server is started with
    // the modules this function appends.
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    // Fills the database before any user logs in. The callback stops at the first write that fails
    // and returns false, so a half-filled database does not go on to the tests.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const QString login = QStringLiteral("login");
        const QString p = account.guid(QStringLiteral("P"));
        // The first of the two may write below P and edit tags, which saveTags needs; the second
        // has only the right to read there, so a status change by that user must be refused. Both
        // rights hang on P, so tasks in the other root projects are outside them.
        if (!account.addUser(db, "bkurz", {"Bert", "Kurz"}, {login, "write_task", "write_tags"}, {{p, {"read_context", "write_context"}}})
            || !account.addUser(db, "cott", {"Carla", "Ott"}, {login}, {{p, {"read_context"}}}))
            return false;
        // Two names that differ only in case make the section order visible: a comparison without
        // regard to case would mix the rows of both projects.
        for (const char* project : {"Alpha", "alpha", "beta"}) {
            if (!account.addEntity(db, QString::fromLatin1(project), TaskAccount::ProjectType))
                return false;
        }
        // A null parent leaves T0 outside every project. TC and TD differ in how the list treats
        // them: a closed task that is set active stays listed, a deferred one does not.
        const struct { const char* label; const char* parent; const char* status; } tasks[] = {
            {"TA", "Alpha", "open"}, {"TA2", "Alpha", "inprogress"}, {"Ta", "alpha", "open"}, {"Tb", "beta", "open"},
            {"T0", nullptr, "open"}, {"TC", "beta", "closed"},       {"TD", "beta", "deferred"},
        };
        // The conditions run from left to right and stop at the first failure. The entity has to
        // come first, because addChild and setStatus find it by its label.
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
        // The session enters the map only after its login has succeeded. A failure here ends
        // initTestCase, and Qt Test then skips the test functions, so these can use at() without
        // checking for the user.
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
    // The sessions go first, while the server still runs, so that they are not left connected to a
    // stopped one.
    m_users.clear();
    m_fixture.stop();
}

QStringList tst_ActiveTasksList::rows(const ActiveTasksListBackend& backend) const
{
    // Labels instead of guids keep expected lists readable, as the guids are known only at run
    // time. The order is that of the list's own model, before the view filter.
    QStringList labels;
    for (const ActiveTaskItem* item : backend.items()->items())
        labels << m_fixture.account.labelOf(item->guid());
    return labels;
}

QStringList tst_ActiveTasksList::shown(const ActiveTasksListBackend& backend) const
{
    // Reads the rows behind the view filter, so the result is a part of rows() while a filter text
    // is set and the same list without one.
    QStringList labels;
    for (const QJsonValue& guid : backend.sectionedTaskGuids())
        labels << m_fixture.account.labelOf(guid.toString());
    return labels;
}

bool tst_ActiveTasksList::loaded(TestedList& list, QSignalSpy& refreshed)
{
    // The count is looked at first because wait() only notices a signal that comes after it is
    // called. For the same reason a test clears the spy before it starts another load; otherwise
    // the old signal would pass as the new one. After refreshDone the rows may still be loading
    // their own content, which the idle check waits for.
    return (refreshed.count() > 0 || refreshed.wait(Wait)) && idle(list.backend);
}

bool tst_ActiveTasksList::setActive(DesktopSession& user, const QString& task)
{
    auto* client = user.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return false;
    // The signal is connected before the request goes out, so the confirmation cannot be lost. The
    // same pattern serves the other helpers that use a client: false means that no client could be
    // made or that no answer came within Wait.
    QObject context;
    bool confirmed = false;
    connect(client, &AppServer::TaskClient::sigSetActiveState, &context, [&] { confirmed = true; });
    client->setTaskActive(guid(task), true);
    client->setDone();
    return QTest::qWaitFor([&] { return confirmed; }, Wait);
}

bool tst_ActiveTasksList::setModifiedAt(const QString& user, const QString& task, const QString& utc)
{
    // Written directly to the database, so the time is exactly the one given and not that of the
    // test run. The SELECT turns the two guids into entity ids; if one of them is unknown it
    // yields no row and nothing is inserted. The values must stay in the order of the question
    // marks: time, task, user. A second call for the same pair is meant to replace the first.
    return SqlRows::run(m_fixture.database(),
                        QStringLiteral("INSERT OR REPLACE INTO field_lastmodifiedtime_private_data"
                                       " (entity_id, field_value, writer_id) SELECT t.entity_id, ?, u.entity_id"
                                       " FROM entity_data t, entity_data u WHERE t.guid = ? AND u.guid = ?"),
                        {utc, guid(task), guid(user)});
}

bool tst_ActiveTasksList::saveTags(OrvoSession& user, const QString& task, const QStringList& remove,
                                   const QStringList& add)
{
    ActiveTagsBackend tags;
    tags.setSession(&user);
    QSignalSpy modified(&tags, &ActiveTagsBackend::modified);
    tags.load(guid(task));
    // The edits below apply to the tags the task has now, so they must wait until these have been
    // loaded. This wait has no look at the count before it: the signal has to come after load()
    // has returned.
    if (!modified.wait(Wait))
        return false;
    // Removals come before additions, so a name given in both lists is taken off first and then
    // added again.
    for (const QString& name : remove)
        tags.removeTag(name);
    for (const QString& name : add)
        tags.addTag(name);
    bool success = false;
    // The order matters: success holds the outcome only once finish() has returned true.
    return finish(tags.save(), &success) && success;
}

bool tst_ActiveTasksList::renameTask(DesktopSession& user, const QString& task, const QString& name)
{
    auto* client = user.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return false;
    // The confirmation goes to the renaming user only. Other users learn of the change through a
    // push, which a test has to await separately.
    QObject context;
    bool confirmed = false;
    connect(client, &AppServer::TaskClient::sigSetTaskProperties, &context, [&] { confirmed = true; });
    client->setTaskProperties(guid(task), {AppServer::EventData(QStringLiteral("name"), name)});
    client->setDone();
    return QTest::qWaitFor([&] { return confirmed; }, Wait);
}

// The relation row belongs to the task and its value is the effort, so the joins lead from the
// task down to its children. An effort drops out of the result as soon as it has a row in the
// finish date table. Asking the database keeps the check independent of what the client's lists
// show.
QStringList tst_ActiveTasksList::runningEfforts(const QString& task) const
{
    // An effort hangs below its task in context 0; a running one has no finish date yet. Guids
    // are the server's own braced UUID texts, safe inside the shell's statement.
    return m_fixture.shell(
        QStringLiteral("SELECT e.guid FROM field_relative_data r JOIN entity_data s ON s.entity_id = r.entity_id"
                       " JOIN entity_data e ON e.entity_id = r.field_value_id"
                       " JOIN types_entity t ON t.id = e.entity_type"
                       " WHERE s.guid = '%1' AND r.field_context_id = 0 AND t.entity_type = 'timeEffort'"
                       " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data f WHERE f.entity_id = e.entity_id)")
            .arg(guid(task)));
}

bool tst_ActiveTasksList::storeSettings(DesktopSession& user, const QJsonObject& document)
{
    auto* client = user.session.createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool saved = false;
    connect(client, &AppServer::SettingsClient::sigSettingsSaved, &context, [&] { saved = true; });
    // The whole document is stored under its name, so a caller has to pass all the keys it wants
    // to keep.
    client->save(QStringLiteral("ActiveTasks"), QJsonDocument(document));
    client->setDone();
    return QTest::qWaitFor([&] { return saved; }, Wait);
}

QJsonObject tst_ActiveTasksList::loadSettings(DesktopSession& user)
{
    auto* client = user.session.createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!client)
        return QJsonObject();
    // An empty object can mean no client, no answer in time or a document without content. A
    // caller that needs an answer should therefore store something first, as collapsedRowsAreKept
    // does.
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
    // No row, or more than one, gives an empty object, and so does text that is not valid JSON. A
    // test that expects certain entries fails in each of these cases.
    return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object() : QJsonObject();
}

QString tst_ActiveTasksList::storedStatus(const QString& task) const
{
    return m_fixture.statusOf(task);
}

void tst_ActiveTasksList::itemReadsItsAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<int>("rootNameSignals");
    // An invalid colour, QColor(), stands for "no colour expected".
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QStringList>("ancestry");
    // The item starts with the root project name " " and no ancestry.
    QTest::newRow("no root project, no colour")
        << R"({"name": "n", "color": ""})" << " " << 0 << QColor() << QStringList();
    // An empty root project name is read as the single space the item already has, so no change is
    // signalled. Three hexadecimal digits without a number sign do not count as a colour, while
    // six of them do, as the last row shows.
    QTest::newRow("empty root project name") << R"({"rootProjectName": "", "color": "f00"})" << " " << 0
                                             << QColor() << QStringList();
    // Eight digits after the number sign are read with alpha first: 80 is alpha 128, ff is red
    // 255, then green 0 and blue 0. The nested parents become a flat list from the inside out, A
    // and then B, and the empty parent of B ends the chain.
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
    // An empty answer first moves the item from its initial state to the filled one, with the root
    // name " ". The spies are made only afterwards, so they count what the answer under test
    // causes.
    item.refreshPropertiesFromObject({});
    QCOMPARE(item.rootProjectName(), QStringLiteral(" "));
    QSignalSpy rootNames(&item, &ActiveTaskItem::rootProjectNameChanged);
    QSignalSpy rootGuids(&item, &ActiveTaskItem::rootProjectGuidChanged);
    QSignalSpy ancestries(&item, &ActiveTaskItem::ancestryChanged);

    item.refreshPropertiesFromObject(QJsonDocument::fromJson(answer.toUtf8()).object());
    QCOMPARE(item.rootProjectName(), rootName);
    QCOMPARE(rootNames.count(), rootNameSignals);
    // None of the answers holds a guid for the root project, yet one signal is expected each time.
    // The name's signal is stricter and comes only when the name differs from the one before.
    QCOMPARE(rootGuids.count(), 1);
    // The colour itself is compared only when one is expected; otherwise it is enough that both
    // are invalid.
    QCOMPARE(item.color().isValid(), color.isValid());
    if (color.isValid())
        QCOMPARE(item.color(), color);
    QCOMPARE(ancestries.count(), 1);
    // The arguments are the item's guid, the ancestry before and the ancestry after. One signal is
    // expected even where the ancestry was empty and stays so.
    QCOMPARE(ancestries.first().at(0).toString(), QStringLiteral("T"));
    QCOMPARE(ancestries.first().at(1).toStringList(), QStringList());
    QCOMPARE(ancestries.first().at(2).toStringList(), ancestry);
    QCOMPARE(item.ancestry(), ancestry);
}

void tst_ActiveTasksList::tagRowsFollowTheTags()
{
    OrvoSession& bert = m_users.at("bkurz")->session;
    QVERIFY(saveTags(bert, "TP", {}, {"x", "y"}));

    ActiveTaskItem item;
    QAbstractItemModelTester tester(item.tagModel());
    item.setSession(&bert);
    item.setGuid(guid("TP"));
    item.loadReferencedContent();
    QTRY_COMPARE_WITH_TIMEOUT(tagRows(item), QStringList({"x", "y"}), Wait);
    // The pointer is kept on purpose: after the second load the same tag must still have this very
    // row object.
    const ActiveTaskTagItem* y = item.findTagByName("y");
    QVERIFY(y);
    QVERIFY(!item.findTagByName("Y"));
    // The efforts of a tag row are bound to two guids, the tag and the task, so the same tag on
    // another task has efforts of its own.
    QCOMPARE(y->timeEfforts()->tagGuid(), y->tagObject()->guid());
    QCOMPARE(y->timeEfforts()->indexGuid(), guid("TP"));
    QVERIFY(!item.findActiveTagItem());

    // One tag goes, one comes and one stays, so a single reload has to remove, add and keep rows.
    QVERIFY(saveTags(bert, "TP", {"x"}, {"z"}));
    item.loadReferencedContent();
    QTRY_COMPARE_WITH_TIMEOUT(tagRows(item), QStringList({"y", "z"}), Wait);
    // A kept row object means that its effort list and the pointers a view holds to them survive
    // the reload.
    QCOMPARE(item.findTagByName("y"), y);
    const ActiveTaskTagItem* z = item.findTagByName("z");
    QVERIFY(z);
    // Without this check the comparison below would also hold for two empty guids.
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
    // A root name of " " marks a filled row outside every project, while "" marks a row that no
    // answer has filled yet. The unfilled one has a name that the filter text would match, so it
    // shows that such a row stays hidden with and without a filter.
    const struct { const char* name; const char* root; } items[] = {
        {"xabcx", " "}, {"other", "P"}, {"abc, not filled", ""}, {"ABC", "P"}};
    for (const auto& entry : items) {
        auto* item = new ActiveTaskItem;
        item->setName(QString::fromLatin1(entry.name));
        item->setRootProjectName(QString::fromLatin1(entry.root));
        model.append(item);
    }
    // The index passed to get() is a row of the filter, not of the source model, so hidden rows
    // are not counted.
    const auto names = [&filter] {
        QStringList result;
        for (int row = 0; row < filter.rowCount(); ++row)
            result << static_cast<ActiveTaskItem*>(filter.get(row))->name();
        return result;
    };
    QCOMPARE(names(), QStringList({"xabcx", "other", "ABC"}));
    filter.setFilterText(QStringLiteral("ABC"));
    filter.invalidate();
    // The text is found anywhere in the name and without regard to case: "ABC" matches "xabcx" and
    // "ABC" but not "other". Two rows are left, so index 2 is one past the end and get() must
    // return null.
    QCOMPARE(names(), QStringList({"xabcx", "ABC"}));
    QVERIFY(!filter.get(2));
}

void tst_ActiveTasksList::singleNewRowIsAnnounced_data()
{
    // Answers in turn, each row "guid root"; the signals after the last one.
    QTest::addColumn<QList<QStringList>>("answers");
    QTest::addColumn<QVariantList>("indexes");
    // Rows a and b are known, so c is the only new one. It stands behind a in section P and before
    // section Q, which gives a, c, b and the index 1.
    QTest::newRow("one new row, in its section")
        << QList<QStringList>{{"a P", "b Q"}, {"a P", "c P", "b Q"}} << QVariantList{1};
    QTest::newRow("two new rows") << QList<QStringList>{{"a P"}, {"a P", "b P", "c P"}} << QVariantList{};
    // The last answer only takes a away. A list that has changed but has gained no row must stay
    // silent.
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
        // Only the signals of the last answer count. The earlier ones just build the starting
        // state, and a first answer with a single row may cause a signal of its own.
        announced.clear();
        QJsonArray objects;
        for (const QString& row : answer) {
            const QStringList words = row.split(QLatin1Char(' '));
            // The third word is optional: "c P" gives the status "open", "d P deferred" the one
            // named.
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
    // T0 has the oldest time of all and is still expected first in both orders: tasks outside
    // every project lead the list whatever their time.
    QVERIFY(setModifiedAt("gina", "T0", "2026-03-01 09:00:00"));

    TestedList list(&m_users.at("gina")->session);
    QSignalSpy refreshed(&list.backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(list, refreshed));
    // By root project name, code unit order: outside every project first, then Alpha before
    // alpha; TA2 before TA as the server listed them (latest marked first); no deferred TD.
    QCOMPARE(rows(list.backend), QStringList({"T0", "TA2", "TA", "Ta", "TC", "Tb"}));
    // No filter is set yet, so the sectioned model has to show every row in the same order.
    QCOMPARE(shown(list.backend), rows(list.backend));
    QCOMPARE(list.backend.findActiveTask(guid("T0"))->rootProjectName(), QStringLiteral(" "));
    QCOMPARE(list.backend.findActiveTask(guid("TC"))->status(), TaskSemantics::Closed);
    QVERIFY(!list.backend.isTaskActive(guid("TD")));

    // Cleared first, because a change of the sort order loads the list again and loaded() would
    // otherwise accept the refresh of the first load.
    refreshed.clear();
    list.backend.setSortByLastModified(true);
    QVERIFY(loaded(list, refreshed));
    // Sections by their latest change (Alpha 12:00, beta 11:00, alpha 9:00), tasks likewise.
    QCOMPARE(rows(list.backend), QStringList({"T0", "TA2", "TA", "Tb", "TC", "Ta"}));

    // The filter takes effect at once, with no load to wait for. Of the six names only TA2
    // contains "a2" when case is ignored.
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
    // Seven tasks were set active in initTestCase, and the deferred TD is not listed. The check
    // also makes sure that the comparison at the end is not one of two empty lists.
    QCOMPARE(before.size(), 6);

    // Armed for one use and only after the list has come to rest; a request still under way could
    // otherwise take the failure meant for the load below.
    QCOMPARE(ServerPeer::askOn(gina.session, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", 1}}).code, 0);
    refreshed.clear();
    // Starts as true, so a false afterwards can only come from the finished result.
    bool success = true;
    QVERIFY(finish(list.backend.load(), &success));
    // Disarmed before the outcome is checked, because a failed check leaves the function at once
    // and a fault still armed would hit a later test.
    QCOMPARE(ServerPeer::askOn(gina.session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(!success);
    // A refused load must not announce a refresh, and the rows shown before it stay.
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(rows(list.backend), before);
    QVERIFY(idle(list.backend));
}

void tst_ActiveTasksList::collapsedRowsAreKept()
{
    DesktopSession& gina = *m_users.at("gina");
    const QString stale = TaskServerFixture::unknownGuid();
    // Stored before the list is made, so its first load of the settings finds one guid of a listed
    // task and one that belongs to no row.
    QVERIFY(storeSettings(gina, QJsonObject{{"collapsed", QJsonArray{guid("TA"), stale}}}));
    const auto storedCollapsed = [this] {
        QStringList labels;
        for (const QJsonValue& value : storedSettings("gina").value(QStringLiteral("collapsed")).toArray())
            labels << m_fixture.account.labelOf(value.toString());
        // Sorted because the order of the guids in the document does not matter here. The unknown
        // guid has no label, and the expected list below holds it as it is.
        labels.sort();
        return labels;
    };

    TestedList list(&gina.session);
    ActiveTasksListBackend& backend = list.backend;
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    QSignalSpy settingsLoaded(&backend, &ActiveTasksListBackend::loaded);
    QSignalSpy saved(&backend, &ActiveTasksListBackend::saved);
    QVERIFY(loaded(list, refreshed));
    // The rows and the settings document arrive independently and in either order. The collapsed
    // state can be checked only when both are there.
    QVERIFY(settingsLoaded.count() > 0 || settingsLoaded.wait(Wait));
    QVERIFY(backend.findActiveTask(guid("TA"))->collapsed());
    QVERIFY(!backend.findActiveTask(guid("Ta"))->collapsed());
    // Applying the document did not write it back (a save would have dropped the stale guid).
    // A request after it on the same connection is answered after any save it sent.
    QVERIFY(!loadSettings(gina).isEmpty());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(storedCollapsed(), QStringList({"TA", stale}));

    // Changing the property is all it takes; the list saves by itself. The document is then
    // written anew from the rows that are collapsed, so the unknown guid disappears from it.
    backend.findActiveTask(guid("Ta"))->setCollapsed(true);
    QVERIFY(saved.wait(Wait));
    QCOMPARE(storedCollapsed(), QStringList({"TA", "Ta"}));

    // The push of each change is awaited, so that no answer of an older state is on its way.
    QSignalSpy activeChanged(&backend, &ActiveTasksListBackend::activeChanged);
    bool success = false;
    saved.clear();
    // Taking away a collapsed row changes the set of collapsed rows, so another save must follow,
    // this time with Ta alone. The spy was cleared above so that the earlier save does not count.
    QVERIFY(finish(backend.setTaskActive(guid("TA"), false), &success));
    QVERIFY(success);
    QVERIFY(!backend.isTaskActive(guid("TA")));
    QVERIFY(saved.count() > 0 || saved.wait(Wait));
    QCOMPARE(storedCollapsed(), QStringList({"Ta"}));
    QVERIFY(activeChanged.count() > 0 || activeChanged.wait(Wait));
    // The signal is taken out of the spy, so the same check on the count works again for the next
    // change.
    QCOMPARE(activeChanged.takeFirst(), QVariantList({guid("TA"), false}));
    QVERIFY(idle(backend));

    // Made only when the list is at rest, so it counts the return of TA and nothing before it.
    QSignalSpy announced(&backend, &ActiveTasksListBackend::newSingleItemAtIndex);
    QVERIFY(finish(backend.setTaskActive(guid("TA"), true), &success));
    QVERIFY(success);
    ActiveTaskItem* again = backend.findActiveTask(guid("TA"));
    QVERIFY(again);
    // The collapsed state went with the old row and its entry in the document, so a task set
    // active again comes back expanded.
    QVERIFY(!again->collapsed());
    QVERIFY(activeChanged.count() > 0 || activeChanged.wait(Wait));
    QCOMPARE(activeChanged.takeFirst(), QVariantList({guid("TA"), true}));
    QVERIFY(idle(backend));
    // The task is announced once, although the push of the change loads the list again. The index
    // belongs to the sectioned model, which is the one shown() reads.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(shown(backend).value(announced.first().at(0).toInt()), QStringLiteral("TA"));
}

void tst_ActiveTasksList::statusChange_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("task");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("written");
    // Chooses between the list's method, which takes a guid, and the row's own, which needs a
    // listed task. The case of the unknown task therefore goes through the list only.
    QTest::addColumn<bool>("throughRow");
    QTest::newRow("Bert writes") << "bkurz" << "TP" << true << true << false;
    QTest::newRow("Bert writes through the row") << "bkurz" << "TP" << true << true << true;
    // The server refuses a reader's status, and the row keeps its own.
    QTest::newRow("Carla only reads") << "cott" << "TP" << false << false << false;
    QTest::newRow("Carla only reads, through the row") << "cott" << "TP" << false << false << true;
    QTest::newRow("refused: no such task") << "bkurz" << "unknown" << false << false << false;
}

void tst_ActiveTasksList::statusChange()
{
    QFETCH(QString, user);
    QFETCH(QString, task);
    QFETCH(bool, success);
    QFETCH(bool, written);
    QFETCH(bool, throughRow);
    // Each data row starts from an open TP, as the granted cases leave it in progress. This has to
    // happen before the list is made and reads the status.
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
    // Made after the task was set active, so the loads up to here add nothing to its count.
    QSignalSpy statusChanged(&backend, &ActiveTasksListBackend::statusChanged);

    const QString target = task == QLatin1String("unknown") ? TaskServerFixture::unknownGuid() : guid(task);
    AsyncResult* result = throughRow ? row->setTaskStatus(TaskSemantics::InProgress)
                                     : backend.setTaskStatus(target, TaskSemantics::InProgress);
    QVERIFY(finish(result, &succeeded));
    QCOMPARE(succeeded, success);
    if (!success)
        QVERIFY(result->error().isValid());
    // The exact code is checked only for the missing right. For the unknown task it is enough that
    // the result carries an error.
    if (user == QLatin1String("cott"))
        QCOMPARE(result->error().toInt(), int(AppServer::DispatchResult::AccessDenied));
    const TaskSemantics::Status expected = written ? TaskSemantics::InProgress : TaskSemantics::Open;
    QCOMPARE(storedStatus("TP"), TaskSemantics::valueFromStatus(expected));
    if (written) {
        // The result may finish before the row has the new status, so the row is given time. One
        // signal is expected in total for the change, with the task's guid and the new status.
        QTRY_COMPARE_WITH_TIMEOUT(row->status(), expected, Wait);
        QCOMPARE(statusChanged.count(), 1);
        QCOMPARE(statusChanged.first(), QVariantList({guid("TP"), QVariant::fromValue(expected)}));
    }
    QVERIFY(idle(backend));
    // Compared again once everything is idle, so that a late answer which set the row back would
    // be noticed. For the refused cases this is the check that the row has kept its status.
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
    // An empty guid asks for a new action. It is stored before the other user's list is made, so
    // the row finds it when it loads its content.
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
    // The model belongs to the row and is read again in each check below, so a change made by the
    // other user is seen without fetching it anew.
    GenericModel<ActionObject>* rowActions = row->actionList()->actions();
    QCOMPARE(rowActions->rowCount(), 1);
    const QString action = rowActions->item(0)->guid();
    QCOMPARE(rowActions->item(0)->value(), 0);

    QSignalSpy modified(&backend, &ActiveTasksListBackend::taskModified);
    auto* tasks = anna.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    QVERIFY(tasks);
    // The new name stays for the rest of the run. The tests are not disturbed by it, as they find
    // the task by its guid.
    tasks->setTaskProperties(guid("TP"), {AppServer::EventData(QStringLiteral("name"), QStringLiteral("TP renamed"))});
    tasks->setDone();
    QTRY_COMPARE_WITH_TIMEOUT(row->name(), QStringLiteral("TP renamed"), Wait);
    QCOMPARE(modified.first().at(0).toString(), guid("TP"));
    // The row is updated in place. A replaced object would leave the pointers used below, and
    // those of a view, without a row.
    QCOMPARE(backend.findActiveTask(guid("TP")), row);

    auto* tick = anna.session.createClient<AppServer::ActionClient>(OrvoSession::Main);
    QVERIFY(tick);
    tick->setActionProperties(action, {AppServer::EventData(QStringLiteral("value"), 100)});
    tick->setDone();
    // Waits for the ticked value, 100 instead of 0. The unchanged guid afterwards shows that the
    // action was updated and not replaced.
    QTRY_COMPARE_WITH_TIMEOUT(rowActions->item(0)->value(), 100, Wait);
    QCOMPARE(rowActions->item(0)->guid(), action);
}

void tst_ActiveTasksList::otherUsersPrivateTaskChangesNothing()
{
    // Anna's private task lies in P, where Bert reads every task that is not private.
    QVERIFY(m_fixture.addTask(QStringLiteral("AP"), QStringLiteral("P"), QStringLiteral("aberg"), true));
    QVERIFY(m_fixture.addTask(QStringLiteral("BP"), QStringLiteral("P")));
    DesktopSession& bert = *m_users.at("bkurz");
    TestedList active(&bert.session);
    QSignalSpy refreshed(&active.backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(active, refreshed));
    // The push of the change reloads the list once more: it is awaited, so that no reload is on
    // its way when the watching starts.
    QSignalSpy activated(&active.backend, &ActiveTasksListBackend::activeChanged);
    bool success = false;
    QVERIFY(finish(active.backend.setTaskActive(guid("BP"), true), &success));
    QVERIFY(success);
    QVERIFY(activated.count() > 0 || activated.wait(Wait));
    QCOMPARE(activated.first(), QVariantList({guid("BP"), true}));
    QVERIFY(idle(active.backend));

    TaskListBackend list;
    QAbstractItemModelTester listTester(list.model());
    QAbstractItemModelTester inactiveTester(list.inactiveTasks());
    list.setSession(&bert.session);
    // Setting the session may already load, so this has to end before the load below; its result
    // is then the one that is checked.
    QVERIFY(QTest::qWaitFor([&] { return !list.busyObject()->isBusy(); }, Wait));
    QVERIFY(finish(list.loadTaskList(), &success));
    QVERIFY(success);
    QVERIFY(QTest::qWaitFor([&] { return !list.busyObject()->isBusy(); }, Wait));
    // A task this user may read has to be listed, so the absence of the private one means more
    // than that the list is empty.
    QVERIFY(list.indexFromTaskGuid(guid("TP2")) >= 0);
    // The rows fill from the task cache; only filled rows are a state to keep.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const TaskListDataItem* item : list.tasks()->items()) {
                if (item->name().isEmpty())
                    return false;
            }
            return true;
        },
        Wait));

    OpenTask editor;
    editor.setSession(&bert.session);
    QVERIFY(finish(editor.load(guid("TP2")), &success));
    QVERIFY(success);
    QVERIFY(idle(editor));

    // Puts everything the user can see into lines of text: the rows of both lists, the filtered
    // view and the open editor, including whether it has unsaved edits or a notice of another
    // user's change. One comparison then covers it all and names the first line that differs.
    const auto state = [&] {
        QStringList lines;
        for (const ActiveTaskItem* item : active.backend.items()->items())
            lines << QStringLiteral("active %1 %2 %3").arg(m_fixture.account.labelOf(item->guid()), item->name())
                         .arg(item->status());
        lines << QStringLiteral("shown ") + shown(active.backend).join(QLatin1Char(','));
        for (const TaskListDataItem* item : list.tasks()->items())
            lines << QStringLiteral("list %1 %2 %3").arg(m_fixture.account.labelOf(item->taskGuid()), item->name())
                         .arg(item->status());
        lines << QStringLiteral("inactive %1").arg(list.inactiveTasks()->rowCount());
        const TaskOverviewBackend* overview = editor.overviewBackend();
        lines << QStringLiteral("editor %1 %2 %3 %4 %5")
                     .arg(m_fixture.account.labelOf(editor.taskGuid()), overview->name())
                     .arg(overview->status())
                     .arg(editor.dirtyObject()->dirty())
                     .arg(editor.dirtyObject()->otherModify()->active());
        return lines;
    };
    const QStringList before = state();
    QVERIFY(!active.backend.findActiveTask(guid("AP")));
    QCOMPARE(list.indexFromTaskGuid(guid("AP")), -1);
    // The spies on layoutChanged can record its arguments only when these types are known to the
    // meta-type system.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    // A spy is a QObject and can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> changes;
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(active.backend.model()),
                                      static_cast<QAbstractItemModel*>(active.backend.sectionedModel()),
                                      static_cast<QAbstractItemModel*>(list.model()),
                                      static_cast<QAbstractItemModel*>(list.inactiveTasks())}) {
        // Comparing the state before and after would miss a row that was removed and put back or a
        // reset to the same content. The spies catch such changes in between.
        changes.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsInserted));
        changes.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved));
        changes.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::modelReset));
        changes.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::layoutChanged));
        changes.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::dataChanged));
    }
    QSignalSpy heard(&active.backend, &ActiveTasksListBackend::taskModified);
    // Searches all signals so far and not only the last, because changes to other tasks may be
    // reported in between.
    const auto heardOf = [&](const QString& label) {
        for (const QList<QVariant>& signal : qAsConst(heard)) {
            if (signal.at(0).toString() == guid(label))
                return true;
        }
        return false;
    };

    OpenTask anna;
    anna.setSession(&m_users.at("aberg")->session);
    QVERIFY(finish(anna.load(guid("AP")), &success));
    QVERIFY(success);
    QVERIFY(idle(anna));
    // Paused, not in progress: a task in progress puts its projects in progress as well, and
    // that change of P is one Bert sees.
    anna.overviewBackend()->setName(QStringLiteral("Annas Geheimnis"));
    anna.overviewBackend()->setStatus(TaskSemantics::Paused);
    QVERIFY(finish(anna.save(), &success));
    QVERIFY(success);
    // Proves that the private task really was changed in the database. Without it the comparison
    // below would also pass if nothing had happened.
    QCOMPARE(m_fixture.nameOf("AP"), QStringLiteral("Annas Geheimnis"));
    QCOMPARE(storedStatus("AP"), TaskSemantics::valueFromStatus(TaskSemantics::Paused));

    // The server tells every connection of the change, Bert's too; his pushes arrive in order,
    // so once Gina's later change has reached him, so has every push Anna's change raised.
    QTRY_VERIFY_WITH_TIMEOUT(heardOf("AP"), Wait);
    QVERIFY(renameTask(*m_users.at("gina"), "marker", QStringLiteral("marker after AP")));
    QTRY_VERIFY_WITH_TIMEOUT(heardOf("marker"), Wait);
    // A push may have started a load, so the lists and the editor must come to rest before their
    // state is compared.
    QVERIFY(idle(active.backend));
    QVERIFY(QTest::qWaitFor([&] { return !list.busyObject()->isBusy(); }, Wait));
    QVERIFY(idle(editor));

    QCOMPARE(state(), before);
    QVERIFY(!active.backend.findActiveTask(guid("AP")));
    QCOMPARE(list.indexFromTaskGuid(guid("AP")), -1);
    for (const auto& spy : changes)
        QCOMPARE(spy->count(), 0);
}

void tst_ActiveTasksList::relaysTrackingOfARow()
{
    QVERIFY(m_fixture.addTask(QStringLiteral("TT"), QStringLiteral("P")));
    OrvoSession& bert = m_users.at("bkurz")->session;
    // The tag is put on before the task becomes active, so the row finds it when it loads its
    // content. The task is new, so no effort of another test runs on it.
    QVERIFY(saveTags(bert, "TT", {}, {"zeit"}));
    TestedList list(&bert);
    ActiveTasksListBackend& backend = list.backend;
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    QVERIFY(loaded(list, refreshed));
    bool success = false;
    QVERIFY(finish(backend.setTaskActive(guid("TT"), true), &success));
    QVERIFY(success);
    QVERIFY(idle(backend));
    ActiveTaskItem* row = backend.findActiveTask(guid("TT"));
    QVERIFY(row);
    QTRY_COMPARE_WITH_TIMEOUT(tagRows(*row), QStringList{"zeit"}, Wait);
    QVERIFY(idle(backend));
    // Made when the list is idle, so it records only what the two toggles cause.
    QSignalSpy tracking(&backend, &ActiveTasksListBackend::timeTrackingActiveChanged);

    // Started on the tag, as the view's tag chip does: the task's own efforts list it as well.
    const ActiveTaskTagItem* tag = row->findTagByName("zeit");
    QVERIFY(tag);
    TimeEffortBackend* tagEfforts = tag->timeEfforts();
    QVERIFY(finish(tagEfforts->toggle(), &success));
    QVERIFY(success);
    QVERIFY(tracking.count() > 0 || tracking.wait(Wait));
    // The effort appears in the tag's list and in the task's own, but the view must hear of the
    // start once.
    QCOMPARE(tracking.count(), 1);
    const QStringList running = runningEfforts("TT");
    QCOMPARE(running.size(), 1);
    // The arguments are the task, whether tracking is on, the guid the effort is filed under and
    // the effort. The third is the task and not the tag, although the tag started it. When
    // tracking stops, the last two are empty.
    QCOMPARE(tracking.takeFirst(), QVariantList({guid("TT"), true, guid("TT"), running.first()}));
    QVERIFY(idle(backend));

    QVERIFY(finish(tagEfforts->toggle(), &success));
    QVERIFY(success);
    QVERIFY(tracking.count() > 0 || tracking.wait(Wait));
    QCOMPARE(tracking.takeFirst(), QVariantList({guid("TT"), false, QString(), QString()}));
    QVERIFY(runningEfforts("TT").isEmpty());
    QVERIFY(idle(backend));
    // Checked after the list has come to rest, so a second report of the same stop would be found.
    QCOMPARE(tracking.count(), 0);
}

void tst_ActiveTasksList::relaysTheRowsStopRequest()
{
    TestedList list(nullptr);
    list.backend.onTaskList(QJsonArray{answerRow("a", "P"), answerRow("b", "P")}, nullptr);
    ActiveTaskItem* first = list.backend.findActiveTask("a");
    ActiveTaskItem* second = list.backend.findActiveTask("b");
    QVERIFY(first && second);
    QSignalSpy requested(&list.backend, &ActiveTasksListBackend::requestTimeTrackingStop);

    // The second row asks first, so a relay that always named the first row would fail. The list
    // puts the asking row in front of the row's own argument, which is false when left out.
    Q_EMIT second->requestTimeTrackingStop();
    Q_EMIT first->requestTimeTrackingStop(true);
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(0).at(0).value<ActiveTaskItem*>(), second);
    QCOMPARE(requested.at(0).at(1).toBool(), false);
    QCOMPARE(requested.at(1).at(0).value<ActiveTaskItem*>(), first);
    QCOMPARE(requested.at(1).at(1).toBool(), true);
}

// The application object made here gives the tests the event loop that their waits and the network
// traffic depend on.
QTEST_MAIN(tst_ActiveTasksList)
#include "tst_activetaskslist.moc"
