/*
 * Holds the client's copy of one project's properties and fills it from the server's JSON answers.
 * load() asks for a single project and loadMany() for a batch; both request the names listed in
 * properties() and hand each answer to fromJson(), which replaces the fields and then emits
 * changed(). The setters change single fields through setField(), and operator== compares two
 * records by value.
 */
#include "sharedprojectdata.h"

#include "foundation/colortext.h"
#include "framework/sharedtaskdata.h"
#include "projects/projectclient.h"

#include <QJsonArray>
#include <QJsonValue>

SharedProjectData::SharedProjectData()
    : CachedRecord(nullptr)
{
}

QStringList SharedProjectData::properties()
{
    // These names and the keys read in fromJson() belong together: a key that is read but not
    // requested here would leave its field at the default after a load. The list is built once, on
    // the first call.
    static const QStringList names = { QStringLiteral("name"),      QStringLiteral("priority"),
                                       QStringLiteral("status"),    QStringLiteral("color"),
                                       QStringLiteral("displayId"), QStringLiteral("top"),
                                       QStringLiteral("invoices"),  QStringLiteral("invoicedBy"),
                                       QStringLiteral("offers"),    QStringLiteral("offeredBy"),
                                       QStringLiteral("responsibleUser"), QStringLiteral("estimatedEffort"),
                                       QStringLiteral("rootProjectName") };
    return names;
}

void SharedProjectData::load(const QString& guid)
{
    // The signal and the request must belong together, since the answer to getProjectProperties()
    // is what fromJson() parses. A single project goes out as a list of one guid.
    loadThrough<AppServer::ProjectClient>(
        &AppServer::ProjectClient::sigGetProjectProperties,
        [guid](AppServer::ProjectClient* module) { module->getProjectProperties({guid}, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

void SharedProjectData::loadMany(OrvoSession* session, QObject* context,
                                 const QList<std::pair<QString, QPointer<SharedProjectData>>>& records)
{
    // The parser gets its record as an argument, because one request serves many records. They are
    // held by QPointer, which turns null when a record is destroyed before the answer arrives.
    loadManyThrough<SharedProjectData>(
        session, context, records, &AppServer::ProjectClient::sigGetProjectProperties,
        [](AppServer::ProjectClient* module, const QStringList& guids) { module->getProjectProperties(guids, properties()); },
        [](SharedProjectData* record, const QJsonObject& object) { record->fromJson(object); });
}

void SharedProjectData::fromJson(const QJsonObject& object)
{
    // Checked before the first write, as the fields are changed here without a lock.
    assertGuiThread();
    m_name = object.value(QStringLiteral("name")).toString();
    // A missing key or a value of another type gives the default: 42 is stored as 42, but the text
    // "42" as 0. An object with only some of the keys therefore resets the other fields instead of
    // keeping them.
    m_id = object.value(QStringLiteral("displayId")).toInt(0);
    m_priority = ProjectSemantics::instance()->priorityFromValue(object.value(QStringLiteral("priority")).toString());
    m_status = ProjectSemantics::instance()->statusFromValue(object.value(QStringLiteral("status")).toString());
    m_color = colorFromHexString(object.value(QStringLiteral("color")).toString());
    m_top = object.value(QStringLiteral("top")).toBool(false);
    // The key names are easily swapped: "invoicedBy" fills m_invoiced, while "invoices" fills
    // m_hasInvoices; the two offer keys follow the same pattern.
    m_invoiced = anyNotDeprecated(object.value(QStringLiteral("invoicedBy")).toArray());
    m_hasInvoices = anyNotDeprecated(object.value(QStringLiteral("invoices")).toArray());
    m_offered = anyNotDeprecated(object.value(QStringLiteral("offeredBy")).toArray());
    m_hasOffers = anyNotDeprecated(object.value(QStringLiteral("offers")).toArray());
    m_responsibleUser = object.value(QStringLiteral("responsibleUser")).toString();
    m_estimatedEffort = object.value(QStringLiteral("estimatedEffort")).toInt(0);
    m_rootProjectName = object.value(QStringLiteral("rootProjectName")).toString();
    // Emitted once after the last field, so a listener never sees a half-filled record, and also
    // when no value differs from before.
    Q_EMIT changed();
}

QString SharedProjectData::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void SharedProjectData::setName(const QString& name) { setField(m_name, name); }
void SharedProjectData::setId(int id) { setField(m_id, id); }
void SharedProjectData::setPriority(ProjectSemantics::Priority priority) { setField(m_priority, priority); }
void SharedProjectData::setStatus(ProjectSemantics::Status status) { setField(m_status, status); }
void SharedProjectData::setColor(const QColor& color) { setField(m_color, color); }
void SharedProjectData::setColorFromString(const QString& text) { setColor(colorFromHexString(text)); }
void SharedProjectData::setTop(bool top) { setField(m_top, top); }
void SharedProjectData::setInvoiced(bool invoiced) { setField(m_invoiced, invoiced); }
void SharedProjectData::setHasInvoices(bool hasInvoices) { setField(m_hasInvoices, hasInvoices); }
void SharedProjectData::setOffered(bool offered) { setField(m_offered, offered); }
void SharedProjectData::setHasOffers(bool hasOffers) { setField(m_hasOffers, hasOffers); }
void SharedProjectData::setResponsibleUser(const QString& userGuid) { setField(m_responsibleUser, userGuid); }
// fromJson() stores the server's number unconverted in the same field, so both have to use the
// same unit.
void SharedProjectData::setEstimatedEffort(int seconds) { setField(m_estimatedEffort, seconds); }
void SharedProjectData::setRootProjectName(const QString& name) { setField(m_rootProjectName, name); }

bool SharedProjectData::operator==(const SharedProjectData& other) const
{
    // Covers the thirteen values that fromJson() reads; a field added there has to be added here
    // too, or records that differ in it would compare equal.
    return m_name == other.m_name && m_id == other.m_id && m_priority == other.m_priority
           && m_status == other.m_status && m_color == other.m_color && m_top == other.m_top
           && m_invoiced == other.m_invoiced && m_hasInvoices == other.m_hasInvoices && m_offered == other.m_offered
           && m_hasOffers == other.m_hasOffers && m_responsibleUser == other.m_responsibleUser
           && m_estimatedEffort == other.m_estimatedEffort && m_rootProjectName == other.m_rootProjectName;
}
