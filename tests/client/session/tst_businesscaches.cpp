// The business and customer caches end to end, one row per cache: sessions of the administrator
// and of Gina Rauch on a real server (businesses and customers carry no rights of their own).
// Loads counted at the server, changes and pictures that the administrator saves reaching the
// other session's records, and logins and logouts.

#include "business/businessclient.h"
#include "business/customerclient.h"
#include "session/businesscache.h"
#include "session/customercache.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"
#include "support/toeventdata.h"

#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;

namespace {

// What the test needs of one cache and its domain, so that one test body serves both.
struct Domain
{
    // Name of the request that loads one object's properties; loads() counts it at the server.
    QString getProperties;
    // A new object with that name, made by the administrator; its guid.
    std::function<QString(Desktop&, const QString&)> create;
    // Writes the values to the object with that guid and returns whether the server's confirmation
    // came.
    std::function<bool(Desktop&, const QString&, const QVariantMap&)> save;
    // The last argument decides whether taking the record also starts loading it from the server.
    std::function<QSharedPointer<CachedRecord>(Desktop&, const QString&, bool)> aquire;
    // Looks without creating: a guid that is not cached gives a null pointer.
    std::function<QSharedPointer<CachedRecord>(Desktop&, const QString&)> find;
    // Casts the record down without a check, so it may be given nothing but records from the same
    // Domain's cache. The same holds for picture.
    std::function<QString(CachedRecord*)> name;
    std::function<ImagePtr(CachedRecord*)> picture;
};

// Makes an object through the given client module and returns its guid. The first function passed
// to request connects the signal and sends the call, the second tells when the answer is there. If
// no signal comes, the guid stays empty, which made() reports.
template<class Client, class Created>
QString create(Desktop& by, Created created, void (Client::*make)(const QList<AppServer::EventData>&),
               const QString& name)
{
    QString guid;
    // Ends the connection when the function returns. The connected lambda writes to the local guid
    // through a reference, so a later signal must not reach it any more.
    QObject context;
    by.request<Client>(
        [&](Client* module) {
            // Connected before the call goes out, so an answer cannot slip past.
            QObject::connect(module, created, &context, [&guid](const QString& made) { guid = made; });
            (module->*make)(toEventData({ { QStringLiteral("name"), name } }));
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

// Counterpart of create for changes: true once the module has signalled savedSignal. The lambda
// ignores the signal's arguments, so it does not check which guid was confirmed.
template<class Client, class Saved>
bool save(Desktop& by, Saved savedSignal, void (Client::*write)(const QString&, const QList<AppServer::EventData>&),
          const QString& guid, const QVariantMap& values)
{
    bool saved = false;
    // As in create: cuts the connection on return, since the lambda holds a reference to the local
    // flag.
    QObject context;
    return by.request<Client>(
        [&](Client* module) {
            QObject::connect(module, savedSignal, &context, [&saved] { saved = true; });
            (module->*write)(guid, toEventData(values));
        },
        [&saved] { return saved; });
}

// Binds the test bodies to the business classes. The template arguments of create and save are
// deduced from the member pointers passed here.
Domain business()
{
    using AppServer::BusinessClient;
    Domain domain;
    domain.getProperties = QStringLiteral("BusinessGetProperties");
    domain.create = [](Desktop& by, const QString& name) {
        return create(by, &BusinessClient::sigBusinessCreated, &BusinessClient::createBusiness, name);
    };
    domain.save = [](Desktop& by, const QString& guid, const QVariantMap& values) {
        return save(by, &BusinessClient::sigBusinessSetProperties, &BusinessClient::setBusinessProperties, guid, values);
    };
    domain.aquire = [](Desktop& desktop, const QString& guid, bool load) {
        // The cast to the base type shares ownership with the original pointer, so records taken
        // twice can still be compared for being the same object.
        return desktop.session.businessCache()->aquire(guid, load).template staticCast<CachedRecord>();
    };
    domain.find = [](Desktop& desktop, const QString& guid) {
        return desktop.session.businessCache()->find(guid).template staticCast<CachedRecord>();
    };
    domain.name = [](CachedRecord* record) { return static_cast<SharedBusinessData*>(record)->name(); };
    domain.picture = [](CachedRecord* record) { return static_cast<SharedBusinessData*>(record)->logo(); };
    return domain;
}

// Same shape as business(), with the customer's classes. The picture is called photo here and logo
// there.
Domain customer()
{
    using AppServer::CustomerClient;
    Domain domain;
    domain.getProperties = QStringLiteral("CustomerGetProperties");
    domain.create = [](Desktop& by, const QString& name) {
        return create(by, &CustomerClient::sigCustomerCreated, &CustomerClient::createCustomer, name);
    };
    domain.save = [](Desktop& by, const QString& guid, const QVariantMap& values) {
        return save(by, &CustomerClient::sigCustomerSetProperties, &CustomerClient::setCustomerProperties, guid, values);
    };
    domain.aquire = [](Desktop& desktop, const QString& guid, bool load) {
        return desktop.session.customerCache()->aquire(guid, load).template staticCast<CachedRecord>();
    };
    domain.find = [](Desktop& desktop, const QString& guid) {
        return desktop.session.customerCache()->find(guid).template staticCast<CachedRecord>();
    };
    domain.name = [](CachedRecord* record) { return static_cast<SharedCustomerData*>(record)->name(); };
    domain.picture = [](CachedRecord* record) { return static_cast<SharedCustomerData*>(record)->photo(); };
    return domain;
}

} // namespace

// Lets a Domain travel through QTest::addColumn and QFETCH as a column of its own. The macro has
// to stand outside any namespace, hence after the closing brace above.
Q_DECLARE_METATYPE(Domain)

class tst_BusinessCaches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test calls the slot with the _data suffix before the test of the same name. By handing on
    // to domains(), the tests run once per cache.
    void firstAquireLoadsOnce_data() { domains(); }
    void firstAquireLoadsOnce();
    void changeReachesTheOtherSession_data() { domains(); }
    void changeReachesTheOtherSession();
    void pushForAnUncachedGuidSendsNothing_data() { domains(); }
    void pushForAnUncachedGuidSendsNothing();
    void pictureFollowsUploadAndDelete_data() { domains(); }
    void pictureFollowsUploadAndDelete();
    void loginAndLogoutEmptyTheCache_data() { domains(); }
    void loginAndLogoutEmptyTheCache();

private:
    static void domains();
    // A new object of the row's domain, named name.
    QString made(const QString& name);
    // Counts the property requests of this desktop's user for this guid alone, so loads by the
    // other session do not blur the result.
    int loads(const Domain& domain, Desktop& desktop, const QString& guid) const
    {
        return m_fixture.requests.count(domain.getProperties, desktop.user(), guid);
    }

    Fixture m_fixture;
    QTemporaryDir m_folders;
    // Declared after the fixture, so that even without cleanupTestCase the sessions are destroyed
    // before it.
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_gina;
};

void tst_BusinessCaches::domains()
{
    QTest::addColumn<Domain>("domain");
    QTest::newRow("business") << business();
    QTest::newRow("customer") << customer();
}

void tst_BusinessCaches::initTestCase()
{
    QVERIFY(m_folders.isValid());
    // Comes before the server and the sessions start, so that they already see the private
    // folders.
    usePrivateUserFolders(m_folders.path());
    // A skip in initTestCase skips the whole test case, also the tests that use no pictures.
    if (const char* missing = PictureFixture::missingTools())
        QSKIP(missing);
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    m_gina = m_fixture.login(QStringLiteral("gina"));
    // Either login may come back empty, and the tests dereference both pointers unchecked.
    QVERIFY(m_admin && m_gina);
}

void tst_BusinessCaches::cleanupTestCase()
{
    // The sessions go first, while the server they are connected to is still running.
    m_gina.reset();
    m_admin.reset();
    m_fixture.stop();
}

// Reads the domain from the current data row, so it works just inside a test that has one. QVERIFY
// cannot be used here because it returns without a value, so a failure is a warning plus an empty
// guid.
QString tst_BusinessCaches::made(const QString& name)
{
    QFETCH(Domain, domain);
    const QString guid = domain.create(*m_admin, name);
    if (guid.isEmpty())
        qWarning("nothing made");
    return guid;
}

void tst_BusinessCaches::firstAquireLoadsOnce()
{
    QFETCH(Domain, domain);
    const QString guid = made(QStringLiteral("Erste"));
    const QSharedPointer<CachedRecord> record = domain.aquire(*m_gina, guid, true);
    // Set up right after the record is taken and before the event loop runs, so that the signal of
    // the load is counted.
    QSignalSpy changed(record.data(), &CachedRecord::changed);
    QVERIFY(changed.wait(Wait));
    QCOMPARE(domain.name(record.data()), QStringLiteral("Erste"));

    // A second request for the same guid gives the same object, although it asks for loading
    // again.
    QCOMPARE(domain.aquire(*m_gina, guid, true), record);
    // Lets outstanding traffic of both sessions arrive first. Otherwise the two counts below could
    // pass merely because a second load was still on its way.
    QVERIFY(m_fixture.settle(*m_admin, *m_gina));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(loads(domain, *m_gina, guid), 1);
}

void tst_BusinessCaches::changeReachesTheOtherSession()
{
    QFETCH(Domain, domain);
    const QString guid = made(QStringLiteral("Vorher"));
    const QSharedPointer<CachedRecord> record = domain.aquire(*m_gina, guid, true);
    // The first load must be through before the connection below is made, or its change would be
    // recorded in seen as well.
    QTRY_COMPARE_WITH_TIMEOUT(domain.name(record.data()), QStringLiteral("Vorher"), Wait);
    QStringList seen;
    // Ends with the test: the record lives on in the cache.
    QObject context;
    connect(record.data(), &CachedRecord::changed, &context, [&] { seen << domain.name(record.data()); });

    QVERIFY(domain.save(*m_admin, guid, { { QStringLiteral("name"), QStringLiteral("Nachher") } }));
    QVERIFY(m_fixture.settle(*m_admin, *m_gina));
    // Compares the whole list: one signal, with the new name already readable when it is sent. A
    // second signal or an early one with the old name would fail here.
    QCOMPARE(seen, QStringList{ "Nachher" });
}

void tst_BusinessCaches::pushForAnUncachedGuidSendsNothing()
{
    QFETCH(Domain, domain);
    const QString guid = made(QStringLiteral("Fremd"));
    QVERIFY(domain.save(*m_admin, guid, { { QStringLiteral("name"), QStringLiteral("Fremd 2") } }));
    // Needed for a check that something did not happen: without waiting, the empty cache would
    // prove nothing, as the push might not have arrived yet.
    QVERIFY(m_fixture.settle(*m_admin, *m_gina));
    QVERIFY(domain.find(*m_gina, guid).isNull());
    // Gina's session has not taken this guid, so the push must neither create a record nor fetch
    // the properties.
    QCOMPARE(loads(domain, *m_gina, guid), 0);
}

void tst_BusinessCaches::pictureFollowsUploadAndDelete()
{
    QFETCH(Domain, domain);
    const QString guid = made(QStringLiteral("Mit Bild"));
    const QSharedPointer<CachedRecord> record = domain.aquire(*m_gina, guid, true);
    // Waits for the load state and not for a signal, so that the missing picture below is the
    // server's answer and not just the state before loading.
    QTRY_COMPARE_WITH_TIMEOUT(record->loadState(), CachedRecord::Loaded, Wait);
    QVERIFY(domain.picture(record.data()).sharedPtr()->isNull());

    // The pushed "avatarFull" file becomes the picture as it was uploaded.
    QVERIFY(m_fixture.uploadPicture(*m_admin, guid, m_fixture.makePicture({ "-size", "300x200", "xc:green" }, "g.png")));
    QTRY_COMPARE_WITH_TIMEOUT(domain.picture(record.data()).imageWidth(), 300.0, Wait);
    QCOMPARE(domain.picture(record.data()).imageHeight(), 200.0);
    // A second upload replaces the first one; the different size tells the two apart.
    QVERIFY(m_fixture.uploadPicture(*m_admin, guid, m_fixture.makePicture({ "-size", "120x90", "xc:red" }, "r.png")));
    QTRY_COMPARE_WITH_TIMEOUT(domain.picture(record.data()).imageWidth(), 120.0, Wait);
    // (60, 45) is the middle of the 120 x 90 picture. The colour shows that the content was
    // replaced, not just the measures.
    QCOMPARE(QColor(domain.picture(record.data()).sharedPtr()->pixel(60, 45)), QColor(Qt::red));

    QVERIFY(m_fixture.deleteFile(*m_admin, m_fixture.pictureFile(guid, PictureFixture::Full)));
    // After the deletion the image object is still there but empty, the same state as before the
    // first upload.
    QTRY_VERIFY_WITH_TIMEOUT(domain.picture(record.data()).sharedPtr()->isNull(), Wait);
}

// A login empties the table (records taken while logged out included); a logout too, and a
// record held past it keeps its values, detached.
void tst_BusinessCaches::loginAndLogoutEmptyTheCache()
{
    QFETCH(Domain, domain);
    const QString guid = made(QStringLiteral("Bleibt"));
    // A session of its own for each row, as it is logged out and in again. m_gina stays logged in
    // for the other tests.
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    const QSharedPointer<CachedRecord> held = domain.aquire(*gina, guid, true);
    QTRY_COMPARE_WITH_TIMEOUT(domain.name(held.data()), QStringLiteral("Bleibt"), Wait);

    QVERIFY(gina->logout());
    QVERIFY(domain.find(*gina, guid).isNull());
    QCOMPARE(domain.name(held.data()), QStringLiteral("Bleibt"));
    // Taken while logged out and without loading, to have an entry that the next login must drop.
    const QSharedPointer<CachedRecord> before = domain.aquire(*gina, guid, false);
    QVERIFY(before != held);

    QVERIFY(gina->login());
    QVERIFY(domain.find(*gina, guid).isNull());
    const QSharedPointer<CachedRecord> after = domain.aquire(*gina, guid, true);
    // Both older records are still held here, so their memory cannot be reused, and a different
    // address does mean a new record.
    QVERIFY(after != before && after != held);
    QTRY_COMPARE_WITH_TIMEOUT(domain.name(after.data()), QStringLiteral("Bleibt"), Wait);
    QVERIFY(domain.save(*m_admin, guid, { { QStringLiteral("name"), QStringLiteral("Neu") } }));
    // Waiting for the live record first gives the check below its meaning: the push has arrived,
    // and the detached record still shows the old name.
    QTRY_COMPARE_WITH_TIMEOUT(domain.name(after.data()), QStringLiteral("Neu"), Wait);
    QCOMPARE(domain.name(held.data()), QStringLiteral("Bleibt"));
}

QTEST_MAIN(tst_BusinessCaches)
#include "tst_businesscaches.moc"
