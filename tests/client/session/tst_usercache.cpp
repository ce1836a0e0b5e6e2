// The user cache end to end: sessions of the administrator and of Anna Berg on a real server.
// Loads counted at the server, changes and portraits that one session saves reaching the other
// session's records, the logged-in user's item, logins and logouts, a reconnect, a failed load
// that heals, and a slot on changed() that re-enters the cache.

#include "files/fileclient.h"
#include "session/imagecache.h"
#include "session/usercache.h"
#include "support/cachesessions.h"
#include "support/modulerequestclient.h"
#include "support/picturefixture.h"
#include "support/privateuserfolders.h"
#include "support/toeventdata.h"
#include "users/userclient.h"
#include "session/userlistdataitem.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;

namespace {

const QString GetProperties = QStringLiteral("UserGetProperties");
const QString Download = QStringLiteral("FileOpen");

} // namespace

class tst_UserCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void firstAquireLoadsOnce();
    void changeReachesTheOtherSession();
    void pushForAnUncachedUserSendsNothing();
    void portraitFollowsUploadAndDelete();
    void twoHoldersCauseOneDownload();
    void loggedInUserFollowsRename();
    void loginKeepsLogoutEmpties();
    void changeBeforeAnnouncementArrives();
    void failedLoadHealsAtNextAquire();
    void reEntrantSlotOnChanged();
    void reconnectReloadsHeldRecords();

private:
    // As the administrator: saves values on the labelled user through the real client module.
    bool saveUser(const QString& label, const QVariantMap& values);
    // Uploads the picture as the labelled user's "avatarFull" (replacing the one there): its
    // three files, portrait among them, follow.
    bool uploadPicture(const QString& label, const QByteArray& bytes);
    // See Fixture::settle.
    bool settle(Desktop& observer);
    UserCache* cache(Desktop& desktop) { return desktop.session.userCache(); }
    int loads(Desktop& desktop, const QString& label) const
    {
        return m_fixture.requests.count(GetProperties, desktop.user(), m_fixture.guid(label));
    }

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_anna;
};

void tst_UserCache::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    if (const char* missing = PictureFixture::missingTools())
        QSKIP(missing);
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    m_anna = m_fixture.login(QStringLiteral("aberg"));
    QVERIFY(m_admin && m_anna);
}

void tst_UserCache::cleanupTestCase()
{
    m_anna.reset();
    m_admin.reset();
    m_fixture.stop();
}

bool tst_UserCache::saveUser(const QString& label, const QVariantMap& values)
{
    return m_fixture.saveUser(*m_admin, label, values);
}

bool tst_UserCache::uploadPicture(const QString& label, const QByteArray& bytes)
{
    return m_fixture.uploadPicture(*m_admin, m_fixture.guid(label), bytes);
}

bool tst_UserCache::settle(Desktop& observer)
{
    return m_fixture.settle(*m_admin, observer);
}

void tst_UserCache::firstAquireLoadsOnce()
{
    const QString gina = m_fixture.guid(QStringLiteral("gina"));
    const QSharedPointer<SharedUserData> record = cache(*m_anna)->aquire(gina, true);
    QSignalSpy changed(record.data(), &CachedRecord::changed);
    QVERIFY(changed.wait(Wait));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record->fullname(), QStringLiteral("Gina Rauch"));
    QCOMPARE(record->name(), QStringLiteral("gina"));
    QVERIFY(!record->isAdmin());
    QCOMPARE(record->loadState(), CachedRecord::Loaded);

    QCOMPARE(cache(*m_anna)->aquire(gina, true), record);
    QVERIFY(settle(*m_anna));
    QCOMPARE(loads(*m_anna, QStringLiteral("gina")), 1);
    QCOMPARE(changed.count(), 1);
}

void tst_UserCache::changeReachesTheOtherSession()
{
    const QSharedPointer<SharedUserData> record = cache(*m_anna)->aquire(m_fixture.guid(QStringLiteral("gina")), true);
    QTRY_COMPARE_WITH_TIMEOUT(record->loadState(), CachedRecord::Loaded, Wait);
    QStringList seen;
    // Ends with the test: the record lives on in the cache.
    QObject context;
    connect(record.data(), &CachedRecord::changed, &context, [&] { seen << record->fullname(); });

    QVERIFY(saveUser(QStringLiteral("gina"), { { QStringLiteral("lastname"), QStringLiteral("Rauch-Weber") } }));
    QVERIFY(settle(*m_anna));
    QCOMPARE(seen, QStringList{ "Gina Rauch-Weber" });
}

