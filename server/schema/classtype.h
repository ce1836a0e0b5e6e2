#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// One classification value of calendars and events; the name is what "field_class_options"
// stores.
class ClassType
{
public:
    ClassType(qint32 id, const QString& name)
        : id(id), name(name)
    {
    }

    qint32 id = 0;
    QString name;
};

} // namespace AppServer
