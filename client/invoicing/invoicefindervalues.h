#pragma once

#include <QJsonArray>
#include <QString>

// The six values of an invoice or offer finder's search options.
struct InvoiceFinderValues
{
    QString sortRole;
    QString businessGuid;
    QString customerGuid;
    // Status values ("open", "paid", ...) in the order chosen.
    QJsonArray statusFilter;
    bool sortAscending = false;
    bool allCustomers = false;
};
