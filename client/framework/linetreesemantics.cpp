/*
 * Maps a node status to an icon name through a plain switch; the shared instance is a
 * function-local static, built on the first call.
 */
#include "linetreesemantics.h"

LineTreeSemantics::LineTreeSemantics() = default;

LineTreeSemantics* LineTreeSemantics::instance()
{
    static LineTreeSemantics semantics;
    return &semantics;
}

QString LineTreeSemantics::iconSourceFromStatus(Status status)
{
    switch (status) {
    case StatusAdd:
        return QStringLiteral("content/add_circle");
    case StatusRemove:
        return QStringLiteral("content/remove_circle");
    case StatusUndefined:
    case StatusAttached:
        break;
    }
    return QString();
}
