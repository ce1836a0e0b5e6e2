#pragma once

#include "protocol/servermodule.h"

#include <QVariantMap>

namespace AppServer {

class Session;

// The file module "FileServer": stored files of any entity. Its request functions join it
// with the file module itself; what lives here so far is the logic that the file handlers and
// upload receivers share.
class FileServer : public ServerModule
{
    Q_OBJECT

public:
    QString name() const override;
    void createFunctions() override;

    // The module's logic on one session's behalf. session is not owned and must outlive it.
    class SharedFunctionality
    {
    public:
        explicit SharedFunctionality(Session* session);

        // Measures the pool afresh and pushes "StorageInfoChanged" (module "FileServer",
        // function "FileReadStorageInfo", datum "storageInfo": "totalBytes", "usedBytes",
        // "maxFileSize") to every subscribed session. Without a session it only measures.
        void updateStorageInfo();

    private:
        Session* m_session;
    };
};

} // namespace AppServer
