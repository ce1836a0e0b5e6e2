#pragma once

// What this process holds right now, read from /proc: resident memory, threads, open
// descriptors and the shared libraries it has loaded. Header-only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define PROCESS_RESOURCES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROCESS_RESOURCES_ASAN 1
#endif
#endif

#ifdef PROCESS_RESOURCES_ASAN
// From the sanitizer runtime (GCC installs no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ProcessResources {

// Resident memory in KiB; -1 when unreadable.
inline qint64 residentKiB(const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The memory this process holds for data in KiB, for bounds on growth: the resident memory, or
// under AddressSanitizer the heap blocks in use, as its quarantine keeps freed blocks resident
// on purpose (256 MiB of them by default).
inline qint64 inUseKiB()
{
#ifdef PROCESS_RESOURCES_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return residentKiB();
#endif
}

inline int threadCount(const QString& pid = QStringLiteral("self"))
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Whether a shared library whose file name contains name ("libQt5WebEngineCore") is mapped.
inline bool libraryLoaded(const QByteArray& name, const QString& pid = QStringLiteral("self"))
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// Open descriptors, and how many of them name the file at path (absolute, canonical).
struct Descriptors
{
    int all = 0;
    int onFile = 0;
};

// Calls visit with the link target of each open descriptor of the process; descriptors closed
// while the folder is read (the listing's own) are skipped.
template <typename Visit>
void forEachDescriptorTarget(const QString& pid, Visit visit)
{
    const QString folder = QStringLiteral("/proc/%1/fd/").arg(pid);
    // Links to files count as files for QDir; System adds sockets, pipes and the like.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        char target[4096];
        const QByteArray link = (folder + name).toLocal8Bit();
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length >= 0)
            visit(QByteArray(target, int(length)));
    }
}

inline Descriptors openDescriptors(const QString& path = QString(), const QString& pid = QStringLiteral("self"))
{
    Descriptors counted;
    const QByteArray wanted = path.toLocal8Bit();
    forEachDescriptorTarget(pid, [&](const QByteArray& target) {
        ++counted.all;
        if (!wanted.isEmpty() && target == wanted)
            ++counted.onFile;
    });
    return counted;
}

// Open descriptors by kind, as "kind count" lines: "socket", "pipe", "anon_inode:[eventfd]" and
// the like, or the path of a file. For the report of a failure.
inline QString descriptorKinds(const QString& pid = QStringLiteral("self"))
{
    QMap<QString, int> kinds;
    forEachDescriptorTarget(pid, [&](const QByteArray& target) {
        QString kind = QString::fromLocal8Bit(target);
        // "socket:[1234]" and "pipe:[1234]" name one object each; the kind is what counts.
        if (kind.startsWith(QLatin1String("socket:")) || kind.startsWith(QLatin1String("pipe:")))
            kind.truncate(kind.indexOf(QLatin1Char(':')));
        ++kinds[kind];
    });
    QStringList lines;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        lines << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return lines.join(QLatin1Char('\n'));
}

} // namespace ProcessResources
