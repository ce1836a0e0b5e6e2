// The tags of a task and the tags offered for choosing, against the real server: names typed
// with hash signs, spaces and digits become clean tag names; an edited set saved is what the
// server then holds (read with sqlite3 and by a fresh load), with stored tags kept under their
// guids and row objects; a refused save fails its result and keeps the user's tags; the chooser's
// list follows the filter in the server's order and the login.

#include "foundation/asyncresult.h"
#include "foundation/palette.h"
#include "session/dirtyobject.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tags/activetagsbackend.h"
#include "tags/taglistbackend.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The name under which initTestCase registers the fault module and refusedSaveKeepsTheTags
// addresses it; both must use the same one.
const QString Faults = QStringLiteral("TagTestFaults");

// The tester checks on every change of the model that its signals and rows agree. It is built from
// backend.model(), so backend has to be declared first; it is then also destroyed last.
struct TestedTags
{
    // Runs after both members exist, so the tester already watches what setting the session does
    // to the model. Without a session the tags can still be edited locally.
    explicit TestedTags(OrvoSession* session = nullptr) { backend.setSession(session); }

    ActiveTagsBackend backend;
    QAbstractItemModelTester tester{backend.model()};
};

struct TestedList
{
    explicit TestedList(OrvoSession* session) { backend.setSession(session); }

    TagListBackend backend;
    QAbstractItemModelTester tester{backend.model()};
};

// The names in row order, so comparing them checks the order too.
QStringList names(const GenericModel<TagObject>& model)
{
    QStringList result;
    for (const TagObject* tag : model.items())
        result << tag->name();
    return result;
}

AsyncOutcome save(ActiveTagsBackend& backend)
{
    return outcomeOf(backend.save(), Wait);
}

bool load(ActiveTagsBackend& backend, const QString& guid)
{
    // The spy has to exist before load() is called, or a signal emitted during the call would be
    // lost.
    QSignalSpy loaded(&backend, &ActiveTagsBackend::currentlyActiveTagsChanged);
    backend.load(guid);
    // The signal can arrive while the backend is still busy. Waiting for the idle state as well
    // lets the caller save or load again directly; a timeout of either gives false.
    return loaded.wait(Wait) && QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

bool loadList(TagListBackend& backend, const QString& filter)
{
    QSignalSpy loaded(&backend, &TagListBackend::tagListLoaded);
    // Setting the filter does not load by itself: listFollowsTheFilter counts one tagListLoaded
    // for each use of this function.
    backend.setFilter(filter);
    backend.loadTagList();
    return loaded.wait(Wait);
}

} // namespace

// One server and two logged-in sessions serve all tests, and the tasks keep their tags from one
// test to the next. A test therefore sets the tags it starts from with store() instead of trusting
// what is there.
class tst_TagBackends : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void typedNamesBecomeTags_data();
    void typedNamesBecomeTags();
    void editedTagsAreStored_data();
    void editedTagsAreStored();
    void loadReordersWithoutRecreating();
    void saveWithoutObjectFinishesAtOnce();
    void refusedSaveKeepsTheTags_data();
    void refusedSaveKeepsTheTags();
    void listFollowsTheFilter();
    void listFollowsTheLogin();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The task's tag names as the server stores them, in their order.
    QStringList stored(const QString& label) const;
    // Makes exactly these the task's tags, as the administrator.
    bool store(const QString& label, const QStringList& tags);

    // Declared first and so destroyed last, after the server and the sessions.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<DesktopSession> m_anna;
};

void tst_TagBackends::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Comes before the sessions are made, so that whatever they keep for the user goes into the
    // temporary folder.
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // The extra module has to be in the setup before start(); refusedSaveKeepsTheTags uses it to
    // make the server fail on demand.
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    QVERIFY(m_admin->login());
    QVERIFY(m_anna->login());
}

void tst_TagBackends::cleanupTestCase()
{
    // The sessions go first, while the server they are connected to is still running.
    m_anna.reset();
    m_admin.reset();
    m_fixture.stop();
}

