#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "messaging/mailclient.h"
#include "messaging/mailconvo.h"
#include "messaging/mailconvobackend.h"
#include "messaging/mailconvoitem.h"
#include "messaging/mailitem.h"
#include "messaging/mailprojectref.h"
#include "projects/projectclient.h"
#include "session/abstractsettings.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/requestgate.h"
#include "support/servercaughtup.h"
#include "support/taskserverfixture.h"
#include "session/userlistdataitem.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using AppServer::MailClient;

namespace {

constexpr int Wait = 15000;

QStringList partnersOf(const GenericModel<MailConvo>* model)
{
    QStringList partners;
    for (MailConvo* convo : model->items())
        partners.append(convo->partnerGuid());
    return partners;
}

} // namespace

// B's (gina's) conversations with A (aberg) and with "owner", through the real server.
class tst_MailConvoBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void newestConversationFirstAndArchiveFollowsTheSettings();
    void windowKeepsItsRowsNewestFirst();
    void reloadAsksForTheOlderPageOnItsWay();
    void creatorAndDateSection_data();
    void creatorAndDateSection();
    void projectReferenceFollowsItsProject();

private:
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QString send(const QString& user, const QString& text, const QStringList& receivers);
    // No reload pending or running, the settings document loaded.
    static bool settled(MailConvoBackend& convos)
    {
        return QTest::qWaitFor(
            [&convos] { return convos.settings()->initialLoaded() && !convos.busyObject()->isBusy(); }, Wait);
    }

    QTemporaryDir m_dir;
    // Open but while a test keeps the answer of a window on its way.
    RequestGate m_windowGate{QStringLiteral("MailServer"), QStringLiteral("MailListConvoItems")};
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_MailConvoBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = m_windowGate.factory();
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const QString anna = account.guid(QStringLiteral("aberg"));
        return account.addEntity(db, QStringLiteral("PA"), TaskAccount::ProjectType, anna)
               && account.addEntity(db, QStringLiteral("PB"), TaskAccount::ProjectType, anna);
    }));
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("gina"), QStringLiteral("owner")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_MailConvoBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

QString tst_MailConvoBackend::send(const QString& user, const QString& text, const QStringList& receivers)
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
    client->createMail(text, QString(), QString(), receivers);
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait) ? created : QString();
}

