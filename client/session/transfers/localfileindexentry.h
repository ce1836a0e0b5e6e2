#pragma once

#include "localfileentityhandle.h"
#include "localfilelegacyentry.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>

class QCborStreamWriter;

// One working copy in the index. A handle on a shared record: copies of an entry read and change
// the same record, so that an operation running over several event-loop turns (a download, an
// upload) keeps its entry and its changes still reach the index that holds the record.
class LocalFileIndexEntry
{
public:
    struct Remote
    {
        // Hash of the server version the copy was taken from or last uploaded as.
        QString contentHash;
        // As of the last refresh or download; UTC.
        QDateTime lastModified;
        LocalFileEntityHandle lastWriter;
        // The server's hash differed from contentHash at the last refresh.
        bool changed = false;
    };

    struct Local
    {
        // The copy's modification time as last seen; UTC.
        QDateTime lastModified;
        // Modified after the last download or upload.
        bool changed = false;
    };

    struct Record
    {
        QString guid;
        // The stored file's name as the server reports it, shown as it is.
        QString name;
        QString context;
        // "<parent guid>/<file name>" relative to the storage root; empty until downloaded.
        QString path;
        LocalFileEntityHandle parent;
        Remote remote;
        Local local;
        // Oldest first.
        QList<LocalFileLegacyEntry> legacyVersions;
    };

    // A new, empty record.
    LocalFileIndexEntry();

    Record* operator->() const { return m_record.data(); }
    Record& operator*() const { return *m_record; }
    // Both handles share one record.
    bool sharesRecordWith(const LocalFileIndexEntry& other) const { return m_record == other.m_record; }

    static LocalFileIndexEntry fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    // One indefinite-length CBOR array of the fields, the legacy versions flattened into it.
    void toCbor(QCborStreamWriter& writer) const;

private:
    QSharedPointer<Record> m_record;
};