// Reads the database itself, so a mistake in the backend cannot hide in its own answer. Deleted
// tags are left out. The order is a left join, so a tag without an order row is still listed,
// ahead of the ordered ones because SQLite sorts NULL first.
QStringList tst_TagBackends::stored(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return m_fixture.shell(
        QStringLiteral("SELECT n.field_value FROM field_tag_data t"
                       " JOIN entity_data o ON o.entity_id = t.entity_id"
                       " JOIN entity_data g ON g.entity_id = t.field_value_id AND g.deleted = 0"
                       " JOIN field_name_data n ON n.entity_id = g.entity_id"
                       " LEFT JOIN field_order_data f ON f.field_context_id = o.entity_id"
                       "  AND f.entity_id = g.entity_id AND f.field_subcontext_id = 0"
                       " WHERE o.guid = '%1' ORDER BY f.field_value_id, g.entity_id")
            .arg(guid(label)));
}

// Uses the backend under test to write but the database to confirm, and returns false if loading,
// saving or the comparison fails.
bool tst_TagBackends::store(const QString& label, const QStringList& tags)
{
    TestedTags tested(&m_admin->session);
    if (!load(tested.backend, guid(label)))
        return false;
    // Everything is removed before the wanted tags are added. A tag added again goes to the end,
    // so the result has the order of the list passed in, whatever the task held before.
    for (const QString& name : tested.backend.tagNames())
        tested.backend.removeTag(name);
    for (const QString& name : tags)
        tested.backend.addTag(name);
    return save(tested.backend).success && stored(label) == tags;
}

void tst_TagBackends::typedNamesBecomeTags_data()
{
    // Steps: "+text" adds, "-text" removes, as typed.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // How often modified must be emitted: once for each step that changes the list.
    QTest::addColumn<int>("changes");
    // The hash sign, the space, the digits and the point are all dropped, which leaves "Release".
    QTest::newRow("hash, space and digits") << QStringList{"+#Release 2.0"} << QStringList{"Release"} << 1;
    // The hyphen is dropped like the other signs and does not split the name in two.
    QTest::newRow("hyphen joins") << QStringList{"+#my-tag 2"} << QStringList{"mytag"} << 1;
    QTest::newRow("umlauts stay") << QStringList{"+#Büro 2024-neu"} << QStringList{"Büroneu"} << 1;
    // Both steps clean down to an empty name, which adds no tag and leaves the backend unmodified.
    QTest::newRow("nothing left") << QStringList{"+# 2024 !", "+"} << QStringList{} << 0;
    QTest::newRow("twice is once") << QStringList{"+Alpha", "+#Alpha"} << QStringList{"Alpha"} << 1;
    QTest::newRow("case matters") << QStringList{"+Alpha", "+alpha"} << QStringList{"Alpha", "alpha"} << 2;
    // Two additions and one removal. The typed "#Alpha" is cleaned in the same way as when adding,
    // or it would not match.
    QTest::newRow("removed by cleaned name") << QStringList{"+Alpha", "+Beta", "-#Alpha"} << QStringList{"Beta"} << 3;
    QTest::newRow("removal needs the exact case") << QStringList{"+Alpha", "-alpha"} << QStringList{"Alpha"} << 1;
    // Removing a name that is not there, or an empty one, counts as no change.
    QTest::newRow("removing the absent") << QStringList{"+Alpha", "-Gamma", "-"} << QStringList{"Alpha"} << 1;
}

void tst_TagBackends::typedNamesBecomeTags()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(int, changes);
    // No session: cleaning and editing need no server.
    TestedTags tested;
    ActiveTagsBackend& backend = tested.backend;
    QSignalSpy modified(&backend, &ActiveTagsBackend::modified);
    for (const QString& step : qAsConst(steps)) {
        if (step.startsWith(QLatin1Char('+')))
            backend.addTag(step.mid(1));
        else
            backend.removeTag(step.mid(1));
    }
    QCOMPARE(backend.tagNames(), expected);
    QCOMPARE(names(*backend.tags()), expected);
    QCOMPARE(modified.count(), changes);
    // The backend is dirty exactly when something was really changed; input that cleans to nothing
    // leaves it untouched.
    QCOMPARE(backend.dirtyObject()->dirty(), changes > 0);
    for (const TagObject* tag : backend.tags()->items()) {
        // The guid comes from the server, so a tag just typed has none. Its colour is derived from
        // the name instead and is there before the first save.
        QVERIFY(tag->guid().isEmpty());
        QCOMPARE(tag->color(), Palette::instance()->colorFromGuid(tag->name()));
    }
}

