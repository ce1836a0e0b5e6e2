#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "CustomerServer": lists customers a page at a time, reads,
// writes and creates them, and turns the two customer pushes into signals. It keeps no data of
// its own.
//
// An answer with any code but OK is reported only through the base's sigError, no answer in
// time through sigTimeout with the Function value. Requests wait 60,000 ms for their answer.
// The request methods may be called from any thread; requests leave from the module's thread.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class CustomerClient : public ClientModule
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
        CustomerCreatedPush = 0,
        CustomerModifiedPush = 1,
    };

    // What listCustomers asks for; every member is sent as it is.
    struct FilterOptions
    {
        // Words matched against the start of words in the name or firm; a whole number searches
        // nothing.
        QString filterString;
        // The server clamps the position to 0..100000 and the count to 0..10000; a count of 0
        // lists nothing.
        int offsetPosition = 0;
        int offsetCount = 0;
    };

    CustomerClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes, in the order of PushMapping.
    static QStringList pushIds();

    // The parameters listCustomers sends, in order: "properties", "filterString",
    // "offsetPosition", "offsetCount".
    static QList<EventData> listCustomersParams(const QStringList& properties, const FilterOptions& options);

    // One page of customers in name order. Answer: sigCustomerList.
    void listCustomers(const QStringList& properties, const FilterOptions& options);
    // Answer: sigGetCustomerProperties.
    void getCustomerProperties(const QStringList& guids, const QStringList& properties);
    // values: the name and new value of each property. Answer: sigCustomerSetProperties, whose
    // text is empty (the server answers no data).
    void setCustomerProperties(const QString& guid, const QList<EventData>& values);
    // An empty list creates a customer without values. Answer: sigCustomerCreated.
    void createCustomer(const QList<EventData>& values);

Q_SIGNALS:
    // Each array is the answer's "objects"; empty when the answer has none.
    void sigCustomerList(QJsonArray objects);
    void sigGetCustomerProperties(QJsonArray objects);
    void sigCustomerSetProperties(QString guid);
    void sigCustomerCreated(QString guid);
    void sigPushCustomerCreated(QString guid);
    // requestUserGuid: the user whose request changed the customer.
    void sigPushCustomerModified(QString guid, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer

Q_DECLARE_METATYPE(AppServer::CustomerClient::FilterOptions)
