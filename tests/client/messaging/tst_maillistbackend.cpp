#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "messaging/mailclient.h"
#include "messaging/mailconvo.h"
#include "messaging/mailconvobackend.h"
#include "messaging/mailconvoitem.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/maillistconfig.h"
#include "session/abstractsettings.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "session/userlistdataitem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using AppServer::MailClient;

namespace {

constexpr int Wait = 15000;
const QString Faults = QStringLiteral("MailListFaults");
// The statement of a page of received or sent messages.
const QString PageStatement = QStringLiteral("LIMIT :limit OFFSET :offset");
const QString MailInsert = QStringLiteral("INSERT INTO entity_data");

} // namespace

// The message lists, the conversations and the message item of two users, A (aberg) and B
// (gina), and of "owner", whose inbox the paging test fills.
class tst_MailListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void mentionArrivesLive();
    void failedPageIsAskedAgain();
    void secondLoginSubscribesOnce();
    void favouritePushesGiveOneRow();
    void guidSwitchDuringLoad();
    void repliesNameEachSenderOnce();
    void writeSucceedsOnlyWhenCreated_data();
    void writeSucceedsOnlyWhenCreated();
    void sortSettingsSaveIntoANewDirectory();
    void readStateIsStoredPerRecipient();

private:
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    int mailCount() const
    {
        return m_fixture.cell(QStringLiteral("SELECT COUNT(*) FROM entity_data e JOIN types_entity t ON t.id ="
                                             " e.entity_type WHERE t.entity_type = 'mail'"))
            .toInt();
    }
    // The message's read rows as "recipient|state", read by the sqlite3 shell apart from the server.
    QStringList readRows(const QString& mailGuid) const;
    // The new message's guid, empty when none was created in time.
    QString send(const QString& user, const QString& text, const QStringList& receivers = {},
                 const QString& answeredMail = QString());
    // Waits until the list has run every page asked for.
    static bool settled(MailListBackend& list)
    {
        return QTest::qWaitFor([&list] { return !list.busyObject()->isBusy(); }, Wait);
    }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_MailListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // What the program's start-up registers, so signals carry items.
    qRegisterMetaType<MailItem*>();
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("gina"), QStringLiteral("owner")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_MailListBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

QString tst_MailListBackend::send(const QString& user, const QString& text, const QStringList& receivers,
                                  const QString& answeredMail)
{
    auto* client = session(user).createClient<MailClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QString created;
    bool answered = false;
    QObject context;
    connect(client, &MailClient::sigMailCreated, &context, [&](bool ok, const QString& guid) {
        answered = true;
        if (ok)
            created = guid;
    });
    client->createMail(text, answeredMail, QString(), receivers);
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait) ? created : QString();
}

