#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

namespace AppServer {

// The common core of the status, priority, action and class registries: an owning list of
// declared types in the order they were set, with lookups by id and by exact, case-sensitive
// name. T needs public `id` (qint32) and `name` (QString) fields.
//
// Threads: set on one thread before any reader starts; afterwards read concurrently without
// locks. Setting while others read is not supported. Not copyable.
template <typename T>
class TypeRegistry
{
public:
    TypeRegistry() = default;
    // Deletes every type it holds.
    ~TypeRegistry() { setTypes({}); }

    // Deletes the types of the current list, then takes ownership of every object in types.
    // The objects must be newly allocated and each may appear once: passing objects of the
    // current list again hands back dangling pointers. When two types share an id or a name,
    // lookups find the later one; both stay in the list.
    void setTypes(QList<T*> types)
    {
        m_byId.clear();
        m_byName.clear();
        qDeleteAll(m_types);
        m_types = std::move(types);
        for (T* type : qAsConst(m_types)) {
            m_byId.insert(type->id, type);
            m_byName.insert(type->name, type);
        }
    }

    // In the order set; the registry owns the objects until the next setTypes.
    const QList<T*>& types() const { return m_types; }

    // Null when unknown. The object stays the registry's; do not keep it across a setTypes.
    T* fromId(qint32 id) const { return m_byId.value(id, nullptr); }
    T* fromName(const QString& name) const { return m_byName.value(name, nullptr); }

    // A null QString when unknown.
    QString nameFromId(qint32 id) const
    {
        const T* type = fromId(id);
        return type ? type->name : QString();
    }
    // 0 when unknown; declared ids start at 1, so 0 never names a type.
    qint32 idFromName(const QString& name) const
    {
        const T* type = fromName(name);
        return type ? type->id : 0;
    }

private:
    Q_DISABLE_COPY(TypeRegistry)

    QList<T*> m_types;
    QHash<QString, T*> m_byName;
    QHash<qint32, T*> m_byId;
};

} // namespace AppServer
