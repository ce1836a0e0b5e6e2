#pragma once

#include "session/cachedrecord.h"
#include "framework/imageptr.h"
#include "session/recordpicture.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// One customer as the whole session shares it (see CustomerCache): address and contact data,
// VAT number, the rate and billing interval that invoice line items use, and a photo.
//
// A shared record (stored in the cache) takes its photo from the session's image cache; an
// unshared one (a customer not created yet) keeps a private photo record.
//
// GUI thread only.
class SharedCustomerData : public CachedRecord
{
    Q_OBJECT

public:
    static constexpr int LoadTimeoutMs = 60000;

    explicit SharedCustomerData(bool isShared, QObject* parent = nullptr);

    // The properties a load asks for, in this order; customer lists ask for the same, so that
    // their rows fill records through fromJson().
    static QStringList properties();

    void load(const QString& guid) override;
    // Takes every field of a customer object and emits changed() once of its own.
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
    QString firm() const { return m_firm; }
    QString vatNumber() const { return m_vatNumber; }
    QString photoGuid() const { return m_photo.fileGuid(); }
    bool isShared() const { return m_isShared; }
    QDateTime lastModifiedTime() const { return m_lastModifiedTime; }
    double rate() const { return m_rate; }
    // In seconds.
    double billingInterval() const { return m_billingInterval; }

    // Each stores a differing value and emits changed(); an equal one does nothing. The numbers
    // compare fuzzily here (qFuzzyCompare), exactly in operator==.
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
    void setFirm(const QString& value) { setField(m_firm, value); }
    void setVatNumber(const QString& value) { setField(m_vatNumber, value); }
    void setLastModifiedTime(const QDateTime& value) { setField(m_lastModifiedTime, value); }
    void setRate(double value) { setFuzzyField(m_rate, value); }
    void setBillingInterval(double value) { setFuzzyField(m_billingInterval, value); }

    // See RecordPicture::load: true when it has emitted changed() itself.
    bool loadPhoto(const QString& fileGuid) { return m_photo.load(fileGuid); }
    // Null without a photo record.
    ImagePtr photo() const { return m_photo.imagePtr(); }
    // Every holder of the photo record sees the picture.
    void setPhoto(const ImagePtr& photo) { m_photo.setImage(photo); }
    bool hasPhoto() const { return m_photo.hasPicture(); }
    QSharedPointer<SharedImageData> photoRecord() const { return m_photo.record(); }

    // The data fields, photoGuid included, numbers exactly; the photo record and isShared play
    // no part.
    bool operator==(const SharedCustomerData& other) const;
    bool operator!=(const SharedCustomerData& other) const { return !(*this == other); }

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
    QString m_firm;
    QString m_vatNumber;
    bool m_isShared;
    QDateTime m_lastModifiedTime;
    double m_rate = 0;
    double m_billingInterval = 0;
    RecordPicture m_photo;
};
