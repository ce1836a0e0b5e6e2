#pragma once

#include "session/sharedbusinessdata.h"
#include "business/heldrecord.h"
#include "framework/imageptr.h"
#include "session/sessionobject.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

// One of the account's businesses as QML shows it: a thin view of a business record. A shared
// item takes the session's cached record of its guid, so that every view of one business shows
// one record that follows the server's changes; an unshared one (an editor's) holds a private
// record that only its owner fills and saves, and keeps it when the guid changes.
//
// Without a session there is no record: getters give empty values and setters do nothing.
//
// GUI thread only.
class BusinessListItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(BusinessListItem* object READ object CONSTANT)
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString street READ street WRITE setStreet NOTIFY changed)
    Q_PROPERTY(QString streetSuffix READ streetSuffix WRITE setStreetSuffix NOTIFY changed)
    Q_PROPERTY(QString city READ city WRITE setCity NOTIFY changed)
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY changed)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY changed)
    Q_PROPERTY(QString zipcode READ zipcode WRITE setZipcode NOTIFY changed)
    Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY changed)
    Q_PROPERTY(QString vatNumber READ vatNumber WRITE setVatNumber NOTIFY changed)
    Q_PROPERTY(QString taxNumber READ taxNumber WRITE setTaxNumber NOTIFY changed)
    Q_PROPERTY(QString regNumber READ regNumber WRITE setRegNumber NOTIFY changed)
    Q_PROPERTY(QString iban READ iban WRITE setIban NOTIFY changed)
    Q_PROPERTY(QString bic READ bic WRITE setBic NOTIFY changed)
    Q_PROPERTY(QString bank READ bank WRITE setBank NOTIFY changed)
    Q_PROPERTY(QString firm READ firm WRITE setFirm NOTIFY changed)
    Q_PROPERTY(QString offerValidity READ offerValidity WRITE setOfferValidity NOTIFY changed)
    Q_PROPERTY(QString offerConfirmation READ offerConfirmation WRITE setOfferConfirmation NOTIFY changed)
    Q_PROPERTY(QString paymentTerms READ paymentTerms WRITE setPaymentTerms NOTIFY changed)
    Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY changed)
    Q_PROPERTY(ImagePtr logo READ logo WRITE setLogo NOTIFY changed)
    Q_PROPERTY(QJsonArray taxes READ taxes WRITE setTaxes NOTIFY changed)
    Q_PROPERTY(QJsonArray numberTemplates READ numberTemplates WRITE setNumberTemplates NOTIFY changed)
    Q_PROPERTY(QDateTime lastModifiedTime READ lastModifiedTime NOTIFY changed)
    Q_PROPERTY(int invoiceId READ invoiceId WRITE setInvoiceId NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    // shared: take the session's record of the guid (loading it when new); else own a private
    // record for the item's whole life.
    explicit BusinessListItem(QObject* parent = nullptr, bool shared = true);

    BusinessListItem* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    // Null before the session is set.
    QSharedPointer<SharedBusinessData> record() const { return m_record.pointer(); }

    // Takes the record that the item's mode and guid call for.
    void aquireSharedData();
    // The record reloads from the server by the item's guid.
    void load();
    void fromJson(const QJsonObject& object);

    QString name() const;
    QString description() const;
    QString email() const;
    QString phone() const;
    QString street() const;
    QString streetSuffix() const;
    QString city() const;
    QString state() const;
    QString countryCode() const;
    QString zipcode() const;
    QString website() const;
    QString vatNumber() const;
    QString taxNumber() const;
    QString regNumber() const;
    QString iban() const;
    QString bic() const;
    QString bank() const;
    QString firm() const;
    QString offerValidity() const;
    QString offerConfirmation() const;
    QString paymentTerms() const;
    void setName(const QString& value);
    void setDescription(const QString& value);
    void setEmail(const QString& value);
    void setPhone(const QString& value);
    void setStreet(const QString& value);
    void setStreetSuffix(const QString& value);
    void setCity(const QString& value);
    void setState(const QString& value);
    void setCountryCode(const QString& value);
    void setZipcode(const QString& value);
    void setWebsite(const QString& value);
    void setVatNumber(const QString& value);
    void setTaxNumber(const QString& value);
    void setRegNumber(const QString& value);
    void setIban(const QString& value);
    void setBic(const QString& value);
    void setBank(const QString& value);
    void setFirm(const QString& value);
    void setOfferValidity(const QString& value);
    void setOfferConfirmation(const QString& value);
    void setPaymentTerms(const QString& value);

    bool hasLogo() const;
    ImagePtr logo() const;
    QJsonArray taxes() const;
    QJsonArray numberTemplates() const;
    QDateTime lastModifiedTime() const;
    int invoiceId() const;
    QColor color() const;
    // Six hex digits, or eight with a partial alpha; transparent gives "000000".
    QString colorAsString() const;
    // The guid of the stored logo file; empty without one.
    QString logoGuid() const;

    // Shows a picture not stored yet (the editor's pick before its upload).
    void setLogo(const ImagePtr& logo);
    // Shows the picture of the stored file fileGuid.
    void loadLogo(const QString& fileGuid);
    void setTaxes(const QJsonArray& taxes);
    void setNumberTemplates(const QJsonArray& templates);
    void setLastModifiedTime(const QDateTime& time);
    void setInvoiceId(int id);
    void setColor(const QColor& color);
    // Empty and "000000" mean transparent.
    void setColorFromString(const QString& text);

Q_SIGNALS:
    void guidChanged();
    void changed();

protected:
    void onSessionChanged() override;

private:
    QString m_guid;
    HeldRecord<BusinessListItem, SharedBusinessData> m_record;
};