void tst_UserCache::pushForAnUncachedUserSendsNothing()
{
    const QString owner = m_fixture.guid(QStringLiteral("owner"));
    QVERIFY(cache(*m_anna)->find(owner).isNull());
    QVERIFY(saveUser(QStringLiteral("owner"), { { QStringLiteral("firstname"), QStringLiteral("Olga M.") } }));
    QVERIFY(settle(*m_anna));
    QVERIFY(cache(*m_anna)->find(owner).isNull());
    QCOMPARE(loads(*m_anna, QStringLiteral("owner")), 0);
}

void tst_UserCache::portraitFollowsUploadAndDelete()
{
    const QSharedPointer<SharedUserData> record = cache(*m_anna)->aquire(m_fixture.guid(QStringLiteral("gina")), true);
    QTRY_COMPARE_WITH_TIMEOUT(record->loadState(), CachedRecord::Loaded, Wait);
    QVERIFY(!record->hasPhoto());

    const auto middle = [&record] { return QColor(record->photo().sharedPtr()->pixel(400, 400)); };
    QVERIFY(uploadPicture(QStringLiteral("gina"),
                          m_fixture.makePicture({ "-size", "300x200", "xc:#00ff00" }, "green.png")));
    QTRY_VERIFY_WITH_TIMEOUT(record->hasPhoto(), Wait);
    QCOMPARE(record->photo().imageWidth(), 800.0);
    QCOMPARE(record->photo().imageHeight(), 800.0);
    QCOMPARE(middle(), QColor(Qt::green));

    // A new picture keeps the portrait's file: the same picture record loads again.
    const QSharedPointer<SharedImageData> photo = record->photoRecord();
    QSignalSpy changed(record.data(), &CachedRecord::changed);
    QVERIFY(uploadPicture(QStringLiteral("gina"),
                          m_fixture.makePicture({ "-size", "300x200", "xc:#ff0000" }, "red.png")));
    QTRY_COMPARE_WITH_TIMEOUT(middle(), QColor(Qt::red), Wait);
    QCOMPARE(record->photoRecord(), photo);
    QVERIFY(changed.count() >= 1);

    // Deleting the portrait deletes the whole set.
    QVERIFY(m_fixture.deleteFile(
        *m_admin, m_fixture.pictureFile(m_fixture.guid(QStringLiteral("gina")), PictureFixture::Portrait)));
    QTRY_VERIFY_WITH_TIMEOUT(!record->hasPhoto(), Wait);
}

