/*
 * Keeps one task in memory and refreshes it from the server's property answers, and supplies the
 * document check that the project record uses as well. An answer is read by valuesOf() into plain
 * values, which assign() then writes to the fields on the GUI thread, ending in one changed().
 * load() does this for its own record; requestMany() sends one request for many guids and leaves
 * the answer array to its caller.
 */
#include "sharedtaskdata.h"

#include "foundation/colortext.h"
#include "framework/invoicesemantics.h"
#include "tasks/taskclient.h"

#include <QJsonValue>

// Stops at the first document that is not deprecated; an empty list gives false. The test is for
// "not deprecated", not for a known status, so a document whose status is missing or unknown still
// counts: statuses of Deprecated and an unknown word together give true.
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
    // active and tags are read by valuesOf() itself, the others are left to WorkRecordValues. A
    // name dropped from this list makes its field fall back to the default at the next load, since
    // assign() overwrites all of them.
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
    loadThrough<AppServer::TaskClient>(
        &AppServer::TaskClient::sigGetTaskProperties,
        [guid](AppServer::TaskClient* module) { module->getTaskProperties({guid}, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

bool SharedTaskData::requestMany(OrvoSession* session, const QStringList& guids, QObject* context,
                                 const std::function<void(const QJsonArray&)>& answered,
                                 const std::function<void()>& failed)
{
    // The guids are captured by reference, so the lambda must run before requestThrough() returns.
    return requestThrough<AppServer::TaskClient>(
        session, &AppServer::TaskClient::sigGetTaskProperties,
        [&guids](AppServer::TaskClient* module) { module->getTaskProperties(guids, properties()); }, context, answered,
        failed);
}

SharedTaskData::Values SharedTaskData::valuesOf(const QJsonObject& object)
{
    Values values;
    // The cast limits the assignment to the base part that tasks share with projects; the task's
    // own two values are filled in below.
    static_cast<WorkRecordValues&>(values) = WorkRecordValues::of(object);
    // Only a JSON boolean counts: the number 1 or the text "true" gives false. In the same way,
    // tags that are not an array become an empty one.
    values.active = object.value(QStringLiteral("active")).toBool(false);
    values.tags = object.value(QStringLiteral("tags")).toArray();
    return values;
}

void SharedTaskData::assign(const Values& values)
{
    // Guards the unlocked writes below; valuesOf() touches no record and needs no such check.
    assertGuiThread();
    m_name = values.name;
    m_id = values.id;
    m_priority = TaskSemantics::instance()->priorityFromValue(values.priority);
    m_status = TaskSemantics::instance()->statusFromValue(values.status);
    m_color = values.color;
    m_top = values.top;
    // The similar names are easy to swap: invoicedBy and offeredBy set the "invoiced" and
    // "offered" flags, invoices and offers the "has" flags.
    m_invoiced = anyNotDeprecated(values.invoicedBy);
    m_hasInvoices = anyNotDeprecated(values.invoices);
    m_offered = anyNotDeprecated(values.offeredBy);
    m_hasOffers = anyNotDeprecated(values.offers);
    m_responsibleUser = values.responsibleUser;
    m_active = values.active;
    m_estimatedEffort = values.estimatedEffort;
    m_tags = values.tags;
    m_rootProjectName = values.rootProjectName;
    // Sent once after the last write, so a listener can compare any fields with each other.
    Q_EMIT changed();
}

// Reads and assigns in one go, so it is bound to the GUI thread by assign().
void SharedTaskData::fromJson(const QJsonObject& object)
{
    assign(valuesOf(object));
}

QString SharedTaskData::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void SharedTaskData::setName(const QString& name) { setField(m_name, name); }
void SharedTaskData::setId(int id) { setField(m_id, id); }
void SharedTaskData::setPriority(TaskSemantics::Priority priority) { setField(m_priority, priority); }
void SharedTaskData::setStatus(TaskSemantics::Status status) { setField(m_status, status); }
void SharedTaskData::setColor(const QColor& color) { setField(m_color, color); }
// Goes through setColor(), so a text that yields the colour already held emits nothing.
void SharedTaskData::setColorFromString(const QString& text) { setColor(colorFromHexString(text)); }
void SharedTaskData::setTop(bool top) { setField(m_top, top); }
void SharedTaskData::setInvoiced(bool invoiced) { setField(m_invoiced, invoiced); }
void SharedTaskData::setHasInvoices(bool hasInvoices) { setField(m_hasInvoices, hasInvoices); }
void SharedTaskData::setOffered(bool offered) { setField(m_offered, offered); }
void SharedTaskData::setHasOffers(bool hasOffers) { setField(m_hasOffers, hasOffers); }
void SharedTaskData::setActive(bool active) { setField(m_active, active); }
void SharedTaskData::setResponsibleUser(const QString& userGuid) { setField(m_responsibleUser, userGuid); }
void SharedTaskData::setEstimatedEffort(int seconds) { setField(m_estimatedEffort, seconds); }
// Arrays compare element by element in order, so the same tags in another order count as a change
// and emit changed().
void SharedTaskData::setTags(const QJsonArray& tags) { setField(m_tags, tags); }
void SharedTaskData::setRootProjectName(const QString& name) { setField(m_rootProjectName, name); }

// Tag order matters here too: tasks tagged [a, b] and [b, a] are unequal. A new field has to be
// added to this chain as well as to assign().
bool SharedTaskData::operator==(const SharedTaskData& other) const
{
    return m_name == other.m_name && m_id == other.m_id && m_priority == other.m_priority
           && m_status == other.m_status && m_color == other.m_color && m_top == other.m_top
           && m_invoiced == other.m_invoiced && m_hasInvoices == other.m_hasInvoices && m_offered == other.m_offered
           && m_hasOffers == other.m_hasOffers && m_active == other.m_active
           && m_responsibleUser == other.m_responsibleUser && m_estimatedEffort == other.m_estimatedEffort
           && m_tags == other.m_tags && m_rootProjectName == other.m_rootProjectName;
}
