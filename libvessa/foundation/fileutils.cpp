/*
 * Copies, moves, empties and creates directories, and hands out shared console streams. Copying
 * and moving each start one SeenDirs and pass it down a recursion that handles files in place and
 * calls itself for sub-directories. Removal alternates between removeDirectoryContent() and
 * removeDirectory(), so the deepest level is emptied first; ensureCleanDir() builds on it.
 */
#include "fileutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr QDir::Filters ListFilter = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot;

// The list is complete before a caller starts its loop, so entries created or removed meanwhile do
// not change what the loop visits.
QFileInfoList listEntries(const QDir& dir)
{
    return dir.entryInfoList(ListFilter, QDir::NoSort);
}

// Directories already visited by one copy or move, in one spelling per directory, so that a
// target inside the source is caught however the caller wrote the paths.
class SeenDirs
{
public:
    // Tests both paths before adding either, so a refused pair leaves the set as it was. Copying
    // /a to /a/t adds both; when the listing of /a then yields t, the step from /a/t to /a/t/t is
    // refused because /a/t is already known.
    bool enter(const QString& source, const QString& target)
    {
        for (const QString& path : { source, target }) {
            if (m_paths.contains(key(path))) {
                qDebug().noquote() << "Directory '" << path << "' already seen.";
                return false;
            }
        }
        m_paths.insert(key(source));
        m_paths.insert(key(target));
        return true;
    }

private:
    // Compares spelling only: docs/../out and out give one key, while a symbolic link keeps its
    // own path.
    static QString key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

    QSet<QString> m_paths;
};

bool reportMissing(const QDir& dir)
{
    if (dir.exists())
        return false;
    qDebug().noquote() << "Directory '" << dir.path() << "' does not exist.";
    return true;
}

QString targetFilePath(const QDir& targetDir, const QString& name)
{
    // The two-argument arg() fills both places in one pass, so a %1 or %2 inside a directory name
    // stays as it is.
    return QStringLiteral("%1/%2").arg(targetDir.absolutePath(), name);
}

bool copyStep(const QString& source, const QString& target, bool recursive, SeenDirs& seen)
{
    if (!seen.enter(source, target))
        return false;
    qDebug().noquote() << "Copying contents from '" << source << "' to '" << target << "'";
    const QDir sourceDir(source);
    const QDir targetDir(target);
    if (reportMissing(sourceDir) || reportMissing(targetDir))
        return false;

    for (const QFileInfo& entry : listEntries(sourceDir)) {
        if (entry.isDir()) {
            if (!recursive)
                continue;
            // The result is ignored because mkdir() also returns false for a directory that
            // already exists; a real failure shows up when the nested copyStep() finds its target
            // missing.
            targetDir.mkdir(entry.fileName());
            if (!copyStep(entry.absoluteFilePath(), targetFilePath(targetDir, entry.fileName()), recursive, seen))
                return false;
            continue;
        }
        const QString targetPath = targetFilePath(targetDir, entry.fileName());
        // QFile::copy() refuses to overwrite; a file already there is kept on purpose.
        if (QFileInfo(targetPath).isFile()) {
            qDebug().noquote() << "Kept existing file '" << targetPath << "'";
            continue;
        }
        if (!QFile(entry.absoluteFilePath()).copy(targetPath)) {
            qDebug().noquote() << "Failed to copy file '" << entry.absoluteFilePath() << "' to '" << targetPath << "'";
            return false;
        }
        qDebug().noquote() << "Copied file '" << entry.absoluteFilePath() << "'";
    }
    return true;
}

