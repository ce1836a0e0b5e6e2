#include "opencustomer.h"

#include "business/customerclient.h"
#include "business/customerfilecontexts.h"
#include "business/pendingpicture.h"
#include "country/country.h"
#include "country/countrydb.h"
#include "files/filetransfermanager.h"
#include "files/filetransferrequest.h"
#include "files/filetransferresponse.h"
#include "foundation/asyncresult.h"
#include "framework/dirtyobject.h"
#include "framework/imagecache.h"
#include "framework/modulefailurerelay.h"
#include "framework/othermodify.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"

#include <QImage>

using AppServer::CustomerClient;
using AppServer::DispatchResult;
using AppServer::EventData;

// What a save learnt by the time the editor is idle again.
struct OpenCustomer::SaveOutcome
{
    bool confirmed = false;
    bool pictureFailed = false;
    bool pictureStored = false;
    // The failure's response code, or ResponseText::Timeout.
    int code = ResponseText::Timeout;
};

OpenCustomer::OpenCustomer(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_item(new CustomerListItem(this, false))
    , m_pendingPhoto(new PendingPicture(busyObject(), this))
{
    busyObject()->connectBusyObject(m_item->busyObject());
    // Values that a load fills in are no user's change.
    connect(m_item, &CustomerListItem::changed, this, [this] {
        if (busyObject()->count() <= 0)
            m_dirtyObject->setToDirty();
    });
    connect(m_item, &CustomerListItem::guidChanged, this, &OpenCustomer::guidChanged);
    connect(m_pendingPhoto, &PendingPicture::shown, this, [this](const ImagePtr& picture) {
        m_item->setPhoto(picture);
        // A choice is a change even when it was prepared while the editor was busy.
        m_dirtyObject->setToDirty();
    });
    connect(m_pendingPhoto, &PendingPicture::refused, this, &OpenCustomer::pictureRefused);
}

OpenCustomer::~OpenCustomer()
{
    releasePushClient();
}

bool OpenCustomer::hasPendingPhoto() const
{
    return m_pendingPhoto->isPending();
}

// Loading ------------------------------------------------------------------------------------

void OpenCustomer::load(const QString& guid)
{
    busyObject()->runWhenIdle([this, guid] {
        if (!session())
            return;
        // What the server holds replaces every change, the chosen photo included.
        m_pendingPhoto->drop();
        m_item->setGuid(guid);
        m_item->load();
        busyObject()->runWhenIdle([this] {
            m_dirtyObject->clear();
            Q_EMIT loaded();
        });
    });
}

void OpenCustomer::refresh()
{
    load(guid());
}

void OpenCustomer::clear()
{
    m_item->setGuid(QString());
}

void OpenCustomer::setCountryFromCode(const QString& code)
{
    if (const AppServer::Country* country = AppServer::CountryDb::instance()->countryFromCode(code))
        m_item->setCountryCode(country->code());
}

// Saving -------------------------------------------------------------------------------------

AsyncResult* OpenCustomer::save()
{
    auto* result = new AsyncResult(this);
    // Not dropped while a load, save or picture is under way: the values leave once it is over.
    busyObject()->runWhenIdle([this, result] { startSave(result); });
    return result;
}

void OpenCustomer::startSave(AsyncResult* result)
{
    auto outcome = std::make_shared<SaveOutcome>();
    auto* client = session() ? session()->createClient<CustomerClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        finishSave(result, outcome, false);
        return;
    }
    const QString savedGuid = guid();
    const bool creating = savedGuid.isEmpty();
    m_saveMode = creating ? Creating : Updating;
    busyObject()->busyDuringObjectLifetime(client);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [outcome](int code) { outcome->code = code; });
    if (creating) {
        connect(client, &CustomerClient::sigCustomerCreated, this, [this, outcome](const QString& made) {
            outcome->confirmed = true;
            m_item->setGuid(made);
            storePicture(made, outcome);
        });
        client->createCustomer(saveValues());
    } else {
        connect(client, &CustomerClient::sigCustomerSetProperties, this, [this, outcome, savedGuid] {
            outcome->confirmed = true;
            storePicture(savedGuid, outcome);
        });
        client->setCustomerProperties(savedGuid, saveValues());
    }
    client->setDone();
    busyObject()->runWhenIdle([this, result, outcome, creating] { finishSave(result, outcome, creating); });
}

