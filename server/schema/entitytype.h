#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// One kind of stored object. The id is the application's own number, used as a constant in
// code (7 is always "task"); the database numbers the same names differently in "types_entity",
// so translate by name, never by number.
class EntityType
{
public:
    // hasDisplayId becomes true exactly when displayFlag is 1; any other value means no.
    EntityType(qint32 id, const QString& name, qint32 writeAccessType, qint32 displayFlag)
        : id(id), writeAccessType(writeAccessType), name(name), hasDisplayId(displayFlag == 1)
    {
    }

    qint32 id = 0;
    // Access type id needed to change entities of this type; 0 is the unnamed access type.
    qint32 writeAccessType = 0;
    QString name;
    // Entities of the type get a display number (a row in "field_displayid_data").
    bool hasDisplayId = false;
};

} // namespace AppServer
