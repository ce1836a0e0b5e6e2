// The task editor and the list of open editors against the real server. Anna Berg writes tasks
// and projects of P, Bert Kurz writes tasks of P. A save succeeds only when the overview, the
// actions and the links were all confirmed; a failed one keeps every typed value and pending
// row, and a retry after a failed creation makes no second task. Another user's change reloads
// a clean editor and shows the notice in one with unsaved changes. The editor lists the messages
// about its task and follows new ones live; a task made from a message takes the message's tags,
// sender and reply senders, and is linked to it once saved.

#include "calendar/datetimeevent.h"
#include "files/filelistbackend.h"
#include "session/transfers/orvofile.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "session/othermodify.h"
#include "links/linksbackend.h"
#include "links/linksitem.h"
#include "messaging/mailclient.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/servercaughtup.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/pushafterread.h"
#include "support/serverpeer.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tasks/actionlistbackend.h"
#include "tasks/actionobject.h"
#include "tags/activetagsbackend.h"
#include "tasks/opentask.h"
#include "tasks/opentasksbackend.h"
#include "tasks/taskoverviewbackend.h"
#include "framework/tasksemantics.h"
#include "session/userlistdataitem.h"
#include "users/userreference.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("OpenTaskTestFaults");

// The editor's values that a user types, to compare before and after.
QStringList typedValues(const OpenTask& editor)
{
    const TaskOverviewBackend* overview = editor.overviewBackend();
    QStringList values{overview->name(),
                       overview->annotation(),
                       TaskSemantics::valueFromStatus(overview->status()),
                       TaskSemantics::valueFromPriority(overview->priority()),
                       overview->color().name(),
                       overview->privateObject() ? QStringLiteral("privat") : QStringLiteral("offen"),
                       QString::number(overview->estimatedDuration()),
                       QString::number(overview->estimatedEffort()),
                       overview->responsibleUser()->userGuid(),
                       overview->activeTags()->tagNames().join(QLatin1Char(',')),
                       overview->estimatedStartDate()->dateTime().toString(Qt::ISODate),
                       overview->dueDate()->dateTime().toString(Qt::ISODate)};
    for (const ActionObject* action : editor.actionListBackend()->actions()->items())
        values << QStringLiteral("action %1:%2").arg(action->name()).arg(action->value());
    for (const LinksBackend* links : {editor.blockingTasks(), editor.subscribedUsers()}) {
        for (const LinksItem* item : links->items()->items())
            values << QStringLiteral("link %1:%2").arg(item->guid()).arg(item->status());
    }
    return values;
}

} // namespace

class tst_OpenTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void roundTripReopensEqualAndClean();
    void failedSaveKeepsTheEdits_data();
    void failedSaveKeepsTheEdits();
    void retryCreatesOneTask();
    void otherUsersChange();
    void changeDuringALoadIsReadToo();
    void subscribing();
    void readerHasNoWriteAccess();
    void loadWhileLoading();
    void openEditors();
    void relatedMessagesFollowTheTask();
    void taskFromMessage();
    void taskFromAMessageKnownByGuid();
    void filesTravelWithTheTask();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    OrvoSession& sessionOf(const QString& user) { return m_sessions.at(user)->session; }
    // Loads the labelled task into editor; false when the load did not end well.
    static bool load(OpenTask& editor, const QString& taskGuid);
    // Adds a blocking link through the server's test; false when it was not accepted.
    static bool addBlocking(OpenTask& editor, const QString& taskGuid);
    int taskCount() const;
    // The new message's guid, empty when none was created in time.
    QString send(const QString& user, const QString& text, const QStringList& receivers,
                 const QString& relatedObject = QString(), const QString& answeredMail = QString());
    static QStringList texts(const MailListBackend& list);
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    static QStringList fileNames(const OpenTask& editor);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    PushAfterRead m_pushAfterRead{QStringLiteral("TaskServer"), QStringLiteral("TaskGetProperties"),
                                  QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"),
                                  QStringLiteral("TaskModified")};
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
    int m_serial = 0;
};

