#pragma once

#include "session/cachedrecord.h"
#include "session/sessionobject.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

// Loads the records of one cache many at a time (see EntityCacheTable), so that a push naming
// thousands of records (a saved work breakdown) costs a few requests and no long GUI-thread event:
//
// 1. queue() gathers the records that should load (new ones, and held ones that a push or a
//    reconnect reloads), queueHeld() those of a list of guids that the cache holds (looked up a
//    slice per pass of the event loop); a record queued and not yet sent is not queued again.
// 2. From the next pass on they leave in requests of up to PageSize guids, one client module each,
//    at most a request per pass; a request leaves once it is full or nothing is left to look up,
//    so that the records of one push go in as few requests as they fill.
// 3. Each answer is read into Record::Values on the thread pool (Record::valuesOf touches no
//    QObject), keyed by guid.
// 4. Back on the GUI thread the values reach their records (Record::assign, which emits
//    changed()) in the order the requests left, at most ApplySlice records and about
//    ApplyBudgetMs of holders' work per pass of the event loop, so that the window keeps
//    drawing while thousands of holders hear of their records. A record counts as loading until
//    its values arrived; one the answer leaves out (one the user may not read) then counts as
//    loaded and keeps its values.
//
// A request that fails (an error, no answer in time, the connection dropped) or cannot be sent
// leaves its records incomplete, and their next aquire(guid, true) loads them again. A record
// that goes meanwhile is skipped. The loader's end (its cache's) leaves what it had not handed
// out incomplete.
//
// Record provides: a plain struct Values; static Values valuesOf(const QJsonObject&), safe on any
// thread; void assign(const Values&) on the GUI thread; and static bool requestMany(OrvoSession*,
// const QStringList& guids, QObject* context, answered, failed), which sends one request as
// CachedRecord::requestThrough does.
//
// GUI thread only, like the cache that owns it.
template<class Record>
class RecordBatchLoader
{
    Q_DISABLE_COPY(RecordBatchLoader)

public:
    // Guids per request: a page's answer stays a few hundred kilobytes.
    static constexpr int PageSize = 500;
    // Records handed to their holders per pass of the event loop, and the time after which a pass
    // hands out no further record.
    static constexpr int ApplySlice = 100;
    static constexpr int ApplyBudgetMs = 8;
    // Guids of queueHeld() looked up per pass of the event loop.
    static constexpr int LookupSlice = 2000;

    using Find = std::function<QSharedPointer<Record>(const QString& guid)>;

    // owner: the cache; its session sends, and every queued call and answer runs in its context.
    // find: the cache's stored record of a guid, null for one it does not hold.
    RecordBatchLoader(SessionObject* owner, Find find)
        : m_owner(owner)
        , m_find(std::move(find))
    {
    }

    ~RecordBatchLoader()
    {
        for (const auto& [guid, record] : std::as_const(m_queued)) {
            if (record) {
                record->m_batchQueued = false;
                record->m_loadState = CachedRecord::LoadIncomplete;
            }
        }
        for (const std::shared_ptr<Page>& page : m_pages)
            endRest(*page, CachedRecord::LoadIncomplete);
    }

    // Loads record (the cache's record of guid) with the next request; it counts as loading from
    // now on.
    void queue(const QString& guid, const QSharedPointer<Record>& record)
    {
        enqueue(guid, record);
        postPass();
    }

    // queue() for each of guids that the cache holds, in order. The guids are looked up
    // LookupSlice per pass of the event loop, and no request leaves before they all were or it is
    // full, so a long list costs as few requests as a short one.
    void queueHeld(const QStringList& guids)
    {
        if (guids.isEmpty())
            return;
        m_named.push_back({guids, 0});
        postPass();
    }

private:
    struct Entry
    {
        QString guid;
        QPointer<Record> record;
        quint64 serial = 0;
    };

    // One request: its records in the order sent, and once answered the values read of it.
    struct Page
    {
        enum State { Sent, Reading, Read, Ended };

        QVector<Entry> entries;
        State state = Sent;
        QFuture<QHash<QString, typename Record::Values>> reading;
        QHash<QString, typename Record::Values> values;
        // Entries handed out so far.
        int next = 0;
    };

    void enqueue(const QString& guid, const QSharedPointer<Record>& record)
    {
        record->assertGuiThread();
        record->m_loadState = CachedRecord::Loading;
        if (record->m_batchQueued)
            return;
        record->m_batchQueued = true;
        m_queued.append({guid, QPointer<Record>(record.data())});
    }

    void postPass()
    {
        if (m_passPosted)
            return;
        m_passPosted = true;
        QMetaObject::invokeMethod(
            m_owner,
            [this] {
                m_passPosted = false;
                pass();
            },
            Qt::QueuedConnection);
    }

    // Looks up a slice of the named guids and sends at most one request: beginning the loads of
    // thousands of records and writing their requests takes longer than a frame.
    void pass()
    {
        for (int looked = 0; looked < LookupSlice && !m_named.empty(); ++looked) {
            Named& named = m_named.front();
            const QString& guid = named.guids.at(named.next++);
            if (const QSharedPointer<Record> record = m_find(guid))
                enqueue(guid, record);
            if (named.next == named.guids.size())
                m_named.pop_front();
        }
        if (m_queued.size() >= PageSize || m_named.empty()) {
            const int count = std::min(PageSize, int(m_queued.size()));
            const QList<std::pair<QString, QPointer<Record>>> page = m_queued.mid(0, count);
            m_queued.erase(m_queued.begin(), m_queued.begin() + count);
            send(page);
        }
        if (!m_queued.isEmpty() || !m_named.empty())
            postPass();
    }

