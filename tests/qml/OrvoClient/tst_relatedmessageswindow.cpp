// The messages about a task and a project as a user meets them in the window, against the real
// server: the task's editor and the project's "Nachrichten" tab show the messages another user
// wrote about them, a new one arrives while the editor is open, and "Aufgabe erstellen" on a
// card opens a new task editor filled from the message, which "Speichern" stores with the
// message's tags, its writer as subscriber and a link to the message. A task with many messages
// makes the cards in view and a margin only, none of them drawn through a layer, and scrolled to
// its end shows the oldest messages.

#include "messaging/mailclient.h"
#include "protocol/authdata.h"
#include "support/connectedsession.h"
#include "support/desktopsession.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/viewdelegates.h"
#include "support/windowfixture.h"

#include <QQuickItem>

#include <memory>

class tst_RelatedMessagesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void messagesOfATask();
    void messagesOfAProject();
    void longListMakesTheCardsInView();

private:
    // Anna's message to Gina about the labelled object; its guid, empty when none was created.
    QString sendAbout(const QString& label, const QString& text);
    void logIn(WindowFixture& fixture);
    // Opens the task's editor through the task finder.
    void openTask(WindowFixture& fixture, const QString& name);
    // Scrolls the flickable until the item stands in the window's middle, as a user would
    // before reaching for it.
    static void scrollTo(WindowFixture& fixture, const QString& flickable, const QString& item);
    // Fills a new task from the card's message, checks that the editor shows the message's
    // tags, names and saves it; *guid is the new task's.
    void makeTaskOf(WindowFixture& fixture, const QString& card, const QStringList& tags, const QString& name,
                    QString* guid);
    QStringList stored(const QString& sql) const;
    QString storedTaskOfName(const QString& name) const;
    QStringList storedLinks(const QString& taskGuid, const QString& option) const;
    QStringList storedTags(const QString& taskGuid) const;
    QStringList storedSubscribers(const QString& taskGuid) const;

    TestServer m_server;
    TaskAccount m_account;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<OrvoSession> m_admin;
};

void tst_RelatedMessagesWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Rohbau"), TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Rohbau")));
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Langliste"), TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Langliste")));
    QVERIFY(m_server.start());
    // The account's tags, which only the administrator may add; the messages use them.
    m_admin = std::make_unique<OrvoSession>();
    QVERIFY(ConnectedSession::connect(*m_admin, m_server,
                                      AppServer::AuthData(TestServer::adminName(), TestServer::adminPassForm())));
    const QVariantList tags{QVariantMap{{"name", "beton"}}, QVariantMap{{"name", "termin"}}};
    QCOMPARE(ServerPeer::askOn(*m_admin, QStringLiteral("TagServer"), QStringLiteral("TagSave"),
                               {{"guid", m_account.guid(QStringLiteral("Q"))}, {"tags", tags}})
                 .code,
             0);
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_server, QStringLiteral("aberg"), TaskAccount::password());
    QVERIFY(m_anna->login());
}

void tst_RelatedMessagesWindow::cleanupTestCase()
{
    m_anna.reset();
    if (m_admin)
        m_admin->shutdown();
    m_admin.reset();
}

QString tst_RelatedMessagesWindow::sendAbout(const QString& label, const QString& text)
{
    auto* client = m_anna->session.createClient<AppServer::MailClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QString created;
    bool answered = false;
    QObject context;
    connect(client, &AppServer::MailClient::sigMailCreated, &context, [&](bool ok, const QString& guid) {
        answered = true;
        if (ok)
            created = guid;
    });
    client->createMail(text, QString(), m_account.guid(label), {m_account.guid(QStringLiteral("gina"))});
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, 10000) ? created : QString();
}

void tst_RelatedMessagesWindow::logIn(WindowFixture& fixture)
{
    QVERIFY(fixture.open());
    fixture.window()->resize(1400, 1000);
    QTRY_COMPARE(fixture.window()->height(), 1000);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
}

