#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// One kind of action; the name is what "field_action_options" stores.
class ActionType
{
public:
    ActionType(qint32 id, const QString& name)
        : id(id), name(name)
    {
    }

    qint32 id = 0;
    QString name;
};

} // namespace AppServer
