#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "SettingsLoad" of the module "SettingsServer": the requesting session's user's document
// stored under "key". Answers OK with "key" and, when a document is stored, "value" (its
// compact JSON text); a key never saved is no failure. ExecError with "Missing key" when
// "key" is absent, and ExecError when the query fails. No request names another user, so a
// session reads only its own user's documents. Reads without a transaction.
class SettingsLoad : public ServerFunction
{
    Q_OBJECT

public:
    SettingsLoad() = default;

    // "SettingsLoad".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
