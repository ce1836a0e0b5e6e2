#include "fileutils.h"

#include "framework/nativeutils.h"

#include <QDir>
#include <QMimeDatabase>

FileUtils::FileUtils(QObject* parent)
    : QObject(parent)
{
}

FileUtils* FileUtils::instance()
{
    static FileUtils utils;
    return &utils;
}

const QFileInfo& FileUtils::info(const QString& path)
{
    // setFile() also for the path already set: QFileInfo keeps what it read, so a file removed or
    // created between two queries of one path would otherwise keep its first answer.
    m_info.setFile(path);
    return m_info;
}

bool FileUtils::exists(const QString& path)
{
    return info(path).exists();
}

bool FileUtils::isReadable(const QString& path)
{
    return info(path).isReadable();
}

bool FileUtils::isDir(const QString& path)
{
    return info(path).isDir();
}

bool FileUtils::isFile(const QString& path)
{
    return info(path).isFile();
}

QString FileUtils::fileName(const QString& path)
{
    return info(path).fileName();
}

QString FileUtils::canonicalFilePath(const QString& path)
{
    return info(path).canonicalFilePath();
}

QString FileUtils::mimeIcon(const QString& path)
{
    return NativeUtils::instance()->mimeIcon(info(path).fileName());
}

QStringList FileUtils::dirEntryList(const QString& path)
{
    const QFileInfo& folder = info(path);
    // An empty canonical path would make QDir list the working directory.
    if (!folder.isDir())
        return {};
    return QDir(folder.canonicalFilePath()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString FileUtils::suffixByContentData(const QString& mimeTypeName) const
{
    return QMimeDatabase().mimeTypeForName(mimeTypeName).preferredSuffix();
}
