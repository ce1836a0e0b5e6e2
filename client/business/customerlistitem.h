#pragma once

#include "session/sharedcustomerdata.h"
#include "business/heldrecord.h"
#include "framework/imageptr.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

// One customer as QML shows it: a thin view of a customer record, shared with the session's
// cache or private (list rows filled from the list answer, editors), as BusinessListItem is.
// The rate reads and writes as German text through the default locale that the application sets.
//
// Without a session there is no record: getters give empty values and setters do nothing.
//
// GUI thread only.
class CustomerListItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(CustomerListItem* object READ object CONSTANT)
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
    Q_PROPERTY(QString firm READ firm WRITE setFirm NOTIFY changed)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY changed)
    Q_PROPERTY(ImagePtr photo READ photo WRITE setPhoto NOTIFY changed)
    Q_PROPERTY(QDateTime lastModifiedTime READ lastModifiedTime NOTIFY changed)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY changed)
    Q_PROPERTY(QString rateText READ rateText WRITE setRateText NOTIFY changed)
    Q_PROPERTY(double billingInterval READ billingInterval WRITE setBillingInterval NOTIFY changed)
    Q_PROPERTY(int billingIntervalMinutes READ billingIntervalMinutes WRITE setBillingIntervalMinutes NOTIFY changed)

public:
    // shared: take the session's record of the guid (loading it when new); else own a private
    // record for the item's whole life.
    explicit CustomerListItem(QObject* parent = nullptr, bool shared = true);

    CustomerListItem* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    // Null before the session is set.
    QSharedPointer<SharedCustomerData> record() const { return m_record.pointer(); }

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
    QString firm() const;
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
    void setFirm(const QString& value);

    // A week: the longest billing interval a user can type.
    static constexpr int MaxBillingIntervalMinutes = 10080;

    bool hasPhoto() const;
    ImagePtr photo() const;
    QDateTime lastModifiedTime() const;
    double rate() const;
    // The rate with two decimals in the default locale ("85,50" in German).
    QString rateText() const;
    // In seconds.
    double billingInterval() const;
    // Whole minutes, truncated.
    int billingIntervalMinutes() const;
    // The guid of the stored photo file; empty without one.
    QString photoGuid() const;

    // Shows a picture not stored yet (the editor's pick before its upload).
    void setPhoto(const ImagePtr& photo);
    // Shows the picture of the stored file fileGuid.
    void loadPhoto(const QString& fileGuid);
    void setLastModifiedTime(const QDateTime& time);
    void setRate(double rate);
    // Read in the default locale; a text that is no number there stores nothing and emits
    // changed(), so a bound field shows the stored rate again.
    void setRateText(const QString& text);
    void setBillingInterval(double seconds);
    // Clamped to 0 .. MaxBillingIntervalMinutes.
    void setBillingIntervalMinutes(int minutes);

Q_SIGNALS:
    void guidChanged();
    void changed();

protected:
    void onSessionChanged() override;

private:
    QString m_guid;
    HeldRecord<CustomerListItem, SharedCustomerData> m_record;
};
