#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>

namespace AppServer {

class EntityBatch;
class Session;

// One attribute of an entity: a numbered, named pair of a read and a write function that work
// on (session, entity id). Stored attributes use FieldValueProperty; derived ones bring their
// own functions.
//
// Id and name are unique among the registered properties (PropertyDb); the name is the key of
// the value in JSON objects and requests. Either function may be empty: without a read function
// the property is write-only, without a write function read-only.
//
// A readable property may also bring a batch read, which gives the values of a whole
// EntityBatch with a bounded number of statements; it must give for each entity exactly what
// the read function gives (an absent or invalid value where that gives an invalid one).
// Properties without one are read entity by entity, so readBatch answers the same either way.
//
// Not copyable: FieldValueProperty binds the functions to its own address.
class Property
{
public:
    using ReadFunction = std::function<QVariant(Session* session, qint32 entityId)>;
    using WriteFunction = std::function<bool(Session* session, qint32 entityId, const QVariant& value)>;
    // The values keyed by entity id; entities without a value may be left out.
    using BatchReadFunction = std::function<QHash<qint32, QVariant>(const EntityBatch& batch)>;

    Property(qint32 id, const QString& name, ReadFunction read, WriteFunction write);
    // Virtual because the registry deletes derived properties through this type.
    virtual ~Property();

    qint32 id() const { return m_id; }
    QString name() const { return m_name; }
    bool isReadable() const { return static_cast<bool>(m_read); }
    bool isWritable() const { return static_cast<bool>(m_write); }

    // An invalid QVariant when there is no read function.
    QVariant read(Session* session, qint32 entityId) const;
    // False when there is no write function.
    bool write(Session* session, qint32 entityId, const QVariant& value) const;

    bool hasBatchRead() const { return static_cast<bool>(m_batchRead); }
    // Replaces the batch read; an empty function makes readBatch read entity by entity.
    void setBatchRead(BatchReadFunction batchRead);
    // The values of the batch's entities as read() gives them, keyed by entity id; an entity
    // whose value is invalid may be absent. Through the batch read when there is one, else one
    // read() per entity (whose exceptions pass on).
    QHash<qint32, QVariant> readBatch(const EntityBatch& batch) const;

protected:
    // For derived classes whose functions call members of the finished object.
    void setFunctions(ReadFunction read, WriteFunction write);

private:
    Q_DISABLE_COPY(Property)

    qint32 m_id = 0;
    QString m_name;
    ReadFunction m_read;
    WriteFunction m_write;
    BatchReadFunction m_batchRead;
};

// Whether value means "no value". JSON null arrives from request objects as a QVariant holding
// nullptr, which older code paths do not all see as null.
inline bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.userType() == QMetaType::Nullptr;
}

} // namespace AppServer
