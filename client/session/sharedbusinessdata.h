#pragma once

#include "session/cachedrecord.h"
#include "framework/imageptr.h"
#include "session/recordpicture.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

// One of the account's own companies as the whole session shares it (see BusinessCache): address,
// contact and bank data, tax numbers, the standard texts of its invoices and offers, its tax
// rates and number templates (kept as received), a colour and a logo.
//
// A shared record (stored in the cache) takes its logo from the session's image cache; an
// unshared one (a business not created yet) keeps a private logo record.
//
// The colour "000000" reads as transparent and transparent writes as "000000": the server keeps
// six digits, so an opaque black cannot survive a round trip.
//
// GUI thread only.
class SharedBusinessData : public CachedRecord
{
    Q_OBJECT

public:
    static constexpr int LoadTimeoutMs = 60000;

    explicit SharedBusinessData(bool isShared, QObject* parent = nullptr);

    // The properties a load asks for, in this order.
    static QStringList properties();

    void load(const QString& guid) override;
    // Takes every field of a business object (a load's answer or a list row) and emits changed()
    // once of its own.
    void fromJson(const QJsonObject& object);

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString email() const { return m_email; }
    QString phone() const { return m_phone; }
    QString street() const { return m_street; }
    QString streetSuffix() const { return m_streetSuffix; }
    QString city() const { return m_city; }
    QString state() const { return m_state; }
    QString country() const { return m_country; }
    QString zipcode() const { return m_zipcode; }
    QString website() const { return m_website; }
    QString vatNumber() const { return m_vatNumber; }
    QString taxNumber() const { return m_taxNumber; }
    QString regNumber() const { return m_regNumber; }
    QString iban() const { return m_iban; }
    QString bic() const { return m_bic; }
    QString bank() const { return m_bank; }
    QString firm() const { return m_firm; }
    QString paymentTerms() const { return m_paymentTerms; }
    QString offerValidity() const { return m_offerValidity; }
    QString offerConfirmation() const { return m_offerConfirmation; }
    QString logoGuid() const { return m_logo.fileGuid(); }
    QJsonArray taxes() const { return m_taxes; }
    QJsonArray numberTemplates() const { return m_numberTemplates; }
    QDateTime lastModifiedTime() const { return m_lastModifiedTime; }
    int invoiceId() const { return m_invoiceId; }
    bool isShared() const { return m_isShared; }
    QColor color() const { return m_color; }

    // Each stores a differing value and emits changed(); an equal one does nothing.
    void setName(const QString& value) { setField(m_name, value); }
    void setDescription(const QString& value) { setField(m_description, value); }
    void setEmail(const QString& value) { setField(m_email, value); }
    void setPhone(const QString& value) { setField(m_phone, value); }
    void setStreet(const QString& value) { setField(m_street, value); }
    void setStreetSuffix(const QString& value) { setField(m_streetSuffix, value); }
    void setCity(const QString& value) { setField(m_city, value); }
    void setState(const QString& value) { setField(m_state, value); }
    void setCountry(const QString& value) { setField(m_country, value); }
    void setZipcode(const QString& value) { setField(m_zipcode, value); }
    void setWebsite(const QString& value) { setField(m_website, value); }
    void setVatNumber(const QString& value) { setField(m_vatNumber, value); }
    void setTaxNumber(const QString& value) { setField(m_taxNumber, value); }
    void setRegNumber(const QString& value) { setField(m_regNumber, value); }
    void setIban(const QString& value) { setField(m_iban, value); }
    void setBic(const QString& value) { setField(m_bic, value); }
    void setBank(const QString& value) { setField(m_bank, value); }
    void setFirm(const QString& value) { setField(m_firm, value); }
    void setPaymentTerms(const QString& value) { setField(m_paymentTerms, value); }
    void setOfferValidity(const QString& value) { setField(m_offerValidity, value); }
    void setOfferConfirmation(const QString& value) { setField(m_offerConfirmation, value); }
    void setTaxes(const QJsonArray& value) { setField(m_taxes, value); }
    void setNumberTemplates(const QJsonArray& value) { setField(m_numberTemplates, value); }
    void setLastModifiedTime(const QDateTime& value) { setField(m_lastModifiedTime, value); }
    void setInvoiceId(int value) { setField(m_invoiceId, value); }
    void setColor(const QColor& value) { setField(m_color, value); }

    // Six or eight hex digits; transparent gives "000000".
    QString colorAsString() const;
    // Empty and "000000" mean transparent.
    void setColorFromString(const QString& text);
    static QColor colorFromText(const QString& text);

    // See RecordPicture::load: true when it has emitted changed() itself.
    bool loadLogo(const QString& fileGuid) { return m_logo.load(fileGuid); }
    // Null without a logo record.
    ImagePtr logo() const { return m_logo.imagePtr(); }
    // Every holder of the logo record sees the picture.
    void setLogo(const ImagePtr& logo) { m_logo.setImage(logo); }
    bool hasLogo() const { return m_logo.hasPicture(); }
    QSharedPointer<SharedImageData> logoRecord() const { return m_logo.record(); }

    // The data fields, logoGuid included; the logo record and isShared play no part.
    bool operator==(const SharedBusinessData& other) const;
    bool operator!=(const SharedBusinessData& other) const { return !(*this == other); }

private:
    QString m_name;
    QString m_description;
    QString m_email;
    QString m_phone;
    QString m_street;
    QString m_streetSuffix;
    QString m_city;
    QString m_state;
    QString m_country;
    QString m_zipcode;
    QString m_website;
    QString m_vatNumber;
    QString m_taxNumber;
    QString m_regNumber;
    QString m_iban;
    QString m_bic;
    QString m_bank;
    QString m_firm;
    QString m_paymentTerms;
    QString m_offerValidity;
    QString m_offerConfirmation;
    QJsonArray m_taxes;
    QJsonArray m_numberTemplates;
    QDateTime m_lastModifiedTime;
    int m_invoiceId = 0;
    bool m_isShared;
    QColor m_color = Qt::transparent;
    RecordPicture m_logo;
};
