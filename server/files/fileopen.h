#pragma once

#include "ifilehandler.h"

#include "functions/serverfunction.h"

namespace AppServer {

class Session;

// "FileOpen" of the module "FileServer": opens a stored file for reading or writing through the
// file handler of its parent. The parameters choose the open mode: "guid" reads that file;
// otherwise "overwriteFileGuid" (with "parentGuid" and "context") replaces a file's content;
// otherwise "parentGuid", "context" (a context name) and "fileName" make a new file. A
// parameter counts when the request carries it, even empty.
//
// Checks before the handler is asked: a new file needs the write right of the parent's entity
// type ("write_user" for a user), except on one's own user, and "write_context" on the parent,
// and a usable "fileName" (ParameterError otherwise). A replacement needs the same rights on
// the file's stored owner (its first ancestor that is not a file), and "parentGuid" and
// "context" must name its stored attachment. Reading needs "read_context" on the stored
// owner; a guid that is no live file, or whose owner is deleted, answers "No file to open".
// A refusal answers AccessDenied (6) and touches nothing.
//
// The answer ("guid" and what the handler adds) leaves when the handler is done: at once, or
// on its fileOpenDone. Bytes then travel as a stream under the request's guid.
class FileOpen : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        FileCreated = 0,  // never sent by the server; clients subscribe to it
        FileModified = 1, // "guid", "parentGuid", "context", "user": an upload has ended
    };

    FileOpen();
    ~FileOpen() override;

    // "FileOpen".
    static QString staticSignature();
    QString signature() const override;
    // The names above; a null text for any other id.
    static QString eventName(int eventId);

    // The mode the request's parameters ask for; Invalid when they make no set.
    static IFileHandler::OpenMode openMode(RequestEvent* request);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // Throws AccessDenied when the requester may not open in this mode, ParameterError for a
    // new file's unusable name, ExecError ("No file to open") for a read of no live file.
    static void checkAccess(RequestEvent* request, IFileHandler::OpenMode mode, DispatchResult* result);
    // Throws AccessDenied unless the requester may write below guid.
    static void checkWrite(RequestEvent* request, const QString& guid);
    void runHandler(RequestEvent* request, IFileHandler::OpenMode mode, DispatchResult* result);
};

} // namespace AppServer
