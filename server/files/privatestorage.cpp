#include "privatestorage.h"

#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace AppServer {

namespace {

// Whether info's mode is exactly wanted: the owner's, group's and others' bits (the "User" bits
// only repeat the owner's for the process's own user).
bool hasPermissions(const QFileInfo& info, QFileDevice::Permissions wanted)
{
    const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return (info.permissions() & ~userBits) == wanted;
}

bool makeFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    // Created with its final mode, so the folder is never open to others, not even briefly.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
#else
    return QDir().mkdir(path) && QFile::setPermissions(path, PrivateStorage::FolderPermissions);
#endif
}

// The file at path, made private: created with its final mode, or an existing one changed
// before anything is written into it.
bool makePrivateFile(const QString& path)
{
#ifdef Q_OS_UNIX
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    const bool changed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return changed;
#else
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.setPermissions(PrivateStorage::FilePermissions);
#endif
}

} // namespace

bool PrivateStorage::makePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir() && !makePath(parent))
        return false;
    if (!makeFolder(info.absoluteFilePath())) {
        qDebug() << Q_FUNC_INFO << "could not create folder" << path;
        return false;
    }
    return QFileInfo(path).isDir();
}

bool PrivateStorage::openForWriting(QFile& file, const QString& path)
{
    if (!makePrivateFile(path)) {
        qDebug() << Q_FUNC_INFO << "could not make private file" << path;
        return false;
    }
    // Opened by name, so that the QFile can still remove it by name.
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

int PrivateStorage::restrictTree(const QString& root)
{
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir() || rootInfo.isSymLink())
        return -1;
    int changed = 0;
    bool failed = false;
    const auto restrict = [&changed, &failed](const QFileInfo& info) {
        if (info.isSymLink())
            return;
        const QFileDevice::Permissions wanted = info.isDir() ? FolderPermissions : FilePermissions;
        if (hasPermissions(info, wanted))
            return;
        if (QFile::setPermissions(info.absoluteFilePath(), wanted)) {
            ++changed;
        } else {
            qDebug() << Q_FUNC_INFO << "could not make private" << info.absoluteFilePath();
            failed = true;
        }
    };
    // The root first: from then on nobody else can reach what lies below it.
    restrict(rootInfo);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        restrict(it.fileInfo());
    }
    return failed ? -1 : changed;
}

} // namespace AppServer