// A mentions B: B's newest list shows it at once, the inbox counts it, the conversation list
// counts it unread after its debounced reload, and the open conversation reloads. Reading it
// lowers the count, and after B's connection was cut and restored a second mention still arrives.
void tst_MailListBackend::mentionArrivesLive()
{
    OrvoSession& b = session("gina");
    MailListBackend recent;
    recent.setType(MailSemantics::Recent);
    recent.setSession(&b);
    MailListBackend inbound;
    inbound.setType(MailSemantics::Inbound);
    inbound.setSession(&b);
    MailConvoBackend convos;
    convos.setSession(&b);
    MailConvo open;
    open.setSession(&b);
    open.setPartnerGuid(guid("aberg"));
    open.setLive(true);

    QSignalSpy refreshed(&recent, &MailListBackend::refreshDone);
    recent.loadMailList();
    QVERIFY(refreshed.wait(Wait));
    inbound.loadMailList();
    QVERIFY(settled(inbound));
    // Settled: the settings document has loaded, and the reload it asks for has answered.
    QTRY_VERIFY_WITH_TIMEOUT(convos.settings()->initialLoaded() && !convos.busyObject()->isBusy(), Wait);
    QVERIFY(outcomeOf(open.load(), Wait).success);
    const int unreadBefore = convos.unreadCount();
    const int recentBefore = recent.model()->rowCount();
    QVERIFY(serverCaughtUp(b, Wait));

    QSignalSpy incoming(&recent, &MailListBackend::newIncomingMail);
    QSignalSpy unreadChanged(&convos, &MailConvoBackend::unreadCountChanged);
    const QString mail = send("aberg", QStringLiteral("Hallo @gina #release"));
    QVERIFY(!mail.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(incoming.count(), 1, Wait);
    QCOMPARE(recent.model()->rowCount(), recentBefore + 1);
    auto* first = incoming.at(0).at(0).value<MailItem*>();
    QCOMPARE(first, recent.items()->item(0));
    QCOMPARE(first->mailGuid(), mail);
    QTRY_COMPARE_WITH_TIMEOUT(first->text(), QStringLiteral("Hallo @gina #release"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(inbound.numPendingMails(), 1, Wait);
    // One reload after the push's quiet time.
    QTRY_COMPARE_WITH_TIMEOUT(convos.unreadCount(), unreadBefore + 1, Wait);
    QCOMPARE(unreadChanged.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(open.items()->rowCount() > 0 && open.items()->item(0)->guid() == mail, Wait);
    QVERIFY(open.items()->item(0)->text().contains(QStringLiteral("release")));
    QCOMPARE(open.items()->item(0)->senderGuid(), guid("aberg"));

    // Shown: marked read, and the conversation list follows the change.
    open.markAsRead();
    QVERIFY(open.items()->item(0)->read());
    QTRY_COMPARE_WITH_TIMEOUT(convos.unreadCount(), unreadBefore, Wait);

    // Cut B's connection (and everybody's) and bring the server back.
    QVERIFY(settled(recent));
    const int reloadsBefore = refreshed.count();
    int reconnects = 0;
    connect(&b, &OrvoSession::sigReconnected, this, [&reconnects] { ++reconnects; });
    int senderReconnects = 0;
    connect(&session("aberg"), &OrvoSession::sigReconnected, this, [&senderReconnects] { ++senderReconnects; });
    TestServer& server = m_fixture.server();
    server.server()->config()->m_port = server.port();
    QVERIFY(server.stop());
    QTRY_VERIFY_WITH_TIMEOUT(b.reconnecting(), Wait);
    QVERIFY(server.start());
    QTRY_COMPARE_WITH_TIMEOUT(reconnects, 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(senderReconnects, 1, Wait);
    disconnect(&b, &OrvoSession::sigReconnected, this, nullptr);
    disconnect(&session("aberg"), &OrvoSession::sigReconnected, this, nullptr);
    // The reconnect's one reload of the shown list has run.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), reloadsBefore + 1, Wait);
    // The inbox reloaded as well, and its page holds the first mention now.
    QTRY_COMPARE_WITH_TIMEOUT(inbound.numPendingMails(), 0, Wait);
    QVERIFY(settled(inbound));
    QCOMPARE(inbound.items()->item(0)->mailGuid(), mail);
    QVERIFY(serverCaughtUp(b, Wait));

    const QString second = send("aberg", QStringLiteral("Noch einmal @gina #release"));
    QVERIFY(!second.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(incoming.count(), 2, Wait);
    QCOMPARE(recent.items()->item(0)->mailGuid(), second);
    QTRY_COMPARE_WITH_TIMEOUT(inbound.numPendingMails(), 1, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(open.items()->item(0)->guid() == second, Wait);
}

// 35 messages in the inbox, and the second page fails at the server: nothing is added, the next
// request asks for that page again, and the pages then give 20, 30 and 35 rows, none skipped,
// each page one insertion for the views.
void tst_MailListBackend::failedPageIsAskedAgain()
{
    QStringList sent;
    for (int i = 0; i < 35; ++i) {
        const QString mail = send("aberg", QStringLiteral("Seite %1").arg(i), {guid("owner")});
        QVERIFY(!mail.isEmpty());
        sent.append(mail);
    }
    OrvoSession& owner = session("owner");
    MailListBackend inbound;
    inbound.setType(MailSemantics::Inbound);
    inbound.setSession(&owner);
    // Each page arrives in the views as one insertion of its rows.
    QSignalSpy inserted(inbound.model(), &QAbstractItemModel::rowsInserted);
    inbound.loadMailList();
    QVERIFY(settled(inbound));
    QCOMPARE(inbound.model()->rowCount(), 10);
    QCOMPARE(inserted.count(), 1);

    QCOMPARE(ServerPeer::askOn(owner, Faults, "FailNext", {{"fragment", PageStatement}, {"count", 1}}).code, 0);
    inbound.requestMoreData();
    QVERIFY(settled(inbound));
    QCOMPARE(ServerPeer::askOn(owner, Faults, "FailNext", {{"count", 0}}).code, 0);
    QCOMPARE(inbound.model()->rowCount(), 10);
    QCOMPARE(inbound.nextOffset(), 10);

    for (int rows : {20, 30, 35}) {
        inserted.clear();
        inbound.requestMoreData();
        QVERIFY(settled(inbound));
        QCOMPARE(inbound.model()->rowCount(), rows);
        QCOMPARE(inserted.count(), 1);
    }
    QSet<QString> shown;
    for (MailItem* item : inbound.items()->items())
        shown.insert(item->mailGuid());
    QCOMPARE(shown, QSet<QString>(sent.cbegin(), sent.cend()));
}

// After a logout and a new login, and after type changes, each list holds one subscription:
// every push counts once.
void tst_MailListBackend::secondLoginSubscribesOnce()
{
    DesktopSession& desktop = *m_sessions.at("gina");
    OrvoSession& b = desktop.session;
    MailListBackend inbound;
    inbound.setType(MailSemantics::Inbound);
    inbound.setSession(&b);
    MailListBackend favourites;
    favourites.setType(MailSemantics::Favorites);
    favourites.setSession(&b);
    QVERIFY(desktop.logout());
    QVERIFY(desktop.login());
    inbound.setType(MailSemantics::Outbound);
    inbound.setType(MailSemantics::Inbound);
    inbound.loadMailList();
    QVERIFY(settled(inbound));
    favourites.loadMailList();
    QVERIFY(settled(favourites));
    const int favouritesBefore = favourites.model()->rowCount();
    QVERIFY(serverCaughtUp(b, Wait));

    QVERIFY(!send("aberg", QStringLiteral("Eins"), {guid("gina")}).isEmpty());
    const QString last = send("aberg", QStringLiteral("Zwei"), {guid("gina")});
    QVERIFY(!last.isEmpty());
    // B's own favourite push leaves after both message pushes: once it is in, they are too.
    favourites.favoriteMail(last);
    QTRY_COMPARE_WITH_TIMEOUT(favourites.model()->rowCount(), favouritesBefore + 1, Wait);
    QCOMPARE(inbound.numPendingMails(), 2);
    favourites.unfavoriteMail(last);
    QTRY_COMPARE_WITH_TIMEOUT(favourites.model()->rowCount(), favouritesBefore, Wait);
}

// Favourite pushes for a message already shown keep one row.
void tst_MailListBackend::favouritePushesGiveOneRow()
{
    const QString mail = send("aberg", QStringLiteral("Merken"), {guid("gina")});
    QVERIFY(!mail.isEmpty());
    OrvoSession& b = session("gina");
    MailListBackend favourites;
    favourites.setType(MailSemantics::Favorites);
    favourites.setSession(&b);
    favourites.loadMailList();
    QVERIFY(settled(favourites));
    QCOMPARE(favourites.model()->rowCount(), 0);
    QVERIFY(serverCaughtUp(b, Wait));

    favourites.favoriteMail(mail);
    favourites.favoriteMail(mail);
    QTRY_COMPARE_WITH_TIMEOUT(favourites.model()->rowCount(), 1, Wait);
    QVERIFY(settled(favourites));
    QVERIFY(serverCaughtUp(b, Wait));
    favourites.onPushMailFavoriteStateChanged(mail, true);
    QCOMPARE(favourites.model()->rowCount(), 1);
    QCOMPARE(favourites.items()->item(0)->mailGuid(), mail);
    QTRY_VERIFY_WITH_TIMEOUT(favourites.items()->item(0)->favorited(), Wait);

    favourites.unfavoriteMail(mail);
    QTRY_COMPARE_WITH_TIMEOUT(favourites.model()->rowCount(), 0, Wait);
}

// An item switched to another message while its load runs never shows the first message.
void tst_MailListBackend::guidSwitchDuringLoad()
{
    const QString first = send("aberg", QStringLiteral("Erste"), {guid("gina")});
    const QString second = send("aberg", QStringLiteral("Zweite"), {guid("gina")});
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    MailItem item;
    item.setSession(&session("gina"));
    item.setMailGuid(first);
    QSignalSpy loaded(&item, &MailItem::loaded);
    item.load();
    item.setMailGuid(second);
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(item.text(), QString());
    QVERIFY(item.senderUser()->userGuid().isEmpty());

    item.load();
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(item.text(), QStringLiteral("Zweite"));
    QCOMPARE(item.senderUser()->userGuid(), guid("aberg"));
}

// A reply's list of replies is the chain of messages it answers; their senders are named once
// each, in the order of the chain. Selecting the message loads the chain.
void tst_MailListBackend::repliesNameEachSenderOnce()
{
    const QStringList everybody{guid("aberg"), guid("gina"), guid("owner")};
    QStringList chain;
    QString answered;
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("gina"), QStringLiteral("owner"),
                                QStringLiteral("gina"), QStringLiteral("aberg")}) {
        answered = send(user, QStringLiteral("Beitrag von %1").arg(user), everybody, answered);
        QVERIFY(!answered.isEmpty());
        chain.prepend(answered);
    }
    MailItem item;
    item.setSession(&session("aberg"));
    item.initReplyBackend();
    item.setMailGuid(chain.first());
    QCOMPARE(item.replies()->srcMailGuid(), chain.first());
    QSignalSpy refreshed(item.replies(), &MailListBackend::refreshDone);
    item.setSelected(true);
    QVERIFY(refreshed.wait(Wait));
    QCOMPARE(item.replies()->model()->rowCount(), 4);
    const auto* users = static_cast<GenericModel<UserListDataItem>*>(item.distinctReplyUsers());
    QStringList senders;
    for (UserListDataItem* user : users->items())
        senders.append(user->userGuid());
    QCOMPARE(senders, (QStringList{guid("gina"), guid("owner"), guid("aberg")}));
    // Items of a reply list carry no replies of their own.
    QVERIFY(!item.replies()->items()->item(0)->replies());
}

void tst_MailListBackend::writeSucceedsOnlyWhenCreated_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("created");
    QTest::newRow("created") << QString() << true << true;
    QTest::newRow("refused by the server") << MailInsert << true << false;
    QTest::newRow("no connection") << QString() << false << false;
}

// write() reports success only for a message the server created, so the page keeps the text.
void tst_MailListBackend::writeSucceedsOnlyWhenCreated()
{
    QFETCH(QString, failing);
    QFETCH(bool, connected);
    QFETCH(bool, created);
    OrvoSession& a = session("aberg");
    OrvoSession offline;
    MailConvo convo;
    convo.setSession(connected ? &a : &offline);
    convo.setPartnerGuid(guid("gina"));
    const int before = mailCount();
    if (!failing.isEmpty())
        QCOMPARE(ServerPeer::askOn(a, Faults, "FailNext", {{"fragment", failing}, {"count", 1}}).code, 0);
    const auto outcome = outcomeOf(convo.write(QStringLiteral("Antwort"), {}), Wait);
    if (!failing.isEmpty())
        QCOMPARE(ServerPeer::askOn(a, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, created);
    QCOMPARE(mailCount(), before + (created ? 1 : 0));
}

// The first save of a new installation creates the configuration directory; QML's number is
// truncated to a role.
void tst_MailListBackend::sortSettingsSaveIntoANewDirectory()
{
    MailListConfig config;
    config.setFilename(QStringLiteral("MailLists"));
    QDir(QFileInfo(config.path()).absolutePath()).removeRecursively();
    config.setProperty("sortRole", 1.7);
    config.setSortAscending(true);
    config.save();
    QVERIFY(QFile::exists(config.path()));

    MailListConfig reread;
    reread.setFilename(QStringLiteral("MailLists"));
    QSignalSpy roleChanged(&reread, &MailListConfig::sortRoleChanged);
    reread.load();
    QCOMPARE(reread.sortRole(), 1);
    QVERIFY(reread.sortAscending());
    QCOMPARE(roleChanged.count(), 1);
}

QStringList tst_MailListBackend::readRows(const QString& mailGuid) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList rows = m_fixture.shell(
        QStringLiteral("SELECT u.guid || '|' || r.field_value FROM field_mail_read r"
                       " JOIN entity_data m ON m.entity_id = r.mail_id"
                       " JOIN entity_data u ON u.entity_id = r.user_id WHERE m.guid = '%1'")
            .arg(mailGuid));
    QStringList named;
    for (const QString& row : rows) {
        if (!row.isEmpty())
            named << m_fixture.account.labelOf(row.section(QLatin1Char('|'), 0, 0)) + QLatin1Char('|')
                         + row.section(QLatin1Char('|'), 1);
    }
    named.sort();
    return named;
}

// Each recipient's reading is stored for that recipient alone: B reading the conversation marks
// B's row, the other recipient's row stays unread until that user marks the inbox read.
void tst_MailListBackend::readStateIsStoredPerRecipient()
{
    const QString mail = send("aberg", QStringLiteral("Lesestand für beide"), {guid("gina"), guid("owner")});
    QVERIFY(!mail.isEmpty());
    QCOMPARE(readRows(mail), QStringList({"gina|0", "owner|0"}));

    MailConvo open;
    open.setSession(&session("gina"));
    open.setPartnerGuid(guid("aberg"));
    QVERIFY(outcomeOf(open.load(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(open.items()->rowCount() > 0 && open.items()->item(0)->guid() == mail, Wait);
    open.markAsRead();
    QTRY_COMPARE_WITH_TIMEOUT(readRows(mail), QStringList({"gina|1", "owner|0"}), Wait);

    MailListBackend inbound;
    inbound.setType(MailSemantics::Inbound);
    inbound.setSession(&session("owner"));
    inbound.loadMailList();
    QVERIFY(settled(inbound));
    QCOMPARE(inbound.items()->item(0)->mailGuid(), mail);
    inbound.markAllAsRead();
    QVERIFY(settled(inbound));
    QTRY_COMPARE_WITH_TIMEOUT(readRows(mail), QStringList({"gina|1", "owner|1"}), Wait);
}

QTEST_MAIN(tst_MailListBackend)
#include "tst_maillistbackend.moc"
