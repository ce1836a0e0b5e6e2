/*
 * Translates template types to identifiers and back. One direction is a switch and the other a
 * hash filled in the constructor, so a new type needs an entry in both to survive the round trip.
 */
#include "templatingsemantics.h"

TemplatingSemantics::TemplatingSemantics()
    : m_typeByIdentifier{{QStringLiteral("invoice"), TemplateType::Invoice}}
{
}

TemplatingSemantics* TemplatingSemantics::instance()
{
    static TemplatingSemantics semantics;
    return &semantics;
}

QString TemplatingSemantics::templateTypeToString(TemplateType type) const
{
    switch (type) {
    case TemplateType::Invoice:
        return QStringLiteral("invoice");
    case TemplateType::Unknown:
        break;
    }
    return QString();
}

TemplatingSemantics::TemplateType TemplatingSemantics::templateTypeFromString(const QString& identifier) const
{
    return m_typeByIdentifier.value(identifier, TemplateType::Unknown);
}
