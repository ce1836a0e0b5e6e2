#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The vocabulary of template types: each type to the identifier the server's templating module
// names it by, and back. QML reaches the values through the uncreatable type
// (TemplatingSemantics.Invoice).
//
// GUI thread only.
class TemplatingSemantics : public QObject
{
    Q_OBJECT

public:
    // The numbers are the ids of the server's template type options.
    enum class TemplateType
    {
        Unknown = 0,
        Invoice = 1
    };
    Q_ENUM(TemplateType)

    static TemplatingSemantics* instance();

    // Empty for Unknown and for any number that is no type.
    Q_INVOKABLE QString templateTypeToString(TemplatingSemantics::TemplateType type) const;
    // Exact, case-sensitive; Unknown for any other text.
    Q_INVOKABLE TemplatingSemantics::TemplateType templateTypeFromString(const QString& identifier) const;

private:
    TemplatingSemantics();

    QHash<QString, TemplateType> m_typeByIdentifier;
};
