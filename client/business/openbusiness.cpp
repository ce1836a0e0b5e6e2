/*
 * Adapts the general record editor to businesses: the overrides pass guid, picture and values
 * between RecordEditor and a private BusinessListItem, and turn a save into a create or an update
 * on a BusinessClient. The running number takes its own path: setInvoiceId() sends it at once,
 * apart from the other values, and readBackInvoiceId() then fetches what the server really stored
 * and reports whether it is the number asked for. Those two steps each use a client of their own,
 * and the second starts only after the server has confirmed the first.
 */
#include "openbusiness.h"

#include "business/businessclient.h"
#include "business/businessfilecontexts.h"
#include "business/businesssetproperties.h"
#include "business/pendingpicture.h"
#include "framework/modulefailurerelay.h"
#include "framework/responsetext.h"
#include "protocol/eventdata.h"

#include <QImage>
#include <QJsonObject>

using AppServer::BusinessClient;
using AppServer::ClientModule;
using AppServer::EventData;

OpenBusiness::OpenBusiness(QObject* parent)
    : RecordEditor(parent)
    , m_item(new BusinessListItem(this, false))
{
    attachItem(m_item);
    // Values that a load or the number's read-back fill in are no user's change.
    connect(m_item, &BusinessListItem::changed, this, &OpenBusiness::onItemChanged);
    // The guid lives in the item alone, so its signal is passed on for the editor's own guid
    // property.
    connect(m_item, &BusinessListItem::guidChanged, this, &OpenBusiness::guidChanged);
}

bool OpenBusiness::hasPendingLogo() const
{
    return pendingPicture()->isPending();
}

void OpenBusiness::setLogoImage(const QVariant& image)
{
    // A variant that holds no image gives a null QImage here.
    pendingPicture()->chooseImage(image.value<QImage>());
}

void OpenBusiness::setLogo(const QUrl& url)
{
    pendingPicture()->chooseFile(url);
}

// The item -----------------------------------------------------------------------------------

void OpenBusiness::setItemGuid(const QString& guid)
{
    // The item's record is private, so a new guid leaves the shown values as they are until
    // loadItem() fetches those of the new business. The guid must be set first, as the load goes
    // by it.
    m_item->setGuid(guid);
}

void OpenBusiness::loadItem()
{
    m_item->load();
}

void OpenBusiness::setItemCountryCode(const QString& code)
{
    m_item->setCountryCode(code);
}

QString OpenBusiness::pictureGuid() const
{
    return m_item->logoGuid();
}

bool OpenBusiness::hasPicture() const
{
    return m_item->hasLogo();
}

void OpenBusiness::showPicture(const ImagePtr& picture)
{
    m_item->setLogo(picture);
}

void OpenBusiness::loadPicture(const QString& fileGuid)
{
    m_item->loadLogo(fileGuid);
}

QString OpenBusiness::pictureContext() const
{
    return AppServer::BusinessFileContexts::instance()->text(AppServer::BusinessFileContexts::AvatarFull);
}

// The module ---------------------------------------------------------------------------------

ClientModule* OpenBusiness::createModule()
{
    return session()->createClient<BusinessClient>(OrvoSession::Main);
}

void OpenBusiness::sendValues(ClientModule* module, const QString& guid,
                              const std::function<void(const QString&)>& confirmed)
{
    // The cast is unchecked: module must be a BusinessClient, as createModule() makes it.
    auto* client = static_cast<BusinessClient*>(module);
    if (guid.isEmpty()) {
        // On creation the signal itself supplies the string for confirmed. The update below
        // already knows its guid and captures it, together with a copy of confirmed, since both
        // references may be gone when the answer comes. Both branches connect before sending and
        // leave setDone() to the caller.
        connect(client, &BusinessClient::sigBusinessCreated, this, confirmed);
        client->createBusiness(saveValues());
    } else {
        connect(client, &BusinessClient::sigBusinessSetProperties, this, [confirmed, guid] { confirmed(guid); });
        client->setBusinessProperties(guid, saveValues());
    }
}

void OpenBusiness::listenToChanges(ClientModule* module)
{
    auto* client = static_cast<BusinessClient*>(module);
    client->listenToPushEvent(BusinessClient::pushIds().at(BusinessClient::BusinessModifiedPush));
    connect(client, &BusinessClient::sigPushBusinessModified, this, &OpenBusiness::onRecordModified);
}

QList<EventData> OpenBusiness::saveValues() const
{
    // Every save sends this whole set, changed or not, so a field the user emptied is sent empty.
    // Some keys differ from the getters: description goes out as annotation, phone as phonenumber,
    // countryCode as country. The running number is left out; only setInvoiceId() sends it.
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

// Running number -----------------------------------------------------------------------------

QString OpenBusiness::invoiceIdTooLowTitle()
{
    return tr("Nummer zu niedrig");
}

QString OpenBusiness::invoiceIdTooLowText(int storedId)
{
    // The number is filled in after tr(), so the lookup uses the constant text; 1042 ends the
    // notice with (1042).
    return tr("Die neue Laufnummer muss größer als die letzte Laufnummer die einem Angebot oder einer Rechnung "
              "zugewiesen wurde. (%1)")
        .arg(storedId);
}

void OpenBusiness::setInvoiceId(int value)
{
    // Zero is let through; only negative values stop here, before any client is created.
    if (value < 0) {
        Q_EMIT invoiceIdRefused(tr("Die Laufnummer darf nicht negativ sein."));
        return;
    }
    auto* client = session() ? session()->createClient<BusinessClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    // Kept by value so that the read-back asks for the business whose number was set, even if the
    // editor shows another guid by then.
    const QString target = guid();
    busyObject()->busyDuringObjectLifetime(client);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [this](int code) { Q_EMIT saveFailed(ResponseText::forCode(code)); });
    // The confirmation alone does not tell which number now holds, since the server may keep a
    // higher one, so the value is read back.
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
        // With no object in the answer, the item keeps its number and invoiceIdSet() is not
        // emitted.
        if (objects.isEmpty())
            return;
        // If 80 was already given out, asking for 50 reads back 80 and reports false; asking for
        // 100 reads back 100 and reports true. A missing or non-numeric field reads as 0.
        const int stored = objects.first().toObject().value(QStringLiteral("invoiceId")).toInt();
        // The editor is still busy: the number read back does not make it dirty.
        m_item->setInvoiceId(stored);
        // Emitted after the item is updated, so a listener can take the stored number from it for
        // invoiceIdTooLowText().
        Q_EMIT invoiceIdSet(stored == value);
    });
    client->getBusinessProperties({guid}, {QStringLiteral("invoiceId")});
    client->setDone();
}