void tst_TagBackends::editedTagsAreStored_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("added") << QStringList{"+#Gamma"} << QStringList{"Alpha", "Beta", "Gamma"};
    QTest::newRow("removed") << QStringList{"-#Alpha"} << QStringList{"Beta"};
    QTest::newRow("all removed") << QStringList{"-Alpha", "-Beta"} << QStringList{};
    // The set of names stays the same and only the order changes, which has to be saved too.
    QTest::newRow("removed and added again last") << QStringList{"-Alpha", "+Alpha"} << QStringList{"Beta", "Alpha"};
    QTest::newRow("another case is another tag") << QStringList{"+alpha"} << QStringList{"Alpha", "Beta", "alpha"};
}

void tst_TagBackends::editedTagsAreStored()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    // Every row starts from these two tags, whatever the row before has left on the task.
    QVERIFY(store("TP", {"Alpha", "Beta"}));
    TestedTags tested(&m_admin->session);
    ActiveTagsBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(backend.tagNames(), QStringList({"Alpha", "Beta"}));
    QCOMPARE(backend.currentlyActiveTags(), backend.modelToJsonArray());
    QVERIFY(!backend.dirtyObject()->dirty());
    // A copy of the server's state, to show further down that local edits do not reach it.
    const QJsonArray loaded = backend.currentlyActiveTags();
    // The pointer and the guid are kept to prove later that saving and loading reuse the row
    // object and the stored tag.
    TagObject* beta = backend.findTagByName("Beta");
    QVERIFY(beta && !beta->guid().isEmpty());
    const QString betaGuid = beta->guid();

    for (const QString& step : qAsConst(steps)) {
        if (step.startsWith(QLatin1Char('+')))
            backend.addTag(step.mid(1));
        else
            backend.removeTag(step.mid(1));
    }
    QVERIFY(backend.dirtyObject()->dirty());
    // Editing changes the model, while currentlyActiveTags() goes on holding what was last loaded.
    QCOMPARE(backend.currentlyActiveTags(), loaded);

    const AsyncOutcome outcome = save(backend);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.success);
    QCOMPARE(stored("TP"), expected);
    // A save leaves the dirty state to the owner, and a load does not touch it either.
    QVERIFY(backend.dirtyObject()->dirty());
    // The save keeps the backend busy a little beyond its outcome; the next load starts from the
    // idle state.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);

    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(backend.tagNames(), expected);
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(backend.currentlyActiveTags(), backend.modelToJsonArray());
    // Tags typed without a guid have received theirs by way of the save and the load after it.
    for (const TagObject* tag : backend.tags()->items())
        QVERIFY(!tag->guid().isEmpty());
    // Holds for every row but "all removed": "Beta" must still be the same object with the same
    // guid.
    if (expected.contains("Beta")) {
        QCOMPARE(backend.findTagByName("Beta"), beta);
        QCOMPARE(beta->guid(), betaGuid);
    }

    // A second user with an empty backend sees the same tags, so nothing above rests on what the
    // first backend remembered.
    TestedTags fresh(&m_anna->session);
    QVERIFY(load(fresh.backend, guid("TP")));
    QCOMPARE(fresh.backend.tagNames(), expected);
    QCOMPARE(fresh.backend.currentlyActiveTags(), backend.currentlyActiveTags());
}

