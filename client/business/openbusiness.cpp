#include "openbusiness.h"

#include "business/businessclient.h"
#include "business/businessfilecontexts.h"
#include "business/businesssetproperties.h"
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
#include <QJsonObject>

using AppServer::BusinessClient;
using AppServer::DispatchResult;
using AppServer::EventData;

// What a save learnt by the time the editor is idle again.
struct OpenBusiness::SaveOutcome
{
    bool confirmed = false;
    bool pictureFailed = false;
    bool pictureStored = false;
    // The failure's response code, or ResponseText::Timeout.
    int code = ResponseText::Timeout;
};

OpenBusiness::OpenBusiness(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_item(new BusinessListItem(this, false))
    , m_pendingLogo(new PendingPicture(busyObject(), this))
{
    busyObject()->connectBusyObject(m_item->busyObject());
    // Values that a load or the number's read-back fill in are no user's change.
    connect(m_item, &BusinessListItem::changed, this, [this] {
        if (busyObject()->count() <= 0)
            m_dirtyObject->setToDirty();
    });
    connect(m_item, &BusinessListItem::guidChanged, this, &OpenBusiness::guidChanged);
    connect(m_pendingLogo, &PendingPicture::shown, this, [this](const ImagePtr& picture) {
        m_item->setLogo(picture);
        // A choice is a change even when it was prepared while the editor was busy.
        m_dirtyObject->setToDirty();
    });
    connect(m_pendingLogo, &PendingPicture::refused, this, &OpenBusiness::pictureRefused);
}

OpenBusiness::~OpenBusiness()
{
    releasePushClient();
}

bool OpenBusiness::hasPendingLogo() const
{
    return m_pendingLogo->isPending();
}

// Loading ------------------------------------------------------------------------------------

void OpenBusiness::load(const QString& guid)
{
    busyObject()->runWhenIdle([this, guid] {
        if (!session())
            return;
        // What the server holds replaces every change, the chosen logo included.
        m_pendingLogo->drop();
        m_item->setGuid(guid);
        m_item->load();
        busyObject()->runWhenIdle([this] {
            m_dirtyObject->clear();
            Q_EMIT loaded();
        });
    });
}

void OpenBusiness::refresh()
{
    load(guid());
}

void OpenBusiness::clear()
{
    m_item->setGuid(QString());
}

void OpenBusiness::setCountryFromCode(const QString& code)
{
    if (const AppServer::Country* country = AppServer::CountryDb::instance()->countryFromCode(code))
        m_item->setCountryCode(country->code());
}

// Saving -------------------------------------------------------------------------------------

AsyncResult* OpenBusiness::save()
{
    auto* result = new AsyncResult(this);
    // Not dropped while a load, save or picture is under way: the values leave once it is over.
    busyObject()->runWhenIdle([this, result] { startSave(result); });
    return result;
}

void OpenBusiness::startSave(AsyncResult* result)
{
    auto outcome = std::make_shared<SaveOutcome>();
    auto* client = session() ? session()->createClient<BusinessClient>(OrvoSession::Main) : nullptr;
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
        connect(client, &BusinessClient::sigBusinessCreated, this, [this, outcome](const QString& made) {
            outcome->confirmed = true;
            m_item->setGuid(made);
            storePicture(made, outcome);
        });
        client->createBusiness(saveValues());
    } else {
        connect(client, &BusinessClient::sigBusinessSetProperties, this, [this, outcome, savedGuid] {
            outcome->confirmed = true;
            storePicture(savedGuid, outcome);
        });
        client->setBusinessProperties(savedGuid, saveValues());
    }
    client->setDone();
    busyObject()->runWhenIdle([this, result, outcome, creating] { finishSave(result, outcome, creating); });
}

