#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// The meta information of a work-breakdown document: its version and the invoices and offers
// that its nodes list, keyed by guid. A default object is what every write sends.
class JsonWbsMetaInfo
{
public:
    int version() const { return m_version; }

    // Takes the whole document ("metaInfo", "invoices", "offers" at its top level); false,
    // changing nothing, for an empty one. A document without "metaInfo" is version 1.
    bool read(const QJsonObject& document);
    // Fills the "metaInfo" object; always true.
    bool write(QJsonObject& metaInfo) const;

    // The table entry, or an empty object.
    QJsonObject invoiceObject(const QString& guid) const { return m_invoices.value(guid); }
    QJsonObject offerObject(const QString& guid) const { return m_offers.value(guid); }

private:
    int m_version = 1;
    QMap<QString, QJsonObject> m_invoices;
    QMap<QString, QJsonObject> m_offers;
};
