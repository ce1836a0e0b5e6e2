/*
 * Fits the general load, save and picture steps of RecordEditor to a customer. The base class
 * decides when something happens; the overrides here say what it means for m_item and which
 * CustomerClient call carries it. The item's changed signal feeds the base's dirty state, and a
 * chosen photo goes through the base's pending picture before it reaches the item or the server.
 */
#include "opencustomer.h"

#include "business/customerclient.h"
#include "business/customerfilecontexts.h"
#include "business/pendingpicture.h"
#include "protocol/eventdata.h"

#include <QImage>

using AppServer::ClientModule;
using AppServer::CustomerClient;
using AppServer::EventData;

OpenCustomer::OpenCustomer(QObject* parent)
    : RecordEditor(parent)
    , m_item(new CustomerListItem(this, false))
{
    // Creates the pending picture that the photo setters, load() and save() use, so it comes
    // before any of them can be called.
    attachItem(m_item);
    // Values that a load fills in are no user's change.
    connect(m_item, &CustomerListItem::changed, this, &OpenCustomer::onItemChanged);
    connect(m_item, &CustomerListItem::guidChanged, this, &OpenCustomer::guidChanged);
}

bool OpenCustomer::hasPendingPhoto() const
{
    return pendingPicture()->isPending();
}

void OpenCustomer::setPhotoImage(const QVariant& image)
{
    // A variant that cannot give a QImage yields a null image, which is refused while a photo
    // prepared earlier stays pending.
    pendingPicture()->chooseImage(image.value<QImage>());
}

void OpenCustomer::setPhoto(const QUrl& url)
{
    pendingPicture()->chooseFile(url);
}

// The item -----------------------------------------------------------------------------------

void OpenCustomer::setItemGuid(const QString& guid)
{
    m_item->setGuid(guid);
}

void OpenCustomer::loadItem()
{
    m_item->load();
}

void OpenCustomer::setItemCountryCode(const QString& code)
{
    m_item->setCountryCode(code);
}

QString OpenCustomer::pictureGuid() const
{
    return m_item->photoGuid();
}

bool OpenCustomer::hasPicture() const
{
    // A photo guid without a photo is how storePicture() recognises a removed photo and deletes
    // the stored one.
    return m_item->hasPhoto();
}

void OpenCustomer::showPicture(const ImagePtr& picture)
{
    m_item->setPhoto(picture);
}

void OpenCustomer::loadPicture(const QString& fileGuid)
{
    m_item->loadPhoto(fileGuid);
}

QString OpenCustomer::pictureContext() const
{
    return AppServer::CustomerFileContexts::instance()->text(AppServer::CustomerFileContexts::AvatarFull);
}

// The module ---------------------------------------------------------------------------------

ClientModule* OpenCustomer::createModule()
{
    return session()->createClient<CustomerClient>(OrvoSession::Main);
}

void OpenCustomer::sendValues(ClientModule* module, const QString& guid,
                              const std::function<void(const QString&)>& confirmed)
{
    // Holds because the base class passes in what createModule() made.
    auto* client = static_cast<CustomerClient*>(module);
    // Only a creation has to learn its guid from the reply; an update hands back the one it was
    // given. Either way the reply is connected before the request leaves.
    if (guid.isEmpty()) {
        connect(client, &CustomerClient::sigCustomerCreated, this, confirmed);
        client->createCustomer(saveValues());
    } else {
        connect(client, &CustomerClient::sigCustomerSetProperties, this, [confirmed, guid] { confirmed(guid); });
        client->setCustomerProperties(guid, saveValues());
    }
}

void OpenCustomer::listenToChanges(ClientModule* module)
{
    auto* client = static_cast<CustomerClient*>(module);
    client->listenToPushEvent(CustomerClient::pushIds().at(CustomerClient::CustomerModifiedPush));
    connect(client, &CustomerClient::sigPushCustomerModified, this, &OpenCustomer::onRecordModified);
}

// Lists the same fields for a creation and an update, changed or not, read at the moment of
// sending. The photo is not among them: storePicture() sends it after the confirmation.
QList<EventData> OpenCustomer::saveValues() const
{
    const CustomerListItem* c = m_item;
    return {EventData(QStringLiteral("name"), c->name()),
            EventData(QStringLiteral("annotation"), c->description()),
            EventData(QStringLiteral("email"), c->email()),
            EventData(QStringLiteral("phonenumber"), c->phone()),
            EventData(QStringLiteral("street"), c->street()),
            EventData(QStringLiteral("streetSuffix"), c->streetSuffix()),
            EventData(QStringLiteral("city"), c->city()),
            EventData(QStringLiteral("state"), c->state()),
            EventData(QStringLiteral("country"), c->countryCode()),
            EventData(QStringLiteral("zipcode"), c->zipcode()),
            EventData(QStringLiteral("website"), c->website()),
            EventData(QStringLiteral("firm"), c->firm()),
            EventData(QStringLiteral("vatNumber"), c->vatNumber()),
            EventData(QStringLiteral("rate"), c->rate()),
            EventData(QStringLiteral("interval"), c->billingInterval())};
}
