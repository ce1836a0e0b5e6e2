#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// One right that can be granted. Stored rights refer to it by name; the database's
// "field_access_rights_options" numbers the names on its own.
class AccessType
{
public:
    AccessType(qint32 id, const QString& name)
        : id(id), name(name)
    {
    }

    qint32 id = 0;
    QString name;
};

} // namespace AppServer