void tst_UserCache::twoHoldersCauseOneDownload()
{
    // The upload's three announcements first: a later one would rightly load the picture again.
    const QString owner = m_fixture.guid(QStringLiteral("owner"));
    QSignalSpy announced(m_anna->session.imageCache(), &ImageCache::imageChanged);
    QVERIFY(uploadPicture(QStringLiteral("owner"),
                          m_fixture.makePicture({ "-size", "100x100", "xc:blue" }, "blue.png")));
    const auto announcements = [&announced, &owner] {
        return int(std::count_if(announced.cbegin(), announced.cend(),
                                 [&owner](const QVariantList& push) { return push.value(1).toString() == owner; }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(announcements(), 3, Wait);
    // A load names the user's thumbnail as the photo.
    const QString thumb = m_fixture.pictureFile(owner, PictureFixture::Thumb);
    QVERIFY(!thumb.isEmpty());
    // Two list items of the user and the picture asked for directly: one record, one download.
    UserListDataItem first;
    UserListDataItem second;
    for (UserListDataItem* item : { &first, &second }) {
        item->setSession(&m_anna->session);
        item->setUserGuid(m_fixture.guid(QStringLiteral("owner")));
    }
    QCOMPARE(first.record(), second.record());
    QTRY_VERIFY_WITH_TIMEOUT(first.record()->hasPhoto(), Wait);
    QCOMPARE(first.photo().imageWidth(), 400.0);
    QCOMPARE(m_anna->session.imageCache()->aquire(thumb), first.record()->photoRecord());
    QCOMPARE(second.photo().sharedPtr(), first.photo().sharedPtr());
    QVERIFY(settle(*m_anna));
    QCOMPARE(m_fixture.requests.count(Download, m_anna->user(), thumb), 1);
}

void tst_UserCache::loggedInUserFollowsRename()
{
    UserListDataItem item;
    item.setSession(&m_anna->session);
    item.setUserGuid(m_anna->session.loggedInUserGuid());
    QTRY_COMPARE_WITH_TIMEOUT(item.userFullname(), QStringLiteral("Anna Berg"), Wait);
    QCOMPARE(item.userName(), QStringLiteral("aberg"));
    QSignalSpy nameChanged(&m_anna->session, &OrvoSession::loggedInUserNameChanged);

    QVERIFY(saveUser(QStringLiteral("aberg"), { { QStringLiteral("firstname"), QStringLiteral("Anne") } }));
    QTRY_COMPARE_WITH_TIMEOUT(item.userFullname(), QStringLiteral("Anne Berg"), Wait);
    // The session's own item holds the same record.
    QVERIFY(nameChanged.count() >= 1);
    QVERIFY(saveUser(QStringLiteral("aberg"), { { QStringLiteral("firstname"), QStringLiteral("Anna") } }));
    QTRY_COMPARE_WITH_TIMEOUT(item.userFullname(), QStringLiteral("Anna Berg"), Wait);

    QSignalSpy changed(&item, &UserListDataItem::changed);
    item.setUserGuid(QString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(item.userFullname(), QString());
    QVERIFY(item.photo().isNull());
}

// The logged-in user's record is taken before the login is announced; the announcement keeps
// it. A logout empties the cache, and a record held past it keeps its values detached.
void tst_UserCache::loginKeepsLogoutEmpties()
{
    const QString guid = m_fixture.guid(QStringLiteral("gina"));
    const int loadsBefore = m_fixture.requests.count(GetProperties, guid, guid);
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    const QSharedPointer<SharedUserData> own = cache(*gina)->find(guid);
    QVERIFY(own);
    QTRY_COMPARE_WITH_TIMEOUT(own->name(), QStringLiteral("gina"), Wait);
    // Once before the announcement, once after the cache followed the pushes.
    QTRY_COMPARE_WITH_TIMEOUT(loads(*gina, QStringLiteral("gina")) - loadsBefore, 2, Wait);

    const QSharedPointer<SharedUserData> held = cache(*gina)->aquire(m_fixture.guid(QStringLiteral("aberg")), true);
    QTRY_COMPARE_WITH_TIMEOUT(held->firstname(), QStringLiteral("Anna"), Wait);
    QVERIFY(gina->logout());
    QVERIFY(cache(*gina)->find(guid).isNull());
    QCOMPARE(held->firstname(), QStringLiteral("Anna"));

    QVERIFY(gina->login());
    const QSharedPointer<SharedUserData> again = cache(*gina)->aquire(m_fixture.guid(QStringLiteral("aberg")), true);
    QVERIFY(again != held);
    QTRY_COMPARE_WITH_TIMEOUT(again->firstname(), QStringLiteral("Anna"), Wait);
    // The detached record hears of nothing more.
    QVERIFY(saveUser(QStringLiteral("aberg"), { { QStringLiteral("email"), QStringLiteral("anna@example.org") } }));
    QTRY_COMPARE_WITH_TIMEOUT(again->email(), QStringLiteral("anna@example.org"), Wait);
    QCOMPARE(held->email(), QString());
}

// The logged-in user's record is read before the login is announced, and the caches follow the
// pushes only with the announcement: a change made in between reaches the record all the same.
void tst_UserCache::changeBeforeAnnouncementArrives()
{
    std::unique_ptr<Desktop> gina = m_fixture.prepare(QStringLiteral("gina"));
    const QString guid = m_fixture.guid(QStringLiteral("gina"));
    // Busy while this lives: the session announces the login once it is idle.
    auto announcementHeld = std::make_unique<QObject>();
    QObject* holder = announcementHeld.get();
    OrvoSession* session = &gina->session;
    connect(session, &OrvoSession::stateChanged, holder, [session, holder] {
        if (session->state() == OrvoSession::LoggedIn)
            session->busyObject()->busyDuringObjectLifetime(holder);
    });
    QSignalSpy announced(session, &OrvoSession::sigLoggedIn);
    session->setState(OrvoSession::Connecting);
    QTRY_VERIFY_WITH_TIMEOUT(cache(*gina)->find(guid) && cache(*gina)->find(guid)->name() == QLatin1String("gina"), Wait);
    const QSharedPointer<SharedUserData> own = cache(*gina)->find(guid);
    const QString lastname = own->lastname();
    QVERIFY(saveUser(QStringLiteral("gina"), { { QStringLiteral("lastname"), QStringLiteral("Vogt") } }));
    QCOMPARE(announced.count(), 0);

    announcementHeld.reset();
    QVERIFY(announced.count() == 1 || announced.wait(Wait));
    QTRY_COMPARE_WITH_TIMEOUT(own->lastname(), QStringLiteral("Vogt"), Wait);
    QVERIFY(saveUser(QStringLiteral("gina"), { { QStringLiteral("lastname"), lastname } }));
    QTRY_COMPARE_WITH_TIMEOUT(own->lastname(), lastname, Wait);
    QVERIFY(gina->logout());
}

void tst_UserCache::failedLoadHealsAtNextAquire()
{
    const auto failNext = [this](int count) {
        bool answered = false;
        return m_anna->request<ModuleRequestClient>(
            [&](ModuleRequestClient* module) {
                module->setUp(Fixture::faultModule(), this, [&answered](const QString&, int, const QVariantMap&) {
                    answered = true;
                });
                module->request(QStringLiteral("FailNext"),
                                { { "fragment", "BEGIN IMMEDIATE" }, { "count", count } });
            },
            [&answered] { return answered; });
    };
    QVERIFY(failNext(100));
    const QString guid = m_fixture.guid(QStringLiteral("admin"));
    const QSharedPointer<SharedUserData> record = cache(*m_anna)->aquire(guid, true);
    QTRY_COMPARE_WITH_TIMEOUT(record->loadState(), CachedRecord::LoadIncomplete, Wait);
    QCOMPARE(record->name(), QString());
    QVERIFY(failNext(0));

    QCOMPARE(cache(*m_anna)->aquire(guid, false), record);
    QCOMPARE(record->loadState(), CachedRecord::LoadIncomplete);
    QCOMPARE(cache(*m_anna)->aquire(guid, true), record);
    QTRY_COMPARE_WITH_TIMEOUT(record->name(), QStringLiteral("admin"), Wait);
    QCOMPARE(loads(*m_anna, QStringLiteral("admin")), 2);
}

// A holder that re-reads the cache from its slot, the way list items swap records.
void tst_UserCache::reEntrantSlotOnChanged()
{
    const QSharedPointer<SharedUserData> record = cache(*m_admin)->aquire(m_fixture.guid(QStringLiteral("gina")), true);
    QTRY_COMPARE_WITH_TIMEOUT(record->loadState(), CachedRecord::Loaded, Wait);
    QSharedPointer<SharedUserData> other;
    int calls = 0;
    // Ends with the test: the record lives on in the cache.
    QObject context;
    connect(record.data(), &CachedRecord::changed, &context, [&] {
        if (++calls == 1) {
            other = cache(*m_admin)->aquire(m_fixture.guid(QStringLiteral("aberg")), true);
            QMetaObject::invokeMethod(cache(*m_admin), "clear");
        }
    });
    QVERIFY(saveUser(QStringLiteral("gina"), { { QStringLiteral("email"), QStringLiteral("gina@example.org") } }));
    QTRY_COMPARE_WITH_TIMEOUT(record->email(), QStringLiteral("gina@example.org"), Wait);
    QVERIFY(other);
    QTRY_COMPARE_WITH_TIMEOUT(other->firstname(), QStringLiteral("Anna"), Wait);
    QVERIFY(cache(*m_admin)->find(m_fixture.guid(QStringLiteral("gina"))).isNull());
}

void tst_UserCache::reconnectReloadsHeldRecords()
{
    const QString gina = m_fixture.guid(QStringLiteral("gina"));
    const QString owner = m_fixture.guid(QStringLiteral("owner"));
    const QSharedPointer<SharedUserData> held = cache(*m_anna)->aquire(gina, true);
    cache(*m_anna)->aquire(owner, true);
    QTRY_COMPARE_WITH_TIMEOUT(held->loadState(), CachedRecord::Loaded, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(cache(*m_anna)->find(owner)->loadState(), CachedRecord::Loaded, Wait);
    const int before = loads(*m_anna, QStringLiteral("gina"));
    const int events = m_anna->events.count(QStringLiteral("sigLoggedIn"));
    QSignalSpy reconnected(&m_anna->session, &OrvoSession::sigReconnected);

    QVERIFY(m_fixture.restart());
    QVERIFY(reconnected.wait(Wait));
    QCOMPARE(m_anna->events.count(QStringLiteral("sigLoggedIn")), events);
    QCOMPARE(cache(*m_anna)->find(gina), held);
    QVERIFY(cache(*m_anna)->find(owner).isNull());
    QTRY_COMPARE_WITH_TIMEOUT(loads(*m_anna, QStringLiteral("gina")), before + 1, Wait);

    // Pushes reach it again.
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->session.state(), OrvoSession::LoggedIn, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_admin->session.reconnecting(), Wait);
    QVERIFY(saveUser(QStringLiteral("gina"), { { QStringLiteral("email"), QStringLiteral("g@example.org") } }));
    QTRY_COMPARE_WITH_TIMEOUT(held->email(), QStringLiteral("g@example.org"), Wait);
}

QTEST_MAIN(tst_UserCache)
#include "tst_usercache.moc"
