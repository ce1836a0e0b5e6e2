/*
 * Keeps one project in memory and refreshes it from the server's property answers. load() asks for
 * a single guid and applies the answer to this record, while requestMany() asks for many guids in
 * one request and hands the answer array to its caller. Applying an answer has two steps:
 * valuesOf() reads the JSON without touching a record, then assign() writes the fields on the GUI
 * thread and emits changed() once.
 */
#include "sharedprojectdata.h"

#include "foundation/colortext.h"
#include "session/sharedtaskdata.h"
#include "projects/projectclient.h"

#include <QJsonArray>
#include <QJsonValue>

SharedProjectData::SharedProjectData()
    : CachedRecord(nullptr)
{
}

QStringList SharedProjectData::properties()
{
    // The invoices, invoicedBy, offers and offeredBy entries are lists of documents; assign()
    // reduces each to a single flag.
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
    loadThrough<AppServer::ProjectClient>(
        &AppServer::ProjectClient::sigGetProjectProperties,
        [guid](AppServer::ProjectClient* module) { module->getProjectProperties({guid}, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

bool SharedProjectData::requestMany(OrvoSession* session, const QStringList& guids, QObject* context,
                                    const std::function<void(const QJsonArray&)>& answered,
                                    const std::function<void()>& failed)
{
    // The lambda refers to the caller's list instead of copying it, so it relies on being run
    // before requestThrough() returns. load() copies its guid and has no such condition.
    return requestThrough<AppServer::ProjectClient>(
        session, &AppServer::ProjectClient::sigGetProjectProperties,
        [&guids](AppServer::ProjectClient* module) { module->getProjectProperties(guids, properties()); }, context,
        answered, failed);
}

SharedProjectData::Values SharedProjectData::valuesOf(const QJsonObject& object)
{
    return WorkRecordValues::of(object);
}

void SharedProjectData::assign(const Values& values)
{
    assertGuiThread();
    m_name = values.name;
    m_id = values.id;
    // The values still carry priority and status as the server expresses them; they become enum
    // values at this point.
    m_priority = ProjectSemantics::instance()->priorityFromValue(values.priority);
    m_status = ProjectSemantics::instance()->statusFromValue(values.status);
    m_color = values.color;
    m_top = values.top;
    // Each flag tells whether at least one listed document is not deprecated: one deprecated and
    // one current invoice give true, an empty list or deprecated ones alone give false. Mind the
    // pairs: invoicedBy feeds m_invoiced, invoices feeds m_hasInvoices.
    m_invoiced = anyNotDeprecated(values.invoicedBy);
    m_hasInvoices = anyNotDeprecated(values.invoices);
    m_offered = anyNotDeprecated(values.offeredBy);
    m_hasOffers = anyNotDeprecated(values.offers);
    m_responsibleUser = values.responsibleUser;
    m_estimatedEffort = values.estimatedEffort;
    m_rootProjectName = values.rootProjectName;
    // Comes last, so that listeners never read a half-assigned project.
    Q_EMIT changed();
}

void SharedProjectData::fromJson(const QJsonObject& object)
{
    assign(valuesOf(object));
}

QString SharedProjectData::colorAsString() const
{
    // A colour that was never set is an invalid QColor, whose rgba() is opaque black, so its text
    // is that of black.
    return colorToHexString(m_color.rgba());
}

void SharedProjectData::setName(const QString& name) { setField(m_name, name); }
void SharedProjectData::setId(int id) { setField(m_id, id); }
void SharedProjectData::setPriority(ProjectSemantics::Priority priority) { setField(m_priority, priority); }
void SharedProjectData::setStatus(ProjectSemantics::Status status) { setField(m_status, status); }
// QColor equality includes the colour model, so the same shade given as HSV instead of RGB counts
// as a change.
void SharedProjectData::setColor(const QColor& color) { setField(m_color, color); }
void SharedProjectData::setColorFromString(const QString& text) { setColor(colorFromHexString(text)); }
void SharedProjectData::setTop(bool top) { setField(m_top, top); }
// This flag and the three after it hold until the next answer, when assign() computes them anew
// from the document lists.
void SharedProjectData::setInvoiced(bool invoiced) { setField(m_invoiced, invoiced); }
void SharedProjectData::setHasInvoices(bool hasInvoices) { setField(m_hasInvoices, hasInvoices); }
void SharedProjectData::setOffered(bool offered) { setField(m_offered, offered); }
void SharedProjectData::setHasOffers(bool hasOffers) { setField(m_hasOffers, hasOffers); }
void SharedProjectData::setResponsibleUser(const QString& userGuid) { setField(m_responsibleUser, userGuid); }
void SharedProjectData::setEstimatedEffort(int seconds) { setField(m_estimatedEffort, seconds); }
void SharedProjectData::setRootProjectName(const QString& name) { setField(m_rootProjectName, name); }

// Compares the derived flags, not the documents behind them: two projects with different invoices
// can be equal.
bool SharedProjectData::operator==(const SharedProjectData& other) const
{
    return m_name == other.m_name && m_id == other.m_id && m_priority == other.m_priority
           && m_status == other.m_status && m_color == other.m_color && m_top == other.m_top
           && m_invoiced == other.m_invoiced && m_hasInvoices == other.m_hasInvoices && m_offered == other.m_offered
           && m_hasOffers == other.m_hasOffers && m_responsibleUser == other.m_responsibleUser
           && m_estimatedEffort == other.m_estimatedEffort && m_rootProjectName == other.m_rootProjectName;
}
