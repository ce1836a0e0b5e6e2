/*
 * Converts the index to and from JSON and condenses its entries into one 64-bit number, by which
 * two states can be compared.
 */
#include "localfileindex.h"

#include <QByteArray>
#include <QCborStreamWriter>

#include <limits>

LocalFileIndex LocalFileIndex::fromJson(const QJsonArray& array)
{
    LocalFileIndex index;
    for (const QJsonValue& value : array) {
        const LocalFileIndexEntry entry = LocalFileIndexEntry::fromJson(value.toObject());
        index.entries.insert(entry->guid, entry);
    }
    return index;
}

QJsonArray LocalFileIndex::toJson() const
{
    QJsonArray array;
    for (const LocalFileIndexEntry& entry : entries)
        array.append(entry.toJson());
    return array;
}

quint64 LocalFileIndex::hash() const
{
    // The entries are written as CBOR in iteration order, then hashed bytewise with FNV-1a: XOR
    // first, multiply second. An index without entries writes no bytes and yields EmptyHash.
    QByteArray buffer;
    {
        QCborStreamWriter writer(&buffer);
        for (const LocalFileIndexEntry& entry : entries)
            entry.toCbor(writer);
    }
    quint64 h = EmptyHash;
    for (const char byte : qAsConst(buffer)) {
        h ^= quint8(byte);
        h *= 0x100000001b3ULL;
    }
    return h;
}

qint64 LocalFileIndex::hashSeconds(const QDateTime& date)
{
    // An invalid date gets the lowest qint64, so it differs from the epoch, which gives 0.
    return date.isValid() ? date.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QString LocalFileIndex::hashText(quint64 hash)
{
    // Lowercase hex without padding: 255 becomes "ff".
    return QString::number(hash, 16);
}
