#pragma once

#include "ifilehandler.h"

namespace AppServer {

class DbFile;

// The handler of every stored file that no entity-specific handler claims: it opens the file
// through DbFile and moves its bytes with the server's stream objects (read: a stream sender;
// new and replace: an upload receiver), and removes a file together with its previews.
// fileOpen completes through fileOpenDone. Holds no state.
class DefaultFileHandler : public IFileHandler
{
    Q_OBJECT

public:
    DefaultFileHandler();
    ~DefaultFileHandler() override;

    // Failures answer code 5 with "No file to open" (read), "write failed" (new), "replace
    // failed" (replace) or "open failed" (any other mode), at once.
    void fileOpen(QString guid, QString parentGuid, QString context, QString fileName, QString overwriteFileGuid,
                  AppServer::IFileHandler::OpenMode mode, AppServer::RequestEvent* request,
                  AppServer::DispatchResult* result, AppServer::ServerFunction* function) override;
    // Removes the file's previews (silently skipping those that fail), then the file; pushes
    // "FileDeleted" and the new storage figures. Code 5 without pushes when the file cannot be
    // removed.
    void fileRemove(QString guid, QString parentGuid, QString context, AppServer::RequestEvent* request,
                    AppServer::DispatchResult* result) override;
    bool emitsFileOpenDone() const override;

private:
    // The byte streams of an open file; false when none could be started (the open is then
    // answered as failed and the file's new bytes are dropped).
    bool startSender(ServerFunction* function, RequestEvent* request, const QSharedPointer<DbFile>& file);
    bool startReceiver(RequestEvent* request, const QSharedPointer<DbFile>& file, bool newFile);
    void fail(DispatchResult* result, const QString& message);
};

} // namespace AppServer
