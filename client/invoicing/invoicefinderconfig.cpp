/*
 * Holds the search options twice, as current values and as defaults, and moves them to and from a
 * JSON settings document. A setter compares, stores and signals, and the tracked ones then update
 * their bit in the flags behind isDefault. A load runs through the same setters, recomputes the
 * flags as a whole and signals loaded() last. The settings child does the storing, and its signals
 * drive the loading.
 */
#include "invoicefinderconfig.h"

#include "framework/invoicesemantics.h"
#include "session/abstractsettings.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

// The keys are shared by save() and applyDocument(). Renaming one makes the value in documents
// already stored count as missing, so the default replaces it.
const QString FinderStatusFilterKey = QStringLiteral("statusFilter");
const QString FinderSortRoleKey = QStringLiteral("sortRole");
const QString FinderBusinessGuidKey = QStringLiteral("businessGuid");
const QString FinderCustomerGuidKey = QStringLiteral("customerGuid");
const QString FinderSortAscendingKey = QStringLiteral("sortAscending");
const QString FinderAllCustomersKey = QStringLiteral("allCustomers");

// A missing key gives the default; a value of another type gives the type's empty value, never
// the default.
QJsonArray finderArrayOf(const QJsonObject& object, const QString& key, const QJsonArray& fallback)
{
    // A stored empty array therefore stays an empty filter, while a document without the key gets
    // the four default statuses.
    return object.contains(key) ? object.value(key).toArray() : fallback;
}

QString finderStringOf(const QJsonObject& object, const QString& key, const QString& fallback)
{
    // A stored null counts as present and gives an empty text.
    return object.contains(key) ? object.value(key).toString() : fallback;
}

bool finderBoolOf(const QJsonObject& object, const QString& key, bool fallback)
{
    return object.contains(key) ? object.value(key).toBool() : fallback;
}

} // namespace

InvoiceFinderConfig::InvoiceFinderConfig(QObject* parent)
    : SessionObject(parent)
    , m_settings(new AbstractSettings(this))
{
    // Only the defaults are filled here; the current values take them over in applyDocument() or
    // clear(). The guids and the sort direction keep the struct's own initial values, empty and
    // false.
    m_defaults.sortRole = QStringLiteral("status");
    // The order is part of the default: arrays compare position by position, so the same four
    // statuses in another order set StatusFilterModified.
    for (InvoiceSemantics::Status status :
         {InvoiceSemantics::Unsent, InvoiceSemantics::Sent, InvoiceSemantics::InRevision, InvoiceSemantics::Overdue})
        m_defaults.statusFilter.append(InvoiceSemantics::valueFromStatus(status));
    m_defaults.allCustomers = true;

    connect(m_settings, &AbstractSettings::loaded, this, &InvoiceFinderConfig::applyDocument);
    connect(m_settings, &AbstractSettings::saved, this, &InvoiceFinderConfig::saved);
    connect(m_settings, &AbstractSettings::filenameChanged, this, &InvoiceFinderConfig::filenameChanged);
    // Work queued on the owner's busy object waits until the document is in or stored.
    busyObject()->connectBusyObject(m_settings->busyObject());
}

void InvoiceFinderConfig::setStatusFilter(const QJsonArray& statusFilter)
{
    if (statusFilter == m_values.statusFilter)
        return;
    m_values.statusFilter = statusFilter;
    Q_EMIT statusFilterChanged();
    // Runs after the change signal, so a directly connected handler of statusFilterChanged() still
    // sees the previous isDefault.
    updateFlag(StatusFilterModified, m_values.statusFilter != m_defaults.statusFilter);
}

void InvoiceFinderConfig::setSortRole(const QString& sortRole)
{
    if (sortRole == m_values.sortRole)
        return;
    m_values.sortRole = sortRole;
    Q_EMIT sortRoleChanged();
    updateFlag(SortRoleModified, m_values.sortRole != m_defaults.sortRole);
}

void InvoiceFinderConfig::setBusinessGuid(const QString& guid)
{
    if (guid == m_values.businessGuid)
        return;
    m_values.businessGuid = guid;
    Q_EMIT businessGuidChanged();
}

void InvoiceFinderConfig::setCustomerGuid(const QString& guid)
{
    if (guid == m_values.customerGuid)
        return;
    m_values.customerGuid = guid;
    Q_EMIT customerGuidChanged();
}

