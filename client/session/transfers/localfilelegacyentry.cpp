/*
 * Carries one set-aside version through the index file's JSON and into the index hash, as part of
 * the entry that owns it.
 */
#include "localfilelegacyentry.h"

#include "foundation/datetimeutils.h"
#include "localfileindex.h"

#include <QCborStreamWriter>

LocalFileLegacyEntry LocalFileLegacyEntry::fromJson(const QJsonObject& object)
{
    LocalFileLegacyEntry entry;
    entry.path = object.value(QLatin1String("path")).toString();
    entry.lastModified = utcDateTimeFromString(object.value(QLatin1String("lastModified")).toString());
    entry.lastWriter = LocalFileEntityHandle::fromJson(object.value(QLatin1String("lastWriter")).toObject());
    entry.localChanged = object.value(QLatin1String("localChanged")).toBool();
    return entry;
}

QJsonObject LocalFileLegacyEntry::toJson() const
{
    return { { QStringLiteral("path"), path },
             { QStringLiteral("lastModified"), utcDateTimeToString(lastModified) },
             { QStringLiteral("lastWriter"), lastWriter.toJson() },
             { QStringLiteral("localChanged"), localChanged } };
}

void LocalFileLegacyEntry::toCbor(QCborStreamWriter& writer) const
{
    // These values join the owning entry's open CBOR array, five items for each version, since
    // lastWriter adds a guid and a type.
    writer.append(path);
    // Taken in whole seconds: a change within the same second leaves the hash as it was.
    writer.append(LocalFileIndex::hashSeconds(lastModified));
    lastWriter.toCbor(writer);
    writer.append(localChanged);
}
