/*
 * Turns the entry map into the JSON array kept on disk, into a list grouped by parent for display,
 * and into one number that tells whether anything changed. The map's key order makes the array and
 * the number repeatable for equal content.
 */
#include "localfileindex.h"

#include <QByteArray>
#include <QCborStreamWriter>
#include <QJsonObject>

#include <algorithm>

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
    QByteArray buffer;
    {
        QCborStreamWriter writer(&buffer);
        for (const LocalFileIndexEntry& entry : entries)
            entry.toCbor(writer);
    }
    quint64 h = EmptyHash;
    for (const char byte : qAsConst(buffer)) {
        // Without the quint8 cast a negative char would sign-extend into the upper bytes; the
        // product below wraps modulo 2^64.
        h ^= quint8(byte);
        h *= 0x100000001b3ULL;
    }
    return h;
}

QJsonArray LocalFileIndex::byParent() const
{
    QMap<QString, QList<LocalFileIndexEntry>> groups;
    for (const LocalFileIndexEntry& entry : entries)
        groups[entry->parent.guid].append(entry);
    QJsonArray array;
    for (QList<LocalFileIndexEntry>& group : groups) {
        // Entries arrive in guid order, and the stable sort keeps that order for names that differ
        // only in case, such as "A.txt" and "a.txt".
        std::stable_sort(group.begin(), group.end(), [](const LocalFileIndexEntry& a, const LocalFileIndexEntry& b) {
            return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
        });
        QJsonArray objects;
        for (const LocalFileIndexEntry& entry : qAsConst(group))
            objects.append(entry.toJson());
        array.append(QJsonObject{{QStringLiteral("parent"), group.constFirst()->parent.toJson()},
                                 {QStringLiteral("entries"), objects}});
    }
    return array;
}

qint64 LocalFileIndex::hashSeconds(const QDateTime& date)
{
    // The minimum keeps an invalid date apart from the epoch itself, which is 0.
    return date.isValid() ? date.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QString LocalFileIndex::hashText(quint64 hash)
{
    return QString::number(hash, 16);
}