// The conversation with the newest message stands first. Archiving an unread conversation keeps
// it active until it is read; then it moves to the archive, and unarchiving brings it back.
void tst_MailConvoBackend::newestConversationFirstAndArchiveFollowsTheSettings()
{
    OrvoSession& b = session("gina");
    MailConvoBackend convos;
    convos.setSession(&b);
    QVERIFY(settled(convos));
    QVERIFY(serverCaughtUp(b, Wait));
    QVERIFY(!send("aberg", QStringLiteral("Von Anna"), {guid("gina")}).isEmpty());
    QVERIFY(!send("owner", QStringLiteral("Von Olga"), {guid("gina")}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(convos.unreadCount(), 2, Wait);
    QVERIFY(settled(convos));
    const QStringList partners = partnersOf(convos.convos());
    QVERIFY(partners.indexOf(guid("owner")) >= 0);
    QVERIFY(partners.indexOf(guid("owner")) < partners.indexOf(guid("aberg")));
    QPointer<MailConvo> annaRow = convos.convos()->item(partners.indexOf(guid("aberg")));

    // Unread: the entry is saved, the conversation stays active.
    convos.archive(guid("aberg"));
    QTRY_VERIFY_WITH_TIMEOUT(convos.settings()->value("archived").toObject().value(guid("aberg")).toBool(), Wait);
    QVERIFY(settled(convos));
    QVERIFY(!convos.isArchived(guid("aberg")));
    QVERIFY(partnersOf(convos.convos()).contains(guid("aberg")));
    QCOMPARE(annaRow.data(), convos.convos()->item(partnersOf(convos.convos()).indexOf(guid("aberg"))));

    // Read: it goes to the archive, and the unread count drops.
    MailConvo open;
    open.setSession(&b);
    open.setPartnerGuid(guid("aberg"));
    QVERIFY(outcomeOf(open.load(), Wait).success);
    open.markAsRead();
    QTRY_VERIFY_WITH_TIMEOUT(convos.isArchived(guid("aberg")), Wait);
    QCOMPARE(convos.unreadCount(), 1);
    QVERIFY(!partnersOf(convos.convos()).contains(guid("aberg")));

    convos.unarchive(guid("aberg"));
    QTRY_VERIFY_WITH_TIMEOUT(!convos.isArchived(guid("aberg")), Wait);
    QVERIFY(partnersOf(convos.convos()).contains(guid("aberg")));
    // False is kept, never removed.
    QCOMPARE(convos.settings()->value("archived").toObject().value(guid("aberg")), QJsonValue(false));
}

// The open conversation holds the newest message at row 0; a reload keeps the row objects of
// the messages still shown, and a write appears through the push.
void tst_MailConvoBackend::windowKeepsItsRowsNewestFirst()
{
    QStringList sent;
    for (int i = 1; i <= 3; ++i) {
        sent.prepend(send("owner", QStringLiteral("m%1").arg(i), {guid("aberg")}));
        QVERIFY(!sent.first().isEmpty());
    }
    MailConvo open;
    open.setSession(&session("aberg"));
    open.setPartnerGuid(guid("owner"));
    open.setLive(true);
    QVERIFY(outcomeOf(open.load(), Wait).success);
    QCOMPARE(open.items()->rowCount(), 3);
    QVector<MailConvoItem*> before = open.items()->items();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(before.at(row)->guid(), sent.at(row));
    QCOMPARE(before.at(0)->text(), QStringLiteral("m3"));
    QVERIFY(serverCaughtUp(session("aberg"), Wait));

    const auto written = outcomeOf(open.write(QStringLiteral("m4"), {}), Wait);
    QVERIFY(written.success);
    QTRY_COMPARE_WITH_TIMEOUT(open.items()->rowCount(), 4, Wait);
    QCOMPARE(open.items()->item(0)->text(), QStringLiteral("m4"));
    QCOMPARE(open.items()->item(0)->senderGuid(), guid("aberg"));
    for (int row = 1; row < 4; ++row)
        QCOMPARE(open.items()->item(row), before.at(row - 1));

    // Empty partner: an empty list, without asking.
    open.setPartnerGuid(QString());
    QVERIFY(outcomeOf(open.load(), Wait).success);
    QCOMPARE(open.items()->rowCount(), 0);
}

// A reload asked for (by a push) while the next older page is on its way asks for that page as
// well: the reader who scrolled up keeps it, rather than losing it again to the reload's answer.
void tst_MailConvoBackend::reloadAsksForTheOlderPageOnItsWay()
{
    MailConvo open;
    open.setSession(&session("owner"));
    open.setPartnerGuid(guid("gina"));
    QVERIFY(outcomeOf(open.load(), Wait).success);
    const int earlier = open.items()->rowCount();
    QVERIFY(earlier < MailConvo::PageSize);
    const int lines = MailConvo::PageSize + 5;
    for (int i = 1; i <= lines; ++i)
        QVERIFY(!send("gina", QStringLiteral("Zeile %1").arg(i), {guid("owner")}).isEmpty());
    QVERIFY(outcomeOf(open.load(), Wait).success);
    QCOMPARE(open.items()->rowCount(), MailConvo::PageSize);

    m_windowGate.close();
    AsyncResult* older = open.load(MailConvo::PageSize);
    QTRY_COMPARE_WITH_TIMEOUT(m_windowGate.held(), 1, Wait);
    // The reload goes out at once, behind the older page held at the server.
    open.refresh();
    m_windowGate.open();
    QVERIFY(outcomeOf(older, Wait).success);
    QVERIFY(serverCaughtUp(session("owner"), Wait));
    QCOMPARE(open.items()->rowCount(), earlier + lines);
    QCOMPARE(open.items()->item(0)->text(), QStringLiteral("Zeile %1").arg(lines));
}

void tst_MailConvoBackend::creatorAndDateSection_data()
{
    QTest::addColumn<QString>("creatorType");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<bool>("byTask");
    QTest::addColumn<bool>("byProject");
    QTest::addColumn<QString>("section");
    const QDate today = QDate::currentDate();
    QTest::newRow("user, today") << "user" << 0 << true << false << false << "Heute";
    QTest::newRow("unknown type, yesterday") << "gadget" << 1 << true << false << false << "Gestern";
    QTest::newRow("task") << "task" << 0 << false << true << false << "Heute";
    QTest::newRow("project") << "project" << 0 << false << false << true << "Heute";
    if (today.day() > 2)
        QTest::newRow("earlier this month") << "" << 2 << true << false << false << "Aktueller Monat";
    const int lastYear = today.dayOfYear() + 40;
    QTest::newRow("an earlier year") << "user" << lastYear << true << false << false
                                     << QLocale::system().toString(today.addDays(-lastYear), "MMMM yyyy");
}

// Who wrote a message, and the section its card stands under.
void tst_MailConvoBackend::creatorAndDateSection()
{
    QFETCH(QString, creatorType);
    QFETCH(int, daysAgo);
    QFETCH(bool, byUser);
    QFETCH(bool, byTask);
    QFETCH(bool, byProject);
    QFETCH(QString, section);
    MailItem item;
    item.setSession(&session("gina"));
    const QString creator = guid("aberg");
    // Noon local time, so the local date is the one meant in every zone.
    const QDateTime created(QDate::currentDate().addDays(-daysAgo), QTime(12, 0));
    item.refreshPropertiesFromObject({{"annotation", "Text %1"},
                                      {"creator", creator},
                                      {"creatorType", creatorType},
                                      {"creationDate", utcDateTimeToString(created.toUTC())}});
    QCOMPARE(item.senderUser()->userGuid(), byUser ? creator : QString());
    QCOMPARE(item.taskGuid(), byTask ? creator : QString());
    QCOMPARE(item.projectGuid(), byProject ? creator : QString());
    QCOMPARE(item.dateSection(), section);
    QVERIFY(item.fullText().endsWith(QStringLiteral(" Text %1")));
}

// A message card's project follows a rename of its project; a rename of another one changes nothing.
void tst_MailConvoBackend::projectReferenceFollowsItsProject()
{
    OrvoSession& a = session("aberg");
    MailProjectRef ref;
    ref.setSession(&a);
    QSignalSpy named(&ref, &MailProjectRef::nameChanged);
    ref.load(guid("PA"));
    QCOMPARE(ref.loadedGuid(), guid("PA"));
    QTRY_COMPARE_WITH_TIMEOUT(ref.name(), QStringLiteral("PA"), Wait);
    QVERIFY(ref.projectId() > 0);
    QVERIFY(serverCaughtUp(a, Wait));

    const auto rename = [&a](const QString& project, const QString& name) {
        auto* client = a.createClient<AppServer::ProjectClient>(OrvoSession::Main);
        QVERIFY(client);
        client->setProjectProperties(project, {AppServer::EventData(QStringLiteral("name"), name)});
        client->setDone();
    };
    rename(guid("PB"), QStringLiteral("PB neu"));
    QVERIFY(serverCaughtUp(a, Wait));
    QCOMPARE(ref.name(), QStringLiteral("PA"));
    rename(guid("PA"), QStringLiteral("PA neu"));
    QTRY_COMPARE_WITH_TIMEOUT(ref.name(), QStringLiteral("PA neu"), Wait);
    // Two changes of the name: the first load and the rename of its own project.
    QCOMPARE(named.count(), 2);
}

QTEST_MAIN(tst_MailConvoBackend)
#include "tst_mailconvobackend.moc"
