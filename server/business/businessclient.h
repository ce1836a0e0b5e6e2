#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "BusinessServer": lists businesses, reads, writes and creates
// them, and turns the two business pushes into signals. It keeps no data of its own.
//
// An answer with any code but OK is reported only through the base's sigError, no answer in
// time through sigTimeout with the Function value. Requests wait 60,000 ms for their answer.
// The request methods may be called from any thread; requests leave from the module's thread.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class BusinessClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        List = 0,
        GetProperties = 1,
        SetProperties = 2,
        Create = 3,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        BusinessCreatedPush = 0,
        BusinessModifiedPush = 1,
    };

    BusinessClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes, in the order of PushMapping.
    static QStringList pushIds();

    // Every business, each object with "guid" and the properties named. Answer: sigBusinessList.
    void listBusinesses(const QStringList& properties);
    // Answer: sigGetBusinessProperties.
    void getBusinessProperties(const QStringList& guids, const QStringList& properties);
    // values: the name and new value of each property. Answer: sigBusinessSetProperties, whose
    // text is empty (the server answers no data).
    void setBusinessProperties(const QString& guid, const QList<EventData>& values);
    // An empty list creates a business without values. Answer: sigBusinessCreated.
    void createBusiness(const QList<EventData>& values);

Q_SIGNALS:
    // Each array is the answer's "objects"; empty when the answer has none.
    void sigBusinessList(QJsonArray objects);
    void sigGetBusinessProperties(QJsonArray objects);
    void sigBusinessSetProperties(QString guid);
    void sigBusinessCreated(QString guid);
    void sigPushBusinessCreated(QString guid);
    // requestUserGuid: the user whose request changed the business.
    void sigPushBusinessModified(QString guid, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
