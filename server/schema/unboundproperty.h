#pragma once

#include "property.h"

namespace AppServer {

// A derived property whose functions are not built into the server yet. It holds its id, name
// and places in the bundles, so the schema that clients see is complete, and every call of a
// function it is declared with logs a "[PROPERTY ERROR]" line and fails: a read gives an
// invalid value (so read objects leave it out), a write false. A function it is declared
// without stays empty, as for any read-only or write-only property.
//
// Replace it by a Property with real functions once those exist; nothing else changes.
class UnboundProperty : public Property
{
public:
    UnboundProperty(qint32 id, const QString& name, bool declaresRead, bool declaresWrite);
    ~UnboundProperty() override;
};

} // namespace AppServer
