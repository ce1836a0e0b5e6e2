#pragma once

// The names of a request's parameters in the order a client's parameter helper gives them, for
// tests of what a client module sends. Header-only.

#include "protocol/eventdata.h"

#include <QList>
#include <QStringList>

inline QStringList parameterNames(const QList<AppServer::EventData>& params)
{
    QStringList names;
    for (const AppServer::EventData& param : params)
        names << param.name;
    return names;
}
