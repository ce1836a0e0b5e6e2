#pragma once

#include <QtGlobal>

namespace AppServer {

class Property;

// One entry of a bundle: a registered property and what clients may do with it.
class PropertyRef
{
public:
    enum Flag {
        // Set on every declared reference; reads do not test it.
        Readable = 1,
        // A client request (PropertyAccess::Remote) may write the property. Without it such a
        // write is refused; server code (PropertyAccess::Local) may always write.
        RemoteWritable = 2,
    };

    // Resolves propertyId against PropertyDb now, so the properties must be registered before
    // their references are made. Null when no property has that id; a bundle drops such a
    // reference.
    PropertyRef(qint32 propertyId, qint32 flags);

    // Owned by PropertyDb; valid until the properties are replaced.
    Property* property() const { return m_property; }
    qint32 flags() const { return m_flags; }
    bool isRemoteWritable() const { return (m_flags & RemoteWritable) != 0; }

private:
    Q_DISABLE_COPY(PropertyRef)

    Property* m_property = nullptr;
    qint32 m_flags = 0;
};

} // namespace AppServer
