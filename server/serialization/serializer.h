#pragma once

#include "serialdocument.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace AppServer {

class PropertyAccess;

// Runs the registered export or import function of one entity type within a document, with
// a property selection and modification instructions.
//
// The functions are looked up in the registry on first use and kept from then on: a later
// registration for the type does not reach a Serializer that has already run. The lookup
// takes a copy under SerialDocument's lock; the call runs without it.
//
// Belongs to the document's thread. The document is not owned and must outlive it.
class Serializer
{
public:
    using PropertySelection = SerialDocument::PropertySelection;

    // Always empty: every type exports and imports its own default set.
    static const PropertySelection UseDefaultProperties;
    // Always empty: imports change nothing.
    static const ModifyInstructions NoInstructions;

    Serializer(SerialDocument* document, qint32 entityTypeId,
               const PropertySelection& properties = UseDefaultProperties,
               const ModifyInstructions& instructions = NoInstructions);

    qint32 entityTypeId() const { return m_entityTypeId; }

    // The exported object of the entity; an empty object when the type has no export function.
    QJsonObject exportEntity(const QString& guid);
    // The guid of the entity created from object; a null text when the type has no import
    // function (nothing is created then).
    QString importEntity(const QJsonObject& object);

    // Removes name from names; true when it was there.
    static bool consumeProperty(QSet<QString>& names, const QString& name);
    // For each name: object[name] = the value that access reads for it. Values that read as
    // invalid leave the key out; a date-time becomes UTC text "yyyy-MM-dd hh:mm:ss", the form
    // in which property writes take it back.
    static void exportProperties(const QSet<QString>& names, QJsonObject& object, PropertyAccess& access);
    // For each name whose value in object is neither null nor absent: writes it through access.
    // A refused write does not stop the others; results are not reported.
    static void importProperties(const QSet<QString>& names, const QJsonObject& object, PropertyAccess& access);

private:
    SerialDocument* m_document = nullptr;
    SerialDocument::ExportFunction m_exportFunction;
    SerialDocument::ImportFunction m_importFunction;
    bool m_exportLookedUp = false;
    bool m_importLookedUp = false;
    PropertySelection m_properties;
    ModifyInstructions m_instructions;
    qint32 m_entityTypeId = 0;
};

} // namespace AppServer
