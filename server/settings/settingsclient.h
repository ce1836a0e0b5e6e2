#pragma once

#include "connection/clientmodule.h"

#include <QJsonDocument>
#include <QString>

namespace AppServer {

// The client side of the module "SettingsServer": loads and saves the logged-in user's
// settings documents by key (clients use the document's file name) and turns the
// "SettingsModified" push into a signal.
//
// Threads: the request methods may be called from any thread; requests leave from the
// module's thread with a time-out of 60,000 ms, answers and pushes are handled there. A failed
// request is reported only through the base's sigError, sigTimeout or sigNotConnected.
//
// To receive the push, listen with listenToPushEvent(settingsModifiedPushId()).
class SettingsClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        Load = 0,
        Save = 1,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        SettingsModified = 0,
    };

    SettingsClient(const AuthData& auth, Client* client);

    // "SettingsServer;SettingsSave;SettingsModified".
    static QString settingsModifiedPushId();

    // Answer: sigSettingsLoaded.
    void load(const QString& key);
    // Sends the document in compact form as bytes. Answer: sigSettingsSaved; the server
    // refuses a null document.
    void save(const QString& key, const QJsonDocument& document);

Q_SIGNALS:
    // document is null when nothing is stored under key (or the stored text is not JSON).
    void sigSettingsLoaded(QString key, QJsonDocument document);
    void sigSettingsSaved(QString key);
    void sigSettingsModified(QString key);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
