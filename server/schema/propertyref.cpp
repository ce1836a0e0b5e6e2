/*
 * Looks the property up once, at construction, and keeps the pointer.
 */
#include "propertyref.h"

#include "propertydb.h"

namespace AppServer {

PropertyRef::PropertyRef(qint32 propertyId, qint32 flags)
    : m_property(PropertyDb::instance()->propertyFromId(propertyId))
    , m_flags(flags)
{
}

} // namespace AppServer