void InvoiceFinderConfig::setSortAscending(bool ascending)
{
    if (ascending == m_values.sortAscending)
        return;
    m_values.sortAscending = ascending;
    Q_EMIT sortAscendingChanged();
    updateFlag(SortAscendingModified, m_values.sortAscending != m_defaults.sortAscending);
}

void InvoiceFinderConfig::setAllCustomers(bool allCustomers)
{
    if (allCustomers == m_values.allCustomers)
        return;
    m_values.allCustomers = allCustomers;
    Q_EMIT allCustomersChanged();
    updateFlag(AllCustomersModified, m_values.allCustomers != m_defaults.allCustomers);
}

QString InvoiceFinderConfig::filename() const
{
    return m_settings->filename();
}

void InvoiceFinderConfig::setFilename(const QString& name)
{
    // No signal here: the settings object's filenameChanged() is passed on by the constructor's
    // connection.
    m_settings->setFilename(name);
}

void InvoiceFinderConfig::setModifiedPropertyFlags(int flags)
{
    if (flags == m_modifiedPropertyFlags)
        return;
    m_modifiedPropertyFlags = flags;
    // Signalled for every change of the mask, even where isDefault keeps its value, as from 1 to
    // 3.
    Q_EMIT isDefaultChanged();
}

void InvoiceFinderConfig::clear()
{
    // A tracked value that differs from its default is changed by its setter, which also clears
    // its bit, so the flags need no recomputing here.
    setSortRole(m_defaults.sortRole);
    setBusinessGuid(m_defaults.businessGuid);
    setCustomerGuid(m_defaults.customerGuid);
    setStatusFilter(m_defaults.statusFilter);
    setSortAscending(m_defaults.sortAscending);
    setAllCustomers(m_defaults.allCustomers);
    Q_EMIT loaded();
}

void InvoiceFinderConfig::save()
{
    // All six values are written, those equal to their default too. A later change of a default
    // thus reaches only documents that lack the key.
    m_settings->setPropertyValues(QJsonObject{{FinderStatusFilterKey, m_values.statusFilter},
                                              {FinderSortRoleKey, m_values.sortRole},
                                              {FinderBusinessGuidKey, m_values.businessGuid},
                                              {FinderCustomerGuidKey, m_values.customerGuid},
                                              {FinderSortAscendingKey, m_values.sortAscending},
                                              {FinderAllCustomersKey, m_values.allCustomers}});
    m_settings->save();
}

void InvoiceFinderConfig::applyDocument(const QJsonDocument& document)
{
    // A document that holds no object gives an empty one, and every value then falls back to its
    // default.
    const QJsonObject values = document.object();
    setStatusFilter(finderArrayOf(values, FinderStatusFilterKey, m_defaults.statusFilter));
    setSortRole(finderStringOf(values, FinderSortRoleKey, m_defaults.sortRole));
    setBusinessGuid(finderStringOf(values, FinderBusinessGuidKey, m_defaults.businessGuid));
    setCustomerGuid(finderStringOf(values, FinderCustomerGuidKey, m_defaults.customerGuid));
    setSortAscending(finderBoolOf(values, FinderSortAscendingKey, m_defaults.sortAscending));
    setAllCustomers(finderBoolOf(values, FinderAllCustomersKey, m_defaults.allCustomers));
    // A stored value equal to what a new config holds changes nothing above, yet may differ
    // from the default (a stored "allCustomers": false): the flags follow the values, not the
    // changes.
    int flags = 0;
    if (m_values.sortRole != m_defaults.sortRole)
        flags |= SortRoleModified;
    if (m_values.statusFilter != m_defaults.statusFilter)
        flags |= StatusFilterModified;
    if (m_values.sortAscending != m_defaults.sortAscending)
        flags |= SortAscendingModified;
    if (m_values.allCustomers != m_defaults.allCustomers)
        flags |= AllCustomersModified;
    // Example: a new config loads "lastModifiedTime" as sort role and false for allCustomers, the
    // other keys missing. The setters raise only bit 1, since allCustomers was already false; the
    // comparison above finds 1 and 8, so the mask becomes 9.
    setModifiedPropertyFlags(flags);
    // Last, so that handlers find the values and isDefault in agreement.
    Q_EMIT loaded();
}

void InvoiceFinderConfig::updateFlag(int flag, bool modified)
{
    // Touches one bit and leaves the others: clearing 1 in a mask of 5 leaves 4.
    setModifiedPropertyFlags(modified ? (m_modifiedPropertyFlags | flag) : (m_modifiedPropertyFlags & ~flag));
}
