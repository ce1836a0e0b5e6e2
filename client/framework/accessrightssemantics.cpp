/*
 * Maps each access right to its German text and its wire identifier through two switches, and
 * identifiers back to rights through a hash. The constructor fills that hash from idFromEnum(), so
 * both directions share one set of strings and a changed identifier takes effect in both.
 */
#include "accessrightssemantics.h"

#include <QCoreApplication>

AccessRightsSemantics::AccessRightsSemantics()
{
    // Only global rights are listed: ReadContext and WriteContext stay out of allAccess and of the
    // reverse lookup. The order written here is the order of allAccess, so a new right goes in by
    // its value.
    for (Access access : { WriteProject, WriteTask, WriteUser, WriteTags, WriteGroups, WriteInvoice, WriteTemplate, Login }) {
        m_allAccess.append(int(access));
        m_byId.insert(idFromEnum(access), access);
    }
}

AccessRightsSemantics* AccessRightsSemantics::instance()
{
    // Built on the first call and owned by the program: callers must not delete it.
    static AccessRightsSemantics semantics;
    return &semantics;
}

QString AccessRightsSemantics::textFromEnum(Access access)
{
    // A value without a case, such as 6, falls through to the empty string below. The German
    // literals are the translation keys too, so without a matching translation they are shown as
    // they stand.
    switch (access) {
    case WriteProject:
        return QCoreApplication::translate("AccessRightsSemantics", "Projekte bearbeiten", "AccessRights");
    case WriteTask:
        return QCoreApplication::translate("AccessRightsSemantics", "Aufgaben bearbeiten", "AccessRights");
    case WriteUser:
        return QCoreApplication::translate("AccessRightsSemantics", "Mitarbeiter verwalten", "AccessRights");
    case WriteTags:
        return QCoreApplication::translate("AccessRightsSemantics", "Stichworte erstellen", "AccessRights");
    case WriteGroups:
        return QCoreApplication::translate("AccessRightsSemantics", "Gruppen bearbeiten", "AccessRights");
    case WriteInvoice:
        return QCoreApplication::translate("AccessRightsSemantics", "Rechnungslegung", "AccessRights");
    case WriteTemplate:
        return QCoreApplication::translate("AccessRightsSemantics", "Vorlagen verwalten", "AccessRights");
    case Login:
        return QCoreApplication::translate("AccessRightsSemantics", "Anmelden", "AccessRights");
    case ReadContext:
        return QCoreApplication::translate("AccessRightsSemantics", "Lesen", "AccessRights");
    case WriteContext:
        return QCoreApplication::translate("AccessRightsSemantics", "Bearbeiten", "AccessRights");
    }
    return QString();
}

QString AccessRightsSemantics::idFromEnum(Access access)
{
    switch (access) {
    case WriteProject: return QStringLiteral("write_project");
    case WriteTask: return QStringLiteral("write_task");
    case WriteUser: return QStringLiteral("write_user");
    case WriteTags: return QStringLiteral("write_tags");
    case WriteGroups: return QStringLiteral("write_groups");
    case WriteInvoice: return QStringLiteral("write_invoice");
    case WriteTemplate: return QStringLiteral("write_template");
    case Login: return QStringLiteral("login");
    case ReadContext: return QStringLiteral("read_context");
    case WriteContext: return QStringLiteral("write_context");
    }
    return QString();
}

AccessRightsSemantics::Access AccessRightsSemantics::enumFromId(const QString& id) const
{
    // "login" gives Login; "read_context" is not in the hash and gives the default.
    return m_byId.value(id, WriteProject);
}
