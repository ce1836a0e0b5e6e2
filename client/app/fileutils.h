#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

// Questions QML asks about local files and folders: what the user dropped on the window (the drop
// area resolves dropped folders into their files) and the file suffix that names pasted or dropped
// data of a MIME type.
//
// instance() is the process-wide object the program publishes to QML ("fileUtils"), created on
// first use and destroyed at process exit; objects QML creates are independent of it. Every query
// reads the disk anew: an answer never comes from an earlier query's cache, even for the same path.
//
// GUI thread only.
class FileUtils : public QObject
{
    Q_OBJECT

public:
    explicit FileUtils(QObject* parent = nullptr);

    static FileUtils* instance();

    Q_INVOKABLE bool exists(const QString& path);
    Q_INVOKABLE bool isReadable(const QString& path);
    Q_INVOKABLE bool isDir(const QString& path);
    Q_INVOKABLE bool isFile(const QString& path);
    // The name without folders.
    Q_INVOKABLE QString fileName(const QString& path);
    // Links and dots resolved; empty when nothing exists at the path.
    Q_INVOKABLE QString canonicalFilePath(const QString& path);
    // The icon of the control library's icon set that file lists show for the file, chosen by its
    // name alone (the file need not exist).
    Q_INVOKABLE QString mimeIcon(const QString& path);
    // The names of the files (no folders, nothing hidden) in the folder, ordered by name ignoring
    // case; empty when the path is no existing folder.
    Q_INVOKABLE QStringList dirEntryList(const QString& path);
    // The preferred file suffix ("png") of the MIME type named mimeTypeName ("image/png"); empty
    // for an unknown type. Named for its callers, which pass the MIME type of pasted data.
    Q_INVOKABLE QString suffixByContentData(const QString& mimeTypeName) const;

private:
    // Points the shared file information at path, with nothing cached from before.
    const QFileInfo& info(const QString& path);

    QFileInfo m_info;
};
