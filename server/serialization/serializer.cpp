/*
 * Joins a registered function to the document, property selection and instructions it is called
 * with. exportEntity() and importEntity() each fetch their function on first use and then call it.
 * The static helpers move single properties between a JSON object and a PropertyAccess, keyed by
 * property name.
 */
#include "serializer.h"

#include "foundation/datetimeutils.h"
#include "schema/propertyaccess.h"

#include <QDateTime>
#include <QJsonValue>
#include <QVariant>

namespace AppServer {

const Serializer::PropertySelection Serializer::UseDefaultProperties;
const ModifyInstructions Serializer::NoInstructions;

Serializer::Serializer(SerialDocument* document, qint32 entityTypeId, const PropertySelection& properties,
                       const ModifyInstructions& instructions)
    : m_document(document)
    , m_properties(properties)
    , m_instructions(instructions)
    , m_entityTypeId(entityTypeId)
{
}

QJsonObject Serializer::exportEntity(const QString& guid)
{
    // The flag, not the function, records the lookup: a type without a function gives an empty
    // one, which would otherwise be looked up again on every call.
    if (!m_exportLookedUp) {
        m_exportFunction = SerialDocument::getExportFunction(m_entityTypeId);
        m_exportLookedUp = true;
    }
    if (!m_exportFunction)
        return QJsonObject();
    return m_exportFunction(m_document, guid, m_properties);
}

QString Serializer::importEntity(const QJsonObject& object)
{
    if (!m_importLookedUp) {
        m_importFunction = SerialDocument::getImportFunction(m_entityTypeId);
        m_importLookedUp = true;
    }
    if (!m_importFunction)
        return QString();
    return m_importFunction(m_document, object, m_properties, m_instructions);
}

bool Serializer::consumeProperty(QSet<QString>& names, const QString& name)
{
    // A second call with the same name gives false, since the first has taken it out of the
    // caller's set.
    return names.remove(name);
}

void Serializer::exportProperties(const QSet<QString>& names, QJsonObject& object, PropertyAccess& access)
{
    // A QSet has no defined order, so no property may depend on another being handled first.
    for (const QString& name : names) {
        const QVariant value = access.readValue(name);
        if (!value.isValid())
            continue;
        // QJsonValue::fromVariant would give ISO text in the value's own time zone form, which the
        // date-time properties refuse on import: the date would be lost on every copy.
        if (value.userType() == QMetaType::QDateTime)
            object.insert(name, utcDateTimeToString(value.toDateTime().toUTC()));
        else
            object.insert(name, QJsonValue::fromVariant(value));
    }
}

void Serializer::importProperties(const QSet<QString>& names, const QJsonObject& object, PropertyAccess& access)
{
    for (const QString& name : names) {
        const QJsonValue value = object.value(name);
        // A null leaves the property as it is instead of clearing it; 0, false and an empty text
        // are written.
        if (value.isNull() || value.isUndefined())
            continue;
        access.writeValue(name, value.toVariant());
    }
}

} // namespace AppServer