void tst_TagBackends::loadReordersWithoutRecreating()
{
    QVERIFY(store("TP", {"Alpha", "Beta", "Gamma"}));
    TestedTags tested(&m_anna->session);
    ActiveTagsBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    // Alpha, Beta and Gamma at 0, 1 and 2; kept to compare the objects themselves after the
    // reload.
    const QVector<TagObject*> before = backend.tags()->items();

    // Unsaved local tags are dropped by a load; the stored ones follow the server's new order.
    backend.addTag("Local");
    // The order is changed through the administrator's session and another backend, so this one
    // can learn of it only by loading.
    QVERIFY(store("TP", {"Gamma", "Alpha", "Beta"}));
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(backend.tagNames(), QStringList({"Gamma", "Alpha", "Beta"}));
    // Gamma, Alpha, Beta are the old objects 2, 0 and 1: the rows are moved, not made anew.
    QCOMPARE(backend.tags()->items(), (QVector<TagObject*>{before.at(2), before.at(0), before.at(1)}));
    int row = -1;
    QCOMPARE(backend.findTagByName("Beta", &row), before.at(1));
    QCOMPARE(row, 2);
    // A failed search must leave the caller's row alone, so 7 has to survive. The name is compared
    // as given: "#Beta" is not cleaned first and finds nothing.
    row = 7;
    QVERIFY(!backend.findTagByName("#Beta", &row));
    QCOMPARE(row, 7);
    // Even with a guid from the server, the colour is still derived from the name.
    QCOMPARE(before.at(1)->color(), Palette::instance()->colorFromGuid("Beta"));

    // clear() empties the list but keeps what the server held and the dirty state.
    QSignalSpy cleared(&backend, &ActiveTagsBackend::cleared);
    backend.clear();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(backend.tags()->items().size(), 0);
    QCOMPARE(backend.currentlyActiveTags().size(), 3);
    // The dirty state dates from adding "Local"; neither the load nor clear() has reset it.
    QVERIFY(backend.dirtyObject()->dirty());
}

void tst_TagBackends::saveWithoutObjectFinishesAtOnce()
{
    TestedTags tested(&m_admin->session);
    // No load() went before, so the backend knows no task to save to, although the session is
    // logged in.
    tested.backend.addTag("Alpha");
    AsyncResult* result = tested.backend.save();
    // The checks run without returning to the event loop: the failure has to be there when save()
    // returns, with nothing left busy.
    QVERIFY(result->isFinished());
    QVERIFY(!result->isSuccess());
    QVERIFY(!tested.backend.busyObject()->isBusy());
    QVERIFY(!m_admin->session.busyObject()->isBusy());
}

void tst_TagBackends::refusedSaveKeepsTheTags_data()
{
    QTest::addColumn<bool>("asAnna");
    // Empty means that no fault is planted and the server refuses of its own accord.
    QTest::addColumn<QString>("failFragment");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("retrySucceeds");
    // Anna may tag the task but not make a new tag.
    QTest::newRow("new tag without the right") << true << QString() << "Neu" << 6 << false;
    // "Gamma" exists already, so no tag has to be made; the fault is removed after the first
    // attempt, and the second one goes through.
    QTest::newRow("known tag, transaction fails") << false << "BEGIN" << "Gamma" << 5 << true;
}

