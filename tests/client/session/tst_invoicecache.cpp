// The invoice cache of logged-in sessions against the real server: the administrator's session
// holds the records, the clerk (write_invoice) saves changes through the real invoice module,
// and Anna Berg, who may not read invoices, holds one too. Loads are counted at the server; the
// marker task settles the pushes as in the task cache's test.

#include "business/invoiceclient.h"
#include "session/invoicecache.h"
#include "session/taskcache.h"
#include "protocol/eventdata.h"
#include "support/desktopsession.h"
#include "support/invoiceaccount.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/taskserverfixture.h"
#include "tasks/taskclient.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString InvoiceServer = QStringLiteral("InvoiceServer");
const QString InvoiceGet = QStringLiteral("InvoiceGetProperties");

} // namespace

// The slots share one server and two logins and run in the order declared here, so records cached
// by one slot are still there for the next: loginEmptiesTheCache() needs O1 from
// firstAquireFixesTheStyle().
class tst_InvoiceCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void firstAquireFixesTheStyle_data();
    void firstAquireFixesTheStyle();
    void changeReachesTheOtherSession();
    void pushOfAnUncachedDocumentSendsNothing();
    void unreadableRecordStays();
    void loginEmptiesTheCache();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The counts run on across the slots, so each slot compares with a value taken beforehand.
    int loads(const QString& user) const { return m_counter.count(guid(user), InvoiceServer, InvoiceGet); }
    // The clerk renames the labelled document through the real invoice module.
    bool rename(const QString& label, bool offer, const QString& name);
    // Once the marker's reload has reached both sessions, every earlier push has been handled.
    bool settle();

    QTemporaryDir m_dir;
    // Declared ahead of the fixture, which gets its module factory, so it is destroyed after it.
    RequestCounter m_counter{{{InvoiceServer, InvoiceGet}}};
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<DesktopSession> m_anna;
    // Gives each settle() a name not used before, "marker 1", then "marker 2"; with a repeated
    // name the wait would end at once on the old data.
    int m_markerSerial = 0;
};

void tst_InvoiceCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    // These are the fixture's own sessions: admin asks for the marker change in settle(), clerk
    // saves in rename(). The administrator's session under test is a separate login, m_admin.
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin"), QStringLiteral("clerk")};
    m_fixture.setup.markerParent = QStringLiteral("P");
    // Set before start() so that the server's modules are the counting ones.
    m_fixture.setup.modules = m_counter.factory();
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        using namespace InvoiceAccount;
        // The chain stops at the first step that fails. An "open" document reads as Unsent in the
        // records, a "pending" one as Sent.
        return addClerk(db, account) && addDocument(db, account, "I1", InvoiceType, "open")
               && addDocument(db, account, "I2", InvoiceType, "pending")
               && addDocument(db, account, "O1", OfferType, "open")
               && addDocument(db, account, "O2", OfferType, "open");
    }));
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    QVERIFY(m_admin->login());
    QVERIFY(m_anna->login());
    // Both hold the marker from here on, loaded before its first change: a load still on its way
    // could answer with the changed name and leave the reload to be counted later.
    for (DesktopSession* desktop : {m_admin.get(), m_anna.get()}) {
        const QSharedPointer<SharedTaskData> marker = desktop->session.taskCache()->aquire(guid("marker"), true);
        QTRY_COMPARE_WITH_TIMEOUT(marker->loadState(), CachedRecord::Loaded, Wait);
    }
    QVERIFY(settle());
}

void tst_InvoiceCache::cleanupTestCase()
{
    // The sessions end before the server they are connected to stops.
    m_anna.reset();
    m_admin.reset();
    m_fixture.stop();
}

bool tst_InvoiceCache::rename(const QString& label, bool offer, const QString& name)
{
    auto* client = m_fixture.peer(QStringLiteral("clerk")).session.createClient<AppServer::InvoiceClient>(OrvoSession::Main);
    if (!client)
        return false;
    // Ties the connection to this call: on return, also after a timeout, it is cut, so a late
    // answer cannot write to confirmed.
    QObject context;
    bool confirmed = false;
    connect(client, &AppServer::InvoiceClient::sigInvoiceSetProperties, &context, [&] { confirmed = true; });
    client->setInvoiceProperties(offer ? AppServer::InvoiceClient::Offer : AppServer::InvoiceClient::Invoice, guid(label),
                                 {AppServer::EventData(QStringLiteral("name"), name)});
    client->setDone();
    return QTest::qWaitFor([&] { return confirmed; }, Wait);
}

bool tst_InvoiceCache::settle()
{
    // Both records are held during the wait, with their data asked for, so that the push makes
    // each session reload its own.
    const QSharedPointer<SharedTaskData> admin = m_admin->session.taskCache()->aquire(guid("marker"), true);
    const QSharedPointer<SharedTaskData> anna = m_anna->session.taskCache()->aquire(guid("marker"), true);
    const QString name = QStringLiteral("marker %1").arg(++m_markerSerial);
    const QVariantMap object{{"guid", guid("marker")}, {"name", name}};
    return m_fixture.ask(QStringLiteral("admin"), QStringLiteral("TaskSetProperties"), {{"objects", QVariantList{object}}})
                   .code
               == 0
           && QTest::qWaitFor([&] { return admin->name() == name && anna->name() == name; }, Wait);
}