bool moveStep(const QString& source, const QString& target, const std::function<bool(QString)>& filter, SeenDirs& seen)
{
    if (!seen.enter(source, target))
        return false;
    qDebug().noquote() << "Moving contents from '" << source << "' to '" << target << "'";
    const QDir sourceDir(source);
    const QDir targetDir(target);
    if (reportMissing(sourceDir))
        return false;
    // Comes after the source check, so a missing source leaves no new target behind.
    if (!targetDir.exists())
        QDir().mkdir(targetDir.absolutePath());

    for (const QFileInfo& entry : listEntries(sourceDir)) {
        if (entry.isDir()) {
            // Rejecting a directory leaves out everything below it: a filter that accepts only
            // names ending in .log rejects old, so /a/old/x.log is never offered to it.
            if (!filter(entry.fileName()))
                continue;
            targetDir.mkdir(entry.fileName());
            if (!moveStep(entry.absoluteFilePath(), targetFilePath(targetDir, entry.fileName()), filter, seen))
                return false;
            continue;
        }
        if (!filter(entry.absoluteFilePath()))
            continue;
        const QString targetPath = targetFilePath(targetDir, entry.fileName());
        if (!entry.absoluteDir().rename(entry.absoluteFilePath(), targetPath)) {
            qDebug().noquote() << "Failed to move file '" << entry.absoluteFilePath() << "' to '" << targetPath << "'";
            return false;
        }
        qDebug().noquote() << "Moved file '" << entry.absoluteFilePath() << "'";
    }
    return true;
}

} // namespace

bool removeDirectory(const QString& path)
{
    if (!removeDirectoryContent(path))
        return false;
    // rmdir() removes only an empty directory, which is why the content has to go first.
    return QDir().rmdir(path);
}

bool removeDirectoryContent(const QString& path)
{
    const QDir dir(path);
    if (!dir.exists()) {
        qDebug().noquote() << "Directory '" << path << "' does not exist.";
        return false;
    }
    qDebug().noquote() << "Removing contents of '" << path << "'";

    for (const QFileInfo& entry : listEntries(dir)) {
        const QString entryPath = entry.absoluteFilePath();
        // A link to a directory is removed as a link: descending into it would empty a
        // directory outside the one being removed.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!removeDirectory(entryPath)) {
                qDebug().noquote() << "Failed to remove directory '" << entryPath << "'";
                return false;
            }
            qDebug().noquote() << "Removed directory '" << entryPath << "'";
            continue;
        }
        if (!QFile::remove(entryPath)) {
            qDebug().noquote() << "Failed to remove file '" << entryPath << "'";
            return false;
        }
        qDebug().noquote() << "Removed file '" << entryPath << "'";
    }
    return true;
}

bool copyDirectory(const QString& source, const QString& target, bool recursive)
{
    // A new set for each call lets the same directories be copied again later; within one call the
    // whole recursion shares it.
    SeenDirs seen;
    return copyStep(source, target, recursive, seen);
}

bool moveDirectory(const QString& source, const QString& target, std::function<bool(QString)> filter)
{
    SeenDirs seen;
    return moveStep(source, target, filter, seen);
}

QDir ensureCleanDir(const QString& path)
{
    const QString absolutePath = QDir(path).absolutePath();
    qDebug().noquote() << "Making clean directory at" << absolutePath;
    // An existing directory is emptied in place rather than deleted and made anew, so it keeps its
    // permissions.
    if (QDir(path).exists()) {
        if (removeDirectoryContent(absolutePath))
            return QDir(path);
        qDebug().noquote() << "Failed to remove contents of directory" << absolutePath;
        return QDir(QString());
    }
    if (QDir().mkdir(path)) {
        qDebug().noquote() << "Created directory" << absolutePath;
        return QDir(path);
    }
    qDebug().noquote() << "Failed to create output directory" << absolutePath;
    return QDir(QString());
}

bool verifyPath(const QString& path)
{
    const QDir dir(path);
    if (dir.exists()) {
        qDebug() << "Found path" << dir.absolutePath();
        return true;
    }
    // The current directory is logged too because a relative path is resolved against it.
    qDebug() << "Path" << dir.absolutePath() << "not found." << QDir::currentPath();
    return false;
}

QTextStream& consoleOut()
{
    // The stream buffers its text, so output that must appear at once needs a flush().
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& consoleIn()
{
    // Sharing one stream matters for reading: it may read ahead, and a second stream on stdin
    // would miss that text.
    static QTextStream stream(stdin);
    return stream;
}
