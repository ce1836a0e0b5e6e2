#pragma once

#include "localfileindexentry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QtGlobal>

// The index of the working copies of one user: one entry per stored file's guid, in ascending
// order of the guid texts, with the time the index file had when this process last read or
// wrote it and the hash of the index as last processed. The hash never goes to the file.
class LocalFileIndex
{
public:
    // FNV-1a 64 of an empty input: the hash of an empty index.
    static constexpr quint64 EmptyHash = 0xcbf29ce484222325ULL;

    QMap<QString, LocalFileIndexEntry> entries;
    // Invalid until read or written.
    QDateTime fileTime;
    quint64 processedHash = 0;

    // Non-objects read as empty entries; of several elements with one guid the last one stays.
    static LocalFileIndex fromJson(const QJsonArray& array);
    QJsonArray toJson() const;
    // FNV-1a 64 over the entries' CBOR arrays in index order; compared only within one run, to
    // notice that the index changed between two moments.
    quint64 hash() const;
    // The entries of each object together, as the list of opened files shows them:
    // [{"parent": {"guid", "entityType"}, "entries": [entry, ...]}], the objects in the order of
    // their guids, each object's entries by name.
    QJsonArray byParent() const;

    // Whole seconds since the epoch as the hash takes a date; a fixed value for invalid dates.
    static qint64 hashSeconds(const QDateTime& date);
    // The hash as the log shows it: lower-case hexadecimal without leading zeros.
    static QString hashText(quint64 hash);
};
