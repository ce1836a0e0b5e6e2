#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "GenericServer": property reads of objects of any type, the
// manual orderings of objects and the lookup by external id. Link types are the application's
// ids; they travel as names (the process-wide relation cache must be filled).
//
// Threads: the request methods may be called from any thread; the requests leave from the
// module's thread in call order, with a time-out of 60,000 ms, and are answered there. A failed
// request is reported only through the base's sigError, sigTimeout or sigNotConnected; no
// result signal follows it. The module maps no pushes.
class GenericClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        GetProperties = 0,
        SetOrderData = 1,
        GetOrderData = 2,
        ListExternal = 3,
    };
    Q_ENUM(Function)

    // The address of one manual ordering.
    struct OrderDataKey
    {
        // The owner object.
        QString srcObjGuid;
        // The application's link type id; 0 for none.
        int option = 0;
        // Splits one owner's orderings of an option into independent lists; 0 for none.
        int subcontextEntity = 0;
    };

    GenericClient(const AuthData& auth, Client* client);

    // Answer: sigSetOrderData. An empty list clears the ordering.
    void setOrderData(const OrderDataKey& key, const QStringList& orderedGuids);
    // Answer: sigGetOrderData.
    void getOrderData(const OrderDataKey& key);
    // Answer: sigListExternal. Without property names the objects carry "guid" and
    // "entityType" only.
    void listExternal(const QString& externalId, const QStringList& properties);

    // The parameters the ordering requests send for key, in order: "srcObjGuid", then
    // "option" (the link type's name) and "subcontextEntity" only when not 0. For tests and
    // callers that build requests themselves.
    static QList<EventData> orderDataKeyParams(const OrderDataKey& key);

public Q_SLOTS:
    // Answer: sigGetGenericProperties.
    void getGenericProperties(const QStringList& guids, const QStringList& properties);

Q_SIGNALS:
    // The answer's "objects"; empty when it carries none (as for an empty guid list).
    void sigGetGenericProperties(QJsonArray objects);
    void sigSetOrderData();
    // Empty texts stand for positions nobody holds.
    void sigGetOrderData(QStringList orderedGuids);
    void sigListExternal(QJsonArray objects);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
};

} // namespace AppServer
