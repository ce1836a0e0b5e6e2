/*
 * Reads and writes one working copy's record in two forms: JSON, which the index file and the
 * storage's query signals carry and which can be read back, and CBOR, which feeds the index hash
 * and is not parsed here. Legacy versions nest as an array in the JSON but run on flat in the
 * CBOR. A field left out of toCbor can change without the hash noticing, so a new field belongs in
 * all three methods.
 */
#include "localfileindexentry.h"

#include "foundation/datetimeutils.h"
#include "localfileindex.h"

#include <QCborStreamWriter>
#include <QJsonArray>

namespace {

// Dates are written only when valid.
void insertDate(QJsonObject& object, const QDateTime& date)
{
    if (date.isValid())
        object.insert(QStringLiteral("lastModified"), utcDateTimeToString(date));
}

QDateTime readDate(const QJsonObject& object)
{
    return utcDateTimeFromString(object.value(QLatin1String("lastModified")).toString());
}

} // namespace

// Each default-constructed entry gets a record of its own, so the operators can dereference it at
// once.
LocalFileIndexEntry::LocalFileIndexEntry()
    : m_record(QSharedPointer<Record>::create())
{
}

LocalFileIndexEntry LocalFileIndexEntry::fromJson(const QJsonObject& object)
{
    LocalFileIndexEntry entry;
    // The reference writes into the new entry's shared record, so the returned handle carries the
    // values set below.
    Record& record = *entry;
    record.guid = object.value(QLatin1String("guid")).toString();
    record.name = object.value(QLatin1String("name")).toString();
    record.context = object.value(QLatin1String("context")).toString();
    record.path = object.value(QLatin1String("path")).toString();
    record.parent = LocalFileEntityHandle::fromJson(object.value(QLatin1String("parent")).toObject());

    const QJsonObject remote = object.value(QLatin1String("remote")).toObject();
    record.remote.lastModified = readDate(remote);
    record.remote.contentHash = remote.value(QLatin1String("contentHash")).toString();
    record.remote.changed = remote.value(QLatin1String("changed")).toBool();
    record.remote.lastWriter = LocalFileEntityHandle::fromJson(remote.value(QLatin1String("lastWriter")).toObject());

    const QJsonObject local = object.value(QLatin1String("local")).toObject();
    record.local.lastModified = readDate(local);
    record.local.changed = local.value(QLatin1String("changed")).toBool();

    const QJsonArray legacy = object.value(QLatin1String("legacyVersions")).toArray();
    for (const QJsonValue& value : legacy)
        record.legacyVersions.append(LocalFileLegacyEntry::fromJson(value.toObject()));
    return entry;
}

QJsonObject LocalFileIndexEntry::toJson() const
{
    const Record& record = *m_record;
    QJsonObject remote{ { QStringLiteral("contentHash"), record.remote.contentHash },
                        { QStringLiteral("changed"), record.remote.changed },
                        { QStringLiteral("lastWriter"), record.remote.lastWriter.toJson() } };
    // The date must go in before remote is copied into the outer object; a later insert would not
    // reach that copy.
    insertDate(remote, record.remote.lastModified);
    QJsonObject local{ { QStringLiteral("changed"), record.local.changed } };
    insertDate(local, record.local.lastModified);

    QJsonObject object{ { QStringLiteral("guid"), record.guid },       { QStringLiteral("name"), record.name },
                        { QStringLiteral("context"), record.context }, { QStringLiteral("path"), record.path },
                        { QStringLiteral("parent"), record.parent.toJson() },
                        { QStringLiteral("remote"), remote },          { QStringLiteral("local"), local } };
    // An absent list reads back as an empty array in fromJson, so leaving it out loses nothing.
    if (!record.legacyVersions.isEmpty()) {
        QJsonArray legacy;
        for (const LocalFileLegacyEntry& version : record.legacyVersions)
            legacy.append(version.toJson());
        object.insert(QStringLiteral("legacyVersions"), legacy);
    }
    return object;
}

void LocalFileIndexEntry::toCbor(QCborStreamWriter& writer) const
{
    const Record& record = *m_record;
    // CBOR texts carry their length, so name "ab" with context "c" and name "a" with context "bc"
    // give different bytes. Order matters too: moving an append changes the hash of an unchanged
    // entry.
    writer.startArray();
    writer.append(record.guid);
    writer.append(record.name);
    writer.append(record.context);
    writer.append(record.path);
    record.parent.toCbor(writer);
    writer.append(record.remote.contentHash);
    writer.append(LocalFileIndex::hashSeconds(record.remote.lastModified));
    record.remote.lastWriter.toCbor(writer);
    writer.append(record.remote.changed);
    writer.append(LocalFileIndex::hashSeconds(record.local.lastModified));
    writer.append(record.local.changed);
    for (const LocalFileLegacyEntry& version : record.legacyVersions)
        version.toCbor(writer);
    writer.endArray();
}
