#pragma once

#include <QByteArray>
#include <QString>

// The demo account's data on disk: the ZIP archive the vendor's web host serves, its cache, and
// the folder the embedded server reads the demo from. Everything here blocks on the disk and
// runs on a pool thread, never on the GUI thread; it touches no object of the session.
//
// The archive comes from the network, so nothing in it may reach outside the target folder:
// entry names are cleaned, and an absolute name, a name climbing out of the folder or a
// symbolic link ends the installation without success ("FAIL" line). Whatever was refused,
// nothing is written outside the target folder.
class DemoArchive
{
public:
    // Size of the blocks an entry is copied in, so that no entry is held in memory twice.
    static constexpr qint64 BlockSize = 262144;

    // <application data>/demo: the folder the embedded server serves in demo mode.
    static QString targetDirectory();
    // <application data>/demo_cache/demo.zip: the last archive received, byte for byte; its
    // modification time is the date of the next request's If-Modified-Since.
    static QString cacheFile();

    // The demo's database, at the top of the archive and of the target folder.
    static QString databaseEntry() { return QStringLiteral("orvo.db3"); }
    // Whether archive opens as a ZIP archive and holds the demo's database: what an archive must
    // show before it may replace the cached one. Reads only the archive's directory.
    static bool holdsDemo(const QByteArray& archive);

    // Empties targetDir and writes every entry of archive below it. True exactly when every
    // entry was written; a refused or unreadable entry stops at once and leaves targetDir as
    // far as it came.
    static bool install(const QByteArray& archive, const QString& targetDir);

    // Replaces the cache file with archive through a temporary file renamed over it, so a
    // reader never meets half an archive and a shorter archive leaves no tail of the old one.
    static bool writeCache(const QByteArray& archive, const QString& path);
    // The cache file's content; false in ok when it cannot be read.
    static QByteArray readCache(const QString& path, bool* ok);

    // name as a path relative to the target folder: separators unified, "." and ".." resolved.
    // Null for a name that is absolute or leads out of the folder; "." for the folder itself.
    static QString relativeEntryPath(const QString& name);
};
