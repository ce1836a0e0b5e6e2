// The table of the session-wide caches on its own: which records aquire() stores and loads,
// healing of a load that never went out (also of records that load many at once), clear() and
// reconnect() with holders, and slots on a record's changed() that re-enter the table.

#include "session/cachedrecord.h"
#include "session/entitycachetable.h"
#include "session/sharedtaskdata.h"
#include "session/orvosession.h"
#include "users/userclient.h"

#include <QPointer>
#include <QTest>

namespace {

// A record whose load goes through the real path; the session of these tests never connects,
// so every load counts as not sent.
class ProbeRecord : public CachedRecord
{
    Q_OBJECT

public:
    void load(const QString& guid) override
    {
        loads.append(guid);
        loadThrough<AppServer::UserClient>(
            &AppServer::UserClient::sigGetUserProperties,
            [guid](AppServer::UserClient* module) { module->getUserProperties({ guid }, { QStringLiteral("username") }); },
            [](const QJsonObject&) {});
    }

    void emitChanged() { Q_EMIT changed(); }

    QStringList loads;
};

// The cache that owns the table, as the real caches do.
class ProbeCache : public SessionObject
{
    Q_OBJECT

public:
    EntityCacheTable<ProbeRecord> table{ this };
};

// The same for records that load many at once.
class BatchCache : public SessionObject
{
    Q_OBJECT

public:
    EntityCacheTable<SharedTaskData> table{ this };
};

} // namespace

class tst_EntityCacheTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyGuidGivesPrivateRecords();
    void storedRecordIsShared();
    void incompleteLoadHealsAtNextAquire();
    void unsentBatchLoadHealsAtNextAquire_data();
    void unsentBatchLoadHealsAtNextAquire();
    void clearDetachesHeldRecords();
    void reconnectKeepsHeldAndDropsUnheld();
    void reEntrantSlotOnChanged_data();
    void reEntrantSlotOnChanged();

private:
    OrvoSession* m_session = nullptr;
    ProbeCache* m_cache = nullptr;
};

void tst_EntityCacheTable::init()
{
    m_session = new OrvoSession;
    m_cache = new ProbeCache;
    m_cache->setSession(m_session);
}

void tst_EntityCacheTable::cleanup()
{
    delete m_cache;
    delete m_session;
}

void tst_EntityCacheTable::emptyGuidGivesPrivateRecords()
{
    const QSharedPointer<ProbeRecord> first = m_cache->table.aquire(QString(), true);
    const QSharedPointer<ProbeRecord> second = m_cache->table.aquire(QLatin1String(""), true);
    QVERIFY(first && second);
    QVERIFY(first != second);
    QCOMPARE(m_cache->table.size(), 0);
    QVERIFY(first->loads.isEmpty());
    QCOMPARE(first->session(), m_session);
    QCOMPARE(first->loadState(), CachedRecord::NotLoaded);
}

void tst_EntityCacheTable::storedRecordIsShared()
{
    const QSharedPointer<ProbeRecord> held = m_cache->table.aquire(QStringLiteral("{a}"), false);
    QCOMPARE(m_cache->table.aquire(QStringLiteral("{a}"), false), held);
    QVERIFY(held->loads.isEmpty());
    // Taken without its data first (a calendar naming a project), the record loads once a holder
    // asks for the data: it would otherwise stay empty for every later holder.
    QCOMPARE(m_cache->table.aquire(QStringLiteral("{a}"), true), held);
    QCOMPARE(held->loads, QStringList{ "{a}" });
    QCOMPARE(m_cache->table.find(QStringLiteral("{a}")), held);
    QVERIFY(m_cache->table.find(QStringLiteral("{b}")).isNull());
    QCOMPARE(m_cache->table.size(), 1);
}

void tst_EntityCacheTable::incompleteLoadHealsAtNextAquire()
{
    const QSharedPointer<ProbeRecord> record = m_cache->table.aquire(QStringLiteral("{a}"), true);
    QCOMPARE(record->loads, QStringList{ "{a}" });
    QVERIFY(record->loadIncomplete());

    QCOMPARE(m_cache->table.aquire(QStringLiteral("{a}"), false), record);
    QCOMPARE(record->loads.size(), 1);
    QCOMPARE(m_cache->table.aquire(QStringLiteral("{a}"), true), record);
    QCOMPARE(record->loads, (QStringList{ "{a}", "{a}" }));
}

void tst_EntityCacheTable::unsentBatchLoadHealsAtNextAquire_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("new record") << "aquire";
    QTest::newRow("held record reloaded") << "reload";
    QTest::newRow("cache gone before the pass") << "gone";
}

