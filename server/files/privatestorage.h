#pragma once

#include <QFile>
#include <QString>

namespace AppServer {

// The stored files are the account's data and as private as its database: only the server's
// own user may list, read or write them. Folders of the storage get mode 0700, files 0600.
//
// Static helpers; callable from any thread (they touch nothing but the paths given).
class PrivateStorage
{
public:
    static constexpr QFileDevice::Permissions FolderPermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    static constexpr QFileDevice::Permissions FilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // Creates the missing folders of path, each private from the moment it exists; folders
    // that exist keep their mode. False when path is no folder afterwards.
    static bool makePath(const QString& path);

    // Opens file at path for writing, emptied, private from the moment it exists; a file that
    // existed is made private before anything is written. False when it cannot be opened.
    static bool openForWriting(QFile& file, const QString& path);

    // Makes root and every folder and file below it private (links are left alone), as stored
    // files kept before they were private. Returns how many entries it had to change; -1 when
    // root is no folder or an entry could not be changed.
    static int restrictTree(const QString& root);

private:
    PrivateStorage() = delete;
};

} // namespace AppServer