void tst_OpenTask::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [pushAfterRead = m_pushAfterRead.factory()](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        pushAfterRead(modules);
    };
    QVERIFY(m_fixture.start(addTaskEditorUsers));
    const QVariantList tags{QVariantMap{{"name", "kunde"}}, QVariantMap{{"name", "eilig"}}};
    QCOMPARE(m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", guid("marker")}, {"tags", tags}}).code, 0);
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("bkurz"), QStringLiteral("cott")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_OpenTask::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

bool tst_OpenTask::load(OpenTask& editor, const QString& taskGuid)
{
    const AsyncOutcome outcome = outcomeOf(editor.load(taskGuid));
    return outcome.success && QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait);
}

bool tst_OpenTask::addBlocking(OpenTask& editor, const QString& taskGuid)
{
    QSignalSpy added(editor.blockingTasks(), &LinksBackend::addLinkSucceeded);
    editor.blockingTasks()->addLink(taskGuid);
    return added.wait(Wait) && QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait);
}

int tst_OpenTask::taskCount() const
{
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                             " WHERE t.entity_type = 'task'"))
        .toInt();
}

QString tst_OpenTask::send(const QString& user, const QString& text, const QStringList& receivers,
                           const QString& relatedObject, const QString& answeredMail)
{
    auto* client = sessionOf(user).createClient<AppServer::MailClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QString created;
    bool answered = false;
    QObject context;
    connect(client, &AppServer::MailClient::sigMailCreated, &context, [&](bool ok, const QString& mail) {
        answered = true;
        if (ok)
            created = mail;
    });
    client->createMail(text, answeredMail, relatedObject, receivers);
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait) ? created : QString();
}

QStringList tst_OpenTask::texts(const MailListBackend& list)
{
    QStringList shown;
    for (const MailItem* item : list.items()->items())
        shown.append(item->text());
    return shown;
}

QString tst_OpenTask::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning() << "not written:" << path;
    return path;
}

QStringList tst_OpenTask::fileNames(const OpenTask& editor)
{
    QStringList names;
    for (const OrvoFile* file : editor.filesBackend()->files())
        names << QStringLiteral("%1:%2").arg(file->fileName()).arg(file->status());
    return names;
}

void tst_OpenTask::roundTripReopensEqualAndClean()
{
    QVERIFY(m_fixture.addTask("RT", "P", "aberg"));
    QVERIFY(m_fixture.addTask("RB", "P", "aberg"));
    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    QVERIFY(load(editor, guid("RT")));
    QVERIFY(editor.writeAccess());
    QVERIFY(!editor.dirtyObject()->dirty());

    TaskOverviewBackend* overview = editor.overviewBackend();
    overview->setName(QStringLiteral("Angebot prüfen"));
    overview->setAnnotation(QStringLiteral("Erst **lesen**."));
    overview->setStatus(TaskSemantics::InProgress);
    overview->setPriority(TaskSemantics::High);
    overview->setColor(QColor(QStringLiteral("#336699")));
    overview->setPrivateObject(true);
    overview->setEstimatedDuration(5400);
    overview->setEstimatedEffort(7200);
    overview->responsibleUser()->setUserGuid(guid("bkurz"));
    overview->activeTags()->addTag(QStringLiteral("kunde"));
    overview->estimatedStartDate()->setDateTime(QDateTime(QDate(2027, 4, 1), QTime(9, 0)));
    overview->dueDate()->setDateTime(QDateTime(QDate(2027, 4, 3), QTime(17, 30)));
    editor.actionListBackend()->createAction()->setName(QStringLiteral("Preise lesen"));
    editor.actionListBackend()->createAction()->setName(QStringLiteral("Antworten"));
    editor.actionListBackend()->toggleActionStatus(0);
    editor.subscribedUsers()->uncheckedAddLink(guid("gina"), true);
    QVERIFY(addBlocking(editor, guid("RB")));
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(editor.title(), QStringLiteral("Angebot prüfen"));

    QSignalSpy modified(&editor, &OpenTask::modified);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(modified.count(), 1);
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(m_fixture.nameOf("RT"), QStringLiteral("Angebot prüfen"));
    QCOMPARE(m_fixture.linksFrom("RT", "blocking"), QStringList({"RB"}));

    OpenTask fresh;
    fresh.setSession(&sessionOf("aberg"));
    QVERIFY(load(fresh, guid("RT")));
    QVERIFY(!fresh.dirtyObject()->dirty());
    // The saved editor re-read its actions, so both show them as stored.
    QStringList expected = typedValues(editor);
    expected.replaceInStrings(QStringLiteral(":2"), QStringLiteral(":1")); // added links now attached
    QCOMPARE(typedValues(fresh), expected);
    QCOMPARE(fresh.subscribedUsers()->items()->item(0)->status(), LinkSemantics::StatusAttached);
}

