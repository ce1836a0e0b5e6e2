#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// One typed link between entities. Each stored relation option ("field_relative_options")
// serves two link types: the Forward one reads a stored row from its holder's side, the
// Reverse one reads the same row from the related entity's side.
class LinkType
{
public:
    enum Direction : qint32 {
        Forward = 0,
        Reverse = 1,
    };

    // dbOption is the option's name as "field_relative_options" spells it; null for the
    // "no link type" entry.
    LinkType(qint32 id, const QString& name, const QString& dbOption, Direction direction)
        : id(id), direction(direction), name(name), dbOption(dbOption)
    {
    }

    qint32 id = 0;
    Direction direction = Forward;
    QString name;
    QString dbOption;
};

} // namespace AppServer
