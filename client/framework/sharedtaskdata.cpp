#include "sharedtaskdata.h"

#include "foundation/colortext.h"
#include "invoicing/invoicesemantics.h"

#include <QJsonValue>

bool anyNotDeprecated(const QJsonArray& documents)
{
    for (const QJsonValue& document : documents) {
        const QString status = document.toObject().value(QStringLiteral("status")).toString();
        if (InvoiceSemantics::instance()->statusFromValue(status) != InvoiceSemantics::Deprecated)
            return true;
    }
    return false;
}

SharedTaskData::SharedTaskData()
    : SessionObject(nullptr)
{
}

QStringList SharedTaskData::properties()
{
    static const QStringList names = { QStringLiteral("name"),      QStringLiteral("priority"),
                                       QStringLiteral("status"),    QStringLiteral("color"),
                                       QStringLiteral("displayId"), QStringLiteral("top"),
                                       QStringLiteral("invoices"),  QStringLiteral("invoicedBy"),
                                       QStringLiteral("offers"),    QStringLiteral("offeredBy"),
                                       QStringLiteral("responsibleUser"), QStringLiteral("active"),
                                       QStringLiteral("estimatedEffort"), QStringLiteral("tags"),
                                       QStringLiteral("rootProjectName") };
    return names;
}

void SharedTaskData::fromJson(const QJsonObject& object)
{
    m_name = object.value(QStringLiteral("name")).toString();
    m_id = object.value(QStringLiteral("displayId")).toInt(0);
    m_priority = TaskSemantics::instance()->priorityFromValue(object.value(QStringLiteral("priority")).toString());
    m_status = TaskSemantics::instance()->statusFromValue(object.value(QStringLiteral("status")).toString());
    m_color = colorFromHexString(object.value(QStringLiteral("color")).toString());
    m_top = object.value(QStringLiteral("top")).toBool(false);
    m_invoiced = anyNotDeprecated(object.value(QStringLiteral("invoicedBy")).toArray());
    m_hasInvoices = anyNotDeprecated(object.value(QStringLiteral("invoices")).toArray());
    m_offered = anyNotDeprecated(object.value(QStringLiteral("offeredBy")).toArray());
    m_hasOffers = anyNotDeprecated(object.value(QStringLiteral("offers")).toArray());
    m_responsibleUser = object.value(QStringLiteral("responsibleUser")).toString();
    m_active = object.value(QStringLiteral("active")).toBool(false);
    m_estimatedEffort = object.value(QStringLiteral("estimatedEffort")).toInt(0);
    m_tags = object.value(QStringLiteral("tags")).toArray();
    m_rootProjectName = object.value(QStringLiteral("rootProjectName")).toString();
    Q_EMIT changed();
}

QString SharedTaskData::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

template<class T>
void SharedTaskData::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void SharedTaskData::setName(const QString& name) { assign(m_name, name); }
void SharedTaskData::setId(int id) { assign(m_id, id); }
void SharedTaskData::setPriority(TaskSemantics::Priority priority) { assign(m_priority, priority); }
void SharedTaskData::setStatus(TaskSemantics::Status status) { assign(m_status, status); }
void SharedTaskData::setColor(const QColor& color) { assign(m_color, color); }
void SharedTaskData::setColorFromString(const QString& text) { setColor(colorFromHexString(text)); }
void SharedTaskData::setTop(bool top) { assign(m_top, top); }
void SharedTaskData::setInvoiced(bool invoiced) { assign(m_invoiced, invoiced); }
void SharedTaskData::setHasInvoices(bool hasInvoices) { assign(m_hasInvoices, hasInvoices); }
void SharedTaskData::setOffered(bool offered) { assign(m_offered, offered); }
void SharedTaskData::setHasOffers(bool hasOffers) { assign(m_hasOffers, hasOffers); }
void SharedTaskData::setActive(bool active) { assign(m_active, active); }
void SharedTaskData::setResponsibleUser(const QString& userGuid) { assign(m_responsibleUser, userGuid); }
void SharedTaskData::setEstimatedEffort(int seconds) { assign(m_estimatedEffort, seconds); }
void SharedTaskData::setTags(const QJsonArray& tags) { assign(m_tags, tags); }
void SharedTaskData::setRootProjectName(const QString& name) { assign(m_rootProjectName, name); }

bool SharedTaskData::operator==(const SharedTaskData& other) const
{
    return m_name == other.m_name && m_id == other.m_id && m_priority == other.m_priority
           && m_status == other.m_status && m_color == other.m_color && m_top == other.m_top
           && m_invoiced == other.m_invoiced && m_hasInvoices == other.m_hasInvoices && m_offered == other.m_offered
           && m_hasOffers == other.m_hasOffers && m_active == other.m_active
           && m_responsibleUser == other.m_responsibleUser && m_estimatedEffort == other.m_estimatedEffort
           && m_tags == other.m_tags && m_rootProjectName == other.m_rootProjectName;
}