void tst_RelatedMessagesWindow::openTask(WindowFixture& fixture, const QString& name)
{
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), name);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("taskFinder.row.0.name")), name, 10000);
    fixture.click(QStringLiteral("taskFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), name);
}

void tst_RelatedMessagesWindow::scrollTo(WindowFixture& fixture, const QString& flickable, const QString& item)
{
    QQuickItem* view = fixture.item(flickable);
    QVERIFY(view);
    fixture.settle();
    const qreal below = fixture.item(item)->mapToScene(QPointF()).y() - fixture.window()->height() / 2;
    const qreal end = qMax(0.0, view->property("contentHeight").toReal() - view->height());
    view->setProperty("contentY", qBound(0.0, view->property("contentY").toReal() + below, end));
    fixture.settle();
}

QStringList tst_RelatedMessagesWindow::stored(const QString& sql) const
{
    return SqlRows::shell(m_server.server()->config()->m_dbLocation, sql);
}

QString tst_RelatedMessagesWindow::storedTaskOfName(const QString& name) const
{
    // The name is the test's own text without quotes.
    return stored(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                                 " JOIN types_entity t ON t.id = e.entity_type"
                                 " WHERE t.entity_type = 'task' AND n.field_value = '%1'")
                      .arg(name))
        .value(0);
}

QStringList tst_RelatedMessagesWindow::storedLinks(const QString& taskGuid, const QString& option) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    QStringList guids = stored(QStringLiteral("SELECT b.guid FROM field_relative_data r"
                                              " JOIN entity_data a ON a.entity_id = r.entity_id"
                                              " JOIN entity_data b ON b.entity_id = r.field_value_id"
                                              " JOIN field_relative_options o ON o.id = r.field_option_id"
                                              " WHERE a.guid = '%1' AND o.field_value = '%2'")
                                   .arg(taskGuid, option));
    guids.sort();
    return guids;
}

QStringList tst_RelatedMessagesWindow::storedTags(const QString& taskGuid) const
{
    QStringList tags = stored(QStringLiteral("SELECT n.field_value FROM field_tag_data t"
                                             " JOIN entity_data o ON o.entity_id = t.entity_id"
                                             " JOIN entity_data g ON g.entity_id = t.field_value_id AND g.deleted = 0"
                                             " JOIN field_name_data n ON n.entity_id = g.entity_id"
                                             " WHERE o.guid = '%1'")
                                  .arg(taskGuid));
    tags.sort();
    return tags;
}

QStringList tst_RelatedMessagesWindow::storedSubscribers(const QString& taskGuid) const
{
    return storedLinks(taskGuid, QStringLiteral("subscription"));
}

void tst_RelatedMessagesWindow::makeTaskOf(WindowFixture& fixture, const QString& card, const QStringList& tags,
                                           const QString& name, QString* guid)
{
    fixture.click(card + QStringLiteral(".makeTask"));
    // The new editor is the current one: unsaved, nameless, with what the message gave it.
    const auto shownTask = [&fixture]() -> QObject* {
        QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
        return editor && editor->isVisible() ? editor->property("openTask").value<QObject*>() : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownTask() && shownTask()->property("taskGuid").toString().isEmpty(), 10000);
    QObject* overview = shownTask()->property("overviewBackend").value<QObject*>();
    QTRY_COMPARE(overview->property("activeTags").value<QObject*>()->property("tagNames").toStringList(), tags);
    QCOMPARE(fixture.text(QStringLiteral("task.synopsis")), QString());
    fixture.type(QStringLiteral("task.synopsis"), name);
    fixture.click(QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!(*guid = storedTaskOfName(name)).isEmpty(), 10000);
}