// Records that load many at once count as loading until their request could not be sent on the
// next pass (or their cache went first); then they are incomplete, idle, and load again.
void tst_EntityCacheTable::unsentBatchLoadHealsAtNextAquire()
{
    QFETCH(QString, how);
    auto* cache = new BatchCache;
    cache->setSession(m_session);
    const QString guid = QStringLiteral("{t}");
    const QSharedPointer<SharedTaskData> record = cache->table.aquire(guid, how != QLatin1String("reload"));
    if (how == QLatin1String("reload")) {
        QCOMPARE(record->loadState(), CachedRecord::NotLoaded);
        // Looked up on the next pass; an unknown guid loads nothing and adds nothing.
        cache->table.reload(QStringList{ QStringLiteral("{x}"), guid, guid });
        QCOMPARE(cache->table.size(), 1);
    } else {
        QCOMPARE(record->loadState(), CachedRecord::Loading);
    }
    if (how == QLatin1String("gone")) {
        delete cache;
        cache = nullptr;
    }
    QTRY_VERIFY(record->loadIncomplete());
    QVERIFY(!record->busyObject()->isBusy());
    if (!cache)
        return;
    QVERIFY(!cache->busyObject()->isBusy());
    QCOMPARE(cache->table.aquire(guid, true), record);
    QCOMPARE(record->loadState(), CachedRecord::Loading);
    QTRY_VERIFY(record->loadIncomplete());
    delete cache;
}

void tst_EntityCacheTable::clearDetachesHeldRecords()
{
    QSharedPointer<ProbeRecord> held = m_cache->table.aquire(QStringLiteral("{held}"), false);
    QPointer<ProbeRecord> unheld = m_cache->table.aquire(QStringLiteral("{unheld}"), false).data();
    QVERIFY(unheld);
    held->busyObject()->busy();
    QVERIFY(m_cache->busyObject()->isBusy());

    m_cache->table.clear();

    QVERIFY(!unheld);
    QCOMPARE(m_cache->table.size(), 0);
    QVERIFY(held->busyObject()->isBusy());
    QVERIFY(!m_cache->busyObject()->isBusy());
    const QSharedPointer<ProbeRecord> fresh = m_cache->table.aquire(QStringLiteral("{held}"), false);
    QVERIFY(fresh != held);
    held->busyObject()->idle();
}

void tst_EntityCacheTable::reconnectKeepsHeldAndDropsUnheld()
{
    QSharedPointer<ProbeRecord> held = m_cache->table.aquire(QStringLiteral("{held}"), false);
    QPointer<ProbeRecord> unheld = m_cache->table.aquire(QStringLiteral("{unheld}"), false).data();

    m_cache->table.reconnect();

    QVERIFY(!unheld);
    QCOMPARE(m_cache->table.size(), 1);
    QCOMPARE(m_cache->table.find(QStringLiteral("{held}")), held);
    QCOMPARE(held->loads, QStringList{ "{held}" });
    held->busyObject()->busy();
    QVERIFY(m_cache->busyObject()->isBusy());
    held->busyObject()->idle();
}

void tst_EntityCacheTable::reEntrantSlotOnChanged_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("aquire") << "aquire";
    QTest::newRow("clear") << "clear";
    QTest::newRow("reconnect") << "reconnect";
}

// The slot runs while the table's holder may sit inside a call of its own; nothing deadlocks and
// the table stays consistent.
void tst_EntityCacheTable::reEntrantSlotOnChanged()
{
    QFETCH(QString, call);
    const QSharedPointer<ProbeRecord> record = m_cache->table.aquire(QStringLiteral("{a}"), false);
    QSharedPointer<ProbeRecord> other;
    QObject::connect(record.data(), &CachedRecord::changed, m_cache, [&] {
        if (call == QLatin1String("aquire"))
            other = m_cache->table.aquire(QStringLiteral("{b}"), true);
        else if (call == QLatin1String("clear"))
            m_cache->table.clear();
        else
            m_cache->table.reconnect();
    });
    // Emitted from inside a table call, as a record's load can emit.
    const QSharedPointer<ProbeRecord> again =
        m_cache->table.aquire(QStringLiteral("{c}"), false, [&] { record->emitChanged(); return new ProbeRecord; });
    QVERIFY(again);

    if (call == QLatin1String("aquire")) {
        QCOMPARE(m_cache->table.find(QStringLiteral("{b}")), other);
        QCOMPARE(m_cache->table.size(), 3);
    } else if (call == QLatin1String("clear")) {
        QCOMPARE(m_cache->table.find(QStringLiteral("{c}")), again);
        QCOMPARE(m_cache->table.size(), 1);
    } else {
        QCOMPARE(m_cache->table.find(QStringLiteral("{a}")), record);
        QCOMPARE(m_cache->table.size(), 2);
    }
}

QTEST_MAIN(tst_EntityCacheTable)
#include "tst_entitycachetable.moc"
