#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "FileSetProperties" of the module "FileServer": renames files ("name" is the only writable
// property). Each object needs the write right and write_context on the owner of the file, or
// the owner being the requester's own user; one refused object makes the request AccessDenied.
// A name that is empty, longer than 255 characters or holds control characters answers
// ParameterError. Pushes "FileModified" with "guid" and "requestUserGuid" per written file.
class FileSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        FileModified = 0, // "guid", "requestUserGuid"
    };

    FileSetProperties();
    ~FileSetProperties() override;

    // "FileSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "FileModified"; any other id a null text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
