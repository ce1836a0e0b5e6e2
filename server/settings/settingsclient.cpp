/*
 * Turns method calls into requests to the settings module, and its answers and pushes into
 * signals. Each request goes out with a Function value, and response() gets that value back to
 * choose the signal. Pushes take a separate path: the constructor maps one push to a PushMapping
 * number, and pushEvent() resolves the arriving id against that mapping.
 */
#include "settingsclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "settings/settingsload.h"
#include "settings/settingssave.h"
#include "settings/settingsserver.h"

namespace AppServer {

SettingsClient::SettingsClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // Signature and event name must stay the same as in settingsModifiedPushId(); otherwise
    // clients would listen for an id that pushEvent() does not recognise and drops.
    registerPushMapping(SettingsSave::staticSignature(), SettingsSave::eventName(SettingsSave::SettingsModified),
                        SettingsModified);
}

QString SettingsClient::settingsModifiedPushId()
{
    return PushEvent::makeId(SettingsServer::staticName(), SettingsSave::staticSignature(),
                             SettingsSave::eventName(SettingsSave::SettingsModified));
}

void SettingsClient::load(const QString& key)
{
    const QList<EventData> params{EventData(QStringLiteral("key"), key)};
    sendRequest<SettingsServer, SettingsLoad>(Load, &params);
}

void SettingsClient::save(const QString& key, const QJsonDocument& document)
{
    const QList<EventData> params{
        EventData(QStringLiteral("key"), key),
        EventData(QStringLiteral("value"), document.toJson(QJsonDocument::Compact)),
    };
    sendRequest<SettingsServer, SettingsSave>(Save, &params);
}

void SettingsClient::response(ResponseEvent* event, int functionId)
{
    // The server repeats "key" in its answer, so the signal can name the document without this
    // class remembering what it asked for.
    const QString key = event->param(QStringLiteral("key")).value.toString();
    if (functionId == Load) {
        // An absent "value" reads as empty text, which parses to a null document.
        const QString value = event->param(QStringLiteral("value")).value.toString();
        Q_EMIT sigSettingsLoaded(key, QJsonDocument::fromJson(value.toUtf8()));
    } else if (functionId == Save) {
        Q_EMIT sigSettingsSaved(key);
    }
}

void SettingsClient::pushEvent(PushEvent* event, QString pushId)
{
    if (resolvePushMapping(pushId) != SettingsModified)
        return;
    Q_EMIT sigSettingsModified(event->param(QStringLiteral("key")).value.toString());
}

} // namespace AppServer
