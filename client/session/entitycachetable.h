#pragma once

#include "foundation/busyobject.h"
#include "foundation/threadcheck.h"
#include "session/recordbatchloader.h"
#include "session/orvosession.h"
#include "session/sessionobject.h"

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <type_traits>
#include <utility>

// The table every session-wide cache holds: one shared record (a CachedRecord) per entity guid.
// The cache (a SessionObject that owns the table) hands records out with aquire(), finds them for
// its push handlers with find(), empties the table on logout (and at login, except the user
// cache) with clear(), and follows a reconnect of the same user with reconnect():
//
//     QSharedPointer<SharedUserData> UserCache::aquire(const QString& guid, bool load)
//     {
//         return m_table.aquire(guid, load);
//     }
//     void UserCache::onUserModified(const QString& userGuid, const QString&)
//     {
//         if (const QSharedPointer<SharedUserData> record = m_table.find(userGuid))
//             record->load(userGuid);
//     }
//     void UserCache::onSessionChanged()
//     {
//         m_table.followSession(this, &UserCache::installPushListeners, &UserCache::clear);
//     }
//
// The cache's busy object follows the busy object of every record stored here. Nothing evicts
// single records: the table holds strong references until it is cleared.
//
// Re-entry: a record's changed() may reach a slot that calls aquire(), clear() or another cache
// on the same thread. The recursive mutex lets such calls through, and no method keeps a
// reference or iterator into the table across a call that can emit: find() returns a copy of
// the shared pointer, and records leave the table before they are released or reloaded.
//
// GUI thread only: every call from another thread fails the thread check (ThreadCheck).
template<class Record>
class EntityCacheTable
{
    Q_DISABLE_COPY(EntityCacheTable)

public:
    // owner: the cache; its session goes to every new record, its busy object follows them.
    explicit EntityCacheTable(SessionObject* owner)
        : m_owner(owner)
        , m_loader(owner, [this](const QString& guid) { return find(guid); })
    {
    }

    ~EntityCacheTable() { clear(); }

    // The record of guid, made with make() (returning a new Record*) where none is stored:
    // 1. An empty guid gives a new record that is neither stored nor loaded nor followed by the
    //    cache's busy object; the caller is its only owner.
    // 2. A stored record is returned; it loads when load is true and it was never loaded or its
    //    last load did not complete.
    // 3. Otherwise a new record is stored, followed by the cache's busy object, and loaded when
    //    load is true.
    template<class Make>
    QSharedPointer<Record> aquire(const QString& guid, bool load, Make make)
    {
        assertGuiThread();
        QMutexLocker locker(&m_mutex);
        if (guid.isEmpty())
            return newRecord(make);
        QSharedPointer<Record> record = m_records.value(guid);
        if (record) {
            if (load && record->needsLoad())
                startLoad(guid, record);
            return record;
        }
        record = newRecord(make);
        m_owner->busyObject()->connectBusyObject(record->busyObject());
        // Stored before it loads: a slot reached from the load finds it in the table.
        m_records.insert(guid, record);
        if (load)
            startLoad(guid, record);
        return record;
    }

    QSharedPointer<Record> aquire(const QString& guid, bool load)
    {
        return aquire(guid, load, [] { return new Record; });
    }

    // A copy of the stored record's pointer, null when the table does not hold guid.
    QSharedPointer<Record> find(const QString& guid) const
    {
        assertGuiThread();
        QMutexLocker locker(&m_mutex);
        return m_records.value(guid);
    }

    bool contains(const QString& guid) const { return !find(guid).isNull(); }

    // The stored record of guid loads again (a push said that it changed); nothing when the table
    // does not hold guid. Records that load many at once go with the other loads of this pass of
    // the event loop (see RecordBatchLoader).
    void reload(const QString& guid)
    {
        if (const QSharedPointer<Record> record = find(guid))
            startLoad(guid, record);
    }

    // reload() of each guid the table holds, in order; a guid named twice loads once where the
    // records load many at once, and a long list (a saved work breakdown may name ten thousand)
    // is looked up a slice per pass of the event loop (see RecordBatchLoader::queueHeld).
    void reload(const QStringList& guids)
    {
        assertGuiThread();
        if constexpr (LoadsMany<Record>::value) {
            m_loader.queueHeld(guids);
        } else {
            for (const QString& guid : guids)
                reload(guid);
        }
    }

    // Copies of every stored guid and record, for handlers that walk the whole table.
    QList<std::pair<QString, QSharedPointer<Record>>> entries() const
    {
        assertGuiThread();
        QMutexLocker locker(&m_mutex);
        QList<std::pair<QString, QSharedPointer<Record>>> list;
        list.reserve(m_records.size());
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
            list.append({ it.key(), it.value() });
        return list;
    }

