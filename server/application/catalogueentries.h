#pragma once

#include "schema/fieldvalueproperty.h"
#include "schema/property.h"
#include "schema/propertyref.h"
#include "schema/unboundproperty.h"

#include <utility>

namespace AppServer {

// Short constructors of the property catalogue's entries, so that each entry of the base's and
// the application's lists reads as one line. Each returns a new object that the list owns.
namespace Catalogue {

inline Property* stored(qint32 id, const QString& name, const QString& table, FieldValueProperty::Type type)
{
    return new FieldValueProperty(id, name, table, type);
}

inline Property* computed(qint32 id, const QString& name, Property::ReadFunction read, Property::WriteFunction write)
{
    return new Property(id, name, std::move(read), std::move(write));
}

// A computed property that also reads whole batches (lists ask for it on every screen).
inline Property* computed(qint32 id, const QString& name, Property::ReadFunction read, Property::WriteFunction write,
                          Property::BatchReadFunction batchRead)
{
    Property* property = new Property(id, name, std::move(read), std::move(write));
    property->setBatchRead(std::move(batchRead));
    return property;
}

inline Property* unbound(qint32 id, const QString& name, bool declaresRead, bool declaresWrite)
{
    return new UnboundProperty(id, name, declaresRead, declaresWrite);
}

// A reference that clients may only read, and one they may also write.
inline PropertyRef* R(qint32 propertyId)
{
    return new PropertyRef(propertyId, PropertyRef::Readable);
}

inline PropertyRef* W(qint32 propertyId)
{
    return new PropertyRef(propertyId, PropertyRef::Readable | PropertyRef::RemoteWritable);
}

} // namespace Catalogue
} // namespace AppServer
