#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "FileGetProperties" of the module "FileServer": the properties of the bundle "file" of
// "guids", leaving out the files whose owner the requester may not read.
class FileGetProperties : public ServerFunction
{
    Q_OBJECT

public:

    FileGetProperties();
    ~FileGetProperties() override;

    // "FileGetProperties".
    static QString staticSignature();
    QString signature() const override;
    // No pushes: a null text for every id.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