void tst_OpenTask::failedSaveKeepsTheEdits_data()
{
    // The part whose write the server fails once, by the first statement of it that it runs
    // (the lists are sent before the overview), and what the server then holds.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("withLink");
    QTest::addColumn<QStringList>("storedLinks");
    QTest::addColumn<QString>("storedName");
    QTest::newRow("links") << "INTO field_relative_data" << true << QStringList() << "Neuer Name";
    QTest::newRow("actions") << "BEGIN" << false << QStringList() << "Neuer Name";
    QTest::newRow("overview") << "INTO field_explanation_data" << true << QStringList({"FB"}) << "";
}

void tst_OpenTask::failedSaveKeepsTheEdits()
{
    QFETCH(QString, failing);
    QFETCH(bool, withLink);
    QFETCH(QStringList, storedLinks);
    QFETCH(QString, storedName);
    const QString label = QStringLiteral("F%1").arg(++m_serial);
    QVERIFY(m_fixture.addTask(label, "P", "aberg"));
    QVERIFY(m_fixture.addTask("FB", "P", "aberg") || !guid("FB").isEmpty());

    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    QVERIFY(load(editor, guid(label)));
    editor.overviewBackend()->setName(QStringLiteral("Neuer Name"));
    editor.overviewBackend()->setAnnotation(QStringLiteral("Bis Freitag."));
    editor.actionListBackend()->createAction()->setName(QStringLiteral("Prüfen"));
    if (withLink)
        QVERIFY(addBlocking(editor, guid("FB")));
    QStringList typed = typedValues(editor);
    // A link list that was saved shows its rows as stored.
    if (!storedLinks.isEmpty())
        typed.replaceInStrings(QStringLiteral(":2"), QStringLiteral(":1"));

    QCOMPARE(ServerPeer::askOn(sessionOf("aberg"), Faults, "FailNext", {{"fragment", failing}, {"count", 1}}).code, 0);
    const AsyncOutcome outcome = outcomeOf(editor.save());
    QCOMPARE(ServerPeer::askOn(sessionOf("aberg"), Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error.toInt(), int(AppServer::DispatchResult::ExecError));
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(typedValues(editor), typed);
    QCOMPARE(m_fixture.linksFrom(label, "blocking"), storedLinks);
    QCOMPARE(m_fixture.nameOf(label), storedName.isEmpty() ? label : storedName);

    QVERIFY(outcomeOf(editor.save()).success);
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(m_fixture.nameOf(label), QStringLiteral("Neuer Name"));
    QCOMPARE(m_fixture.linksFrom(label, "blocking"), withLink ? QStringList({"FB"}) : QStringList());
}

void tst_OpenTask::retryCreatesOneTask()
{
    const int before = taskCount();
    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    QVERIFY(editor.dirtyObject()->untouched());
    QCOMPARE(editor.title(), QStringLiteral("Neue Aufgabe"));
    editor.overviewBackend()->setAnnotation(QStringLiteral("Nur einmal anlegen."));
    QVERIFY(editor.dirtyObject()->dirty());

    // Without a name nothing is created.
    const AsyncOutcome unnamed = outcomeOf(editor.save());
    QVERIFY(!unnamed.success);
    QCOMPARE(unnamed.error.toString(), QStringLiteral("Die Aufgabe braucht einen Namen."));
    QVERIFY(editor.taskGuid().isEmpty());
    QCOMPARE(taskCount(), before);

    editor.overviewBackend()->setName(QStringLiteral("Einmalig"));

    QCOMPARE(ServerPeer::askOn(sessionOf("aberg"), Faults, "FailNext",
                               {{"fragment", "INTO field_explanation_data"}, {"count", 1}})
                 .code,
             0);
    QVERIFY(!outcomeOf(editor.save()).success);
    QCOMPARE(ServerPeer::askOn(sessionOf("aberg"), Faults, "FailNext", {{"count", 0}}).code, 0);
    // The task exists, empty; the editor now edits it.
    QVERIFY(!editor.taskGuid().isEmpty());
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("Einmalig"));
    QCOMPARE(taskCount(), before + 1);

    QSignalSpy created(&editor, &OpenTask::created);
    QSignalSpy modified(&editor, &OpenTask::modified);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(created.count(), 0);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(taskCount(), before + 1);
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());
    QVERIFY(!editor.dirtyObject()->untouched());
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT count(*) FROM field_name_data WHERE field_value = 'Einmalig'")),
             QStringLiteral("1"));
}

