#include "accessrightssemantics.h"

#include <QHash>

AccessRightsSemantics* AccessRightsSemantics::instance()
{
    static AccessRightsSemantics semantics;
    return &semantics;
}

AccessRightsSemantics::Access AccessRightsSemantics::enumFromId(const QString& id)
{
    static const QHash<QString, Access> byId = {
        { QStringLiteral("write_project"), WriteProject },
        { QStringLiteral("write_task"), WriteTask },
        { QStringLiteral("write_user"), WriteUser },
        { QStringLiteral("write_tags"), WriteTags },
        { QStringLiteral("write_groups"), WriteGroups },
        { QStringLiteral("write_invoice"), WriteInvoice },
        { QStringLiteral("write_template"), WriteTemplate },
        { QStringLiteral("login"), Login },
        { QStringLiteral("read_context"), ReadContext },
        { QStringLiteral("write_context"), WriteContext },
    };
    return byId.value(id, WriteProject);
}
