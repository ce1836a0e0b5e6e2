#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "PublishBuildUrl" of the module "PublishServer": "type" and "token" in, "url" out. Only encodes:
// no rights are checked and the token is not looked up. The link is
// https://<publishHost>/orvo/published/<type>/<payload>, where payload is the Base64url text
// (with padding) of qCompress(level 8) of the compact JSON {"accountId", "token"}.
// ParameterError "Missing type" / "Missing token" when one is absent; an empty one is encoded.
class PublishBuildUrl : public ServerFunction
{
    Q_OBJECT

public:

    PublishBuildUrl() = default;

    // "PublishBuildUrl".
    static QString staticSignature();
    QString signature() const override;
    // The link for the server configuration's host and account id.
    static QString buildUrl(const QString& host, const QString& accountId, const QString& type, const QString& token);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
