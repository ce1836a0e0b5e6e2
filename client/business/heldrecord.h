#pragma once

#include "foundation/busyobject.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

// The cached record that a list item shows, and the item's ties to it: the item emits changed()
// whenever the record does and is busy while the record loads. A shared holder takes the session's
// record of the item's guid (loading it when new), so that every view of one entity shows one
// record; an unshared one (an editor's) takes a private record once and keeps it whatever guid the
// item shows.
//
// Item: a SessionObject with the signal changed(). Record: a CachedRecord with operator!= over its
// values, handed out by a cache's aquire(guid, load). GUI thread only.
template<class Item, class Record>
class HeldRecord
{
public:
    HeldRecord(Item* item, bool shared)
        : m_item(item)
        , m_shared(shared)
    {
    }

    explicit operator bool() const { return !m_record.isNull(); }
    Record* operator->() const { return m_record.data(); }
    const QSharedPointer<Record>& pointer() const { return m_record; }

    // Takes the record that the holder's mode and guid call for from cache; the item emits
    // changed() once when that changes the values it shows.
    template<class Cache>
    void aquire(Cache* cache, const QString& guid)
    {
        if (!m_shared) {
            if (!m_record) {
                hold(cache->aquire(QString(), false));
                Q_EMIT m_item->changed();
            }
            return;
        }
        const QSharedPointer<Record> record = cache->aquire(guid, true);
        if (record == m_record)
            return;
        const QSharedPointer<Record> old = m_record;
        hold(record);
        if (!old || *old != *record)
            Q_EMIT m_item->changed();
    }

private:
    void hold(const QSharedPointer<Record>& record)
    {
        if (m_record) {
            QObject::disconnect(m_record.data(), nullptr, m_item, nullptr);
            QObject::disconnect(m_item, nullptr, m_record.data(), nullptr);
            m_item->busyObject()->disconnectBusyObject(m_record->busyObject());
        }
        m_record = record;
        QObject::connect(m_record.data(), &Record::changed, m_item, &Item::changed);
        m_item->busyObject()->connectBusyObject(m_record->busyObject());
    }

    Item* m_item;
    bool m_shared;
    QSharedPointer<Record> m_record;
};