void tst_TagBackends::refusedSaveKeepsTheTags()
{
    QFETCH(bool, asAnna);
    QFETCH(QString, failFragment);
    QFETCH(QString, typed);
    QFETCH(int, code);
    QFETCH(bool, retrySucceeds);
    // Puts "Gamma" on another task, so that it is a known tag when it is typed for TP.
    QVERIFY(store("TQ", {"Gamma"}));
    QVERIFY(store("TP", {"Alpha", "Beta"}));
    OrvoSession& session = asAnna ? m_anna->session : m_admin->session;
    TestedTags tested(&session);
    ActiveTagsBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    // One removal and one addition: if the server applied a refused save in part, the stored tags
    // would show it.
    backend.removeTag("Alpha");
    backend.addTag(typed);
    const QStringList edited = backend.tagNames();
    // Planted after the load and right before the save, so that no earlier request uses it up.
    if (!failFragment.isEmpty())
        QCOMPARE(ServerPeer::askOn(session, Faults, "FailNext", {{"fragment", failFragment}, {"count", 1}}).code, 0);

    AsyncOutcome outcome = save(backend);
    // Takes back the fault, used or not, so that the second save is not hit.
    if (!failFragment.isEmpty())
        QCOMPARE(ServerPeer::askOn(session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error.toInt(), code);
    QCOMPARE(backend.tagNames(), edited);
    QVERIFY(backend.dirtyObject()->dirty());
    // Busy until the result is gone, right after its delivery.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    // Neither edit got through: "Alpha" is still stored and the typed tag is not.
    QCOMPARE(stored("TP"), QStringList({"Alpha", "Beta"}));

    // The second attempt sends the tags the backend has kept, without typing them again. Where the
    // right is missing it fails as before.
    outcome = save(backend);
    QCOMPARE(outcome.success, retrySucceeds);
    QCOMPARE(stored("TP"), retrySucceeds ? edited : QStringList({"Alpha", "Beta"}));
}

void tst_TagBackends::listFollowsTheFilter()
{
    // The list is ordered by the administrator's last change of each tag, to the second: the
    // pauses keep these saves apart from the earlier ones and from each other.
    QTest::qWait(1100);
    QVERIFY(store("TQ", {"Kunde", "Angebot"}));
    QTest::qWait(1100);
    QVERIFY(store("TP", {"Kundenportal"}));

    TestedList tested(&m_admin->session);
    TagListBackend& list = tested.backend;
    QSignalSpy loaded(&list, &TagListBackend::tagListLoaded);
    QVERIFY(loadList(list, "kund"));
    // The tag changed last comes first, and the lower-case filter finds names with a capital.
    QCOMPARE(names(*list.tags()), QStringList({"Kundenportal", "Kunde"}));
    QCOMPARE(list.itemCount(), 2);
    QCOMPARE(list.tagName(1), QStringLiteral("Kunde"));
    // Rows before the first and behind the last give an empty name.
    QCOMPARE(list.tagName(-1), QString());
    QCOMPARE(list.tagName(2), QString());
    QCOMPARE(list.tagIndex(list.tags()->item(1)->guid()), 1);
    QCOMPARE(list.tagIndex(TaskServerFixture::unknownGuid()), -1);

    // The same tag shows the same colour as on the task.
    TestedTags task(&m_admin->session);
    QVERIFY(load(task.backend, guid("TQ")));
    QCOMPARE(list.tags()->item(1)->color(), task.backend.findTagByName("Kunde")->color());
    QCOMPARE(list.tags()->item(1)->guid(), task.backend.findTagByName("Kunde")->guid());

    // A new answer keeps the rows that stay; ignored names are only reported, the view hides them.
    TagObject* kunde = list.tags()->item(1);
    QSignalSpy ignored(&list, &TagListBackend::ignoredNamesChanged);
    list.setIgnoredNames({"Kunde"});
    list.setIgnoredNames({"Kunde"});
    // Two signals for two identical calls: the setter reports each call, not just a change.
    QCOMPARE(ignored.count(), 2);
    QVERIFY(loadList(list, QString()));
    // Tags that lost their last task are gone from it.
    QCOMPARE(names(*list.tags()), QStringList({"Kundenportal", "Kunde", "Angebot"}));
    // "Kunde" passed through a new answer with another filter and is still the same object.
    QCOMPARE(list.tags()->item(1), kunde);

    QVERIFY(loadList(list, "xyzzy"));
    QCOMPARE(list.itemCount(), 0);
    // One signal for each of the three loads, the one with an empty answer included.
    QCOMPARE(loaded.count(), 3);
}

void tst_TagBackends::listFollowsTheLogin()
{
    DesktopSession gina;
    gina.useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    // The list gets its session before the login, so it has to notice the login by itself.
    TestedList tested(&gina.session);
    TagListBackend& list = tested.backend;
    QSignalSpy loaded(&list, &TagListBackend::tagListLoaded);
    QVERIFY(gina.login());
    // login() may already have delivered the list; waiting for another signal would then run into
    // the timeout, so the count is checked first.
    QVERIFY(loaded.count() == 1 || loaded.wait(Wait));
    // Gina changed no tag herself: the recent list still offers the account's tags.
    QVERIFY(list.itemCount() > 0);
    QVERIFY(gina.logout());
    // Checked directly after the logout: the list is emptied with it and not by a later answer.
    QCOMPARE(list.itemCount(), 0);
}

QTEST_MAIN(tst_TagBackends)
#include "tst_tagbackends.moc"
