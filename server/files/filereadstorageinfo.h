#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "FileReadStorageInfo" of the module "FileServer": "storageInfo" with "totalBytes" (the
// storage quota), "usedBytes" (as last counted) and "maxFileSize"; -1 stands for no limit.
class FileReadStorageInfo : public ServerFunction
{
    Q_OBJECT

public:

    FileReadStorageInfo();
    ~FileReadStorageInfo() override;

    // "FileReadStorageInfo".
    static QString staticSignature();
    QString signature() const override;
    // "StorageInfoChanged" for every id: the push updateStorageInfo raises.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