void tst_OpenTask::otherUsersChange()
{
    QVERIFY(m_fixture.addTask("T", "P", "aberg"));
    QVERIFY(m_fixture.addTask("U", "P", "aberg"));
    OpenTask clean;
    clean.setSession(&sessionOf("bkurz"));
    QVERIFY(load(clean, guid("T")));
    OpenTask edited;
    edited.setSession(&sessionOf("bkurz"));
    QVERIFY(load(edited, guid("U")));
    edited.overviewBackend()->setName(QStringLiteral("Berts Name"));
    edited.overviewBackend()->setAnnotation(QStringLiteral("Berts Text"));
    const QStringList typed = typedValues(edited);

    // Anna changes both.
    OpenTask anna;
    anna.setSession(&sessionOf("aberg"));
    QVERIFY(load(anna, guid("U")));
    anna.overviewBackend()->setPriority(TaskSemantics::Critical);
    QVERIFY(outcomeOf(anna.save()).success);
    QVERIFY(QTest::qWaitFor([&] { return !anna.busyObject()->isBusy(); }, Wait));
    QVERIFY(load(anna, guid("T")));
    anna.overviewBackend()->setName(QStringLiteral("Annas Name"));
    anna.overviewBackend()->setStatus(TaskSemantics::InProgress);
    QVERIFY(outcomeOf(anna.save()).success);

    QVERIFY(QTest::qWaitFor([&] { return clean.overviewBackend()->name() == QLatin1String("Annas Name"); }, Wait));
    QCOMPARE(clean.overviewBackend()->status(), TaskSemantics::InProgress);
    QVERIFY(!clean.dirtyObject()->dirty());
    QVERIFY(!clean.dirtyObject()->otherModify()->active());

    OtherModify* notice = edited.dirtyObject()->otherModify();
    QVERIFY(notice->active());
    QVERIFY(QTest::qWaitFor([&] { return notice->user()->userFullname() == QLatin1String("Anna Berg"); }, Wait));
    QCOMPARE(notice->sinceText(), QStringLiteral("Jetzt"));
    QVERIFY(edited.dirtyObject()->dirty());
    QCOMPARE(typedValues(edited), typed);
}