// The task's editor lists the message about the task and, live, the next one; a card's
// "Aufgabe erstellen" makes a new task of it.
void tst_RelatedMessagesWindow::messagesOfATask()
{
    const QString first = sendAbout(QStringLiteral("Rohbau"), QStringLiteral("Der #beton kommt am Montag"));
    QVERIFY(!first.isEmpty());
    WindowFixture fixture;
    logIn(fixture);
    openTask(fixture, QStringLiteral("Rohbau"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("task.messages.message.0")), 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("task.messages.message.0.sender")), QStringLiteral("Anna Berg"));
    QVERIFY(!fixture.item(QStringLiteral("task.messages.message.1")));
    QVERIFY(!fixture.item(QStringLiteral("task.messages.empty"))->isVisible());

    QVERIFY(!sendAbout(QStringLiteral("Rohbau"), QStringLiteral("Und die #schalung am Dienstag")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("task.messages.message.1")), 10000);
    // The list makes its cards anew as the new message comes in at the top: the first card may
    // be gone for a moment.
    const auto newestText = [&fixture] {
        QQuickItem* card = fixture.item(QStringLiteral("task.messages.message.0"));
        QObject* mail = card ? card->property("mail").value<QObject*>() : nullptr;
        return mail ? mail->property("text").toString() : QString();
    };
    QTRY_COMPARE(newestText(), QStringLiteral("Und die #schalung am Dienstag"));

    // The older message becomes a task of its own.
    scrollTo(fixture, QStringLiteral("openTasks.editor"), QStringLiteral("task.messages.message.1"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    QString task;
    makeTaskOf(fixture, QStringLiteral("task.messages.message.1"), {"beton"}, QStringLiteral("Beton annehmen"), &task);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(storedLinks(task, QStringLiteral("related")), QStringList({first}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(task), QStringList({"beton"}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(storedSubscribers(task), QStringList({m_account.guid(QStringLiteral("aberg"))}), 10000);
    // Saved, the new task shows the message it was made of.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("task.messages.message.0"))
                                 && fixture.item(QStringLiteral("task.messages.message.0"))->isVisible(),
                             10000);
    QVERIFY(fixture.logOut());
}

// The project's "Nachrichten" tab lists the messages about the project, live; a card's
// "Aufgabe erstellen" goes to the tasks area with a new task made of it.
void tst_RelatedMessagesWindow::messagesOfAProject()
{
    const QString about = sendAbout(QStringLiteral("P"), QStringLiteral("Abnahme von P am Freitag #termin"));
    QVERIFY(!about.isEmpty());
    WindowFixture fixture;
    logIn(fixture);
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projects.page")) && fixture.item(QStringLiteral("projects.page"))->isVisible());
    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("P"));
    // The rows before the search's answer are the unfiltered list: a row found there may be gone
    // by the click.
    QObject* finder = fixture.item(QStringLiteral("projectFinder"))->property("backend").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(finder->property("filter").toString() == QLatin1String("P")
                                 && !finder->property("busyObject").value<QObject*>()->property("isBusy").toBool(),
                             10000);
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; fixture.item(QStringLiteral("projectFinder.row.%1").arg(i)); ++i) {
                if (fixture.text(QStringLiteral("projectFinder.row.%1.name").arg(i)) == QLatin1String("P")) {
                    row = i;
                    return true;
                }
            }
            return false;
        }(),
        10000);
    fixture.click(QStringLiteral("projectFinder.row.%1").arg(row));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P"));
    fixture.click(QStringLiteral("projectEditor.tab.messages"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.tab.messages"))->property("checked").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("projectEditor.messages.message.0"))
                                 && fixture.item(QStringLiteral("projectEditor.messages.message.0"))->isVisible(),
                             10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.messages.message.0.sender")), QStringLiteral("Anna Berg"));

    QVERIFY(!sendAbout(QStringLiteral("P"), QStringLiteral("Verschoben auf Montag")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("projectEditor.messages.message.1")), 10000);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    scrollTo(fixture, QStringLiteral("projectEditor"), QStringLiteral("projectEditor.messages.message.1"));
    QString task;
    makeTaskOf(fixture, QStringLiteral("projectEditor.messages.message.1"), {"termin"},
               QStringLiteral("Abnahme vorbereiten"), &task);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(fixture.item(QStringLiteral("nav.tasks"))->property("highlighted").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(storedLinks(task, QStringLiteral("related")), QStringList({about}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(task), QStringList({"termin"}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(storedSubscribers(task), QStringList({m_account.guid(QStringLiteral("aberg"))}), 10000);

    // A page that names its card's message by guid, as the messages page does, gets the same.
    QVERIFY(QMetaObject::invokeMethod(fixture.item(QStringLiteral("shell.page")), "newTaskFromMail",
                                      Q_ARG(QVariant, about)));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("openTasks.editor"))->property("openTask").value<QObject*>()
                                 && fixture.item(QStringLiteral("openTasks.editor"))
                                        ->property("openTask").value<QObject*>()
                                        ->property("taskGuid").toString().isEmpty(),
                             10000);
    QObject* fromGuid = fixture.item(QStringLiteral("openTasks.editor"))->property("openTask").value<QObject*>();
    QTRY_COMPARE_WITH_TIMEOUT(fromGuid->property("overviewBackend").value<QObject*>()
                                  ->property("activeTags").value<QObject*>()->property("tagNames").toStringList(),
                              QStringList({"termin"}), 10000);
    // Not wanted after all: dropped, the editor holds nothing the logout would ask about.
    fixture.click(QStringLiteral("task.discard"));
    QTRY_VERIFY(!fromGuid->property("dirtyObject").value<QObject*>()->property("dirty").toBool());
    QVERIFY(fixture.logOut());
}

// Sixty messages about a task: its editor makes the cards in view and the list's margin, not
// sixty, none of them drawn through a layer of its own; scrolled to the end, the list shows the
// oldest messages with their writer and text.
void tst_RelatedMessagesWindow::longListMakesTheCardsInView()
{
    constexpr int Messages = 60;
    for (int i = 1; i <= Messages; ++i)
        QVERIFY(!sendAbout(QStringLiteral("Langliste"), QStringLiteral("Nachricht %1").arg(i)).isEmpty());
    WindowFixture fixture;
    logIn(fixture);
    openTask(fixture, QStringLiteral("Langliste"));
    const QString card = QStringLiteral("task.messages.message.");
    QQuickItem* list = fixture.item(QStringLiteral("task.messages.list"));
    QVERIFY(list);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), Messages, 10000);
    fixture.settle();
    const qreal margin = list->property("cacheBuffer").toReal();

    QMap<int, QQuickItem*> made = delegatesOf(list, card);
    QVERIFY(made.contains(0));
    QVERIFY2(made.size() < Messages / 2, qPrintable(QString::number(made.size())));
    QCOMPARE(delegatesBeyond(made, list, margin), QList<int>());
    QVERIFY(list->height() <= fixture.item(QStringLiteral("openTasks.editor"))->height());
    for (QQuickItem* shown : made)
        QCOMPARE(layeredItems(shown), QStringList());

    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    const QString last = card + QString::number(Messages - 1);
    QTRY_VERIFY(fixture.item(last) && fixture.item(last)->property("mail").value<QObject*>());
    fixture.settle();
    QTRY_COMPARE(fixture.item(last)->property("mail").value<QObject*>()->property("text").toString(),
                 QStringLiteral("Nachricht 1"));
    QTRY_COMPARE(fixture.text(last + QStringLiteral(".sender")), QStringLiteral("Anna Berg"));
    QVERIFY(sceneBounds(list).intersects(sceneBounds(fixture.item(last))));
    // The view keeps its current row made wherever it scrolls; every other row made is in view.
    made = delegatesOf(list, card);
    made.remove(list->property("currentIndex").toInt());
    QVERIFY2(made.size() < Messages / 2, qPrintable(QString::number(made.size())));
    QCOMPARE(delegatesBeyond(made, list, margin), QList<int>());
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_RelatedMessagesWindow)
#include "tst_relatedmessageswindow.moc"