void OpenCustomer::storePicture(const QString& guid, const std::shared_ptr<SaveOutcome>& outcome)
{
    FileTransferRequest request;
    if (m_pendingPhoto->isPending()) {
        // Naming the stored photo replaces the whole set of pictures; none yet makes a new set.
        request.configureUpload(m_item->photoGuid(), guid,
                                AppServer::CustomerFileContexts::instance()->text(AppServer::CustomerFileContexts::AvatarFull),
                                QUrl::fromLocalFile(m_pendingPhoto->fileName()), QString());
    } else if (!m_item->photoGuid().isEmpty() && !m_item->hasPhoto()) {
        // The photo was removed.
        request.configureDelete(m_item->photoGuid());
    } else {
        return;
    }
    FileTransferResponse* response = session()->fileTransferManager()->queue(request);
    if (!response) {
        outcome->pictureFailed = true;
        return;
    }
    busyObject()->connectBusyObject(response->busyObject());
    connect(response, &FileTransferResponse::finished, this, [outcome](FileTransferResponse::FinishCode code) {
        if (code == FileTransferResponse::Ok)
            outcome->pictureStored = true;
        else
            outcome->pictureFailed = true;
    });
}

void OpenCustomer::finishSave(AsyncResult* result, const std::shared_ptr<SaveOutcome>& outcome, bool creating)
{
    m_saveMode = NotSaving;
    if (!outcome->confirmed || outcome->pictureFailed) {
        // The typed values and a chosen photo stay for the next try.
        const int code = outcome->confirmed ? int(DispatchResult::ExecError) : outcome->code;
        result->setError(code);
        result->setFinished();
        Q_EMIT saveFailed(ResponseText::forCode(code));
        return;
    }
    m_dirtyObject->clear();
    m_pendingPhoto->drop();
    result->setSuccess();
    result->setFinished();
    if (creating)
        Q_EMIT created();
    else
        Q_EMIT saved();
    // The item shows the stored photo that the record names from now on.
    if (outcome->pictureStored)
        refresh();
}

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

// Pictures -----------------------------------------------------------------------------------

void OpenCustomer::setPhotoImage(const QVariant& image)
{
    m_pendingPhoto->chooseImage(image.value<QImage>());
}

void OpenCustomer::setPhoto(const QUrl& url)
{
    m_pendingPhoto->chooseFile(url);
}

void OpenCustomer::onImageChanged(const QString& guid, const QString&, const QString&)
{
    if (guid == m_item->photoGuid() && !m_dirtyObject->otherModify()->active())
        m_item->loadPhoto(guid);
}

void OpenCustomer::onImageDeleted(const QString& guid, const QString&, const QString&)
{
    if (guid == m_item->photoGuid() && !m_dirtyObject->otherModify()->active())
        m_item->loadPhoto(QString());
}

// Notices ------------------------------------------------------------------------------------

void OpenCustomer::onCustomerModified(const QString& guid, const QString& requestUserGuid)
{
    if (guid != m_item->guid() || !session())
        return;
    if (requestUserGuid != session()->loggedInUserGuid()) {
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    // A customer editor reloads only when nothing of the user's is at stake.
    if (!m_dirtyObject->dirty() && m_saveMode == NotSaving)
        load(guid);
}

void OpenCustomer::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenCustomer::onLoggedIn);
    connect(session()->imageCache(), &ImageCache::imageChanged, this, &OpenCustomer::onImageChanged);
    connect(session()->imageCache(), &ImageCache::imageDeleted, this, &OpenCustomer::onImageDeleted);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void OpenCustomer::onLoggedIn()
{
    releasePushClient();
    m_pushClient = session()->createClient<CustomerClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(CustomerClient::pushIds().at(CustomerClient::CustomerModifiedPush));
    connect(m_pushClient.data(), &CustomerClient::sigPushCustomerModified, this, &OpenCustomer::onCustomerModified);
}

void OpenCustomer::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
