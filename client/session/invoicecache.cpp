/*
 * Shares invoice records by guid and reloads the stored one when a push names its guid. The table
 * judges what a session change means and is handed two callbacks for it: one renews the push
 * client, the other empties the records. Renewal tells the old client it is done before the next
 * is made.
 */
#include "invoicecache.h"

#include "business/invoiceclient.h"
#include "protocol/pushevent.h"

InvoiceCache::InvoiceCache(QObject* parent)
    : SessionObject(parent)
    , m_table(this)
{
}

InvoiceCache::~InvoiceCache()
{
    releasePushModule();
}

QSharedPointer<SharedInvoiceData> InvoiceCache::aquire(const QString& guid, bool load, bool invoiceOfferStyle)
{
    return m_table.aquire(guid, load, [invoiceOfferStyle] { return new SharedInvoiceData(invoiceOfferStyle); });
}

void InvoiceCache::onInvoiceModified(QString guid, QString)
{
    if (const QSharedPointer<SharedInvoiceData> record = m_table.find(guid))
        record->load(guid);
}

void InvoiceCache::clear()
{
    m_table.clear();
}

void InvoiceCache::onSessionChanged()
{
    m_table.followSession(this, &InvoiceCache::installPushListeners, &InvoiceCache::clear);
}

void InvoiceCache::installPushListeners()
{
    clear();
    releasePushModule();
    m_invoiceClient = session()->createClient<AppServer::InvoiceClient>(OrvoSession::Main);
    if (!m_invoiceClient) {
        // Nothing is logged here; the table stays empty until holders fill it again.
        clear();
        return;
    }
    m_invoiceClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("InvoiceServer"), QStringLiteral("InvoiceSetProperties"), QStringLiteral("InvoiceModified")));
    connect(m_invoiceClient.data(), &AppServer::InvoiceClient::sigPushInvoiceModified, this,
            &InvoiceCache::onInvoiceModified);
}

void InvoiceCache::releasePushModule()
{
    // The pointer turns null by itself once its client is deleted, so only a living one is told;
    // clearing it makes a second release do nothing.
    if (m_invoiceClient)
        m_invoiceClient->setDone();
    m_invoiceClient.clear();
}
