#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "PublishServer": reads and writes publish entities' properties,
// builds public links and saves publish records, and turns the two publish pushes into signals.
// It keeps no data of its own.
//
// An answer with any code but OK is reported only through the base's sigError, no answer in time
// through sigTimeout with the Function value. Requests wait 60,000 ms for their answer.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class PublishClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        GetPublishProperties = 0,
        SetPublishProperties = 1,
        BuildUrl = 2,
        Save = 3,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        PublishModifiedPush = 0,
        SavedPush = 1,
    };

    PublishClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes, in the order of PushMapping.
    static QStringList pushIds();

public Q_SLOTS:
    // values: the name and new value of each property. No answer signal.
    void setPublishProperties(const QString& guid, const QList<AppServer::EventData>& values);
    // Answer: sigGetPublishProperties.
    void getPublishProperties(const QStringList& guids, const QStringList& properties);
    // Answer: sigBuildUrl.
    void buildUrl(const QString& type, const QString& token);
    // publish: the JSON form of a Publish. Answer: sigSaved with the stored record, whose token
    // is the server's.
    void save(const QJsonObject& publish);

Q_SIGNALS:
    void sigGetPublishProperties(QJsonArray objects);
    void sigBuildUrl(QString url);
    void sigSaved(QJsonObject publish);
    void sigPushPublishModified(QString guid, QString requestUserGuid);
    void sigPushPublishSaved(QString guid, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