// Another user's change stored between the editor's read of the task and the end of its load
// (its work breakdown, links and efforts still on their way): the load shows the values read
// before the change, so the change's push must lead to one more load, not be taken for the
// load under way.
void tst_OpenTask::changeDuringALoadIsReadToo()
{
    QVERIFY(m_fixture.addTask("DL", "P", "aberg"));
    OpenTask editor;
    editor.setSession(&sessionOf("bkurz"));
    QVERIFY(load(editor, guid("DL")));
    QSignalSpy loaded(&editor, &OpenTask::loaded);

    m_pushAfterRead.arm({AppServer::EventData(QStringLiteral("guid"), guid("DL")),
                         AppServer::EventData(QStringLiteral("requestUserGuid"), guid("aberg"))});
    editor.refresh();
    QVERIFY(QTest::qWaitFor([&] { return m_pushAfterRead.fired(); }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 2; }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QCOMPARE(loaded.count(), 2);
    QVERIFY(!editor.dirtyObject()->dirty());
}

void tst_OpenTask::subscribing()
{
    QVERIFY(m_fixture.addTask("S", "P", "aberg"));
    OpenTask editor;
    editor.setSession(&sessionOf("bkurz"));
    QVERIFY(load(editor, guid("S")));
    QVERIFY(!editor.overviewBackend()->subscribed());
    QCOMPARE(editor.subscribedUsers()->items()->rowCount(), 0);

    // The server's push brings the state back; the editor stays clean.
    editor.setSubscription(true);
    QVERIFY(QTest::qWaitFor([&] { return editor.overviewBackend()->subscribed(); }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QCOMPARE(editor.subscribedUsers()->items()->rowCount(), 1);
    const LinksItem* item = editor.subscribedUsers()->items()->item(0);
    QCOMPARE(item->guid(), guid("bkurz"));
    QCOMPARE(item->status(), LinkSemantics::StatusAttached);
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(m_fixture.linksFrom("S", "subscription"), QStringList({"bkurz"}));

    editor.setSubscription(false);
    QVERIFY(QTest::qWaitFor([&] { return !editor.overviewBackend()->subscribed(); }, Wait));
    QCOMPARE(editor.subscribedUsers()->items()->rowCount(), 0);
    QVERIFY(!editor.dirtyObject()->dirty());
}

void tst_OpenTask::readerHasNoWriteAccess()
{
    QVERIFY(m_fixture.addTask("R", "P", "aberg"));
    OpenTask editor;
    editor.setSession(&sessionOf("cott"));
    QSignalSpy access(&editor, &OpenTask::writeAccessChanged);
    QVERIFY(load(editor, guid("R")));
    QCOMPARE(access.count(), 1);
    QVERIFY(!editor.writeAccess());
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("R"));
}

void tst_OpenTask::loadWhileLoading()
{
    QVERIFY(m_fixture.addTask("L", "P", "aberg"));
    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    const AsyncOutcome empty = outcomeOf(editor.load(QString()));
    QVERIFY(empty.finished);
    QVERIFY(!empty.success);

    AsyncResult* first = editor.load(guid("L"));
    QCOMPARE(editor.load(guid("L")), first);
    // Clearing is refused while the load runs.
    QSignalSpy cleared(&editor, &OpenTask::cleared);
    editor.clear();
    QCOMPARE(cleared.count(), 0);
    // Another task asked for meanwhile (an editor reused while it reads its task again) is the
    // one the editor shows in the end.
    AsyncResult* second = editor.load(guid("TP"));
    QVERIFY(second != first);
    QVERIFY(outcomeOf(first).success);
    QVERIFY(outcomeOf(second).success);
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QCOMPARE(editor.taskGuid(), guid("TP"));
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("TP"));
}

void tst_OpenTask::openEditors()
{
    for (const char* label : {"OA", "OB", "OC"})
        QVERIFY(m_fixture.addTask(label, "P", "aberg"));
    OpenTasksBackend backend;
    QAbstractItemModelTester modelTester(backend.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester modifiedTester(backend.modifiedTasksModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    backend.setSession(&sessionOf("aberg"));
    QSignalSpy opened(&backend, &OpenTasksBackend::taskOpened);
    const auto idle = [&] { return QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait); };

    QVERIFY(idle());
    backend.openTask(guid("OA"));
    QVERIFY(opened.wait(Wait));
    QVERIFY(idle());
    QCOMPARE(backend.model()->rowCount(), 1);
    OpenTask* a = backend.currentTask();
    QVERIFY(a);
    QCOMPARE(a->taskGuid(), guid("OA"));

    // Opening the current task again changes nothing.
    QSignalSpy current(&backend, &OpenTasksBackend::currentTaskChanged);
    backend.openTask(guid("OA"));
    QCOMPARE(current.count(), 0);
    QCOMPARE(backend.model()->rowCount(), 1);

    a->overviewBackend()->setName(QStringLiteral("Geändert"));
    QCOMPARE(backend.modifiedTasksModel()->rowCount(), 1);
    QCOMPARE(backend.modifiedEditors(), QVariantList({QVariant::fromValue<QObject*>(a)}));

    // The dirty editor stays; a new one joins once loaded.
    backend.openTask(guid("OB"));
    QCOMPARE(backend.model()->rowCount(), 1);
    QVERIFY(opened.wait(Wait));
    QVERIFY(idle());
    QCOMPARE(backend.model()->rowCount(), 2);
    OpenTask* b = backend.currentTask();
    QCOMPARE(b->taskGuid(), guid("OB"));
    QCOMPARE(backend.indexOfTask(b), 1);

    // The clean editor is reused in its row.
    backend.openTask(guid("OC"));
    QVERIFY(opened.wait(Wait));
    QVERIFY(idle());
    QCOMPARE(backend.model()->rowCount(), 2);
    QCOMPARE(backend.currentTask(), b);
    QCOMPARE(b->taskGuid(), guid("OC"));
    QCOMPARE(backend.taskGuid(1), guid("OC"));
    QCOMPARE(backend.taskGuid(2), QString());

    // Closing the current last row makes the previous one current.
    QSignalSpy closed(&backend, &OpenTasksBackend::taskClosed);
    backend.closeTask(guid("OC"));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(backend.currentTask(), a);
    QVERIFY(QTest::qWaitFor([&] { return backend.model()->rowCount() == 1; }, Wait));
    backend.closeTask(guid("OC"));
    QCOMPARE(closed.count(), 1);

    // Discarding reloads the stored state.
    QSignalSpy reloaded(a, &OpenTask::loaded);
    backend.discardChanges(guid("OA"));
    QVERIFY(reloaded.wait(Wait));
    QVERIFY(idle());
    QCOMPARE(backend.modifiedTasksModel()->rowCount(), 0);
    QCOMPARE(a->overviewBackend()->name(), QStringLiteral("OA"));
    QVERIFY(backend.modifiedEditors().isEmpty());

    // A new task's editor is listed at once, untouched.
    OpenTask* fresh = backend.newTask();
    QVERIFY(fresh);
    QCOMPARE(backend.currentTask(), fresh);
    QCOMPARE(backend.findOpenTask(QString()), fresh);
    QCOMPARE(backend.indexOfTask(nullptr), -1);
    QCOMPARE(backend.model()->rowCount(), 2);
}

// The messages about the task load with it and a new one shows without a reload; messages about
// another task stay out, and none of it makes the editor dirty.
void tst_OpenTask::relatedMessagesFollowTheTask()
{
    QVERIFY(m_fixture.addTask("M", "P", "aberg"));
    QVERIFY(m_fixture.addTask("MO", "P", "aberg"));
    const QStringList toAnna{guid("aberg")};
    QVERIFY(!send("bkurz", QStringLiteral("Erste Frage zu M"), toAnna, guid("M")).isEmpty());

    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    QVERIFY(load(editor, guid("M")));
    MailListBackend* mails = editor.relatedMails();
    QCOMPARE(mails->srcMailGuid(), guid("M"));
    QCOMPARE(texts(*mails), QStringList({"Erste Frage zu M"}));

    // Pushes of one session arrive in order: once the second message about M shows, the one
    // about MO has been seen and left out.
    QVERIFY(!send("bkurz", QStringLiteral("Zu einer anderen Aufgabe"), toAnna, guid("MO")).isEmpty());
    QVERIFY(!send("bkurz", QStringLiteral("Zweite Frage zu M"), toAnna, guid("M")).isEmpty());
    const QStringList both{"Zweite Frage zu M", "Erste Frage zu M"};
    QVERIFY(QTest::qWaitFor([&] { return texts(*mails) == both; }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QCOMPARE(texts(*mails), both);
    QVERIFY(!editor.dirtyObject()->dirty());

    // Another task's messages replace them; an emptied editor shows none.
    QVERIFY(load(editor, guid("MO")));
    QCOMPARE(texts(*mails), QStringList({"Zu einer anderen Aufgabe"}));
    editor.clear();
    QCOMPARE(mails->items()->rowCount(), 0);
    QVERIFY(mails->srcMailGuid().isEmpty());
}

// A message with two tags and a mention, in answer to a colleague, becomes a new task with
// exactly those tags, the sender and the colleague as subscribers and a pending link to the
// message; saving stores all of it, and the message is then among the task's messages.
void tst_OpenTask::taskFromMessage()
{
    const QString question = send("cott", QStringLiteral("Wer kümmert sich?"), {guid("aberg"), guid("bkurz")});
    QVERIFY(!question.isEmpty());
    const QString mail = send("bkurz", QStringLiteral("Bitte #kunde und #eilig klären, @cott weiß mehr"),
                              {guid("aberg"), guid("cott")}, QString(), question);
    QVERIFY(!mail.isEmpty());
    MailItem item;
    item.setSession(&sessionOf("aberg"));
    item.initReplyBackend();
    item.setMailGuid(mail);
    item.load();
    QVERIFY(QTest::qWaitFor([&] { return item.distinctReplyUsers()->rowCount() == 1; }, Wait));
    QCOMPARE(item.senderUser()->userGuid(), guid("bkurz"));

    // An editor that shows a task is emptied first.
    QVERIFY(m_fixture.addTask("MF", "P", "aberg"));
    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    QVERIFY(load(editor, guid("MF")));
    QSignalSpy cleared(&editor, &OpenTask::cleared);
    editor.loadFromMail(&item);
    QVERIFY(QTest::qWaitFor([&] { return editor.mailLinks()->items()->rowCount() == 1; }, Wait));
    QCOMPARE(cleared.count(), 1);
    QVERIFY(editor.taskGuid().isEmpty());
    QVERIFY(editor.overviewBackend()->name().isEmpty());
    QCOMPARE(editor.overviewBackend()->activeTags()->tagNames(), QStringList({"kunde", "eilig"}));
    QCOMPARE(editor.subscribedUsers()->keptGuids(), QJsonArray({guid("bkurz"), guid("cott")}));
    const LinksItem* link = editor.mailLinks()->items()->item(0);
    QCOMPARE(link->guid(), mail);
    QCOMPARE(link->status(), LinkSemantics::StatusAdd);
    QVERIFY(editor.dirtyObject()->dirty());

    editor.loadFromMail(nullptr);
    QCOMPARE(cleared.count(), 1);

    editor.overviewBackend()->setName(QStringLiteral("Aus einer Nachricht"));
    QSignalSpy created(&editor, &OpenTask::created);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(created.count(), 1);
    QVERIFY(QTest::qWaitFor([&] { return editor.relatedMails()->items()->rowCount() == 1; }, Wait));
    QCOMPARE(editor.relatedMails()->items()->item(0)->mailGuid(), mail);

    OpenTask stored;
    stored.setSession(&sessionOf("aberg"));
    QVERIFY(load(stored, editor.taskGuid()));
    QCOMPARE(stored.overviewBackend()->name(), QStringLiteral("Aus einer Nachricht"));
    QStringList tags = stored.overviewBackend()->activeTags()->tagNames();
    tags.sort();
    QCOMPARE(tags, QStringList({"eilig", "kunde"}));
    QCOMPARE(stored.subscribedUsers()->keptGuids(), QJsonArray({guid("bkurz"), guid("cott")}));
    QCOMPARE(texts(*stored.relatedMails()), QStringList({"Bitte #kunde und #eilig klären, @cott weiß mehr"}));
    QVERIFY(!stored.dirtyObject()->dirty());
}

// A page that knows a message by its guid only gets the same new task: the message is read
// first, then a new current editor is filled from it.
void tst_OpenTask::taskFromAMessageKnownByGuid()
{
    const QString mail = send("bkurz", QStringLiteral("Bitte den #kunde anrufen"), {guid("aberg")});
    QVERIFY(!mail.isEmpty());
    OpenTasksBackend backend;
    backend.setSession(&sessionOf("aberg"));
    // Neither no message nor one that does not exist makes a task.
    backend.newTaskFromMailGuid(QString());
    backend.newTaskFromMailGuid(QStringLiteral("{0badc0de-0000-4000-8000-000000000000}"));
    backend.newTaskFromMailGuid(mail);
    QVERIFY(QTest::qWaitFor([&] { return backend.currentTask() != nullptr; }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait));
    OpenTask* editor = backend.currentTask();
    QCOMPARE(backend.model()->rowCount(), 1);
    QVERIFY(editor->taskGuid().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return editor->mailLinks()->items()->rowCount() == 1; }, Wait));
    QCOMPARE(editor->mailLinks()->items()->item(0)->guid(), mail);
    QCOMPARE(editor->overviewBackend()->activeTags()->tagNames(), QStringList({"kunde"}));
    QCOMPARE(editor->subscribedUsers()->keptGuids(), QJsonArray({guid("bkurz")}));
    QVERIFY(editor->dirtyObject()->dirty());
}

void tst_OpenTask::filesTravelWithTheTask()
{
    // A new task's file goes up with the task's first save.
    OpenTask editor;
    editor.setSession(&sessionOf("aberg"));
    editor.overviewBackend()->setName(QStringLiteral("Mit Anhang"));
    editor.overviewBackend()->setProjectGuid(guid("P"));
    QVERIFY(editor.filesBackend()->addFile(writeFile(QStringLiteral("anhang.txt"), "Inhalt")));
    QVERIFY(editor.dirtyObject()->dirty());
    QSignalSpy created(&editor, &OpenTask::created);
    QVERIFY(outcomeOf(editor.save(), Wait).success);
    QCOMPARE(created.count(), 1);
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(fileNames(editor), QStringList({"anhang.txt:0"}));

    OpenTask reopened;
    reopened.setSession(&sessionOf("aberg"));
    QVERIFY(load(reopened, editor.taskGuid()));
    QCOMPARE(fileNames(reopened), QStringList({"anhang.txt:0"}));
    QVERIFY(serverCaughtUp(sessionOf("aberg"), Wait));

    // Another user's file shows in a clean editor at once.
    FileListBackend theirs;
    theirs.setSession(&sessionOf("bkurz"));
    QVERIFY(outcomeOf(theirs.load(editor.taskGuid()), Wait).success);
    QVERIFY(theirs.addFile(writeFile(QStringLiteral("von_bert.txt"), "Bert")));
    QVERIFY(outcomeOf(theirs.save(), Wait).success);
    QTRY_COMPARE_WITH_TIMEOUT(fileNames(reopened), QStringList({"anhang.txt:0", "von_bert.txt:0"}), Wait);

    // An editor with a file not saved yet keeps it and shows the notice instead.
    QVERIFY(reopened.filesBackend()->addFile(writeFile(QStringLiteral("entwurf.txt"), "offen")));
    QVERIFY(QTest::qWaitFor([&] { return !theirs.busyObject()->isBusy(); }, Wait));
    QVERIFY(theirs.addFile(writeFile(QStringLiteral("noch_eine.txt"), "Bert")));
    QVERIFY(outcomeOf(theirs.save(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(reopened.dirtyObject()->otherModify()->active(), Wait);
    QCOMPARE(fileNames(reopened), QStringList({"anhang.txt:0", "von_bert.txt:0", "entwurf.txt:1"}));
    QVERIFY(reopened.dirtyObject()->dirty());

    // A file gone from the disk before the save fails the task's save and stays pending; the
    // other one is stored.
    const QString vanishing = writeFile(QStringLiteral("weg.txt"), "weg");
    QVERIFY(reopened.filesBackend()->addFile(vanishing));
    QVERIFY(QFile::remove(vanishing));
    const AsyncOutcome failed = outcomeOf(reopened.save(), Wait);
    QVERIFY(failed.finished);
    QVERIFY(!failed.success);
    QVERIFY(QTest::qWaitFor([&] { return !reopened.busyObject()->isBusy(); }, Wait));
    QVERIFY(reopened.dirtyObject()->dirty());
    const QStringList rows = fileNames(reopened);
    QVERIFY2(rows.contains(QStringLiteral("entwurf.txt:0")) && rows.contains(QStringLiteral("weg.txt:1")),
             qPrintable(rows.join(QLatin1Char(' '))));
}

QTEST_MAIN(tst_OpenTask)
#include "tst_opentask.moc"
