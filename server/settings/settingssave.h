#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "SettingsSave" of the module "SettingsServer": stores "value", a JSON object or array, as
// the requesting session's user's document under "key", replacing an earlier one (one row
// per user and key). The document is stored in compact form, whatever spacing it came with.
// Answers OK with "key" and then publishes "SettingsModified" with "key", addressed to the
// saving user only: that user's subscribed sessions get it, the saving one included, nobody
// else's.
// ParameterError for a missing key or value, or a value that is not a JSON object or array
// (empty text, a bare number, broken JSON); ExecError when the write fails. None of these
// stores or pushes anything. Every answer whose request had a key carries "key".
class SettingsSave : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        SettingsModified = 0,
    };

    SettingsSave() = default;

    // "SettingsSave".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "SettingsModified"; any other id a null text.
    static QString eventName(int eventId);

    // No authenticator of its own: the push carries its one recipient, which the default
    // authenticator honours.
    void registerPushAuthenticators() override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