void OpenBusiness::storePicture(const QString& guid, const std::shared_ptr<SaveOutcome>& outcome)
{
    FileTransferRequest request;
    if (m_pendingLogo->isPending()) {
        // Naming the stored logo replaces the whole set of pictures; none yet makes a new set.
        request.configureUpload(m_item->logoGuid(), guid,
                                AppServer::BusinessFileContexts::instance()->text(AppServer::BusinessFileContexts::AvatarFull),
                                QUrl::fromLocalFile(m_pendingLogo->fileName()), QString());
    } else if (!m_item->logoGuid().isEmpty() && !m_item->hasLogo()) {
        // The logo was removed.
        request.configureDelete(m_item->logoGuid());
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

void OpenBusiness::finishSave(AsyncResult* result, const std::shared_ptr<SaveOutcome>& outcome, bool creating)
{
    m_saveMode = NotSaving;
    if (!outcome->confirmed || outcome->pictureFailed) {
        // The typed values and a chosen logo stay for the next try.
        const int code = outcome->confirmed ? int(DispatchResult::ExecError) : outcome->code;
        result->setError(code);
        result->setFinished();
        Q_EMIT saveFailed(ResponseText::forCode(code));
        return;
    }
    m_dirtyObject->clear();
    m_pendingLogo->drop();
    result->setSuccess();
    result->setFinished();
    if (creating)
        Q_EMIT created();
    else
        Q_EMIT saved();
    // The item shows the stored logo that the record names from now on.
    if (outcome->pictureStored)
        refresh();
}

QList<EventData> OpenBusiness::saveValues() const
{
    const BusinessListItem* b = m_item;
    return {EventData(QStringLiteral("name"), b->name()),
            EventData(QStringLiteral("annotation"), b->description()),
            EventData(QStringLiteral("email"), b->email()),
            EventData(QStringLiteral("phonenumber"), b->phone()),
            EventData(QStringLiteral("street"), b->street()),
            EventData(QStringLiteral("streetSuffix"), b->streetSuffix()),
            EventData(QStringLiteral("city"), b->city()),
            EventData(QStringLiteral("state"), b->state()),
            EventData(QStringLiteral("country"), b->countryCode()),
            EventData(QStringLiteral("zipcode"), b->zipcode()),
            EventData(QStringLiteral("website"), b->website()),
            EventData(QStringLiteral("vatNumber"), b->vatNumber()),
            EventData(QStringLiteral("taxNumber"), b->taxNumber()),
            EventData(QStringLiteral("regNumber"), b->regNumber()),
            EventData(QStringLiteral("iban"), b->iban()),
            EventData(QStringLiteral("bic"), b->bic()),
            EventData(QStringLiteral("bank"), b->bank()),
            EventData(QStringLiteral("firm"), b->firm()),
            EventData(QStringLiteral("taxes"), b->taxes().toVariantList()),
            EventData(QStringLiteral("numberTemplates"), b->numberTemplates().toVariantList()),
            EventData(QStringLiteral("paymentTerms"), b->paymentTerms()),
            EventData(QStringLiteral("offerValidity"), b->offerValidity()),
            EventData(QStringLiteral("offerConfirmation"), b->offerConfirmation()),
            EventData(QStringLiteral("color"), b->colorAsString())};
}

// Pictures -----------------------------------------------------------------------------------

void OpenBusiness::setLogoImage(const QVariant& image)
{
    m_pendingLogo->chooseImage(image.value<QImage>());
}

void OpenBusiness::setLogo(const QUrl& url)
{
    m_pendingLogo->chooseFile(url);
}

void OpenBusiness::onImageChanged(const QString& guid, const QString&, const QString&)
{
    if (guid == m_item->logoGuid() && !m_dirtyObject->otherModify()->active())
        m_item->loadLogo(guid);
}

void OpenBusiness::onImageDeleted(const QString& guid, const QString&, const QString&)
{
    if (guid == m_item->logoGuid() && !m_dirtyObject->otherModify()->active())
        m_item->loadLogo(QString());
}

// Running number -----------------------------------------------------------------------------

QString OpenBusiness::invoiceIdTooLowTitle()
{
    return tr("Nummer zu niedrig");
}

QString OpenBusiness::invoiceIdTooLowText(int storedId)
{
    return tr("Die neue Laufnummer muss größer als die letzte Laufnummer die einem Angebot oder einer Rechnung "
              "zugewiesen wurde. (%1)")
        .arg(storedId);
}

void OpenBusiness::setInvoiceId(int value)
{
    if (value < 0) {
        Q_EMIT invoiceIdRefused(tr("Die Laufnummer darf nicht negativ sein."));
        return;
    }
    auto* client = session() ? session()->createClient<BusinessClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    const QString target = guid();
    busyObject()->busyDuringObjectLifetime(client);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [this](int code) { Q_EMIT saveFailed(ResponseText::forCode(code)); });
    connect(client, &BusinessClient::sigBusinessSetProperties, this,
            [this, target, value] { readBackInvoiceId(target, value); });
    client->setBusinessProperties(target, {EventData(QStringLiteral("invoiceId"), value)});
    client->setDone();
}

void OpenBusiness::readBackInvoiceId(const QString& guid, int value)
{
    auto* client = session() ? session()->createClient<BusinessClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &BusinessClient::sigGetBusinessProperties, this, [this, value](const QJsonArray& objects) {
        if (objects.isEmpty())
            return;
        const int stored = objects.first().toObject().value(QStringLiteral("invoiceId")).toInt();
        // The editor is still busy: the number read back does not make it dirty.
        m_item->setInvoiceId(stored);
        Q_EMIT invoiceIdSet(stored == value);
    });
    client->getBusinessProperties({guid}, {QStringLiteral("invoiceId")});
    client->setDone();
}

// Notices ------------------------------------------------------------------------------------

void OpenBusiness::onBusinessModified(const QString& guid, const QString& requestUserGuid)
{
    if (guid != m_item->guid() || !session())
        return;
    if (requestUserGuid != session()->loggedInUserGuid()) {
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    const bool dirty = m_dirtyObject->dirty();
    if ((!dirty && m_saveMode == NotSaving) || (dirty && m_saveMode == Updating))
        load(guid);
}

void OpenBusiness::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenBusiness::onLoggedIn);
    connect(session()->imageCache(), &ImageCache::imageChanged, this, &OpenBusiness::onImageChanged);
    connect(session()->imageCache(), &ImageCache::imageDeleted, this, &OpenBusiness::onImageDeleted);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void OpenBusiness::onLoggedIn()
{
    releasePushClient();
    m_pushClient = session()->createClient<BusinessClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(BusinessClient::pushIds().at(BusinessClient::BusinessModifiedPush));
    connect(m_pushClient.data(), &BusinessClient::sigPushBusinessModified, this, &OpenBusiness::onBusinessModified);
}

void OpenBusiness::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
