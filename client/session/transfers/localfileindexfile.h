#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>

// The index file of the working copies on disk: a UTF-8 JSON array, indented. It is replaced
// whole (written beside and renamed over), so a crash or a kill in the middle of a write leaves
// the previous index; an index that cannot be read is moved to "<path>.corrupt" for the user's
// inspection instead of being overwritten by the next write.
//
// GUI thread; synchronous.
class LocalFileIndexFile
{
public:
    static QString corruptPath(const QString& path);
    // The file's modification time in UTC; invalid when there is no file.
    static QDateTime modified(const QString& path);
    // The array in the file; an empty array when there is none. A file that exists but does not
    // open, does not parse or is no array is moved aside (replacing an older corrupt copy) and
    // reads as empty.
    static QJsonArray read(const QString& path);
    // Replaces the file atomically; false, with the old file left as it was, when that failed.
    static bool write(const QString& path, const QJsonArray& array);
};
