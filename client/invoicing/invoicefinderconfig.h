#pragma once

#include "invoicing/invoicefindervalues.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

class AbstractSettings;

// The search options of the invoice finder or of the offer finder, kept per user on the server
// as the settings document named by filename ("InvoiceFinderConfig", "OfferFinderConfig"), so that
// the two finders keep separate options and each follows the user to any machine.
//
// Until the document is loaded the values are empty (no sort role, no statuses, both flags false)
// and isDefault is true. Each load, and clear(), applies every value through its setter. Sort role,
// status filter, direction and the all-customers switch each set one bit of the modified-property
// flags while they differ from their defaults; the business and customer guids take no part.
//
// GUI thread only.
class InvoiceFinderConfig : public SessionObject
{
    Q_OBJECT
    /// The statuses shown, as status values; order counts when compared with the default.
    Q_PROPERTY(QJsonArray statusFilter READ statusFilter WRITE setStatusFilter NOTIFY statusFilterChanged)
    /// "status" or "lastModifiedTime".
    Q_PROPERTY(QString sortRole READ sortRole WRITE setSortRole NOTIFY sortRoleChanged)
    /// The business whose records the list shows; empty for all.
    Q_PROPERTY(QString businessGuid READ businessGuid WRITE setBusinessGuid NOTIFY businessGuidChanged)
    /// Kept, loaded and stored for the finder's views.
    Q_PROPERTY(QString customerGuid READ customerGuid WRITE setCustomerGuid NOTIFY customerGuidChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged)
    /// Kept, loaded and stored for the finder's views.
    Q_PROPERTY(bool allCustomers READ allCustomers WRITE setAllCustomers NOTIFY allCustomersChanged)
    /// True while no tracked value differs from its default.
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY isDefaultChanged)
    /// Name of the settings document on the server.
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)

public:
    // Bits of the modified-property flags.
    enum ModifiedProperty
    {
        SortRoleModified = 1,
        StatusFilterModified = 2,
        SortAscendingModified = 4,
        AllCustomersModified = 8
    };

    explicit InvoiceFinderConfig(QObject* parent = nullptr);

    QJsonArray statusFilter() const { return m_values.statusFilter; }
    void setStatusFilter(const QJsonArray& statusFilter);
    QString sortRole() const { return m_values.sortRole; }
    void setSortRole(const QString& sortRole);
    QString businessGuid() const { return m_values.businessGuid; }
    void setBusinessGuid(const QString& guid);
    QString customerGuid() const { return m_values.customerGuid; }
    void setCustomerGuid(const QString& guid);
    bool sortAscending() const { return m_values.sortAscending; }
    void setSortAscending(bool ascending);
    bool allCustomers() const { return m_values.allCustomers; }
    void setAllCustomers(bool allCustomers);
    bool isDefault() const { return m_modifiedPropertyFlags == 0; }
    QString filename() const;
    void setFilename(const QString& name);

    int modifiedPropertyFlags() const { return m_modifiedPropertyFlags; }
    void setModifiedPropertyFlags(int flags);

    // Every value back to its default, then loaded(); stores nothing.
    Q_INVOKABLE void clear();

public Q_SLOTS:
    // Hands the six values to the settings document and asks it to store them. The document
    // refuses before its first load and without a session; saved() then does not come.
    void save();

Q_SIGNALS:
    void statusFilterChanged();
    void sortRoleChanged();
    void businessGuidChanged();
    void customerGuidChanged();
    void sortAscendingChanged();
    void allCustomersChanged();
    void isDefaultChanged();
    void filenameChanged();
    // A stored document was applied, or clear() ran: views re-read every value.
    void loaded();
    void saved();

private Q_SLOTS:
    void applyDocument(const QJsonDocument& document);

private:
    void updateFlag(int flag, bool modified);

    AbstractSettings* m_settings;
    InvoiceFinderValues m_values;
    InvoiceFinderValues m_defaults;
    int m_modifiedPropertyFlags = 0;
};
