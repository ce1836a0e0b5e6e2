#pragma once

// The named values a test hands to a client's request method (properties to set or create),
// written as a QVariantMap, in the EventData list the method takes: one entry per key, in key
// order. Header-only.

#include "protocol/eventdata.h"

#include <QList>
#include <QVariantMap>

inline QList<AppServer::EventData> toEventData(const QVariantMap& values)
{
    QList<AppServer::EventData> data;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        data << AppServer::EventData(it.key(), it.value());
    return data;
}
