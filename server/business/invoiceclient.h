#pragma once

#include "connection/clientmodule.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "InvoiceServer", for invoices and offers alike: lists them
// filtered, sorted and paged, reads, writes and creates them, and turns the two invoice pushes
// (offers use the same) into signals. It keeps no data of its own. Every request names its
// document kind by the entity type's name, "invoice" or "offer".
//
// An answer with any code but OK is reported only through the base's sigError, no answer in
// time through sigTimeout with the Function value. Requests wait 60,000 ms for their answer.
// The request methods may be called from any thread; requests leave from the module's thread.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class InvoiceClient : public ClientModule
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

    // The document kind.
    enum Type : quint8 {
        Invoice = 0,
        Offer = 1,
    };
    Q_ENUM(Type)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        InvoiceCreatedPush = 0,
        InvoiceModifiedPush = 1,
    };

    // What listInvoices asks for.
    struct FilterOptions
    {
        // Words matched against the number and the name; a whole number lists the documents whose
        // number holds it, in every status, whatever the business, customer and status filters.
        QString filterString;
        // The server clamps the position to 0..100000 and the count to 0..10000.
        int offsetPosition = 0;
        int offsetCount = 0;
        // A property name; empty: no sorting.
        QString sortRole;
        // Documents related to any of these businesses or customers; both empty: no such filter.
        QStringList businessGuids;
        QStringList customerGuids;
        // Status names; the server needs at least one it knows.
        QJsonArray statusFilter;
        // The range [rangeBegin, rangeEnd) of rangeProperty, both bounds sent as UTC text. Empty
        // rangeProperty: no range, and neither bound is sent; an invalid bound is not sent.
        QDateTime rangeBegin;
        QDateTime rangeEnd;
        QString rangeProperty;
        bool sortAsc = false;
        Type type = Invoice;
    };

    InvoiceClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes, in the order of PushMapping.
    static QStringList pushIds();

    // What "type" carries for type: the registry's name of the invoice or offer entity type.
    static QString typeName(Type type);

    // The parameters listInvoices sends, in order: "properties", "filterString",
    // "offsetPosition", "offsetCount", "sortRole", "businessGuids", "customerGuids", "sortAsc",
    // "statusFilter", "type"; then, only when rangeProperty is not empty, "rangeProperty" and
    // each valid bound ("rangeBegin", "rangeEnd").
    static QList<EventData> listInvoicesParams(const QStringList& properties, const FilterOptions& options);

    // Answer: sigInvoiceList.
    void listInvoices(const QStringList& properties, const FilterOptions& options);
    // Answer: sigGetInvoiceProperties.
    void getInvoiceProperties(Type type, const QStringList& guids, const QStringList& properties);
    // values: the name and new value of each property. Answer: sigInvoiceSetProperties, whose
    // text is empty (the server answers no data).
    void setInvoiceProperties(Type type, const QString& guid, const QList<EventData>& values);
    // The new document starts "open" unless values name a status. Answer: sigInvoiceCreated.
    void createInvoice(Type type, const QList<EventData>& values);

Q_SIGNALS:
    // Each array is the answer's "objects"; empty when the answer has none.
    void sigInvoiceList(QJsonArray objects);
    void sigGetInvoiceProperties(QJsonArray objects);
    void sigInvoiceSetProperties(QString guid);
    void sigInvoiceCreated(QString guid);
    // requestUserGuid: the user whose request created or changed the document.
    void sigPushInvoiceCreated(QString guid, QString requestUserGuid);
    void sigPushInvoiceModified(QString guid, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer

Q_DECLARE_METATYPE(AppServer::InvoiceClient::FilterOptions)
