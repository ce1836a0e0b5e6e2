#pragma once

#include "localfileentityhandle.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class QCborStreamWriter;

// An older version of a working copy, set aside when a newer server version came down.
class LocalFileLegacyEntry
{
public:
    // Relative to the storage root: "<parent guid>/<legacy name>".
    QString path;
    // The copy's modification time when it was set aside; UTC.
    QDateTime lastModified;
    // The server version's last writer as known when the download began.
    LocalFileEntityHandle lastWriter;
    // The copy held changes that were never uploaded.
    bool localChanged = false;

    static LocalFileLegacyEntry fromJson(const QJsonObject& object);
    // "lastModified" is always written, as an empty text for an invalid date.
    QJsonObject toJson() const;
    void toCbor(QCborStreamWriter& writer) const;
};
