/*
 * Unpacks a ZIP archive held in memory into a folder and keeps its raw bytes in a cache file.
 * install() opens the archive, empties the target and walks the entries; installEntry() vets each
 * name through relativeEntryPath(), creates folders and hands files to copyEntry(). holdsDemo()
 * cleans names the same way, so the entry it accepts is one that install() writes to the top of
 * the target. No state is kept between calls.
 */
#include "demoarchive.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

QString dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Copies the open entry into a new file at path in blocks; false after its log line.
bool copyEntry(QuaZipFile& entry, const QString& name, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug().noquote() << "FAIL Writing" << name << path;
        return false;
    }
    // Left uninitialized because only the bytes read() reports are written. With full reads, an
    // entry of 600000 bytes takes 262144, 262144 and 75712, then a read of 0 ends the loop.
    QByteArray block(int(DemoArchive::BlockSize), Qt::Uninitialized);
    for (;;) {
        const qint64 read = entry.read(block.data(), block.size());
        if (read == 0)
            break;
        if (read < 0) {
            qDebug().noquote() << "FAIL Reading" << name;
            return false;
        }
        if (out.write(block.constData(), read) != read) {
            qDebug().noquote() << "FAIL Writing" << name << path;
            return false;
        }
    }
    // The entry's checksum is compared as it closes: damaged data must not count as written.
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        qDebug().noquote() << "FAIL Damaged entry" << name;
        return false;
    }
    // QFile buffers its writes, so a full disk may show only here; without this check the entry
    // would count as written.
    if (!out.flush()) {
        qDebug().noquote() << "FAIL Writing" << name << path;
        return false;
    }
    return true;
}

// Writes the archive's current entry below target; false after its log line.
bool installEntry(QuaZip& zip, const QDir& target)
{
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) {
        qDebug().noquote() << "FAIL getCurrentFileInfo";
        return false;
    }
    // A link would let a later entry write wherever it points.
    if (info.isSymbolicLink()) {
        qDebug().noquote() << "FAIL Symbolic link refused" << info.name;
        return false;
    }
    const QString relative = DemoArchive::relativeEntryPath(info.name);
    if (relative.isNull()) {
        qDebug().noquote() << "FAIL Entry outside the target refused" << info.name;
        return false;
    }
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "FAIL open" << info.name;
        return false;
    }
    const QString path = target.filePath(relative);
    // Cleaning has removed the trailing slash of a folder entry from relative, so the test needs
    // the raw name.
    if (info.name.endsWith(QLatin1Char('/'))) {
        if (!QDir().mkpath(path)) {
            qDebug().noquote() << "FAIL mkpath" << path;
            return false;
        }
        return true;
    }
    // Archives need not list the folders of their files.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        qDebug().noquote() << "FAIL mkpath" << parent;
        return false;
    }
    return copyEntry(entry, info.name, path);
}

} // namespace

QString DemoArchive::targetDirectory()
{
    return dataLocation() + QStringLiteral("/demo");
}

QString DemoArchive::cacheFile()
{
    return dataLocation() + QStringLiteral("/demo_cache/demo.zip");
}

QString DemoArchive::relativeEntryPath(const QString& name)
{
    QString path = name;
    // A backslash separates folders in archives made on Windows: "..\x" climbs as "../x" does.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:\x" and "C:x" are both refused, as the second is relative to the drive's current folder,
    // not to the target.
    const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
    if (path.startsWith(QLatin1Char('/')) || drive)
        return QString();
    // Cleaned before the climb test, because inner steps can cancel out: "a/../b" becomes "b" and
    // passes, "a/../../b" becomes "../b" and is refused. A name such as "..data" only looks like a
    // climb and passes.
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return QString();
    return cleaned.isEmpty() ? QStringLiteral(".") : cleaned;
}

bool DemoArchive::holdsDemo(const QByteArray& archive)
{
    QBuffer buffer;
    buffer.setData(archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) {
        qDebug().noquote() << "FAIL Not a valid ZIP file";
        return false;
    }
    const QStringList names = zip.getFileNameList();
    for (const QString& name : names) {
        // "./orvo.db3" counts, since it cleans to the bare name. A folder "orvo.db3/" would clean
        // to the same name, hence the slash test.
        if (!name.endsWith(QLatin1Char('/')) && relativeEntryPath(name) == databaseEntry())
            return true;
    }
    qDebug().noquote() << "FAIL The archive holds no" << databaseEntry();
    return false;
}

bool DemoArchive::install(const QByteArray& archive, const QString& targetDir)
{
    QBuffer buffer;
    buffer.setData(archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) {
        qDebug().noquote() << "FAIL Not a valid ZIP file";
        return false;
    }
    // The old folder goes only once the new bytes have opened as a ZIP archive, so other data
    // leaves it untouched. Without the removal, files the new archive lacks would survive. A
    // folder that does not exist counts as removed.
    QDir target(targetDir);
    if (!target.removeRecursively()) {
        qDebug().noquote() << "FAIL removeRecursively" << targetDir;
        return false;
    }
    if (!QDir().mkpath(targetDir)) {
        qDebug().noquote() << "FAIL mkpath" << targetDir;
        return false;
    }
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!installEntry(zip, target))
            return false;
    }
    // The walk also ends on a damaged directory of the archive, not only after the last entry.
    if (zip.getZipError() != UNZ_OK) {
        qDebug().noquote() << "FAIL getCurrentFileInfo" << zip.getZipError();
        return false;
    }
    return true;
}

bool DemoArchive::writeCache(const QByteArray& archive, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The first failure skips the remaining steps: without commit(), QSaveFile drops its temporary
    // file and the previous cache stays. A folder that could not be created above shows here as a
    // failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit()) {
        qDebug().noquote() << "FAIL Writing the demo cache" << path << file.errorString();
        return false;
    }
    return true;
}

// ok must not be null, as it is written on every call. The caller needs it because an empty cache
// file gives the same empty array as a failed open.
QByteArray DemoArchive::readCache(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok) {
        qDebug().noquote() << "FAIL Reading the demo cache" << path << file.errorString();
        return QByteArray();
    }
    return file.readAll();
}
