#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "FileDelete" of the module "FileServer": removes the stored file "guid" through the file
// handler of its parent, chosen by the file's context (removing any of a user's picture files
// removes the picture set; removing an attachment removes that file and its previews only).
// Needs the write right of the entity type of the file's stored owner (its first ancestor that
// is not a file), except on one's own user, and "write_context" on that owner.
// Answers what the handler answers ("guid": the removed file; the handler pushes
// "FileDeleted"). ParameterError without "guid" or when it names no attached file,
// AccessDenied for a refused right, ExecError when the parent or the context cannot be read or
// the handler's removal failed; a refusal removes nothing.
class FileDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        FileDeleted = 0, // "guid", "parentGuid", "context", "user"
    };

    FileDelete();
    ~FileDelete() override;

    // "FileDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "FileDeleted"; any other id a null text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
