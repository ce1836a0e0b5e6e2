/*
 * Parses the version and the invoice and offer lists of a work-breakdown document and turns the
 * lists into tables, so that the guids listed on a node can be looked up directly; writing gives
 * back just the version.
 */
#include "jsonwbsmetainfo.h"

#include <QJsonArray>

namespace {

// A later entry with the same guid replaces an earlier one; entries without a guid are dropped.
QMap<QString, QJsonObject> tableFrom(const QJsonArray& entries)
{
    QMap<QString, QJsonObject> table;
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QString guid = object.value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty())
            table.insert(guid, object);
    }
    return table;
}

} // namespace

bool JsonWbsMetaInfo::read(const QJsonObject& document)
{
    if (document.isEmpty())
        return false;
    m_version = document.value(QStringLiteral("metaInfo")).toObject().value(QStringLiteral("version")).toInt(1);
    // Both tables are replaced as a whole, so no entry of an earlier document remains.
    m_invoices = tableFrom(document.value(QStringLiteral("invoices")).toArray());
    m_offers = tableFrom(document.value(QStringLiteral("offers")).toArray());
    return true;
}

bool JsonWbsMetaInfo::write(QJsonObject& metaInfo) const
{
    metaInfo.insert(QStringLiteral("version"), m_version);
    return true;
}
