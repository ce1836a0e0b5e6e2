#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "FileAbortStream" of the module "FileServer": aborts the running upload or download
// "streamId" (the guid of the request that started it) in any session of the requesting user
// (the administrator: in any session) and pushes "FileStreamAborted" to the requesting user's
// subscribed sessions only. An unknown id still answers OK. ExecError with
// "Missing streamId" without the parameter.
class FileAbortStream : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        FileStreamAborted = 0, // "streamId"
    };

    FileAbortStream();
    ~FileAbortStream() override;

    // "FileAbortStream".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "FileStreamAborted"; any other id a null text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
