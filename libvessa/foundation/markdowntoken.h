#pragma once

#include "vessa_export.h"

#include <QJsonValue>
#include <QString>

// One classified piece of Markdown content: what kind it is and the JSON that carries it.
class VESSA_EXPORT MarkdownToken
{
public:
    enum Type {
        Text = 0,
        Cursive,
        Bold,
        CursiveAndBold,
        UnorderedList,
        OrderedList,
        Header,
        LineBreak,
        Paragraph,
        Hyperlink,
        ImageLink,
        CodeBlock,
        HorizontalLine,
        InlineCode,
    };

    MarkdownToken() = default;
    explicit MarkdownToken(Type tokenType);

    // The enumerator's name ("Text", "CursiveAndBold", ...); an empty text for a value outside
    // the enumeration.
    static QString typeToString(Type tokenType);

    Type type = Text;
    QJsonValue value;   // null until set
};
