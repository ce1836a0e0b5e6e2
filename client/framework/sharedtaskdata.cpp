/*
 * Holds the client's copy of one task's properties, and supplies the document check that the
 * project record uses as well. A load, single or batched, requests the names from properties() and
 * passes each answer to fromJson(), which overwrites the whole set of fields and then emits
 * changed(). Local edits go field by field through setField() instead. Loading, parsing and
 * comparing have to cover the same properties, so a new one touches all three.
 */
#include "sharedtaskdata.h"

#include "foundation/colortext.h"
#include "invoicing/invoicesemantics.h"
#include "tasks/taskclient.h"

#include <QJsonValue>

// Tells whether at least one document in the array has a status other than Deprecated, stopping at
// the first such one. An empty array gives false, and so does one that holds only deprecated
// documents; a deprecated document followed by a current one gives true. An entry that is no
// object is judged by an empty status text.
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
    : CachedRecord(nullptr)
{
}

QStringList SharedTaskData::properties()
{
    // Each name here has its counterpart in fromJson(). Compared with the project's list, "active"
    // and "tags" are added. The list is built on the first call; later calls return copies that
    // share its data.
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

void SharedTaskData::load(const QString& guid)
{
    // The lambda captures the guid by value, so the request does not depend on the caller's string
    // staying alive.
    loadThrough<AppServer::TaskClient>(
        &AppServer::TaskClient::sigGetTaskProperties,
        [guid](AppServer::TaskClient* module) { module->getTaskProperties({guid}, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

void SharedTaskData::loadMany(OrvoSession* session, QObject* context,
                              const QList<std::pair<QString, QPointer<SharedTaskData>>>& records)
{
    // Uses the same property list and the same fromJson() as load(), so a record ends up with the
    // same content whichever way it was fetched. All guids handed to the request lambda go out in
    // one call.
    loadManyThrough<SharedTaskData>(
        session, context, records, &AppServer::TaskClient::sigGetTaskProperties,
        [](AppServer::TaskClient* module, const QStringList& guids) { module->getTaskProperties(guids, properties()); },
        [](SharedTaskData* record, const QJsonObject& object) { record->fromJson(object); });
}

void SharedTaskData::fromJson(const QJsonObject& object)
{
    // Guards the unlocked writes below, and the changed() signal, whose directly connected
    // listeners run on the calling thread.
    assertGuiThread();
    m_name = object.value(QStringLiteral("name")).toString();
    m_id = object.value(QStringLiteral("displayId")).toInt(0);
    // The server sends priority and status as text; TaskSemantics maps them to the enum values
    // that the setters take as well.
    m_priority = TaskSemantics::instance()->priorityFromValue(object.value(QStringLiteral("priority")).toString());
    m_status = TaskSemantics::instance()->statusFromValue(object.value(QStringLiteral("status")).toString());
    m_color = colorFromHexString(object.value(QStringLiteral("color")).toString());
    m_top = object.value(QStringLiteral("top")).toBool(false);
    // Only the yes or no is kept from each of the four document lists, so a later change to a
    // document's status shows here only after another load or a setter call.
    m_invoiced = anyNotDeprecated(object.value(QStringLiteral("invoicedBy")).toArray());
    m_hasInvoices = anyNotDeprecated(object.value(QStringLiteral("invoices")).toArray());
    m_offered = anyNotDeprecated(object.value(QStringLiteral("offeredBy")).toArray());
    m_hasOffers = anyNotDeprecated(object.value(QStringLiteral("offers")).toArray());
    m_responsibleUser = object.value(QStringLiteral("responsibleUser")).toString();
    m_active = object.value(QStringLiteral("active")).toBool(false);
    m_estimatedEffort = object.value(QStringLiteral("estimatedEffort")).toInt(0);
    // Kept as the raw JSON array, without checking the entries; a missing key gives an empty
    // array.
    m_tags = object.value(QStringLiteral("tags")).toArray();
    m_rootProjectName = object.value(QStringLiteral("rootProjectName")).toString();
    Q_EMIT changed();
}

QString SharedTaskData::colorAsString() const
{
    // rgba() packs the colour into 8 bits per channel, alpha included, before it becomes text.
    return colorToHexString(m_color.rgba());
}

void SharedTaskData::setName(const QString& name) { setField(m_name, name); }
void SharedTaskData::setId(int id) { setField(m_id, id); }
void SharedTaskData::setPriority(TaskSemantics::Priority priority) { setField(m_priority, priority); }
void SharedTaskData::setStatus(TaskSemantics::Status status) { setField(m_status, status); }
void SharedTaskData::setColor(const QColor& color) { setField(m_color, color); }
// Goes through setColor(), so a colour given as text is stored the same way as a QColor, and is
// parsed by the function that fromJson() uses.
void SharedTaskData::setColorFromString(const QString& text) { setColor(colorFromHexString(text)); }
void SharedTaskData::setTop(bool top) { setField(m_top, top); }
void SharedTaskData::setInvoiced(bool invoiced) { setField(m_invoiced, invoiced); }
void SharedTaskData::setHasInvoices(bool hasInvoices) { setField(m_hasInvoices, hasInvoices); }
void SharedTaskData::setOffered(bool offered) { setField(m_offered, offered); }
void SharedTaskData::setHasOffers(bool hasOffers) { setField(m_hasOffers, hasOffers); }
void SharedTaskData::setActive(bool active) { setField(m_active, active); }
void SharedTaskData::setResponsibleUser(const QString& userGuid) { setField(m_responsibleUser, userGuid); }
void SharedTaskData::setEstimatedEffort(int seconds) { setField(m_estimatedEffort, seconds); }
void SharedTaskData::setTags(const QJsonArray& tags) { setField(m_tags, tags); }
void SharedTaskData::setRootProjectName(const QString& name) { setField(m_rootProjectName, name); }

bool SharedTaskData::operator==(const SharedTaskData& other) const
{
    // Compares the fifteen values that fromJson() fills. Tags are compared in order, so ["a", "b"]
    // and ["b", "a"] make two records unequal.
    return m_name == other.m_name && m_id == other.m_id && m_priority == other.m_priority
           && m_status == other.m_status && m_color == other.m_color && m_top == other.m_top
           && m_invoiced == other.m_invoiced && m_hasInvoices == other.m_hasInvoices && m_offered == other.m_offered
           && m_hasOffers == other.m_hasOffers && m_active == other.m_active
           && m_responsibleUser == other.m_responsibleUser && m_estimatedEffort == other.m_estimatedEffort
           && m_tags == other.m_tags && m_rootProjectName == other.m_rootProjectName;
}