    int size() const
    {
        QMutexLocker locker(&m_mutex);
        return m_records.size();
    }

    // Empties the table. Records that no holder shares are destroyed; the others live on
    // detached: they keep their values, no push reaches them, the cache's busy object no longer
    // follows them, and a later aquire() of their guid makes a new record.
    void clear()
    {
        assertGuiThread();
        const QHash<QString, QSharedPointer<Record>> records = detachAll();
        Q_UNUSED(records) // released here, outside the lock
    }

    // Ties cache (the table's owner) to its session, as every cache is: installPushListeners at
    // every login (at once when the session is logged in already), clear at every logout, and
    // reconnect() when a reconnect of the same user completes.
    //
    // A login takes records (the logged-in user's) before it is announced, and so before the
    // cache follows the pushes: a change made in between would never reach them. They load again
    // right after the subscriptions, which travel on the same connection before that load, so
    // the answer holds every change that no push reports.
    template<class Cache>
    void followSession(Cache* cache, void (Cache::*installPushListeners)(), void (Cache::*clear)())
    {
        OrvoSession* session = cache->session();
        QObject::connect(session, &OrvoSession::sigLoggedIn, cache, [this, cache, installPushListeners] {
            (cache->*installPushListeners)();
            reconnect();
        });
        QObject::connect(session, &OrvoSession::sigLoggedOut, cache, clear);
        QObject::connect(session, &OrvoSession::sigReconnected, cache, [this] { reconnect(); });
        if (session->isLoggedIn())
            (cache->*installPushListeners)();
    }

    // After a reconnect of the same user (and after a login's subscriptions): the records that
    // holders still share stay and load again (pushes sent while the connection was down, or
    // before the cache followed them, are lost); the others are dropped.
    void reconnect()
    {
        assertGuiThread();
        QList<std::pair<QString, QWeakPointer<Record>>> held;
        {
            const QHash<QString, QSharedPointer<Record>> records = detachAll();
            for (auto it = records.cbegin(); it != records.cend(); ++it)
                held.append({ it.key(), it.value().toWeakRef() });
        } // the table's references go here: what survives has holders
        for (const auto& entry : held) {
            QSharedPointer<Record> record = entry.second.toStrongRef();
            if (!record)
                continue;
            {
                QMutexLocker locker(&m_mutex);
                // A slot reached while unheld records went may have stored a new one already.
                if (m_records.contains(entry.first))
                    continue;
                m_owner->busyObject()->connectBusyObject(record->busyObject());
                m_records.insert(entry.first, record);
            }
            startLoad(entry.first, record);
        }
    }

private:
    // Records that can load many at once (RecordBatchLoader: a Values struct with valuesOf and
    // assign, and requestMany) gather the loads of one pass of the event loop into a few requests:
    // a tree of thousands of tasks sends a few requests, not one per task. Others load at once.
    template<class R, class = void>
    struct LoadsMany : std::false_type
    {
    };
    template<class R>
    struct LoadsMany<R, std::void_t<typename R::Values, decltype(&R::valuesOf), decltype(&R::assign),
                                    decltype(&R::requestMany)>> : std::true_type
    {
    };

    void startLoad(const QString& guid, const QSharedPointer<Record>& record)
    {
        if constexpr (LoadsMany<Record>::value)
            m_loader.queue(guid, record);
        else
            record->load(guid);
    }

    template<class Make>
    QSharedPointer<Record> newRecord(Make make) const
    {
        QSharedPointer<Record> record(make());
        record->setSession(m_owner->session());
        return record;
    }

    // Takes every record out of the table and unlinks the busy objects; the caller releases them.
    QHash<QString, QSharedPointer<Record>> detachAll()
    {
        QHash<QString, QSharedPointer<Record>> records;
        {
            QMutexLocker locker(&m_mutex);
            records.swap(m_records);
        }
        for (const QSharedPointer<Record>& record : std::as_const(records))
            m_owner->busyObject()->disconnectBusyObject(record->busyObject());
        return records;
    }

    void assertGuiThread() const
    {
        ThreadCheck::expectOwnerThread(m_owner, "EntityCacheTable");
    }

    SessionObject* m_owner;
    mutable QRecursiveMutex m_mutex;
    QHash<QString, QSharedPointer<Record>> m_records;
    // Where records that load many at once load (records that leave the table still hear of
    // loads under way); nothing for the others.
    struct NoLoader
    {
        template<class Find>
        NoLoader(SessionObject*, Find)
        {
        }
    };
    std::conditional_t<LoadsMany<Record>::value, RecordBatchLoader<Record>, NoLoader> m_loader;
};
