/*
 * Keeps a guarded pointer per address in a hash, so entries can still be counted and removed by
 * address once their guard has turned null.
 */
#include "objectset.h"

ObjectSet::ObjectSet(QObject* parent)
    : QObject(parent)
{
}

void ObjectSet::add(QObject* object)
{
    const int before = m_objects.size();
    m_objects.insert(object, QPointer<QObject>(object));
    // Renewing a guard leaves the size unchanged, so nothing is signalled.
    if (m_objects.size() > before)
        Q_EMIT countChanged();
}

void ObjectSet::remove(QObject* object)
{
    if (m_objects.remove(object) > 0)
        Q_EMIT countChanged();
}

QList<QObject*> ObjectSet::toList() const
{
    QList<QObject*> living;
    for (const QPointer<QObject>& guard : m_objects) {
        if (guard)
            living.append(guard.data());
    }
    return living;
}
