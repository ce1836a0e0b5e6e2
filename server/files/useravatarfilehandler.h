#pragma once

#include "ifilehandler.h"

#include <QSharedPointer>

namespace AppServer {

class DbFile;

// The handler of a picture set (a user's avatar; the customer and business handler derives
// from it): the uploaded picture ("avatarFull"), an 800 x 800 portrait ("avatarPortrait") and
// a 400 x 400 thumbnail ("avatarThumb"), all three with the owner as parent. Opening for new
// or replace opens the three files together and answers "guidAvatar", "guidPortrait" and
// "guidThumb" (and "guid", the full file's); removal removes the owner's current file in each
// picture context. The file handler factory hands it only operations on those contexts.
// Completes when fileOpen returns. An open that fails, or whose upload is refused or broken
// (UserAvatarFileReceiver), keeps nothing of it: new files of the set lose their entities and
// replaced ones their new bytes. A replaced file takes the new name only with its new content.
class UserAvatarFileHandler : public IFileHandler
{
    Q_OBJECT

public:
    UserAvatarFileHandler();
    ~UserAvatarFileHandler() override;

    void fileOpen(QString guid, QString parentGuid, QString context, QString fileName, QString overwriteFileGuid,
                  AppServer::IFileHandler::OpenMode mode, AppServer::RequestEvent* request,
                  AppServer::DispatchResult* result, AppServer::ServerFunction* function) override;
    void fileRemove(QString guid, QString parentGuid, QString context, AppServer::RequestEvent* request,
                    AppServer::DispatchResult* result) override;

    // Starts the receiver that takes the uploaded picture into the three files and keeps
    // references to them (here a UserAvatarFileReceiver). False when no receiver could be
    // started: the open is then answered as failed and the opened files are dropped.
    virtual bool startFileReceiver(AppServer::RequestEvent* request, QString guid, QSharedPointer<AppServer::DbFile> full,
                                   QSharedPointer<AppServer::DbFile> portrait, QSharedPointer<AppServer::DbFile> thumb);

private:
    bool openNewSet(const QString& parentGuid, const QString& fileName, const QString& creator, RequestEvent* request,
                    const QList<QSharedPointer<DbFile>>& files);
    bool replaceSet(const QString& parentGuid, const QString& fileName, const QString& creator, RequestEvent* request,
                    const QList<QSharedPointer<DbFile>>& files);
};

} // namespace AppServer
