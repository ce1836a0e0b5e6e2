#pragma once

// Businesses and their invoices or offers made through a logged-in session's own client modules,
// for tests that read them back through a backend or a page. Header-only and without Q_OBJECT.

#include "business/businessclient.h"
#include "business/invoiceclient.h"
#include "foundation/datetimeutils.h"
#include "support/cachesessions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace BusinessDocuments {

// A new business of the name; its guid, empty when the server made none.
inline QString createBusiness(CacheSessions::Desktop& desktop, const QString& name)
{
    QString guid;
    QObject context;
    desktop.request<AppServer::BusinessClient>(
        [&](AppServer::BusinessClient* module) {
            QObject::connect(module, &AppServer::BusinessClient::sigBusinessCreated, &context,
                             [&guid](const QString& made) { guid = made; });
            module->createBusiness({AppServer::EventData(QStringLiteral("name"), name)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

// A document of the business with one line of quantity 1 at rate, taxed by percent under
// taxName (untaxed when percent is 0), with the discount; an invoice is finished now. Its guid,
// empty when the server made none.
inline QString createDocument(CacheSessions::Desktop& desktop, AppServer::InvoiceClient::Type type,
                              const QString& business, const QString& status, double rate,
                              const QString& taxName, double percent, double discount = 0)
{
    QVariantList taxes;
    if (percent > 0)
        taxes.append(QVariantMap{{"name", taxName}, {"percent", percent}});
    const QVariantList lines{QVariantMap{{"rate", rate}, {"quantity", 1}, {"taxes", taxes}}};
    QList<AppServer::EventData> values{AppServer::EventData(QStringLiteral("businessGuid"), business),
                                       AppServer::EventData(QStringLiteral("status"), status),
                                       AppServer::EventData(QStringLiteral("lineItems"), lines),
                                       AppServer::EventData(QStringLiteral("discount"), discount)};
    if (type == AppServer::InvoiceClient::Invoice)
        values.append(AppServer::EventData(QStringLiteral("finishDate"),
                                           utcDateTimeToString(QDateTime::currentDateTimeUtc())));
    QString guid;
    QObject context;
    desktop.request<AppServer::InvoiceClient>(
        [&](AppServer::InvoiceClient* module) {
            QObject::connect(module, &AppServer::InvoiceClient::sigInvoiceCreated, &context,
                             [&guid](const QString& made) { guid = made; });
            module->createInvoice(type, values);
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

// The named properties of the document as the server holds them; empty when it gave none.
inline QJsonObject storedDocument(CacheSessions::Desktop& desktop, const QString& guid, const QStringList& properties,
                                  AppServer::InvoiceClient::Type type = AppServer::InvoiceClient::Invoice)
{
    QJsonArray answer;
    bool answered = false;
    QObject context;
    const bool done = desktop.request<AppServer::InvoiceClient>(
        [&](AppServer::InvoiceClient* module) {
            QObject::connect(module, &AppServer::InvoiceClient::sigGetInvoiceProperties, &context,
                             [&](const QJsonArray& objects) {
                                 answer = objects;
                                 answered = true;
                             });
            module->getInvoiceProperties(type, {guid}, properties);
        },
        [&answered] { return answered; });
    return done && !answer.isEmpty() ? answer.first().toObject() : QJsonObject();
}

} // namespace BusinessDocuments
