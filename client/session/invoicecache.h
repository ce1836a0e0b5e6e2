#pragma once

#include "session/entitycachetable.h"
#include "session/sharedinvoicedata.h"
#include "session/sessionobject.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace AppServer {
class InvoiceClient;
}

// The session's invoice and offer records side by side (see EntityCacheTable for the pattern all
// caches share): one SharedInvoiceData per guid, loaded on first demand as the style of the
// first aquire says, reloaded when the server announces a change. A new document enters only
// through aquire. Every login and logout empties it; records that holders keep live on, detached. After a
// reconnect of the same user the records that holders still share stay and reload, the others go.
//
// One per client session, a QObject child of it. GUI thread only.
class InvoiceCache : public SessionObject
{
    Q_OBJECT

public:
    explicit InvoiceCache(QObject* parent = nullptr);
    ~InvoiceCache() override;

    // As TaskCache::aquire; invoiceOfferStyle (true: an offer) makes a new record of that style.
    // A stored record keeps the style it was made with, whatever this call asks.
    QSharedPointer<SharedInvoiceData> aquire(const QString& guid, bool load, bool invoiceOfferStyle);

protected Q_SLOTS:
    // A held record reloads with its own style; requestUserGuid plays no part.
    void onInvoiceModified(QString guid, QString requestUserGuid);
    void clear();

protected:
    void onSessionChanged() override;

private:
    // At every login: starts empty and renews the push module.
    void installPushListeners();
    void releasePushModule();

    EntityCacheTable<SharedInvoiceData> m_table;
    QPointer<AppServer::InvoiceClient> m_invoiceClient;
};