    void send(const QList<std::pair<QString, QPointer<Record>>>& records)
    {
        if (records.isEmpty())
            return;
        auto page = std::make_shared<Page>();
        QStringList guids;
        for (const auto& [guid, record] : records) {
            if (!record)
                continue;
            page->entries.append({guid, record, record->beginBatchLoad()});
            guids.append(guid);
        }
        if (guids.isEmpty())
            return;
        const bool sent = Record::requestMany(
            m_owner->session(), guids, m_owner, [this, page](const QJsonArray& objects) { onAnswer(page, objects); },
            [this, page] { onFailure(page); });
        if (!sent) {
            endRest(*page, CachedRecord::LoadIncomplete);
            return;
        }
        m_pages.push_back(page);
    }

    void onAnswer(const std::shared_ptr<Page>& page, const QJsonArray& objects)
    {
        if (page->state != Page::Sent)
            return;
        page->state = Page::Reading;
        page->reading = QtConcurrent::run(&RecordBatchLoader::valuesOf, objects);
        // The watcher is the cache's child: gone with the cache, it reports nothing, and the pool's
        // work, which holds only its own copy of the answer, just ends unread.
        auto* watcher = new QFutureWatcher<QHash<QString, typename Record::Values>>(m_owner);
        QObject::connect(watcher, &QFutureWatcherBase::finished, m_owner, [this, watcher, page] {
            watcher->deleteLater();
            page->values = page->reading.result();
            page->reading = {};
            page->state = Page::Read;
            if (!m_applyPosted)
                applyRead();
        });
        watcher->setFuture(page->reading);
    }

    void onFailure(const std::shared_ptr<Page>& page)
    {
        // The module's end follows its answer too; only a page still waiting for one failed.
        if (page->state != Page::Sent)
            return;
        endRest(*page, CachedRecord::LoadIncomplete);
        // Pages behind it may be read already.
        if (!m_applyPosted)
            applyRead();
    }

    // Pool thread: the answer's objects by their "guid", as plain values.
    static QHash<QString, typename Record::Values> valuesOf(const QJsonArray& objects)
    {
        QHash<QString, typename Record::Values> values;
        values.reserve(objects.size());
        for (const QJsonValue& value : objects) {
            const QJsonObject object = value.toObject();
            const QString guid = object.value(QStringLiteral("guid")).toString();
            if (!values.contains(guid))
                values.insert(guid, Record::valuesOf(object));
        }
        return values;
    }

    // Hands the values of the read pages at the front to their records, a slice per pass of the
    // event loop, and drops the pages that ended. A holder's slot may run a nested event loop that
    // calls this again: each entry is taken before its record hears of it.
    void applyRead()
    {
        QElapsedTimer clock;
        clock.start();
        int handed = 0;
        while (!m_pages.empty()) {
            const std::shared_ptr<Page> page = m_pages.front();
            if (page->state == Page::Read) {
                while (page->next < page->entries.size()) {
                    if (handed == ApplySlice || clock.elapsed() >= ApplyBudgetMs) {
                        postApply();
                        return;
                    }
                    ++handed;
                    apply(*page, page->entries.at(page->next++));
                }
                page->state = Page::Ended;
            }
            if (page->state != Page::Ended)
                return; // its answer or its reading is still to come
            if (!m_pages.empty() && m_pages.front() == page)
                m_pages.pop_front();
        }
    }

    void apply(const Page& page, const Entry& entry)
    {
        Record* record = entry.record.data();
        if (!record)
            return;
        // Complete before the record emits, so that a slot on changed() sees it loaded.
        record->endBatchLoad(entry.serial, CachedRecord::Loaded);
        const auto values = page.values.constFind(entry.guid);
        if (values != page.values.constEnd())
            record->assign(*values);
    }

    void postApply()
    {
        m_applyPosted = true;
        QMetaObject::invokeMethod(
            m_owner,
            [this] {
                m_applyPosted = false;
                applyRead();
            },
            Qt::QueuedConnection);
    }

    // Ends the loads of the page's entries not handed out yet.
    static void endRest(Page& page, CachedRecord::LoadState state)
    {
        page.state = Page::Ended;
        while (page.next < page.entries.size()) {
            const Entry& entry = page.entries.at(page.next++);
            if (entry.record)
                entry.record->endBatchLoad(entry.serial, state);
        }
    }

    // A list of queueHeld() and how far it was looked up.
    struct Named
    {
        QStringList guids;
        int next = 0;
    };

    SessionObject* m_owner;
    Find m_find;
    // Lists still to be looked up, in order.
    std::deque<Named> m_named;
    // To be sent, in order.
    QList<std::pair<QString, QPointer<Record>>> m_queued;
    // A pass is queued.
    bool m_passPosted = false;
    // Sent and not yet handed out, in the order sent.
    std::deque<std::shared_ptr<Page>> m_pages;
    // A pass that goes on handing out is queued.
    bool m_applyPosted = false;
};