void tst_InvoiceCache::firstAquireFixesTheStyle_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("offer");
    QTest::newRow("invoice") << "I1" << false;
    QTest::newRow("offer") << "O1" << true;
}

void tst_InvoiceCache::firstAquireFixesTheStyle()
{
    QFETCH(QString, label);
    QFETCH(bool, offer);
    InvoiceCache* cache = m_admin->session.invoiceCache();
    const int before = loads("admin");
    const QSharedPointer<SharedInvoiceData> record = cache->aquire(guid(label), true, offer);
    // Connecting after aquire() is early enough: the answer needs the event loop, which first runs
    // in wait().
    QSignalSpy changed(record.data(), &SharedInvoiceData::changed);
    QVERIFY(changed.wait(Wait));
    QCOMPARE(record->name(), label);
    QCOMPARE(record->status(), InvoiceSemantics::Unsent);
    QCOMPARE(record->invoiceOfferStyle(), offer);
    // The other style asked later changes nothing and sends nothing.
    const QSharedPointer<SharedInvoiceData> again = cache->aquire(guid(label), true, !offer);
    QCOMPARE(again, record);
    QCOMPARE(again->invoiceOfferStyle(), offer);
    // If the second aquire() had sent a request, settling gives it time to reach the server before
    // the count.
    QVERIFY(settle());
    QCOMPARE(loads("admin"), before + 1);
    QCOMPARE(changed.count(), 1);
}

void tst_InvoiceCache::changeReachesTheOtherSession()
{
    const QSharedPointer<SharedInvoiceData> record = m_admin->session.invoiceCache()->aquire(guid("I2"), true, false);
    QSignalSpy changed(record.data(), &SharedInvoiceData::changed);
    QVERIFY(changed.wait(Wait));
    QCOMPARE(record->status(), InvoiceSemantics::Sent);
    QVERIFY(rename(QStringLiteral("I2"), false, QStringLiteral("Rechnung Mai")));
    QVERIFY(QTest::qWaitFor([&] { return record->name() == QStringLiteral("Rechnung Mai"); }, Wait));
    QVERIFY(settle());
    // One for the first load and one for the reload after the rename; settling first lets a
    // surplus reload show up here.
    QCOMPARE(changed.count(), 2);
}

void tst_InvoiceCache::pushOfAnUncachedDocumentSendsNothing()
{
    // No slot takes O2 from a cache, so the rename concerns a record the administrator's session
    // does not hold, and nothing may be loaded for it.
    const int before = loads("admin");
    QVERIFY(rename(QStringLiteral("O2"), true, QStringLiteral("Angebot Juni")));
    QVERIFY(settle());
    QCOMPARE(loads("admin"), before);
}

void tst_InvoiceCache::unreadableRecordStays()
{
    const int before = loads("aberg");
    const QSharedPointer<SharedInvoiceData> record = m_anna->session.invoiceCache()->aquire(guid("I1"), true, false);
    QSignalSpy changed(record.data(), &SharedInvoiceData::changed);
    QVERIFY(settle());
    // The request does go out once; it is the answer that brings no data.
    QCOMPARE(loads("aberg"), before + 1);
    QVERIFY(rename(QStringLiteral("I1"), false, QStringLiteral("I1 geheim")));
    QVERIFY(settle());
    // Neither the refused load nor the push of the rename emits changed(), so a holder sees the
    // values of a record never loaded: an empty name, but still a valid due date.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(record->name(), QString());
    QCOMPARE(record->status(), InvoiceSemantics::Unsent);
    QVERIFY(record->dueDate().isValid());
}

// A new login starts the cache empty; the record held before keeps its values and style.
void tst_InvoiceCache::loginEmptiesTheCache()
{
    // Loaded by the first test, as an offer.
    const QSharedPointer<SharedInvoiceData> held = m_admin->session.invoiceCache()->aquire(guid("O1"), false, false);
    // Read without waiting: the cache kept the record after the first slot let go of it, and
    // neither the false for loading nor the false for the style alters it.
    QCOMPARE(held->name(), QStringLiteral("O1"));
    QVERIFY(m_admin->logout());
    QVERIFY(m_admin->login());
    const QSharedPointer<SharedInvoiceData> fresh = m_admin->session.invoiceCache()->aquire(guid("O1"), true, false);
    QVERIFY(fresh != held);
    // The new record takes its style from this aquire(), here invoice, although the one before it
    // was an offer. The style is set at once, without waiting for the load.
    QCOMPARE(fresh->invoiceOfferStyle(), false);
    QCOMPARE(held->name(), QStringLiteral("O1"));
    QVERIFY(held->invoiceOfferStyle());
}

QTEST_MAIN(tst_InvoiceCache)
#include "tst_invoicecache.moc"
