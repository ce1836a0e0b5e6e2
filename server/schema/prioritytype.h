#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// One priority; the name is what "field_priority_options" stores, the weight its sort rank
// (higher is more urgent).
class PriorityType
{
public:
    PriorityType(qint32 id, const QString& name, qint32 weight)
        : id(id), name(name), weight(weight)
    {
    }

    qint32 id = 0;
    QString name;
    qint32 weight = 0;
};

} // namespace AppServer
